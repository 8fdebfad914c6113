/*
 * Presses the main window's buttons through WM_COMMAND and checks the panes, the checked buttons,
 * the focus and what the fake kernels wrote to the log. The fixture puts the window on fake calls
 * and a fake session before it goes online. Time comes from a test clock that moves only when a
 * test advances it, so the pause between two presses can be tried to the millisecond. Call events
 * carry an id that the fake call kernel looks up, so a test fills in the call first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "client/calls/Call.h"
#include "client/kernel/KernelNotifications.h"
#include "platform/ui/WindowRecord.h"
#include "platform/TickSource.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/app/CallControlTesting.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/SessionKernelTesting.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/panes/ChildDlgHistory.h"
#include "ui/skin/SkinButton2.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

class WindowButtonsTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        KernelEventsTest::SetUp();
        pWindow->UseCallSeams(kernel, factory);
        pWindow->UseSessionKernel(session);
        pWindow->GoOnline();
    }
    // The control's id goes in the low word; 0 in the high word is the code of a click or a menu
    // command.
    void Press(UINT uiId) { pWindow->SendMessage(WM_COMMAND, MAKEWPARAM(uiId, 0), 0); }
    void CallEvent(WPARAM uiCode, int32_t iCallId)
    {
        SendNotifyMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::kCallMsg, uiCode, iCallId, nullptr);
    }
    bool IsButtonSelected(UINT uiId)
    {
        return dynamic_cast<CSkinButton2&>(*pWindow->GetDlgItem(uiId)).IsChecked();
    }
    size_t CountLog(const std::string& sPrefix)
    {
        // A match at position 0 only, so the text counts as a prefix and not wherever it occurs in
        // a line.
        return size_t(std::count_if(
            log.begin(), log.end(), [&](const std::string& sLine) { return sLine.rfind(sPrefix, 0) == 0; }));
    }

    // Made before SetUp creates anything, and declared ahead of useClock, which refers to it and
    // so has to go first.
    CTestTickSource clock {100000};
    CScopedTickSource useClock {clock};
    CFakeCallKernel kernel {log};
    CFakeCallFactory factory {log};
    CFakeSessionKernel session {log};
};

TEST_F(WindowButtonsTest, ShowPaneWrapsAroundAndSelectsItsButton)
{
    const struct
    {
        int iAsked;
        // 1057 lies past the last pane, 1056, and wraps to 1050; 1049 lies before the first and
        // wraps to 1056. The first pane can be shown only while its start button is.
        UINT uiShown;
    } cases[] = {{1057, 1050}, {1049, 1056}, {1053, 1053}, {1050, 1050}};
    for (const auto& c : cases) {
        pWindow->ShowPane(c.iAsked);
        EXPECT_EQ(VisiblePanes(), std::vector<UINT>({c.uiShown})) << c.iAsked;
        EXPECT_EQ(pWindow->GetCurrentPane(), c.uiShown);
        for (const auto& pane : CZeriDarevoDlg::kPanes)
            EXPECT_EQ(IsButtonSelected(pane.uiButton), pane.uiButton == c.uiShown) << c.iAsked;
    }
    // -1 changes nothing; 0 hides every pane.
    pWindow->ShowPane(-1);
    EXPECT_EQ(VisiblePanes(), std::vector<UINT>({1050}));
    // Hiding returns early: the checked button and the remembered current pane stay as they were.
    pWindow->ShowPane(0);
    EXPECT_TRUE(VisiblePanes().empty());
}

// The speaker-phone button switches the calls to the other device pair,
// capture first, and back; the button shows the mode.
TEST_F(WindowButtonsTest, SpeakerPhoneSwitchesTheCallsDevicesAndBack)
{
    // Two full pairs, so that a press which switched only one of the devices would show in the
    // log.
    for (const auto& [pszName, pszDevice] : {std::pair {"Input", "headset mic"}, {"Output", "headset"},
             {"InputSP", "room mic"}, {"OutputSP", "speakers"}})
        profile.WriteProfileString("AudioDevices", pszName, pszDevice);
    const struct
    {
        bool bOn;
        const char* pszLog;
    } presses[] = {{true, "devices room mic | speakers"}, {false, "devices headset mic | headset"}};
    for (const auto& press : presses) {
        // Cleared for each press, so the comparison below also proves that the calls are told just
        // once.
        log.clear();
        Press(1004);
        EXPECT_EQ(pWindow->IsSpeakerPhone(), press.bOn);
        EXPECT_EQ(IsButtonSelected(1004), press.bOn);
        EXPECT_EQ(log, std::vector<std::string>({press.pszLog}));
        const ICallWindow::TOptions options = pWindow->GetCalls().GetOptions();
        EXPECT_EQ(options.ActiveOutput(), press.bOn ? "speakers" : "headset");
    }
}

TEST_F(WindowButtonsTest, HiddenStartButtonMeansTheContactsPane)
{
    // ShowPane looks at the button's own hidden flag and moves on by one, from 1050 to 1051.
    pWindow->GetSkinControl("show.start")->ShowWindow(SW_HIDE);
    pWindow->ShowPane(1050);
    EXPECT_EQ(VisiblePanes(), std::vector<UINT>({1051}));
}

TEST_F(WindowButtonsTest, DialPadEmptiesTheDialField)
{
    pWindow->GetDlgItem(1096)->SetWindowText("+3120");
    pWindow->ShowPane(1051);
    EXPECT_EQ(pWindow->GetDialNumber(), "+3120");
    // The press goes through OnPaneButton to ShowPane, which empties the field only when the dial
    // pad is the pane to show.
    Press(1052);
    EXPECT_EQ(pWindow->GetDialNumber(), "");
    EXPECT_EQ(VisiblePanes(), std::vector<UINT>({1052}));
}

TEST_F(WindowButtonsTest, CallButtonsTakeOnePressInTwoSeconds)
{
    pWindow->GetDlgItem(1096)->SetWindowText("+31201234567");
    Press(1029);
    EXPECT_EQ(CountLog("service +31201234567"), 1u);
    const uint32_t uiFirst = pWindow->GetLastCallButtonTick();
    clock.Advance(1000);
    Press(1029);
    // The direct-call button shares the pause, so it is refused too, 1000 ms after the first
    // press.
    Press(1099);
    EXPECT_EQ(CountLog("service "), 1u);
    // A refused press must not move the tick, or steady pressing would stretch the pause without
    // end.
    EXPECT_EQ(pWindow->GetLastCallButtonTick(), uiFirst);
    // Now 1999 ms after the accepted press, still under 2000; one more millisecond makes the
    // difference 2000, which is no longer too soon.
    clock.Advance(999);
    Press(1029);
    EXPECT_EQ(CountLog("service "), 1u);
    clock.Advance(1);
    Press(1029);
    EXPECT_EQ(CountLog("service "), 2u);
}

TEST_F(WindowButtonsTest, CallButtonAnswersARingingCallAtOnce)
{
    kernel.calls[3] = TFakeCall {.iRingingDirection = 1, .iType = 3, .iDirection = 1};
    kernel.calls[5] = TFakeCall {.iRingingDirection = 1, .iType = 3, .iDirection = 1};
    CallEvent(CCall::msgAddCallToUI, 3);
    CallEvent(CCall::msgAddCallToUI, 5);
    // A number stands ready in the field, yet no call to it may start while another rings: the
    // ringing call is looked for first.
    pWindow->GetDlgItem(1096)->SetWindowText("+31201234567");
    Press(1029);
    pWindow->GetCallControl().SetSelectedRows({5});
    // Answered at the same tick as the call before, because answering comes before the pause is
    // checked and does not start it.
    Press(1029);
    EXPECT_EQ(CountLog("answer 3"), 1u);
    EXPECT_EQ(CountLog("answer 5"), 1u);
    EXPECT_EQ(CountLog("service "), 0u);
    // The direct-call button never answers. With an own number stored it
    // asks for none.
    profile.WriteProfileString("Click2Call\\" + kernel.sUserName, "Cli", "+31200000001");
    // The two answers left the pause unused, so this press is taken and goes on to a direct call.
    Press(1099);
    EXPECT_EQ(CountLog("answer "), 2u);
}

TEST_F(WindowButtonsTest, HangUpEndsTheActiveCall)
{
    kernel.calls[4] = TFakeCall {.bConnected = true};
    CallEvent(CCall::msgAddCallToUI, 4);
    Press(1030);
    // The text and the 1 after it are what OnHangupButton hands to EndSelectedCalls.
    EXPECT_EQ(CountLog("end 4 Onhook button pressed 1 8000"), 1u);
}

TEST_F(WindowButtonsTest, PaneChosenDuringACallStaysAfterIt)
{
    pWindow->ShowPane(1052);
    kernel.calls[4] = TFakeCall {};
    CallEvent(CCall::msgAddCallToUI, 4);
    EXPECT_EQ(VisiblePanes(), std::vector<UINT>({1056}));
    // Choosing a pane by its button forgets the pane to return to. Without that, the end of the
    // call would bring back 1052.
    Press(1055);
    CallEvent(CCall::msgCleanup, 4);
    EXPECT_EQ(VisiblePanes(), std::vector<UINT>({1055}));
}

TEST_F(WindowButtonsTest, ClosingHidesAndShowBringsBack)
{
    pWindow->ShowWindow(SW_SHOW);
    pWindow->SendMessage(WM_CLOSE);
    EXPECT_FALSE(pWindow->IsWindowVisible());
    // Closing only hides the window; its handle has to live on for the command that shows it
    // again.
    ASSERT_TRUE(IsWindow(pWindow->GetSafeHwnd()));
    Press(32775);
    EXPECT_TRUE(pWindow->IsWindowVisible());

    // From another thread it only asks the window's own thread.
    pWindow->ShowWindow(SW_HIDE);
    std::thread other([this] { pWindow->BringToFront(); });
    // Joined before any message is pumped: a BringToFront that waited for the window's thread
    // would hang here.
    other.join();
    EXPECT_TRUE(PumpUntil([this] { return pWindow->IsWindowVisible(); }));
}

// Brought to the front, the window shows again where it was, active, and
// the list of the pane shown takes the keys.
TEST_F(WindowButtonsTest, BroughtToTheFrontThePanesListHasTheFocus)
{
    auto& contacts = dynamic_cast<CChildDlgContacts&>(*pWindow->GetPane(CZeriDarevoDlg::kContactsPaneIndex));
    const struct
    {
        UINT uiPane;
        HWND hList;
    } cases[] = {{1051, contacts.GetList().GetSafeHwnd()}, {1055, pWindow->GetHistoryPane().GetList().GetSafeHwnd()}};
    pWindow->ShowWindow(SW_SHOW);
    // The place is recorded before the window hides, to compare with where it comes back.
    pWindow->MoveWindow(120, 90, 400, 600);
    RECT placed {};
    pWindow->GetWindowRect(&placed);
    pWindow->ShowWindow(SW_HIDE);
    for (const auto& c : cases) {
        pWindow->ShowPane(int(c.uiPane));
        // Puts the focus elsewhere first, so the list can have it only if bringing the window to
        // the front moved it there.
        pWindow->GetDlgItem(1096)->SetFocus();
        Press(32775);
        EXPECT_TRUE(pWindow->IsWindowVisible());
        RECT now {};
        pWindow->GetWindowRect(&now);
        EXPECT_EQ(now.left, placed.left) << c.uiPane;
        EXPECT_EQ(now.top, placed.top) << c.uiPane;
        EXPECT_TRUE(PumpUntil([&] {
            const CWnd* pFocus = CWnd::GetFocus();
            return pFocus != nullptr && pFocus->GetSafeHwnd() == c.hList;
        })) << c.uiPane;
    }
}

// Only the user's own typing or choice marks the dial field as changed.
TEST_F(WindowButtonsTest, TypingOrPickingInTheDialFieldMarksItChanged)
{
    pWindow->ShowWindow(SW_SHOW);
    auto* pCombo = WidgetAs<QComboBox>(*pWindow->GetDlgItem(1096));
    ASSERT_NE(pCombo, nullptr);
    ASSERT_NE(pCombo->lineEdit(), nullptr);
    // Set by the program, the number must leave the mark alone.
    pWindow->SetDialNumber("+3120");
    EXPECT_FALSE(pWindow->IsDialFieldChanged());
    QTest::keyClicks(pCombo->lineEdit(), "77");
    EXPECT_EQ(pWindow->GetDialNumber(), "+312077");
    EXPECT_TRUE(pWindow->IsDialFieldChanged());
    // Reset, so that the next check can pass only through the choice from the list.
    pWindow->ClearDialFieldChanged();
    pCombo->addItem("0207777");
    // Qt sends this signal for a choice by the user and not for a change made in code, so the test
    // emits it itself.
    emit pCombo->activated(0);
    EXPECT_TRUE(pWindow->IsDialFieldChanged());
}

TEST_F(WindowButtonsTest, ARenamedCallShowsItsNewName)
{
    kernel.calls[4] = TFakeCall {.bConnected = true};
    CallEvent(CCall::msgAddCallToUI, 4);
    log.clear();
    auto pName = std::make_unique<TKernelTextPayload>();
    pName->sText = "Pia Builder";
    SendNotifyMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::kRenameCallMsg, 4, 0, std::move(pName));
    // Without a payload the name is empty. The prefix "name 4 " therefore counts both lines, and
    // the longer one just the first.
    SendNotifyMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::kRenameCallMsg, 4, 0, nullptr);
    EXPECT_EQ(CountLog("name 4 Pia Builder"), 1u);
    EXPECT_EQ(CountLog("name 4 "), 2u);
}

} // namespace
} // namespace Zeq::Ng
