/*
 * Checks the iLBC coder through CVocoder on recorded speech: block sizes, refusals and the change
 * of mode, then the sound itself against a second decoder. The first test reuses one vocoder, so
 * its steps depend on the Init before them. The second codes and decodes frame by frame on both
 * sides, gathers the two outputs and compares them only at the end.
 */
#include "voice/engine/Vocoder.h"

#include "voice/engine/base/SpeechFixtureTesting.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace VoiceEngine {
namespace {

std::vector<int16_t> Speech()
{
    return LoadSpeechFixture(std::string(ZD_SPEECH_DIR) + "/speech-8k.wav", 480);
}

TEST(IlbcCodecTest, FrameSizesAndModeSwitch)
{
    const auto speech = Speech();
    ASSERT_GE(speech.size(), 2000u);
    auto pVocoder = CVocoder::Create();
    ASSERT_TRUE(pVocoder && pVocoder->Init(5, 320));
    std::vector<uint8_t> payload(60);
    // The count goes in as the room and comes back as the bytes written, so it is set again before
    // the next call.
    int iPayload = 60;
    ASSERT_TRUE(pVocoder->Encode(speech.data(), 320, payload.data(), iPayload));
    EXPECT_EQ(iPayload, 38);
    iPayload = 60;
    // 240 samples in the same vocoder without a new Init: the mode follows the frame, and 50 bytes
    // come out.
    ASSERT_TRUE(pVocoder->Encode(speech.data() + 160, 480, payload.data(), iPayload));
    EXPECT_EQ(iPayload, 50);
    iPayload = 60;
    EXPECT_FALSE(pVocoder->Encode(speech.data(), 400, payload.data(), iPayload));
    // One byte less than a 20 ms block needs, so the room test must refuse.
    iPayload = 37;
    EXPECT_FALSE(pVocoder->Encode(speech.data(), 320, payload.data(), iPayload));

    // Decoding stays in the 20 ms mode; shorter payloads are refused.
    ASSERT_TRUE(pVocoder->Init(18, 320));
    iPayload = 60;
    ASSERT_TRUE(pVocoder->Encode(speech.data(), 320, payload.data(), iPayload));
    std::vector<int16_t> pcm(160);
    int iOut = 0;
    EXPECT_FALSE(pVocoder->Decode(payload.data(), 37, pcm.data(), 320, iOut));
    EXPECT_EQ(iOut, 0);
    EXPECT_FALSE(pVocoder->Decode(payload.data(), 38, pcm.data(), 318, iOut));
    EXPECT_TRUE(pVocoder->Decode(payload.data(), 38, pcm.data(), 320, iOut));
    EXPECT_EQ(iOut, 320);
    // Longer payloads give one block too.
    EXPECT_TRUE(pVocoder->Decode(payload.data(), 60, pcm.data(), 320, iOut));
    EXPECT_EQ(iOut, 320);
    EXPECT_FALSE(pVocoder->Init(5, 400));
}

// A second decoder, libavcodec's, hears our payloads as ours does.
TEST(IlbcCodecTest, PayloadsDecodeWithLibavcodec)
{
    const auto speech = Speech();
    auto pVocoder = CVocoder::Create();
    ASSERT_TRUE(pVocoder && pVocoder->Init(5, 320));
    const AVCodec* pCodec = avcodec_find_decoder(AV_CODEC_ID_ILBC);
    ASSERT_NE(pCodec, nullptr);
    AVCodecContext* pContext = avcodec_alloc_context3(pCodec);
    pContext->sample_rate = 8000;
    // The block size tells libavcodec the mode: 38 bytes for 20 ms.
    pContext->block_align = 38;
    av_channel_layout_default(&pContext->ch_layout, 1);
    ASSERT_EQ(avcodec_open2(pContext, pCodec, nullptr), 0);
    AVPacket* pPacket = av_packet_alloc();
    AVFrame* pFrame = av_frame_alloc();

    std::vector<int16_t> ours;
    std::vector<int16_t> theirs;
    // A tail shorter than 160 samples is left out, since the coder takes whole frames only.
    for (size_t i = 0; i + 160 <= speech.size(); i += 160) {
        uint8_t payload[38];
        int iPayload = 38;
        ASSERT_TRUE(pVocoder->Encode(&speech[i], 320, payload, iPayload));
        int16_t pcm[160];
        int iOut = 0;
        ASSERT_TRUE(pVocoder->Decode(payload, 38, pcm, 320, iOut));
        ours.insert(ours.end(), pcm, pcm + 160);
        ASSERT_EQ(av_new_packet(pPacket, 38), 0);
        std::memcpy(pPacket->data, payload, 38);
        ASSERT_EQ(avcodec_send_packet(pContext, pPacket), 0);
        // Sending does not hand over our reference; without the unref the next av_new_packet would
        // lose this buffer.
        av_packet_unref(pPacket);
        while (avcodec_receive_frame(pContext, pFrame) == 0) {
            ASSERT_EQ(pFrame->format, AV_SAMPLE_FMT_S16);
            const auto* pSamples = reinterpret_cast<const int16_t*>(pFrame->data[0]);
            theirs.insert(theirs.end(), pSamples, pSamples + pFrame->nb_samples);
        }
    }
    av_frame_free(&pFrame);
    av_packet_free(&pPacket);
    avcodec_free_context(&pContext);

    ASSERT_EQ(theirs.size(), ours.size());
    // Our decoder's enhancer looks 40 samples ahead, libavcodec's decoder
    // has none: compare with that delay, after the first frames.
    double dSignal = 0;
    double dError = 0;
    // The first pair compared is ours[480] with theirs[440].
    for (size_t i = 480; i < ours.size(); ++i) {
        dSignal += double(ours[i]) * ours[i];
        dError += double(ours[i] - theirs[i - 40]) * (ours[i] - theirs[i - 40]);
    }
    // 10 dB means that the error holds at most a tenth of the signal's energy.
    EXPECT_GE(10 * std::log10(dSignal / dError), 10.0);
}

} // namespace
} // namespace VoiceEngine
