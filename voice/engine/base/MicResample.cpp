/*
 * Converts captured device blocks to 16-bit mono at the engine's rate. Init checks the format,
 * stores it and sets up the low-pass filter; Process then folds each block to mono and takes one
 * of four routes by the rates: copy, doubling, interpolation or decimation. The filter and the two
 * history samples carry state from block to block, so blocks must arrive in stream order. Until
 * Init succeeds, and again after Stop, Process yields no samples.
 */
#include "voice/engine/base/MicResample.h"

#include "voice/engine/base/Lagrange.h"
#include "voice/engine/base/UpDownSampler.h"
#include "voice/engine/base/VoiceTrace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace VoiceEngine {
namespace {

// Each rate here has a route in Process. A new one must be a whole multiple of both targets or get
// its own case in LagrangeStep, since the last route divides the rates as integers.
constexpr int kDeviceRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};

int16_t Upper16(const uint8_t* p)
{
    // Little-endian bytes; the cast to 16 bits restores the sign, so 0x00 0xC0 becomes -16384.
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}

float ReadFloat(const uint8_t* p)
{
    float f;
    // Copied bytewise because a sample in a device block need not be aligned for a float.
    std::memcpy(&f, p, sizeof f);
    return f;
}

// x times the scale, truncated toward zero, saturated; NaN gives 0. Selects
// without a branch, so that a loop of them is vectorised.
int FloatToInt(float x, float fScale)
{
    const float y = x * fScale;
    // A NaN passes through both comparisons unchanged, so the next line must replace it before the
    // conversion to int, which is undefined for NaN.
    const float fClamped = std::min(std::max(y, -32768.0f), 32767.0f);
    return static_cast<int>(y == y ? fClamped : 0.0f);
}

// Float frames of uiAlign bytes, the first channel or the mean of the first
// two; a constant uiAlign lets the loop be vectorised.
template<typename TAlign>
void FoldFloat(const uint8_t* pData, int iFrames, TAlign uiAlign, bool bMono, int16_t* pOut)
{
    if (bMono) {
        for (int i = 0; i < iFrames; ++i)
            pOut[i] = static_cast<int16_t>(
                FloatToInt(ReadFloat(pData + static_cast<size_t>(i) * uiAlign), 32768.0f));
        return;
    }
    for (int i = 0; i < iFrames; ++i) {
        const uint8_t* pFrame = pData + static_cast<size_t>(i) * uiAlign;
        // Half the full scale per channel makes the sum a mean: 0.25 and -0.75 give 4096 - 12288 =
        // -8192. Each channel saturates on its own first, so one NaN channel leaves the other's
        // half intact.
        const int iValue
            = FloatToInt(ReadFloat(pFrame), 16384.0f) + FloatToInt(ReadFloat(pFrame + 4), 16384.0f);
        pOut[i] = static_cast<int16_t>(std::clamp(iValue, -32768, 32767));
    }
}

// Step of the interpolation for a device rate that is no whole multiple of
// the target (11025 counts after its doubling); 0 for the others.
double LagrangeStep(int iDeviceRate, int iTargetRate)
{
    // The step is the distance between output samples in input samples: 44100 to 16000 gives
    // 2.75625. Process takes 0 as the sign for whole-number decimation.
    switch (iDeviceRate) {
    case 11025:
        return 22050.0 / iTargetRate;
    case 22050:
    case 44100:
    case 88200:
    case 176400:
        return static_cast<double>(iDeviceRate) / iTargetRate;
    default:
        return 0.0;
    }
}

} // namespace

