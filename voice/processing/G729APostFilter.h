#pragma once
// The G.729A decoder's output stages: the Annex A post-filter (pitch
// post-filter on the weighted residual, tilt compensation, short-term
// post-filter, gain control) and the 100 Hz high-pass post-processing.
#include "voice/processing/G729ATables.h"

#include <cstdint>

namespace VoiceEngine {
struct G729ADecoderState;
}

namespace VoiceEngine::G729 {

// Post-filters the frame's synthesis at state.synthBuf[10..89] (with its 10
// preceding samples) into out[0..79]; az holds both subframes' LP
// coefficients and t2 their pitch delays. bPitch is false for comfort noise.
void PostFilter(G729ADecoderState& state, const int16_t az[2 * (kOrder + 1)], const int16_t t2[2], bool bPitch,
                int16_t out[kFrame]);
// The high-pass post-processing with its output doubled, in place.
void PostProcess(G729ADecoderState& state, int16_t signal[kFrame]);

} // namespace VoiceEngine::G729
