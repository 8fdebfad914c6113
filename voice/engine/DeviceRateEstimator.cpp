/*
 * Keeps the latest samples in a ring, takes the slope between the newest and the oldest, and
 * smooths it with two filters in series. Init has to come first, since it sets the nominal rate
 * and preloads the filters; if either filter is not ready, the raw slope serves as the smoothed
 * value.
 */
#include "voice/engine/DeviceRateEstimator.h"

#include <algorithm>
#include <iterator>

namespace VoiceEngine {

namespace {

// A low-pass of about 0.1 Hz at one sample per 20 ms.
constexpr float kTaps[6] = { 3.913020555e-05f, 7.826041110e-05f, 3.913020555e-05f, 1.0f, -1.9822288751602173f,
    0.9823854565620422f };
// The filter state for a constant input of 1920 (48 kHz).
constexpr float kState48k[2] = { 1919.9249f, -1886.105f };

// The rate's ratio to 48 kHz, for example 44100 / 48000 = 0.91875. A linear filter's steady state
// scales with its input, so one stored state serves each listed rate; other rates start from the
// 48 kHz state and settle from there.
float StartFactor(int iRate)
{
    switch (iRate) {
    case 44100: return 0.91875f;
    case 96000: return 2.0f;
    case 22050: return 0.459375f;
    case 8000: return 1.0f / 6.0f;
    case 16000: return 1.0f / 3.0f;
    default: return 1.0f;
    }
}

} // namespace

void CDeviceRateEstimator::Init(int iRate)
{
    Reset();
    // Bytes per 20 ms of 16-bit mono: 48000 * 2 / 50 = 1920.
    m_iNominal = iRate / 25;
    const float fFactor = StartFactor(iRate);
    const float state[2] = { kState48k[0] * fFactor, kState48k[1] * fFactor };
    // The rounded coefficients pass 0.9996 of a constant, and the ratio
    // would read 770 ppm low through both filters: the feed-forward taps
    // are scaled to unity gain.
    float taps[6];
    std::copy(std::begin(kTaps), std::end(kTaps), taps);
    // The sums are taken in double because the feedback taps nearly cancel, leaving about
    // 0.000157.
    const double dScale = (static_cast<double>(kTaps[3]) + kTaps[4] + kTaps[5])
        / (static_cast<double>(kTaps[0]) + kTaps[1] + kTaps[2]);
    for (int i = 0; i < 3; ++i)
        taps[i] = static_cast<float>(kTaps[i] * dScale);
    Release();
    m_bFilter1Ready = m_filter1.Init(taps, 2);
    m_bFilter2Ready = m_filter2.Init(taps, 2);
    if (m_bFilter1Ready)
        m_filter1.SetDelayLine(state);
    if (m_bFilter2Ready)
        m_filter2.SetDelayLine(state);
}

void CDeviceRateEstimator::Release()
{
    m_filter1.Release();
    m_filter2.Release();
    m_bFilter1Ready = m_bFilter2Ready = false;
}

void CDeviceRateEstimator::Reset()
{
    m_iReadIndex = 1;
    m_iWriteIndex = 0;
    m_iFilled = 0;
    m_uiLastPosition = 0;
    m_iRepeats = 0;
    m_uiEstimates = 0;
    m_fSmoothed = 0;
}

void CDeviceRateEstimator::AddSample(uint64_t uiTime, uint64_t uiPosition, float* pfSlope, float* pfSmoothed)
{
    float fSlope = 0;
    float fSmoothed = 0;
    // Tested before counting, so the seventh repeat is still stored and the sample after it
    // resets. That sample is dropped.
    if (uiPosition == 0 || m_iRepeats > 6)
        Reset();
    else {
        if (uiPosition == m_uiLastPosition)
            ++m_iRepeats;
        m_uiLastPosition = uiPosition;
        m_ring[m_iWriteIndex] = { uiTime, uiPosition };
        m_iWriteIndex = (m_iWriteIndex + 1) % kRingSize;
        if (m_iFilled < kRingSize)
            ++m_iFilled;
        else {
            // The 101st sample has just overwritten slot 0, so the oldest one left is in slot 1,
            // where the read index starts. The slope therefore spans 99 intervals.
            const TSample& oldest = m_ring[m_iReadIndex];
            const auto iBytes = static_cast<int64_t>(uiPosition - oldest.uiPosition);
            const auto iTime = static_cast<int64_t>(uiTime - oldest.uiTime);
            // 20 ms are 200000 time units: 99 * 1920 bytes in 99 * 200000 units give 1920.
            fSlope = iTime != 0 ? static_cast<float>(static_cast<double>(iBytes) * 200000.0 / static_cast<double>(iTime))
                                : 0.0f;
            m_iReadIndex = (m_iReadIndex + 1) % kRingSize;
            if (m_bFilter1Ready && m_bFilter2Ready) {
                float fFirst = 0;
                m_filter1.FilterOne(fSlope, fFirst);
                m_filter2.FilterOne(fFirst, m_fSmoothed);
            } else
                m_fSmoothed = fSlope;
            fSmoothed = m_fSmoothed;
            ++m_uiEstimates;
        }
    }
    if (pfSlope)
        *pfSlope = fSlope;
    if (pfSmoothed)
        *pfSmoothed = fSmoothed;
}

bool CDeviceRateEstimator::GetRatio(double* pdRatio) const
{
    // On false the caller's value is left untouched.
    if (m_uiEstimates < kEstimatesForRatio || m_iNominal == 0)
        return false;
    *pdRatio = static_cast<double>(m_fSmoothed) / m_iNominal;
    return true;
}

} // namespace VoiceEngine
