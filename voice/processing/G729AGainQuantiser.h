#pragma once
// The G.729A gain quantiser: the two-stage conjugate-structure codebook of
// pitch and code gains with the MA prediction of the code energy.
#include "voice/processing/G729ATables.h"

#include <cstdint>

namespace VoiceEngine::G729 {

// Quantises the gains of the subframe: xn the target, y1 the filtered
// adaptive vector, y2 the filtered code, pitchCoeff what PitchGain gave.
// With bTaming the pitch gain stays below 1. Writes the quantised gains
// (pitch Q14, code Q1), moves pastQuaEn on and returns the gain word.
int16_t QuantiseGains(const int16_t code[kSubframe], const int16_t xn[kSubframe], const int16_t y1[kSubframe],
                      const int16_t y2[kSubframe], const int16_t pitchCoeff[4], bool bTaming, int16_t pastQuaEn[4],
                      int16_t& sGainPitch, int16_t& sGainCode);

} // namespace VoiceEngine::G729
