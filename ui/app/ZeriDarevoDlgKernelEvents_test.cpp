/*
 * Sends kernel notifications to a test window and checks what a user would see or what would be
 * stored: title, status text, timers, boxes, popups, histories and counters. Kernel answers are
 * set in links.kernelUi, settings in profile, and the effects are gathered as strings in log, in
 * the order they happen. Tests therefore clear log after their preparation and before the event in
 * question. Events that carry data get a message built from a contact, which Send takes over.
 * Modal dialogs are either answered by scripted values or driven from a timer that fires inside
 * their loop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <QTest>
#include <QTimer>

#include "client/kernel/KernelNotifications.h"
#include "client/kernel/PhoneInfoList.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "client/stores/ContactMessage.h"
#include "client/stores/controls/AppProfileStore.h"
#include "client/stores/widgets/HistoryCombo.h"
#include "desktop/ApplicationServicesTesting.h"
#include "platform/TickSource.h"
#include "platform/ui/ButtonBox.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "ui/dialogs/RelogonDlg.h"
#include "ui/panes/ChildDlgStart.h"
#include "util/RegistryKey.h"
#include "util/UsageStatistics.h"
#include "ui/app/MainWindowTray.h"
#include "ui/app/ZeriDarevoDlgTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

constexpr const char* kLoggedOffTitle = "ZeriDarevo - The client is not logged on";
constexpr const char* kClickToLogon = "The client is not logged on\r\nClick this screen to logon";

// Runs each connection code from the same start and compares the timers, status, text and title it
// leaves.
TEST_F(KernelEventsTest, ConnectionCodesSetTextsTimersAndStatus)
{
    struct TCase
    {
        uint32_t uiCode;
        LPARAM lParam;
        // Empty means that the text from before the event must still be there.
        std::string sStatusText;
        std::vector<std::string> timers;
        int iOwnStatus;
        std::string sTitle; // empty: unchanged
    };
    // Timer 4 is the animation shared by the connecting states and timer 5 the one for logging
    // off, both at 500 ms. A log-off with reason 0 differs from one with a reason in the status
    // text alone.
    const TCase cases[] = {
        {msgCONNECTING, 0, "Connecting...", {"timer 4 500"}, 3, ""},
        {msgCHECKING_INTERNET, 0, "Checking internet connection...", {"timer 4 500"}, 3, ""},
        {msgLOGGING_ON, 0, "Logging on...", {"timer 4 500"}, 3, ""},
        {msgLOGGING_OFF, 0, "Logging off...", {"kill 40", "kill 42", "timer 5 500"}, 3, ""},
        {msgLOGGED_ON_P2P, 0, "The client is logged on", {}, 3, ""},
        {msgLOGGED_OFF, kReasonCheckFirewall, "Connection failure, check your internet connection/firewall",
         {"kill 54", "kill 40", "kill 6", "kill 4", "kill 5"}, 2, kLoggedOffTitle},
        {msgLOGGED_OFF, 0, "The client is not logged on", {"kill 54", "kill 40", "kill 6", "kill 4", "kill 5"}, 2,
         kLoggedOffTitle},
        {msgDUPLICATE_LOGIN, 0, "The client is not logged on",
         {"popup 5  | You have logged in to ZeriDarevo on another computer. Click here to log in again."}, 2,
         kLoggedOffTitle},
        {msgSTATUS_CHANGE, 7, "", {}, 7, ""},
        // Codes beyond the table change nothing.
        {32, 0, "", {}, 3, ""},
        {0xFFFFFFFF, 0, "", {}, 3, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.uiCode);
        // Status 3 is set before each case, so 3 afterwards means untouched, and 2 or 7 can only
        // come from the event itself.
        Send(msgSTATUS_CHANGE, 3);
        const std::string sTitleBefore = pWindow->GetWindowText();
        const std::string sStatusBefore = pWindow->GetStatusText();
        // Drops what the preparation recorded; the comparison below is for the whole log.
        log.clear();
        Send(c.uiCode, c.lParam);
        EXPECT_EQ(log, c.timers);
        EXPECT_EQ(pWindow->GetOwnStatus(), c.iOwnStatus);
        EXPECT_EQ(pWindow->GetStatusText(), c.sStatusText.empty() ? sStatusBefore : c.sStatusText);
        EXPECT_EQ(pWindow->GetWindowText(), c.sTitle.empty() ? sTitleBefore : c.sTitle);
    }
}

TEST_F(KernelEventsTest, LoggedOnShowsTheUserAndStoresTheClickToCallNumber)
{
    TContact own;
    own.userName = "alice";
    // Entries 0, 1 and 3 qualify for click-to-call, by position or by type 3. The last of them,
    // 31633333333, must win.
    own.numbers = {"31201234567", "31611111111", "", "31633333333", ""};
    own.numberTypes = {1, 3, 2, 3, 1};
    auto pAnswer = std::make_unique<CVoipSignalingMessageV2>();
    // OnLoggedOn stores a click-to-call number for this message type only.
    pAnswer->Header.uiMessageType = 103;
    ContactToUserInfo(own, pAnswer.get(), nullptr);
    // The Has flags are set by hand, because OnLoggedOn ignores the user and verification parts
    // without them.
    pAnswer->HasUserInfoV2 = true;
    pAnswer->HasVerificationInfoV1 = true;
    pAnswer->VerificationInfoV1.aFlags = {false, true, false, false, false};
    // Appears in brackets in the title, which shows that the caller id comes from the kernel
    // interface and not from the contact's numbers.
    links.kernelUi.sCallerId = "+31611111111";

    Send(msgLOGGED_ON, 0, std::move(pAnswer));

    EXPECT_EQ(pWindow->GetWindowText(), "ZeriDarevo - alice (+31611111111)");
    EXPECT_EQ(pWindow->GetStatusText(), "The client is logged on");
    EXPECT_EQ(pWindow->GetStatusBar().GetText(2), "The client is logged on");
    EXPECT_TRUE(pWindow->IsOnline());
    EXPECT_EQ(profile.values["Click2Call\\alice\\Cli"], "31633333333");
    EXPECT_EQ(pWindow->GetOwnContact().kind, 1u);
    // In order: the connecting animation stops, the idle timer starts, the online-contacts timer
    // is stopped because no request interval is allowed here, and the WAN test and command-line
    // timers start.
    const std::vector<std::string> timers = {
        "kill 4", "timer 6 1000", "kill 40", "timer 42 30000", "timer 50 500"};
    EXPECT_EQ(log, timers);

    Send(msgLOGGED_OFF);
    EXPECT_EQ(pWindow->GetWindowText(), kLoggedOffTitle);
    EXPECT_FALSE(pWindow->IsOnline());
    // The log-off must reset the own contact, not just the texts.
    EXPECT_TRUE(pWindow->GetOwnContact().userName.empty());
}

// Half a minute after the log-on one WAN test runs, when the web
// configuration allows it; otherwise the account's best WAN is forgotten.
TEST_F(KernelEventsTest, TheWanTestRunsAfterTheLogOnOnceAtATime)
{
    CSettingsZeriDarevo& settings = GetSettingsZeriDarevo();
    struct TCase
    {
        const char* pszName;
        bool bLoggedOn;
        bool bEnabled;
        // Also decides the other checks: with 1 the stored best WAN survives, with 0 it is
        // replaced by -1.
        int iStarts;
    };
    const TCase cases[] = {
        {"logged on", true, true, 1},
        {"testing off", true, false, 0},
        {"logged off", false, true, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        pWindow->iWanTestStarts = 0;
        pWindow->bWanTesting = c.bEnabled;
        // The window takes an empty user name as nobody being logged on.
        links.kernelUi.sLoggedOnUser = c.bLoggedOn ? "alice" : "";
        // A known value to start from: 3 must still be there when a test starts and must have
        // become -1 when none does.
        settings.SetCashedBestWanNumber(3);
        log.clear();
        // Calls the tick directly, so the test need not wait the half minute.
        pWindow->OnTimer(CZeriDarevoDlg::kWanTestTimer);
        // The timer is stopped in each case, even when no test may start; otherwise the tick would
        // come back every 30 seconds.
        EXPECT_EQ(log, std::vector<std::string> {"kill 42"});
        EXPECT_EQ(pWindow->iWanTestStarts, c.iStarts);
        EXPECT_EQ(pWindow->GetWanTest() != nullptr, c.iStarts == 1);
        EXPECT_EQ(settings.GetCashedBestWanNumber(), c.iStarts == 1 ? 3 : -1);
        // A second tick while it runs starts none.
        pWindow->OnTimer(CZeriDarevoDlg::kWanTestTimer);
        EXPECT_EQ(pWindow->iWanTestStarts, c.iStarts);
        // A call stops it; the window's exit stops what runs.
        IMainWindow& window = *pWindow;
        window.StopWanTest();
        EXPECT_EQ(pWindow->GetWanTest(), nullptr);
    }
    // StopWanTest was called in all three cases, but only the first had a running test. Calling it
    // with none running must not count as a stop.
    EXPECT_EQ(pWindow->iWanTestStops, 1);
    links.kernelUi.sLoggedOnUser.clear();
}

// What the first-run wizard's test call asks of the window before it starts.
TEST_F(KernelEventsTest, TheTestCallStopsTheWanTestAndTakesTheOwnCountryAndDevices)
{
    TContact own;
    own.userName = "alice";
    // Travels through the log-on message into the own contact, from where GetOwnCountry reads it.
    own.country = 528;
    auto pAnswer = std::make_unique<CVoipSignalingMessageV2>();
    pAnswer->Header.uiMessageType = 103;
    ContactToUserInfo(own, pAnswer.get(), nullptr);
    pAnswer->HasUserInfoV2 = true;
    Send(msgLOGGED_ON, 0, std::move(pAnswer));
    // Set after the log-on, so the devices must be read from the profile when they are asked for.
    profile.values["AudioDevices\\Output"] = "Speakers";
    profile.values["AudioDevices\\Input"] = "Microphone";
    log.clear();

    IMainWindow& window = *pWindow;
    window.StopWanTest();
    // No test is running yet, but its timer is waiting. It must be stopped too, or a WAN test
    // could begin in the middle of the call.
    EXPECT_EQ(log, std::vector<std::string> {"kill 42"});
    EXPECT_EQ(window.GetOwnCountry(), 528);
    std::string sPlayback;
    std::string sRecording;
    window.GetSelectedDevices(sPlayback, sRecording);
    EXPECT_EQ(sPlayback, "Speakers");
    EXPECT_EQ(sRecording, "Microphone");
    EXPECT_TRUE(window.GetListedCallIds().empty());
}

TEST_F(KernelEventsTest, LoggedOnShowsTheCreditControlsTheWebConfigurationAllows)
{
    struct TCase
    {
        bool bCredits, bFreeDays, bBuyButton;
    };
    // The second case reverses all three flags, so a control left visible from the first log-on
    // would be noticed.
    for (const TCase c : {TCase {true, false, true}, TCase {false, true, false}}) {
        // Needed before each log-on: ShowCreditControls only shows controls, and the log-off is
        // what hides them.
        Send(msgLOGGED_OFF);
        links.kernelUi.bShowCredits = c.bCredits;
        links.kernelUi.bShowFreeDays = c.bFreeDays;
        links.kernelUi.bShowBuyButton = c.bBuyButton;
        Send(msgLOGGED_ON);
        for (const auto& [pszId, bShown] :
            {std::pair {"credits", c.bCredits}, {"freedays", c.bFreeDays}, {"buycredit", c.bBuyButton}}) {
            CWnd* pControl = pWindow->GetSkinControl(pszId);
            // Asserted rather than expected, because the next line uses the pointer.
            ASSERT_NE(pControl, nullptr) << pszId;
            EXPECT_EQ(pControl->IsWindowVisible(), bShown) << pszId;
        }
    }
}

// "Buy" opens what the start pane's buy-credit link opens.
TEST_F(KernelEventsTest, TheBuyButtonOpensTheBuyCreditLink)
{
    CRecordingServices services;
    IApplicationServices* pBefore = GetApplicationServices();
    SetApplicationServices(&services);
    pWindow->SendMessage(WM_COMMAND, MAKEWPARAM(CZeriDarevoDlg::kBuyButton, BN_CLICKED), 0);
    pWindow->GetStartPane().OpenBuyCreditLink();
    // Put back before the assertions: a failing ASSERT leaves the test at once and would otherwise
    // keep a pointer to the local services object in use.
    SetApplicationServices(pBefore);
    ASSERT_EQ(services.opened.size(), 2u);
    // Comparing the two openings with each other keeps the test free of the address itself.
    EXPECT_EQ(services.opened[0], services.opened[1]);
}

TEST_F(KernelEventsTest, LogonFailureShowsItsBoxThenTheLogonDialog)
{
    struct TCase
    {
        std::unique_ptr<CVoipSignalingMessageV2> pAnswer;
        std::vector<std::string> shown;
    };
    // 300000 milliseconds turn into "5 minutes" in the text. The null answer stands for a failure
    // without any message and must still give a box, with code -1.
    TCase cases[] = {
        {Failure(51, 300000),
         {"MessageBox 48 ZeriDarevo - (51): The username/password is wrong.\r\n\r\nYou have only one attempt left to "
          "login correctly.\r\nIf this attempt fails you will be locked out for 5 minutes.",
          "ShowLogonDialog"}},
        {Failure(3), {"MessageBox 0 ZeriDarevo - (3): The username/password is invalid.", "ShowLogonDialog"}},
        {nullptr,
         {"MessageBox 0 ZeriDarevo - (-1): Sorry, due to an unknown error, we could not log you on.\r\nPlease try "
          "again later.",
          "ShowLogonDialog"}},
    };
    for (TCase& c : cases) {
        Send(msgSTATUS_CHANGE, 3);
        log.clear();
        // Moves the message out of the table, which is why the cases are not const and each can be
        // sent only once.
        Send(msgLOGON_FAIL, 0, std::move(c.pAnswer));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), "kill 4");
        // The first entry, the stopped animation, is checked above. The rest must be the box and
        // then the log-on dialog, in that order.
        EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()), c.shown);
        EXPECT_EQ(pWindow->GetOwnStatus(), 2);
        EXPECT_EQ(pWindow->GetWindowText(), kLoggedOffTitle);
    }
}

// An outdated client is offered the update instead of the log-on dialog;
// "Update now" starts it at once, "Close" leaves it.
TEST_F(KernelEventsTest, AnOutdatedClientIsOfferedTheUpdate)
{
    // Stands in for the real button box: it notes what was asked and answers at once, so no modal
    // loop blocks the test.
    struct CScriptedChoice : Platform::IButtonBoxes
    {
        int ButtonBox(Platform::CWnd* pOwner, std::string_view sText, std::string_view sCaption, Platform::UINT uiType,
            const std::vector<std::string>& buttons) override
        {
            // The views are copied into strings, since the texts behind them belong to the caller
            // and may be gone when the test looks.
            asked.push_back({pOwner == nullptr, std::string(sText), std::string(sCaption), uiType, buttons});
            return iAnswer;
        }
        struct TAsked
        {
            bool bNoOwner;
            std::string sText;
            std::string sCaption;
            Platform::UINT uiType;
            std::vector<std::string> buttons;
        };
        std::vector<TAsked> asked;
        int iAnswer = 0;
    } choice;
    Platform::SetButtonBoxes(&choice);
    // The first button starts the update; the second one and a cancelled box must both start
    // nothing. The logged "1 4" are the two arguments given to RunLiveUpdate.
    for (const auto& [iAnswer, expected] : {std::pair {Platform::kFirstCustomButton, std::vector<std::string> {"RunLiveUpdate 1 4"}},
             std::pair {Platform::kFirstCustomButton + 1, std::vector<std::string> {}}, std::pair {Platform::IDCANCEL, std::vector<std::string> {}}}) {
        choice.asked.clear();
        choice.iAnswer = iAnswer;
        // Minimised on purpose: OnLogonFailed has to restore the window before it asks, which the
        // IsIconic check at the end of the loop confirms.
        pWindow->ShowWindow(Platform::SW_MINIMIZE);
        Send(msgSTATUS_CHANGE, 3);
        log.clear();
        Send(msgLOGON_FAIL, 0, Failure(15));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), "kill 4");
        EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()), expected) << iAnswer;
        ASSERT_EQ(choice.asked.size(), 1u);
        EXPECT_TRUE(choice.asked[0].bNoOwner);
        EXPECT_EQ(choice.asked[0].sText,
            "Sorry, this version of the client is invalid.\r\nPlease download a new version or perform a LiveUpdate.");
        EXPECT_EQ(choice.asked[0].sCaption, "Error");
        EXPECT_EQ(choice.asked[0].uiType, Platform::MB_ICONINFORMATION);
        EXPECT_EQ(choice.asked[0].buttons, (std::vector<std::string> {"Update now", "Close"}));
        EXPECT_FALSE(pWindow->IsIconic());
    }
    // The scripted choice is a local object and must not stay registered after the test.
    Platform::SetButtonBoxes(nullptr);
}

TEST_F(KernelEventsTest, TheDialFieldHoldsTheLoggedOnUsersNumbersOnly)
{
    // The histories live in the program's profile: later windows of this
    // process must not find them.
    struct TForgetHistories
    {
        // Being a destructor, this also runs when an ASSERT ends the test early.
        ~TForgetHistories()
        {
            CRegistryKey app;
            if (app.OpenAppKey())
                app.DeleteSubKey("CallHistory");
        }
    } forget;
    CAppProfileStore store;
    // A user's history is a count and entries numbered from Call_00. Alice gets two and carol one,
    // so the counts alone tell whose list is loaded.
    store.WriteProfileInt("CallHistory\\alice", "Count", 2);
    store.WriteProfileString("CallHistory\\alice", "Call_00", "31201234567");
    store.WriteProfileString("CallHistory\\alice", "Call_01", "bob");
    store.WriteProfileInt("CallHistory\\carol", "Count", 1);
    store.WriteProfileString("CallHistory\\carol", "Call_00", "31209999999");
    // Sends a log-on with nothing but a user name, which is all that the dial field needs to find
    // its history.
    auto logOn = [this](const std::string& sUser) {
        TContact own;
        own.userName = sUser;
        auto pAnswer = std::make_unique<CVoipSignalingMessageV2>();
        ContactToUserInfo(own, pAnswer.get(), nullptr);
        pAnswer->HasUserInfoV2 = true;
        Send(msgLOGGED_ON, 0, std::move(pAnswer));
    };
    auto* pDialField = dynamic_cast<CHistoryCombo*>(pWindow->GetSkinControl("infocombo"));
    ASSERT_NE(pDialField, nullptr);
    logOn("alice");
    EXPECT_EQ(pDialField->GetCount(), 2);
    EXPECT_EQ(pDialField->GetFirstEntry(), "31201234567");
    Send(msgLOGGED_OFF);
    // The log-off itself must empty the field; waiting for the next log-on would leave alice's
    // numbers visible.
    EXPECT_EQ(pDialField->GetCount(), 0);
    logOn("carol");
    EXPECT_EQ(pDialField->GetCount(), 1);
    // Carol's list must not contain a number of alice, whatever its length.
    EXPECT_EQ(pDialField->FindEntry("31201234567"), -1);
    // Forgetting concerns the field only: alice's stored count is still 2 after her log-off and
    // carol's log-on.
    EXPECT_EQ(store.GetProfileInt("CallHistory\\alice", "Count", 0), 2);
}

TEST_F(KernelEventsTest, LogOnsAndFailuresAreCounted)
{
    // Loads a fresh object on each call, so it sees what the window has stored and not a copy held
    // in the test.
    const auto counter = [](int32_t iCounter) {
        CUsageStatistics statistics;
        statistics.Load();
        return statistics.GetCounter(iCounter);
    };
    // The counters outlast the test, so the checks compare with the values found at the start and
    // not with fixed numbers.
    const int32_t iOk = counter(eUsageLogonOk);
    const int32_t iFailed = counter(eUsageLogonFail);
    Send(msgLOGGED_ON);
    Send(msgLOGON_FAIL, 0, Failure(3));
    // A second failure with another code shows that each failure counts, whatever its cause.
    Send(msgLOGON_FAIL, 0, Failure(50));
    EXPECT_EQ(counter(eUsageLogonOk), iOk + 1);
    EXPECT_EQ(counter(eUsageLogonFail), iFailed + 2);
}

TEST_F(KernelEventsTest, TheLogonDialogComesBackUntilBothNamesAreGiven)
{
    // The answers are used one after the other: both names missing, password missing, user name
    // missing, then both given, which ends the loop. The fifth must never be asked for, so the
    // expected list holds exactly four dialogs.
    links.logonAnswers = {{IDOK, "", ""}, {IDOK, "bob", ""}, {IDOK, "", "pw"}, {IDOK, "bob", "pw"}, {IDOK, "x", "y"}};
    Send(msgLOGON_FAIL, 0, Failure(3));
    const std::vector<std::string> expected = {"kill 4", "MessageBox 0 ZeriDarevo - (3): The username/password is invalid.",
        "ShowLogonDialog",
        "MessageBox 64 ZeriDarevo: The username and password are mandatory and should be at least 4 characters long",
        "ShowLogonDialog", "MessageBox 64 ZeriDarevo: The password is mandatory and should be at least 4 characters long",
        "ShowLogonDialog", "MessageBox 64 ZeriDarevo: The username is mandatory and should be at least 4 characters long",
        "ShowLogonDialog"};
    EXPECT_EQ(log, expected);
    // Leaving the dialog ends it at once.
    links.logonAnswers = {{IDCANCEL, "", ""}};
    log.clear();
    Send(msgLOGON_FAIL, 0, Failure(3));
    EXPECT_EQ(log.back(), "ShowLogonDialog");
    // A second dialog would mean that cancelling was treated like a missing name.
    EXPECT_EQ(std::count(log.begin(), log.end(), "ShowLogonDialog"), 1);
}

TEST_F(KernelEventsTest, TheLoggedInElsewhereNoticeLogsOnWhenItsBodyIsClicked)
{
    Send(msgDUPLICATE_LOGIN);
    log.clear();
    // A first parameter of 1 must do nothing; 0, sent next, is the click on the notice's body that
    // logs on.
    SendNotifyMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::kLoggedInElsewhereMsg, 1, 0);
    EXPECT_TRUE(log.empty());
    SendNotifyMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::kLoggedInElsewhereMsg, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string> {"Logon"}));
    // The next log-on takes the notice away.
    ASSERT_EQ(pWindow->visiblePopups.count(CZeriDarevoDlg::kLoggedInElsewherePopup), 1u);
    Send(msgLOGGING_ON);
    EXPECT_EQ(pWindow->visiblePopups.count(CZeriDarevoDlg::kLoggedInElsewherePopup), 0u);
}

TEST_F(KernelEventsTest, EventsBeforeTheKernelStartsChangeNothing)
{
    // OnKernelEvent must return before it reaches a handler, so even a failure that would normally
    // open a box and a dialog leaves no trace in the log.
    links.kernelUi.bInitialized = false;
    const std::string sTitle = pWindow->GetWindowText();
    Send(msgLOGON_FAIL, 0, Failure(3));
    Send(msgLOGGED_OFF, kReasonNoInternet);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(pWindow->GetWindowText(), sTitle);
    EXPECT_TRUE(pWindow->GetStatusText().empty());
}

// Attempts and time left as the count-down shows them.
std::string CountDownOf(const CRelogonDlg& dialog)
{
    return dialog.GetDlgItemText(CRelogonDlg::kAttemptsText) + " "
        + dialog.GetDlgItemText(CRelogonDlg::kNextAttemptText);
}

TEST_F(KernelEventsTest, TheReconnectCountDownShowsOnlyWithRdAndFollowsTheKernel)
{
    // The test moves this clock by hand, so the seconds shown do not depend on how fast it runs.
    CTestTickSource clock {500};
    CScopedTickSource useClock {clock};
    // The command line has no rd switch yet: the first event opens nothing, and closing without a
    // dialog is allowed.
    Send(msgShowReloginDlg, 65000);
    Send(msgCloseReloginDlg);
    EXPECT_EQ(pWindow->GetRelogonDialog(), nullptr);
    EXPECT_EQ(log, std::vector<std::string>()) << "nothing without rd";

    SetCommandLine({"-donotlogon", "-noversioncheck", "-rd"});
    // The kernel counts from -1 before its first attempt.
    links.kernelUi.iReconnectCount = -1;
    std::vector<std::string> shown;
    // Has to be queued beforehand, because the Send below does not return while the dialog is
    // open. The lambda then runs inside the dialog's own loop.
    QTimer::singleShot(0, [&] {
        CRelogonDlg* pDialog = pWindow->GetRelogonDialog();
        ASSERT_NE(pDialog, nullptr);
        shown.push_back(CountDownOf(*pDialog));
        // The next failed attempt: the same dialog, a new count-down.
        links.kernelUi.iReconnectCount = 2;
        Send(msgShowReloginDlg, 10000);
        EXPECT_EQ(pWindow->GetRelogonDialog(), pDialog);
        // One tick after the count-down was set to 10000 ms it has to read 00:09.
        AdvanceAndPump(clock, CRelogonDlg::kTickMs);
        shown.push_back(CountDownOf(*pDialog));
        Send(msgCloseReloginDlg);
        // The pointer must be gone as soon as the close event is handled, although the dialog's
        // loop has still to end.
        EXPECT_EQ(pWindow->GetRelogonDialog(), nullptr);
    });
    Send(msgShowReloginDlg, 65000);
    // 65000 ms show as 01:05 and the count of -1 as 0. The second event brings 2 attempts and,
    // after one tick, 00:09.
    EXPECT_EQ(shown, std::vector<std::string>({"0 01:05", "2 00:09"}));
    EXPECT_EQ(pWindow->GetRelogonDialog(), nullptr);
    Send(msgCloseReloginDlg);

    // Cancel gives up reconnecting and forgets the dialog.
    QTimer::singleShot(0, [&] {
        CRelogonDlg* pDialog = pWindow->GetRelogonDialog();
        ASSERT_NE(pDialog, nullptr);
        QTest::mouseClick(WidgetOf(*pDialog->GetDlgItem(CRelogonDlg::kCancelButton)), Qt::LeftButton);
    });
    Send(msgShowReloginDlg, 5000);
    EXPECT_EQ(pWindow->GetRelogonDialog(), nullptr);
    // The log is not cleared anywhere in this test, so this single entry also shows that a dialog
    // closed by the kernel did not log off; only Cancel did.
    EXPECT_EQ(log, std::vector<std::string>({"Logoff 0 Close button in relogon dialog was pressed"}));
}

// Outgoing calls take the caller id and its withholding from the list the
// log-on and each profile change rebuild.
TEST_F(KernelEventsTest, TheCallerIdListFollowsLogOnAndProfileChanges)
{
    CPhoneInfoList& list = CPhoneInfoList::GetInstance();
    // Writes each entry as its number followed by the digits of iKind and iValue2, then the chosen
    // caller id. "31633333333 11" is thus a number with both values 1.
    const auto Listed = [&] {
        std::string sListed;
        for (const CPhoneInfoList::TPhoneInfo& entry : list.elements)
            sListed += entry.sNumber + " " + std::to_string(entry.iKind) + std::to_string(entry.iValue2) + ", ";
        return sListed + "chosen " + list.sCallerId + (list.IsPresentationRestricted() ? " withheld" : "");
    };
    const auto Own = [](const std::string& sSecond, bool bSecondVerified) {
        TContact own;
        own.userName = "alice";
        // The second number is at index 2, and its verified flag below must be at the same index.
        // The empty entries must not appear in the list.
        own.numbers = {"31201234567", "", sSecond, "", ""};
        auto pMessage = std::make_unique<CVoipSignalingMessageV2>();
        ContactToUserInfo(own, pMessage.get(), nullptr);
        pMessage->HasUserInfoV2 = true;
        pMessage->HasVerificationInfoV1 = true;
        pMessage->VerificationInfoV1.aFlags = {false, false, bSecondVerified, false, false};
        return pMessage;
    };

    // The translated text is given in place of a number. The list then has to report the caller id
    // as withheld.
    links.kernelUi.sCallerId = LoadTranslatedString(885);
    Send(msgLOGGED_ON, 0, Own("31633333333", true));
    // The list knows the verified number from the log-on on.
    EXPECT_EQ(
        Listed(), "31201234567 10, 31633333333 11, No CallerID 30, chosen presentation restricted withheld");

    // A real number this time. The profile change must rebuild the list, so 31633333333
    // disappears, and withholding must end.
    links.kernelUi.sCallerId = "31644444444";
    Send(msgPROFILE_CHANGE, 0, Own("31644444444", true));
    EXPECT_EQ(Listed(), "31201234567 10, 31644444444 11, No CallerID 30, chosen 31644444444");
}

// The log-on answer tells the status the user is logged on with; the tray
// shows it, and log-off shows offline.
TEST_F(KernelEventsTest, TheOwnStatusComesWithTheLogOnAnswer)
{
    // The two last cases carry a status outside the accepted range and must end as 3, just as an
    // answer without user information does.
    struct TCase
    {
        const char* pszStep;
        int iAnswered; // 0: no user information
        int iOwnStatus;
    };
    const TCase cases[] = {
        {"online", 3, 3},
        {"away", 4, 4},
        {"appear offline", 7, 7},
        {"no user information", 0, 3},
        {"offline is no logged-on status", 2, 3},
        {"nor is an unknown one", 100, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszStep);
        // Puts the status back to 2 before each log-on, so that a result of 3 cannot be left over
        // from the case before.
        Send(msgLOGGED_OFF);
        EXPECT_EQ(pWindow->GetOwnStatus(), 2);
        EXPECT_EQ(pWindow->GetTray().GetStatus(), 2);
        auto pAnswer = std::make_unique<CVoipSignalingMessageV2>();
        // For 0 the message goes out without user information, and OnLoggedOn falls back to
        // online.
        if (c.iAnswered != 0) {
            TContact own;
            own.userName = "alice";
            own.status = c.iAnswered;
            ContactToUserInfo(own, pAnswer.get(), nullptr);
            pAnswer->HasUserInfoV2 = true;
        }
        Send(msgLOGGED_ON, 0, std::move(pAnswer));
        EXPECT_EQ(pWindow->GetOwnStatus(), c.iOwnStatus);
        // The tray is set at the end of OnKernelEvent, so this checks that the new status is
        // passed on and not just stored.
        EXPECT_EQ(pWindow->GetTray().GetStatus(), c.iOwnStatus);
    }
}

} // namespace
} // namespace Zeq::Ng
