#include "voice/processing/G729ADecoder.h"

#include "voice/processing/G729AComfortNoise.h"
#include "voice/processing/G729ATestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace VoiceEngine {
namespace {

using namespace G729Test;

std::vector<int16_t> OwnDecode(const std::vector<std::vector<uint8_t>>& frames)
{
    G729ADecoder decoder;
    EXPECT_TRUE(decoder.Init());
    std::vector<int16_t> out;
    for (const auto& frame : frames) {
        int16_t pcm[80];
        uint16_t usCount = 0;
        EXPECT_TRUE(decoder.Decode(frame.data(), static_cast<uint16_t>(frame.size()), pcm, 80, usCount));
        out.insert(out.end(), pcm, pcm + usCount);
    }
    return out;
}

// A SID frame: L0, L1, L2, gain index and the fill bit.
std::vector<uint8_t> SidFrame(int iL0, int iL1, int iL2, int iGain, int iFill = 0)
{
    const unsigned uiBits = unsigned(iL0) << 15 | unsigned(iL1) << 10 | unsigned(iL2) << 6 | unsigned(iGain) << 1 | unsigned(iFill);
    return {static_cast<uint8_t>(uiBits >> 8), static_cast<uint8_t>(uiBits)};
}

std::vector<uint8_t> SpeechFrame(const int16_t params[kG729SpeechParams])
{
    std::vector<uint8_t> frame(10);
    WriteG729SpeechFrame(params, frame.data());
    return frame;
}

TEST(G729ADecoderTest, PayloadCutting)
{
    struct
    {
        uint16_t usBytes;
        uint16_t usCapacity;
        uint16_t usSamples;
        bool bResult;
    } const cases[] = {
        {20, 320, 160, true}, {22, 320, 240, true}, {12, 320, 160, true}, {11, 320, 80, false},
        {1, 320, 0, false},   {0, 320, 0, true},    {25, 400, 320, false}, {20, 159, 0, false},
    };
    const auto stream = ReferenceEncode(SpeechFixture());
    for (const auto& c : cases) {
        G729ADecoder decoder;
        ASSERT_TRUE(decoder.Init());
        std::vector<int16_t> out(c.usCapacity + 8, 0x5A5A);
        uint16_t usCount = 999;
        EXPECT_EQ(decoder.Decode(stream.data() + 100, c.usBytes, out.data(), c.usCapacity, usCount), c.bResult)
            << c.usBytes << " bytes";
        EXPECT_EQ(usCount, c.usSamples) << c.usBytes << " bytes";
        for (size_t i = usCount; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0x5A5A) << c.usBytes << " bytes, sample " << i;
    }
}

TEST(G729ADecoderTest, PayloadFramesDecodeAsSingleFrames)
{
    // 12 bytes: one speech frame, then comfort noise for the SID frame.
    const auto stream = ReferenceEncode(SpeechFixture());
    std::vector<uint8_t> payload(stream.begin(), stream.begin() + 10);
    const auto sid = SidFrame(1, 7, 3, 12);
    payload.insert(payload.end(), sid.begin(), sid.end());
    G729ADecoder decoder;
    ASSERT_TRUE(decoder.Init());
    int16_t joined[160];
    uint16_t usCount = 0;
    ASSERT_TRUE(decoder.Decode(payload.data(), 12, joined, 160, usCount));
    EXPECT_EQ(std::vector<int16_t>(joined, joined + 160),
              OwnDecode({std::vector<uint8_t>(stream.begin(), stream.begin() + 10), sid}));
}

TEST(G729ADecoderTest, RefusesWithoutStateOrPointers)
{
    G729ADecoder decoder;
    const uint8_t payload[10] = {};
    int16_t out[80];
    uint16_t usCount = 7;
    EXPECT_FALSE(decoder.Decode(payload, 10, out, 80, usCount));
    EXPECT_EQ(usCount, 0);
    G729ADecoderState state;
    state.Reset();
    EXPECT_FALSE(G729ADecodeFrame(&state, nullptr, EG729FrameType::Speech, out));
    EXPECT_FALSE(G729ADecodeFrame(&state, payload, EG729FrameType::Speech, nullptr));
    state.uiMarker = 0xECD729;
    EXPECT_FALSE(G729ADecodeFrame(&state, payload, EG729FrameType::Speech, out));
    state.uiMarker = kG729DecoderMarker;
    state.iSize = 0;
    EXPECT_FALSE(G729ADecodeFrame(&state, payload, EG729FrameType::Speech, out));
}

// bcg729 follows the standard's steps in its own fixed-point design, not the
// standard's arithmetic: it rounds the MA prediction of the LSF where the
// standard truncates, sorts them fully and checks its low limit on the
// second one, computes the LSP with a polynomial cosine instead of the
// interpolated table, predicts the code gain with a polynomial log2 and 2^x,
// saturates the synthesis instead of scaling the past excitation down and
// redoing it, and uses its own square roots and divisions in the
// post-filter. Its samples part from ours from the first frame by a few
// units; the bounds below hold the two close.
TEST(G729ADecoderTest, SpeechCloseToReference)
{
    struct
    {
        const char* pszName;
        std::vector<int16_t> samples;
        double dMinSnr;
    } const signals[] = {
        {"speech", SpeechFixture(), 33},
        {"tone", Tone(1000, 10000, 8000), 28},
        {"sweep", Sweep(16000), 27},
        {"noise", Noise(8000), 38},
    };
    for (const auto& signal : signals) {
        const auto frames = SplitFrames(ReferenceEncode(signal.samples));
        ASSERT_FALSE(frames.empty());
        EXPECT_GE(Snr(OwnDecode(frames), ReferenceDecode(frames)), signal.dMinSnr) << signal.pszName;
    }
}

TEST(G729ADecoderTest, SilenceAndFullScale)
{
    const auto silent = OwnDecode(SplitFrames(ReferenceEncode(std::vector<int16_t>(8000))));
    ASSERT_EQ(silent.size(), 8000u);
    for (int16_t s : silent)
        ASSERT_LE(std::abs(s), 4);
    // A full-scale square wave overflows the synthesis; the past excitation
    // is scaled down and every frame still gives 80 samples at full level.
    const auto frames = SplitFrames(ReferenceEncode(Square(8000)));
    const auto square = OwnDecode(frames);
    ASSERT_EQ(square.size(), 8000u);
    double dEnergy = 0;
    for (int16_t s : square)
        dEnergy += double(s) * s;
    EXPECT_GT(std::sqrt(dEnergy / 8000), 15000);
    // The first frames, before the reference's overflow handling departs from the standard's.
    const auto reference = ReferenceDecode(frames);
    EXPECT_GE(Snr(std::vector<int16_t>(square.begin(), square.begin() + 400),
                  std::vector<int16_t>(reference.begin(), reference.begin() + 400)),
              25);
}

// A frame whose parity fails decodes subframe 1 with the previous frame's
// last delay and fraction 0, and subframe 2 relative to it: exactly as the
// same frame with that delay coded in P1.
TEST(G729ADecoderTest, ParityErrorReusesTheDelay)
{
    const auto stream = ReferenceEncode(SpeechFixture());
    int16_t base[kG729SpeechParams];
    ReadG729SpeechFrame(stream.data() + 400, base);
    struct
    {
        int16_t sDelay;     // first frame's delay (>= 85, fraction 0)
        int16_t sRelative;  // its subframe-2 index giving the same delay
    } const cases[] = {{100, 17}, {143, 29}};
    for (const auto& c : cases) {
        int16_t first[kG729SpeechParams];
        std::memcpy(first, base, sizeof(first));
        first[2] = static_cast<int16_t>(c.sDelay + 112);
        first[3] = G729PitchParity(first[2]);
        first[7] = c.sRelative;
        int16_t bad[kG729SpeechParams];
        std::memcpy(bad, base, sizeof(bad));
        bad[2] = 50;
        bad[3] = static_cast<int16_t>(1 - G729PitchParity(50));
        int16_t good[kG729SpeechParams];
        std::memcpy(good, bad, sizeof(good));
        good[2] = first[2];
        good[3] = first[3];

        G729ADecoderState a;
        G729ADecoderState b;
        a.Reset();
        b.Reset();
        int16_t outA[80];
        int16_t outB[80];
        const auto firstFrame = SpeechFrame(first);
        ASSERT_TRUE(G729ADecodeFrame(&a, firstFrame.data(), EG729FrameType::Speech, outA));
        ASSERT_TRUE(G729ADecodeFrame(&b, firstFrame.data(), EG729FrameType::Speech, outB));
        EXPECT_EQ(a.oldT0, c.sDelay);
        const auto badFrame = SpeechFrame(bad);
        const auto goodFrame = SpeechFrame(good);
        ASSERT_TRUE(G729ADecodeFrame(&a, badFrame.data(), EG729FrameType::Speech, outA));
        ASSERT_TRUE(G729ADecodeFrame(&b, goodFrame.data(), EG729FrameType::Speech, outB));
        EXPECT_EQ(std::vector<int16_t>(outA, outA + 80), std::vector<int16_t>(outB, outB + 80)) << c.sDelay;
        EXPECT_EQ(a.oldT0, b.oldT0) << c.sDelay;
    }
}

TEST(G729ADecoderTest, ParityErrorsCloseToReference)
{
    auto frames = SplitFrames(ReferenceEncode(SpeechFixture()));
    for (size_t i = 20; i < frames.size(); i += 37)
        frames[i][3] ^= 0x20;  // P0 is bit 26: byte 3, mask 0x20
    EXPECT_GE(Snr(OwnDecode(frames), ReferenceDecode(frames)), 30);
}

TEST(G729ADecoderTest, ComfortNoiseGain)
{
    const auto stream = ReferenceEncode(SpeechFixture());
    G729ADecoderState state;
    state.Reset();
    int16_t out[80];
    // The first frame after reset may be a SID frame: it takes the table gain.
    auto sid = SidFrame(0, 3, 5, 10);
    ASSERT_TRUE(G729ADecodeFrame(&state, sid.data(), EG729FrameType::Sid, out));
    EXPECT_EQ(state.cngGain, 127);
    // Later SID frames move 1/8 of the way: 127·7/8 rounds to 111, 1268/8 to 159.
    sid = SidFrame(1, 3, 5, 20);
    ASSERT_TRUE(G729ADecodeFrame(&state, sid.data(), EG729FrameType::Sid, out));
    EXPECT_EQ(state.cngGain, 270);
    // The next speech frame starts from the SID LSP.
    EXPECT_EQ(std::vector<int16_t>(state.lspOld, state.lspOld + 10), std::vector<int16_t>(state.lspSid, state.lspSid + 10));
    ASSERT_TRUE(G729ADecodeFrame(&state, stream.data(), EG729FrameType::Speech, out));
    EXPECT_EQ(state.cngSeed, 11111);
    EXPECT_EQ(state.gaussCount, 0);
    // A SID frame right after speech takes its table gain again.
    sid = SidFrame(0, 3, 5, 4);
    ASSERT_TRUE(G729ADecodeFrame(&state, sid.data(), EG729FrameType::Sid, out));
    EXPECT_EQ(state.cngGain, 20);
}

TEST(G729ADecoderTest, SidFillBitIgnored)
{
    const auto a = OwnDecode({SidFrame(1, 9, 4, 17, 0), SidFrame(0, 2, 11, 19, 0)});
    const auto b = OwnDecode({SidFrame(1, 9, 4, 17, 1), SidFrame(0, 2, 11, 19, 1)});
    EXPECT_EQ(a, b);
}

TEST(G729ADecoderTest, ComfortNoiseCloseToReference)
{
    // Speech, 80 SID frames (cache and computed Gaussian vectors), speech again.
    const auto speech = SplitFrames(ReferenceEncode(SpeechFixture()));
    std::vector<std::vector<uint8_t>> frames(speech.begin(), speech.begin() + 40);
    for (int i = 0; i < 80; ++i)
        frames.push_back(SidFrame(i & 1, (i * 5) % 32, (i * 3) % 16, 8 + i % 20));
    frames.insert(frames.end(), speech.begin() + 40, speech.begin() + 120);
    EXPECT_GE(Snr(OwnDecode(frames), ReferenceDecode(frames)), 33);
}

// Any frames at all decode as the ITU-T G.729 Annex A/B reference C code
// decodes them: 2000 frames of generator bytes, one in ten a SID frame
// (std::mt19937 seeded 3: a draw below picks the kind, then one draw per
// byte). The fingerprint is FNV-1a over the output samples (little-endian).
TEST(G729ADecoderTest, RandomFramesMatchTheStandardsReferenceCode)
{
    std::mt19937 random(3);
    G729ADecoderState state;
    state.Reset();
    uint64_t ullDecoded = 14695981039346656037ull;
    for (int f = 0; f < 2000; ++f) {
        const bool bSid = random() % 10 == 0;
        uint8_t frame[10];
        for (int i = 0; i < (bSid ? 2 : 10); ++i)
            frame[i] = static_cast<uint8_t>(random());
        int16_t pcm[80];
        ASSERT_TRUE(G729ADecodeFrame(&state, frame, bSid ? EG729FrameType::Sid : EG729FrameType::Speech, pcm));
        ullDecoded = Fnv1a(pcm, sizeof(pcm), ullDecoded);
    }
    EXPECT_EQ(ullDecoded, 0x81A4EF021B5DDA2Eull);
}

TEST(G729ADecoderTest, GaussCacheEqualsGenerator)
{
    int16_t sSeed = 11111;
    for (int k = 0; k < 40; ++k) {
        for (int i = 0; i < 3; ++i)
            G729Random(sSeed);
        G729::TGaussVector computed;
        G729::DrawGaussVector(sSeed, computed);
        // The vector straight from the generator.
        int16_t sCheck = sSeed;
        for (int n = 0; n < 40; ++n) {
            int32_t lSum = 0;
            for (int j = 0; j < 12; ++j)
                lSum += G729Random(sCheck);
            ASSERT_EQ(computed.samples[n], static_cast<int16_t>(lSum >> 7)) << k << ":" << n;
        }
        ASSERT_EQ(computed.sSeedAfter, sCheck);
        if (k < G729::kGaussCacheEntries) {
            const auto& cached = G729::GaussCacheEntry(k);
            EXPECT_EQ(std::memcmp(cached.samples, computed.samples, sizeof(cached.samples)), 0) << k;
            EXPECT_EQ(cached.sSeedAfter, computed.sSeedAfter) << k;
            EXPECT_EQ(cached.lInverseSqrtEnergy, computed.lInverseSqrtEnergy) << k;
        }
        sSeed = computed.sSeedAfter;
    }
}

} // namespace
} // namespace VoiceEngine
