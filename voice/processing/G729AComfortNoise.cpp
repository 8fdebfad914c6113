/*
 * Produces the spectrum and the excitation that fill silence. DecodeSidLsp turns the index words
 * of a SID frame into LSPs through the MA memory it shares with speech frames.
 * ComfortNoiseExcitation works on 40 samples at a time: it draws random parameters, adds a scaled
 * Gaussian vector to an adaptive part, and then solves a quadratic for the gain of four pulses so
 * that the energy reaches the target. The first 32 Gaussian vectors come from a cache that assumes
 * the seed 11111 together with a count of 0, so callers must reset both at the same time.
 */
#include "voice/processing/G729AComfortNoise.h"

#include "voice/processing/G729ABitstream.h"
#include "voice/processing/G729ADsp.h"
#include "voice/processing/G729BasicOps.h"

#include <array>
#include <cstring>

namespace VoiceEngine::G729 {
namespace {

// Must equal the seed the decoder sets when it clears the Gaussian count, or the cached vectors
// belong to another sequence.
constexpr int16_t kInitialSeed = 11111;
constexpr int16_t kGainScale = 19043;    // alpha·sqrt(40)/2 - 1, Q15
constexpr int16_t kNoAdaptiveScale = 24576;  // 1 - alpha^2, Q15
constexpr int16_t kPulseGainLimit = 5000;

// The cache: the same arithmetic run once at first use.
const std::array<TGaussVector, kGaussCacheEntries>& GaussCache()
{
    // A function-local static, so the language runs the initialiser once even when several threads
    // arrive together.
    static const std::array<TGaussVector, kGaussCacheEntries> cache = [] {
        std::array<TGaussVector, kGaussCacheEntries> entries {};
        int16_t sSeed = kInitialSeed;
        for (auto& entry : entries) {
            // Skips the three values ComfortNoiseExcitation draws for its parameters before it
            // needs the vector.
            for (int i = 0; i < 3; ++i)
                G729Random(sSeed);
            DrawGaussVector(sSeed, entry);
            sSeed = entry.sSeedAfter;
        }
        return entries;
    }();
    return cache;
}

// Root of D by bits, 14 steps: the largest R with 2·R² <= D.
int16_t SquareRoot(int32_t lD)
{
    // The 14 steps go from bit 14 down to bit 1, so the result is even: D = 200 gives 10, and so
    // does D = 242. A negative D gives 0.
    int16_t sRoot = 0;
    int16_t sBit = 0x4000;
    for (int i = 0; i < 14; ++i) {
        const int16_t sTry = add(sRoot, sBit);
        if (lD >= L_mult(sTry, sTry))
            sRoot = sTry;
        sBit = shr(sBit, 1);
    }
    return sRoot;
}

struct TPulses
{
    int16_t pos[4];
    // 0 subtracts the pulse, any other value adds it.
    int16_t sign[4];
};

// sum of x at the pulses, each added for a positive and subtracted for a negative sign.
int16_t PulseSum(const int16_t* x, const TPulses& pulses, int16_t sShift)
{
    int16_t sSum = 0;
    for (int i = 0; i < 4; ++i) {
        // Shifted before adding, to leave the 16-bit sum headroom.
        const int16_t sValue = shr(x[pulses.pos[i]], sShift);
        sSum = pulses.sign[i] == 0 ? sub(sSum, sValue) : add(sSum, sValue);
    }
    return sSum;
}

} // namespace

// The seed is taken by value; the caller has to carry on from sSeedAfter.
void DrawGaussVector(int16_t sSeed, TGaussVector& vector)
{
    int32_t lEnergy = 0;
    for (int16_t& sSample : vector.samples) {
        int32_t L = 0;
        for (int i = 0; i < 12; ++i)
            L = L_add(L, G729Random(sSeed));
        // Twelve values sum to at most 393216 in magnitude, so a sample is at most 3072 and the
        // energy of 40 samples stays within 32 bits.
        sSample = extract_l(L_shr(L, 7));
        lEnergy = L_mac(lEnergy, sSample, sSample);
    }
    vector.sSeedAfter = sSeed;
    // The shift removes the doubling done by L_mac.
    vector.lInverseSqrtEnergy = InverseSqrt(L_shr(lEnergy, 1));
}

const TGaussVector& GaussCacheEntry(int iIndex)
{
    return GaussCache()[static_cast<size_t>(iIndex)];
}

void DecodeSidLsp(const int16_t params[3], int16_t freqPrev[kMaOrder][kOrder], int16_t lsp[kOrder])
{
    int16_t vector[kOrder];
    std::memcpy(vector, kLspCodebook1[kSidLsp1Subset[params[1]]], sizeof(vector));
    // The low and high halves come from different rows, both chosen by the one index params[2].
    const int16_t* pLow = kLspCodebook2[kSidLsp2Subset[0][params[2]]];
    const int16_t* pHigh = kLspCodebook2[kSidLsp2Subset[1][params[2]]];
    for (int i = 0; i < kOrder / 2; ++i)
        vector[i] = add(vector[i], pLow[i]);
    for (int i = kOrder / 2; i < kOrder; ++i)
        vector[i] = add(vector[i], pHigh[i]);
    // Neighbours at least 10 apart.
    for (int j = 1; j < kOrder; ++j) {
        // sHalf is half of what the gap lacks: 1000 and 1004 give (1000 - 1004 + 10) / 2 = 3 and
        // become 997 and 1007.
        int32_t L = L_mult(vector[j - 1], 16384);
        L = L_mac(L, vector[j], -16384);
        L = L_mac(L, 10, 16384);
        const int16_t sHalf = extract_h(L);
        if (sHalf > 0) {
            vector[j - 1] = sub(vector[j - 1], sHalf);
            vector[j] = add(vector[j], sHalf);
        }
    }
    int16_t lsf[kOrder];
    if (params[0] == 0)
        LspCompose(vector, lsf, kMaPredictor[0], freqPrev, kMaPredictorSum[0]);
    else
        LspCompose(vector, lsf, kNoiseMaPredictor1, freqPrev, kNoiseMaPredictorSum1);
    // Only after LspCompose, which needs the memory of the earlier frames.
    LspPushMemory(vector, freqPrev);
    LspStabilise(lsf);
    LsfToLsp(lsf, lsp);
}

void ComfortNoiseExcitation(int16_t sGain, int16_t* exc, int16_t& sSeed, int16_t& sGaussCount)
{
    for (int iSub = 0; iSub < kFrame; iSub += kSubframe) {
        int16_t* pExc = exc + iSub;
        // Random pitch delay, pulses and pitch gain.
        TPulses pulses;
        // All 16 bits are used, lowest first: 2 fraction, 6 delay, 3 position, 1 sign, 3 position,
        // 1 sign. The seed 11111 yields 10260: fraction -1, delay 45, a positive pulse at 0 and a
        // negative one at 11.
        int16_t r = G729Random(sSeed);
        int16_t sFrac = sub(static_cast<int16_t>(r & 3), 1);
        if (sFrac == 2)
            sFrac = 0;
        r = shr(r, 2);
        const int16_t sT0 = add(static_cast<int16_t>(r & 0x3F), 40);
        r = shr(r, 6);
        pulses.pos[0] = static_cast<int16_t>(5 * (r & 7));
        r = shr(r, 3);
        pulses.sign[0] = static_cast<int16_t>(r & 1);
        r = shr(r, 1);
        pulses.pos[1] = static_cast<int16_t>(5 * (r & 7) + 1);
        r = shr(r, 3);
        pulses.sign[1] = static_cast<int16_t>(r & 1);
        r = G729Random(sSeed);
        pulses.pos[2] = static_cast<int16_t>(5 * (r & 7) + 2);
        r = shr(r, 3);
        pulses.sign[2] = static_cast<int16_t>(r & 1);
        r = shr(r, 1);
        const int16_t e = static_cast<int16_t>(r & 0xF);
        // The low bit of e picks track 3 or 4: e = 13 gives 5 * 6 + 1 + 3 = 34.
        pulses.pos[3] = static_cast<int16_t>(5 * ((e >> 1) & 7) + (e & 1) + 3);
        r = shr(r, 4);
        pulses.sign[3] = static_cast<int16_t>(r & 1);
        // At most 16382, which mult_r takes as a pitch gain below one half.
        const int16_t sGp2 = shl(static_cast<int16_t>(G729Random(sSeed) & 0x1FFF), 1);

        // Gaussian vector, from the cache for the first subframes after speech.
        TGaussVector computed;
        const TGaussVector* pGauss = &computed;
        if (sGaussCount < kGaussCacheEntries) {
            pGauss = &GaussCacheEntry(sGaussCount);
            ++sGaussCount;
        } else {
            DrawGaussVector(sSeed, computed);
        }
        // A cached vector makes no draws here, so the seed has to jump to the state after it.
        sSeed = pGauss->sSeedAfter;

        // Scaled to the gain.
        int16_t hi;
        int16_t lo;
        L_Extract(pGauss->lInverseSqrtEnergy, hi, lo);
        // Multiplies the gain by about 1.58: 1000 becomes 1581.
        const int16_t sScaledGain = add(sGain, mult_r(sGain, kGainScale));
        int32_t L = Mpy_32_16(hi, lo, sScaledGain);
        int16_t sShift = norm_l(L);
        const int16_t sFactor = extract_h(L_shl(L, sShift));
        // May turn negative, in which case shr_r shifts left.
        sShift = sub(sShift, 14);
        int16_t gauss[kSubframe];
        for (int i = 0; i < kSubframe; ++i)
            gauss[i] = shr_r(mult_r(pGauss->samples[i], sFactor), sShift);

        // Adaptive part plus the Gaussian vector.
        PredictAdaptive(pExc, sT0, sFrac, kSubframe);
        int16_t sMax = 0;
        for (int i = 0; i < kSubframe; ++i) {
            pExc[i] = add(mult_r(pExc[i], sGp2), gauss[i]);
            const int16_t sAbs = abs_s(pExc[i]);
            if (sAbs > sMax)
                sMax = sAbs;
        }
        sShift = 0;
        if (sMax != 0) {
            // Brings the samples down to 4096 or less in magnitude so that the energy sum cannot
            // overflow: a peak of 20000 has no headroom and gives a shift of 3, a peak of 1000
            // gives 0.
            sShift = sub(3, norm_s(sMax));
            if (sShift <= 0)
                sShift = 0;
        }
        int16_t shifted[kSubframe];
        int32_t lEnergy = 0;
        for (int i = 0; i < kSubframe; ++i) {
            shifted[i] = shr(pExc[i], sShift);
            lEnergy = L_mac(lEnergy, shifted[i], shifted[i]);
        }
        int16_t b = PulseSum(shifted, pulses, 0);

        // The pulse gain x solves 4x² + 2bx + c = 0 (the excitation's energy
        // grown to the target).
        const int16_t sGain40 = extract_l(L_shr(L_mult(sGain, kSubframe), 6));
        const int32_t lK = L_mult(sGain40, sGain);
        // Samples shifted by sShift have their energy shifted by twice that, so the target must
        // follow.
        L = L_shr(lK, add(shl(sShift, 1), 1));
        L = L_sub(L, lEnergy);
        b = shr(b, 1);
        L = L_mac(L, b, b);
        sShift = add(sShift, 1);
        if (L < 0) {
            // No real root: the Gaussian vector alone.
            std::memcpy(pExc, gauss, sizeof(gauss));
            int16_t sAny = 0;
            for (int16_t sPos : pulses.pos)
                sAny = static_cast<int16_t>(sAny | abs_s(gauss[sPos]));
            // With every magnitude below 16384 a shift of 1 keeps the sum of four within 16 bits;
            // otherwise it takes 2.
            sShift = (sAny & 0x4000) == 0 ? 1 : 2;
            b = PulseSum(gauss, pulses, sShift);
            L_Extract(lK, hi, lo);
            L = Mpy_32_16(hi, lo, kNoAdaptiveScale);
            L = L_shr(L, sub(shl(sShift, 1), 1));
            // Both terms are non-negative here, so a root exists.
            L = L_mac(L, b, b);
        }
        const int16_t sRoot = SquareRoot(L);
        int16_t x1 = sub(sRoot, b);
        const int16_t x2 = negate(add(b, sRoot));
        // Keeps the root of smaller magnitude: b = 300 and a root of 500 give 200 and -800, and
        // 200 is used.
        if (abs_s(x2) < abs_s(x1))
            x1 = x2;
        // Undoes the scaling of b and the root; for a shift above 2 the count is negative and the
        // value grows.
        int16_t g = shr_r(x1, sub(2, sShift));
        if (g > kPulseGainLimit)
            g = kPulseGainLimit;
        if (g < -kPulseGainLimit)
            g = -kPulseGainLimit;
        for (int i = 0; i < 4; ++i) {
            int16_t& sAt = pExc[pulses.pos[i]];
            sAt = pulses.sign[i] != 0 ? add(sAt, g) : sub(sAt, g);
        }
    }
}

} // namespace VoiceEngine::G729
