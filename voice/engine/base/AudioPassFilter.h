#pragma once
// The anti-alias and anti-image low-pass of every rate conversion: a fixed
// 9th-order elliptic design chosen by the pair (source rate, rate whose band
// it keeps), run in place on 16-bit samples. Nearly silent blocks pass
// untouched. One object is used by one thread at a time.
#include "voice/processing/dsp/IirFilter16.h"
#include "voice/processing/dsp/StuffedIirFilter16.h"

#include <cstdint>

namespace VoiceEngine {

class CAudioPassFilter
{
public:
    // False, with a trace line, when the pair has no design.
    bool Init(int iSourceRate, int iFilterRate);
    // Init for a filter that only upsamples, always by iFactor: each block
    // is then filtered one input sample at a time, which matches the stuffed
    // block's filtering up to the rounding of the last bit in about half the
    // time. Process leaves blocks as they are.
    bool InitUpsampling(int iSourceRate, int iFilterRate, int iFactor);
    // A block whose largest magnitude is below 2 is left as it is, and so is
    // the filter's state.
    void Process(int16_t* pSamples, int iCount);
    // Process of the block that holds each of the count samples followed by
    // factor - 1 zeros, written to pOut (count x factor samples), each then
    // multiplied by iGain with saturation.
    void ProcessUpsampled(const int16_t* pIn, int iCount, int iFactor, int16_t* pOut, int iGain = 1);
    void Stop();
    bool IsInitialised() const { return m_bInit; }
    // The design in use, -1 before Init.
    int GetDesign() const { return m_iDesign; }

private:
    // A factor above 0 sets up the upsampling filter.
    bool InitDesign(int iSourceRate, int iFilterRate, int iUpsamplingFactor);

    bool m_bInit = false;
    int m_iDesign = -1;
    CIirFilter16 m_filter;
    CStuffedIirFilter16 m_stuffed;
};

} // namespace VoiceEngine
