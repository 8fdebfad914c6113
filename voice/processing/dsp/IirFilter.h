#pragma once
// A direct-form IIR filter of float samples, one sample at a time, in the
// transposed form whose delay line holds order values. Taps are b0..bN then
// a0..aN; all are divided by a0. One object is used by one thread at a time.
#include "voice/processing/dsp/AlignedBuffer.h"

namespace VoiceEngine {

class CIirFilter
{
public:
    CIirFilter() = default;
    ~CIirFilter() { Release(); }
    CIirFilter(const CIirFilter&) = delete;
    CIirFilter& operator=(const CIirFilter&) = delete;

    // 2 x (order + 1) taps, order 1 to 64, a0 not 0; the delay line starts at 0.
    bool Init(const float* pTaps, int iOrder);
    // Loads order values, or clears the delay line when given none.
    void SetDelayLine(const float* pValues);
    void GetDelayLine(float* pValues) const;
    void FilterOne(float fIn, float& fOut);
    void Release();

private:
    // b0..bN, a1..aN after the division by a0, then the delay line.
    CAlignedBuffer<double> m_state;
    int m_iOrder = 0;
};

} // namespace VoiceEngine
