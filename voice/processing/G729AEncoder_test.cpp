#include "voice/processing/G729AEncoder.h"

#include "voice/processing/G729ADecoder.h"
#include "voice/processing/G729ALpc.h"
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

std::vector<int16_t> ReferenceDecode(const std::vector<uint8_t>& stream)
{
    return G729Test::ReferenceDecode(SplitFrames(stream));
}

std::vector<uint8_t> OwnEncode(const std::vector<int16_t>& samples)
{
    G729AEncoder encoder;
    EXPECT_TRUE(encoder.Init());
    std::vector<uint8_t> stream;
    for (size_t i = 0; i + 160 <= samples.size(); i += 160) {
        uint8_t bytes[20];
        uint16_t usSamples = 160;
        uint16_t usBytes = 0;
        EXPECT_TRUE(encoder.Encode(&samples[i], usSamples, bytes, usBytes));
        stream.insert(stream.end(), bytes, bytes + usBytes);
    }
    return stream;
}

std::vector<int16_t> G729AEncoderOwnDecode(const std::vector<uint8_t>& stream)
{
    G729ADecoder decoder;
    EXPECT_TRUE(decoder.Init());
    std::vector<int16_t> out;
    for (size_t i = 0; i + 20 <= stream.size(); i += 20) {
        int16_t pcm[160];
        uint16_t usCount = 0;
        EXPECT_TRUE(decoder.Decode(&stream[i], 20, pcm, 160, usCount));
        out.insert(out.end(), pcm, pcm + usCount);
    }
    return out;
}

// The input as the decoded output lines up with it: 40 samples later.
std::vector<int16_t> Delayed(const std::vector<int16_t>& samples)
{
    std::vector<int16_t> delayed(samples.size(), 0);
    std::copy(samples.begin(), samples.end() - 40, delayed.begin() + 40);
    return delayed;
}

TEST(G729AEncoderTest, SampleCounts)
{
    const auto speech = SpeechFixture();
    ASSERT_GE(speech.size(), 320u);
    for (uint16_t usGiven : {80, 320, 0}) {
        G729AEncoder encoder;
        ASSERT_TRUE(encoder.Init());
        std::vector<uint8_t> bytes(40, 0xAB);
        uint16_t usSamples = usGiven;
        uint16_t usBytes = 7;
        EXPECT_FALSE(encoder.Encode(speech.data(), usSamples, bytes.data(), usBytes)) << usGiven;
        EXPECT_EQ(usBytes, 0) << usGiven;
        EXPECT_EQ(bytes, std::vector<uint8_t>(40, 0xAB)) << usGiven;
    }
    G729AEncoder encoder;
    ASSERT_TRUE(encoder.Init());
    std::vector<uint8_t> bytes(40, 0xAB);
    uint16_t usSamples = 160;
    uint16_t usBytes = 0;
    ASSERT_TRUE(encoder.Encode(speech.data(), usSamples, bytes.data(), usBytes));
    EXPECT_EQ(usSamples, 160);
    EXPECT_EQ(usBytes, 20);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 20, bytes.end()), std::vector<uint8_t>(20, 0xAB));
    G729AEncoder never;
    usSamples = 160;
    EXPECT_FALSE(never.Encode(speech.data(), usSamples, bytes.data(), usBytes));
}

TEST(G729AEncoderTest, RefusedFrameChangesNothing)
{
    const auto speech = SpeechFixture();
    G729AEncoderState state;
    state.Reset();
    uint8_t frame[10];
    ASSERT_TRUE(G729AEncodeFrame(&state, speech.data() + 4000, frame));
    const G729AEncoderState before = state;
    EXPECT_FALSE(G729AEncodeFrame(&state, nullptr, frame));
    EXPECT_FALSE(G729AEncodeFrame(&state, speech.data(), nullptr));
    EXPECT_EQ(std::memcmp(&before, &state, sizeof(state)), 0);
    state.uiMarker = kG729DecoderMarker;
    EXPECT_FALSE(G729AEncodeFrame(&state, speech.data(), frame));
    state.uiMarker = kG729EncoderMarker;
    state.iSize = -1;
    EXPECT_FALSE(G729AEncodeFrame(&state, speech.data(), frame));
    state.iSize = before.iSize;
    EXPECT_EQ(std::memcmp(&before, &state, sizeof(state)), 0);
}

TEST(G729AEncoderTest, PitchParityInEveryFrame)
{
    const auto stream = OwnEncode(SpeechFixture());
    ASSERT_GT(stream.size(), 1000u);
    for (size_t i = 0; i < stream.size(); i += 10) {
        int16_t params[kG729SpeechParams];
        ReadG729SpeechFrame(&stream[i], params);
        ASSERT_EQ(params[3], G729PitchParity(params[2])) << "frame " << i / 10;
    }
}

