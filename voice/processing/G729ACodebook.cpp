/*
 * Finds four signed pulses whose filtered sum matches a target well, without trying every
 * combination. SearchCodebook sharpens the impulse response, correlates it with the target and
 * folds the signs into the correlations, so that the search itself only adds non-negative target
 * terms. DepthFirst then runs four times with different track orders, and Better compares the
 * candidates by the ratio of squared correlation to energy. The winning positions are turned into
 * the code, its filtered form, the sign word and the position word. The impulse response passed in
 * is changed in place.
 */
#include "voice/processing/G729ACodebook.h"

#include "voice/processing/G729ADsp.h"
#include "voice/processing/G729APitch.h"
#include "voice/processing/G729BasicOps.h"

#include <cstring>

namespace VoiceEngine::G729 {
namespace {

// Positions on one track are 5 apart, which gives 8 per track.
constexpr int kStep = 5;
constexpr int16_t kHalfQ15 = 16384;
constexpr int16_t kQuarter = 8192;
constexpr int16_t kEighth = 4096;
constexpr int16_t kSixteenth = 2048;

// Correlations of the impulse response between pulse positions: the
// diagonal rr[p][p] and, with the signs of the target correlation folded
// in, the cross terms rr[p][q] of positions on different tracks.
struct TCorrelations
{
    int16_t diagonal[kSubframe];
    // Filled only for the track pairs in Correlate; pairs on one track, and tracks 3 with 4, stay
    // unset and must not be read.
    int16_t cross[kSubframe][kSubframe];
};

void Correlate(const int16_t hIn[kSubframe], const int16_t sign[kSubframe], TCorrelations& rr)
{
    // h scaled for precision.
    int32_t L = 0;
    for (int i = 0; i < kSubframe; ++i)
        L = L_mac(L, hIn[i], hIn[i]);
    int16_t h[kSubframe];
    // Near the top of the range h is halved. Otherwise it is shifted up by half the headroom of
    // the energy, because energy grows with the square: a headroom of 6 or 7 bits gives a shift of
    // 3, which multiplies the energy by 64.
    if (extract_h(L) > 32000) {
        for (int i = 0; i < kSubframe; ++i)
            h[i] = shr(hIn[i], 1);
    } else {
        const int16_t k = shr(norm_l(L), 1);
        for (int i = 0; i < kSubframe; ++i)
            h[i] = shl(hIn[i], k);
    }
    // phi[p][q] = sum over n = 0 .. 39 - q of h[n]·h[n + q - p] (p <= q):
    // for each distance one running sum gives every pair at that distance.
    int16_t phi[kSubframe][kSubframe];
    const bool bFits = CorrelationFits(h, kSubframe, h, kSubframe);
    for (int d = 0; d < kSubframe; ++d) {
        L = 0;
        // q falls as n grows, so each partial sum is already the finished value of one pair. For d
        // = 2 the first step gives phi[37][39] = h[0]·h[2], and the next adds h[1]·h[3] for
        // phi[36][38].
        for (int n = 0, q = kSubframe - 1; n + d < kSubframe; ++n, --q) {
            // L_mac also doubles the product but saturates; the plain sum equals it only as long
            // as nothing overflows.
            L = bFits ? L + 2 * int32_t {h[n]} * h[n + d] : L_mac(L, h[n], h[n + d]);
            phi[q - d][q] = extract_h(L);
        }
    }
    for (int p = 0; p < kSubframe; ++p)
        rr.diagonal[p] = phi[p][p];
    // The cross terms of the track pairs the search uses, with the signs.
    static constexpr int kPairs[9][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}};
    // Tracks 3 and 4 share one pulse and never meet, so that pair is absent.
    for (const auto& pair : kPairs) {
        for (int p = pair[0]; p < kSubframe; p += kStep) {
            for (int q = pair[1]; q < kSubframe; q += kStep) {
                // phi is filled only for p <= q.
                const int16_t sPhi = p <= q ? phi[p][q] : phi[q][p];
                // Multiplying by -32768 negates exactly, while 32767 keeps the value but rounds
                // down: 100 becomes 99.
                const int16_t sSame = (sign[p] >= 0) == (sign[q] >= 0) ? kMax16 : kMin16;
                rr.cross[p][q] = rr.cross[q][p] = mult(sPhi, sSame);
            }
        }
    }
}

// Borrows dn and rr from the caller, which must keep both alive during the passes.
struct TSearch
{
    const int16_t* dn;
    const TCorrelations* rr;
    int16_t sBestSq = -1;
    int16_t sBestAlp = 1;
    int16_t pos[4] = {0, 1, 2, 3};  // by track 0, 1, 2, 3/4
};

// Keeps the candidate when sq/alp beats sBestSq/sBestAlp.
bool Better(int16_t sq, int16_t alp, int16_t sBestSq, int16_t sBestAlp)
{
    // Cross-multiplied to avoid a division, which holds for positive energies: 50/20 beats 40/18
    // because 18 * 50 = 900 exceeds 40 * 20 = 800. A tie keeps the earlier candidate, and the
    // start value -1/1 loses even to a zero correlation.
    return L_msu(L_mult(sBestAlp, sq), sBestSq, alp) > 0;
}

// One depth-first pass: two positions of track iTrackA, each with every
// position of track iTrackB; then the best pair with every pair of tracks
// iTrackC x iTrackD. Returns the four positions in pos (a, b, c, d).
void DepthFirst(const TSearch& s, int iTrackA, int iTrackB, int iTrackC, int iTrackD, int16_t& sSq, int16_t& sAlp,
                int16_t pos[4])
{
    const int16_t* dn = s.dn;
    const TCorrelations& rr = *s.rr;
    int16_t sq = -1;
    int16_t alp = 1;
    int16_t ps = 0;
    int16_t ix = 0;
    int16_t iy = 0;
    int16_t sPrev = -1;
    // The two rounds start from the largest and second largest dn of track A; sPrev keeps the
    // second from picking the first again.
    for (int k = 0; k < 2; ++k) {
        int16_t sMax = -1;
        int16_t i0 = 0;
        for (int j = iTrackA; j < kSubframe; j += kStep) {
            if (dn[j] > sMax && sPrev != j) {
                sMax = dn[j];
                i0 = static_cast<int16_t>(j);
            }
        }
        sPrev = i0;
        const int16_t ps1 = dn[i0];
        // The pair's energy is held at a quarter of its size. A cross term counts twice in the
        // energy of a sum, hence 1/2 for it against 1/4 for the diagonals.
        const int32_t alp1 = L_mult(rr.diagonal[i0], kQuarter);
        for (int i1 = iTrackB; i1 < kSubframe; i1 += kStep) {
            const int16_t ps2 = add(ps1, dn[i1]);
            int32_t alp2 = L_mac(alp1, rr.cross[i0][i1], kHalfQ15);
            alp2 = L_mac(alp2, rr.diagonal[i1], kQuarter);
            const int16_t sq2 = mult(ps2, ps2);
            const int16_t alp16 = round_s(alp2);
            if (Better(sq2, alp16, sq, alp)) {
                sq = sq2;
                ps = ps2;
                alp = alp16;
                ix = i0;
                iy = static_cast<int16_t>(i1);
            }
        }
    }
    // Saved because ix and iy are reused for the second pair.
    const int16_t i0 = ix;
    const int16_t i1 = iy;

    const int16_t ps0 = ps;
    // From 1/4 down to 1/16 of the energy, the scale of the four-pulse sums: diagonals weigh 1/16
    // and cross terms 1/8.
    const int32_t alp0 = L_mult(alp, kQuarter);
    sq = -1;
    alp = 1;
    int16_t partial[kSubframe];
    // These terms depend only on i3 and the fixed pair, so they are computed 8 times instead of
    // 64. They are held at twice the final weight and halved when added.
    for (int i3 = iTrackD; i3 < kSubframe; i3 += kStep) {
        int32_t L = L_mult(rr.cross[i3][i0], kQuarter);
        L = L_mac(L, rr.cross[i3][i1], kQuarter);
        L = L_mac(L, rr.diagonal[i3], kEighth);
        partial[i3] = round_s(L);
    }
    for (int i2 = iTrackC; i2 < kSubframe; i2 += kStep) {
        const int16_t ps1 = add(ps0, dn[i2]);
        int32_t alp1 = L_mac(alp0, rr.cross[i2][i0], kEighth);
        alp1 = L_mac(alp1, rr.cross[i2][i1], kEighth);
        alp1 = L_mac(alp1, rr.diagonal[i2], kSixteenth);
        for (int i3 = iTrackD; i3 < kSubframe; i3 += kStep) {
            const int16_t ps2 = add(ps1, dn[i3]);
            int32_t alp2 = L_mac(alp1, rr.cross[i2][i3], kEighth);
            alp2 = L_mac(alp2, partial[i3], kHalfQ15);
            const int16_t sq2 = mult(ps2, ps2);
            const int16_t alp16 = round_s(alp2);
            if (Better(sq2, alp16, sq, alp)) {
                sq = sq2;
                alp = alp16;
                ix = static_cast<int16_t>(i2);
                iy = static_cast<int16_t>(i3);
            }
        }
    }
    sSq = sq;
    sAlp = alp;
    pos[0] = i0;
    pos[1] = i1;
    pos[2] = ix;
    pos[3] = iy;
}

} // namespace

