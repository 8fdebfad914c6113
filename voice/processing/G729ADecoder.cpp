/*
 * Decodes payloads of speech and SID frames into 80 samples per frame. Decode checks the capacity,
 * cuts the payload and hands each frame to G729ADecodeFrame, which reads the parameter words and
 * lets DecodeSpeech or DecodeSid write the excitation and run it through the synthesis filter; the
 * post filter and post processing then fill the output. Both frame types share one state holding
 * past excitation, LSPs, predictor memories and the last delay, so frames must be decoded in the
 * order they were sent. Init has to succeed before Decode can return samples.
 */
#include "voice/processing/G729ADecoder.h"

#include "voice/processing/G729AComfortNoise.h"
#include "voice/processing/G729ADsp.h"
#include "voice/processing/G729APostFilter.h"
#include "voice/processing/G729BasicOps.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace VoiceEngine {

using namespace G729;

namespace {

// The current frame's excitation starts this many samples into oldExc, behind the past needed for
// the longest delay and the interpolation.
constexpr int kPastExcitation = kPitchMax + kInterpolationLength;
constexpr int16_t kSharpMin = 3277;
constexpr int16_t kSharpMax = 13017;
constexpr int16_t kG729ADecoderInitialSeed = 11111;
constexpr int16_t kLsfReset[kOrder] = {2339, 4679, 7018, 9358, 11698, 14037, 16377, 18717, 21056, 23396};
constexpr int16_t kLspReset[kOrder] = {30000, 26000, 21000, 15000, 8000, 0, -8000, -15000, -21000, -26000};
constexpr int16_t kSidLspReset[kOrder] = {31441, 27566, 21458, 13612, 4663, -4663, -13612, -21458, -27566, -31441};

// Pitch delay and fraction of a subframe from its index; subframe 2 is
// relative to subframe 1's delay sT1.
void DecodeDelay(int16_t sIndex, bool bFirst, int16_t sT1, int16_t& sT0, int16_t& sFrac)
{
    if (bFirst) {
        if (sIndex < 197) {
            // 10923 is a third in Q15. Index 100 gives 34 + 19 = 53 with fraction 100 - 159 + 58 =
            // -1, that is 52 2/3; from index 197 on delays are whole.
            sT0 = add(mult(add(sIndex, 2), 10923), 19);
            sFrac = add(sub(sIndex, static_cast<int16_t>(3 * sT0)), 58);
        } else {
            sT0 = sub(sIndex, 112);
            sFrac = 0;
        }
        return;
    }
    // The window of ten delays around sT1 is moved, not cut, when it would leave 20..kPitchMax.
    int16_t sMin = sub(sT1, 5);
    if (sMin < 20)
        sMin = 20;
    if (add(sMin, 9) > kPitchMax)
        sMin = kPitchMax - 9;
    // Index 7 gives q = 2 and fraction -1; index 0 gives q = -1 and fraction 1, just below the
    // window.
    const int16_t q = sub(mult(add(sIndex, 2), 10923), 1);
    sT0 = add(q, sMin);
    sFrac = sub(sub(sIndex, 2), static_cast<int16_t>(3 * q));
}

// The four signed pulses of the algebraic code.
void DecodeCode(int16_t sPositions, int16_t sSigns, int16_t code[kSubframe])
{
    // Reverses the packing of SearchCodebook: 6666 gives positions 10, 6, 2 and 34. The masks keep
    // any word within 0..39.
    int16_t pos[4];
    pos[0] = static_cast<int16_t>(5 * (sPositions & 7));
    pos[1] = static_cast<int16_t>(5 * ((sPositions >> 3) & 7) + 1);
    pos[2] = static_cast<int16_t>(5 * ((sPositions >> 6) & 7) + 2);
    pos[3] = static_cast<int16_t>(5 * ((sPositions >> 10) & 7) + ((sPositions >> 9) & 1) + 3);
    std::memset(code, 0, sizeof(int16_t) * kSubframe);
    for (int j = 0; j < 4; ++j)
        code[pos[j]] = ((sSigns >> j) & 1) != 0 ? 8191 : -8192;
}

// Pitch and code gains from the gain word, updating the energy predictor.
void DecodeGains(int16_t sWord, const int16_t code[kSubframe], int16_t pastQuaEn[4], int16_t& sGainPitch,
                 int16_t& sGainCode)
{
    const int16_t i1 = kGainInverseMap1[(sWord >> 4) & 7];
    const int16_t i2 = kGainInverseMap2[sWord & 15];
    sGainPitch = add(kGainCodebook1[i1][0], kGainCodebook2[i2][0]);
    int16_t sGcode0;
    int16_t sExpGcode0;
    // Needs the predictor memory from before this subframe, so GainUpdate must follow it.
    GainPredict(pastQuaEn, code, sGcode0, sExpGcode0);
    const int32_t lGbk12 = L_add(kGainCodebook1[i1][1], kGainCodebook2[i2][1]);
    sGainCode = CodeGain(lGbk12, sGcode0, sExpGcode0);
    GainUpdate(pastQuaEn, lGbk12);
}

// The subframe's excitation through 1/A(z); on overflow the whole past
// excitation is scaled down by 4 and the synthesis done again.
void Synthesise(G729ADecoderState& s, const int16_t* a, int iStart)
{
    int16_t* exc = s.oldExc + kPastExcitation + iStart;
    int16_t* synth = s.synthBuf + kOrder + iStart;
    // A global flag raised by the saturating operations; cleared first so that it reports on this
    // run alone.
    g_bOverflow = false;
    Synthesis(a, exc, synth, kSubframe, s.synthMem, false);
    if (g_bOverflow) {
        // Covers the history and the current subframe alike, so later predictions see one common
        // scale.
        for (int16_t& x : s.oldExc)
            x = shr(x, 2);
        Synthesis(a, exc, synth, kSubframe, s.synthMem, true);
    } else {
        std::memcpy(s.synthMem, synth + kSubframe - kOrder, sizeof(s.synthMem));
    }
}

void DecodeSpeech(G729ADecoderState& s, int16_t az[2 * (kOrder + 1)], int16_t t2[2])
{
    const int16_t* p = s.params;
    // Seed and count are reset together, so that the next silence starts at the first cached
    // Gaussian vector.
    s.cngSeed = kG729ADecoderInitialSeed;
    s.gaussCount = 0;

    int16_t vector[kOrder];
    // Bit 7 selects the predictor and the low 7 bits the row: 213 gives mode 1 and row 85.
    // Likewise p[1] = 341 gives rows 10 and 21.
    const int16_t sMode = static_cast<int16_t>((p[0] >> 7) & 1);
    const int16_t* c1 = kLspCodebook1[p[0] & 127];
    const int16_t* c2Low = kLspCodebook2[(p[1] >> 5) & 31];
    const int16_t* c2High = kLspCodebook2[p[1] & 31];
    for (int j = 0; j < kOrder / 2; ++j)
        vector[j] = add(c1[j], c2Low[j]);
    for (int j = kOrder / 2; j < kOrder; ++j)
        vector[j] = add(c1[j], c2High[j]);
    LspExpand(vector, 10);
    LspExpand(vector, 5);
    int16_t lsf[kOrder];
    // Must read freqPrev before LspPushMemory moves it on.
    LspCompose(vector, lsf, kMaPredictor[sMode], s.freqPrev, kMaPredictorSum[sMode]);
    LspPushMemory(vector, s.freqPrev);
    LspStabilise(lsf);
    int16_t lspNew[kOrder];
    LsfToLsp(lsf, lspNew);
    InterpolateLp(s.lspOld, lspNew, az);
    std::memcpy(s.lspOld, lspNew, sizeof(lspNew));

    // Kept outside the loop because the second delay is coded relative to the first.
    int16_t sT0 = 0;
    for (int iSub = 0; iSub < 2; ++iSub) {
        const int iStart = iSub * kSubframe;
        const int16_t* w = p + (iSub == 0 ? 2 : 7);  // delay, [parity,] positions, signs, gains
        int16_t sFrac = 0;
        // G729ADecodeFrame has turned p[3] into an error flag. On a parity error the last delay is
        // reused, and the stored one grows by 1 up to kPitchMax.
        if (iSub == 0 && p[3] != 0) {
            sT0 = s.oldT0;
            sFrac = 0;
            s.oldT0 = add(s.oldT0, 1);
            if (s.oldT0 > kPitchMax)
                s.oldT0 = kPitchMax;
        } else {
            // sT0 is passed twice; the base delay goes in by value, so writing the result does not
            // disturb it.
            DecodeDelay(w[0], iSub == 0, sT0, sT0, sFrac);
            s.oldT0 = sT0;
        }
        t2[iSub] = sT0;
        int16_t* exc = s.oldExc + kPastExcitation + iStart;
        PredictAdaptive(exc, sT0, sFrac, kSubframe);

        const int16_t* pCode = iSub == 0 ? p + 4 : p + 8;
        int16_t code[kSubframe];
        DecodeCode(pCode[0], pCode[1], code);
        // Uses the sharpening left by the previous subframe, so it must run before the update
        // below. The shift turns Q14 into Q15.
        const int16_t sSharp2 = shl(s.sharp, 1);
        for (int i = sT0; i < kSubframe; ++i)
            code[i] = add(code[i], mult(code[i - sT0], sSharp2));

        DecodeGains(pCode[2], code, s.pastQuaEn, s.gainPitch, s.gainCode);
        s.sharp = s.gainPitch;
        if (s.sharp > kSharpMax)
            s.sharp = kSharpMax;
        if (s.sharp < kSharpMin)
            s.sharp = kSharpMin;
        // Pitch gain is Q14: with no code part, a gain of 16384 takes a sample of 1000 to
        // 32768000, doubled to 65536000, and rounds back to 1000.
        for (int i = 0; i < kSubframe; ++i) {
            int32_t L = L_mult(exc[i], s.gainPitch);
            L = L_mac(L, code[i], s.gainCode);
            exc[i] = round_s(L_shl(L, 1));
        }
        Synthesise(s, az + iSub * (kOrder + 1), iStart);
    }
}

void DecodeSid(G729ADecoderState& s, int16_t az[2 * (kOrder + 1)], int16_t t2[2])
{
    DecodeSidLsp(s.params, s.freqPrev, s.lspSid);
    s.sidGain = kSidGain[s.params[3]];
    // The first SID frame after speech sets the gain at once; later ones move it by an eighth: 800
    // towards 1600 gives 700 + 200 = 900.
    if (s.pastFrameType == static_cast<int16_t>(EG729FrameType::Speech))
        s.cngGain = s.sidGain;
    else
        s.cngGain = add(mult_r(s.cngGain, 28672), mult_r(s.sidGain, 4096));
    // Fills both subframes before any synthesis, unlike speech, where the two alternate.
    ComfortNoiseExcitation(s.cngGain, s.oldExc + kPastExcitation, s.cngSeed, s.gaussCount);
    InterpolateLp(s.lspOld, s.lspSid, az);
    std::memcpy(s.lspOld, s.lspSid, sizeof(s.lspOld));
    for (int iSub = 0; iSub < 2; ++iSub) {
        Synthesise(s, az + iSub * (kOrder + 1), iSub * kSubframe);
        t2[iSub] = s.oldT0;
    }
    // The next speech frame then starts with the weakest sharpening.
    s.sharp = kSharpMin;
}

} // namespace