TEST(G729AEncoderTest, OutputDependsOnlyOnTheSamples)
{
    const auto speech = SpeechFixture();
    const auto first = OwnEncode(speech);
    EXPECT_EQ(OwnEncode(speech), first);
    // A re-created encoder starts afresh.
    G729AEncoder encoder;
    ASSERT_TRUE(encoder.Init());
    uint8_t bytes[20];
    uint16_t usSamples = 160;
    uint16_t usBytes = 0;
    ASSERT_TRUE(encoder.Encode(speech.data() + 8000, usSamples, bytes, usBytes));
    ASSERT_TRUE(encoder.Init());
    usSamples = 160;
    ASSERT_TRUE(encoder.Encode(speech.data(), usSamples, bytes, usBytes));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 20), std::vector<uint8_t>(first.begin(), first.begin() + 20));
}

// bcg729 is its own fixed-point design, not the standard's arithmetic: its
// open-loop pitch search scales and normalises differently (64-bit energy,
// its own inverse square root, no 16-bit normalised maxima), its LP to LSP
// conversion and LSP quantiser use polynomial cosines and arccosines and
// round the MA prediction, and its gain prediction uses a polynomial log2.
// Its frames match ours only until the first such step decides otherwise
// (the speech fixture's second frame), so our frames must serve any decoder
// as well as its own do, and the two decoders must agree on them.
TEST(G729AEncoderTest, FramesAsGoodAsReference)
{
    struct
    {
        const char* pszName;
        std::vector<int16_t> samples;
        double dMinAgreement;
    } const signals[] = {
        {"speech", SpeechFixture(), 33},
        {"sweep", Sweep(16000), 27},
        {"noise", Noise(8000), 38},
    };
    for (const auto& signal : signals) {
        const auto ours = OwnEncode(signal.samples);
        const auto reference = ReferenceEncode(signal.samples);
        ASSERT_EQ(ours.size(), reference.size()) << signal.pszName;
        const auto delayed = Delayed(signal.samples);
        EXPECT_GE(Snr(ReferenceDecode(ours), delayed), Snr(ReferenceDecode(reference), delayed) - 0.5) << signal.pszName;
        EXPECT_GE(Snr(G729AEncoderOwnDecode(ours), ReferenceDecode(ours)), signal.dMinAgreement) << signal.pszName;
    }
}

// Vectors of the ITU-T G.729 Annex A/B reference C code (its encoder with
// VAD off and its decoder with post-filter and post-processing), run on the
// same signals: the encoder's whole stream, and the decoder's whole output
// for that stream with P0 flipped in every 37th frame from frame 20 and 60
// SID frames appended. Fingerprints are FNV-1a over the bytes and over the
// samples (little-endian); the speech fixture's first four frames are also
// given in full.
TEST(G729AEncoderTest, MatchesTheStandardsReferenceCode)
{
    const std::vector<uint8_t> firstFrames = {
        0xF8, 0xC8, 0x40, 0xA0, 0x00, 0xFA, 0xC2, 0x65, 0x69, 0xD6, 0x85, 0x4A, 0x45, 0x24, 0x02, 0x5A, 0xC5, 0x9B, 0x7B, 0x2C,
        0x84, 0x38, 0xC9, 0xB5, 0x9F, 0x25, 0xBE, 0x05, 0x5F, 0x94, 0x84, 0x96, 0xF2, 0x50, 0xEE, 0x9F, 0x3B, 0x6B, 0x05, 0x4A,
    };
    const auto speech = OwnEncode(SpeechFixture());
    ASSERT_GE(speech.size(), firstFrames.size());
    EXPECT_EQ(std::vector<uint8_t>(speech.begin(), speech.begin() + 40), firstFrames);

    struct
    {
        const char* pszName;
        std::vector<int16_t> samples;
        uint64_t ullStream;
        uint64_t ullDecoded;
    } const signals[] = {
        {"speech", SpeechFixture(), 0x01DA99DB7F053B2Cull, 0x92BAFA88AF08CC9Bull},
        {"tone", Tone(1000, 10000, 8000), 0xAD1BFD98BE2D50C3ull, 0xCC84F007DB9A5F5Eull},
        {"sweep", Sweep(16000), 0x56FA7B04322CB321ull, 0x35F32DCDA46C1D72ull},
        {"noise", Noise(8000), 0x8FC7E0D84FBB939Bull, 0x4FD2C48136F7A54Cull},
        {"silence", std::vector<int16_t>(8000), 0xAE7E258C56D0F8BDull, 0x2A27AAE5BB561AEAull},
        {"square", Square(8000), 0x18D11848723C1D4Eull, 0xB8B00D9237EC06EFull},
    };
    for (const auto& signal : signals) {
        const auto stream = OwnEncode(signal.samples);
        EXPECT_EQ(Fnv1a(stream.data(), stream.size()), signal.ullStream) << signal.pszName;

        auto frames = SplitFrames(stream);
        for (size_t f = 20; f < frames.size(); f += 37)
            frames[f][3] ^= 0x20;  // P0 is bit 26: byte 3, mask 0x20
        for (unsigned i = 0; i < 60; ++i) {
            const unsigned uiBits = (i & 1) << 15 | (i * 5 % 32) << 10 | (i * 3 % 16) << 6 | (8 + i % 20) << 1;
            frames.push_back({static_cast<uint8_t>(uiBits >> 8), static_cast<uint8_t>(uiBits)});
        }
        G729ADecoderState decoder;
        decoder.Reset();
        uint64_t ullDecoded = 14695981039346656037ull;
        for (const auto& frame : frames) {
            int16_t pcm[80];
            ASSERT_TRUE(G729ADecodeFrame(&decoder, frame.data(), frame.size() == 2 ? EG729FrameType::Sid : EG729FrameType::Speech, pcm));
            ullDecoded = Fnv1a(pcm, sizeof(pcm), ullDecoded);
        }
        EXPECT_EQ(ullDecoded, signal.ullDecoded) << signal.pszName;
    }
}

