#pragma once
// A transform object of 2^order (or another even number of) points for frames of L samples: the forward
// transform of a real frame, zero-padded to the size, as the full
// conjugate-symmetric spectrum or its bins up to the middle, and the inverse
// of either back to real samples. Forward is never scaled; the inverse
// divides by the size when its scaling says so. One object is used by one thread at a time.
#include "voice/processing/dsp/AlignedBuffer.h"

#include <complex>
#include <cstdint>

struct fftwf_plan_s;

namespace VoiceEngine {

enum class EFftScaling { None, DivideInverseBySize };

class CFftTransform
{
public:
    using TComplex = std::complex<float>;

    CFftTransform() = default;
    ~CFftTransform() { Release(); }
    CFftTransform(const CFftTransform&) = delete;
    CFftTransform& operator=(const CFftTransform&) = delete;

    // Order 1 to 20; L from 1 to the size. Releases a previous set-up first.
    bool Init(int iOrder, int iFrameLength, EFftScaling eInverseScaling);
    // The same for any even size up to 2^20 (sizes of small factors, such as
    // twice a frame of 160 or 320 samples, are as quick per point).
    bool InitSize(int iSize, int iFrameLength, EFftScaling eInverseScaling);
    // L floats in, size bins out.
    bool Forward(const float* pFrame, TComplex* pSpectrum);
    // The same with only the size / 2 + 1 bins up to the middle written.
    bool ForwardHalf(const float* pFrame, TComplex* pBins);
    // L 16-bit samples, divided by 32768, in.
    bool Forward16(const int16_t* pFrame, TComplex* pSpectrum);
    // Size bins in, the real parts of the first L points out.
    bool Inverse(const TComplex* pSpectrum, float* pFrame);
    // The inverse of a conjugate-symmetric spectrum given by its size / 2 + 1
    // bins up to the middle, by the real inverse transform (the imaginary
    // parts of the first and the middle bin are ignored): points iFirst to
    // iFirst + iCount - 1 (within the first L) out.
    bool InverseHalf(const TComplex* pBins, float* pFrame, int iFirst, int iCount);
    void Release();

    int GetSize() const { return m_iSize; }
    int GetFrameLength() const { return m_iFrameLength; }

private:
    // Transforms L samples of pFrame, zero-padded, into m_packed.
    void ForwardPacked(const float* pFrame);
    // FFTW runs a plan on other arrays only at the alignment it was made for.
    template<class T> const T* Aligned(const T* pData, CAlignedBuffer<T>& copy, size_t uiCount);
    float InverseScale() const
    {
        return m_eInverseScaling == EFftScaling::DivideInverseBySize ? 1.0f / static_cast<float>(m_iSize) : 1.0f;
    }

    fftwf_plan_s* m_pReal = nullptr; // real to half spectrum
    fftwf_plan_s* m_pComplex = nullptr; // complex backward
    fftwf_plan_s* m_pRealInv = nullptr; // half spectrum to real
    CAlignedBuffer<float> m_time;
    CAlignedBuffer<TComplex> m_packed;
    CAlignedBuffer<TComplex> m_complexIn;
    CAlignedBuffer<TComplex> m_complexOut;
    EFftScaling m_eInverseScaling = EFftScaling::None;
    int m_iFrameLength = 0;
    int m_iSize = 0;
};

} // namespace VoiceEngine