void G729ADecoderState::Reset()
{
    *this = G729ADecoderState {};
    // Set after the assignment above, which replaces the whole object.
    iSize = static_cast<int32_t>(sizeof(G729ADecoderState));
    uiMarker = kG729DecoderMarker;
    for (auto& row : freqPrev)
        std::memcpy(row, kLsfReset, sizeof(row));
    std::memcpy(lspOld, kLspReset, sizeof(lspOld));
    std::memcpy(lspSid, kSidLspReset, sizeof(lspSid));
    cngSeed = kG729ADecoderInitialSeed;
    agcGain = 4096;
    sharp = kSharpMin;
    // Makes a SID frame that arrives first take its gain unsmoothed.
    pastFrameType = static_cast<int16_t>(EG729FrameType::Speech);
    // Stands in as the last delay if the first frame is a SID frame or fails its parity.
    oldT0 = 60;
    for (int16_t& e : pastQuaEn)
        e = -14336;
}

bool G729ADecodeFrame(G729ADecoderState* pState, const uint8_t* pFrame, EG729FrameType eType, int16_t* pOut)
{
    if (!pState || !pFrame || !pOut || !pState->Valid())
        return false;
    G729ADecoderState& s = *pState;
    s.frameType = static_cast<int16_t>(eType);
    if (eType == EG729FrameType::Speech) {
        ReadG729SpeechFrame(pFrame, s.params);
        // 0 when the received parity bit matches the one computed from P1, 1 when it does not.
        s.params[3] = static_cast<int16_t>((G729PitchParity(s.params[2]) + s.params[3]) & 1);
    } else {
        ReadG729SidFrame(pFrame, s.params);
    }
    // Keeps the last kOrder output samples of the previous frame in front of the new ones, so it
    // must precede the synthesis.
    std::memmove(s.synthBuf, s.synthBuf + kFrame, sizeof(int16_t) * kOrder);

    int16_t az[2 * (kOrder + 1)];
    int16_t t2[2];
    if (eType == EG729FrameType::Speech)
        DecodeSpeech(s, az, t2);
    else
        DecodeSid(s, az, t2);
    s.pastFrameType = s.frameType;
    // The kept history is longer than a frame, so source and target overlap and memcpy would not
    // do.
    std::memmove(s.oldExc, s.oldExc + kFrame, sizeof(int16_t) * kPastExcitation);

    PostFilter(s, az, t2, eType == EG729FrameType::Speech, pOut);
    PostProcess(s, pOut);
    return true;
}

