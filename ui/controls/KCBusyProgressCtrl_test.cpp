/*
 * Tests the control in a real child window, but reads its picture from a recording context and its
 * time from a hand-moved clock. Stepping, drawing and the timer are tested apart: Step is called
 * directly to follow the positions, Draw goes into the recorder to list the blocks, and the clock
 * is advanced to see the timer make the same steps. The last test sends the setting messages in
 * one fixed sequence, each building on the state the earlier ones left.
 */
#include "ui/controls/KCBusyProgressCtrl.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "platform/TickSource.h"
#include "platform/ui/FakeDc.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/winmsg/MessageQueue.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Asks the thread's queue, not the control, so a timer of another window on this thread would
// count too.
bool TimerPending()
{
    return CMessageQueue::ForCurrentThread().GetTimerWaitMs() != kInfinite;
}

// A 230 x 20 control: with 10 blocks and a gap of 1 each block is 22 wide.
class BusyProgressTest : public ::testing::Test
{
protected:
    // The control needs its window before the tests run: its blocks are measured from the client
    // area, and Start does nothing without a window.
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {20, 20, 300, 100}, nullptr, 0));
        ASSERT_TRUE(m_busy.Create(WS_CHILD | WS_VISIBLE, RECT {10, 10, 240, 30}, &m_parent, 5));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(CWindowRecord::Find(m_parent.m_hWnd)->m_pWidget));
        PumpUntilIdle();
    }
    void TearDown() override
    {
        // While the window still exists, so the timer is really removed and doesn't outlast a test
        // that left the control running.
        m_busy.Stop();
        m_parent.DestroyWindow();
        PumpUntilIdle();
    }

    // The rectangles drawn, "A" for an active block and "B" for a plain one,
    // and the partial fills.
    std::vector<std::string> Blocks()
    {
        CFakeDc dc;
        m_busy.Draw(dc);
        std::vector<std::string> blocks;
        for (const std::string& sLine : dc.Log()) {
            // The recorder prints a colour as blue, green, red, so RGB(190, 220, 255) reads FFDCBE
            // and the plain RGB(160, 190, 220) reads DCBEA0. These are the default colours; a test
            // that changes them can't use this helper.
            if (sLine.find("brush #FFDCBE") != std::string::npos)
                blocks.push_back("A " + sLine.substr(10, sLine.find(" pen") - 10));
            else if (sLine.find("brush #DCBEA0") != std::string::npos)
                blocks.push_back("B " + sLine.substr(10, sLine.find(" pen") - 10));
            else if (sLine.rfind("FillRect", 0) == 0 && sLine.find("#FFDCBE") != std::string::npos)
                blocks.push_back("P " + sLine.substr(9, sLine.find(" #") - 9));
        }
        return blocks;
    }

    CTestTickSource m_clock {1000};
    CScopedTickSource m_useClock {m_clock};
    CWnd m_parent;
    CKCBusyProgressCtrl m_busy;
};

TEST_F(BusyProgressTest, StepsRunThroughTheRowByBusyType)
{
    struct TCase
    {
        int iType;
        std::vector<int> positions; // before the first step, then after each
    };
    std::vector<int> bounce, forward, backward;
    for (int i = 0; i <= 19; ++i)
        bounce.push_back(i);
    // The end places aren't repeated on the turn: 19 is followed by 18, and 0 by 1.
    for (int i = 18; i >= 0; --i)
        bounce.push_back(i);
    bounce.insert(bounce.end(), {1, 2});
    for (int i = 0; i < 42; ++i)
        forward.push_back(i % 20);
    // The place past the end shows once, straight after the reset; later rounds go from 0 to 19.
    backward.push_back(20);
    for (int i = 0; i < 41; ++i)
        backward.push_back(19 - i % 20);
    const TCase cases[] = {
        {CKCBusyProgressCtrl::BusyBounce, bounce},
        {CKCBusyProgressCtrl::BusyForward, forward},
        {CKCBusyProgressCtrl::BusyBackward, backward},
    };
    ASSERT_TRUE(m_busy.SetStepCount(20));
    for (const TCase& test : cases) {
        // The type has to come before the reset, which picks the starting place and direction by
        // it.
        m_busy.SetBusyType(test.iType);
        m_busy.Reset();
        std::vector<int> seen {m_busy.GetPosition()};
        while (seen.size() < test.positions.size()) {
            m_busy.Step();
            seen.push_back(m_busy.GetPosition());
        }
        EXPECT_EQ(seen, test.positions) << test.iType;
    }
    // Backward after a reset runs down from past the end.
    m_busy.Reset();
    EXPECT_EQ(m_busy.GetDirection(), -1);
}

