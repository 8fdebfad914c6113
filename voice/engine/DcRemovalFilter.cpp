/*
 * Feeds samples one by one through Step, whose state carries over between calls; the two loops
 * differ only in where they write the result.
 */
#include "voice/engine/DcRemovalFilter.h"

#include <algorithm>

namespace VoiceEngine {

namespace {
constexpr int32_t kClip = 31000;

// The accumulator is a 32-bit register: sums wrap rather than overflow.
int32_t Wrap(int64_t i)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(i)));
}
} // namespace

int32_t CDcRemovalFilter::Step(int16_t sSample)
{
    int64_t iAccumulator = static_cast<int64_t>(m_iAccumulator) - m_iPreviousInput;
    m_iPreviousInput = static_cast<int32_t>(sSample) * 32768;
    iAccumulator += m_iPreviousInput;
    iAccumulator -= static_cast<int64_t>(m_iCoefficient) * m_iPreviousOutput;
    m_iAccumulator = Wrap(iAccumulator);
    // A steady 1000 gives 32768000 and so 1000, then 32768000 - 3 * 1000 = 32765000, which shifts
    // down to 999.
    m_iPreviousOutput = m_iAccumulator >> 15;
    return std::clamp(m_iPreviousOutput, -kClip, kClip);
}

void CDcRemovalFilter::Process(int16_t* pSamples, int iCount)
{
    for (int n = 0; n < iCount; ++n)
        pSamples[n] = static_cast<int16_t>(Step(pSamples[n]));
}

void CDcRemovalFilter::ProcessToInt(const int16_t* pSamples, int32_t* pOutputs, int iCount)
{
    for (int n = 0; n < iCount; ++n)
        pOutputs[n] = Step(pSamples[n]);
}

} // namespace VoiceEngine
