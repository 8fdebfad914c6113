/*
 * Tests the shake on a clock that moves only when told: AdvanceAndPump steps it and lets the due
 * timer ticks run, so the window can be looked at tick by tick without waiting. The fixture's
 * window starts at kStart, and the tests compare its screen rectangle with that place or with one
 * noted later.
 */
#include "ui/controls/Nudger.h"

#include <gtest/gtest.h>

#include "platform/TickSource.h"
#include "platform/ui/testing/UiTest.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

class NudgerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_wnd.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, kStart, nullptr, 0));
    }
    // Lets queued messages run out while the window and the clock still exist.
    void TearDown() override { PumpUntilIdle(); }

    RECT WindowRect() const
    {
        RECT rect;
        m_wnd.GetWindowRect(&rect);
        return rect;
    }

    static constexpr RECT kStart {300, 200, 500, 350};
    CTestTickSource m_clock {5000};
    // Declared after the clock, so it is destroyed before the clock it refers to.
    CScopedTickSource m_useClock {m_clock};
    CWnd m_wnd;
};

TEST_F(NudgerTest, TwentyFiveJumpsWithinTheAmplitudeThenBackAtTheTwentySixthTick)
{
    CNudger nudger(&m_wnd);
    nudger.Shake(7);
    int iDisplaced = 0;
    for (int iTick = 1; iTick <= 25; ++iTick) {
        AdvanceAndPump(m_clock, 50);
        const RECT rect = WindowRect();
        const int32_t dx = rect.left - kStart.left;
        const int32_t dy = rect.top - kStart.top;
        EXPECT_GE(dx, -7) << "tick " << iTick;
        EXPECT_LE(dx, 6) << "tick " << iTick;
        EXPECT_GE(dy, -7) << "tick " << iTick;
        EXPECT_LE(dy, 6) << "tick " << iTick;
        EXPECT_EQ(rect.Width(), kStart.Width());
        EXPECT_EQ(rect.Height(), kStart.Height());
        iDisplaced += (dx != 0 || dy != 0) ? 1 : 0;
    }
    // A single jump may draw 0,0 and leave the window in place, so only the sum over all jumps is
    // checked.
    EXPECT_GT(iDisplaced, 0);
    AdvanceAndPump(m_clock, 50); // 1300 ms after the start
    EXPECT_EQ(WindowRect(), kStart);
    AdvanceAndPump(m_clock, 500);
    EXPECT_EQ(WindowRect(), kStart);
}

TEST_F(NudgerTest, MinimisedMaximisedOrZeroAmplitudeWindowsStay)
{
    struct TCase
    {
        int iShow;
        int32_t iAmplitude;
    };
    for (const TCase& test : {TCase {SW_SHOWMINIMIZED, 7}, TCase {SW_SHOWMAXIMIZED, 7},
             TCase {SW_SHOWNORMAL, 0}, TCase {SW_SHOWNORMAL, -3}}) {
        m_wnd.ShowWindow(test.iShow);
        PumpUntilIdle();
        const RECT before = WindowRect();
        CNudger nudger(&m_wnd);
        nudger.Shake(test.iAmplitude);
        // A full shake takes 26 ticks, so 27 would reveal one that had started.
        for (int iTick = 0; iTick < 27; ++iTick) {
            AdvanceAndPump(m_clock, 50);
            EXPECT_EQ(WindowRect(), before) << "show " << test.iShow << " amplitude " << test.iAmplitude;
        }
        m_wnd.ShowWindow(SW_RESTORE);
        m_wnd.MoveWindow(kStart);
        PumpUntilIdle();
    }
}

TEST_F(NudgerTest, ASecondShakeReturnsToWhereTheWindowStoodThen)
{
    CNudger nudger(&m_wnd);
    nudger.Shake(7);
    RECT displaced = kStart;
    // Jump until the window stands off its place (each jump has 195 of 196
    // chances to).
    for (int iTick = 0; iTick < 20 && displaced == kStart; ++iTick) {
        AdvanceAndPump(m_clock, 50);
        displaced = WindowRect();
    }
    ASSERT_NE(displaced, kStart);
    nudger.Shake(7);
    // Passes the second shake's 25 jumps in one step; the interval after it is the tick that
    // returns to displaced, not to kStart.
    AdvanceAndPump(m_clock, 25 * 50);
    const RECT last = WindowRect();
    EXPECT_LE(std::abs(last.left - displaced.left), 7);
    AdvanceAndPump(m_clock, 50);
    EXPECT_EQ(WindowRect(), displaced);
}

TEST_F(NudgerTest, DestroyingTheNudgerMidShakeStopsIt)
{
    {
        CNudger nudger(&m_wnd);
        nudger.Shake(7);
        // Two of the 26 ticks; the 2000 ms below would be time enough for the other 24.
        AdvanceAndPump(m_clock, 100);
    }
    m_wnd.MoveWindow(kStart);
    AdvanceAndPump(m_clock, 2000);
    EXPECT_EQ(WindowRect(), kStart);
}

} // namespace
} // namespace Zeq::Ng
