#pragma once
// A cascade of biquad sections on 16-bit samples with float taps, filtered
// in place: each result is rounded to the nearest integer and saturated.
// Taps per section: b0, b1, b2, a0, a1, a2, divided by a0. The state is kept
// in double between blocks. One object is used by one thread at a time.
#include "voice/processing/dsp/AlignedBuffer.h"

#include <cstdint>

namespace VoiceEngine {

class CIirFilter16
{
public:
    CIirFilter16() = default;
    ~CIirFilter16() { Release(); }
    CIirFilter16(const CIirFilter16&) = delete;
    CIirFilter16& operator=(const CIirFilter16&) = delete;

    // 6 taps per section, 1 to 32 sections, no a0 of 0; the state starts at 0.
    bool Init(const float* pTaps, int iSections);
    void Filter(int16_t* pSamples, int iCount);
    // Filters the block that holds each of the count samples followed by
    // factor - 1 zeros into pOut (count x factor samples, apart from pIn), as
    // Filter would filter that block.
    void FilterUpsampled(const int16_t* pIn, int iCount, int iFactor, int16_t* pOut);
    void Release();

private:
    template <class TReader>
    void Run(TReader& reader, int iCount, int16_t* pOut);

    // Per section b0, b1, b2, a1, a2 and its two delay values.
    CAlignedBuffer<double> m_state;
    int m_iSections = 0;
};

} // namespace VoiceEngine
