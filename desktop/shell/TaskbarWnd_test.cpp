#include "desktop/shell/TaskbarWnd.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "desktop/MainWindowTesting.h"
#include "desktop/shell/ShellServices.h"
#include "desktop/shell/TaskbarWndV2.h"
#include "desktop/translation/Translator.h"
#include "framework/core/FrameworkLock.h"
#include "platform/TickSource.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/FakeScreen.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/TestWindows.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/controls/testing/AlphaModel.h"
#include "ui/skin/SkinDocument.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Records what the pop-ups ask of the main window, the history and the
// kernel, in order.
class CFakeShell : public CRecordingMainWindow, public IHistoryAccess, public IKernelAccess
{
public:
    void ShowMissedCallPopup() override { m_calls.push_back("show next"); }
    // A fixed id, so a body click must leave exactly the entries "read 7" and "refresh 7".
    uint32_t GetCurrentOfflineMessage() const override { return 7; }
    void OpenChatWindow(const std::string& sContact) override { m_calls.push_back("chat " + sContact); }
    void RefreshHistoryEntry(uint32_t uiId) override { m_calls.push_back("refresh " + std::to_string(uiId)); }
    void RetranslateOpenWindows() override { }
    void SetLanguageFile(const std::string&) override { }
    // There is no list to return a reference to, so a pop-up that came to ask for one would end
    // the test run.
    const CLanguageList& GetLanguageList() const override { std::abort(); }
    void MarkQueuedMessageRead(uint32_t uiId) override { m_calls.push_back("read " + std::to_string(uiId)); }
    TSmsRecord* FindSmsByGuid(const std::string&) override { return nullptr; }
    ISmsContext& GetSmsContext() override { std::abort(); }
    std::vector<uint32_t> GetActiveCallIds() override { return {}; }
    bool GetCall(int32_t iCallId, std::string& sDisplayName) override
    {
        // Noted inside the call, because the lock is released again by the time the test can look.
        // It comes before the id check, so a failed lookup records it too.
        m_bLockHeld = Synchronization::CSynchronization::GetMutex().IsHeldByCurrentThread();
        // 42 is the one call that exists; the button records carry it as their value when a test
        // needs the caller to be found.
        if (iCallId != 42)
            return false;
        sDisplayName = "Alice";
        return true;
    }
    std::vector<std::string> m_calls;
    bool m_bLockHeld = false;
};

// The window the pop-ups notify: reads the button record during the call.
class CNotifyWindow : public IWindowProc
{
public:
    CNotifyWindow() { m_hWnd = CreateWindowHandle(*this); }
    ~CNotifyWindow() override { DestroyWindowHandle(m_hWnd); }
    void WindowProc(HWND, UINT uiMsg, WPARAM wParam, LPARAM lParam, TPayloadPtr&) override
    {
        // An entry reads message, wParam, then value and text of the button record, for example
        // "32776 1 42 alice".
        std::string sEntry = std::to_string(uiMsg) + " " + std::to_string(static_cast<int>(wParam));
        // Button notices pass a pointer to their record in lParam, the second form's notices pass
        // 0. The fields are copied into the string here, so nothing depends on the record after
        // the call returns.
        if (lParam != 0) {
            const auto* pButton = reinterpret_cast<const TTaskbarButton*>(lParam);
            sEntry += " " + std::to_string(pButton->iValue) + " " + pButton->sText;
        }
        m_received.push_back(sEntry);
    }
    HWND m_hWnd = kNoWindow;
    std::vector<std::string> m_received;
};

// Stands in for the real pop-up menu: it notes the texts offered and answers at once with
// m_uiChoice, so no test blocks on a menu. It is installed for exactly as long as it lives, and
// must therefore outlive every right click that opens a menu.
class CChoosingRunner : public IPopupMenuRunner
{
public:
    CChoosingRunner() { SetPopupMenuRunner(this); }
    ~CChoosingRunner() override { SetPopupMenuRunner(nullptr); }
    UINT Run(const CMenu& menu, POINT, CWnd*) override
    {
        for (const CMenu::TItem& item : menu.Items())
            m_texts.push_back(item.sText);
        return m_uiChoice;
    }
    UINT m_uiChoice = CTaskbarWnd::kChatWithCallerId;
    std::vector<std::string> m_texts;
};

