/*
 * Drives the delay estimator with hand-made gaps in microseconds and the line quality rating with
 * a clock that the tests advance themselves, so no case depends on real time. The estimator tests
 * place gaps on both sides of a threshold and check the state, the estimate and, where the mode
 * changes, the trace messages. The rating tests mostly form a measuring window from two packets a
 * little over two seconds apart and then read the rating.
 */
#include "voice/engine/DelayEstimator.h"
#include "voice/engine/LineQuality.h"

#include "platform/TickSource.h"
#include "voice/engine/base/VoiceTraceTesting.h"

#include <gtest/gtest.h>

namespace VoiceEngine {
namespace {

using DelayEstimatorTest = VoiceTraceFixture;

TEST_F(DelayEstimatorTest, AFreshEstimateIsTwentyMilliseconds)
{
    CDelayEstimator estimator;
    EXPECT_EQ(estimator.GetDelayMs(), 20u);
    ASSERT_TRUE(estimator.Init());
    EXPECT_EQ(estimator.GetDelayMs(), 20u);
    // A gap of exactly estimate + 60 ms is still a normal one.
    estimator.AddGap(80000);
    EXPECT_EQ(estimator.GetState(), CDelayEstimator::EState::Normal);
    // Reset has to empty the window: the 80000 just pushed would otherwise hold the estimate at 32
    // ms, as the next test shows for the same value.
    estimator.Reset();
    EXPECT_EQ(estimator.GetDelayMs(), 20u);
    estimator.Release();
    EXPECT_EQ(estimator.GetEstimateUs(), 20000u);
}

TEST_F(DelayEstimatorTest, RapidAdaptionTakesARepeatedLargeGapAndReturns)
{
    CDelayEstimator estimator;
    ASSERT_TRUE(estimator.Init());
    // The first large gap enters the window cut to 80 ms: the estimate is 32 ms.
    estimator.AddGap(150000);
    EXPECT_EQ(estimator.GetState(), CDelayEstimator::EState::Normal);
    const uint32_t uiSaved = estimator.GetEstimateUs();
    // The smallest gap that counts as large, measured from the estimate the first large gap has
    // already raised.
    estimator.AddGap(uiSaved + 60001);
    EXPECT_EQ(estimator.GetState(), CDelayEstimator::EState::RapidAdaption);
    EXPECT_EQ(estimator.GetEstimateUs(), uiSaved + 60001);
    // Gaps outside (10 ms, saved] change nothing.
    estimator.AddGap(10000);
    estimator.AddGap(uiSaved + 1);
    EXPECT_EQ(estimator.GetEstimateUs(), uiSaved + 60001);
    // Above 10000 and not above the saved estimate, so the adaption ends and the saved value
    // returns, not the gap itself.
    estimator.AddGap(15000);
    EXPECT_EQ(estimator.GetState(), CDelayEstimator::EState::Normal);
    EXPECT_EQ(estimator.GetEstimateUs(), uiSaved);

    // Reset also forgets the earlier large gap, so two are needed again. The second 100000 is
    // still large after the first has raised the estimate: 32000 + 60000 = 92000.
    estimator.Reset();
    estimator.AddGap(100000);
    estimator.AddGap(100000);
    estimator.AddGap(4999);
    EXPECT_EQ(estimator.GetState(), CDelayEstimator::EState::WaitingForLargeGap);
    // A gap of 15000 ended the adaption above but does nothing in the waiting state, which only a
    // gap over 20000 leaves.
    estimator.AddGap(15000);
    estimator.AddGap(20000);
    EXPECT_EQ(estimator.GetState(), CDelayEstimator::EState::WaitingForLargeGap);
    estimator.AddGap(30000);
    EXPECT_EQ(estimator.GetState(), CDelayEstimator::EState::Normal);
    EXPECT_EQ(estimator.GetEstimateUs(), 30000u);

    const unsigned uiSavedMs = (uiSaved + 500) / 1000;
    // The step into WaitingForLargeGap is not traced, so each adaption shows just its start and
    // its return.
    EXPECT_EQ(m_trace.Messages(), std::vector<std::string>({
                                      "Rapid adaption mode activated (Delay = " + std::to_string((uiSaved + 60001 + 500) / 1000) + " ms)",
                                      "Back to normal (Delay = " + std::to_string(uiSavedMs) + " ms)",
                                      "Rapid adaption mode activated (Delay = 100 ms)",
                                      "Back to normal (Delay = 30 ms)",
                                  }));
}

// One packet held up is one sample of the window, cut to the estimate plus
// the margin; a second large gap only starts the rapid adaption within
// a second's gaps of the first.
TEST_F(DelayEstimatorTest, ALoneLargeGapIsOneSampleOfTheWindow)
{
    CDelayEstimator estimator;
    ASSERT_TRUE(estimator.Init());
    // 35 equal gaps fill the whole window, so the large one that follows is a single sample among
    // 34 normal ones.
    for (int i = 0; i < 35; ++i)
        estimator.AddGap(20000);
    estimator.AddGap(150000);
    EXPECT_EQ(estimator.GetState(), CDelayEstimator::EState::Normal);
    EXPECT_GT(estimator.GetDelayMs(), 20u);
    EXPECT_LE(estimator.GetDelayMs(), 40u);
    // It leaves the window with the 35th gap after it.
    for (int i = 0; i < 35; ++i)
        estimator.AddGap(20000);
    EXPECT_EQ(estimator.GetDelayMs(), 20u);
    // With the 35 gaps above these make 50 since the large one. The next large gap is the 51st and
    // counts as a lone one again.
    for (int i = 0; i < CDelayEstimator::kRepeatWithinGaps - 35; ++i)
        estimator.AddGap(20000);
    estimator.AddGap(150000);
    EXPECT_EQ(estimator.GetState(), CDelayEstimator::EState::Normal);
    // 49 gaps make the following large one the 50th, the last position that still counts as a
    // repeat.
    for (int i = 0; i < CDelayEstimator::kRepeatWithinGaps - 1; ++i)
        estimator.AddGap(20000);
    estimator.AddGap(150000);
    EXPECT_EQ(estimator.GetState(), CDelayEstimator::EState::RapidAdaption);
    EXPECT_EQ(estimator.GetDelayMs(), 150u);
    EXPECT_TRUE(m_trace.Messages() == std::vector<std::string>({"Rapid adaption mode activated (Delay = 150 ms)"}));
}

TEST_F(DelayEstimatorTest, SteadyGapsGiveTheirUpperPercentile)
{
    CDelayEstimator estimator;
    ASSERT_TRUE(estimator.Init());
    // Eighteen gaps are 30 ms and seventeen 10 ms: a mean would come out near 20 ms, an upper
    // percentile must not fall below 30.
    for (int i = 0; i < 35; ++i)
        estimator.AddGap(i % 2 ? 10000 : 30000);
    EXPECT_GE(estimator.GetDelayMs(), 30u);
    EXPECT_LT(estimator.GetDelayMs(), 45u);
}

class LineQualityTest : public ::testing::Test
{
protected:
    // The order of these members matters: the clock is built before the scope that refers to it
    // and destroyed after it, and the quality object lives wholly within the scope.
    Zeq::Platform::CTestTickSource m_clock {100000};
    Zeq::Platform::CScopedTickSource m_scope {m_clock};
    CLineQuality m_quality;
};

TEST_F(LineQualityTest, RatingIsUndeterminedUntilTheFirstFrame)
{
    EXPECT_EQ(m_quality.Rate(), -1);
    m_quality.OnPacket();
    EXPECT_EQ(m_quality.Rate(), 0);
}

TEST_F(LineQualityTest, LossesPerTwoSecondsGiveTheLossRating)
{
    // The window closes only after more than 2 s: 3 losses come to just under 3 per 2 s.
    const struct {
        int iLosses, iRating;
    } cases[] = {{0, 4}, {1, 4}, {2, 3}, {3, 2}, {4, 1}, {7, 1}, {8, 0}};
    for (const auto& c : cases) {
        m_quality.Reset();
        m_quality.OnPacket();
        m_quality.AddLosses(c.iLosses);
        m_clock.Advance(2001);
        m_quality.OnPacket();
        EXPECT_EQ(m_quality.Rate(), c.iRating) << c.iLosses;
        EXPECT_EQ(m_quality.GetLosses(), 0);
        EXPECT_EQ(m_quality.GetLastRating(), c.iRating);
    }
}

TEST_F(LineQualityTest, DelayRatingCapsTheResult)
{
    const struct {
        uint32_t uiMs;
        int iRating;
    } cases[] = {{99, 4}, {100, 3}, {199, 3}, {200, 2}, {350, 1}, {499, 1}, {500, 0}};
    for (const auto& c : cases) {
        m_quality.Reset();
        m_quality.OnPacket();
        m_clock.Advance(2001);
        m_quality.OnPacket();
        // Without losses the loss rating is 4, as the test above shows, so a lower result here can
        // only come from the delay.
        m_quality.SetDelay(c.uiMs);
        EXPECT_EQ(m_quality.Rate(), c.iRating) << c.uiMs;
    }
}

TEST_F(LineQualityTest, SilenceOfMoreThanTwoAndAHalfSecondsMakesItUndetermined)
{
    m_quality.OnPacket();
    // The limit is inclusive: 2500 ms of silence still rates, one more millisecond gives -1, and
    // the next packet starts again from 0 like the very first.
    m_clock.Advance(2500);
    EXPECT_EQ(m_quality.Rate(), 4);
    m_clock.Advance(1);
    EXPECT_EQ(m_quality.Rate(), -1);
    m_quality.OnPacket();
    EXPECT_EQ(m_quality.Rate(), 0);
}

} // namespace
} // namespace VoiceEngine
