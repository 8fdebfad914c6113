/*
 * Keeps a whole filter of order N in one buffer of 3N + 1 doubles and runs it sample by sample.
 * Init fills the taps and sets the order, which the other methods use to find their part of the
 * buffer, so a change of layout touches them all. At order 0, before Init or after Release,
 * FilterOne passes its input through.
 */
#include "voice/processing/dsp/IirFilter.h"

#include <algorithm>

namespace VoiceEngine {

bool CIirFilter::Init(const float* pTaps, int iOrder)
{
    Release();
    // The range test comes first because a0 is found through the order: index 3 for order 2.
    if (!pTaps || iOrder < 1 || iOrder > 64 || pTaps[iOrder + 1] == 0.0f)
        return false;
    const size_t uiOrder = static_cast<size_t>(iOrder);
    // b (order + 1), a1..aN (order), delay line (order).
    if (!m_state.Allocate(3 * uiOrder + 1))
        return false;
    const double dA0 = pTaps[uiOrder + 1];
    for (size_t i = 0; i <= uiOrder; ++i)
        m_state[i] = pTaps[i] / dA0;
    // For order 2, a1 moves from taps[4] to state[3], right behind b2.
    for (size_t i = 1; i <= uiOrder; ++i)
        m_state[uiOrder + i] = pTaps[uiOrder + 1 + i] / dA0;
    m_iOrder = iOrder;
    return true;
}

void CIirFilter::SetDelayLine(const float* pValues)
{
    const size_t uiOrder = static_cast<size_t>(m_iOrder);
    double* pDelay = m_state.Data() + 2 * uiOrder + 1;
    for (size_t i = 0; i < uiOrder; ++i)
        pDelay[i] = pValues ? pValues[i] : 0.0;
}

void CIirFilter::GetDelayLine(float* pValues) const
{
    const size_t uiOrder = static_cast<size_t>(m_iOrder);
    const double* pDelay = m_state.Data() + 2 * uiOrder + 1;
    for (size_t i = 0; i < uiOrder; ++i)
        pValues[i] = static_cast<float>(pDelay[i]);
}

void CIirFilter::FilterOne(float fIn, float& fOut)
{
    if (m_iOrder == 0) {
        fOut = fIn;
        return;
    }
    const size_t uiOrder = static_cast<size_t>(m_iOrder);
    const double* pB = m_state.Data();
    const double* pA = m_state.Data() + uiOrder; // pA[i] is a_i for i >= 1
    double* pDelay = m_state.Data() + 2 * uiOrder + 1;
    const double dIn = fIn;
    const double dOut = pB[0] * dIn + pDelay[0];
    // Ascending order matters: each value needs its neighbour from before this sample.
    for (size_t i = 0; i + 1 < uiOrder; ++i)
        pDelay[i] = pB[i + 1] * dIn - pA[i + 1] * dOut + pDelay[i + 1];
    pDelay[uiOrder - 1] = pB[uiOrder] * dIn - pA[uiOrder] * dOut;
    fOut = static_cast<float>(dOut);
}

void CIirFilter::Release()
{
    m_state.Release();
    m_iOrder = 0;
}

} // namespace VoiceEngine
