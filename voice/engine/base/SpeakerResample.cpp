#include "voice/engine/base/SpeakerResample.h"

#include "voice/engine/base/Lagrange.h"
#include "voice/engine/base/UpDownSampler.h"
#include "voice/engine/base/VoiceTrace.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace VoiceEngine {
namespace {

constexpr int kListedRates[] = {8000, 16000, 22050, 32000, 44100, 48000, 96000, 176400, 192000};

int IntermediateRate(int iDeviceRate, int iSourceRate)
{
    switch (iDeviceRate) {
    case 8000:
        return iSourceRate == 8000 ? 16000 : 32000;
    case 16000:
    case 22050:
        return 32000;
    case 32000:
    case 44100:
        return 48000;
    case 48000:
    case 88200:
        return 96000;
    case 96000:
    case 176400:
    case 192000:
        return 192000;
    default:
        return 0;
    }
}

constexpr int kChunk = 64;

// ceil, for the positions of a block (far inside the int range).
int CeilToInt(double dValue)
{
    const int i = static_cast<int>(dValue);
    return i + (i < dValue ? 1 : 0);
}

// Integer slots of kSlot bytes, little-endian: the sample in the top two
// bytes, zeros below, in every channel.
template <size_t kSlot>
void WriteIntegerFrames(const int16_t* pSamples, int iCount, size_t uiChannels, size_t uiAlign, uint8_t* pOut)
{
    for (int i = 0; i < iCount; ++i) {
        const uint8_t low = static_cast<uint8_t>(pSamples[i] & 0xFF);
        const uint8_t high = static_cast<uint8_t>((pSamples[i] >> 8) & 0xFF);
        for (size_t c = 0; c < uiChannels; ++c) {
            uint8_t* pSlot = pOut + kSlot * c;
            std::fill_n(pSlot, kSlot - 2, uint8_t {0});
            pSlot[kSlot - 2] = low;
            pSlot[kSlot - 1] = high;
        }
        pOut += uiAlign;
    }
}

// 16-bit stereo frames of 4 bytes, the sample in both slots: the desktop's
// usual format, in a loop that vectorises.
void WriteStereo16(const int16_t* pSamples, int iCount, uint8_t* pOut)
{
    for (int i = 0; i < iCount; ++i) {
        const uint32_t uiSample = static_cast<uint16_t>(pSamples[i]);
        const uint32_t uiFrame = uiSample | (uiSample << 16);
        std::memcpy(pOut + 4 * static_cast<size_t>(i), &uiFrame, sizeof uiFrame);
    }
}

} // namespace

bool CSpeakerResample::Init(const TWaveFormat& format, int iSourceRate)
{
    Stop();
    const int iDeviceRate = static_cast<int>(format.uiSamplesPerSec);
    if (std::find(std::begin(kListedRates), std::end(kListedRates), iDeviceRate) == std::end(kListedRates))
        Trace::Message("The samplefrequency of %d configured for this speaker device is not supported", iDeviceRate);
    TDeviceFormat device;
    if (!ReadDeviceFormat(format, device)) {
        Trace::Message("CSpeakerResample::Init - Unsupported device format tag=%d channels=%d blockalign=%d",
            format.usFormatTag, format.usChannels, format.usBlockAlign);
        return false;
    }
    m_iBits = device.iBits;
    m_iChannels = device.iChannels;
    m_iBlockAlign = device.iBlockAlign;
    m_iSourceRate = iSourceRate;
    m_iIntermediateRate = IntermediateRate(iDeviceRate, iSourceRate);
    const int iFactor = iSourceRate > 0 ? std::max(m_iIntermediateRate / iSourceRate, 1) : 0;
    if (iSourceRate <= 0 || !m_filter.InitUpsampling(m_iIntermediateRate, iSourceRate, iFactor)) {
        Trace::Message("CSpeakerResample - Lowpass filter init failed, not enough memory");
        return false;
    }
    m_iFactor = iFactor;
    // Two samples of silence as the interpolator's history; a buffer kept
    // from the last stream holds its samples there.
    m_iSampleCount = 2;
    if (m_source.Size() >= 2)
        std::fill_n(m_source.Data(), 2, int16_t {0});
    m_dPosition = 0.0;
    m_bInit = true;
    return true;
}

