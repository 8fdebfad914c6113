/*
 * Turns a decoded frame into the sound that is played, one 40-sample subframe at a time.
 * PostFilter derives two weighted LP filters, takes the residual through the first, strengthens
 * its pitch harmonics, corrects the tilt, synthesises through the second and matches the loudness
 * to the unfiltered speech. Residual history, pre-emphasis memory, synthesis memory and smoothed
 * gain live in the decoder state, so frames must be processed in stream order. PostProcess is a
 * separate high-pass step with its own memory.
 */
#include "voice/processing/G729APostFilter.h"

#include "voice/processing/G729ADecoder.h"
#include "voice/processing/G729ADsp.h"
#include "voice/processing/G729BasicOps.h"

#include <cstring>

namespace VoiceEngine::G729 {
namespace {

constexpr int16_t kGammaNumerator = 18022;    // 0.55
constexpr int16_t kGammaDenominator = 22938;  // 0.70
constexpr int16_t kTiltFactor = 26214;        // 0.8
constexpr int16_t kAgcFactor = 29491;         // 0.9
// Both AGC constants are cut down to whole numbers, so they add up to 32767, just under one in
// Q15.
constexpr int16_t kAgcComplement = 3276;      // 1 - 0.9
constexpr int kImpulseLength = 22;

// Harmonic post-filter: the integer delay in [t0Min, t0Max] that correlates
// best with the residual, mixed in by the prediction gain (off below 3 dB).
void PitchPostFilter(const int16_t* res, int16_t t0Min, int16_t t0Max, int16_t* out)
{
    int16_t scaled[kPitchMax + kSubframe];
    // Dropping two bits divides each product by 16, which gives the 40-term sums more headroom
    // before L_mac saturates. The copy starts 143 samples back, so sig[j - t] stays inside it up
    // to the longest delay.
    for (int i = 0; i < kPitchMax + kSubframe; ++i)
        scaled[i] = shr(res[i - kPitchMax], 2);
    const int16_t* sig = scaled + kPitchMax;

    int32_t lCorMax = kMin32;
    int16_t t0 = t0Min;
    for (int16_t t = t0Min; t <= t0Max; ++t) {
        int32_t lCor = 0;
        for (int j = 0; j < kSubframe; ++j)
            lCor = L_mac(lCor, sig[j], sig[j - t]);
        // The strict comparison keeps the shortest delay when two correlate equally well.
        if (L_sub(lCor, lCorMax) > 0) {
            lCorMax = lCor;
            t0 = t;
        }
    }
    // Starting at 1 keeps the energies above zero. In silence both normalise to 16384 while the
    // correlation is 0, so the gain test below goes negative and the residual is copied unchanged.
    int32_t lEner = 1;
    int32_t lEner0 = 1;
    for (int j = 0; j < kSubframe; ++j) {
        lEner = L_mac(lEner, sig[j - t0], sig[j - t0]);
        lEner0 = L_mac(lEner0, sig[j], sig[j]);
    }
    // The correlation is squared below, which would make a strong negative match look like a good
    // one.
    if (lCorMax < 0)
        lCorMax = 0;
    int32_t lTop = lCorMax;
    if (lEner > lTop)
        lTop = lEner;
    if (lEner0 > lTop)
        lTop = lEner0;
    // One common shift, set by the largest of the three, keeps their ratios intact in 16 bits.
    const int16_t sNorm = norm_l(lTop);
    int16_t sCmax = round_s(L_shl(lCorMax, sNorm));
    int16_t sEn = round_s(L_shl(lEner, sNorm));
    const int16_t sEn0 = round_s(L_shl(lEner0, sNorm));

    // Negative when C² is less than half of En x En0. With both energies at 20000 the limit lies
    // between 14142, which copies the residual, and 14143, which filters it.
    const int32_t lGain = L_sub(L_mult(sCmax, sCmax), L_shr(L_mult(sEn, sEn0), 1));
    if (lGain < 0) {
        std::memcpy(out, res, sizeof(int16_t) * kSubframe);
        return;
    }
    int16_t g0;
    int16_t sGain;
    if (sCmax > sEn) {
        g0 = 21845;  // 1/(1 + 0.5)
        sGain = 10923;
    } else {
        // C is quartered and En halved, so sGain is 0.5g / (1 + 0.5g) with g = C / En. For C = En
        // = 20000 this is 5000 / 15000 = 10922, with g0 = 21845, which meets the capped case
        // above.
        sCmax = shr(mult(sCmax, 16384), 1);
        sEn = shr(sEn, 1);
        const int16_t sSum = add(sCmax, sEn);
        if (sSum > 0) {
            sGain = div_s(sCmax, sSum);
            g0 = sub(32767, sGain);
        } else {
            // Reached when correlation and delayed energy both round to zero beside the current
            // energy: the test above then sees 0 - 0 and does not copy.
            g0 = 32767;
            sGain = 0;
        }
    }
    for (int i = 0; i < kSubframe; ++i)
        out[i] = add(mult(g0, res[i]), mult(sGain, res[i - t0]));
}

// Tilt compensation: the first reflection of A(z/0.55)/A(z/0.70) times 0.8.
int16_t TiltFactor(const int16_t ap3[kOrder + 1], const int16_t ap4[kOrder + 1])
{
    int16_t h[kImpulseLength] = {};
    std::memcpy(h, ap3, sizeof(int16_t) * (kOrder + 1));
    int16_t mem[kOrder] = {};
    // Running the zero-padded numerator through the denominator filter, with empty memory, gives
    // the first 22 samples of the combined impulse response in place.
    Synthesis(ap4, h, h, kImpulseLength, mem, false);
    int32_t L = L_mult(h[0], h[0]);
    for (int i = 1; i < kImpulseLength; ++i)
        L = L_mac(L, h[i], h[i]);
    const int16_t sR0 = extract_h(L);
    L = L_mult(h[0], h[1]);
    for (int i = 1; i < kImpulseLength - 1; ++i)
        L = L_mac(L, h[i], h[i + 1]);
    const int16_t sR1 = extract_h(L);
    // Only a positive lag-one correlation, a low-pass tilt, is compensated; otherwise the
    // pre-emphasis factor is 0.
    if (sR1 <= 0)
        return 0;
    return div_s(mult(sR1, kTiltFactor), sR0);
}

void Preemphasis(int16_t* signal, int16_t g, int16_t& sMem)
{
    // Saved first because the loop overwrites it, and the next subframe needs the unfiltered
    // value. The loop runs backwards for the same reason: signal[i - 1] must still be the input.
    const int16_t sLast = signal[kSubframe - 1];
    for (int i = kSubframe - 1; i > 0; --i)
        signal[i] = sub(signal[i], mult(g, signal[i - 1]));
    signal[0] = sub(signal[0], mult(g, sMem));
    sMem = sLast;
}

// Scales out so that its energy follows that of in, smoothing the gain.
void GainControl(const int16_t* in, int16_t* out, int16_t& sPastGain)
{
    int32_t s = 0;
    for (int i = 0; i < kSubframe; ++i) {
        const int16_t x = shr(out[i], 2);
        s = L_mac(s, x, x);
    }
    if (s == 0) {
        sPastGain = 0;
        return;
    }
    // One shift less than full normalisation keeps sGainOut at 16384 or below while sGainIn is at
    // least 16384, as div_s needs a <= b.
    int16_t sExp = sub(norm_l(s), 1);
    const int16_t sGainOut = round_s(L_shl(s, sExp));
    s = 0;
    for (int i = 0; i < kSubframe; ++i) {
        const int16_t x = shr(in[i], 2);
        s = L_mac(s, x, x);
    }
    int16_t g0 = 0;
    if (s != 0) {
        const int16_t sNorm = norm_l(s);
        const int16_t sGainIn = round_s(L_shl(s, sNorm));
        sExp = sub(sExp, sNorm);
        // g0 = (1 - 0.9)·sqrt(in / out), Q12.
        s = L_deposit_l(div_s(sGainOut, sGainIn));
        // Q15 becomes Q22 and the exponent difference is then undone. For equal energies sExp is
        // -1: the quotient 16384 becomes 2^21, then 2^22, which is 1.0 in Q22.
        s = L_shl(s, 7);
        s = L_shr(s, sExp);
        s = InverseSqrt(s);
        g0 = mult(round_s(L_shl(s, 9)), kAgcComplement);
    }
    int16_t sGain = sPastGain;
    // The gain moves a tenth of the way to its target at each sample, which avoids steps at
    // subframe borders. In Q12 a gain of 4096 leaves a sample unchanged; if the input was silent,
    // g0 is 0 and the gain just decays.
    for (int i = 0; i < kSubframe; ++i) {
        sGain = add(mult(sGain, kAgcFactor), g0);
        out[i] = extract_h(L_shl(L_mult(out[i], sGain), 3));
    }
    sPastGain = sGain;
}

} // namespace

void PostFilter(G729ADecoderState& state, const int16_t az[2 * (kOrder + 1)], const int16_t t2[2], bool bPitch,
                int16_t out[kFrame])
{
    const int16_t* syn = state.synthBuf + kOrder;
    int16_t* res = state.resHistory + kPitchMax;
    for (int iSub = 0; iSub < 2; ++iSub) {
        const int16_t* a = az + iSub * (kOrder + 1);
        const int iStart = iSub * kSubframe;
        int16_t t0Min = sub(t2[iSub], 3);
        int16_t t0Max = add(t0Min, 6);
        // Both ends move so that the window stays seven delays wide and inside the history: delay
        // 60 searches 57 to 63, delay 142 searches 137 to 143.
        if (t0Max > kPitchMax) {
            t0Max = kPitchMax;
            t0Min = kPitchMax - 6;
        }
        int16_t ap3[kOrder + 1];
        int16_t ap4[kOrder + 1];
        WeightLp(a, kGammaNumerator, ap3);
        WeightLp(a, kGammaDenominator, ap4);
        // Done even when bPitch is false, so the residual history has no gap when pitch filtering
        // resumes.
        Residual(ap3, syn + iStart, res, kSubframe);

        int16_t filtered[kSubframe];
        if (bPitch)
            PitchPostFilter(res, t0Min, t0Max, filtered);
        else
            std::memcpy(filtered, res, sizeof(filtered));

        Preemphasis(filtered, TiltFactor(ap3, ap4), state.memPre);
        Synthesis(ap4, filtered, out + iStart, kSubframe, state.postSynthMem, true);
        GainControl(syn + iStart, out + iStart, state.agcGain);
        // The newest 143 of the 183 residual samples become the past of the next subframe. The
        // ranges overlap, hence memmove.
        std::memmove(state.resHistory, state.resHistory + kSubframe, sizeof(int16_t) * kPitchMax);
    }
}

// The b coefficients sum to zero (7699 - 15398 + 7699), so a constant offset is removed.
void PostProcess(G729ADecoderState& state, int16_t signal[kFrame])
{
    // 100 Hz, Q13 coefficients, output doubled.
    static constexpr int16_t b[3] = {7699, -15398, 7699};
    static constexpr int16_t a[3] = {8192, 15836, -7667};
    HighPass(state.postFilterHp, b, a, 2, 1, signal, kFrame);
}

} // namespace VoiceEngine::G729
