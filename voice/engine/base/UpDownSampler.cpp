#include "voice/engine/base/UpDownSampler.h"

#include <algorithm>

namespace VoiceEngine {

void MultiplySaturated(int16_t* pSamples, int iCount, int iGain)
{
    for (int i = 0; i < iCount; ++i)
        pSamples[i] = static_cast<int16_t>(std::clamp(pSamples[i] * iGain, -32768, 32767));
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
    if (!m_bInit)
        return;
    const int k = m_iFactor;
    if (m_bUpsampling) {
        for (int i = 0; i < iCount; ++i) {
            pOut[i * k] = pIn[i];
            std::fill(pOut + i * k + 1, pOut + (i + 1) * k, int16_t {0});
        }
        iOutCount = k * iCount;
        m_filter.Process(pOut, iOutCount);
        MultiplySaturated(pOut, iOutCount, k);
        return;
    }
    m_filter.Process(pIn, iCount);
    int iKept = 0;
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