// WM_APP is 32768, so this message shows up as 32776 in the received entries.
constexpr UINT kNotifyMessage = WM_APP + 8;
constexpr UINT kPopupMenu = 138;

// The first field is the nesting level: level 0 rows open a submenu and the level 1 rows after
// them are its items. The call menu is thus submenu 1, the index passed to SetContextMenu.
const TMenuItemTemplate kMenuItems[] = {
    {0, MF_POPUP, 0, "#Main popup"},
    {1, MF_STRING, 32771, "Select Skin..."},
    {0, MF_POPUP, 0, "#Incoming Call Popup"},
    {1, MF_STRING, CTaskbarWnd::kChatWithCallerId, "Chat with caller..."},
};
const TMenuTemplate kMenus[] = {{kPopupMenu, kMenuItems, std::size(kMenuItems)}};
// Only the menu table is filled; the others are null with a count of zero.
const TResourceTables kTables {nullptr, 0, nullptr, 0, kMenus, std::size(kMenus)};

class TaskbarWndTest : public ::testing::Test
{
protected:
    TaskbarWndTest()
    {
        // One object plays all three roles, so calls to different services land in a single list
        // and their order can be checked.
        CTaskbarWnd::SetServices(&m_shell, &m_shell, &m_shell);
        // Captures this, which is why the destructor has to replace the opener before the fixture
        // goes away. Returning true reports the link as opened.
        SetShellOpener([this](const std::string& sTarget, std::string&) {
            m_opened.push_back(sTarget);
            return true;
        });
    }
    ~TaskbarWndTest() override
    {
        // Pending work is run first, so that a deletion still queued does not count as a leaked
        // pop-up below.
        PumpUntilIdle();
        EXPECT_EQ(CTaskbarWnd::LiveSelfDeletingCount(), 0);
        // The shell is a member and dies after this body, so the pointers to it must be dropped
        // here.
        CTaskbarWnd::SetServices(nullptr, nullptr, nullptr);
        CTaskbarWnd::SetBackground({});
        CTaskbarWndV2::SetBackground({});
        SetShellOpener({});
    }

    // A kept pop-up as the main window sets one up.
    void MakeKept(CTaskbarWnd& popup, bool bFixed)
    {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(popup.Create(nullptr));
        // Without this the pop-up would run through its display time and slide out while a test is
        // still using it.
        popup.DisableAutoClose();
        popup.SetFixedPosition(bFixed);
    }
    // Shows and lets it paint, so its texts have their layout.
    static void Painted(CWnd& popup)
    {
        PumpUntilIdle();
        // The repaint is forced because link hit-testing needs the positions that drawing gives
        // the texts.
        WidgetOf(popup)->repaint();
    }

    // Must be declared before m_useClock, which refers to it and has to be destroyed first.
    CTestTickSource m_clock {10000};
    CScopedTickSource m_useClock {m_clock};
    CScopedFakeScreen m_screen;
    CAlphaModel m_alpha;
    CFakeShell m_shell;
    CNotifyWindow m_notify;
    std::vector<std::string> m_opened;
};

TEST_F(TaskbarWndTest, SizeComesFromTheSkinPictureElseTwoHundredSquareInButtonFace)
{
    Zeq::Resources::InstallClientResources();
    SkinDocument& skin = SkinDocument::GetInstance();
    ASSERT_TRUE(skin.Load());
    HBITMAP hPicture = nullptr;
    ASSERT_TRUE(skin.LoadSkinImage("TaskbarWnd.bmp", &hPicture));
    // The background is shared by the class, so it is set before the pop-up is created and shown.
    CTaskbarWnd::SetBackground({hPicture, RGB(0, 0, 0)});
    CTaskbarWnd skinned;
    MakeKept(skinned, true);
    skinned.Show("Skinned");
    // The clock has not moved since Show, so this is the start position: the top edge at 800, just
    // below the screen. The height of 150 comes from the picture, not from the default of 200.
    EXPECT_EQ(WindowRect(skinned), (RECT {1080, 800, 1280, 950}));
    skinned.DestroyWindow();
    // The class lets go of the bitmap before it is deleted; the other way round it would hold a
    // dead handle.
    CTaskbarWnd::SetBackground({});
    DeleteObject(hPicture);
    skin.Unload();
    SetResourceTables(nullptr);

    CTaskbarWnd plain;
    MakeKept(plain, true);
    plain.Show("You have 2 missed calls.",
        "Click the left mouse button to go to your call history or click right to dismiss this message.");
    // The slide-in takes 21 steps of 25 ms, 525 ms in all, so 600 ms leaves the pop-up at rest.
    AdvanceAndPump(m_clock, 600);
    EXPECT_EQ(WindowRect(plain), (RECT {1080, 570, 1280, 770}));
    EXPECT_TRUE(MatchesGolden(WidgetOf(plain)->grab().toImage(), "taskbar-popup-plain", {8, 60}));
}

