#include "voice/processing/dsp/FftCrossCorrelator.h"

#include <cmath>

namespace VoiceEngine {

bool CFftCrossCorrelator::Init(int iFrameLength)
{
    // Planning costs more than a call's first packets: a correlator set up
    // again for the same length keeps its plans (the spectra are scratch).
    if (m_iSize != 0 && iFrameLength == m_iFrameLength)
        return true;
    Release();
    if (iFrameLength < 1 || iFrameLength > (1 << 19))
        return false;
    const int iOrder = static_cast<int>(std::ceil(std::log2(2.0 * iFrameLength)));
    const int iSize = 1 << iOrder;
    if (!m_spectrumA.Allocate(static_cast<size_t>(iSize)) || !m_spectrumB.Allocate(static_cast<size_t>(iSize) + 1)
        || !m_transform.Init(iOrder, iFrameLength, EFftScaling::DivideInverseBySize)) {
        Release();
        return false;
    }
    m_iOrder = iOrder;
    m_iSize = iSize;
    m_iFrameLength = iFrameLength;
    m_iBins = iSize / 2 + 1;
    return true;
}

bool CFftCrossCorrelator::Correlate(const int16_t* pA, const int16_t* pB, float* pOut)
{
    if (m_iSize == 0 || !m_transform.Forward16(pA, m_spectrumA.Data()) || !m_transform.Forward16(pB, m_spectrumB.Data()))
        return false;
    const size_t uiBins = static_cast<size_t>(m_iBins);
    for (size_t k = 0; k < uiBins; ++k)
        m_spectrumB[k] *= std::conj(m_spectrumA[k]);
    // The upper half mirrors the lower one, so the lags come out real.
    const size_t uiSize = static_cast<size_t>(m_iSize);
    for (size_t k = uiBins - 2; k >= 1; --k)
        m_spectrumB[uiSize - k] = std::conj(m_spectrumB[k]);
    return m_transform.Inverse(m_spectrumB.Data(), pOut);
}

void CFftCrossCorrelator::Release()
{
    m_transform.Release();
    m_spectrumA.Release();
    m_spectrumB.Release();
    m_iOrder = 0;
    m_iSize = 0;
    m_iBins = 0;
    m_iFrameLength = 0;
}

} // namespace VoiceEngine
