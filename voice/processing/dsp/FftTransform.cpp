#include "voice/processing/dsp/FftTransform.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace VoiceEngine {

// Spectra move between the library's bins and ours as plain copies.
static_assert(sizeof(kiss_fft_cpx) == sizeof(CFftTransform::TComplex) && std::is_trivially_copyable_v<kiss_fft_cpx>
    && std::is_trivially_copyable_v<CFftTransform::TComplex>);

bool CFftTransform::Init(int iOrder, int iFrameLength, EFftScaling eInverseScaling)
{
    if (iOrder < 1 || iOrder > 20) {
        Release();
        return false;
    }
    return InitSize(1 << iOrder, iFrameLength, eInverseScaling);
}

bool CFftTransform::InitSize(int iSize, int iFrameLength, EFftScaling eInverseScaling)
{
    Release();
    // The real transforms work on half as many complex points.
    if (iSize < 2 || iSize > (1 << 20) || iSize % 2 != 0 || iFrameLength < 1 || iFrameLength > iSize)
        return false;
    const size_t uiSize = static_cast<size_t>(iSize);
    m_pReal = kiss_fftr_alloc(iSize, 0, nullptr, nullptr);
    m_pComplex = kiss_fft_alloc(iSize, 1, nullptr, nullptr);
    m_pRealInv = kiss_fftr_alloc(iSize, 1, nullptr, nullptr);
    if (!m_pReal || !m_pComplex || !m_pRealInv || !m_time.Allocate(uiSize) || !m_packed.Allocate(uiSize / 2 + 1)
        || !m_complexIn.Allocate(uiSize) || !m_complexOut.Allocate(uiSize)) {
        Release();
        return false;
    }
    m_eInverseScaling = eInverseScaling;
    m_iFrameLength = iFrameLength;
    m_iSize = iSize;
    return true;
}

void CFftTransform::ForwardPacked(const float* pFrame)
{
    const size_t uiSize = static_cast<size_t>(m_iSize);
    const size_t uiLength = static_cast<size_t>(m_iFrameLength);
    // A frame that fills the size needs no padded copy.
    if (uiLength < uiSize) {
        if (pFrame != m_time.Data())
            std::memcpy(m_time.Data(), pFrame, uiLength * sizeof(float));
        std::memset(m_time.Data() + uiLength, 0, (uiSize - uiLength) * sizeof(float));
        pFrame = m_time.Data();
    }
    kiss_fftr(m_pReal, pFrame, m_packed.Data());
}

bool CFftTransform::Forward(const float* pFrame, TComplex* pSpectrum)
{
    if (!m_pReal)
        return false;
    ForwardPacked(pFrame);
    // The packed half spectrum becomes the full conjugate-symmetric one.
    const size_t uiSize = static_cast<size_t>(m_iSize);
    std::memcpy(static_cast<void*>(pSpectrum), m_packed.Data(), (uiSize / 2 + 1) * sizeof(TComplex));
    for (size_t k = 1; k < uiSize / 2; ++k)
        pSpectrum[uiSize - k] = std::conj(pSpectrum[k]);
    return true;
}

bool CFftTransform::ForwardHalf(const float* pFrame, TComplex* pBins)
{
    if (!m_pReal)
        return false;
    ForwardPacked(pFrame);
    std::memcpy(static_cast<void*>(pBins), m_packed.Data(),
        (static_cast<size_t>(m_iSize) / 2 + 1) * sizeof(TComplex));
    return true;
}

bool CFftTransform::Forward16(const int16_t* pFrame, TComplex* pSpectrum)
{
    if (!m_pReal)
        return false;
    for (int i = 0; i < m_iFrameLength; ++i)
        m_time[static_cast<size_t>(i)] = static_cast<float>(pFrame[i]) / 32768.0f;
    return Forward(m_time.Data(), pSpectrum);
}

bool CFftTransform::Inverse(const TComplex* pSpectrum, float* pFrame)
{
    if (!m_pComplex)
        return false;
    std::memcpy(m_complexIn.Data(), pSpectrum, static_cast<size_t>(m_iSize) * sizeof(TComplex));
    kiss_fft(m_pComplex, m_complexIn.Data(), m_complexOut.Data());
    const float fScale = InverseScale();
    for (int i = 0; i < m_iFrameLength; ++i)
        pFrame[i] = m_complexOut[static_cast<size_t>(i)].r * fScale;
    return true;
}

bool CFftTransform::InverseHalf(const TComplex* pBins, float* pFrame, int iFirst, int iCount)
{
    if (!m_pComplex || iFirst < 0 || iCount < 0 || iFirst + iCount > m_iFrameLength)
        return false;
    const size_t uiSize = static_cast<size_t>(m_iSize);
    kiss_fft_cpx* pIn = m_complexIn.Data();
    std::memcpy(pIn, pBins, (uiSize / 2 + 1) * sizeof(TComplex));
    kiss_fftri(m_pRealInv, pIn, m_time.Data());
    const float fScale = InverseScale();
    for (int i = 0; i < iCount; ++i)
        pFrame[i] = m_time[static_cast<size_t>(iFirst + i)] * fScale;
    return true;
}

void CFftTransform::Release()
{
    kiss_fftr_free(m_pReal);
    kiss_fft_free(m_pComplex);
    kiss_fftr_free(m_pRealInv);
    m_pReal = nullptr;
    m_pComplex = nullptr;
    m_pRealInv = nullptr;
    m_time.Release();
    m_packed.Release();
    m_complexIn.Release();
    m_complexOut.Release();
    m_iFrameLength = 0;
    m_iSize = 0;
}

} // namespace VoiceEngine