void CSpeakerResample::WriteFrames(const int16_t* pSamples, int iCount, uint8_t* pOut) const
{
    const size_t uiChannels = static_cast<size_t>(m_iChannels);
    const size_t uiAlign = static_cast<size_t>(m_iBlockAlign);
    // One loop per width: the width never changes within a block.
    switch (m_iBits) {
    case 8:
        for (int i = 0; i < iCount; ++i) {
            const uint8_t value = static_cast<uint8_t>((pSamples[i] >> 8) + 128);
            for (size_t c = 0; c < uiChannels; ++c)
                pOut[c] = value;
            pOut += uiAlign;
        }
        break;
    case 16:
        if (std::endian::native == std::endian::little && uiChannels == 2 && uiAlign == 4)
            WriteStereo16(pSamples, iCount, pOut);
        else
            WriteIntegerFrames<2>(pSamples, iCount, uiChannels, uiAlign, pOut);
        break;
    case 24:
        WriteIntegerFrames<3>(pSamples, iCount, uiChannels, uiAlign, pOut);
        break;
    case 32:
        WriteIntegerFrames<4>(pSamples, iCount, uiChannels, uiAlign, pOut);
        break;
    case -32:
        for (int i = 0; i < iCount; ++i) {
            const float fValue = pSamples[i] / 32768.0f;
            for (size_t c = 0; c < uiChannels; ++c)
                std::memcpy(pOut + 4 * c, &fValue, 4);
            pOut += uiAlign;
        }
        break;
    default:
        // A width without a conversion plays silence.
        std::memset(pOut, 0, static_cast<size_t>(iCount) * uiAlign);
        break;
    }
}

void CSpeakerResample::Process(
    double dOutputRate, const int16_t* pSamples, int iCount, const uint8_t*& pOut, int& iOutBytes)
{
    if (!m_bInit || iCount <= 0 || !std::isfinite(dOutputRate) || dOutputRate <= 0.0
        || dOutputRate > 2.0 * m_iIntermediateRate)
        return;
    const int m = iCount * m_iFactor;
    if (!m_upsample.Grow(static_cast<size_t>(m))) {
        Trace::Message("CSpeakerResample::CreateUpsampleBuffer - out of memory");
        return;
    }
    int16_t* pUp = m_upsample.Data();
    Upsample(pSamples, iCount, m_iFactor, m_filter, pUp);

    if (!m_source.Grow(static_cast<size_t>(m_iSampleCount + m + 2))) {
        Trace::Message("CSpeakerResample::CreateSourceSamplesBuffer - out of memory");
        return;
    }
    std::memcpy(m_source.Data() + m_iSampleCount, pUp, static_cast<size_t>(m) * sizeof(int16_t));
    m_iSampleCount += m;

    const double dStep = m_iIntermediateRate / dOutputRate;
    // The frames the loop below can write, whatever the step; a step longer
    // than the block leaves the position beyond it.
    const size_t uiFrames = static_cast<size_t>(std::max(m_iSampleCount - m_dPosition, 0.0) / dStep) + 10;
    if (!m_output.Grow(uiFrames * static_cast<size_t>(m_iBlockAlign)) || !m_frames.Grow(uiFrames)) {
        Trace::Message("CSpeakerResample::CreateOutputBuffer - out of memory");
        return;
    }
    const int16_t* p = m_source.Data() + 2;
    int16_t* pFrames = m_frames.Data();
    int iFrames = 0;
    double dPosition = m_dPosition;
    const int iEnd = m_iSampleCount - 2;
    // In chunks, two passes: the positions follow one another (each adds the
    // step to the last); the frames' sums are independent and vectorise.
    for (int k = CeilToInt(dPosition); k < iEnd;) {
        double positions[kChunk];
        int32_t indices[kChunk];
        int16_t samples[3][kChunk];
        int n = 0;
        for (; n < kChunk && k < iEnd; ++n) {
            positions[n] = dPosition;
            indices[n] = k;
            samples[0][n] = p[k - 2];
            samples[1][n] = p[k - 1];
            samples[2][n] = p[k];
            dPosition += dStep;
            k = CeilToInt(dPosition);
        }
        for (int i = 0; i < n; ++i) {
            const double dIndex = indices[i];
            const float a = static_cast<float>(positions[i] - dIndex);
            const float b = static_cast<float>(positions[i] - (dIndex - 1.0));
            const float c = static_cast<float>(positions[i] - (dIndex - 2.0));
            pFrames[iFrames + i] = TruncateSaturated(Lagrange3Sum(a, b, c, samples[0][i], samples[1][i], samples[2][i]));
        }
        iFrames += n;
    }
    m_dPosition = dPosition;
    WriteFrames(pFrames, iFrames, m_output.Data());
    iOutBytes = iFrames * m_iBlockAlign;
    // The two samples before the next position stay as history. A step of
    // more than three samples can put the next position past the samples
    // held: then all are dropped and the position keeps the rest.
    const int K = std::min(CeilToInt(m_dPosition), m_iSampleCount);
    m_iSampleCount -= K;
    std::memmove(m_source.Data(), m_source.Data() + K, static_cast<size_t>(m_iSampleCount) * sizeof(int16_t));
    m_dPosition -= K;
    pOut = m_output.Data();
}

void CSpeakerResample::Stop()
{
    // The buffers stay for the next stream: a device opened again would
    // allocate them at the same sizes.
    m_filter.Stop();
    m_bInit = false;
}

} // namespace VoiceEngine