// Each slot is one pop-up height further up: slot 0 has its top at 570, slot 1 at 570 - 200 = 370.
TEST_F(TaskbarWndTest, StackingPopupsTakeTheLowestFreeSlotAndFixedOnesStayInTheCorner)
{
    CTaskbarWnd first;
    CTaskbarWnd second;
    CTaskbarWnd third;
    CTaskbarWnd fixed;
    MakeKept(first, false);
    MakeKept(second, false);
    MakeKept(third, false);
    MakeKept(fixed, true);

    first.Show("one");
    second.Show("two");
    AdvanceAndPump(m_clock, 600);
    EXPECT_EQ(first.GetSlot(), 0);
    EXPECT_EQ(second.GetSlot(), 1);
    EXPECT_EQ(WindowRect(first), (RECT {1080, 570, 1280, 770}));
    EXPECT_EQ(WindowRect(second), (RECT {1080, 370, 1280, 570}));

    EXPECT_FALSE(first.Close()); // kept: not deleted
    EXPECT_FALSE(first.IsWindowVisible());
    // Closing gives the slot back at once, which lets the third pop-up take 0 while the second
    // still holds 1.
    EXPECT_EQ(first.GetSlot(), -1);
    third.Show("three");
    fixed.Show("fixed");
    AdvanceAndPump(m_clock, 600);
    EXPECT_EQ(third.GetSlot(), 0);
    EXPECT_EQ(WindowRect(third), (RECT {1080, 570, 1280, 770}));
    // A fixed pop-up also takes the next free slot number, here 2, but its position ignores it, so
    // it covers the third one in the corner.
    EXPECT_EQ(fixed.GetSlot(), 2);
    EXPECT_EQ(WindowRect(fixed), (RECT {1080, 570, 1280, 770}));

    // Showing a shown pop-up again keeps its place.
    second.Show("two again");
    // Checked without advancing the clock: a second Show neither restarts the slide nor looks for
    // a lower slot.
    EXPECT_EQ(second.GetSlot(), 1);
    EXPECT_EQ(WindowRect(second), (RECT {1080, 370, 1280, 570}));
}

// Buttons are 30 wide and start 40 apart. Three of them span 110, so the row begins at (200 - 110)
// / 2 = 45; two span 70 and begin at 65. Their bottom at 190 leaves 10 pixels below.
TEST_F(TaskbarWndTest, ButtonsSitCentredInARowAboveTheBottomEdge)
{
    struct Case
    {
        int32_t iCount;
        std::vector<int32_t> lefts;
    };
    const Case cases[] = {
        {1, {85}},
        {2, {65, 105}},
        {3, {45, 85, 125}},
    };
    const TTaskbarButton buttons[3] = {{0, "A", 1, "", nullptr}, {1, "H", 1, "", nullptr}, {2, "C", 1, "", nullptr}};
    for (const Case& c : cases) {
        CTaskbarWnd* pPopup = CTaskbarWnd::ShowButtonPopup(m_notify.m_hWnd, kNotifyMessage, c.iCount, buttons, "x", true);
        ASSERT_NE(pPopup, nullptr);
        for (size_t i = 0; i < c.lefts.size(); ++i) {
            CWnd* pButton = pPopup->GetDlgItem(CTaskbarWnd::kFirstButtonId + static_cast<UINT>(i));
            ASSERT_NE(pButton, nullptr);
            RECT rect = WindowRect(*pButton);
            // The wanted values are relative to the pop-up, while WindowRect gives screen
            // coordinates.
            pPopup->ScreenToClient(&rect);
            EXPECT_EQ(rect, (RECT {c.lefts[i], 160, c.lefts[i] + 30, 190})) << c.iCount << " buttons, #" << i;
            EXPECT_EQ(pButton->GetWindowText(), buttons[i].sCaption);
        }
        // True means the pop-up deletes itself, so pPopup must not be used after this line; a kept
        // one returns false.
        EXPECT_TRUE(pPopup->Close());
    }

    // Three buttons are the limit. A fourth makes creation fail as a whole, and the live count in
    // the fixture's destructor shows that nothing stays behind.
    const TTaskbarButton four[4] = {};
    EXPECT_EQ(CTaskbarWnd::ShowButtonPopup(m_notify.m_hWnd, kNotifyMessage, 4, four, "x", true), nullptr);
    CTaskbarWnd kept;
    EXPECT_TRUE(kept.Create(nullptr)); // no buttons
}

