/*
 * Picks the pair of codebook rows whose summed pitch and code gains give the smallest quadratic
 * error for the subframe. Five correlations travel as mantissa and exponent pairs, where the value
 * is mantissa · 2^-exponent. From them comes the unquantised optimum, which Preselect turns into a
 * window of 4 by 8 rows for the exhaustive search. The past energies in pastQuaEn are read for the
 * prediction before the search and moved on after it, so call QuantiseGains once per subframe and
 * in order.
 */
#include "voice/processing/G729AGainQuantiser.h"

#include "voice/processing/G729ADsp.h"
#include "voice/processing/G729BasicOps.h"

namespace VoiceEngine::G729 {
namespace {

constexpr int kCandidates1 = 4;
constexpr int kCandidates2 = 8;
constexpr int16_t kTamedGainQ9 = 481;    // best pitch gain limit when taming, Q9
// This is one step below 1.0 in Q14, and the search rejects a sum that equals it.
constexpr int16_t kTamedGainQ14 = 16383;  // quantised pitch gain limit when taming
constexpr int16_t kInverseCoef = -17103;

// A normalised 16-bit value of L and its exponent.
int16_t Normalise(int32_t L, int16_t sExp, int16_t& sOutExp)
{
    // The exponent grows by the shift and drops by 16 because just the high word is kept.
    const int16_t sShift = norm_l(L);
    sOutExp = sub(add(sExp, sShift), 16);
    return extract_h(L_shl(L, sShift));
}

// 2·c[a]·c[b] - c[d]·c[e] as in the standard's best-gain formulas, with its exponent.
int16_t Difference(int32_t lTmp1, int16_t sExp1, int32_t lTmp2, int16_t sExp2, int16_t& sOutExp)
{
    int32_t L;
    int16_t sExp;
    // Both terms are brought to the smaller exponent and halved once more, so the subtraction has
    // a spare bit. With exponents 5 and 3 the first term moves right by 3, the second by 1, and
    // the result has exponent 2.
    if (sExp1 > sExp2) {
        L = L_sub(L_shr(lTmp1, add(sub(sExp1, sExp2), 1)), L_shr(lTmp2, 1));
        sExp = sub(sExp2, 1);
    } else {
        L = L_sub(L_shr(lTmp1, 1), L_shr(lTmp2, add(sub(sExp2, sExp1), 1)));
        sExp = sub(sExp1, 1);
    }
    return Normalise(L, sExp, sOutExp);
}

// The <y2,y2>, -2<xn,y2> and 2<y1,y2> terms with their exponents.
void CodeCorrelations(const int16_t xn[kSubframe], const int16_t y1[kSubframe], const int16_t y2[kSubframe],
                      int16_t coeff[5], int16_t exp[5])
{
    int16_t scaled[kSubframe];
    for (int i = 0; i < kSubframe; ++i)
        scaled[i] = shr(y2[i], 3);
    const int16_t* pairs[3] = {scaled, xn, y1};
    const int16_t sQ[3] = {19 - 16, 10 - 16, 10 - 16};
    for (int k = 0; k < 3; ++k) {
        // Starting from 1 keeps norm_l meaningful for a silent y2: the sum normalises to 16384
        // with a large exponent instead of a zero <y2,y2>.
        int32_t L = 1;
        for (int i = 0; i < kSubframe; ++i)
            L = L_mac(L, pairs[k][i], scaled[i]);
        const int16_t sNorm = norm_l(L);
        const int16_t sValue = round_s(L_shl(L, sNorm));
        const int16_t sExp = add(sNorm, sQ[k]);
        if (k == 0) {
            coeff[2] = sValue;
            exp[2] = sExp;
        } else if (k == 1) {
            coeff[3] = negate(sValue);
            // An exponent lower by one supplies the factor 2 of this term.
            exp[3] = sub(sExp, 1);
        } else {
            coeff[4] = sValue;
            exp[4] = sub(sExp, 1);
        }
    }
}

// The first candidates of both codebooks near the best gains.
void Preselect(const int16_t best[2], int16_t sGcode0, int16_t& sCand1, int16_t& sCand2)
{
    const int32_t lCfbg = L_mult(kGainPreselection[0][0], best[0]);
    int32_t L = L_add(lCfbg, L_shr(kGainPreselectionLong[1][1], 15));
    int16_t sAcc = extract_h(L);
    int32_t lPreg = L_mult(sAcc, sGcode0);
    L = L_sub(L_shl(L_deposit_l(best[1]), 7), lPreg);
    sAcc = extract_h(L_shl(L, 2));
    // lX is compared with the second codebook's thresholds and lY with the first's, so the two
    // solutions feed the windows crosswise.
    const int32_t lX = L_mult(sAcc, kInverseCoef);

    L = L_sub(lCfbg, L_shr(kGainPreselectionLong[0][1], 10));
    sAcc = mult(extract_h(L), sGcode0);
    const int32_t lTmp = L_mult(sAcc, kGainPreselection[1][0]);
    lPreg = L_mult(kGainPreselection[0][0], best[1]);
    L = L_sub(lTmp, L_shr(lPreg, 3));
    sAcc = extract_h(L_shl(L, 2));
    const int32_t lY = L_mult(sAcc, kInverseCoef);

    constexpr int16_t kShiftY = (14 + 4 + 1) - 16;
    constexpr int16_t kShiftX = (15 + 4 + 1) - 15;
    const bool bPositive = sGcode0 > 0;
    auto beyond = [bPositive](int32_t lValue, int16_t sThreshold, int16_t sGcode, int16_t sShift) {
        const int32_t lDiff = L_sub(lValue, L_shr(L_mult(sThreshold, sGcode), sShift));
        // The thresholds are scaled by the predicted gain, so the comparison turns round when that
        // gain is not positive.
        return bPositive ? lDiff > 0 : lDiff < 0;
    };
    sCand1 = 0;
    // The start stops at 4, which keeps the last row tried, start + 3, inside the 8 rows. Below,
    // the limit of 8 does the same for 16 rows.
    while (sCand1 < 8 - kCandidates1 && beyond(lY, kGainThreshold1[sCand1], sGcode0, kShiftY))
        ++sCand1;
    sCand2 = 0;
    while (sCand2 < 16 - kCandidates2 && beyond(lX, kGainThreshold2[sCand2], sGcode0, kShiftX))
        ++sCand2;
}

} // namespace

int16_t QuantiseGains(const int16_t code[kSubframe], const int16_t xn[kSubframe], const int16_t y1[kSubframe],
                      const int16_t y2[kSubframe], const int16_t pitchCoeff[4], bool bTaming, int16_t pastQuaEn[4],
                      int16_t& sGainPitch, int16_t& sGainCode)
{
    // <y1,y1>, -2<xn,y1>, <y2,y2>, -2<xn,y2>, 2<y1,y2> with their exponents.
    // CodeCorrelations fills the rest; zeroed so no path reads an unset one.
    int16_t c[5] = {};
    int16_t e[5] = {};
    c[0] = pitchCoeff[0];
    // PitchGain stores 15 minus the exponent, hence the negation. The extra 1 for e[1] gives the
    // factor 2 of -2<xn,y1>.
    e[0] = negate(pitchCoeff[1]);
    c[1] = negate(pitchCoeff[2]);
    e[1] = negate(add(pitchCoeff[3], 1));
    CodeCorrelations(xn, y1, y2, c, e);

    int16_t sGcode0;
    int16_t sExpGcode0;
    GainPredict(pastQuaEn, code, sGcode0, sExpGcode0);

    // The unquantised optimum: tmp = -1/(4·c0·c2 - c4²).
    int32_t lTmp1 = L_mult(c[0], c[2]);
    // L_mult doubles its product, which adds 1 to the exponent, and the factor 4 takes 2 away.
    int16_t sExp1 = add(add(e[0], e[2]), 1 - 2);
    int32_t lTmp2 = L_mult(c[4], c[4]);
    int16_t sExp2 = add(add(e[4], e[4]), 1);
    int32_t L;
    int16_t sExp;
    if (sExp1 > sExp2) {
        L = L_sub(L_shr(lTmp1, sub(sExp1, sExp2)), lTmp2);
        sExp = sExp2;
    } else {
        L = L_sub(lTmp1, L_shr(lTmp2, sub(sExp2, sExp1)));
        sExp = sExp1;
    }
    int16_t sExpDenom;
    const int16_t sDenom = Normalise(L, sExp, sExpDenom);
    // div_s needs a numerator no larger than its positive denominator. A positive normalised
    // mantissa is at least 16384, which fixes the numerator.
    const int16_t sInvDenom = negate(div_s(16384, sDenom));
    const int16_t sExpInvDenom = sub(14 + 15, sExpDenom);

    // best pitch gain = (2·c2·c1 - c3·c4)·tmp, Q9.
    int16_t best[2];
    int16_t sExpNume;
    int16_t sNume = Difference(L_mult(c[2], c[1]), add(e[2], e[1]), L_mult(c[3], c[4]), add(add(e[3], e[4]), 1), sExpNume);
    // The product has exponent sExpNume + sExpInvDenom + 1, and Q9 in the high word means Q25, so
    // the right shift is the sum less 24.
    L = L_shr(L_mult(sNume, sInvDenom), sub(add(sExpNume, sExpInvDenom), 9 + 16 - 1));
    best[0] = extract_h(L);
    // Clipping here steers the preselection towards low pitch gains; the search applies its own
    // limit to the quantised sums.
    if (bTaming && best[0] > kTamedGainQ9)
        best[0] = kTamedGainQ9;
    // best code gain = (2·c0·c3 - c1·c4)·tmp, Q2.
    sNume = Difference(L_mult(c[0], c[3]), add(e[0], e[3]), L_mult(c[1], c[4]), add(add(e[1], e[4]), 1), sExpNume);
    L = L_shr(L_mult(sNume, sInvDenom), sub(add(sExpNume, sExpInvDenom), 2 + 16 - 1));
    best[1] = extract_h(L);

    int16_t sGcode0Q4;
    if (sExpGcode0 >= 4)
        sGcode0Q4 = shr(sGcode0, sub(sExpGcode0, 4));
    else
        sGcode0Q4 = extract_h(L_shl(L_deposit_l(sGcode0), sub(4 + 16, sExpGcode0)));
    int16_t sCand1;
    int16_t sCand2;
    Preselect(best, sGcode0Q4, sCand1, sCand2);

    // The error terms aligned to the smallest exponent, in double precision.
    int16_t expMin[5];
    // These follow the Q formats in the search loop. gp is Q14, so gp2 is 14 + 14 - 15 = Q13. gc
    // is Q(sExpGcode0 - 3), which makes gc2 Q(2·sExpGcode0 - 21) and gpc Q(sExpGcode0 - 4).
    expMin[0] = add(e[0], 13);
    expMin[1] = add(e[1], 14);
    expMin[2] = add(e[2], sub(shl(sExpGcode0, 1), 21));
    expMin[3] = add(e[3], sub(sExpGcode0, 3));
    expMin[4] = add(e[4], sub(sExpGcode0, 4));
    int16_t sMin = expMin[0];
    for (int i = 1; i < 5; ++i)
        if (expMin[i] < sMin)
            sMin = expMin[i];
    int16_t hi[5];
    int16_t lo[5];
    for (int i = 0; i < 5; ++i)
        L_Extract(L_shr(L_deposit_h(c[i]), sub(expMin[i], sMin)), hi[i], lo[i]);

    int32_t lDistMin = kMax32;
    int16_t sIndex1 = sCand1;
    int16_t sIndex2 = sCand2;
    for (int i = 0; i < kCandidates1; ++i) {
        for (int j = 0; j < kCandidates2; ++j) {
            const int16_t gp = add(kGainCodebook1[sCand1 + i][0], kGainCodebook2[sCand2 + j][0]);
            if (bTaming && gp >= kTamedGainQ14)
                continue;
            const int32_t lSum = L_add(kGainCodebook1[sCand1 + i][1], kGainCodebook2[sCand2 + j][1]);
            // The codebook sum is halved so that it fits 16 bits; the final CodeGain call takes it
            // unhalved.
            const int16_t gc = mult(sGcode0, extract_l(L_shr(lSum, 1)));
            const int16_t gp2 = mult(gp, gp);
            const int16_t gc2 = mult(gc, gc);
            const int16_t gpc = mult(gc, gp);
            L = Mpy_32_16(hi[0], lo[0], gp2);
            L = L_add(L, Mpy_32_16(hi[1], lo[1], gp));
            L = L_add(L, Mpy_32_16(hi[2], lo[2], gc2));
            L = L_add(L, Mpy_32_16(hi[3], lo[3], gc));
            L = L_add(L, Mpy_32_16(hi[4], lo[4], gpc));
            // The constant <xn,xn> is left out of the error, so L may be negative. On a tie the
            // earlier pair stays.
            if (L_sub(L, lDistMin) < 0) {
                lDistMin = L;
                sIndex1 = static_cast<int16_t>(sCand1 + i);
                sIndex2 = static_cast<int16_t>(sCand2 + j);
            }
        }
    }

    sGainPitch = add(kGainCodebook1[sIndex1][0], kGainCodebook2[sIndex2][0]);
    const int32_t lGbk12 = L_add(kGainCodebook1[sIndex1][1], kGainCodebook2[sIndex2][1]);
    sGainCode = CodeGain(lGbk12, sGcode0, sExpGcode0);
    // This must come after GainPredict, which needs the history from before this subframe.
    GainUpdate(pastQuaEn, lGbk12);
    // The first index sits above the low four bits: mapped values 5 and 9 give 89.
    return static_cast<int16_t>(kGainMap1[sIndex1] * 16 + kGainMap2[sIndex2]);
}

} // namespace VoiceEngine::G729
