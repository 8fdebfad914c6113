/*
 * Classifies frames as activity or background by two cues: mean-square energy against a learned
 * floor, and the summed change of six band averages since the previous frame. Init must succeed
 * before Process measures anything. Within Process, learning runs before the decision, so a floor
 * committed on a frame already counts for that frame, while learning itself sees the decision of
 * the frame before. An optional stereo recording pairs the signal with the decision.
 */
#include "voice/processing/VoiceActivityDetector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace VoiceEngine {

namespace {
constexpr const char* kInit = "CSpectralVad::Init";
}

bool CSpectralVad::Fail(const char* pszText)
{
    // Init does not clear this text when it succeeds, so it is meaningful only after a false
    // result.
    m_strError = std::string(kInit) + " - " + pszText;
    Uninit();
    return false;
}

bool CSpectralVad::Init(int nSampleRate, int nFrameLen)
{
    Uninit();
    m_nSampleRate = nSampleRate;
    m_nFrameLen = nFrameLen;
    if (nFrameLen <= 0 || nFrameLen > kMaxFrameLen)
        return Fail("Frame length not supported");
    // Rounded up to a power of two: 160 samples give log2 of about 7.32, so order 8 and size 256.
    const int nOrder = static_cast<int>(std::ceil(std::log10(static_cast<float>(nFrameLen)) / std::log10(2.0f)));
    m_nFftSize = 1 << nOrder;
    m_nBands = 6;
    // For size 256 this is 21 - 1 = 20 bins per band, 120 in all, which stays below the middle bin
    // 128.
    m_nBinsPerBand = m_nFftSize / 12 - 1;
    m_nBins = m_nBands * m_nBinsPerBand;
    ResetLearning();
    if (!m_pSpectrum.Allocate(static_cast<size_t>(m_nFftSize / 2 + 1)))
        return Fail("Can not allocate memory for Fft buffer");
    // The sign is tested before the cast: size 8 gives -6 bins, which would turn into a huge
    // size_t.
    if (m_nBins <= 0 || !m_pMagnitude.Allocate(static_cast<size_t>(m_nBins)))
        return Fail("Can not allocate memory for magnitude buffer");
    if (!m_pBands.Allocate(6))
        return Fail("Can not allocate memory for current spectral buffer");
    if (!m_pPrevBands.Allocate(6))
        return Fail("Can not allocate memory for previous spectral buffer");
    if (!m_fft.Init(nOrder, nFrameLen, EFftScaling::DivideInverseBySize))
        return Fail("Can not allocate memory for spectral energyperband");
    if (m_bRecording) {
        // The file was opened with the earlier sample rate. The flag is cleared first because
        // SetRecording returns at once when the state is unchanged.
        m_recorder.Close();
        m_bRecording = false;
        SetRecording(true, m_strRecordFile);
    }
    m_bInit = true;
    return true;
}

void CSpectralVad::Uninit()
{
    // The buffers and the transform's plans stay for the next Init.
    m_bInit = false;
}

void CSpectralVad::ResetLearning()
{
    m_fNoiseMin = 1e-9f;
    m_fNoise = 1e-8f;
    // Far above the mean square of full-scale samples, so the first frame of a stretch replaces
    // it.
    m_fStretchMin = 1e6f;
    m_fStretchMax = 0.0f;
    m_nStationary = 0;
    m_nHangoverLeft = 0;
    m_nActiveFrames = 0;
    m_bActive = false;
    m_bNoiseValid = false;
    m_fSpectralChange = 0.0f;
}

void CSpectralVad::Reset()
{
    if (!m_bInit)
        return;
    // Process copies these into the previous bands first, so the next frame is compared with
    // zeros.
    std::fill_n(m_pBands.Data(), 6, 0.0f);
    ResetLearning();
}

void CSpectralVad::StartStretch()
{
    m_fStretchMax = 0.0f;
    m_fStretchMin = 1e6f;
    m_nStationary = 0;
}

void CSpectralVad::Commit()
{
    m_fNoise = m_fStretchMax;
    m_fNoiseMin = m_fStretchMin;
    m_bNoiseValid = true;
}

float CSpectralVad::GetEnergyDb(const float* pFrame) const
{
    double dSum = 0.0;
    for (int i = 0; i < m_nFrameLen; ++i)
        dSum += static_cast<double>(pFrame[i]) * pFrame[i];
    return static_cast<float>(10.0 * std::log10(dSum / m_nFrameLen));
}

float CSpectralVad::GetPeakDb(const float* pFrame) const
{
    float fPeak = 0.0f;
    for (int i = 0; i < m_nFrameLen; ++i)
        fPeak = std::max(fPeak, std::fabs(pFrame[i]));
    return 20.0f * std::log10(fPeak + 1e-10f);
}

