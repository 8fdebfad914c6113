#pragma once
// 16-bit mono audio between two rates of a whole ratio: zero-stuffing or
// decimation around the pass filter. Rates that are not whole multiples use
// the truncated factor (the pitch changes). Decimation runs its grid on from
// block to block. One object is used by one thread at a time.
#include "voice/engine/base/AudioPassFilter.h"

#include <cstdint>

namespace VoiceEngine {

class CUpDownSampler
{
public:
    bool Init(int iFromRate, int iToRate);
    // Upsampling writes factor x count samples to pOut; downsampling filters
    // pIn in place and writes at most count / factor + 1 samples.
    void Process(int16_t* pIn, int iCount, int16_t* pOut, int& iOutCount);
    void Stop();
    int GetFactor() const { return m_iFactor; }
    bool IsUpsampling() const { return m_bUpsampling; }
    const CAudioPassFilter& GetFilter() const { return m_filter; }

private:
    bool m_bInit = false;
    bool m_bUpsampling = false;
    int m_iFactor = 0;
    int m_iPhase = 0;
    CAudioPassFilter m_filter;
};

// Multiplies by a whole gain, saturating to 16 bits.
void MultiplySaturated(int16_t* pSamples, int iCount, int iGain);

// Upsampling by a whole factor: each sample followed by factor - 1 zeros
// (factor x count samples in pOut), low-passed, and multiplied by the factor
// to restore the level that the zeros took away.
void Upsample(const int16_t* pIn, int iCount, int iFactor, CAudioPassFilter& filter, int16_t* pOut);

} // namespace VoiceEngine
