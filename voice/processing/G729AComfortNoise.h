#pragma once
// The comfort noise of ITU-T G.729 Annex B for the G.729A decoder: the SID
// frame's LSP, and an excitation of random pitch and pulse parameters over a
// Gaussian vector, scaled to the comfort-noise gain.
#include "voice/processing/G729ATables.h"

#include <cstdint>

namespace VoiceEngine::G729 {

// One comfort-noise subframe's Gaussian vector: 40 samples, each the low
// 16 bits of a sum of 12 generator values >> 7, the generator state after
// it and 1/sqrt of the vector's energy.
struct TGaussVector
{
    int16_t samples[kSubframe];
    int16_t sSeedAfter;
    int32_t lInverseSqrtEnergy;
};

// Draws the next Gaussian vector from sSeed.
void DrawGaussVector(int16_t sSeed, TGaussVector& vector);

// The vectors of comfort-noise subframes 1-32 after the generator was set to
// 11111: each subframe draws three values for its parameters, then its vector.
inline constexpr int kGaussCacheEntries = 32;
const TGaussVector& GaussCacheEntry(int iIndex);

// The SID LSP from words 0-2 of a SID frame; moves the MA memory on.
void DecodeSidLsp(const int16_t params[3], int16_t freqPrev[kMaOrder][kOrder], int16_t lsp[kOrder]);

// Two subframes of comfort-noise excitation at exc[0..79] (the 154 samples
// before it are the past excitation) for the gain sGain (> 0). sSeed and
// sGaussCount carry the generator and the cache position across calls.
void ComfortNoiseExcitation(int16_t sGain, int16_t* exc, int16_t& sSeed, int16_t& sGaussCount);

} // namespace VoiceEngine::G729