bool CSpectralVad::Process(const float* pFrame, float& fEnergyDb, float& fPeakDb, float& fNoiseDb)
{
    if (!m_bInit)
        return true;
    float* pBands = m_pBands.Data();
    float* pPrev = m_pPrevBands.Data();
    // Must come before the band loop, which overwrites pBands.
    std::memcpy(pPrev, pBands, 6 * sizeof(float));

    CFftTransform::TComplex* pSpectrum = m_pSpectrum.Data();
    // The bands lie below the middle bin.
    m_fft.ForwardHalf(pFrame, pSpectrum);
    float* pMagnitude = m_pMagnitude.Data();
    for (int k = 0; k < m_nBins; ++k)
        pMagnitude[k] = std::abs(pSpectrum[k]);
    m_fSpectralChange = 0.0f;
    for (int b = 0; b < m_nBands; ++b) {
        float fSum = 0.0f;
        for (int k = 0; k < m_nBinsPerBand; ++k)
            fSum += pMagnitude[b * m_nBinsPerBand + k];
        pBands[b] = fSum / static_cast<float>(m_nBinsPerBand);
        m_fSpectralChange += std::fabs(pBands[b] - pPrev[b]);
    }

    float fSquares = 0.0f;
    float fMax = pFrame[0];
    float fMin = pFrame[0];
    for (int i = 0; i < m_nFrameLen; ++i) {
        fSquares += pFrame[i] * pFrame[i];
        fMax = std::max(fMax, pFrame[i]);
        fMin = std::min(fMin, pFrame[i]);
    }
    const float E = fSquares / static_cast<float>(m_nFrameLen);
    fEnergyDb = E < 1e-10f ? -100.0f : 10.0f * std::log10(E);
    fPeakDb = 20.0f * std::log10(std::max(fMax, std::fabs(fMin)) + 1e-10f);

    // Activity suspends learning so that it does not raise the floor. Beyond 500 such frames in a
    // row learning resumes, and a lasting steady sound can become the new floor.
    bool bLearnActive = m_bActive;
    if (bLearnActive) {
        if (++m_nActiveFrames > m_nMaxActiveFrames)
            bLearnActive = false;
    } else {
        m_nActiveFrames = 0;
    }
    if (bLearnActive) {
        StartStretch();
    } else if (m_fSpectralChange > m_fNoiseChange) {
        // The changed frame ends the stretch without joining it; a stretch of 11 frames or fewer
        // is dropped.
        if (m_nStationary > m_nMinStationary)
            Commit();
        StartStretch();
    } else {
        // After twelve counted frames the thirteenth commits them, then opens the next stretch
        // with its own energy.
        if (m_nStationary > m_nMinStationary) {
            Commit();
            StartStretch();
        }
        m_fStretchMax = std::max(m_fStretchMax, E);
        m_fStretchMin = std::min(m_fStretchMin, E);
        ++m_nStationary;
    }

    if (m_bNoiseValid) {
        const float N0 = m_fNoise;
        const float N1 = m_fNoiseMin;
        // Energy must exceed the stretch's maximum by more than its spread: with maximum 2e-6 and
        // minimum 1e-6, above 3e-6.
        const bool bAbove = E - N0 > N0 - N1;
        if (m_bActive) {
            // Without a cue, three frames count the hangover from 3 down to 0 and the fourth ends
            // the activity.
            if (bAbove || m_fSpectralChange > m_fHoldChange)
                m_nHangoverLeft = m_nHangover;
            else if (m_nHangoverLeft > 0)
                --m_nHangoverLeft;
            else
                m_bActive = false;
        } else if ((bAbove || m_fSpectralChange > m_fOnsetChange) && E > 5e-6f) {
            m_bActive = true;
            m_nHangoverLeft = m_nHangover;
        }
    }
    fNoiseDb = m_fNoise < 1e-30f ? -300.0f : 10.0f * std::log10(m_fNoise);

    const bool bResult = m_bNoiseValid ? m_bActive : true;
    if (m_bRecording)
        Record(pFrame, bResult);
    return bResult;
}

void CSpectralVad::Record(const float* pFrame, bool bActive)
{
    int16_t left[kMaxFrameLen];
    int16_t right[kMaxFrameLen];
    for (int i = 0; i < m_nFrameLen; ++i) {
        // A sample of 1.0 would scale to 32768, one more than int16_t holds.
        const float f = std::clamp(pFrame[i] * 32768.0f, -32768.0f, 32767.0f);
        left[i] = static_cast<int16_t>(f);
        right[i] = bActive ? 10000 : 0;
    }
    // The count covers both channels: 320 for a 160-sample frame.
    m_recorder.WriteStereo(left, right, static_cast<size_t>(m_nFrameLen) * 2);
}

void CSpectralVad::SetRecording(bool bOn, const std::string& sFile)
{
    // While recording, a call with another path is ignored; the recording has to be switched off
    // first.
    if (bOn == m_bRecording)
        return;
    if (bOn) {
        m_strRecordFile = sFile;
        TWaveFormat format;
        MakeWaveFormat(true, static_cast<uint32_t>(m_nSampleRate), 16, format);
        // If the open fails, recording stays off and Process goes on without it.
        m_bRecording = m_recorder.Open(sFile, format);
    } else {
        m_recorder.Close();
        m_bRecording = false;
    }
}

} // namespace VoiceEngine