TEST_F(BusyProgressTest, BlockFillShowsTheActiveBlockAtThePosition)
{
    // Block 3 begins at 3 x (22 + 1) = 69.
    m_busy.SetPosition(3);
    const std::vector<std::string> blocks = Blocks();
    ASSERT_EQ(blocks.size(), 10u);
    EXPECT_EQ(blocks[0], "B 0,0,22,20");
    EXPECT_EQ(blocks[3], "A 69,0,91,20");
    EXPECT_EQ(blocks[9], "B 207,0,229,20");
}

TEST_F(BusyProgressTest, FillsShareOutThePositionWithAPartialBlock)
{
    // Smooth: 12 of 10 x 5 is 0.24, so two blocks and 0.4 of the third
    // (8 of 22 pixels), drawn from one pixel outside the block.
    m_busy.SetBusyFill(CKCBusyProgressCtrl::FillSmooth);
    m_busy.SetPosition(12);
    std::vector<std::string> smooth = Blocks();
    // Ten blocks and the partial fill, which is recorded right after the plain block it covers.
    ASSERT_EQ(smooth.size(), 11u);
    EXPECT_EQ(smooth[0], "A 0,0,22,20");
    EXPECT_EQ(smooth[1], "A 23,0,45,20");
    EXPECT_EQ(smooth[2], "B 46,0,68,20");
    EXPECT_EQ(smooth[3], "P 45,-1,53,21");
    EXPECT_EQ(smooth[4], "B 69,0,91,20");

    // Progress: 50 of 0 to 100 fills five blocks exactly.
    m_busy.SetMode(CKCBusyProgressCtrl::ModeProgress);
    m_busy.SetPosition(50);
    const std::vector<std::string> half = Blocks();
    // No eleventh entry: the rest is zero, so no partial block is drawn.
    ASSERT_EQ(half.size(), 10u);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(half[i][0], i < 5 ? 'A' : 'B') << i;

    // An empty range shows no share at all.
    m_busy.SetRange(40, 40);
    for (const std::string& sBlock : Blocks())
        EXPECT_EQ(sBlock[0], 'B') << sBlock;
}

TEST_F(BusyProgressTest, StartRunsOnTheTimerInBusyModeOnly)
{
    m_busy.SetInterval(75);
    m_busy.SetMode(CKCBusyProgressCtrl::ModeProgress);
    m_busy.Start();
    EXPECT_FALSE(m_busy.IsRunning());
    EXPECT_FALSE(TimerPending());
    // A refused Start doesn't make its immediate step either.
    EXPECT_EQ(m_busy.GetPosition(), 0);

    m_busy.SetMode(CKCBusyProgressCtrl::ModeBusy);
    m_busy.Start();
    EXPECT_TRUE(m_busy.IsRunning());
    // The first step comes with the call, before any time has passed.
    EXPECT_EQ(m_busy.GetPosition(), 1);
    AdvanceAndPump(m_clock, 74);
    EXPECT_EQ(m_busy.GetPosition(), 1);
    AdvanceAndPump(m_clock, 1);
    EXPECT_EQ(m_busy.GetPosition(), 2);
    // Two whole intervals, and both steps are made.
    AdvanceAndPump(m_clock, 150);
    EXPECT_EQ(m_busy.GetPosition(), 4);

    // A mode change stops the steps.
    m_busy.SetMode(CKCBusyProgressCtrl::ModeBusy);
    EXPECT_FALSE(m_busy.IsRunning());
    EXPECT_FALSE(TimerPending());
    AdvanceAndPump(m_clock, 300);
    EXPECT_EQ(m_busy.GetPosition(), 4);
    // Stopping again when nothing runs changes nothing.
    m_busy.Stop();
    EXPECT_FALSE(m_busy.IsRunning());
}

