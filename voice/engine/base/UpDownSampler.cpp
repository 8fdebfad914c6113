/*
 * Converts blocks of 16-bit samples between a lower and a higher rate by the whole factor that
 * Init derives. Going up, Process hands the block to Upsample; going down, it filters in place and
 * keeps one sample in each factor, carrying the grid's offset between blocks.
 */
#include "voice/engine/base/UpDownSampler.h"

#include <algorithm>

namespace VoiceEngine {

void MultiplySaturated(int16_t* pSamples, int iCount, int iGain)
{
    for (int i = 0; i < iCount; ++i)
        pSamples[i] = static_cast<int16_t>(std::clamp(pSamples[i] * iGain, -32768, 32767));
}

void Upsample(const int16_t* pIn, int iCount, int iFactor, CAudioPassFilter& filter, int16_t* pOut)
{
    filter.ProcessUpsampled(pIn, iCount, iFactor, pOut, iFactor);
}

bool CUpDownSampler::Init(int iFromRate, int iToRate)
{
    Stop();
    if (iFromRate <= 0 || iToRate <= 0)
        return false;
    m_bUpsampling = iFromRate < iToRate;
    const int iHigh = std::max(iFromRate, iToRate);
    const int iLow = std::min(iFromRate, iToRate);
    m_iFactor = iHigh / iLow;
    m_iPhase = 0;
    m_bInit = m_filter.Init(iHigh, iLow);
    return m_bInit;
}

void CUpDownSampler::Process(int16_t* pIn, int iCount, int16_t* pOut, int& iOutCount)
{
    // Without a successful Init, iOutCount keeps the caller's value.
    if (!m_bInit)
        return;
    const int k = m_iFactor;
    if (m_bUpsampling) {
        Upsample(pIn, iCount, k, m_filter, pOut);
        iOutCount = k * iCount;
        return;
    }
    // Filtering must precede the dropping, or content above half the lower rate would alias into
    // the kept samples.
    m_filter.Process(pIn, iCount);
    int iKept = 0;
    // With factor 3, phase 0 and 10 samples, indices 0, 3, 6 and 9 are kept and the next phase is
    // 12 - 10 = 2.
    int iIndex = m_iPhase;
    for (; iIndex < iCount; iIndex += k)
        pOut[iKept++] = pIn[iIndex];
    // The offset of the grid in the next block.
    m_iPhase = iIndex - iCount;
    iOutCount = iKept;
}

void CUpDownSampler::Stop()
{
    m_filter.Stop();
    m_bInit = false;
}

} // namespace VoiceEngine
