/*
 * Turns a window of speech into LP coefficients, then into line spectral pairs, and quantises
 * those into two words. The steps run as Autocorrelation, LagWindow, Levinson, LpToLsp and
 * QuantiseLsp, each taking what the one before produced. Double-precision values travel as (hi,
 * lo) pairs, built by L_Extract and multiplied by Mpy_32. Two pieces of state belong to the caller
 * and must survive between calls: the last accepted filter in oldA and the predictor memory
 * freqPrev. Overflow detection goes through the shared flag g_bOverflow, which the code clears
 * before the arithmetic it wants to watch.
 */
#include "voice/processing/G729ALpc.h"

#include "voice/processing/G729ADsp.h"
#include "voice/processing/G729BasicOps.h"

#include <cstring>

namespace VoiceEngine::G729 {
namespace {

constexpr int kHalf = kOrder / 2;

// r1 / r in double precision (r1 < r), Q31.
int32_t Divide32(int32_t lNum, int16_t sDenHi, int16_t sDenLo)
{
    // The denominator must be normalised, with a high word of at least 16384, or div_s would get a
    // numerator larger than its divisor.
    const int16_t sApprox = div_s(0x3FFF, sDenHi);
    int32_t L = Mpy_32_16(sDenHi, sDenLo, sApprox);
    // One Newton step: with a near 0.5/d, the product (1 - d·a)·a is near 0.25/d and the relative
    // error of a is squared. The final shift by 2 takes back the factor 0.25.
    L = L_sub(kMax32, L);
    int16_t hi;
    int16_t lo;
    L_Extract(L, hi, lo);
    L = Mpy_32_16(hi, lo, sApprox);
    L_Extract(L, hi, lo);
    int16_t nHi;
    int16_t nLo;
    L_Extract(lNum, nHi, nLo);
    return L_shl(Mpy_32(nHi, nLo, hi, lo), 2);
}

// Alpha · (1 - K²), normalised; returns the normalisation shift.
int16_t ShrinkAlpha(int16_t sKh, int16_t sKl, int16_t& sAlpHi, int16_t& sAlpLo)
{
    // Truncated partial products can leave the square of a tiny K just below zero, hence the
    // absolute value.
    int32_t L = L_abs(Mpy_32(sKh, sKl, sKh, sKl));
    L = L_sub(kMax32, L);
    int16_t hi;
    int16_t lo;
    L_Extract(L, hi, lo);
    L = Mpy_32(sAlpHi, sAlpLo, hi, lo);
    // Alpha is kept normalised because Divide32 needs it so. The caller adds up the returned
    // shifts to know Alpha's true scale.
    const int16_t sNorm = norm_l(L);
    L_Extract(L_shl(L, sNorm), sAlpHi, sAlpLo);
    return sNorm;
}

// The Chebyshev polynomial sum of f at x, f in Q11 (bQ10: Q10), result Q14.
int16_t Chebyshev(int16_t x, const int16_t f[kHalf + 1], bool bQ10)
{
    const int16_t sOne = bQ10 ? 128 : 256;
    const int16_t sTwoX = bQ10 ? 256 : 512;
    // The accumulators are Q24 for f in Q11 and Q23 for f in Q10, so 1.0 is a high word of 256 or
    // 128.
    int16_t b2Hi = sOne;
    int16_t b2Lo = 0;
    int32_t L = L_mult(x, sTwoX);
    L = L_mac(L, f[1], 4096);
    int16_t b1Hi;
    int16_t b1Lo;
    L_Extract(L, b1Hi, b1Lo);
    for (int i = 2; i < kHalf; ++i) {
        // One step of b = 2x·b1 - b2 + f[i]. The shift gives the factor 2, and the next two lines
        // subtract the high and low halves of b2.
        L = L_shl(Mpy_32_16(b1Hi, b1Lo, x), 1);
        L = L_mac(L, b2Hi, -32768);
        L = L_msu(L, b2Lo, 1);
        L = L_mac(L, f[i], 4096);
        b2Hi = b1Hi;
        b2Lo = b1Lo;
        L_Extract(L, b1Hi, b1Lo);
    }
    // The last step differs from the loop: x·b1 is not doubled and f[kHalf] enters at half weight,
    // hence 2048 instead of 4096.
    L = Mpy_32_16(b1Hi, b1Lo, x);
    L = L_mac(L, b2Hi, -32768);
    L = L_msu(L, b2Lo, 1);
    L = L_mac(L, f[kHalf], 2048);
    // Shifting by 6 or 7 brings both scales to Q30, so the high word is Q14 either way.
    return extract_h(L_shl(L, bQ10 ? 7 : 6));
}

void LspToLsf(const int16_t lsp[kOrder], int16_t lsf[kOrder])
{
    // The table position is not reset between coefficients. Going from the last LSP to the first,
    // the cosines rise and the position can only fall, so the input must be in descending order.
    int16_t sIndex = 63;
    for (int i = kOrder - 1; i >= 0; --i) {
        while (kCosine[sIndex] < lsp[i]) {
            --sIndex;
            if (sIndex <= 0)
                break;
        }
        const int16_t sOffset = sub(lsp[i], kCosine[sIndex]);
        const int32_t L = L_mult(kAcosSlope[sIndex], sOffset);
        // Each table step is 512, with 32768 standing for pi. Position 32 with no offset gives
        // 16384, and the scaling below makes that 12868, which is pi/2 in Q13.
        const int16_t sFreq = add(shl(sIndex, 9), extract_l(L_shr(L, 12)));
        lsf[i] = mult(sFreq, 25736);  // 2·pi, Q12
    }
}

// Weights of the LSF distance: larger where neighbours are close.
void LsfWeights(const int16_t lsf[kOrder], int16_t w[kOrder])
{
    int16_t buf[kOrder];
    buf[0] = sub(lsf[1], 1029 + 8192);  // 0.04·pi + 1.0, Q13
    for (int i = 1; i < kOrder - 1; ++i)
        buf[i] = sub(sub(lsf[i + 1], lsf[i - 1]), 8192);
    buf[kOrder - 1] = sub(23677 - 8192, lsf[kOrder - 2]);  // 0.92·pi - 1.0
    for (int i = 0; i < kOrder; ++i) {
        // buf holds the distance between the two neighbours less 1.0. A positive value gets weight
        // 1.0 (2048 in Q11), others 10·x² + 1. For x = -0.5 (-4096) t becomes 2048, then 5120, and
        // the weight is 7168, or 3.5.
        if (buf[i] > 0) {
            w[i] = 2048;
        } else {
            int16_t t = extract_h(L_shl(L_mult(buf[i], buf[i]), 2));
            t = extract_h(L_shl(L_mult(t, 20480), 2));  // 10.0, Q11
            w[i] = add(t, 2048);
        }
    }
    w[4] = extract_h(L_shl(L_mult(w[4], 19661), 1));  // 1.2, Q14
    w[5] = extract_h(L_shl(L_mult(w[5], 19661), 1));
    int16_t sMax = 0;
    for (int i = 0; i < kOrder; ++i)
        if (w[i] > sMax)
            sMax = w[i];
    // One common shift uses the headroom of the largest weight and keeps the ratios between them.
    const int16_t sShift = norm_s(sMax);
    for (int i = 0; i < kOrder; ++i)
        w[i] = shl(w[i], sShift);
}

// The residual target of the first stage: (lsf - prediction) / (1 - sum).
void LspRemovePrediction(const int16_t lsf[kOrder], int16_t target[kOrder], const int16_t fg[kMaOrder][kOrder],
                         const int16_t freqPrev[kMaOrder][kOrder], const int16_t fgSumInv[kOrder])
{
    for (int j = 0; j < kOrder; ++j) {
        int32_t L = L_deposit_h(lsf[j]);
        // freqPrev is just read here, so both predictor modes are tried against the same memory.
        for (int k = 0; k < kMaOrder; ++k)
            L = L_msu(L, freqPrev[k][j], fg[k][j]);
        L = L_mult(extract_h(L), fgSumInv[j]);
        target[j] = extract_h(L_shl(L, 3));
    }
}

int16_t FirstStage(const int16_t target[kOrder])
{
    int16_t sBest = 0;
    int32_t lMin = kMax32;
    for (int i = 0; i < 128; ++i) {
        // The terms are never negative: the saturating sum is the exact one, capped.
        int64_t lExact = 0;
        for (int j = 0; j < kOrder; ++j) {
            const int16_t d = sub(target[j], kLspCodebook1[i][j]);
            lExact += 2 * int64_t {int32_t {d} * d};
        }
        const int32_t L = lExact > kMax32 ? kMax32 : static_cast<int32_t>(lExact);
        // The strict comparison keeps the lowest index on a tie, and index 0 if every distance is
        // capped.
        if (L_sub(L, lMin) < 0) {
            lMin = L;
            sBest = static_cast<int16_t>(i);
        }
    }
    return sBest;
}

// Second stage over coefficients [iFrom, iTo): weighted distance.
int16_t SecondStage(const int16_t target[kOrder], const int16_t first[kOrder], const int16_t w[kOrder], int iFrom, int iTo)
{
    int16_t buf[kOrder];
    // Entries outside [iFrom, iTo) stay unset and are not read below, so the two halves can be
    // searched separately.
    for (int j = iFrom; j < iTo; ++j)
        buf[j] = sub(target[j], first[j]);
    int16_t sBest = 0;
    int32_t lMin = kMax32;
    for (int k = 0; k < 32; ++k) {
        // mult(w, d) keeps the sign of d (w > 0), so no term is negative.
        int64_t lExact = 0;
        for (int j = iFrom; j < iTo; ++j) {
            const int16_t d = sub(buf[j], kLspCodebook2[k][j]);
            lExact += 2 * int64_t {int32_t {mult(w[j], d)} * d};
        }
        const int32_t L = lExact > kMax32 ? kMax32 : static_cast<int32_t>(lExact);
        if (L_sub(L, lMin) < 0) {
            lMin = L;
            sBest = static_cast<int16_t>(k);
        }
    }
    return sBest;
}

// Pulls apart neighbours j-1, j for j in [iFrom, iTo).
void ExpandRange(int16_t buf[kOrder], int16_t sGap, int iFrom, int iTo)
{
    for (int j = iFrom; j < iTo; ++j) {
        // Half the missing distance goes to each side: 1000 and 1004 with a gap of 10 give (-4 +
        // 10) / 2 = 3, hence 997 and 1007. iFrom must be at least 1 because buf[j - 1] is read. A
        // move can narrow the pair before it, as this is a single pass.
        const int16_t sHalf = shr(add(sub(buf[j - 1], buf[j]), sGap), 1);
        if (sHalf > 0) {
            buf[j - 1] = sub(buf[j - 1], sHalf);
            buf[j] = add(buf[j], sHalf);
        }
    }
}

int32_t PredictionDistance(const int16_t w[kOrder], const int16_t buf[kOrder], const int16_t target[kOrder],
                           const int16_t fgSum[kOrder])
{
    int32_t lDist = 0;
    for (int j = 0; j < kOrder; ++j) {
        // Scaling by fgSum turns the residual error back into an LSF error. Without it the
        // distances of the two modes, which have different predictors, could not be compared.
        const int16_t d = mult(sub(buf[j], target[j]), fgSum[j]);
        const int16_t wd = extract_h(L_shl(L_mult(w[j], d), 4));
        lDist = L_mac(lDist, wd, d);
    }
    return lDist;
}

} // namespace

int Autocorrelation(const int16_t speech[kWindowLength], int16_t rHigh[kOrder + 1], int16_t rLow[kOrder + 1])
{
    int16_t y[kWindowLength];
    for (int i = 0; i < kWindowLength; ++i)
        y[i] = mult_r(speech[i], kHammingWindow[i]);
    int iRescaled = 0;
    int32_t lSum;
    for (;;) {
        // The basic operations set this flag but do not clear it, so each attempt has to start
        // from false.
        g_bOverflow = false;
        // Starting from 1 gives silence a nonzero r[0]; it normalises to a high word of 16384, a
        // valid divisor for Levinson.
        lSum = 1;
        for (int16_t v : y)
            lSum = L_mac(lSum, v, v);
        if (!g_bOverflow)
            break;
        // Two bits off each sample cut the energy by about 16 before the next attempt.
        for (int16_t& v : y)
            v = shr(v, 2);
        ++iRescaled;
    }
    const int16_t sNorm = norm_l(lSum);
    L_Extract(L_shl(lSum, sNorm), rHigh[0], rLow[0]);
    for (int i = 1; i <= kOrder; ++i) {
        int32_t L = 0;
        // The lags share the shift of r[0], which is the largest in magnitude, so their ratios are
        // kept.
        for (int j = 0; j < kWindowLength - i; ++j)
            L = L_mac(L, y[j], y[j + i]);
        L_Extract(L_shl(L, sNorm), rHigh[i], rLow[i]);
    }
    return iRescaled;
}

void LagWindow(int16_t rHigh[kOrder + 1], int16_t rLow[kOrder + 1])
{
    // r[0] is left alone, which is why the window tables start at lag 1.
    for (int i = 1; i <= kOrder; ++i)
        L_Extract(Mpy_32(rHigh[i], rLow[i], kLagWindowHigh[i - 1], kLagWindowLow[i - 1]), rHigh[i], rLow[i]);
}

// Works with reflection coefficients K in Q31 and filter coefficients in Q27, which leaves room
// for values up to 16. oldA must hold a usable filter before the first call, since it is the
// fallback.
void Levinson(const int16_t rHigh[kOrder + 1], const int16_t rLow[kOrder + 1], int16_t a[kOrder + 1], int16_t oldA[kOrder + 1])
{
    int16_t ah[kOrder + 1];
    int16_t al[kOrder + 1];
    int16_t anh[kOrder + 1];
    int16_t anl[kOrder + 1];
    int16_t sKh;
    int16_t sKl;

    // K = A[1] = -R[1] / R[0].
    int32_t t1 = L_Comp(rHigh[1], rLow[1]);
    // Divide32 takes magnitudes, so the sign of K, opposite to that of the numerator, is put back
    // afterwards.
    int32_t t0 = Divide32(L_abs(t1), rHigh[0], rLow[0]);
    if (t1 > 0)
        t0 = L_negate(t0);
    L_Extract(t0, sKh, sKl);
    L_Extract(L_shr(t0, 4), ah[1], al[1]);

    // Alpha = R[0]·(1 - K²).
    int16_t sAlpHi = rHigh[0];
    int16_t sAlpLo = rLow[0];
    int16_t sAlpExp = ShrinkAlpha(sKh, sKl, sAlpHi, sAlpLo);

    for (int i = 2; i <= kOrder; ++i) {
        t0 = 0;
        for (int j = 1; j < i; ++j)
            t0 = L_add(t0, Mpy_32(rHigh[j], rLow[j], ah[i - j], al[i - j]));
        // The products are Q27 and the shift makes them Q31 like R. The term for A[0] = 1 is R[i]
        // itself, added on the next line.
        t0 = L_shl(t0, 4);
        t0 = L_add(t0, L_Comp(rHigh[i], rLow[i]));

        int32_t t2 = Divide32(L_abs(t0), sAlpHi, sAlpLo);
        if (t0 > 0)
            t2 = L_negate(t2);
        // Alpha was scaled up by 2^sAlpExp, which made the quotient too small by that factor: with
        // sAlpExp 3 it is multiplied by 8 here.
        t2 = L_shl(t2, sAlpExp);
        L_Extract(t2, sKh, sKl);
        // 32750 is about 0.9995 in Q15. A larger |K| means the filter is at the edge of stability,
        // and the return leaves oldA as it was.
        if (abs_s(sKh) > 32750) {
            std::memcpy(a, oldA, sizeof(int16_t) * (kOrder + 1));
            return;
        }
        for (int j = 1; j < i; ++j) {
            // A[j] and A[i - j] are both needed at their old values, so the new set goes to anh
            // and anl and is copied back at the end of the round.
            t0 = Mpy_32(sKh, sKl, ah[i - j], al[i - j]);
            t0 = L_add(t0, L_Comp(ah[j], al[j]));
            L_Extract(t0, anh[j], anl[j]);
        }
        L_Extract(L_shr(t2, 4), anh[i], anl[i]);
        sAlpExp = add(sAlpExp, ShrinkAlpha(sKh, sKl, sAlpHi, sAlpLo));
        for (int j = 1; j <= i; ++j) {
            ah[j] = anh[j];
            al[j] = anl[j];
        }
    }
    a[0] = 4096;
    // Q27 shifted up by 1 is Q28, whose rounded high word is Q12.
    for (int i = 1; i <= kOrder; ++i)
        a[i] = round_s(L_shl(L_Comp(ah[i], al[i]), 1));
    std::memcpy(oldA, a, sizeof(int16_t) * (kOrder + 1));
}

void LpToLsp(const int16_t a[kOrder + 1], int16_t lsp[kOrder], const int16_t lspOld[kOrder])
{
    // Sum and difference polynomials without their trivial roots, Q11
    // (Q10 when Q11 overflows).
    int16_t f1[kHalf + 1];
    int16_t f2[kHalf + 1];
    bool bQ10 = false;
    f1[0] = 2048;
    f2[0] = 2048;
    for (int i = 0; i < kHalf; ++i) {
        g_bOverflow = false;
        int16_t x = extract_h(L_mac(L_mult(a[i + 1], 16384), a[kOrder - i], 16384));
        // Subtracting the previous coefficient divides out the root at z = -1; the addition for f2
        // divides out the one at z = 1.
        f1[i + 1] = sub(x, f1[i]);
        x = extract_h(L_msu(L_mult(a[i + 1], 16384), a[kOrder - i], 16384));
        f2[i + 1] = add(x, f2[i]);
        bQ10 = bQ10 || g_bOverflow;
    }
    // Both polynomials are rebuilt at half scale, because Chebyshev takes one scale for the whole
    // set.
    if (bQ10) {
        f1[0] = 1024;
        f2[0] = 1024;
        for (int i = 0; i < kHalf; ++i) {
            int16_t x = extract_h(L_mac(L_mult(a[i + 1], 8192), a[kOrder - i], 8192));
            f1[i + 1] = sub(x, f1[i]);
            x = extract_h(L_msu(L_mult(a[i + 1], 8192), a[kOrder - i], 8192));
            f2[i + 1] = add(x, f2[i]);
        }
    }

    int nFound = 0;
    // The roots of the two polynomials interlace, so the search swaps between them after each root
    // and carries on from where it was found.
    const int16_t* coef = f1;
    int16_t xLow = kGrid[0];
    int16_t yLow = Chebyshev(xLow, coef, bQ10);
    for (int j = 1; nFound < kOrder && j <= 50; ++j) {
        int16_t xHigh = xLow;
        int16_t yHigh = yLow;
        xLow = kGrid[j];
        yLow = Chebyshev(xLow, coef, bQ10);
        // Equal signs mean no root in this interval. A product of zero goes on to the root search.
        if (L_mult(yLow, yHigh) > 0)
            continue;
        // Two bisections, then linear interpolation.
        for (int i = 0; i < 2; ++i) {
            // Halving before the addition keeps the midpoint from overflowing.
            const int16_t xMid = add(shr(xLow, 1), shr(xHigh, 1));
            const int16_t yMid = Chebyshev(xMid, coef, bQ10);
            if (L_mult(yLow, yMid) <= 0) {
                yHigh = yMid;
                xHigh = xMid;
            } else {
                yLow = yMid;
                xLow = xMid;
            }
        }
        const int16_t x = sub(xHigh, xLow);
        int16_t y = sub(yHigh, yLow);
        int16_t xInt;
        if (y == 0) {
            xInt = xLow;
        } else {
            const int16_t sSign = y;
            y = abs_s(y);
            const int16_t sExp = norm_s(y);
            y = shl(y, sExp);
            // y is normalised to at least 16384, so 16383 is a valid numerator. The shift by 20 -
            // sExp leaves the slope x/y in Q10, and the 11 below also undoes the doubling of
            // L_mult.
            y = div_s(16383, y);
            y = extract_l(L_shr(L_mult(x, y), sub(20, sExp)));
            if (sSign < 0)
                y = negate(y);
            xInt = sub(xLow, extract_l(L_shr(L_mult(yLow, y), 11)));
        }
        lsp[nFound++] = xInt;
        xLow = xInt;
        coef = coef == f1 ? f2 : f1;
        yLow = Chebyshev(xLow, coef, bQ10);
    }
    // A partial set is unusable, so the roots found so far are overwritten.
    if (nFound < kOrder)
        std::memcpy(lsp, lspOld, sizeof(int16_t) * kOrder);
}

void QuantiseLsp(const int16_t lsp[kOrder], int16_t lspQ[kOrder], int16_t words[2], int16_t freqPrev[kMaOrder][kOrder])
{
    int16_t lsf[kOrder];
    LspToLsf(lsp, lsf);
    int16_t w[kOrder];
    LsfWeights(lsf, w);

    int16_t first[2];
    int16_t low[2];
    int16_t high[2];
    int32_t dist[2];
    // Both predictors go through the full search, and the one with the smaller weighted error is
    // kept; a tie goes to mode 0.
    for (int mode = 0; mode < 2; ++mode) {
        int16_t target[kOrder];
        LspRemovePrediction(lsf, target, kMaPredictor[mode], freqPrev, kMaPredictorSumInverse[mode]);
        first[mode] = FirstStage(target);
        const int16_t* c1 = kLspCodebook1[first[mode]];
        int16_t buf[kOrder];
        low[mode] = SecondStage(target, c1, w, 0, kHalf);
        for (int j = 0; j < kHalf; ++j)
            buf[j] = add(c1[j], kLspCodebook2[low[mode]][j]);
        ExpandRange(buf, 10, 1, kHalf);
        // The upper half is matched against the first-stage vector as well, not against the spread
        // lower half in buf.
        high[mode] = SecondStage(target, c1, w, kHalf, kOrder);
        for (int j = kHalf; j < kOrder; ++j)
            buf[j] = add(c1[j], kLspCodebook2[high[mode]][j]);
        // Starting at kHalf includes the pair across the seam between the halves.
        ExpandRange(buf, 10, kHalf, kOrder);
        ExpandRange(buf, 5, 1, kOrder);
        dist[mode] = PredictionDistance(w, buf, target, kMaPredictorSum[mode]);
    }
    const int mode = L_sub(dist[1], dist[0]) < 0 ? 1 : 0;
    // Mode 1 with first index 5 gives 133; below, indices 3 and 7 give 103.
    words[0] = static_cast<int16_t>((mode << 7) | first[mode]);
    words[1] = static_cast<int16_t>((low[mode] << 5) | high[mode]);

    // The quantised LSF as the decoder rebuilds them.
    int16_t vector[kOrder];
    for (int j = 0; j < kHalf; ++j)
        vector[j] = add(kLspCodebook1[first[mode]][j], kLspCodebook2[low[mode]][j]);
    for (int j = kHalf; j < kOrder; ++j)
        vector[j] = add(kLspCodebook1[first[mode]][j], kLspCodebook2[high[mode]][j]);
    LspExpand(vector, 10);
    LspExpand(vector, 5);
    int16_t lsfQ[kOrder];
    // Compose before pushing: it needs the memory from earlier frames, and LspPushMemory puts the
    // current vector into it. LspStabilise then works on lsfQ alone, so its corrections stay out
    // of the memory.
    LspCompose(vector, lsfQ, kMaPredictor[mode], freqPrev, kMaPredictorSum[mode]);
    LspPushMemory(vector, freqPrev);
    LspStabilise(lsfQ);
    LsfToLsp(lsfQ, lspQ);
}

} // namespace VoiceEngine::G729