int16_t SearchCodebook(const int16_t x[kSubframe], int16_t h[kSubframe], int16_t sT0, int16_t sSharp,
                       int16_t code[kSubframe], int16_t y[kSubframe], int16_t& sSigns)
{
    // Q14 to Q15, the format mult expects. With a delay of 40 or more neither sharpening loop
    // runs.
    const int16_t sSharp15 = shl(sSharp, 1);
    for (int i = sT0; i < kSubframe; ++i)
        h[i] = add(h[i], mult(h[i - sT0], sSharp15));

    int16_t dn[kSubframe];
    CorrelateWithImpulse(h, x, dn);
    int16_t sign[kSubframe];
    for (int i = 0; i < kSubframe; ++i) {
        if (dn[i] >= 0) {
            sign[i] = kMax16;
        } else {
            sign[i] = kMin16;
            // dn becomes a magnitude and the sign is kept apart; Correlate needs these signs, so
            // it must come after this loop.
            dn[i] = negate(dn[i]);
        }
    }
    TCorrelations rr;
    Correlate(h, sign, rr);

    TSearch search;
    search.dn = dn;
    search.rr = &rr;
    int16_t sBestSq = -1;
    int16_t sBestAlp = 1;
    int16_t best[4] = {0, 1, 2, 3};  // positions on tracks 0, 1, 2 and 3/4
    for (int iTrack = 3; iTrack < 5; ++iTrack) {
        int16_t sq;
        int16_t alp;
        int16_t pos[4];
        // Tracks 2 and 3/4 first, then 0 and 1.
        DepthFirst(search, 2, iTrack, 0, 1, sq, alp, pos);
        if (Better(sq, alp, sBestSq, sBestAlp)) {
            sBestSq = sq;
            sBestAlp = alp;
            // pos follows the track order of the call, here 2, 3/4, 0, 1, whereas best[k] is the
            // pulse of track k.
            best[2] = pos[0];
            best[3] = pos[1];
            best[0] = pos[2];
            best[1] = pos[3];
        }
        // Tracks 3/4 and 0 first, then 1 and 2.
        DepthFirst(search, iTrack, 0, 1, 2, sq, alp, pos);
        if (Better(sq, alp, sBestSq, sBestAlp)) {
            sBestSq = sq;
            sBestAlp = alp;
            best[3] = pos[0];
            best[0] = pos[1];
            best[1] = pos[2];
            best[2] = pos[3];
        }
    }

    std::memset(code, 0, sizeof(int16_t) * kSubframe);
    std::memset(y, 0, sizeof(int16_t) * kSubframe);
    sSigns = 0;
    for (int k = 0; k < 4; ++k) {
        const int16_t p = best[k];
        const bool bPositive = sign[p] > 0;
        // Gives 8191 or -8192, the same pulse values the decoder writes.
        code[p] = shr(sign[p], 2);
        for (int i = p, j = 0; i < kSubframe; ++i, ++j)
            y[i] = bPositive ? add(y[i], h[j]) : sub(y[i], h[j]);
        if (bPositive)
            sSigns = static_cast<int16_t>(sSigns | (1 << k));
    }
    // 6554 is about 1/5 in Q15. Position 34 gives i3 = 6 with 34 - 33 = 1 left over, so the word
    // is 2 * 6 + 1 = 13; the lowest bit tells track 4 from track 3.
    const int16_t i3 = mult(best[3], 6554);
    const int16_t sTrack3 = add(shl(i3, 1), sub(best[3], add(static_cast<int16_t>(i3 * 5), 3)));
    // Three bits each for tracks 0 to 2 and four for the last. Positions 10, 6, 2, 34 give 2 + 8 +
    // 0 + 13 * 512 = 6666.
    const int16_t sIndex = static_cast<int16_t>(mult(best[0], 6554) + (mult(best[1], 6554) << 3) +
                                                (mult(best[2], 6554) << 6) + (sTrack3 << 9));

    // Comes last because y already holds the sharpening through h.
    for (int i = sT0; i < kSubframe; ++i)
        code[i] = add(code[i], mult(code[i - sT0], sSharp15));
    return sIndex;
}

} // namespace VoiceEngine::G729