bool CMicResample::Init(const TWaveFormat& format, int iTargetRate)
{
    // Clears the old setup first, so a refused format leaves the resampler stopped, not running on
    // the previous one.
    Stop();
    TDeviceFormat device;
    if (!ReadDeviceFormat(format, device)) {
        Trace::Message("CMicResample::Init - Unsupported device format tag=%d channels=%d blockalign=%d",
            format.usFormatTag, format.usChannels, format.usBlockAlign);
        return false;
    }
    // The width is checked here because ReadDeviceFormat accepts any; float must be 32 bits since
    // ReadFloat takes four bytes.
    const int iPlainBits = format.usBitsPerSample;
    if ((iPlainBits != 8 && iPlainBits != 16 && iPlainBits != 24 && iPlainBits != 32)
        || (device.iBits < 0 && device.iBits != -32)) {
        Trace::Message("Could not start lowlevel microphone device due to the fact %d bits are not supported",
            iPlainBits);
        return false;
    }
    if (std::find(std::begin(kDeviceRates), std::end(kDeviceRates), device.iRate) == std::end(kDeviceRates)) {
        Trace::Message(
            "Could not start lowlevel microphone device due to the fact that a sample frequency of %d Hz is not "
            "supported",
            device.iRate);
        return false;
    }
    if (iTargetRate != 8000 && iTargetRate != 16000) {
        Trace::Message("CMicResample::Init - Target rate %d is not supported", iTargetRate);
        return false;
    }
    m_iChannels = device.iChannels;
    m_iDeviceRate = device.iRate;
    m_iTargetRate = iTargetRate;
    m_iBlockAlign = device.iBlockAlign;
    m_iBits = device.iBits;
    // A new stream interpolates its first samples from silence.
    m_history[0] = m_history[1] = 0;

    // The filter is designed for the rate it runs at. Doubling comes before it, so 8000 Hz input
    // needs a 16000 Hz design and 11025 Hz input one for 22050 Hz. Equal rates need no filter.
    bool bFilter = true;
    if (m_iDeviceRate == 8000 && iTargetRate == 16000)
        bFilter = m_filter.Init(16000, 8000);
    else if (m_iDeviceRate == 11025)
        bFilter = m_filter.Init(22050, iTargetRate);
    else if (m_iDeviceRate == 16000 && iTargetRate == 8000)
        bFilter = m_filter.Init(16000, 8000);
    else if (m_iDeviceRate != iTargetRate)
        bFilter = m_filter.Init(m_iDeviceRate, iTargetRate);
    if (!bFilter)
        return false;
    m_bInit = true;
    return true;
}

void CMicResample::Fold(const uint8_t* pData, int iFrames, int16_t* pOut) const
{
    // With more than two channels only the first two are mixed; stepping by the block align skips
    // the rest of the frame.
    const bool bMono = m_iChannels == 1;
    const int iBytes = (m_iBits < 0 ? -m_iBits : m_iBits) / 8;
    const size_t uiAlign = static_cast<size_t>(m_iBlockAlign);
    // One loop per format: the format never changes within a block.
    if (m_iBits < 0) {
        // Stereo float is what desktop sound servers mix in.
        if (!bMono && uiAlign == 8)
            FoldFloat(pData, iFrames, std::integral_constant<size_t, 8> {}, false, pOut);
        else
            FoldFloat(pData, iFrames, uiAlign, bMono, pOut);
    } else if (m_iBits == 8) {
        for (int i = 0; i < iFrames; ++i) {
            const uint8_t* pFrame = pData + static_cast<size_t>(i) * uiAlign;
            // 8-bit samples are unsigned around 128. In stereo 0xFF and 0x80 give 127 * 128 + 0 =
            // 16256.
            const int iValue = bMono ? (pFrame[0] - 128) * 256 : (pFrame[0] - 128) * 128 + (pFrame[1] - 128) * 128;
            pOut[i] = static_cast<int16_t>(std::clamp(iValue, -32768, 32767));
        }
    } else {
        // The upper two bytes of each container.
        const int iUpper = iBytes - 2;
        for (int i = 0; i < iFrames; ++i) {
            const uint8_t* pFrame = pData + static_cast<size_t>(i) * uiAlign + iUpper;
            // Halving before the sum keeps it in range: twice 32767 gives 16383 + 16383 = 32766.
            const int iValue = bMono ? Upper16(pFrame) : (Upper16(pFrame) >> 1) + (Upper16(pFrame + iBytes) >> 1);
            pOut[i] = static_cast<int16_t>(std::clamp(iValue, -32768, 32767));
        }
    }
}

