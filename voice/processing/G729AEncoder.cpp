/*
 * Codes speech by analysis and synthesis. Encode splits a call's 160 samples into two frames;
 * G729AEncodeFrame filters each into the end of the speech history, EncodeFrame turns the history
 * into parameter words, and these are packed into bytes. EncodeFrame also rebuilds the excitation
 * from the quantised values, as a decoder would, and all prediction for the next subframe starts
 * from that. The state therefore has to see every frame once and in order, and Init must succeed
 * before Encode.
 */
#include "voice/processing/G729AEncoder.h"

#include "voice/processing/G729ACodebook.h"
#include "voice/processing/G729AGainQuantiser.h"
#include "voice/processing/G729ALpc.h"
#include "voice/processing/G729APitch.h"
#include "voice/processing/G729BasicOps.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace VoiceEngine {

using namespace G729;

namespace {

constexpr int kPastExcitation = kPitchMax + kInterpolationLength;
// The frame occupies samples 120 to 199 while new ones arrive at 160 to 239, so the last 40 are
// look-ahead for the LP analysis.
constexpr int kSpeechStart = 120;   // the frame being coded within oldSpeech
constexpr int kNewSpeech = 160;     // where the new samples go
// Pitch gains are in Q14: the sharpening limits are 0.2 and 0.794, and the taming gain below is
// 0.95.
constexpr int16_t kSharpMin = 3277;
constexpr int16_t kSharpMax = 13017;
constexpr int16_t kGamma = 24576;   // perceptual weighting, 0.75
constexpr int16_t kTamingGain = 15564;
// 60000 times the 0x4000 (1.0) that each error entry starts from.
constexpr int32_t kTamingThreshold = 983040000;
constexpr int16_t kLsfReset[kOrder] = {2339, 4679, 7018, 9358, 11698, 14037, 16377, 18717, 21056, 23396};
constexpr int16_t kLspReset[kOrder] = {30000, 26000, 21000, 15000, 8000, 0, -8000, -15000, -21000, -26000};

// The 140 Hz high-pass with the input halved, Q12 coefficients.
void PreProcess(THighPassMemory& m, int16_t* signal, int iLength)
{
    // The halving is part of b, and b sums to zero, so a constant offset in the input is removed.
    // The feedback terms a[1] and a[2] are added, not subtracted.
    static constexpr int16_t b[3] = {1899, -3798, 1899};
    static constexpr int16_t a[3] = {4096, 7807, -3733};
    HighPass(m, b, a, 3, 0, signal, iLength);
}

// Zones of 40 delays for the excitation-error memory.
int16_t Zone(int iDelay)
{
    return static_cast<int16_t>(iDelay / 40);
}

// Whether the pitch gain must be held below 1 for this delay.
bool NeedsTaming(const int32_t excErr[4], int16_t sT0, int16_t sFrac)
{
    // Takes the largest error of the zones the delay can draw on, with a positive fraction rounded
    // up. Delay 100 gives the range 50 to 108, so zones 1 and 2 are searched.
    const int16_t t1 = sFrac > 0 ? add(sT0, 1) : sT0;
    int16_t i = sub(t1, kSubframe + 10);
    if (i < 0)
        i = 0;
    const int16_t z1 = Zone(i);
    const int16_t z2 = Zone(add(t1, 10 - 2));
    int32_t lMax = -1;
    for (int z = z2; z >= z1; --z)
        if (L_sub(excErr[z], lMax) > 0)
            lMax = excErr[z];
    return L_sub(lMax, kTamingThreshold) > 0;
}

// One pass through the pitch loop: 1 + gain · error, with 1.0 as 0x4000. The shift makes up for a
// Q14 gain in a Q15 product. An error of 1.0 at gain 1.0 becomes 2.0.
int32_t GrowError(int32_t lErr, int16_t sGainPitch)
{
    int16_t hi;
    int16_t lo;
    L_Extract(lErr, hi, lo);
    return L_add(0x00004000, L_shl(Mpy_32_16(hi, lo, sGainPitch), 1));
}

// Records the worst error the new subframe can carry. A delay under 40 repeats samples of the
// subframe itself, so the growth is applied twice. The old zones must be read before the shift,
// which runs downwards so that no entry is overwritten before it is copied.
void UpdateTaming(int32_t excErr[4], int16_t sGainPitch, int16_t sT0)
{
    int32_t lWorst = -1;
    const int16_t n = sub(sT0, kSubframe);
    if (n < 0) {
        int32_t L = GrowError(excErr[0], sGainPitch);
        if (L_sub(L, lWorst) > 0)
            lWorst = L;
        L = GrowError(L, sGainPitch);
        if (L_sub(L, lWorst) > 0)
            lWorst = L;
    } else {
        for (int z = Zone(n); z <= Zone(sub(sT0, 1)); ++z) {
            const int32_t L = GrowError(excErr[z], sGainPitch);
            if (L_sub(L, lWorst) > 0)
                lWorst = L;
        }
    }
    for (int i = 3; i >= 1; --i)
        excErr[i] = excErr[i - 1];
    excErr[0] = lWorst;
}

// Fills s.params from the speech history and moves the histories one frame on. Spectrum and
// open-loop pitch are found once per frame; delays, codes and gains once per subframe, the second
// building on the first's finished excitation.
void EncodeFrame(G729AEncoderState& s)
{
    int16_t* speech = s.oldSpeech + kSpeechStart;
    int16_t* wsp = s.oldWsp + kPitchMax;
    int16_t* exc = s.oldExc + kPastExcitation;

    // LP analysis, quantisation and interpolation.
    int16_t aq[2 * (kOrder + 1)];
    int16_t ap[2 * (kOrder + 1)];
    {
        int16_t rHigh[kOrder + 1];
        int16_t rLow[kOrder + 1];
        Autocorrelation(s.oldSpeech, rHigh, rLow);
        LagWindow(rHigh, rLow);
        int16_t a[kOrder + 1];
        Levinson(rHigh, rLow, a, s.oldA);
        int16_t lspNew[kOrder];
        LpToLsp(a, lspNew, s.lspOld);
        int16_t lspNewQ[kOrder];
        QuantiseLsp(lspNew, lspNewQ, s.params, s.freqPrev);
        // Needs the previous frame's quantised LSP, so the state is overwritten only afterwards.
        InterpolateLp(s.lspOldQ, lspNewQ, aq);
        WeightLp(aq, kGamma, ap);
        WeightLp(aq + kOrder + 1, kGamma, ap + kOrder + 1);
        std::memcpy(s.lspOld, lspNew, sizeof(lspNew));
        std::memcpy(s.lspOldQ, lspNewQ, sizeof(lspNewQ));
    }

    // Residual and weighted speech, open-loop pitch.
    for (int iSub = 0; iSub < 2; ++iSub) {
        const int iStart = iSub * kSubframe;
        Residual(aq + iSub * (kOrder + 1), speech + iStart, exc + iStart, kSubframe);
        const int16_t* pAp = ap + iSub * (kOrder + 1);
        // ap1 is the weighted filter times (1 - 0.7 z^-1), cut off after order 10. Synthesis
        // through it also low-passes the weighted speech used for the open-loop search.
        int16_t ap1[kOrder + 1];
        ap1[0] = 4096;
        for (int i = 1; i <= kOrder; ++i)
            ap1[i] = sub(pAp[i], mult(pAp[i - 1], 22938));
        Synthesis(ap1, exc + iStart, wsp + iStart, kSubframe, s.memW, true);
    }
    const int16_t sTop = OpenLoopPitch(wsp);
    // The search window is seven delays wide and is moved, not shortened, at the limits: an
    // open-loop delay of 21 gives 20 to 26.
    int16_t sT0Min = sub(sTop, 3);
    if (sT0Min < 20)
        sT0Min = 20;
    int16_t sT0Max = add(sT0Min, 6);
    if (sT0Max > kPitchMax) {
        sT0Max = kPitchMax;
        sT0Min = kPitchMax - 6;
    }

    // The first two words belong to QuantiseLsp.
    int16_t* pWord = s.params + 2;
    for (int iSub = 0; iSub < 2; ++iSub) {
        const int iStart = iSub * kSubframe;
        const int16_t* pAp = ap + iSub * (kOrder + 1);

        // A unit impulse in Q12, filtered in place to give the impulse response. zero stays zero
        // because the memory isn't updated, and is used again for y1.
        int16_t h1[kSubframe] = {4096};
        int16_t zero[kOrder] = {};
        Synthesis(pAp, h1, h1, kSubframe, zero, false);
        int16_t xn[kSubframe];
        // At this point exc still holds the LP residual, so the target must be computed before
        // ClosedLoopPitch puts the adaptive vector there.
        Synthesis(pAp, exc + iStart, xn, kSubframe, s.memW0, false);

        int16_t sFrac;
        const int16_t sT0 = ClosedLoopPitch(exc + iStart, xn, h1, sT0Min, sT0Max, iSub == 0, sFrac);
        // Delays up to 85 carry a fraction: 60 and 1/3 gives 180 - 58 + 1 = 123. Longer ones are
        // sent whole: 100 gives 212.
        if (iSub == 0) {
            *pWord++ = sT0 <= 85 ? add(sub(static_cast<int16_t>(3 * sT0), 58), sFrac) : add(sT0, 112);
            *pWord = G729PitchParity(pWord[-1]);
            ++pWord;
            // The second delay is sent relative to this window, which follows from the first delay
            // alone. After 60 the window is 55 to 64, and 58 with fraction -1 is sent as 3·3 + 2 -
            // 1 = 10.
            sT0Min = sub(sT0, 5);
            if (sT0Min < 20)
                sT0Min = 20;
            sT0Max = add(sT0Min, 9);
            if (sT0Max > kPitchMax) {
                sT0Max = kPitchMax;
                sT0Min = kPitchMax - 9;
            }
        } else {
            *pWord++ = add(add(static_cast<int16_t>(3 * sub(sT0, sT0Min)), 2), sFrac);
        }

        int16_t y1[kSubframe];
        Synthesis(pAp, exc + iStart, y1, kSubframe, zero, false);
        int16_t pitchCoeff[4];
        int16_t sGainPitch = PitchGain(xn, y1, pitchCoeff);
        // The flag goes on to QuantiseGains as well, since the quantised gain replaces the one
        // capped here.
        const bool bTaming = NeedsTaming(s.excErr, sT0, sFrac);
        if (bTaming && sGainPitch > kTamingGain)
            sGainPitch = kTamingGain;
        int16_t xn2[kSubframe];
        for (int i = 0; i < kSubframe; ++i)
            xn2[i] = sub(xn[i], extract_h(L_shl(L_mult(y1[i], sGainPitch), 1)));

        int16_t code[kSubframe];
        int16_t y2[kSubframe];
        int16_t sSigns;
        *pWord++ = SearchCodebook(xn2, h1, sT0, s.sharp, code, y2, sSigns);
        *pWord++ = sSigns;

        int16_t sGainCode;
        *pWord++ = QuantiseGains(code, xn, y1, y2, pitchCoeff, bTaming, s.pastQuaEn, sGainPitch, sGainCode);

        // Set only after the codebook search, which needs the previous subframe's value.
        s.sharp = sGainPitch;
        if (s.sharp > kSharpMax)
            s.sharp = kSharpMax;
        if (s.sharp < kSharpMin)
            s.sharp = kSharpMin;
        for (int i = 0; i < kSubframe; ++i) {
            // Both products are in Q15, with the code gain in Q1; the shift brings the sum to the
            // upper word for rounding.
            int32_t L = L_mult(exc[iStart + i], sGainPitch);
            L = L_mac(L, code[i], sGainCode);
            exc[iStart + i] = round_s(L_shl(L, 1));
        }
        UpdateTaming(s.excErr, sGainPitch, sT0);
        // The last ten samples of the weighted coding error become the filter memory for the next
        // target.
        for (int i = kSubframe - kOrder, j = 0; i < kSubframe; ++i, ++j) {
            const int16_t sPitch = extract_h(L_shl(L_mult(y1[i], sGainPitch), 1));
            const int16_t sCode = extract_h(L_shl(L_mult(y2[i], sGainCode), 2));
            s.memW0[j] = sub(xn[i], add(sPitch, sCode));
        }
    }

    // The look-ahead becomes the start of the next frame. The ranges may overlap, hence memmove.
    std::memmove(s.oldSpeech, s.oldSpeech + kFrame, sizeof(int16_t) * (240 - kFrame));
    std::memmove(s.oldWsp, s.oldWsp + kFrame, sizeof(int16_t) * kPitchMax);
    std::memmove(s.oldExc, s.oldExc + kFrame, sizeof(int16_t) * kPastExcitation);
}

} // namespace

