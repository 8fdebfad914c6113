/*
 * Checks the vocoder through its public calls, plus the G.726 packing directly. The size tests
 * probe each bound from both sides and use filled buffers to show that a refusal writes nothing.
 * The G.726 output is compared byte for byte with spandsp's own encoder. The round trips send
 * whole signals through one vocoder, frame after frame, and judge the result by level, by
 * signal-to-noise ratio or by equality, depending on what the codec can keep.
 */
#include "voice/engine/Vocoder.h"

#include "voice/engine/G726Codec.h"
#include "voice/engine/base/SpeechFixtureTesting.h"

#include <gtest/gtest.h>

extern "C" {
#include <spandsp.h>
}

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace VoiceEngine {
namespace {

// 160 samples is one 20 ms frame at 8000 Hz. The round trips compare lengths, so they rely on the
// speech being whole frames.
std::vector<int16_t> Speech8k()
{
    return LoadSpeechFixture(std::string(ZD_SPEECH_DIR) + "/speech-8k.wav", 160);
}

std::vector<int16_t> VocoderTone(double dFrequency, double dAmplitude, int iRate, int iSamples)
{
    std::vector<int16_t> samples(static_cast<size_t>(iSamples));
    for (int i = 0; i < iSamples; ++i)
        samples[static_cast<size_t>(i)] =
            static_cast<int16_t>(std::lround(dAmplitude * std::sin(2 * M_PI * dFrequency * i / iRate)));
    return samples;
}

// Skips the first uiFrom samples, so that a codec's start does not weigh on the level. The vector
// must be longer than that, or the division has nothing to divide by.
double Rms(const std::vector<int16_t>& v, size_t uiFrom = 0)
{
    double d = 0;
    for (size_t i = uiFrom; i < v.size(); ++i)
        d += double(v[i]) * v[i];
    return std::sqrt(d / double(v.size() - uiFrom));
}

// Every frame of the samples through one vocoder's encoder and decoder.
std::vector<int16_t> RoundTrip(int iCodec, const std::vector<int16_t>& samples)
{
    // 20 ms in bytes: 8000 * 2 * 20 / 1000 = 320, and 882 for 22050 Hz.
    const int iPcmBytes = CVocoder::GetSampleRate(iCodec) * 2 * 20 / 1000;
    auto pVocoder = CVocoder::Create();
    EXPECT_TRUE(pVocoder && pVocoder->Init(iCodec, iPcmBytes)) << iCodec;
    std::vector<int16_t> out;
    // Stops before a last partial frame, so the output is shorter than an input that is not whole
    // frames.
    for (size_t i = 0; i + static_cast<size_t>(iPcmBytes / 2) <= samples.size(); i += static_cast<size_t>(iPcmBytes / 2)) {
        std::vector<uint8_t> payload(2000);
        // Set afresh for each frame, because Encode replaces the room with the payload length.
        int iPayload = static_cast<int>(payload.size());
        EXPECT_TRUE(pVocoder->Encode(&samples[i], iPcmBytes, payload.data(), iPayload)) << iCodec;
        std::vector<int16_t> pcm(static_cast<size_t>(iPcmBytes / 2));
        int iOut = 0;
        EXPECT_TRUE(pVocoder->Decode(payload.data(), iPayload, pcm.data(), iPcmBytes, iOut)) << iCodec;
        EXPECT_EQ(iOut, iPcmBytes) << iCodec;
        out.insert(out.end(), pcm.begin(), pcm.end());
    }
    return out;
}

TEST(VocoderTest, SampleRates)
{
    for (int id : {1, 2, 3, 4, 5, 6, 9, 10, 16, 18, 22})
        EXPECT_EQ(CVocoder::GetSampleRate(id), 8000) << id;
    for (int id : {7, 11, 23, 24})
        EXPECT_EQ(CVocoder::GetSampleRate(id), 16000) << id;
    EXPECT_EQ(CVocoder::GetSampleRate(12), 22050);
    // Includes gaps between valid ids, not just values outside the range.
    for (int id : {0, 8, 13, 17, 25, -1})
        EXPECT_EQ(CVocoder::GetSampleRate(id), 0) << id;
}

TEST(VocoderTest, InitAndG711Sizes)
{
    auto pVocoder = CVocoder::Create();
    ASSERT_TRUE(pVocoder);
    // Id 8 lies between valid ids but names no codec.
    EXPECT_FALSE(pVocoder->Init(8, 320));
    // No SILK coder exists here.
    EXPECT_FALSE(pVocoder->Init(22, 320));
    EXPECT_FALSE(pVocoder->Init(24, 640));
    ASSERT_TRUE(pVocoder->Init(1, 320));
    // One byte more than a frame, with PCM room for 200 samples, so that the payload limit and the
    // room limit can be tested apart.
    std::vector<uint8_t> payload(161, 0xD5);
    std::vector<int16_t> pcm(200, 99);
    // Starts at a value no decode gives, so a count left unset would show.
    int iOut = 7;
    EXPECT_TRUE(pVocoder->Decode(payload.data(), 160, pcm.data(), 400, iOut));
    EXPECT_EQ(iOut, 320);
    // In A-law 0xD5 is the smallest positive step, which is 8 on the 16-bit scale.
    EXPECT_EQ(pcm[0], 8);
    // More than a frame, or more than the room: refused, nothing written.
    pcm.assign(200, 99);
    EXPECT_FALSE(pVocoder->Decode(payload.data(), 161, pcm.data(), 400, iOut));
    EXPECT_EQ(iOut, 0);
    // 318 bytes hold 159 samples, one short of the 160 in the payload. The 99s show that not even
    // the samples that would fit were written.
    EXPECT_FALSE(pVocoder->Decode(payload.data(), 160, pcm.data(), 318, iOut));
    EXPECT_EQ(pcm, std::vector<int16_t>(200, 99));
    // A stopped half gives nothing.
    pVocoder->Stop();
    EXPECT_FALSE(pVocoder->Decode(payload.data(), 160, pcm.data(), 400, iOut));
    std::vector<uint8_t> encoded(160, 0x11);
    int iPayload = 160;
    EXPECT_FALSE(pVocoder->Encode(pcm.data(), 320, encoded.data(), iPayload));
    // The 0x11 filling has to survive, since a refused Encode must not touch the payload.
    EXPECT_EQ(encoded, std::vector<uint8_t>(160, 0x11));
}

TEST(VocoderTest, RawPcmBoundedByTheRoom)
{
    auto pVocoder = CVocoder::Create();
    // 882 bytes is 441 samples, 20 ms at 22050 Hz.
    ASSERT_TRUE(pVocoder && pVocoder->Init(12, 882));
    std::vector<uint8_t> payload(1000, 0x42);
    std::vector<int16_t> pcm(441);
    int iOut = 0;
    EXPECT_TRUE(pVocoder->Decode(payload.data(), 882, pcm.data(), 882, iOut));
    EXPECT_EQ(iOut, 882);
    // The payload itself holds 1000 bytes; only the PCM room of 882 makes this fail.
    EXPECT_FALSE(pVocoder->Decode(payload.data(), 1000, pcm.data(), 882, iOut));
    EXPECT_EQ(iOut, 0);
}

TEST(VocoderTest, G726Packing)
{
    const uint8_t codes32[4] = {1, 2, 3, 4};
    uint8_t packed[2] = {};
    CG726Codec::Pack(codes32, 4, 4, packed);
    // At 4 bits the first code goes in the high half: 1 << 4 | 2 is 0x12.
    EXPECT_EQ(packed[0], 0x12);
    EXPECT_EQ(packed[1], 0x34);
    const uint8_t codes16[4] = {1, 2, 3, 0};
    CG726Codec::Pack(codes16, 4, 2, packed);
    // At 2 bits the order is reversed and the first code goes in the lowest bits: 1 | 2 << 2 | 3
    // << 4 | 0 << 6 is 57, or 0x39.
    EXPECT_EQ(packed[0], 0x39);

    auto pVocoder = CVocoder::Create();
    ASSERT_TRUE(pVocoder && pVocoder->Init(2, 320));
    std::vector<uint8_t> payload(41, 0x77);
    std::vector<int16_t> pcm(200);
    int iOut = 0;
    // At 4 bits, 41 bytes would be 82 samples or 164 bytes, well within the room of 400, so it is
    // the payload length that is refused.
    EXPECT_FALSE(pVocoder->Decode(payload.data(), 41, pcm.data(), 400, iOut));
    EXPECT_EQ(iOut, 0);
    ASSERT_TRUE(pVocoder->Init(3, 320));
    // At 2 bits, 40 bytes hold 160 samples, a full frame of 320 PCM bytes.
    EXPECT_TRUE(pVocoder->Decode(payload.data(), 40, pcm.data(), 400, iOut));
    EXPECT_EQ(iOut, 320);
}

// Our payloads are spandsp's codes packed as the format says, frame after frame.
TEST(VocoderTest, G726MatchesSpandsp)
{
    const auto speech = Speech8k();
    for (int id : {2, 3}) {
        const int iBits = id == 2 ? 4 : 2;
        // G.726 adapts from sample to sample, so both encoders start fresh for each id and see the
        // same frames in the same order. One difference would upset every later frame.
        auto pVocoder = CVocoder::Create();
        ASSERT_TRUE(pVocoder && pVocoder->Init(id, 320));
        // Without packing, spandsp returns one code per byte, which leaves the bit order to this
        // test.
        g726_state_t* pState = g726_init(nullptr, id == 2 ? 32000 : 16000, G726_ENCODING_LINEAR, G726_PACKING_NONE);
        for (size_t i = 0; i + 160 <= speech.size(); i += 160) {
            uint8_t payload[80];
            int iPayload = 80;
            ASSERT_TRUE(pVocoder->Encode(&speech[i], 320, payload, iPayload));
            // 160 samples give 80 bytes at 4 bits and 40 at 2.
            ASSERT_EQ(iPayload, 160 * iBits / 8);
            uint8_t codes[160];
            ASSERT_EQ(g726_encode(pState, codes, &speech[i], 160), 160);
            std::vector<uint8_t> expected;
            // Moves on by the codes in one byte: two at 4 bits, four at 2.
            for (int k = 0; k < 160; k += 8 / iBits) {
                expected.push_back(iBits == 4 ? static_cast<uint8_t>(codes[k] << 4 | codes[k + 1])
                                              : static_cast<uint8_t>(codes[k] | codes[k + 1] << 2 | codes[k + 2] << 4 |
                                                                     codes[k + 3] << 6));
            }
            ASSERT_EQ(std::vector<uint8_t>(payload, payload + iPayload), expected) << id << " at " << i;
        }
        g726_free(pState);
    }
}

// A -20 dBFS tone keeps its level within 1 dB through G.726 (a second
// scaling to 14 bits would cost 12 dB).
TEST(VocoderTest, G726KeepsTheLevel)
{
    // An amplitude of 3277 is a tenth of full scale, hence the -20 dBFS.
    const auto tone = VocoderTone(1000, 3277, 8000, 8000);
    for (int id : {2, 3}) {
        const auto out = RoundTrip(id, tone);
        // Leaves out the first 800 samples, 100 ms, in which the coder is still adapting.
        const double dDb = 20 * std::log10(Rms(out, 800) / Rms(tone, 800));
        EXPECT_LT(std::abs(dDb), 1.0) << id;
    }
}

TEST(VocoderTest, SpeexSizes)
{
    auto pVocoder = CVocoder::Create();
    ASSERT_TRUE(pVocoder);
    // 320 bytes is half a wide band frame, which the Speex encoder refuses at setup.
    EXPECT_FALSE(pVocoder->Init(7, 320));
    const auto tone8 = VocoderTone(440, 8000, 8000, 160);
    ASSERT_TRUE(pVocoder->Init(6, 320));
    std::vector<uint8_t> payload(400);
    int iPayload = 400;
    ASSERT_TRUE(pVocoder->Encode(tone8.data(), 320, payload.data(), iPayload));
    EXPECT_EQ(iPayload, 38);

    const auto tone16 = VocoderTone(440, 8000, 16000, 320);
    ASSERT_TRUE(pVocoder->Init(7, 640));
    iPayload = 400;
    ASSERT_TRUE(pVocoder->Encode(tone16.data(), 640, payload.data(), iPayload));
    EXPECT_EQ(iPayload, 70);
    // A 100-byte payload decodes its first 70 bytes.
    std::fill(payload.begin() + 70, payload.begin() + 100, 0xFF);
    // A Speex decoder remembers earlier frames, so the two payloads go to separate fresh vocoders.
    // On one vocoder the second result would differ even for equal bytes.
    auto pOther = CVocoder::Create();
    ASSERT_TRUE(pOther && pOther->Init(7, 640));
    std::vector<int16_t> a(320);
    std::vector<int16_t> b(320);
    int iA = 0;
    int iB = 0;
    ASSERT_TRUE(pVocoder->Decode(payload.data(), 100, a.data(), 640, iA));
    ASSERT_TRUE(pOther->Decode(payload.data(), 70, b.data(), 640, iB));
    EXPECT_EQ(iA, 640);
    // Equal output proves that the 30 bytes of 0xFF after the first frame had no influence.
    EXPECT_EQ(a, b);
    // Too little room.
    EXPECT_FALSE(pVocoder->Decode(payload.data(), 70, a.data(), 638, iA));
}

// Every coder here carries speech through with its level and, for the
// waveform coders, its shape.
TEST(VocoderTest, SpeechRoundTrips)
{
    const auto speech = Speech8k();
    ASSERT_FALSE(speech.empty());
    struct
    {
        int iCodec;
        // The ratio compares samples at the same index, which suits only coders that follow the
        // waveform without delay. Speex, G.729A and iLBC are therefore judged by level.
        double dMinSnr;  // waveform coders; 0: level only
    } const cases[] = {{1, 30}, {4, 30}, {2, 18}, {3, 6}, {10, 15}, {9, 200}, {6, 0}, {16, 0}, {5, 0}, {18, 0}};
    for (const auto& c : cases) {
        const auto out = RoundTrip(c.iCodec, speech);
        ASSERT_EQ(out.size(), speech.size()) << c.iCodec;
        // Bounds of 0.5 and 2 allow about 6 dB either way.
        const double dRatio = Rms(out) / Rms(speech);
        EXPECT_GT(dRatio, 0.5) << c.iCodec;
        EXPECT_LT(dRatio, 2.0) << c.iCodec;
        if (c.dMinSnr > 0) {
            double dSignal = 0;
            double dError = 0;
            for (size_t i = 0; i < speech.size(); ++i) {
                dSignal += double(speech[i]) * speech[i];
                dError += double(out[i] - speech[i]) * (out[i] - speech[i]);
            }
            // A perfect copy has no error to divide by and counts as 200 dB. That is also the
            // minimum for id 9, so raw PCM has to come back exactly.
            const double dSnr = dError == 0 ? 200 : 10 * std::log10(dSignal / dError);
            EXPECT_GE(dSnr, c.dMinSnr) << c.iCodec;
        }
    }
}

// The 16 kHz and 22.05 kHz ids likewise.
TEST(VocoderTest, WideRatesRoundTrip)
{
    const auto speech16 = LoadSpeechFixture(std::string(ZD_SPEECH_DIR) + "/speech-16k.wav", 320);
    ASSERT_FALSE(speech16.empty());
    for (int id : {7, 11}) {
        const auto out = RoundTrip(id, speech16);
        ASSERT_EQ(out.size(), speech16.size()) << id;
        const double dRatio = Rms(out) / Rms(speech16);
        EXPECT_GT(dRatio, 0.5) << id;
        EXPECT_LT(dRatio, 2.0) << id;
        // Raw PCM must match sample for sample; wide band Speex is held to its level only.
        if (id == 11) {
            EXPECT_EQ(out, speech16);
        }
    }
    // Exactly 20 frames of 441 samples, so no tail is dropped and the whole vectors can be
    // compared.
    const auto tone = VocoderTone(700, 9000, 22050, 441 * 20);
    EXPECT_EQ(RoundTrip(12, tone), tone);
}

TEST(VocoderTest, G729AThroughTheVocoder)
{
    auto pVocoder = CVocoder::Create();
    ASSERT_TRUE(pVocoder && pVocoder->Init(16, 320));
    const auto speech = Speech8k();
    std::vector<uint8_t> payload(20);
    // One byte less than the 20 that two G.729A frames of 80 samples need.
    int iPayload = 19;
    EXPECT_FALSE(pVocoder->Encode(speech.data(), 320, payload.data(), iPayload));
    iPayload = 20;
    ASSERT_TRUE(pVocoder->Encode(speech.data(), 320, payload.data(), iPayload));
    EXPECT_EQ(iPayload, 20);
    std::vector<int16_t> pcm(160);
    int iOut = 0;
    // Room for 159 samples is short of the 160 in the payload, and the count of 0 shows that the
    // first frame is not kept either.
    EXPECT_FALSE(pVocoder->Decode(payload.data(), 20, pcm.data(), 318, iOut));
    EXPECT_EQ(iOut, 0);
    // A trailing byte keeps the whole frames decoded before it.
    payload.push_back(0);
    std::vector<int16_t> more(200);
    // 21 bytes are two frames of 10 and one left over: the call fails but still reports 320 bytes.
    // The larger buffer makes sure that room is not the cause.
    EXPECT_FALSE(pVocoder->Decode(payload.data(), 21, more.data(), 400, iOut));
    EXPECT_EQ(iOut, 320);
}

} // namespace
} // namespace VoiceEngine
