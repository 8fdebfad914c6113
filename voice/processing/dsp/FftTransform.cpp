#include "voice/processing/dsp/FftTransform.h"

#include <cstdlib>
#include <cstring>

namespace VoiceEngine {

bool CFftTransform::Init(int iOrder, int iFrameLength, EFftScaling eInverseScaling)
{
    Release();
    if (iOrder < 1 || iOrder > 20)
        return false;
    const int iSize = 1 << iOrder;
    if (iFrameLength < 1 || iFrameLength > iSize)
        return false;
    const size_t uiSize = static_cast<size_t>(iSize);
    m_pReal = kiss_fftr_alloc(iSize, 0, nullptr, nullptr);
    m_pComplex = kiss_fft_alloc(iSize, 1, nullptr, nullptr);
    if (!m_pReal || !m_pComplex || !m_time.Allocate(uiSize) || !m_packed.Allocate(uiSize / 2 + 1)
        || !m_complexIn.Allocate(uiSize) || !m_complexOut.Allocate(uiSize)) {
        Release();
        return false;
    }
    m_eInverseScaling = eInverseScaling;
    m_iFrameLength = iFrameLength;
    m_iOrder = iOrder;
    m_iSize = iSize;
    return true;
}

bool CFftTransform::Forward(const float* pFrame, TComplex* pSpectrum)
{
    if (!m_pReal)
        return false;
    std::memcpy(m_time.Data(), pFrame, static_cast<size_t>(m_iFrameLength) * sizeof(float));
    return ForwardTime(pSpectrum);
}

bool CFftTransform::Forward16(const int16_t* pFrame, TComplex* pSpectrum)
{
    if (!m_pReal)
        return false;
    for (int i = 0; i < m_iFrameLength; ++i)
        m_time[static_cast<size_t>(i)] = static_cast<float>(pFrame[i]) / 32768.0f;
    return ForwardTime(pSpectrum);
}

bool CFftTransform::ForwardTime(TComplex* pSpectrum)
{
    const size_t uiSize = static_cast<size_t>(m_iSize);
    std::memset(m_time.Data() + m_iFrameLength, 0, (uiSize - static_cast<size_t>(m_iFrameLength)) * sizeof(float));
    kiss_fftr(m_pReal, m_time.Data(), m_packed.Data());
    // The packed half spectrum becomes the full conjugate-symmetric one.
    for (size_t k = 0; k <= uiSize / 2; ++k)
        pSpectrum[k] = TComplex(m_packed[k].r, m_packed[k].i);
    for (size_t k = 1; k < uiSize / 2; ++k)
        pSpectrum[uiSize - k] = std::conj(pSpectrum[k]);
    return true;
}

bool CFftTransform::Inverse(const TComplex* pSpectrum, float* pFrame)
{
    if (!m_pComplex)
        return false;
    const size_t uiSize = static_cast<size_t>(m_iSize);
    for (size_t k = 0; k < uiSize; ++k)
        m_complexIn[k] = kiss_fft_cpx {pSpectrum[k].real(), pSpectrum[k].imag()};
    kiss_fft(m_pComplex, m_complexIn.Data(), m_complexOut.Data());
    const float fScale = m_eInverseScaling == EFftScaling::DivideInverseBySize ? 1.0f / static_cast<float>(m_iSize) : 1.0f;
    for (int i = 0; i < m_iFrameLength; ++i)
        pFrame[i] = m_complexOut[static_cast<size_t>(i)].r * fScale;
    return true;
}

void CFftTransform::Release()
{
    kiss_fftr_free(m_pReal);
    kiss_fft_free(m_pComplex);
    m_pReal = nullptr;
    m_pComplex = nullptr;
    m_time.Release();
    m_packed.Release();
    m_complexIn.Release();
    m_complexOut.Release();
    m_iFrameLength = 0;
    m_iOrder = 0;
    m_iSize = 0;
}

} // namespace VoiceEngine
