/*
 * Checks the 4-bit coder against a small worked example, silence, its refusals and spandsp's
 * coder. Each test makes its own codec, so the states begin at zero; within a test they run on
 * from call to call, which the comparison over 200 frames relies on.
 */
#include "voice/engine/ImaAdpcmCodec.h"

#include <gtest/gtest.h>

extern "C" {
#include <spandsp.h>
}

#include <random>
#include <vector>

namespace VoiceEngine {
namespace {

TEST(ImaAdpcmCodecTest, WorkedExample)
{
    CImaAdpcmCodec codec;
    ASSERT_TRUE(codec.Setup(320));
    const int16_t pcm[4] = {1000, 1000, -1000, 0};
    uint8_t payload[2] = {};
    int iBytes = 0;
    ASSERT_TRUE(codec.Encode(pcm, 8, payload, iBytes));
    EXPECT_EQ(iBytes, 2);
    // Step 7: the difference 1000 gives code 7, predictor 11 and index 8. Step 16: the difference
    // 989 gives code 7, predictor 41 and index 16. The two codes make 0x77.
    EXPECT_EQ(payload[0], 0x77);
    // Step 34: the difference -1041 gives code 15 (sign and all bits), predictor 41 - 63 = -22 and
    // index 24. Step 73: the difference 22 reaches only the quarter step 18, so code 1 and
    // predictor -22 + 9 + 18 = 5.
    EXPECT_EQ(payload[1], 0xF1);
    int16_t decoded[4] = {};
    int iPcmBytes = 0;
    ASSERT_TRUE(codec.Decode(payload, 2, decoded, 8, iPcmBytes));
    EXPECT_EQ(iPcmBytes, 8);
    EXPECT_EQ(std::vector<int16_t>(decoded, decoded + 4), (std::vector<int16_t> {11, 41, -22, 5}));
}

TEST(ImaAdpcmCodecTest, ZerosStayAtIndexZero)
{
    CImaAdpcmCodec codec;
    ASSERT_TRUE(codec.Setup(320));
    const std::vector<int16_t> zeros(160, 0);
    std::vector<uint8_t> payload(80, 0xAA);
    int iBytes = 0;
    ASSERT_TRUE(codec.Encode(zeros.data(), 320, payload.data(), iBytes));
    EXPECT_EQ(iBytes, 80);
    // Code 0 adds 7 >> 3 = 0, and the index, lowered by 1, is held at 0. The 0xAA filling shows
    // that all 80 bytes are written.
    EXPECT_EQ(payload, std::vector<uint8_t>(80, 0x00));
    EXPECT_EQ(codec.EncoderIndex(), 0);
}

TEST(ImaAdpcmCodecTest, Refusals)
{
    CImaAdpcmCodec codec;
    ASSERT_TRUE(codec.Setup(320));
    std::vector<int16_t> pcm(160);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = i % 2 == 0 ? 3000 : -3000;
    std::vector<uint8_t> payload(81, 0xAA);
    int iBytes = 0;
    // 318 bytes: an odd number of samples, coded (the state moves on) but refused.
    EXPECT_FALSE(codec.Encode(pcm.data(), 318, payload.data(), iBytes));
    EXPECT_EQ(payload, std::vector<uint8_t>(81, 0xAA));
    EXPECT_GT(codec.EncoderIndex(), 0);
    // More than one frame.
    EXPECT_FALSE(codec.Encode(pcm.data(), 322, payload.data(), iBytes));
    std::vector<int16_t> out(170);
    int iPcmBytes = 5;
    // 162 codes against 160 samples a frame; the count set to 5 before shows that a refusal clears
    // it.
    EXPECT_FALSE(codec.Decode(payload.data(), 81, out.data(), 340, iPcmBytes));
    EXPECT_EQ(iPcmBytes, 0);
    // Not more than the caller's room.
    EXPECT_FALSE(codec.Decode(payload.data(), 80, out.data(), 318, iPcmBytes));
    // Not set up, so its capacity is 0 and Ready is false.
    CImaAdpcmCodec idle;
    EXPECT_FALSE(idle.Decode(payload.data(), 80, out.data(), 340, iPcmBytes));
}

// spandsp's DVI4 variant codes the same way, with a 4-byte state header
// before each chunk: the rest must be ours, frame after frame.
TEST(ImaAdpcmCodecTest, AgreesWithSpandspAcrossFrames)
{
    std::mt19937 random(3);
    std::normal_distribution<double> dist(0, 6000);
    CImaAdpcmCodec ours;
    ASSERT_TRUE(ours.Setup(320));
    ima_adpcm_state_t* pEncoder = ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0);
    ima_adpcm_state_t* pDecoder = ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0);
    ASSERT_NE(pEncoder, nullptr);
    for (int frame = 0; frame < 200; ++frame) {
        std::vector<int16_t> pcm(160);
        // The seed is fixed, so each run codes the same noise; the clamp keeps rare large values
        // within int16_t before the cast.
        for (auto& s : pcm)
            s = static_cast<int16_t>(std::clamp(dist(random), -32768.0, 32767.0));
        std::vector<uint8_t> payload(80);
        int iBytes = 0;
        ASSERT_TRUE(ours.Encode(pcm.data(), 320, payload.data(), iBytes));
        std::vector<uint8_t> theirs(84);
        ASSERT_EQ(ima_adpcm_encode(pEncoder, theirs.data(), pcm.data(), 160), 84);
        ASSERT_EQ(payload, std::vector<uint8_t>(theirs.begin() + 4, theirs.end())) << "frame " << frame;

        std::vector<int16_t> decoded(160);
        int iPcmBytes = 0;
        ASSERT_TRUE(ours.Decode(payload.data(), 80, decoded.data(), 320, iPcmBytes));
        std::vector<int16_t> expected(160);
        ASSERT_EQ(ima_adpcm_decode(pDecoder, expected.data(), theirs.data(), 84), 160);
        ASSERT_EQ(decoded, expected) << "frame " << frame;
    }
    ima_adpcm_free(pEncoder);
    ima_adpcm_free(pDecoder);
}

} // namespace
} // namespace VoiceEngine