TEST_F(TaskbarWndTest, SlidesInFadingThenWaitsTenTicksAndSlidesOutAndDeletesItself)
{
    // Transparency is a percentage and alpha its complement out of 255, rounded down: 5 gives 255
    // * 95 / 100 = 242.25, so 242.
    EXPECT_EQ(CTaskbarPopup::AlphaOfTransparency(0), 255);
    EXPECT_EQ(CTaskbarPopup::AlphaOfTransparency(5), 242);
    EXPECT_EQ(CTaskbarPopup::AlphaOfTransparency(50), 127);
    EXPECT_EQ(CTaskbarPopup::AlphaOfTransparency(100), 0);

    CTaskbarWnd* pPopup = CTaskbarWnd::ShowButtonPopup(kNoWindow, 0, 0, nullptr, "Bob\r\nis online", true);
    ASSERT_NE(pPopup, nullptr);
    // The handle is kept because the object is gone at the end, when only IsWindow can still be
    // asked.
    const HWND hPopup = pPopup->m_hWnd;
    // 230 pixels in steps of 230 / 20 = 11: 20 steps, then the 21st snaps.
    std::vector<int32_t> tops {WindowRect(*pPopup).top};
    for (int i = 0; i < 21; ++i) {
        // Emptied before each step, so the check after the loop sees an alpha set by the last step
        // and not one left from earlier.
        m_alpha.m_alphas.clear();
        AdvanceAndPump(m_clock, 25);
        tops.push_back(WindowRect(*pPopup).top);
    }
    std::vector<int32_t> expected;
    for (int i = 0; i <= 20; ++i)
        expected.push_back(800 - 11 * i);
    // Twenty steps reach 800 - 220 = 580; another full one would overshoot to 569, so the last
    // lands on 570 instead.
    expected.push_back(570);
    EXPECT_EQ(tops, expected);
    EXPECT_EQ(m_alpha.m_alphas.back(), 255);

    // Ten display ticks of 500 ms leave it; the eleventh starts the slide-out.
    AdvanceAndPump(m_clock, 5500);
    EXPECT_EQ(WindowRect(*pPopup).top, 570);
    AdvanceAndPump(m_clock, 25);
    EXPECT_EQ(WindowRect(*pPopup).top, 581);

    // The pointer on it pauses the slide, opaque.
    m_screen.m_cursor = POINT {1100, 600};
    m_alpha.m_alphas.clear();
    AdvanceAndPump(m_clock, 100);
    EXPECT_EQ(WindowRect(*pPopup).top, 581);
    // 100 ms are four slide ticks. The timer keeps running under the pointer, and each tick sets
    // full opacity instead of moving.
    EXPECT_EQ(m_alpha.m_alphas, (std::vector<int> {255, 255, 255, 255}));
    m_screen.m_cursor = POINT {};
    // From 581 it takes 20 more steps to get back to 800, so 21 ticks see the pop-up out and
    // deleted.
    AdvanceAndPump(m_clock, 25 * 21);
    EXPECT_FALSE(IsWindow(hPopup));
    EXPECT_EQ(CTaskbarWnd::LiveSelfDeletingCount(), 0);
}

