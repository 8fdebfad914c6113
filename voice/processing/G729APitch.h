#pragma once
// The G.729A encoder's pitch analysis: the fast open-loop search over the
// weighted speech, the closed-loop fractional search over the past
// excitation and the adaptive-codebook gain.
#include "voice/processing/G729ATables.h"

#include <cstdint>

namespace VoiceEngine::G729 {

// The open-loop delay of the 80 weighted-speech samples at wsp (the 143
// before them are read too).
int16_t OpenLoopPitch(const int16_t* wsp);

// Correlation of the target x with the impulse response h, scaled to 13 bits.
void CorrelateWithImpulse(const int16_t h[kSubframe], const int16_t x[kSubframe], int16_t d[kSubframe]);

// The delay in [sT0Min, sT0Max] and its fraction; the chosen
// adaptive-codebook vector is left in exc[0..39].
int16_t ClosedLoopPitch(int16_t* exc, const int16_t xn[kSubframe], const int16_t h[kSubframe], int16_t sT0Min,
                        int16_t sT0Max, bool bFirstSubframe, int16_t& sFrac);

// <xn,y1>/<y1,y1> in Q14, bounded to [0, 1.2]; coeff receives <y1,y1>,
// its exponent, <xn,y1> and its exponent for the gain quantiser.
int16_t PitchGain(const int16_t xn[kSubframe], const int16_t y1[kSubframe], int16_t coeff[4]);

} // namespace VoiceEngine::G729
