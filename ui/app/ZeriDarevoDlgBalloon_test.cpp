/*
 * Sends the main window the messages that a version notice, a display change, a balloon click and
 * the two check commands bring, then checks the balloon and the fixture's log. A fake notification
 * area gives the tray icon a fixed place, and fake calls decide whether a click may start an
 * update. The handlers run inside SendMessage, so most results can be checked on the next line;
 * only the closing of a balloon is waited for.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "client/calls/Call.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TrayIcon.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/app/CallControlTesting.h"
#include "ui/app/MainWindowTray.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/controls/BalloonHelp.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// A notification area that knows where every icon of the program is.
class CFakeTrayArea : public ITrayIcons
{
public:
    CFakeTrayArea() { SetTrayIcons(this); }
    ~CFakeTrayArea() override { SetTrayIcons(nullptr); }
    bool IsAvailable() const override { return bAvailable; }
    // Answers for the tray icon alone. The 24 by 24 rectangle holds the anchor expected below:
    // 1184, 782 is 4 to the right of and 6 below its corner at 1180, 776.
    bool GetIconRect(HWND, UINT uiId, RECT* pRect) const override
    {
        if (uiId != CMainWindowTray::kIconId)
            return false;
        *pRect = RECT {1180, 776, 1204, 800};
        return true;
    }
    bool bAvailable = true;
};

class NewVersionBalloonTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        KernelEventsTest::SetUp();
        pWindow->UseCallSeams(kernel, factory);
    }
    void TearDown() override
    {
        // Looked up by handle, since a test may have opened no balloon or have ended it with the
        // window already.
        if (CWnd* pBalloon = CWnd::FromHandle(pWindow->GetBalloon()))
            pBalloon->DestroyWindow();
        KernelEventsTest::TearDown();
    }
    void Notice() { pWindow->SendMessage(CZeriDarevoDlg::kLiveUpdateNoticeMsg); }
    CBalloonHelp* Balloon() { return dynamic_cast<CBalloonHelp*>(CWnd::FromHandle(pWindow->GetBalloon())); }

    CFakeTrayArea area;
    CFakeCallKernel kernel {log};
    CFakeCallFactory factory {log};
};

TEST_F(NewVersionBalloonTest, OneBalloonPointsAtTheTrayIconForADay)
{
    Notice();
    CBalloonHelp* pBalloon = Balloon();
    ASSERT_NE(pBalloon, nullptr);
    EXPECT_TRUE(pWindow->IsBalloonShown());
    // Fading is the balloon's own choice, by the desktop.
    const UINT uiOwn = CBalloonHelp::kDeleteThisOnClose | CBalloonHelp::kDisableFadeIn | CBalloonHelp::kDisableFadeOut;
    EXPECT_EQ(pBalloon->GetOptions() & ~uiOwn, 0x83u);
    // One day in milliseconds: 24 * 60 * 60 * 1000.
    EXPECT_EQ(pBalloon->GetLifetime(), 86400000u);
    EXPECT_EQ(pBalloon->GetAnchorPoint().x, 1184);
    EXPECT_EQ(pBalloon->GetAnchorPoint().y, 782);
    EXPECT_EQ(pBalloon->GetWindowText(), "New version available");
    // A second notice while it shows opens no second balloon.
    const HWND hFirst = pWindow->GetBalloon();
    Notice();
    // The handle shows that the first balloon was kept, the count that no other was opened beside
    // it.
    EXPECT_EQ(pWindow->GetBalloon(), hFirst);
    EXPECT_EQ(CBalloonHelp::LiveSelfDeletingCount(), 1);
}

// An exit while the balloon shows (SIGTERM, a log-off's end) takes it along.
TEST_F(NewVersionBalloonTest, TheBalloonEndsWithTheWindow)
{
    Notice();
    const HWND hBalloon = pWindow->GetBalloon();
    ASSERT_NE(hBalloon, kNoWindow);
    ASSERT_EQ(CBalloonHelp::LiveSelfDeletingCount(), 1);
    // The handle was copied before this, so the balloon can still be asked for once the window has
    // gone.
    pWindow->DestroyWindow();
    EXPECT_FALSE(IsWindow(hBalloon));
    EXPECT_EQ(CBalloonHelp::LiveSelfDeletingCount(), 0);
}

TEST_F(NewVersionBalloonTest, NoBalloonWithoutATrayOrWhenSwitchedOff)
{
    const struct
    {
        const char* pszName;
        bool bArea;
        std::vector<std::string> commandLine;
    } cases[] = {
        {"no notification area", false, {}},
        {"noballoon", true, {"-noballoon"}},
    };
    // Each case takes away one condition only: the switch is tried with the area available, so
    // nothing else can explain the missing balloon.
    for (const auto& c : cases) {
        area.bAvailable = c.bArea;
        SetCommandLine(c.commandLine);
        Notice();
        EXPECT_EQ(pWindow->GetBalloon(), kNoWindow) << c.pszName;
    }
}

// The balloon closes at a new screen layout and comes back 5 s later at
// the tray icon's new place.
TEST_F(NewVersionBalloonTest, AChangedDisplayShowsTheBalloonAgainLater)
{
    // With no balloon showing there is nothing to move, so no timer starts and the log stays
    // empty.
    EXPECT_EQ(pWindow->SendMessage(WM_DISPLAYCHANGE), 1);
    EXPECT_TRUE(log.empty());
    Notice();
    const HWND hFirst = pWindow->GetBalloon();
    ASSERT_NE(hFirst, kNoWindow);
    EXPECT_EQ(pWindow->SendMessage(WM_DISPLAYCHANGE, 24, MAKELPARAM(1024, 768)), 1);
    EXPECT_EQ(log, std::vector<std::string>({"timer 10 5000"}));
    // The old balloon has to be gone before the timer runs, as a notice does nothing while one is
    // visible.
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(hFirst); }));
    EXPECT_FALSE(pWindow->IsBalloonShown());
    // Called directly to spare the wait of 5 s. The handler stops the timer before it repeats the
    // notice, or the timer would go on firing.
    pWindow->OnTimer(CZeriDarevoDlg::kBalloonTimer);
    EXPECT_EQ(log.back(), "kill 10");
    EXPECT_TRUE(pWindow->IsBalloonShown());
    EXPECT_NE(pWindow->GetBalloon(), hFirst);
}

TEST_F(NewVersionBalloonTest, ALeftClickRaisesTheWindowAndWarnsOfCalls)
{
    const std::string sWarning = "MessageBox 0 : Calls are in progress, please perform a manual LiveUpdate after "
                                 "you have finished your calls.";
    // Counts afresh at each call, as it holds the log by reference.
    const auto warnings = [&] { return std::count(log.begin(), log.end(), sWarning); };
    pWindow->ShowWindow(SW_HIDE);
    // Any message but the left button's release is dropped before the window is raised.
    pWindow->SendMessage(CZeriDarevoDlg::kBalloonClickMsg, WM_RBUTTONUP);
    EXPECT_FALSE(pWindow->IsWindowVisible());
    pWindow->SendMessage(CZeriDarevoDlg::kBalloonClickMsg, WM_LBUTTONUP);
    EXPECT_TRUE(pWindow->IsWindowVisible());
    EXPECT_EQ(warnings(), 0);
    // 1 is the request to start at once, 3 the reason for a clicked balloon.
    EXPECT_EQ(std::count(log.begin(), log.end(), "RunLiveUpdate 1 3"), 1);
    // The fake kernel must know the call before the event that lists it; a listed row is what
    // holds the update back.
    kernel.calls[4] = TFakeCall {.bConnected = true};
    SendNotifyMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::kCallMsg, CCall::msgAddCallToUI, 4, nullptr);
    pWindow->SendMessage(CZeriDarevoDlg::kBalloonClickMsg, WM_LBUTTONUP);
    EXPECT_EQ(warnings(), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "RunLiveUpdate 1 3"), 1) << "no update during a call";
}

TEST_F(NewVersionBalloonTest, TheMenuCommandAndTheToolButtonOnlyCheck)
{
    // Both commands reach OnCheckForUpdate, which passes false for starting at once; hence the 0
    // in the log.
    pWindow->SendMessage(WM_COMMAND, 32792);
    pWindow->SendMessage(WM_COMMAND, 1043);
    EXPECT_EQ(std::count(log.begin(), log.end(), "RunLiveUpdate 0 2"), 2);
}

} // namespace
} // namespace Zeq::Ng
