#pragma once
// The G.729A fixed-codebook search: four signed pulses on the interleaved
// tracks (0, 5, ..., 35), (1, 6, ...), (2, 7, ...) and (3, 8, ... / 4, 9, ...),
// found by the Annex A depth-first search.
#include "voice/processing/G729ATables.h"

#include <cstdint>

namespace VoiceEngine::G729 {

// Searches the code for the target x with the impulse response h, which is
// sharpened here by the pitch (delay sT0, gain sSharp Q14) as the code is.
// Writes the code (Q13), its filtered form y (Q12) and the sign word;
// returns the 13-bit position word.
int16_t SearchCodebook(const int16_t x[kSubframe], int16_t h[kSubframe], int16_t sT0, int16_t sSharp,
                       int16_t code[kSubframe], int16_t y[kSubframe], int16_t& sSigns);

} // namespace VoiceEngine::G729