// Hovering holds a pop-up back for a limited time only: 120 display ticks of 500 ms, one minute,
// against 10 ticks without the pointer.
TEST_F(TaskbarWndTest, APointerRestingOnItKeepsItForAHundredAndTwentyTicks)
{
    CTaskbarWnd* pPopup = CTaskbarWnd::ShowButtonPopup(kNoWindow, 0, 0, nullptr, "call", true);
    ASSERT_NE(pPopup, nullptr);
    AdvanceAndPump(m_clock, 25 * 21);
    // The last pixel inside the window, as right 1280 and bottom 770 are exclusive; this also pins
    // the edge of the hover test.
    m_screen.m_cursor = POINT {1279, 769};
    // The 121st tick ends the wait but does not move the window yet, so the top is still 570.
    AdvanceAndPump(m_clock, 500 * 121);
    EXPECT_EQ(WindowRect(*pPopup).top, 570);
    // Past 120 ticks hovering no longer pauses the slide.
    AdvanceAndPump(m_clock, 25);
    EXPECT_EQ(WindowRect(*pPopup).top, 581);
    AdvanceAndPump(m_clock, 25 * 21);
    EXPECT_EQ(CTaskbarWnd::LiveSelfDeletingCount(), 0);
    m_screen.m_cursor = POINT {};
}

TEST_F(TaskbarWndTest, ALinkClickOpensItAndThePopupStays)
{
    CTaskbarWnd kept;
    MakeKept(kept, true);
    kept.Show("<a href=\"http://example.com/one\">first link</a>", "second");
    AdvanceAndPump(m_clock, 600);
    Painted(kept);
    // The texts begin 10 pixels in from the corner, so this point falls on the first characters of
    // the link.
    kept.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(14, 14));
    EXPECT_EQ(m_opened, (std::vector<std::string> {"http://example.com/one"}));
    EXPECT_TRUE(kept.IsWindowVisible());
    // A click on a link is not a body click: nothing is marked read and no next pop-up is asked
    // for.
    EXPECT_TRUE(m_shell.m_calls.empty());
}

TEST_F(TaskbarWndTest, ALinkOfTheSecondTextOpensAndThePopupStays)
{
    CTaskbarWnd kept;
    MakeKept(kept, true);
    kept.Show("first text", "<a href=\"http://example.com/two\">second link</a>");
    AdvanceAndPump(m_clock, 600);
    Painted(kept);
    RECT client;
    kept.GetClientRect(&client);
    // The second text stands at the bottom, 10 pixels in.
    kept.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(14, client.bottom - 14));
    EXPECT_EQ(m_opened, (std::vector<std::string> {"http://example.com/two"}));
    EXPECT_TRUE(kept.IsWindowVisible());
    EXPECT_TRUE(m_shell.m_calls.empty());
}

// The slide has to compute each position from its own step count. Reading back the window's
// position would let a slow window system stall it.
TEST_F(TaskbarWndTest, EachSlideStepStartsWhereThePopupShouldBe)
{
    CTaskbarWnd* pPopup = CTaskbarWnd::ShowButtonPopup(kNoWindow, 0, 0, nullptr, "call", true);
    ASSERT_NE(pPopup, nullptr);
    const RECT start = pPopup->GetStartRect();
    const RECT target = pPopup->GetTargetRect();
    // The division truncates toward zero: -230 / 20 = -11, negative because the pop-up moves up.
    const int32_t iStep = (target.top - start.top) / CTaskbarPopup::kSlideSteps;
    ASSERT_LT(iStep, 0);
    // A window system that lags: the window still stands at the start.
    for (int i = 0; i < 5; ++i) {
        AdvanceAndPump(m_clock, 25);
        pPopup->SetWindowPos(nullptr, start.left, start.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    AdvanceAndPump(m_clock, 25);
    // Six steps from 800 give 734, although the window was put back five times. A slide based on
    // the actual position would be at 789.
    EXPECT_EQ(WindowRect(*pPopup).top, start.top + 6 * iStep);
    // Six steps plus these 15 make the full 21.
    AdvanceAndPump(m_clock, 25 * 15);
    EXPECT_EQ(WindowRect(*pPopup).top, target.top) << "in at the 21st step, 525 ms after the start";
    // 5500 ms are the eleven display ticks, and the rest is the slide-out, which must also finish
    // in spite of the earlier moves.
    AdvanceAndPump(m_clock, 5500 + 25 * 21);
    EXPECT_EQ(CTaskbarWnd::LiveSelfDeletingCount(), 0);
}

TEST_F(TaskbarWndTest, ABodyClickOnAKeptPopupMarksReadRefreshesAndShowsTheNextInOrder)
{
    struct Case
    {
        // True lets a click on the body also open the link in the second text; false leaves that
        // link to direct clicks.
        bool bOwnSecondText;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {true, {"http://example.com/history"}},
        // An offline message's links open only when clicked themselves.
        {false, {}},
    };
    for (const Case& c : cases) {
        m_opened.clear();
        m_shell.m_calls.clear();
        CTaskbarWnd kept;
        MakeKept(kept, true);
        kept.Show("Message from Bob", "see <a href=\"http://example.com/history\">history</a>", c.bOwnSecondText);
        AdvanceAndPump(m_clock, 600);
        Painted(kept);
        // The middle of the pop-up, away from the first text at the top and the second at the
        // bottom, so no link is hit.
        kept.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(100, 60));
        EXPECT_FALSE(kept.IsWindowVisible());
        EXPECT_EQ(m_opened, c.opened);
        EXPECT_EQ(m_shell.m_calls, (std::vector<std::string> {"read 7", "refresh 7", "show next"}));
    }
}

TEST_F(TaskbarWndTest, ARightClickWithoutAMenuFadesASelfDeletingPopupAndDeletesItOnce)
{
    CTaskbarWnd* pPopup = CTaskbarWnd::ShowButtonPopup(kNoWindow, 0, 0, nullptr, "authorized", true);
    ASSERT_NE(pPopup, nullptr);
    // Four slide steps in, so the click arrives while the slide-in timer is still active.
    AdvanceAndPump(m_clock, 100);
    const HWND hPopup = pPopup->m_hWnd;
    EXPECT_EQ(CTaskbarWnd::LiveSelfDeletingCount(), 1);
    pPopup->SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(50, 50));
    // The pop-up is already gone when SendMessage returns, so from here on pPopup is dangling.
    EXPECT_FALSE(IsWindow(hPopup));
    EXPECT_EQ(CTaskbarWnd::LiveSelfDeletingCount(), 0);
    // Longer than a whole normal life of 525 + 5500 + 525 = 6550 ms, so a timer left running would
    // show itself here.
    AdvanceAndPump(m_clock, 7000);
    EXPECT_TRUE(m_shell.m_calls.empty());
}

