/*
 * Keeps the newest values in a ring of twice the window's length, filled downwards, so Estimate
 * can read the window as one unbroken run. Estimate sorts a copy of that run in a second buffer,
 * which leaves the ring in order of arrival for the next Push. Without a successful Init the
 * length is 0, and Push and Reset do nothing.
 */
#include "voice/processing/dsp/PercentileWindow.h"

#include <algorithm>
#include <cmath>

namespace VoiceEngine {

bool CPercentileWindow::Init(int iCount, float fTail)
{
    Release();
    // The negated range test also refuses a NaN tail, for which both comparisons are false.
    if (iCount < 2 || iCount > (1 << 20) || !(fTail >= 0.0f && fTail <= 1.0f))
        return false;
    const size_t uiN = static_cast<size_t>(iCount);
    if (!m_ring.Allocate(2 * uiN) || !m_sorted.Allocate(uiN + 2)) {
        Release();
        return false;
    }
    m_iN = iCount;
    m_fTail = fTail;
    Reset();
    return true;
}

void CPercentileWindow::Reset()
{
    if (m_iN == 0)
        return;
    const size_t uiN = static_cast<size_t>(m_iN);
    std::fill(m_ring.Data(), m_ring.Data() + 2 * uiN, m_fDefault);
    std::fill(m_sorted.Data(), m_sorted.Data() + uiN + 2, 0.0f);
    m_uiNewest = uiN;
    m_iCount = 0;
}

void CPercentileWindow::Push(uint32_t uiValue)
{
    if (m_iN == 0)
        return;
    const size_t uiN = static_cast<size_t>(m_iN);
    // The newest value moves down the ring; at its start the n - 1 newest
    // jump to the upper half, so the n newest always lie together.
    if (m_uiNewest == 0) {
        m_uiNewest = uiN;
        // With n = 4, cells 0 to 2 go to 5 to 7 and the new value lands in 4. This happens once in
        // n pushes.
        std::copy(m_ring.Data(), m_ring.Data() + uiN - 1, m_ring.Data() + uiN + 1);
    } else {
        --m_uiNewest;
    }
    m_iCount = std::min(m_iCount + 1, m_iN);
    m_ring[m_uiNewest] = static_cast<float>(uiValue);
}

float CPercentileWindow::Estimate()
{
    if (m_iN == 0)
        return m_fDefault;
    const size_t uiN = static_cast<size_t>(m_iN);
    const float* pValues = m_ring.Data() + m_uiNewest;
    double dSum = 0.0;
    for (size_t i = 0; i < uiN; ++i)
        dSum += pValues[i];
    const double dMean = dSum / static_cast<double>(uiN);
    double dSquares = 0.0;
    for (size_t i = 0; i < uiN; ++i)
        dSquares += (pValues[i] - dMean) * (pValues[i] - dMean);
    const float fDeviation = static_cast<float>(std::sqrt(dSquares / static_cast<double>(uiN - 1)));

    float* pSorted = m_sorted.Data();
    std::copy(pValues, pValues + uiN, pSorted + 1);
    std::sort(pSorted + 1, pSorted + uiN + 1);
    pSorted[0] = std::max(pSorted[1] - 2.0f * fDeviation, 0.0f);
    pSorted[uiN + 1] = pSorted[uiN] + 2.0f * fDeviation;

    // With n = 4 and q = 0.5 this is 2.5, halfway between the second and third smallest.
    const float fAt = (1.0f - m_fTail) * static_cast<float>(uiN + 1);
    // q = 0 lands on the last cell.
    const size_t i = std::min(static_cast<size_t>(fAt), uiN);
    // At q = 0, i is held at n and the fraction is 1, which gives cell n + 1 without reading past
    // it.
    return pSorted[i] + (pSorted[i + 1] - pSorted[i]) * (fAt - static_cast<float>(i));
}

void CPercentileWindow::Release()
{
    m_ring.Release();
    m_sorted.Release();
    m_uiNewest = 0;
    m_iN = 0;
    m_iCount = 0;
}

} // namespace VoiceEngine
