/*
 * Feeds the resampler a synthetic speaker stream and checks how much input it reports as consumed,
 * how many samples it then holds, and that the frame it hands out is fresh. The tests that run
 * call after call play the caller's part: they pass a pointer at their own read position and move
 * it on by what was consumed. The trace fixture shows whether a call logged anything.
 */
#include "voice/processing/SpeakerBufferResampler.h"

#include "voice/engine/base/VoiceTraceTesting.h"

#include <cmath>
#include <vector>

namespace VoiceEngine {
namespace {

using SpeakerBufferResamplerTest = VoiceTraceFixture;

// Two sines whose sum stays within 9000, so the cast to int16_t cannot overflow.
std::vector<int16_t> SpeakerBufferResamplerSpeech(size_t uiCount)
{
    std::vector<int16_t> samples(uiCount);
    for (size_t i = 0; i < uiCount; ++i)
        samples[i] = static_cast<int16_t>(6000.0 * std::sin(0.31 * i) + 3000.0 * std::sin(0.047 * i));
    return samples;
}

TEST_F(SpeakerBufferResamplerTest, TheFirstCallConsumesTheFrameAtTheRatio)
{
    const std::vector<int16_t> stream = SpeakerBufferResamplerSpeech(1000);
    // An empty resampler needs a whole frame: 160 x 1.02 = 163.2, rounded up to 164 plus one,
    // makes 165; 160 x 0.98 = 156.8 makes 157 + 1 = 158.
    for (const auto& [dRatio, iConsumed] : {std::pair {1.02, 165}, std::pair {0.98, 158}, std::pair {1.0, 161}}) {
        CSpeakerBufferResampler resampler;
        ASSERT_TRUE(resampler.Init(8000, 160));
        const int16_t* pFrame = nullptr;
        int iUsed = 0;
        resampler.Resample(dRatio, stream.data(), pFrame, iUsed);
        EXPECT_EQ(iUsed, iConsumed) << dRatio;
        EXPECT_NE(pFrame, nullptr);
        EXPECT_GE(resampler.GetFill(), 160) << dRatio;
    }
    EXPECT_TRUE(m_trace.Messages().empty());
}

TEST_F(SpeakerBufferResamplerTest, EachCallNeedsWhatCompletesTheNextFrame)
{
    const int N = 160;
    const std::vector<int16_t> stream = SpeakerBufferResamplerSpeech(200000);
    CSpeakerBufferResampler resampler;
    ASSERT_TRUE(resampler.Init(8000, N));
    size_t uiRead = 0;
    int iHeldNPlusOne = 0;
    for (int call = 0; call < 400; ++call) {
        const double dRatio = 1.0 + 0.03 * std::sin(call * 0.05);
        const int iFill = resampler.GetFill();
        // The fill counts the frame handed out last, so only iFill - N samples are left for the
        // next one: 161 held leaves 1 and asks for 159.
        const int iNeeded = iFill == 0 ? N : 2 * N - iFill;
        iHeldNPlusOne += iFill == N + 1;
        const int16_t* pFrame = nullptr;
        int iUsed = 0;
        resampler.Resample(dRatio, stream.data() + uiRead, pFrame, iUsed);
        ASSERT_EQ(iUsed, static_cast<int>(std::ceil(iNeeded * dRatio)) + 1) << call;
        ASSERT_GE(resampler.GetFill(), N) << call;
        ASSERT_LE(resampler.GetFill(), 3 * N / 2) << call;
        // The speaker really played what was consumed but the one sample of look-ahead.
        uiRead += static_cast<size_t>(iUsed - 1);
    }
    // The ratio has to swing enough for a single sample to be left over at least once, or the loop
    // would not have covered that case.
    EXPECT_GT(iHeldNPlusOne, 0);
    EXPECT_TRUE(m_trace.Messages().empty());
}

TEST_F(SpeakerBufferResamplerTest, ExactlyOneFrameHeldIsReplacedByNewSamples)
{
    const int N = 160;
    const std::vector<int16_t> stream = SpeakerBufferResamplerSpeech(20000);
    CSpeakerBufferResampler resampler;
    ASSERT_TRUE(resampler.Init(8000, N));
    // At this ratio the seventh call starts with exactly N samples held.
    const double dRatio = 1.088;
    size_t uiRead = 0;
    const int16_t* pFrame = nullptr;
    int iUsed = 0;
    for (int call = 0; call < 7; ++call) {
        resampler.Resample(dRatio, stream.data() + uiRead, pFrame, iUsed);
        uiRead += static_cast<size_t>(iUsed - 1);
    }
    ASSERT_EQ(resampler.GetFill(), N);
    // pFrame points into the resampler and is valid only until the next call, so the old frame is
    // copied first.
    const std::vector<int16_t> old(pFrame, pFrame + N);
    resampler.Resample(dRatio, stream.data() + uiRead, pFrame, iUsed);
    // With nothing left over a full frame is needed: 160 x 1.088 = 174.08, so 175 + 1 = 176.
    EXPECT_EQ(iUsed, static_cast<int>(std::ceil(N * dRatio)) + 1);
    EXPECT_GE(resampler.GetFill(), N);
    EXPECT_NE(std::vector<int16_t>(pFrame, pFrame + N), old);
}

TEST_F(SpeakerBufferResamplerTest, FarOffRatiosAndAMissingSetUpAreSurvived)
{
    CSpeakerBufferResampler resampler;
    ASSERT_TRUE(resampler.Init(8000, 160));
    const std::vector<int16_t> stream = SpeakerBufferResamplerSpeech(1000);
    const int16_t* pFrame = nullptr;
    int iUsed = 0;
    // A ratio far off is taken as 1: the frame still completes.
    resampler.Resample(1000.0, stream.data(), pFrame, iUsed);
    // Taken literally, the ratio would ask for 160001 samples of a stream that holds 1000.
    EXPECT_EQ(iUsed, 161);
    EXPECT_TRUE(m_trace.Messages().empty());

    CSpeakerBufferResampler unset;
    unset.Resample(1.0, stream.data(), pFrame, iUsed);
    EXPECT_EQ(iUsed, 0);
    EXPECT_FALSE(unset.Init(11025, 0));
    EXPECT_EQ(m_trace.Messages().back(), "CSpeakerBufferResampler::Init - Not enough memory");
}

} // namespace
} // namespace VoiceEngine