bool G729ADecoder::Init()
{
    // A repeated Init releases the earlier state first.
    Free();
    // aligned_alloc wants a multiple of the alignment, so the size is rounded up: 100 would become
    // 128.
    void* p = std::aligned_alloc(32, (sizeof(G729ADecoderState) + 31) / 32 * 32);
    if (!p)
        return false;
    m_pState = new (p) G729ADecoderState;
    m_pState->Reset();
    return true;
}

void G729ADecoder::Free()
{
    if (!m_pState)
        return;
    // Counterpart of the placement new in Init: destructor first, then free, never delete.
    m_pState->~G729ADecoderState();
    std::free(m_pState);
    m_pState = nullptr;
}

bool G729ADecoder::Decode(const uint8_t* pPayload, uint16_t usLength, int16_t* pSamples, uint16_t usCapacity,
                          uint16_t& usCount)
{
    usCount = 0;
    // An empty payload may come with null pointers and succeeds with a count of 0.
    if (!m_pState || (usLength > 0 && (!pPayload || !pSamples)))
        return false;
    bool bWhole = false;
    // Checked before anything is decoded, so a short buffer leaves state and output untouched: 22
    // bytes make 3 frames and need 240 samples.
    if (CG729PayloadCutter::CountFrames(usLength, bWhole) * kG729FrameSamples > usCapacity)
        return false;
    CG729PayloadCutter cutter(pPayload, usLength);
    for (;;) {
        EG729FrameType eType {};
        const uint8_t* pFrame = nullptr;
        const CG729PayloadCutter::EStep eStep = cutter.Next(eType, pFrame);
        if (eStep == CG729PayloadCutter::EStep::End)
            return true;
        // The frames before the stray byte have been decoded already, and usCount still reports
        // their samples.
        if (eStep == CG729PayloadCutter::EStep::TrailingByte)
            return false;
        if (!G729ADecodeFrame(m_pState, pFrame, eType, pSamples + usCount))
            return false;
        // Advances only after a decoded frame; the capacity check keeps the sum within 16 bits.
        usCount = static_cast<uint16_t>(usCount + kG729FrameSamples);
    }
}

} // namespace VoiceEngine
