#pragma once
// The G.729A encoder's LP analysis and LSP quantiser, in the standard's
// fixed-point arithmetic: autocorrelation of the windowed speech, lag
// window, Levinson-Durbin recursion, LP to LSP by the Chebyshev root search
// and the switched-MA two-stage vector quantiser.
#include "voice/processing/G729ATables.h"

#include <cstdint>

namespace VoiceEngine::G729 {

inline constexpr int kWindowLength = 240;

// r[0..10] of the windowed speech as normalised double-precision values
// (hi, lo). Returns how often the windowed speech was scaled down by 4
// because the energy overflowed.
int Autocorrelation(const int16_t speech[kWindowLength], int16_t rHigh[kOrder + 1], int16_t rLow[kOrder + 1]);
void LagWindow(int16_t rHigh[kOrder + 1], int16_t rLow[kOrder + 1]);

// A[0..10] (Q12), kept in oldA; an unstable filter gives oldA instead.
void Levinson(const int16_t rHigh[kOrder + 1], const int16_t rLow[kOrder + 1], int16_t a[kOrder + 1], int16_t oldA[kOrder + 1]);

// LSP of A(z); lspOld when fewer than 10 roots are found.
void LpToLsp(const int16_t a[kOrder + 1], int16_t lsp[kOrder], const int16_t lspOld[kOrder]);

// Quantises the LSP: the quantised LSP and words 0 (L0·128 + L1) and 1
// (L2·32 + L3); moves the MA memory on.
void QuantiseLsp(const int16_t lsp[kOrder], int16_t lspQ[kOrder], int16_t words[2], int16_t freqPrev[kMaOrder][kOrder]);

} // namespace VoiceEngine::G729