TEST_F(BusyProgressTest, ZeroBlocksOrSubStepsAreRefused)
{
    EXPECT_FALSE(m_busy.SetStepCount(0));
    EXPECT_FALSE(m_busy.SetSubSteps(0));
    EXPECT_EQ(m_busy.GetStepCount(), 10);
    EXPECT_EQ(m_busy.GetSubSteps(), 5);
    // A refused count must leave the layout alone as well as the number.
    EXPECT_DOUBLE_EQ(m_busy.GetBlockWidth(), 22.0);
    ASSERT_TRUE(m_busy.SetStepCount(4));
    // (230 - 4 x 1) / 4.
    EXPECT_DOUBLE_EQ(m_busy.GetBlockWidth(), 56.5);
}

TEST_F(BusyProgressTest, EverySettingMessageReachesItsSetter)
{
    struct TCase
    {
        UINT uiOffset;
        WPARAM wParam;
        LPARAM lParam;
        std::function<bool(const CKCBusyProgressCtrl&)> holds;
    };
    const COLORREF colour = RGB(1, 2, 3);
    // The order matters. Mode 1 has to return after mode 2, or the type, fill and start cases
    // would find progress mode. The sub-step case resets the position, so 5 is set after it, and
    // one step then gives 6. The custom background comes between switching the system colour off
    // and on, which shows that switching on replaces it. The last width uses the 8 blocks and the
    // gap of 4 set at the beginning: (230 - 32) / 8 = 24.75.
    const TCase cases[] = {
        {1, 8, 0, [](auto& busy) { return busy.GetStepCount() == 8; }},
        {2, 3, 0, [](auto& busy) { return busy.GetPosition() == 3; }},
        {3, 4, 0, [](auto& busy) { return busy.GetGap() == 4; }},
        {4, 60, 0, [](auto& busy) { return busy.GetInterval() == 60; }},
        {5, static_cast<WPARAM>(-100), 100, [](auto& busy) { return busy.GetLower() == -100 && busy.GetUpper() == 100; }},
        {6, 2, 0, [](auto& busy) { return busy.GetMode() == 2; }},
        {6, 1, 0, [](auto& busy) { return busy.GetMode() == 1; }},
        {10, 2, 0, [](auto& busy) { return busy.GetBusyType() == 2 && busy.GetDirection() == 1; }},
        {11, 2, 0, [](auto& busy) { return busy.GetBusyFill() == 2 && busy.GetPosition() == 0; }},
        {12, 7, 0, [](auto& busy) { return busy.GetSubSteps() == 7; }},
        {2, 5, 0, [](auto& busy) { return busy.GetPosition() == 5; }},
        {9, 0, 0, [](auto& busy) { return busy.GetPosition() == 6; }},
        {19, 0, 0, [](auto& busy) { return busy.GetPosition() == 0; }},
        {7, 0, 0, [](auto& busy) { return busy.IsRunning() && busy.GetPosition() == 1; }},
        {8, 0, 0, [](auto& busy) { return !busy.IsRunning(); }},
        {20, 0, 0, [](auto& busy) { return !busy.UsesSystemBackground(); }},
        {13, colour, 0, [&](auto& busy) { return busy.GetBackgroundColor() == colour; }},
        {14, colour, 0, [&](auto& busy) { return busy.GetBlockColor() == colour; }},
        {15, colour, 0, [&](auto& busy) { return busy.GetBlockBorderColor() == colour; }},
        {16, colour, 0, [&](auto& busy) { return busy.GetActiveColor() == colour; }},
        {17, colour, 0, [&](auto& busy) { return busy.GetActiveBorderColor() == colour; }},
        // Any non-zero value switches the system colour on.
        {20, 2, 0, [](auto& busy) {
             return busy.UsesSystemBackground() && busy.GetBackgroundColor() == GetSysColor(COLOR_BTNFACE);
         }},
        {18, 0, 0, [](auto& busy) { return busy.GetBlockWidth() == (230.0 - 8 * 4) / 8; }},
    };
    for (const TCase& test : cases) {
        // Sent, not posted, so the setter has run by the time the state is checked.
        EXPECT_EQ(m_busy.SendMessage(WM_USER + test.uiOffset, test.wParam, test.lParam), 0);
        EXPECT_TRUE(test.holds(m_busy)) << "WM_USER+" << test.uiOffset << " " << test.wParam;
    }
}

} // namespace
} // namespace Zeq::Ng