// Clears everything, then sets the values that must not start at zero. The size and marker are
// what make Valid() true.
void G729AEncoderState::Reset()
{
    *this = G729AEncoderState {};
    iSize = static_cast<int32_t>(sizeof(G729AEncoderState));
    uiMarker = kG729EncoderMarker;
    for (auto& row : freqPrev)
        std::memcpy(row, kLsfReset, sizeof(row));
    for (int16_t& e : pastQuaEn)
        e = -14336;
    std::memcpy(lspOld, kLspReset, sizeof(lspOld));
    std::memcpy(lspOldQ, kLspReset, sizeof(lspOldQ));
    sharp = kSharpMin;
    oldA[0] = 4096;
    for (int32_t& e : excErr)
        e = 0x4000;
}

bool G729AEncodeFrame(G729AEncoderState* pState, const int16_t* pSamples, uint8_t* pFrame)
{
    // All checks come before the first write, so a refused call leaves the state as it was.
    if (!pState || !pSamples || !pFrame || !pState->Valid())
        return false;
    G729AEncoderState& s = *pState;
    std::memcpy(s.oldSpeech + kNewSpeech, pSamples, sizeof(int16_t) * kFrame);
    PreProcess(s.preFilter, s.oldSpeech + kNewSpeech, kFrame);
    EncodeFrame(s);
    WriteG729SpeechFrame(s.params, pFrame);
    return true;
}

