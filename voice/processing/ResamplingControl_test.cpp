/*
 * Drives the ratio and position control frame by frame through a scripted host and checks the
 * states, jumps, filter calls and trace lines that result. The host answers the device-facing
 * operations from plain fields, so a test picks the difference seen at a check and reads back the
 * logged calls. Start enters a phase from a stored ratio and frame count; RunToCheck then steps to
 * the next multiple of 250 frames, where the decision falls. The last trace line tells which
 * branch was taken.
 */
#include "voice/processing/ResamplingControl.h"
#include "voice/engine/base/VoiceTraceTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace VoiceEngine {
namespace {

constexpr int kT = 160;

// Stands in for the audio computation: the device position is the read
// position plus a scripted difference; every operation is logged.
class CScriptedHost : public CResamplingControl
{
public:
    int64_t nDiff = 0;
    bool bRatesKnown = true;
    double dSpeakerRate = 1.0002;
    double dMicRate = 1.0;
    std::vector<std::string> calls;
    // Both saved values stay at -1 until SaveCorrection runs, which tells a save from none.
    double dSavedRatio = -1.0;
    int nSavedFrames = -1;

    // Runs frames up to the next check with the scripted difference.
    int64_t RunToCheck(int64_t nDiffAtCheck, double dRatio = 1.0)
    {
        // The loop steps at least once, so a call made right after a check runs on to the next
        // one. A restart to frame 0 or a correction that returns to 3000 also ends it, both being
        // multiples of 250. The result is not fed back into m_nPosition, so the same difference
        // can be presented check after check, even after a move.
        int64_t nResult = 0;
        do {
            nDiff = nDiffAtCheck;
            nResult = Step(m_nPosition, dRatio, 0);
        } while (GetFrames() % kCheckFrames != 0);
        return nResult;
    }
    int64_t m_nPosition = 100000;

protected:
    int64_t GetPlayOutPosition(int64_t) override { return m_nPosition + nDiff; }
    bool GetMicrophoneRate(double& d) override
    {
        d = dMicRate;
        return bRatesKnown;
    }
    bool GetSpeakerRate(double& d) override
    {
        d = dSpeakerRate;
        return bRatesKnown;
    }
    void ShiftEchoFilter(int nAmount, bool bReset) override
    {
        calls.push_back("shift " + std::to_string(nAmount) + (bReset ? " reset" : ""));
    }
    void ResetEchoFilter() override { calls.push_back("reset"); }
    void SaveCorrection(double dRatio, int nFrames) override
    {
        dSavedRatio = dRatio;
        nSavedFrames = nFrames;
    }
};

class ResamplingControlTest : public VoiceTraceFixture
{
protected:
    std::string LastTrace()
    {
        const auto messages = m_trace.Messages();
        return messages.empty() ? "" : messages.back();
    }
    CScriptedHost m_host;
};

TEST_F(ResamplingControlTest, StartStates)
{
    struct TCase
    {
        double dStored;
        int nFrames;
        int eState;
        double dRatio;
    };
    const TCase cases[] = {{0.0, 5000, Start_NoHistory, 1.0}, {0.5, 4000, Probing_Normal, 1.0}, {1.0, 3000, Start_Normal, 1.0},
        {1.0, 7000, Running_Normal, 1.0}, {1.01, 7000, Running_Resampling, 1.01}, {1.01, 100, Start_Resampling, 1.01},
        {0.99, 6000, Probing_Resampling, 0.99}};
    // One host serves the whole table, so each Start must replace the state, ratio and frame count
    // left by the case before. A stored 0.0 drops its 5000 frames, while 0.5 keeps its 4000 but
    // yields the ratio 1.0.
    for (const TCase& c : cases) {
        m_host.Start(kT, c.dStored, c.nFrames);
        EXPECT_EQ(m_host.GetState(), c.eState) << c.dStored << " " << c.nFrames;
        EXPECT_EQ(m_host.GetRatio(), c.dRatio);
        EXPECT_EQ(m_host.GetFrames(), c.eState == Start_NoHistory ? 0u : static_cast<uint32_t>(c.nFrames));
    }
    EXPECT_STREQ(CResamplingControl::GetStateName(7), "unknown state");
}

TEST_F(ResamplingControlTest, ZeroPositionNeitherCountsNorChecks)
{
    m_host.Start(kT, 0.0, 0);
    // 300 steps pass the check that would be due at 250, so a frame counted by mistake would show.
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(m_host.Step(0, 1.0, 0), 0);
    EXPECT_EQ(m_host.GetFrames(), 0u);
    EXPECT_TRUE(m_host.calls.empty());
}

TEST_F(ResamplingControlTest, MovesJumpToTheDevicePosition)
{
    m_host.Start(kT, 0.0, 0);
    EXPECT_EQ(m_host.RunToCheck(kT), m_host.m_nPosition);
    EXPECT_EQ(LastTrace(), "Diff = 160 State:Start_NoHistory");
    // The limit is inclusive: 160 leaves the position alone, while 161 returns the position plus
    // 161 and shifts the echo filter by the same amount, without a drift reset.
    EXPECT_EQ(m_host.RunToCheck(kT + 1), m_host.m_nPosition + kT + 1);
    EXPECT_EQ(LastTrace(), "Diff = 161 State:Start_NoHistory (moved)");
    EXPECT_EQ(m_host.calls.back(), "shift 161");
}

TEST_F(ResamplingControlTest, RunningResamplingToleratesTwiceTheFrame)
{
    m_host.Start(kT, 1.01, 7000);
    // 240 would be a miss in the start state, where 161 already is one, but lies within the 320
    // allowed here.
    m_host.RunToCheck(kT * 3 / 2, 1.01);
    EXPECT_EQ(m_host.GetState(), Running_Resampling);
    EXPECT_TRUE(m_host.calls.empty());
    EXPECT_EQ(LastTrace(), "Diff = 240 State:Running_Resampling");
}

TEST_F(ResamplingControlTest, RunningNormalRestartsOnTheSeventhMiss)
{
    m_host.Start(kT, 1.0, 7000);
    // Six misses move the position, each with one shift call. The seventh restarts without a
    // shift, which is why the log stays at six entries.
    for (int i = 0; i < 6; ++i) {
        m_host.RunToCheck(500);
        EXPECT_EQ(LastTrace(), "Diff = 500 State:Running_Normal (moved)") << i;
    }
    m_host.RunToCheck(500);
    EXPECT_EQ(LastTrace(), "Diff = 500 State:Running_Normal (restarted)");
    EXPECT_EQ(m_host.GetState(), Start_NoHistory);
    EXPECT_EQ(m_host.GetRatio(), 1.0);
    EXPECT_EQ(m_host.GetFrames(), 0u);
    EXPECT_EQ(m_host.GetMoves(), 0);
    EXPECT_EQ(m_host.calls.size(), 6u);
}

TEST_F(ResamplingControlTest, RunningResamplingRestartTrace)
{
    m_host.Start(kT, 1.01, 7000);
    for (int i = 0; i < 7; ++i)
        m_host.RunToCheck(1000, 1.01);
    EXPECT_EQ(LastTrace(), "Diff = 1000 State:Running_Resampling (restart)");
    EXPECT_EQ(m_host.GetState(), Start_NoHistory);
}

TEST_F(ResamplingControlTest, RatioHistory)
{
    CRatioHistory history;
    // The start values differ from the expected -1 and 0, so the test sees that both outputs are
    // written even while too few ratios are held.
    double dStdDev = 0, dMean = 1;
    for (int i = 0; i < 199; ++i)
        history.Push(1.0);
    EXPECT_TRUE(history.NeedsResampling(&dStdDev, &dMean));
    EXPECT_EQ(dStdDev, -1.0);
    EXPECT_EQ(dMean, 0.0);
    history.Push(1.0);
    EXPECT_FALSE(history.NeedsResampling(&dStdDev, &dMean));
    // The new value displaces the oldest, so the count stays at 200. One ratio 0.001 off among 200
    // is enough to ask for resampling.
    history.Push(1.001);
    EXPECT_TRUE(history.NeedsResampling());
    EXPECT_EQ(history.GetCount(), 200);
    // Steady but away from 1.0.
    for (int i = 0; i < 200; ++i)
        history.Push(1.00001);
    // The 200 pushes displaced all older values, so there is no real spread left and the mean,
    // 0.00001 off, decides alone.
    EXPECT_TRUE(history.NeedsResampling());
}

TEST_F(ResamplingControlTest, StartResamplingProceedsToProbingResampling)
{
    m_host.Start(kT, 1.01, 3000);
    // 3250: inside, fewer than 200 ratios would say "resample" too.
    m_host.RunToCheck(0, 1.01);
    EXPECT_EQ(m_host.GetState(), Probing_Resampling);
    // The trace names the state after the change, not the one the check began in.
    EXPECT_EQ(LastTrace(), "Diff = 0 State:Probing_Resampling");
}

TEST_F(ResamplingControlTest, FrequencyCorrectionShiftsOrResets)
{
    struct TCase
    {
        int64_t nDiff;
        const char* pszCall;
        const char* pszTrace;
    };
    // The limit between shifting and resetting the filter is 320, inclusive. Both differences
    // exceed the ratio cap: 160 / 80000 = 0.002 is cut to 0.00025, giving 1.00125.
    const TCase cases[] = {{2 * kT, "shift 320 reset", "Diff = 320 State:Probing_Resampling (Freq-move)"},
        {2 * kT + 1, "reset", "Diff = 321 State:Probing_Resampling (Freq-reset)"}};
    for (const TCase& c : cases) {
        m_host.calls.clear();
        m_host.Start(kT, 1.001, 4000);
        const int64_t nJump = m_host.RunToCheck(c.nDiff, 1.001);
        EXPECT_EQ(nJump, m_host.m_nPosition + c.nDiff);
        ASSERT_EQ(m_host.calls.size(), 1u);
        EXPECT_EQ(m_host.calls[0], c.pszCall);
        EXPECT_EQ(LastTrace(), c.pszTrace);
        // The check fell at frame 4250; the correction set the counter back to 3000.
        EXPECT_EQ(m_host.GetFrames(), 3000u);
        // (Diff >> 1) / (N x 2 x 250 frames since the last correction), at most 0.00025.
        EXPECT_NEAR(m_host.GetRatio(), 1.001 + std::min(static_cast<double>(c.nDiff >> 1) / (kT * 2.0 * 250), 0.00025), 1e-12);
    }
    // Negative differences lower the ratio, by at most the same step.
    m_host.Start(kT, 1.001, 4000);
    m_host.RunToCheck(-100000, 1.001);
    EXPECT_NEAR(m_host.GetRatio(), 1.001 - 0.00025, 1e-12);
    // Below the limit, after 2750 frames without a correction: half the
    // difference, rounded down, over 160 x 2 x 2750.
    const std::pair<int64_t, int> kHalves[] = {{161, 80}, {-161, -81}, {321, 160}, {-219, -110}};
    for (const auto& [nDiff, iHalf] : kHalves) {
        m_host.Start(kT, 1.001, 3250);
        // Differences of 0 bring the counter to 5750 with the ratio unchanged, so the next check
        // falls at frame 6000, 2750 frames after the start.
        while (m_host.GetFrames() < 5750)
            m_host.RunToCheck(0, 1.001);
        m_host.RunToCheck(nDiff, 1.001);
        // One unit of the half is worth 1 / 880000, about 1.1e-6 and far above the tolerance, so
        // rounding toward zero (-80 for -161) would fail. Halves up to 220 stay under the cap.
        EXPECT_NEAR(m_host.GetRatio(), 1.001 + iHalf / 880000.0, 1e-12) << nDiff;
    }
}

// A miss while probing without resampling shifts the filter with a drift
// reset and starts probing with resampling from 3000 frames, the last
// correction counted from there.
TEST_F(ResamplingControlTest, ProbingNormalMissRestartsTheCorrectionCount)
{
    m_host.Start(kT, 0.5, 4000);
    ASSERT_EQ(m_host.GetState(), Probing_Normal);
    m_host.RunToCheck(1000);
    EXPECT_EQ(m_host.GetState(), Probing_Resampling);
    EXPECT_EQ(m_host.calls, std::vector<std::string> {"shift 1000 reset"});
    EXPECT_EQ(m_host.GetFrames(), 3000u);
    // A correction at frame 6000 spreads half the difference over the 3000
    // frames since: 80 / (160 x 2 x 3000) on the ratio the frames brought.
    while (m_host.GetFrames() < 5750)
        m_host.RunToCheck(0, 1.0);
    EXPECT_EQ(m_host.GetState(), Probing_Resampling);
    m_host.RunToCheck(161, 1.0);
    // A count running from frame 0 would halve the step to 80 / 1920000 and fail here.
    EXPECT_NEAR(m_host.GetRatio(), 1.0 + 80 / 960000.0, 1e-12);
}

TEST_F(ResamplingControlTest, ResamplingStartAndEndSaves)
{
    m_host.Start(kT, 0.0, 0);
    // Six clean checks end at frame 1500, which is not yet past the threshold; the seventh, at
    // 1750, is.
    for (int i = 0; i < 6; ++i)
        m_host.RunToCheck(0);
    EXPECT_EQ(m_host.GetState(), Start_NoHistory);
    m_host.RunToCheck(0);
    EXPECT_EQ(m_host.GetState(), Start_Normal); // 1750 > 1500
    for (int i = 0; i < 5; ++i)
        m_host.RunToCheck(0);
    EXPECT_EQ(m_host.GetFrames(), 3000u);
    EXPECT_EQ(m_host.GetState(), Start_Normal);
    m_host.calls.clear();
    // Outside after 3000 frames with known rates: resampling starts.
    m_host.RunToCheck(1000);
    EXPECT_EQ(m_host.GetState(), Probing_Resampling);
    EXPECT_EQ(LastTrace(), "Diff = 1000 State:Probing_Resampling (resampling)");
    // Speaker rate over microphone rate: 1.0002 / 1.0.
    EXPECT_DOUBLE_EQ(m_host.GetRatio(), 1.0002);
    EXPECT_EQ(m_host.calls, std::vector<std::string> {"reset"});
    // Without rates: a move instead.
    CScriptedHost noRates;
    // The same miss at frame 3250 as above, but the ratio cannot be computed, so the filter is
    // shifted rather than reset and the ratio stays 1.0.
    noRates.bRatesKnown = false;
    noRates.Start(kT, 1.0, 3000);
    noRates.RunToCheck(1000);
    EXPECT_EQ(noRates.GetState(), Probing_Normal);
    EXPECT_EQ(noRates.calls, std::vector<std::string> {"shift 1000"});
    noRates.End();
    EXPECT_EQ(noRates.dSavedRatio, 1.0);
    EXPECT_EQ(noRates.nSavedFrames, 3250);
    m_host.End();
    EXPECT_DOUBLE_EQ(m_host.dSavedRatio, 1.0002);
    // Unlike a frequency correction, the start of resampling leaves the frame counter running, so
    // 3250 is saved and not 3000.
    EXPECT_EQ(m_host.nSavedFrames, 3250);
    EXPECT_FALSE(m_host.IsActive());
}

} // namespace
} // namespace VoiceEngine
