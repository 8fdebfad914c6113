#pragma once
// The signal steps of the G.729A coder that the encoder and the decoder
// share, in the standard's fixed-point arithmetic (G729BasicOps.h) so that
// every result is the standard's bit for bit.
#include "voice/processing/G729ATables.h"

#include <cstdint>

namespace VoiceEngine::G729 {

// A second-order filter's memory: past outputs in the standard's double
// precision, past inputs.
struct THighPassMemory
{
    int16_t sY1Hi = 0, sY1Lo = 0, sY2Hi = 0, sY2Lo = 0;
    int16_t sX0 = 0, sX1 = 0;
};

// log2 of a positive L as exponent and Q15 fraction; 0, 0 for L <= 0.
void Log2(int32_t L, int16_t& sExponent, int16_t& sFraction);
// 2^(exponent.fraction) with a Q15 fraction.
int32_t Pow2(int16_t sExponent, int16_t sFraction);
// 1/sqrt(L) in Q30 for L in Q0; 0x3FFFFFFF for L <= 0.
int32_t InverseSqrt(int32_t L);

// Second-order IIR filter y = b·x + a[1..2]·y with the past outputs in double
// precision, in place: sShift scales the accumulator to Q15 (and is the
// kept output), sOutShift doubles the written output on top.
void HighPass(THighPassMemory& m, const int16_t b[3], const int16_t a[3], int16_t sShift, int16_t sOutShift,
              int16_t* signal, int iLength);

// True when no chain of L_mac over products of samples of a with samples of
// b (each sample used at most once in a chain) can saturate: every such sum
// is at most sqrt(sum a² · sum b²). Plain 32-bit sums then give the same.
bool CorrelationFits(const int16_t* a, int iLengthA, const int16_t* b, int iLengthB);

// LSF (Q13, 0..pi) to LSP (cosine domain, Q15).
void LsfToLsp(const int16_t lsf[kOrder], int16_t lsp[kOrder]);
// LSP (Q15) to LP coefficients a[0..10] (Q12, a[0] = 4096).
void LspToLp(const int16_t lsp[kOrder], int16_t a[kOrder + 1]);
// LP coefficients of both subframes: the mean of the old and new LSP, then the new.
void InterpolateLp(const int16_t lspOld[kOrder], const int16_t lspNew[kOrder], int16_t a[2 * (kOrder + 1)]);
// ap[i] = a[i]·gamma^i (Q15 gamma).
void WeightLp(const int16_t a[kOrder + 1], int16_t sGamma, int16_t ap[kOrder + 1]);

// y = x through A(z); x[-10..-1] must be readable.
void Residual(const int16_t a[kOrder + 1], const int16_t* x, int16_t* y, int iLength);
// y = x through 1/A(z) with a 10-sample memory, kept when bUpdate. Sets the
// overflow flag (G729BasicOps.h) on saturation. x and y may be the same.
void Synthesis(const int16_t a[kOrder + 1], const int16_t* x, int16_t* y, int iLength, int16_t mem[kOrder], bool bUpdate);
// The adaptive-codebook vector at delay T0 + frac/3 (frac -1..1) from the
// past excitation before exc, written to exc[0..iLength).
void PredictAdaptive(int16_t* exc, int16_t sT0, int16_t sFrac, int iLength);

// Pulls apart neighbours of buf closer than sGap (the LSP quantiser's rearrangement).
void LspExpand(int16_t buf[kOrder], int16_t sGap);
// LSF = the codebook vector weighted by the predictor sum plus the MA prediction.
void LspCompose(const int16_t vector[kOrder], int16_t lsf[kOrder], const int16_t fg[kMaOrder][kOrder],
                const int16_t freqPrev[kMaOrder][kOrder], const int16_t fgSum[kOrder]);
// Moves the MA memory one frame on with vector as the newest entry.
void LspPushMemory(const int16_t vector[kOrder], int16_t freqPrev[kMaOrder][kOrder]);
// Orders the LSF and keeps them apart and within range.
void LspStabilise(int16_t lsf[kOrder]);

// Predicted code gain (mantissa, exponent) from the code energy and the
// past quantised energies.
void GainPredict(const int16_t pastQuaEn[4], const int16_t code[kSubframe], int16_t& sGcode0, int16_t& sExpGcode0);
// The code gain (Q1) from the codebooks' gain factor L_gbk12 (Q13) and the prediction.
int16_t CodeGain(int32_t lGbk12, int16_t sGcode0, int16_t sExpGcode0);
// Shifts the past quantised energies and adds 20·log10 of the gain factor L_gbk12 (Q13).
void GainUpdate(int16_t pastQuaEn[4], int32_t lGbk12);

} // namespace VoiceEngine::G729
