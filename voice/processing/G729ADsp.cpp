/*
 * Fixed-point arithmetic for a G.729A speech codec, from table-based logarithms and roots up to
 * the filters and gain prediction. The spectral functions chain: LspCompose and LspStabilise yield
 * LSFs, LsfToLsp turns them into LSPs, and InterpolateLp makes two LP filters, which Residual,
 * Synthesis and WeightLp take as coefficients. GainPredict, CodeGain and GainUpdate work in that
 * order on the code gain. Nothing is kept between calls here: filter memories and predictor
 * histories belong to the caller and are passed in. Results depend on the exact order of shifts,
 * roundings and saturations, so algebraically equal rewrites can change output samples.
 */
#include "voice/processing/G729ADsp.h"

#include "voice/processing/G729BasicOps.h"

#include <cstring>

namespace VoiceEngine::G729 {
namespace {

// LSF limits and gaps of the quantiser (Q13).
constexpr int16_t kLsfLow = 40;
constexpr int16_t kLsfHigh = 25681;
constexpr int16_t kLsfGap3 = 321;

// The chains of L_mac below never saturate while the sum of the absolute
// products stays below 2^30 (each product is doubled): then plain 32-bit
// sums give the same result and no overflow flag, and the saturating chain
// is kept for the rest.
constexpr int64_t kNoSaturation = int64_t {1} << 30;

// Widens before negating, so -32768 counts as 32768 instead of overflowing.
int64_t AbsSum(const int16_t* v, int n)
{
    int64_t l = 0;
    for (int i = 0; i < n; ++i)
        l += v[i] < 0 ? -int32_t {v[i]} : v[i];
    return l;
}

int64_t MaxAbs(const int16_t* v, int n)
{
    int32_t iMax = 0;
    for (int i = 0; i < n; ++i) {
        const int32_t iAbs = v[i] < 0 ? -int32_t {v[i]} : v[i];
        iMax = iAbs > iMax ? iAbs : iMax;
    }
    return iMax;
}

// Interpolates table between i and i + 1 with the 15-bit fraction a.
int32_t Interpolate(const int16_t* table, int16_t i, int16_t a)
{
    // The result is table[i]·2^16 less twice the step times a, so a = 16384 lands midway. table[i
    // + 1] is read even when a is 0.
    int32_t L = L_deposit_h(table[i]);
    const int16_t sStep = sub(table[i], table[i + 1]);
    return L_msu(L, sStep, a);
}

// Sum and difference polynomials F1 or F2 from every other LSP, Q24.
void LspPolynomial(const int16_t* lsp, int32_t f[6])
{
    // 2·4096·2048 = 2^24, which is 1.0 in Q24. The factor 512, doubled by L_msu, turns a Q15 LSP
    // into -2·lsp in Q24.
    f[0] = L_mult(4096, 2048);
    f[1] = L_msu(0, lsp[0], 512);
    for (int i = 2; i <= 5; ++i) {
        const int16_t sLsp = lsp[2 * (i - 1)];
        // Each round multiplies by 1 - 2·lsp·z^-1 + z^-2. The product so far is symmetric, so its
        // coefficient i equals coefficient i - 2. The inner loop runs downwards because f[j - 1]
        // and f[j - 2] must still hold the previous round's values.
        f[i] = f[i - 2];
        for (int j = i; j > 1; --j) {
            int16_t hi;
            int16_t lo;
            L_Extract(f[j - 1], hi, lo);
            const int32_t t = L_shl(Mpy_32_16(hi, lo, sLsp), 1);
            f[j] = L_add(f[j], f[j - 2]);
            f[j] = L_sub(f[j], t);
        }
        f[1] = L_msu(f[1], sLsp, 512);
    }
}

} // namespace

// Second-order recursive filter, in place. The feedback terms are added, so a[1] and a[2] carry
// their signs for that, and a[0] is not read.
void HighPass(THighPassMemory& m, const int16_t b[3], const int16_t a[3], int16_t sShift, int16_t sOutShift,
              int16_t* signal, int iLength)
{
    for (int i = 0; i < iLength; ++i) {
        const int16_t x2 = m.sX1;
        m.sX1 = m.sX0;
        m.sX0 = signal[i];
        int32_t L = Mpy_32_16(m.sY1Hi, m.sY1Lo, a[1]);
        L = L_add(L, Mpy_32_16(m.sY2Hi, m.sY2Lo, a[2]));
        L = L_mac(L, m.sX0, b[0]);
        L = L_mac(L, m.sX1, b[1]);
        L = L_mac(L, x2, b[2]);
        L = L_shl(L, sShift);
        signal[i] = round_s(L_shl(L, sOutShift));
        // The output memory takes L before sOutShift and rounding, in double precision, so neither
        // the output scaling nor the rounding error feeds back.
        m.sY2Hi = m.sY1Hi;
        m.sY2Lo = m.sY1Lo;
        L_Extract(L, m.sY1Hi, m.sY1Lo);
    }
}

// By Cauchy-Schwarz a correlation is at most the root of the product of both energies. Partial
// sums obey the same bound, so true means that doubled plain 32-bit sums cannot overflow midway.
bool CorrelationFits(const int16_t* a, int iLengthA, const int16_t* b, int iLengthB)
{
    int64_t lA = 0;
    for (int i = 0; i < iLengthA; ++i)
        lA += int32_t {a[i]} * a[i];
    int64_t lB = 0;
    for (int i = 0; i < iLengthB; ++i)
        lB += int32_t {b[i]} * b[i];
    // 2·sqrt(lA·lB) < 2^31, with a margin for the floating-point product.
    return static_cast<double>(lA) * static_cast<double>(lB) < 0x1p60 * 0.99;
}

void Log2(int32_t L, int16_t& sExponent, int16_t& sFraction)
{
    if (L <= 0) {
        sExponent = 0;
        sFraction = 0;
        return;
    }
    // Normalising puts the leading one at bit 30. After the shift by 9 the high word is 32 to 63,
    // giving a table index of 0 to 31, and the next 15 bits are the fraction. For 1024, sNorm is
    // 20, the exponent 10 and the index 0.
    const int16_t sNorm = norm_l(L);
    L = L_shl(L, sNorm);
    sExponent = sub(30, sNorm);
    L = L_shr(L, 9);
    const int16_t i = sub(extract_h(L), 32);
    const int16_t a = static_cast<int16_t>(extract_l(L_shr(L, 1)) & 0x7FFF);
    sFraction = extract_h(Interpolate(kLog2, i, a));
}

int32_t Pow2(int16_t sExponent, int16_t sFraction)
{
    // The top five fraction bits select the entry and the low ten, scaled to Q15, interpolate:
    // 16384 gives entry 16 and a = 0.
    int32_t L = L_mult(sFraction, 32);
    const int16_t i = extract_h(L);
    L = L_shr(L, 1);
    const int16_t a = static_cast<int16_t>(extract_l(L) & 0x7FFF);
    return L_shr_r(Interpolate(kPow2, i, a), sub(30, sExponent));
}

int32_t InverseSqrt(int32_t L)
{
    if (L <= 0)
        return 0x3FFFFFFF;
    int16_t sExp = norm_l(L);
    L = L_shl(L, sExp);
    sExp = sub(30, sExp);
    // The root halves the exponent, so an even one is made odd by halving the mantissa. Inputs 1
    // and 4 both reach entry 0, with final shifts of 1 and 2, so the result for 4 is half that for
    // 1.
    if ((sExp & 1) == 0)
        L = L_shr(L, 1);
    sExp = add(shr(sExp, 1), 1);
    L = L_shr(L, 9);
    const int16_t i = sub(extract_h(L), 16);
    const int16_t a = static_cast<int16_t>(extract_l(L_shr(L, 1)) & 0x7FFF);
    return L_shr(Interpolate(kInverseSqrt, i, a), sExp);
}

void LsfToLsp(const int16_t lsf[kOrder], int16_t lsp[kOrder])
{
    for (int i = 0; i < kOrder; ++i) {
        const int16_t sFreq = mult(lsf[i], 20861);  // 1/(2·pi), Q17
        // Pi maps to about 16384, so the high bits pick one of 64 segments and the low 8 the place
        // inside it: 8192 (1.0 in Q13) gives 5215, segment 20, offset 95. An LSF at kLsfHigh still
        // falls in segment 63; the cap catches larger ones.
        int16_t sIndex = shr(sFreq, 8);
        const int16_t sOffset = static_cast<int16_t>(sFreq & 0x00FF);
        if (sIndex > 63)
            sIndex = 63;
        const int32_t L = L_mult(kCosineSlope[sIndex], sOffset);
        lsp[i] = add(kCosine[sIndex], extract_l(L_shr(L, 13)));
    }
}

void LspToLp(const int16_t lsp[kOrder], int16_t a[kOrder + 1])
{
    int32_t f1[6];
    int32_t f2[6];
    LspPolynomial(&lsp[0], f1);
    LspPolynomial(&lsp[1], f2);
    // Multiplies F1 by 1 + z^-1 and F2 by 1 - z^-1, downwards so that each f[i - 1] is still
    // unmodified.
    for (int i = 5; i > 0; --i) {
        f1[i] = L_add(f1[i], f1[i - 1]);
        f2[i] = L_sub(f2[i], f2[i - 1]);
    }
    a[0] = 4096;
    // F1 is now symmetric and F2 antisymmetric, so five pairs give all ten coefficients. The shift
    // of 13 is 12 for Q24 to Q12 and 1 for halving the sum.
    for (int i = 1, j = 10; i <= 5; ++i, --j) {
        a[i] = extract_l(L_shr_r(L_add(f1[i], f2[i]), 13));
        a[j] = extract_l(L_shr_r(L_sub(f1[i], f2[i]), 13));
    }
}

void InterpolateLp(const int16_t lspOld[kOrder], const int16_t lspNew[kOrder], int16_t a[2 * (kOrder + 1)])
{
    int16_t lsp[kOrder];
    // Each LSP is halved before the addition, which cannot overflow then but drops both low bits:
    // 3 and 3 give 2. The first filter uses this mean, the second the new LSPs alone.
    for (int i = 0; i < kOrder; ++i)
        lsp[i] = add(shr(lspNew[i], 1), shr(lspOld[i], 1));
    LspToLp(lsp, a);
    LspToLp(lspNew, a + kOrder + 1);
}

// Scales a[i] by the i-th power of sGamma (Q15), rounding the power at each step: 24576 is
// followed by 18432.
void WeightLp(const int16_t a[kOrder + 1], int16_t sGamma, int16_t ap[kOrder + 1])
{
    ap[0] = a[0];
    int16_t sFactor = sGamma;
    for (int i = 1; i < kOrder; ++i) {
        ap[i] = round_s(L_mult(a[i], sFactor));
        sFactor = round_s(L_mult(sFactor, sGamma));
    }
    ap[kOrder] = round_s(L_mult(a[kOrder], sFactor));
}

// Needs kOrder valid samples before x. y must not overlap x, since later sums still read the
// earlier inputs.
void Residual(const int16_t a[kOrder + 1], const int16_t* x, int16_t* y, int iLength)
{
    if (AbsSum(a, kOrder + 1) * MaxAbs(x - kOrder, iLength + kOrder) < kNoSaturation) {
        for (int i = 0; i < iLength; ++i) {
            int32_t s = 0;
            for (int j = 0; j <= kOrder; ++j)
                s += int32_t {a[j]} * x[i - j];
            y[i] = round_s(L_shl(s * 2, 3));
        }
        return;
    }
    for (int i = 0; i < iLength; ++i) {
        int32_t s = L_mult(x[i], a[0]);
        for (int j = 1; j <= kOrder; ++j)
            s = L_mac(s, a[j], x[i - j]);
        y[i] = round_s(L_shl(s, 3));
    }
}

// The filter runs in work, so y may be the same buffer as x. iLength must fit work and, with
// bUpdate, be at least kOrder; without bUpdate mem stays as it was, which allows a trial run.
void Synthesis(const int16_t a[kOrder + 1], const int16_t* x, int16_t* y, int iLength, int16_t mem[kOrder], bool bUpdate)
{
    int16_t work[kOrder + kFrame + 2 * kSubframe];
    std::memcpy(work, mem, sizeof(int16_t) * kOrder);
    int16_t* yy = work + kOrder;
    // Past outputs are at most 2^15 in magnitude.
    if (AbsSum(a, 1) * MaxAbs(x, iLength) + AbsSum(a + 1, kOrder) * 32768 < kNoSaturation) {
        for (int i = 0; i < iLength; ++i) {
            int32_t s = int32_t {x[i]} * a[0];
            for (int j = 1; j <= kOrder; ++j)
                s -= int32_t {a[j]} * yy[i - j];
            yy[i] = round_s(L_shl(s * 2, 3));
        }
    } else {
        for (int i = 0; i < iLength; ++i) {
            int32_t s = L_mult(x[i], a[0]);
            for (int j = 1; j <= kOrder; ++j)
                s = L_msu(s, a[j], yy[i - j]);
            yy[i] = round_s(L_shl(s, 3));
        }
    }
    std::memcpy(y, yy, sizeof(int16_t) * iLength);
    if (bUpdate)
        std::memcpy(mem, y + iLength - kOrder, sizeof(int16_t) * kOrder);
}

void PredictAdaptive(int16_t* exc, int16_t sT0, int16_t sFrac, int iLength)
{
    const int16_t* x0 = exc - sT0;
    // Moves a fraction in thirds to a non-negative filter phase: delay 50 with sFrac 1 becomes 51
    // samples back plus two thirds forward.
    sFrac = negate(sFrac);
    if (sFrac < 0) {
        sFrac = add(sFrac, 3);
        --x0;
    }
    const int16_t* c1 = &kInterpolation3[sFrac];
    const int16_t* c2 = &kInterpolation3[3 - sFrac];
    int64_t lTaps = 0;
    for (int k = 0; k < 30; k += 3)
        lTaps += (c1[k] < 0 ? -c1[k] : c1[k]) + (c2[k] < 0 ? -c2[k] : c2[k]);
    // Plain sums only where the vector reads past samples alone (a delay
    // beyond the subframe and the filter's reach), all of them known here.
    if (sT0 >= iLength + 10 && lTaps * MaxAbs(x0 - 9, iLength + 19) < kNoSaturation) {
        for (int j = 0; j < iLength; ++j, ++x0) {
            int32_t s = 0;
            for (int i = 0, k = 0; i < 10; ++i, k += 3)
                s += int32_t {x0[-i]} * c1[k] + int32_t {x0[1 + i]} * c2[k];
            exc[j] = round_s(s * 2);
        }
        return;
    }
    // With a short delay x0 runs into samples this loop has just written, so the vector repeats
    // itself. Each exc[j] must therefore be stored before the next is computed.
    for (int j = 0; j < iLength; ++j, ++x0) {
        int32_t s = 0;
        for (int i = 0, k = 0; i < 10; ++i, k += 3) {
            s = L_mac(s, x0[-i], c1[k]);
            s = L_mac(s, x0[1 + i], c2[k]);
        }
        exc[j] = round_s(s);
    }
}

// Splits a missing gap between both neighbours: 1000 and 1004 with a gap of 10 become 997 and
// 1007. It is one upward pass, so lowering buf[j - 1] can narrow the pair before it again.
void LspExpand(int16_t buf[kOrder], int16_t sGap)
{
    for (int j = 1; j < kOrder; ++j) {
        const int16_t sDiff = sub(buf[j - 1], buf[j]);
        const int16_t sHalf = shr(add(sDiff, sGap), 1);
        if (sHalf > 0) {
            buf[j - 1] = sub(buf[j - 1], sHalf);
            buf[j] = add(buf[j], sHalf);
        }
    }
}

// Weights the current vector and the past ones, freqPrev[0] being the newest. Call it before
// LspPushMemory for the same frame, or the current vector counts as a past one too.
void LspCompose(const int16_t vector[kOrder], int16_t lsf[kOrder], const int16_t fg[kMaOrder][kOrder],
                const int16_t freqPrev[kMaOrder][kOrder], const int16_t fgSum[kOrder])
{
    for (int j = 0; j < kOrder; ++j) {
        int32_t L = L_mult(vector[j], fgSum[j]);
        for (int k = 0; k < kMaOrder; ++k)
            L = L_mac(L, freqPrev[k][j], fg[k][j]);
        lsf[j] = extract_h(L);
    }
}

void LspPushMemory(const int16_t vector[kOrder], int16_t freqPrev[kMaOrder][kOrder])
{
    // Starts at the oldest row so that no row is overwritten before it has been copied.
    for (int k = kMaOrder - 1; k > 0; --k)
        std::memcpy(freqPrev[k], freqPrev[k - 1], sizeof(int16_t) * kOrder);
    std::memcpy(freqPrev[0], vector, sizeof(int16_t) * kOrder);
}

void LspStabilise(int16_t lsf[kOrder])
{
    // A single exchange pass, not a full sort: 300, 200, 100 become 200, 100, 300. The gap pass
    // below then lifts them to 200, 521, 842. The upper cap comes last, so it can leave the final
    // gap under kLsfGap3.
    for (int j = 0; j < kOrder - 1; ++j) {
        if (lsf[j + 1] < lsf[j]) {
            const int16_t sSwap = lsf[j + 1];
            lsf[j + 1] = lsf[j];
            lsf[j] = sSwap;
        }
    }
    if (lsf[0] < kLsfLow)
        lsf[0] = kLsfLow;
    for (int j = 0; j < kOrder - 1; ++j) {
        if (int32_t {lsf[j + 1]} - lsf[j] < kLsfGap3)
            lsf[j + 1] = add(lsf[j], kLsfGap3);
    }
    if (lsf[kOrder - 1] > kLsfHigh)
        lsf[kOrder - 1] = kLsfHigh;
}

void GainPredict(const int16_t pastQuaEn[4], const int16_t code[kSubframe], int16_t& sGcode0, int16_t& sExpGcode0)
{
    int32_t L = 0;
    for (int i = 0; i < kSubframe; ++i)
        L = L_mac(L, code[i], code[i]);
    // 127.298 - 30.103·log10(energy), Q14.
    int16_t sExp;
    int16_t sFrac;
    Log2(L, sExp, sFrac);
    L = Mpy_32_16(sExp, sFrac, -24660);
    L = L_mac(L, 32588, 32);
    // Plus the MA prediction over the past energies, Q24.
    L = L_shl(L, 10);
    for (int i = 0; i < 4; ++i)
        L = L_mac(L, kGainPredictor[i], pastQuaEn[i]);
    sGcode0 = extract_h(L);
    // 10^(gcode0/20) = 2^(0.166·gcode0).
    L = L_shr(L_mult(sGcode0, 5439), 8);
    L_Extract(L, sExp, sFrac);
    sGcode0 = extract_l(Pow2(14, sFrac));
    sExpGcode0 = sub(14, sExp);
}

// Applies the Q13 correction lGbk12, which must stay below 65536 to survive extract_l after
// halving, and returns the gain in Q1: 8192 with 20480 and exponent 11 gives 20, that is 10.
int16_t CodeGain(int32_t lGbk12, int16_t sGcode0, int16_t sExpGcode0)
{
    const int32_t L = L_mult(extract_l(L_shr(lGbk12, 1)), sGcode0);
    return extract_h(L_shl(L, add(negate(sExpGcode0), 4)));
}

void GainUpdate(int16_t pastQuaEn[4], int32_t lGbk12)
{
    for (int i = 3; i > 0; --i)
        pastQuaEn[i] = pastQuaEn[i - 1];
    int16_t sExp;
    int16_t sFrac;
    Log2(lGbk12, sExp, sFrac);
    // Subtracting 13 removes the Q13 scale of lGbk12. The shift by 13 saturates once the logarithm
    // leaves -4 to 4, which bounds the stored energy. A correction of 2.0 (16384) stores 6165, or
    // 6.02 dB in Q10.
    const int32_t L = L_Comp(sub(sExp, 13), sFrac);
    const int16_t sDb = extract_h(L_shl(L, 13));
    pastQuaEn[0] = mult(sDb, 24660);
}

} // namespace VoiceEngine::G729
