/*
 * Drives the tray through a test window whose shell, pop-up menus, calls and session are replaced
 * by recorders and fakes. Status changes, calls and clicks enter as window messages, as they do in
 * the program, and the tests then compare what reached the shell, the menu runner and the shared
 * log. Timers do not run by the clock here: the log shows that one was started, and the test calls
 * OnTimer itself. A few tests check the picture and tip functions alone, without a window.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <QTest>

#include "client/calls/Call.h"
#include "platform/ui/GdiData.h"
#include "platform/ui/testing/FakeScreen.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/WidgetOf.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/app/CallControlTesting.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/MainWindowTray.h"
#include "ui/app/SessionKernelTesting.h"
#include "ui/app/TrayIconImage.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/skin/base/BitmapFunctions.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Stands in for the notification area and keeps the values of the latest add, with the icon turned
// back into an image so that tests can compare pixels.
class CRecordingTrayShell : public ITrayShell
{
public:
    bool AddIcon(HWND, UINT uiId, HICON hIcon, const std::string& sTip, UINT uiCallbackMsg) override
    {
        // Counts refused attempts and picture changes too, since both arrive as AddIcon.
        ++iAdds;
        uiLastId = uiId;
        sLastTip = sTip;
        uiLastCallback = uiCallbackMsg;
        const auto pIcon = FindGdiObject<TIconData>(hIcon);
        // QImage's comparison takes the format into account, so the picture is brought to ARGB32
        // first.
        lastImage = pIcon != nullptr ? pIcon->image.convertToFormat(QImage::Format_ARGB32) : QImage();
        return bAvailable;
    }
    bool RemoveIcon(HWND, UINT) override
    {
        ++iRemoves;
        return true;
    }

    // Set to false, it makes each add fail while still being recorded.
    bool bAvailable = true;
    int iAdds = 0;
    int iRemoves = 0;
    UINT uiLastId = 0;
    UINT uiLastCallback = 0;
    std::string sLastTip;
    QImage lastImage;
};

// The menu as its item texts ("-" a separator, "name >" a sub-menu); it
// chooses the command it is told to.
class CRecordingMenuRunner : public IPopupMenuRunner
{
public:
    // Registers itself as the one runner for pop-up menus; the destructor unregisters it, so the
    // pointer does not outlive the object.
    CRecordingMenuRunner() { SetPopupMenuRunner(this); }
    ~CRecordingMenuRunner() override { SetPopupMenuRunner(nullptr); }
    UINT Run(const CMenu& menu, POINT at, CWnd*) override
    {
        // Each run replaces the lists of the one before, so they describe the last menu opened.
        items.clear();
        for (const CMenu::TItem& item : menu.Items())
            items.push_back((item.uiFlags & MF_SEPARATOR) != 0 ? std::string("-")
                    : item.pSubMenu != nullptr                ? item.sText + " >"
                                                              : item.sText);
        ids.clear();
        for (int i = 0; i < menu.GetMenuItemCount(); ++i)
            ids.push_back(menu.GetMenuItemID(i));
        where = at;
        uiDefault = menu.GetDefaultItem();
        // Takes in the range of the status commands. The lookup by command also finds items in a
        // sub-menu, as the tray menu's "Change Status" needs.
        for (UINT uiStatus = 32819; uiStatus <= 32827; ++uiStatus)
            statusStates[uiStatus] = menu.GetMenuState(uiStatus, MF_BYCOMMAND);
        ++iRuns;
        return uiChoice;
    }

    std::vector<std::string> items;
    std::vector<UINT> ids;
    // The status items' marks as the menu opened (-1 when missing).
    std::map<UINT, UINT> statusStates;
    POINT where {};
    UINT uiDefault = 0;
    int iRuns = 0;
    // The command Run returns as the user's choice; 0 chooses nothing.
    UINT uiChoice = 0;
};

TEST(TrayIconImageTest, StatusImagesOfTheStrip)
{
    // Image numbers do not run in step with the statuses: 3 is skipped between statuses 3 and 4,
    // and 7 and 8 between statuses 6 and 7. Values outside 2 to 7 give -1, no image.
    const std::pair<int, int> cases[] = {{2, 1}, {3, 2}, {4, 4}, {5, 5}, {6, 6}, {7, 9}, {1, -1}, {8, -1}, {0, -1}};
    for (const auto& [iStatus, iImage] : cases)
        EXPECT_EQ(TrayStatusImage(iStatus), iImage) << iStatus;
}

TEST(TrayIconImageTest, ComposedPictures)
{
    Resources::InstallClientResources();
    QImage base;
    QImage strip;
    ASSERT_TRUE(LoadTrayPictures(base, strip));
    // Eleven images of 16 pixels side by side, 176 in all.
    ASSERT_EQ(strip.width(), 16 * 11);
    // No status is the base alone, its magenta transparent; an empty image
    // of the strip (3) lets the base through.
    const QImage plain = ComposeTrayImage(base, strip, -1, -1);
    EXPECT_EQ(qAlpha(plain.pixel(0, 0)), 0);
    EXPECT_EQ(plain.pixel(8, 8), base.pixel(8, 8));
    EXPECT_EQ(ComposeTrayImage(base, strip, 3, -1), plain);
    // Status 6 takes image 6, and status 3 below takes image 2 with the overlay on top.
    EXPECT_TRUE(MatchesGolden(ComposeTrayImage(base, strip, TrayStatusImage(6), -1), "app_tray_busy", {0, 0}));
    EXPECT_TRUE(
        MatchesGolden(ComposeTrayImage(base, strip, TrayStatusImage(3), kTrayOverlayImage), "app_tray_online_call", {0, 0}));
}

TEST(TrayIconImageTest, TipIsCutOnACharacter)
{
    EXPECT_EQ(CMainWindowTray::MakeTip("ZeriDarevo"), "ZeriDarevo");
    EXPECT_EQ(CMainWindowTray::MakeTip(std::string(200, 'a')), std::string(127, 'a'));
    // A two-byte character across the limit goes whole.
    const std::string sLong = std::string(126, 'a') + "\xC3\xA9" + "b";
    EXPECT_EQ(CMainWindowTray::MakeTip(sLong), std::string(126, 'a'));
}

// Puts the fakes into the window before each test. They write to the log that the window's timers
// use as well, so one list shows the order of it all.
class MainWindowTrayTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        KernelEventsTest::SetUp();
        pWindow->UseCallSeams(kernel, factory);
        pWindow->UseTrayShell(shell);
        pWindow->UseSessionKernel(session);
        // Drops what the set-up logged, so tests can compare the whole log.
        log.clear();
    }
    void AddCalls(int iCount)
    {
        for (int i = 0; i < iCount; ++i) {
            // The fake call is entered before its message, because the window takes the caller's
            // name from the kernel. Ids start at 20: "Caller 0" is 20 and "Caller 9" is 29.
            kernel.calls[20 + i] = TFakeCall {.sName = "Caller " + std::to_string(i)};
            SendNotifyMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::kCallMsg, CCall::msgAddCallToUI, 20 + i, nullptr);
        }
    }
    // What is left of the tray menu after ShowMenu's deletions, with "Show" carrying the product's
    // name; the end-call items come in front of it.
    static std::vector<std::string> StayingItems()
    {
        return {"Go to My accountpage", "Change Status >", "Options...", "-",
            "Show " + GetProductName(), "Exit"};
    }

    CFakeCallKernel kernel {log};
    CFakeCallFactory factory {log};
    CRecordingTrayShell shell;
    CRecordingMenuRunner runner;
    CFakeSessionKernel session {log};
};

TEST_F(MainWindowTrayTest, AddFailsAndIsRetried)
{
    shell.bAvailable = false;
    EXPECT_FALSE(pWindow->GetTray().Add(false));
    // The failed add leaves one trace, the start of timer 29 with 5000 ms.
    EXPECT_EQ(log, std::vector<std::string>({"timer 29 5000"}));
    shell.bAvailable = true;
    pWindow->GetTray().OnTimer(CMainWindowTray::kAddRetryTimer);
    // The refused attempt and the retry.
    EXPECT_EQ(shell.iAdds, 2);
    EXPECT_EQ(shell.uiLastId, 100u);
    EXPECT_EQ(shell.uiLastCallback, UINT(WM_APP));
    EXPECT_EQ(shell.sLastTip, GetProductName());
}

TEST_F(MainWindowTrayTest, OwnStatusShowsInTheIcon)
{
    // The icon has to be shown first: before the first add, picture changes do not reach the
    // shell.
    ASSERT_TRUE(pWindow->GetTray().Add(false));
    SendNotifyMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::kKernelMsg, msgSTATUS_CHANGE, 6, nullptr);
    QImage base;
    QImage strip;
    ASSERT_TRUE(LoadTrayPictures(base, strip));
    EXPECT_EQ(shell.lastImage, ComposeTrayImage(base, strip, 6, -1));
    // The call's blinking draws the overlay over it, and takes it off.
    pWindow->GetCalls().SetTrayOverlay(true);
    EXPECT_EQ(shell.lastImage, ComposeTrayImage(base, strip, 6, kTrayOverlayImage));
    pWindow->GetCalls().SetTrayStatus();
    EXPECT_EQ(shell.lastImage, ComposeTrayImage(base, strip, 6, -1));
    const int iAdds = shell.iAdds;
    pWindow->GetCalls().SetTrayStatus();
    // The same status without overlay composes an equal picture, so Compose returns before it
    // calls the shell.
    EXPECT_EQ(shell.iAdds, iAdds);
}

// Checks each own status against its icon resource, then a status that has none.
TEST_F(MainWindowTrayTest, OwnStatusShowsInTheStatusBar)
{
    // Compares pictures and not handles, since the icon loaded for comparison has a handle of its
    // own.
    auto pictureOf = [](HICON hIcon) {
        const auto pIcon = FindGdiObject<TIconData>(hIcon);
        return pIcon != nullptr ? pIcon->image.convertToFormat(QImage::Format_ARGB32) : QImage();
    };
    const std::pair<int, uint16_t> cases[] = {{2, 729}, {3, 730}, {4, 736}, {5, 735}, {6, 737}, {7, 738}};
    for (const auto& [iStatus, uiIcon] : cases) {
        SendNotifyMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::kKernelMsg, msgSTATUS_CHANGE, iStatus, nullptr);
        const HICON hExpected = LoadIconResource(uiIcon);
        const QImage shown = pictureOf(pWindow->GetStatusBar().GetIcon(CZeriDarevoDlg::kStatusIconPart));
        EXPECT_FALSE(shown.isNull()) << iStatus;
        EXPECT_EQ(shown, pictureOf(hExpected)) << iStatus;
        // This copy was loaded by the test, so the test destroys it.
        DestroyIcon(hExpected);
    }
    // Another value keeps the bar's icon; the tray shows the base alone.
    ASSERT_TRUE(pWindow->GetTray().Add(false));
    const HICON hShown = pWindow->GetStatusBar().GetIcon(CZeriDarevoDlg::kStatusIconPart);
    // 9 - 2 = 7 lies past the six status icons, and TrayStatusImage has no image for it either.
    // The tray icon was added just before so that this change gets to the shell.
    pWindow->SetStatusIcon(9);
    EXPECT_EQ(pWindow->GetStatusBar().GetIcon(CZeriDarevoDlg::kStatusIconPart), hShown);
    QImage base;
    QImage strip;
    ASSERT_TRUE(LoadTrayPictures(base, strip));
    EXPECT_EQ(shell.lastImage, ComposeTrayImage(base, strip, -1, -1));
}

TEST_F(MainWindowTrayTest, MenuWithoutCalls)
{
    pWindow->GetTray().ShowMenu();
    EXPECT_EQ(runner.items, StayingItems());
    EXPECT_EQ(runner.uiDefault, 32775u) << "Show";
}

TEST_F(MainWindowTrayTest, MenuWithOneCallEndsIt)
{
    AddCalls(1);
    // The first end-call command, which stands for the call in slot 0.
    runner.uiChoice = 32910;
    pWindow->GetTray().ShowMenu();
    std::vector<std::string> expected = {"End call with Caller 0", "-"};
    const std::vector<std::string> staying = StayingItems();
    expected.insert(expected.end(), staying.begin(), staying.end());
    EXPECT_EQ(runner.items, expected);
    // The chosen command takes effect only when the queued messages run, so clearing the log
    // between opening the menu and pumping loses nothing of it.
    log.clear();
    PumpUntilIdle();
    EXPECT_EQ(log, std::vector<std::string>({"end 20 End call from traypopup 1 8000"}));
}

TEST_F(MainWindowTrayTest, MenuWithTwelveCallsHasTenAndEndAll)
{
    AddCalls(12);
    // The last of the ten items: 32919 - 32910 = slot 9, the call with id 20 + 9 = 29.
    runner.uiChoice = 32919;
    pWindow->GetTray().ShowMenu();
    // Ten calls, "End all calls" and the separator make the 12 extra entries.
    ASSERT_EQ(runner.items.size(), 12u + StayingItems().size());
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(runner.items[i], "End call with Caller " + std::to_string(i));
        EXPECT_EQ(runner.ids[i], UINT(32910 + i));
    }
    EXPECT_EQ(runner.items[10], "End all calls");
    EXPECT_EQ(runner.ids[10], 32920u);
    EXPECT_EQ(runner.items[11], "-");
    log.clear();
    PumpUntilIdle();
    EXPECT_EQ(log, std::vector<std::string>({"end 29 End call from traypopup 1 8000"}));
    log.clear();
    pWindow->SendMessage(WM_COMMAND, 32920, 0);
    // All twelve calls end, the two without an item of their own included; the last is id 20 + 11
    // = 31.
    EXPECT_EQ(log.size(), 12u);
    EXPECT_EQ(log.back(), "end 31 All calls ended by traypopup 1 8000");
}

TEST_F(MainWindowTrayTest, ChangeStatusInTheMenuShowsTheOwnStatusAndSetsAnother)
{
    // Logged on, the menu allows a change of status and grays "Sign in"; the test of the status
    // bar shows the logged-off marks.
    session.eState = CFakeSessionKernel::EState::LoggedOn;
    SendNotifyMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::kKernelMsg, msgSTATUS_CHANGE, 4, nullptr);
    // "Busy", which must arrive at the session as status 6, while status 4 sent above is the
    // "Away" that carries the check mark.
    runner.uiChoice = 32824;
    log.clear();
    pWindow->GetTray().ShowMenu();
    EXPECT_EQ(runner.statusStates[32822], UINT(MF_CHECKED)) << "Away";
    EXPECT_EQ(runner.statusStates[32824], UINT(MF_UNCHECKED)) << "Busy";
    EXPECT_EQ(runner.statusStates[32827], UINT(MF_GRAYED)) << "Sign in";
    PumpUntilIdle();
    // Searched for, as other entries may stand beside it in the log.
    EXPECT_NE(std::find(log.begin(), log.end(), "status 6"), log.end());
}

// The icon's part of the status bar opens the own-status menu at the
// pointer; the parts beside it do not. Logged off, only "Online" and
// "Sign in" can be chosen.
TEST_F(MainWindowTrayTest, StatusBarIconOpensTheStatusMenu)
{
    CScopedFakeScreen screen;
    CCustomStatusBarCtrl& bar = pWindow->GetStatusBar();
    // Each pair is a click position and the total of menus opened so far: 60 opens the first, 120
    // lies outside the icon's part and leaves it at 1, and 50, clicked with the right button,
    // makes it 2.
    for (const auto& [x, iRuns] : {std::pair {60, 1}, {120, 1}, {50, 2}}) {
        POINT at {x, 6};
        bar.ClientToScreen(&at);
        // ShowStatusMenu asks for the pointer's position and does not use the click's, so the fake
        // pointer is put on the same spot.
        screen.m_cursor = at;
        QTest::mouseClick(WidgetOf(bar), x == 50 ? Qt::RightButton : Qt::LeftButton, {}, QPoint(x, 6));
        EXPECT_EQ(runner.iRuns, iRuns) << x;
    }
    EXPECT_EQ(runner.items, std::vector<std::string>({"Online", "Away", "Not available", "Busy", "Appear offline",
                                "-", "Sign in", "Cancel sign in", "Sign out", "Sign out and forget password"}));
    EXPECT_EQ(runner.statusStates[32819], UINT(MF_ENABLED));
    EXPECT_EQ(runner.statusStates[32822], UINT(MF_GRAYED));
    EXPECT_EQ(runner.where.x, screen.m_cursor.x);
}

// Sends the icon's callback message as the shell would, with the icon's id in wParam and the mouse
// message in lParam.
TEST_F(MainWindowTrayTest, ClicksOnTheIcon)
{
    // A right click opens the menu at once.
    pWindow->SendMessage(WM_APP, 100, WM_RBUTTONUP);
    EXPECT_EQ(runner.iRuns, 1);
    // A left click waits for a second one; alone, it opens the menu.
    log.clear();
    pWindow->SendMessage(WM_APP, 100, WM_LBUTTONDOWN);
    ASSERT_EQ(log.size(), 1u);
    // Compares the beginning alone, because the interval depends on the system's double-click
    // time.
    EXPECT_EQ(log[0].rfind("timer 3 ", 0), 0u);
    EXPECT_EQ(runner.iRuns, 1);
    // Plays the timer running out with no second click.
    pWindow->GetTray().OnTimer(CMainWindowTray::kClickTimer);
    EXPECT_EQ(runner.iRuns, 2);
    // A double click only brings the hidden window back.
    pWindow->ShowWindow(SW_HIDE);
    pWindow->SendMessage(WM_APP, 100, WM_LBUTTONDOWN);
    pWindow->SendMessage(WM_APP, 100, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(pWindow->IsWindowVisible());
    // The double click stopped the timer its first click had started; otherwise the menu would
    // still open afterwards.
    EXPECT_EQ(log.back(), "kill 3");
    EXPECT_EQ(runner.iRuns, 2);
}

} // namespace
} // namespace Zeq::Ng