TEST_F(TaskbarWndTest, ButtonsNotifyWithTheCommandAndTheRecordReadDuringTheCall)
{
    const TTaskbarButton buttons[2] = {{0, "A", 42, "alice", nullptr}, {1, "H", 42, "alice", nullptr}};
    CTaskbarWnd* pPopup = CTaskbarWnd::ShowButtonPopup(m_notify.m_hWnd, kNotifyMessage, 2, buttons, "call", true);
    ASSERT_NE(pPopup, nullptr);
    CWnd* pHangup = pPopup->GetDlgItem(CTaskbarWnd::kFirstButtonId + 1);
    ASSERT_NE(pHangup, nullptr);
    pPopup->SendMessage(WM_COMMAND, CTaskbarWnd::kFirstButtonId + 1, static_cast<LPARAM>(pHangup->m_hWnd));
    // Sent with the other button's handle on purpose: the id in wParam decides which record is
    // reported, not the window in lParam.
    pPopup->SendMessage(WM_COMMAND, CTaskbarWnd::kFirstButtonId, static_cast<LPARAM>(pHangup->m_hWnd));
    EXPECT_EQ(m_notify.m_received, (std::vector<std::string> {"32776 1 42 alice", "32776 0 42 alice"}));
    EXPECT_TRUE(pPopup->Close());
}