bool G729AEncoder::Init()
{
    Free();
    // aligned_alloc wants a size that is a multiple of the alignment, so 1000 bytes would become
    // 1024.
    void* p = std::aligned_alloc(32, (sizeof(G729AEncoderState) + 31) / 32 * 32);
    if (!p)
        return false;
    m_pState = new (p) G729AEncoderState;
    m_pState->Reset();
    return true;
}

void G729AEncoder::Free()
{
    if (!m_pState)
        return;
    // Storage from aligned_alloc must go back through free, so the destructor is called by hand.
    m_pState->~G729AEncoderState();
    std::free(m_pState);
    m_pState = nullptr;
}

bool G729AEncoder::Encode(const int16_t* pSamples, uint16_t& usSamples, uint8_t* pBytes, uint16_t& usBytes)
{
    if (usSamples != kSamplesPerCall || !m_pState) {
        usBytes = 0;
        return false;
    }
    usBytes = 0;
    usSamples = 0;
    // The counts grow only after a coded frame. Null pointers are passed on as null, without an
    // offset, for G729AEncodeFrame to refuse.
    for (int i = 0; i < kSamplesPerCall; i += kG729FrameSamples) {
        if (!G729AEncodeFrame(m_pState, pSamples ? pSamples + i : nullptr, pBytes ? pBytes + usBytes : nullptr))
            return false;
        usBytes = static_cast<uint16_t>(usBytes + kG729SpeechFrameBytes);
        usSamples = static_cast<uint16_t>(usSamples + kG729FrameSamples);
    }
    return true;
}

} // namespace VoiceEngine
