/*
 * Finds the pitch delay in two stages and the gain that goes with it. OpenLoopPitch gives a rough
 * delay for a frame of weighted speech, and ClosedLoopPitch searches a given range against the
 * subframe's target, refines it by a fraction and leaves the adaptive vector in exc. PitchGain
 * then works from the target and the filtered vector, and hands its correlations on for gain
 * quantisation. The signal pointers of both searches must have enough past samples in front of
 * them, since delays are read at negative offsets.
 */
#include "voice/processing/G729APitch.h"

#include "voice/processing/G729ADsp.h"
#include "voice/processing/G729BasicOps.h"

#include <cstring>

namespace VoiceEngine::G729 {
namespace {

// Correlation of every other sample of sig with sig delayed by t; bFits
// when no such correlation can saturate.
int32_t EvenCorrelation(const int16_t* sig, int t, bool bFits)
{
    int32_t L = 0;
    // When no saturation is possible, plain integer sums give the same result as L_mac; the final
    // doubling stands for the one inside L_mac.
    if (bFits) {
        for (int j = 0; j < kFrame; j += 2)
            L += int32_t {sig[j]} * sig[j - t];
        return L * 2;
    }
    for (int j = 0; j < kFrame; j += 2)
        L = L_mac(L, sig[j], sig[j - t]);
    return L;
}

// The best delay in [iFrom, iTo) stepping by iStep, with its correlation.
int16_t BestDelay(const int16_t* sig, int iFrom, int iTo, int iStep, bool bFits, int32_t& lMax)
{
    lMax = kMin32;
    int16_t sBest = static_cast<int16_t>(iFrom);
    for (int t = iFrom; t < iTo; t += iStep) {
        const int32_t L = EvenCorrelation(sig, t, bFits);
        // Strictly greater, so the shortest of equally good delays is kept.
        if (L_sub(L, lMax) > 0) {
            lMax = L;
            sBest = static_cast<int16_t>(t);
        }
    }
    return sBest;
}

// The correlation normalised by the delayed signal's energy.
int16_t Normalised(const int16_t* sig, int16_t t, int32_t lMax)
{
    // Starting from 1 keeps the argument of InverseSqrt positive for a silent signal.
    int32_t lEnergy = 1;
    for (int i = 0; i < kFrame; i += 2)
        lEnergy = L_mac(lEnergy, sig[i - t], sig[i - t]);
    lEnergy = InverseSqrt(lEnergy);
    int16_t mHi;
    int16_t mLo;
    int16_t eHi;
    int16_t eLo;
    L_Extract(lMax, mHi, mLo);
    L_Extract(lEnergy, eHi, eLo);
    return extract_l(Mpy_32(mHi, mLo, eHi, eLo));
}

int32_t Dot(const int16_t* x, const int16_t* y)
{
    int32_t L = 0;
    for (int i = 0; i < kSubframe; ++i)
        L = L_mac(L, x[i], y[i]);
    return L;
}

} // namespace

int16_t OpenLoopPitch(const int16_t* wsp)
{
    // Scaled so that the correlations neither overflow nor vanish.
    int16_t scaled[kPitchMax + kFrame];
    // Pointing kPitchMax samples in makes sig[-kPitchMax] the first valid element, like wsp.
    int16_t* sig = scaled + kPitchMax;
    g_bOverflow = false;
    int32_t lSum = 0;
    for (int i = -kPitchMax; i < kFrame; i += 2)
        lSum = L_mac(lSum, wsp[i], wsp[i]);
    // Three bits down cut the energy by 64. In the quiet case below, an energy under 2^20 grows by
    // the same factor and stays under 2^26.
    if (g_bOverflow) {
        for (int i = -kPitchMax; i < kFrame; ++i)
            sig[i] = shr(wsp[i], 3);
    } else if (L_sub(lSum, 1048576) < 0) {
        for (int i = -kPitchMax; i < kFrame; ++i)
            sig[i] = shl(wsp[i], 3);
    } else {
        std::memcpy(scaled, wsp - kPitchMax, sizeof(scaled));
    }

    // Three sections (20-39, 40-79, 80-143) that hold no multiple of each other.
    const bool bFits = CorrelationFits(sig, kFrame, scaled, kPitchMax + kFrame);
    int32_t lMax;
    int16_t t1 = BestDelay(sig, 20, 40, 1, bFits, lMax);
    int16_t sMax1 = Normalised(sig, t1, lMax);
    const int16_t t2 = BestDelay(sig, 40, 80, 1, bFits, lMax);
    int16_t sMax2 = Normalised(sig, t2, lMax);
    // The long section is scanned in steps of 2, and then both odd neighbours are checked. They
    // are taken from sAround because t3 may already have moved.
    int16_t t3 = BestDelay(sig, 80, 143, 2, bFits, lMax);
    const int16_t sAround = t3;
    int32_t L = EvenCorrelation(sig, sAround + 1, bFits);
    if (L_sub(L, lMax) > 0) {
        lMax = L;
        t3 = static_cast<int16_t>(sAround + 1);
    }
    L = EvenCorrelation(sig, sAround - 1, bFits);
    if (L_sub(L, lMax) > 0) {
        lMax = L;
        t3 = static_cast<int16_t>(sAround - 1);
    }
    const int16_t sMax3 = Normalised(sig, t3, lMax);

    // Favour the shorter delays when they are multiples.
    int16_t i = sub(shl(t2, 1), t3);
    if (sub(abs_s(i), 5) < 0)
        sMax2 = add(sMax2, shr(sMax3, 2));
    i = add(i, t2);
    if (sub(abs_s(i), 7) < 0)
        sMax2 = add(sMax2, shr(sMax3, 2));
    i = sub(shl(t1, 1), t2);
    if (sub(abs_s(i), 5) < 0)
        sMax1 = add(sMax1, mult(sMax2, 6554));
    i = add(i, t1);
    if (sub(abs_s(i), 7) < 0)
        sMax1 = add(sMax1, mult(sMax2, 6554));

    // A longer delay has to be strictly better. sMax1 takes over the winner's value so that the
    // third section competes with it.
    if (sMax1 < sMax2) {
        sMax1 = sMax2;
        t1 = t2;
    }
    if (sMax1 < sMax3)
        t1 = t3;
    return t1;
}

// Computes d[i] as the sum of x[j]·h[j - i], so a dot product of d with an unfiltered vector
// equals, up to scale, that of x with the filtered one.
void CorrelateWithImpulse(const int16_t h[kSubframe], const int16_t x[kSubframe], int16_t d[kSubframe])
{
    int32_t y32[kSubframe];
    int32_t lMax = 0;
    const bool bFits = CorrelationFits(x, kSubframe, h, kSubframe);
    for (int i = 0; i < kSubframe; ++i) {
        int32_t L = 0;
        if (bFits) {
            for (int j = i; j < kSubframe; ++j)
                L += int32_t {x[j]} * h[j - i];
            L *= 2;
        } else {
            for (int j = i; j < kSubframe; ++j)
                L = L_mac(L, x[j], h[j - i]);
        }
        y32[i] = L;
        L = L_abs(L);
        if (L_sub(L, lMax) > 0)
            lMax = L;
    }
    // The shift places the peak between 4096 and 8191: a norm of 5 gives a right shift of 13. The
    // cap at 16 keeps the right shift at 2 or more for small signals.
    int16_t sShift = norm_l(lMax);
    if (sShift > 16)
        sShift = 16;
    sShift = sub(18, sShift);
    for (int i = 0; i < kSubframe; ++i)
        d[i] = extract_l(L_shr(y32[i], sShift));
}

int16_t ClosedLoopPitch(int16_t* exc, const int16_t xn[kSubframe], const int16_t h[kSubframe], int16_t sT0Min,
                        int16_t sT0Max, bool bFirstSubframe, int16_t& sFrac)
{
    int16_t dn[kSubframe];
    CorrelateWithImpulse(h, xn, dn);
    int32_t lMax = kMin32;
    int16_t sT0 = sT0Min;
    for (int16_t t = sT0Min; t <= sT0Max; ++t) {
        // Thanks to dn, candidates need not be filtered one by one. For t below kSubframe the read
        // runs into exc[0] and beyond, so what the caller has put there counts too.
        const int32_t L = Dot(dn, exc - t);
        if (L_sub(L, lMax) > 0) {
            lMax = L;
            sT0 = t;
        }
    }
    PredictAdaptive(exc, sT0, 0, kSubframe);
    lMax = Dot(dn, exc);
    sFrac = 0;
    // Long delays in the first subframe keep fraction 0, and exc already holds that vector.
    if (bFirstSubframe && sT0 > 84)
        return sT0;

    int16_t best[kSubframe];
    // The trials below write into exc itself, so the best vector so far has to be saved first.
    std::memcpy(best, exc, sizeof(best));
    PredictAdaptive(exc, sT0, -1, kSubframe);
    int32_t L = Dot(dn, exc);
    if (L_sub(L, lMax) > 0) {
        lMax = L;
        sFrac = -1;
        std::memcpy(best, exc, sizeof(best));
    }
    PredictAdaptive(exc, sT0, 1, kSubframe);
    L = Dot(dn, exc);
    // If the last trial wins, exc is already right; otherwise the saved vector goes back. Either
    // way exc matches the returned delay and sFrac.
    if (L_sub(L, lMax) > 0)
        sFrac = 1;
    else
        std::memcpy(exc, best, sizeof(best));
    return sT0;
}

int16_t PitchGain(const int16_t xn[kSubframe], const int16_t y1[kSubframe], int16_t coeff[4])
{
    int16_t scaled[kSubframe];
    for (int i = 0; i < kSubframe; ++i)
        scaled[i] = shr(y1[i], 2);

    g_bOverflow = false;
    int32_t L = 1;
    for (int i = 0; i < kSubframe; ++i)
        L = L_mac(L, y1[i], y1[i]);
    int16_t sExpYy;
    int16_t sYy;
    if (!g_bOverflow) {
        sExpYy = norm_l(L);
        sYy = round_s(L_shl(L, sExpYy));
    } else {
        // After an overflow the energy is summed again from y1 / 4. That makes it 16 times
        // smaller, which the exponent makes up for with -4.
        L = 1;
        for (int i = 0; i < kSubframe; ++i)
            L = L_mac(L, scaled[i], scaled[i]);
        sExpYy = norm_l(L);
        sYy = round_s(L_shl(L, sExpYy));
        sExpYy = sub(sExpYy, 4);
    }

    g_bOverflow = false;
    L = 0;
    for (int i = 0; i < kSubframe; ++i)
        L = L_mac(L, xn[i], y1[i]);
    int16_t sExpXy;
    int16_t sXy;
    if (!g_bOverflow) {
        sExpXy = norm_l(L);
        sXy = round_s(L_shl(L, sExpXy));
    } else {
        L = 0;
        for (int i = 0; i < kSubframe; ++i)
            L = L_mac(L, xn[i], scaled[i]);
        sExpXy = norm_l(L);
        sXy = round_s(L_shl(L, sExpXy));
        // Just one factor was divided by 4 here, so the correction is 2 and not 4.
        sExpXy = sub(sExpXy, 2);
    }

    // The coefficients are stored even when the gain turns out to be 0, because QuantiseGains
    // reads them in any case.
    coeff[0] = sYy;
    coeff[1] = sub(15, sExpYy);
    coeff[2] = sXy;
    coeff[3] = sub(15, sExpXy);
    if (sXy <= 0) {
        coeff[3] = -15;
        return 0;
    }
    // Halving sXy keeps it below sYy, which is at least 16384, as div_s needs, and makes the
    // quotient Q14. The next line removes the difference of the exponents.
    int16_t sGain = div_s(shr(sXy, 1), sYy);
    sGain = shr(sGain, sub(sExpXy, sExpYy));
    // 19661 is 1.2 in Q14, the upper limit of the returned gain.
    if (sGain > 19661)
        sGain = 19661;
    return sGain;
}

} // namespace VoiceEngine::G729
