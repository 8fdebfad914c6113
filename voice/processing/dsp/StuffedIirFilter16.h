#pragma once
// The biquad cascade of CIirFilter16 on a block that holds each input
// sample followed by factor - 1 zeros, computed one input sample at a time:
// the factor outputs of a sample and the state after them are fixed linear
// maps of the state before and of the sample. The sums of such a step do
// not wait on one another as the cascade's recurrence does from output to
// output, so they vectorise. Results match the cascade's on the stuffed
// block up to the rounding of the last bit. One object is used by one
// thread at a time.
#include "voice/processing/dsp/AlignedBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace VoiceEngine {

class CStuffedIirFilter16
{
public:
    static constexpr int kMaxSections = 8;
    static constexpr int kMaxFactor = 32;

    // 6 taps per section as CIirFilter16 takes them, 1 to kMaxSections
    // sections, no a0 of 0, factor 1 to kMaxFactor; the state starts at 0.
    bool Init(const float* pTaps, int iSections, int iFactor);
    // Writes count x factor samples to pOut (apart from pIn): each filtered
    // value rounded to the nearest integer and saturated, then multiplied by
    // iGain with saturation.
    void Filter(const int16_t* pIn, int iCount, int iGain, int16_t* pOut);
    void Release();
    int GetFactor() const { return m_iFactor; }

    // What a run of steps reads and carries on, and the runner of steps of
    // a group of inputs each (steps, not samples, counted).
    struct TSteps;
    using TStepsFunction = void (*)(const TSteps&, const int16_t*, int, int, int16_t*);

private:
    // The weights of a design at a factor: fixed once built, so filters of
    // the same design share them.
    struct TWeights;
    static std::shared_ptr<const TWeights> Build(const std::vector<double>& taps, int iSections, int iFactor);

    int m_iFactor = 0;
    std::shared_ptr<const TWeights> m_pWeights;
    CAlignedBuffer<double> m_state;
};

} // namespace VoiceEngine
