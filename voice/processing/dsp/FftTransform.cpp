#include "voice/processing/dsp/FftTransform.h"

#include <cstdlib>
#include <cstring>
#include <fftw3.h>
#include <mutex>
#include <type_traits>

namespace VoiceEngine {
namespace {

// std::complex<float> is laid out as float[2], which is fftwf_complex.
static_assert(sizeof(fftwf_complex) == sizeof(CFftTransform::TComplex));

fftwf_complex* AsFftw(CFftTransform::TComplex* p)
{
    return reinterpret_cast<fftwf_complex*>(p);
}

// FFTW's planner is not thread-safe; running a plan is.
std::mutex& PlannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Plans are estimated, not measured: quick to make on any thread, and the
// same plan (and so the same rounding) every time.
constexpr unsigned kPlanFlags = FFTW_ESTIMATE;

} // namespace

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
    // Set up for the same transform already: the plans stay (the buffers are
    // scratch), so a component set up again for the next call plans nothing.
    if (m_iSize != 0 && iSize == m_iSize && iFrameLength == m_iFrameLength && eInverseScaling == m_eInverseScaling)
        return true;
    Release();
    // The real transforms work on half as many complex points.
    if (iSize < 2 || iSize > (1 << 20) || iSize % 2 != 0 || iFrameLength < 1 || iFrameLength > iSize)
        return false;
    const size_t uiSize = static_cast<size_t>(iSize);
    if (!m_time.Allocate(uiSize) || !m_packed.Allocate(uiSize / 2 + 1) || !m_complexIn.Allocate(uiSize)
        || !m_complexOut.Allocate(uiSize)) {
        Release();
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(PlannerMutex());
        m_pReal = fftwf_plan_dft_r2c_1d(iSize, m_time.Data(), AsFftw(m_packed.Data()), kPlanFlags);
        m_pComplex = fftwf_plan_dft_1d(
            iSize, AsFftw(m_complexIn.Data()), AsFftw(m_complexOut.Data()), FFTW_BACKWARD, kPlanFlags);
        m_pRealInv = fftwf_plan_dft_c2r_1d(iSize, AsFftw(m_complexIn.Data()), m_time.Data(), kPlanFlags);
    }
    if (!m_pReal || !m_pComplex || !m_pRealInv) {
        Release();
        return false;
    }
    m_eInverseScaling = eInverseScaling;
    m_iFrameLength = iFrameLength;
    m_iSize = iSize;
    return true;
}

template<class T> const T* CFftTransform::Aligned(const T* pData, CAlignedBuffer<T>& copy, size_t uiCount)
{
    const auto* pBytes = reinterpret_cast<const float*>(pData);
    const auto* pPlanned = reinterpret_cast<const float*>(copy.Data());
    if (pData == copy.Data()
        || fftwf_alignment_of(const_cast<float*>(pBytes)) == fftwf_alignment_of(const_cast<float*>(pPlanned)))
        return pData;
    std::memcpy(static_cast<void*>(copy.Data()), pData, uiCount * sizeof(T));
    return copy.Data();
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
    pFrame = Aligned(pFrame, m_time, uiSize);
    // An out-of-place real forward transform leaves its input alone.
    fftwf_execute_dft_r2c(m_pReal, const_cast<float*>(pFrame), AsFftw(m_packed.Data()));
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
    // An out-of-place complex transform leaves its input alone.
    const TComplex* pIn = Aligned(pSpectrum, m_complexIn, static_cast<size_t>(m_iSize));
    fftwf_execute_dft(m_pComplex, AsFftw(const_cast<TComplex*>(pIn)), AsFftw(m_complexOut.Data()));
    const float fScale = InverseScale();
    for (int i = 0; i < m_iFrameLength; ++i)
        pFrame[i] = m_complexOut[static_cast<size_t>(i)].real() * fScale;
    return true;
}

bool CFftTransform::InverseHalf(const TComplex* pBins, float* pFrame, int iFirst, int iCount)
{
    if (!m_pComplex || iFirst < 0 || iCount < 0 || iFirst + iCount > m_iFrameLength)
        return false;
    const size_t uiSize = static_cast<size_t>(m_iSize);
    // The real inverse overwrites its input: it works on a copy.
    std::memcpy(static_cast<void*>(m_complexIn.Data()), pBins, (uiSize / 2 + 1) * sizeof(TComplex));
    fftwf_execute_dft_c2r(m_pRealInv, AsFftw(m_complexIn.Data()), m_time.Data());
    const float fScale = InverseScale();
    for (int i = 0; i < iCount; ++i)
        pFrame[i] = m_time[static_cast<size_t>(iFirst + i)] * fScale;
    return true;
}

void CFftTransform::Release()
{
    {
        std::lock_guard<std::mutex> lock(PlannerMutex());
        for (fftwf_plan_s** ppPlan : {&m_pReal, &m_pComplex, &m_pRealInv}) {
            if (*ppPlan != nullptr)
                fftwf_destroy_plan(*ppPlan);
            *ppPlan = nullptr;
        }
    }
    m_time.Release();
    m_packed.Release();
    m_complexIn.Release();
    m_complexOut.Release();
    m_iFrameLength = 0;
    m_iSize = 0;
}

} // namespace VoiceEngine