// Follows a right click all the way: menu built and translated, choice returned, caller looked up
// from the button's value 42, chat opened for the name found.
TEST_F(TaskbarWndTest, TheMenuCommandOpensTheCallersChatUnderTheFrameworkLock)
{
    SetResourceTables(&kTables);
    GetTranslator().AddPair("Chat with caller...", "Mit Anrufer chatten...");
    CChoosingRunner runner;
    const TTaskbarButton buttons[2] = {{0, "A", 42, "", nullptr}, {1, "H", 42, "", nullptr}};
    CTaskbarWnd* pPopup = CTaskbarWnd::ShowButtonPopup(m_notify.m_hWnd, kNotifyMessage, 2, buttons, "call", true);
    ASSERT_NE(pPopup, nullptr);
    pPopup->SetContextMenu(kPopupMenu, 1);
    pPopup->SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(50, 50));
    EXPECT_EQ(runner.m_texts, (std::vector<std::string> {"Mit Anrufer chatten..."}));
    EXPECT_EQ(m_shell.m_calls, (std::vector<std::string> {"chat Alice"}));
    EXPECT_TRUE(m_shell.m_bLockHeld);
    // The lock covers the lookup but must not stay with the thread once the command is done.
    EXPECT_FALSE(Synchronization::CSynchronization::GetMutex().IsHeldByCurrentThread());
    EXPECT_TRUE(pPopup->IsWindowVisible());

    // A call that is gone opens nothing.
    CTaskbarWnd* pOther = CTaskbarWnd::ShowButtonPopup(kNoWindow, 0, 0, nullptr, "other", true);
    ASSERT_NE(pOther, nullptr);
    // This pop-up was made without buttons, so it has no value 42 for GetCall to accept, and the
    // list keeps its single chat entry.
    pOther->SendMessage(WM_COMMAND, CTaskbarWnd::kChatWithCallerId, 0);
    EXPECT_EQ(m_shell.m_calls.size(), 1U);

    EXPECT_TRUE(pPopup->Close());
    EXPECT_TRUE(pOther->Close());
    // The fixture does not reset the translator or the resource tables, so the test has to do it
    // before the next one runs.
    GetTranslator().Clear();
    SetResourceTables(nullptr);
}

TEST_F(TaskbarWndTest, TheCloseBoxClosesAndTheSecondFormTellsBodyAndCloseBoxApart)
{
    CTaskbarWndV2 popup;
    // WM_APP + 22 is 32790. The second form reports clicks with this message: wParam 0 for the
    // body, 1 for the close box.
    ASSERT_TRUE(popup.Create(nullptr, m_notify.m_hWnd, WM_APP + 22));
    popup.DisableAutoClose();
    popup.SetCentredText(true);
    popup.SetCloseBox(true);
    popup.Show("You have logged in to Bob on another computer. Click here to log in again.");
    AdvanceAndPump(m_clock, 600);
    EXPECT_EQ(WindowRect(popup), (RECT {1080, 570, 1280, 770}));
    Painted(popup);

    // A press in the close box released outside it only un-presses.
    popup.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(180, 15));
    popup.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(180, 15));
    popup.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(100, 100));
    popup.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(100, 100));
    EXPECT_TRUE(m_notify.m_received.empty());
    // The body.
    popup.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(100, 100));
    popup.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(100, 100));
    EXPECT_EQ(m_notify.m_received, (std::vector<std::string> {"32790 0"}));
    // A body click is only reported; hiding the window is left to whoever gets the notice.
    EXPECT_TRUE(popup.IsWindowVisible());
    // The close box.
    popup.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(180, 15));
    popup.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(180, 15));
    popup.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(180, 15));
    EXPECT_EQ(m_notify.m_received, (std::vector<std::string> {"32790 0", "32790 1"}));
    EXPECT_FALSE(popup.IsWindowVisible());

    // The first form's close box closes it the same way.
    CTaskbarWnd kept;
    MakeKept(kept, true);
    kept.SetCloseBox(true);
    kept.Show("voicemail");
    AdvanceAndPump(m_clock, 600);
    Painted(kept);
    kept.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(180, 15));
    kept.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(180, 15));
    // Pressing alone does nothing, as the close box acts on release, so the user can still move
    // off it.
    EXPECT_TRUE(kept.IsWindowVisible());
    kept.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(180, 15));
    EXPECT_FALSE(kept.IsWindowVisible());
    // Closing by the box differs from a body click: no message is marked read and the next pop-up
    // is not called up.
    EXPECT_TRUE(m_shell.m_calls.empty());
}

TEST_F(TaskbarWndTest, OutsideNamesShowAsWritten)
{
    // The name contains markup and an ampersand; both must come out as plain characters after the
    // pop-up's HTML drawing.
    const std::string sText = FormatPopupText("%s is calling you.", "<b>x</b> & co");
    CHtmlDraw html;
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    RECT rect {0, 0, 180, 100};
    html.DrawHtml(dc, sText, &rect, 0);
    std::string sShown;
    // Drawing splits the text into parts. A bold one would mean the name's b tag was taken as
    // markup, so the parts are checked singly and then joined.
    for (const CHtmlDraw::TPart& part : html.GetParts()) {
        EXPECT_FALSE(part.bBold);
        sShown += part.strText;
    }
    EXPECT_EQ(sShown, "<b>x</b> & co is calling you.");
}

} // namespace
} // namespace Zeq::Ng