int CMicResample::Interpolate(const int16_t* pIn, int iCount, double dStep, int16_t* pOut)
{
    // Counts the positions 0, dStep, 2 * dStep and so on below iCount: 220 samples at 2.75625 give
    // 79.8, so 80.
    const int iOut = static_cast<int>(std::ceil(iCount / dStep));
    int16_t* pL = m_interpolation.Data();
    pL[0] = m_history[0];
    pL[1] = m_history[1];
    std::memcpy(pL + 2, pIn, static_cast<size_t>(iCount) * sizeof(int16_t));
    // Two history samples lie in front of p, so the first position, with k = 0, may read p[-2] and
    // p[-1].
    const int16_t* p = pL + 2;
    double t = 0.0;
    for (int i = 0; i < iOut; ++i) {
        // A position in the last interval would need the next block's first
        // sample; it is taken from the last three of this one instead.
        const int k = std::min(static_cast<int>(std::ceil(t)), iCount - 1);
        pOut[i] = TruncateSaturated(Lagrange3(p, k, t));
        t += dStep;
    }
    // Must run before the next line overwrites m_history[1]: a block of one sample moves the newer
    // history sample to the older place.
    m_history[0] = iCount >= 2 ? pIn[iCount - 2] : m_history[1];
    m_history[1] = pIn[iCount - 1];
    return iOut;
}

void CMicResample::Process(const uint8_t* pData, int iBytes, const int16_t*& pSamples, int& iCount)
{
    pSamples = m_result.Data();
    iCount = 0;
    if (!m_bInit || !pData || iBytes <= 0)
        return;
    const int iFrames = iBytes / m_iBlockAlign;
    if (iFrames == 0)
        return;
    if (iFrames > m_iDeviceRate) {
        Trace::Message("CMicResample::Process - Block of %d frames is longer than one second", iFrames);
        return;
    }
    const size_t uiFrames = static_cast<size_t>(iFrames);
    // Every rate step gives at most two samples per frame.
    if (!m_result.Grow(2 * uiFrames + 2)) {
        Trace::Message("CMicResample::CreateResultBuffer - Insufficient memory");
        return;
    }
    if (!m_conversion.Grow(uiFrames))
        return;
    // Fetched again because the pointer set at the start was read before Grow.
    pSamples = m_result.Data();
    int16_t* pFolded = m_conversion.Data();
    Fold(pData, iFrames, pFolded);

    int16_t* pOut = m_result.Data();
    const double dStep = LagrangeStep(m_iDeviceRate, m_iTargetRate);
    const int n = iFrames;
    if (m_iDeviceRate == m_iTargetRate) {
        std::memcpy(pOut, pFolded, uiFrames * sizeof(int16_t));
        iCount = n;
    } else if (m_iDeviceRate == 8000 || m_iDeviceRate == 11025) {
        if (!m_upsample.Grow(2 * uiFrames)) {
            Trace::Message("CMicResample::CreateUpsampleBuffer - Insufficient memory");
            return;
        }
        int16_t* pUp = m_upsample.Data();
        Upsample(pFolded, n, 2, m_filter, pUp);
        if (m_iDeviceRate == 8000) {
            std::memcpy(pOut, pUp, 2 * uiFrames * sizeof(int16_t));
            iCount = 2 * n;
        } else if (m_interpolation.Grow(2 * uiFrames + 2)) {
            iCount = Interpolate(pUp, 2 * n, dStep, pOut);
        } else {
            Trace::Message("CMicResample::CreateLaGrangeBuffer - Insufficient memory");
        }
    } else if (dStep > 0.0) {
        // Filters in place ahead of the rate change; afterwards, content above the target's band
        // would already have folded into it.
        m_filter.Process(pFolded, n);
        if (m_interpolation.Grow(uiFrames + 2))
            iCount = Interpolate(pFolded, n, dStep, pOut);
        else
            Trace::Message("CMicResample::CreateLaGrangeBuffer - Insufficient memory");
    } else {
        m_filter.Process(pFolded, n);
        // Keeps the first of every k samples: 960 frames at 48000 Hz give 320 at 16000 Hz with k =
        // 3.
        const int k = m_iDeviceRate / m_iTargetRate;
        int iKept = 0;
        for (int i = 0; i < n; i += k)
            pOut[iKept++] = pFolded[i];
        iCount = iKept;
    }
}

void CMicResample::Stop()
{
    m_upsample.Release();
    m_interpolation.Release();
    m_result.Release();
    m_conversion.Release();
    m_filter.Stop();
    m_bInit = false;
}

} // namespace VoiceEngine
