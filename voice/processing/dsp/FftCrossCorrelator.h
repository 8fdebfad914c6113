#pragma once
// Cross-correlation of two 16-bit frames of L samples through the transform
// object: out[k] = sum over i of a[i] x b[i + k], both frames scaled to
// +-1.0 and zero-padded to 2^ceil(log2(2L)) points. One object is used by
// one thread at a time.
#include "voice/processing/dsp/FftTransform.h"

namespace VoiceEngine {

class CFftCrossCorrelator
{
public:
    CFftCrossCorrelator() = default;
    ~CFftCrossCorrelator() { Release(); }
    CFftCrossCorrelator(const CFftCrossCorrelator&) = delete;
    CFftCrossCorrelator& operator=(const CFftCrossCorrelator&) = delete;

    bool Init(int iFrameLength);
    // The first L lags.
    bool Correlate(const int16_t* pA, const int16_t* pB, float* pOut);
    void Release();

    int GetSize() const { return m_iSize; }

private:
    int m_iOrder = 0;
    int m_iSize = 0;
    int m_iFrameLength = 0;
    int m_iBins = 0;
    CAlignedBuffer<CFftTransform::TComplex> m_spectrumA;
    CAlignedBuffer<CFftTransform::TComplex> m_spectrumB;
    CFftTransform m_transform;
};

} // namespace VoiceEngine
