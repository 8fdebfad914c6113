#pragma once
// A first-order DC-blocking high-pass on 16-bit samples, in integers:
// y[n] = x[n] - x[n-1] + (1 - 3/32768) y[n-1], the accumulator keeping the
// fraction the shift drops. Outputs are clipped to +-31000; the state keeps
// the unclipped value. The state runs on across calls for the owner's life.
#include <cstdint>

namespace VoiceEngine {

class CDcRemovalFilter
{
public:
    void Process(int16_t* pSamples, int iCount);
    // The same filter writing 32-bit outputs; the samples stay as they are.
    void ProcessToInt(const int16_t* pSamples, int32_t* pOutputs, int iCount);

private:
    int32_t Step(int16_t sSample);

    int32_t m_iAccumulator = 0;
    int32_t m_iCoefficient = 3;
    int32_t m_iPreviousInput = 0;
    int32_t m_iPreviousOutput = 0;
};

} // namespace VoiceEngine