// The encoder keeps the decoder's state: after every frame its past
// excitation, quantised LSP, energy predictor and sharpening equal those of
// a decoder fed the same frames (no synthesis overflow on this signal).
TEST(G729AEncoderTest, TracksTheDecoderState)
{
    const auto speech = SpeechFixture();
    G729AEncoderState encoder;
    encoder.Reset();
    G729ADecoderState decoder;
    decoder.Reset();
    for (size_t i = 0; i + 80 <= speech.size(); i += 80) {
        uint8_t frame[10];
        int16_t out[80];
        ASSERT_TRUE(G729AEncodeFrame(&encoder, &speech[i], frame));
        ASSERT_TRUE(G729ADecodeFrame(&decoder, frame, EG729FrameType::Speech, out));
        ASSERT_EQ(std::memcmp(encoder.oldExc, decoder.oldExc, sizeof(encoder.oldExc)), 0) << "frame " << i / 80;
        ASSERT_EQ(std::memcmp(encoder.lspOldQ, decoder.lspOld, sizeof(encoder.lspOldQ)), 0) << "frame " << i / 80;
        ASSERT_EQ(std::memcmp(encoder.freqPrev, decoder.freqPrev, sizeof(encoder.freqPrev)), 0) << "frame " << i / 80;
        ASSERT_EQ(std::memcmp(encoder.pastQuaEn, decoder.pastQuaEn, sizeof(encoder.pastQuaEn)), 0) << "frame " << i / 80;
        ASSERT_EQ(encoder.sharp, decoder.sharp) << "frame " << i / 80;
    }
}

TEST(G729AEncoderTest, DigitalSilence)
{
    const auto stream = OwnEncode(std::vector<int16_t>(8000));
    ASSERT_EQ(stream.size(), 1000u);
    for (int16_t s : G729AEncoderOwnDecode(stream))
        ASSERT_LE(std::abs(s), 4);
}

// Full scale overflows the windowed energy: the window is scaled down until
// it fits, and the frames still code the signal.
TEST(G729AEncoderTest, FullScale)
{
    const auto square = Square(8000);
    int16_t rHigh[11];
    int16_t rLow[11];
    EXPECT_GE(G729::Autocorrelation(square.data(), rHigh, rLow), 1);
    std::vector<int16_t> quiet(240);
    for (size_t i = 0; i < quiet.size(); ++i)
        quiet[i] = static_cast<int16_t>(4000 * std::sin(0.3 * static_cast<double>(i)));
    EXPECT_EQ(G729::Autocorrelation(quiet.data(), rHigh, rLow), 0);

    const auto decoded = G729AEncoderOwnDecode(OwnEncode(square));
    ASSERT_EQ(decoded.size(), 8000u);
    double dEnergy = 0;
    for (int16_t s : decoded)
        dEnergy += double(s) * s;
    EXPECT_GT(std::sqrt(dEnergy / 8000), 10000);
}

} // namespace
} // namespace VoiceEngine
