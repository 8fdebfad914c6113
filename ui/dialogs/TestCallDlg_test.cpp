/*
 * Runs the echo test-call page in a real host window and checks what it shows and what it asks of
 * its surroundings. A test sets the fake links' fields, starts a call by button or method, and
 * then sends the call's messages itself, as the fake reports nothing back. The fake and the
 * message boxes write to one log, so their entries stand in the order they happened, while the
 * main window records its requests in a list of its own. Both must be cleared after set-up steps
 * for a check to see just the step under test.
 */
#include "ui/dialogs/TestCallDlg.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include "client/calls/Call.h"
#include "client/kernel/TranslatedStrings.h"
#include "desktop/MainWindowTesting.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/LoggedMessageBoxes.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using TLog = std::vector<std::string>;

// Lies outside the directions a call reports (1 incoming, 2 outgoing). In the fake it means "write
// no direction" for a set-up check and "nothing rings" for a ringing check.
constexpr int32_t kNoDirection = -1;

// The kernel's side as a test sets it; what the page asks of it is logged.
class CTestCallDlgFakeLinks : public ITestCallLinks
{
public:
    explicit CTestCallDlgFakeLinks(TLog& log)
        : m_log(log)
    {
    }
    bool IsLoggedOn() override { return bLoggedOn; }
    bool IsCallActive(int32_t iCallId) override { return activeCalls.count(iCallId) != 0; }
    void EndCall(int32_t iCallId, const std::string& sReason, uint32_t uiEndCode, uint32_t uiExtra) override
    {
        // Call 5 ended by the user reads "end 5 Call ended by user 1 0": id, reason, end code,
        // extra. The id stays in activeCalls, so the call still counts as active afterwards.
        m_log.push_back("end " + std::to_string(iCallId) + " " + sReason + " " + std::to_string(uiEndCode) + " "
            + std::to_string(uiExtra));
    }
    void DeleteCall(int32_t iCallId) override { m_log.push_back("delete " + std::to_string(iCallId)); }
    bool CheckCallStateAndDirection(int32_t iCallId, int32_t& iDirection) override
    {
        // Logged before the answer, so the log tells which listed calls the page asked about even
        // when the answer is false.
        m_log.push_back("check " + std::to_string(iCallId));
        if (!bSettingUp)
            return false;
        // A call group sets up without telling a direction: the caller's variable then keeps the
        // value it came with.
        if (iSetupDirection != kNoDirection)
            iDirection = iSetupDirection;
        return true;
    }
    bool GetCallTransportId(int32_t, int32_t& iTransportId) override
    {
        if (!bHasTransport)
            return false;
        // May hand out -1 together with true, which differs from having no group at all; the
        // ring-back test uses both.
        iTransportId = iTransportIdValue;
        return true;
    }
    bool IsCallRinging(int32_t, int32_t& iDirection) override
    {
        if (iRingingDirection == kNoDirection)
            return false;
        iDirection = iRingingDirection;
        return true;
    }
    std::string GetCallerIdForCalls() override { return sCallerId; }
    bool StartEchoCall(const TEchoCall& call, int32_t& iCallId, std::string& sEndCause) override
    {
        m_log.push_back("start");
        // Kept before the refusal is looked at, so a refused request can be inspected too.
        started = call;
        if (!sRefusal.empty()) {
            sEndCause = sRefusal;
            return false;
        }
        iCallId = iNextCallId;
        // From here on IsCallActive answers true for the id, until a test clears the set.
        activeCalls.insert(iCallId);
        return true;
    }
    bool RaisePriority(std::string& sError) override
    {
        m_log.push_back(bMayRaise ? "priority high" : "priority refused");
        if (!bMayRaise)
            sError = "Operation not permitted";
        return bMayRaise;
    }
    void RestorePriority() override { m_log.push_back("priority normal"); }

    bool bLoggedOn = true;
    // StartEchoCall adds to it and nothing in the fake removes from it; a test clears it to play a
    // call that is over.
    std::set<int32_t> activeCalls;
    bool bSettingUp = false;
    int32_t iSetupDirection = kNoDirection;
    bool bHasTransport = false;
    int32_t iTransportIdValue = -1;
    int32_t iRingingDirection = kNoDirection;
    std::string sCallerId;
    // Any text here makes StartEchoCall fail with it as the end cause; empty lets the call start.
    std::string sRefusal;
    int32_t iNextCallId = 5;
    bool bMayRaise = true;
    TEchoCall started;

private:
    TLog& m_log;
};

// Gives each test a host window with a shown page on it, wired to the fake links and the recording
// main window. The helpers send messages straight to the page, so their effect can be checked on
// the next line.
class TestCallDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The expected texts are English, so the table has to be in place before the page is made.
        InstallStringTable(GetEnglishStringTable());
        Resources::InstallClientResources();
        SetMessageBoxes(&m_boxes);
        // A failure here leaves SetUp before a page exists; DestroyPage in TearDown copes with
        // that.
        ASSERT_TRUE(m_host.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {20, 20, 460, 320}, nullptr, 0));
        MakePage();
    }
    void TearDown() override
    {
        DestroyPage();
        // The page goes before the host that is its parent. The pump runs while m_boxes is still
        // installed, so a box raised by a late message would reach the log; after that the pointer
        // must go, as m_boxes dies with the fixture.
        m_host.DestroyWindow();
        PumpUntilIdle();
        SetMessageBoxes(nullptr);
    }
    // Replaces a page already there, so a test can call it for each case to start with clean page
    // state. The links and the window keep their settings, and both are handed over before Create,
    // so they are there while the page sets itself up.
    void MakePage()
    {
        DestroyPage();
        m_pPage = std::make_unique<CTestCallDlg>(&m_host);
        m_pPage->SetMainWindow(&m_window);
        m_pPage->SetLinks(&m_links);
        ASSERT_TRUE(m_pPage->Create(CTestCallDlg::IDD, &m_host));
        m_pPage->ShowWindow(SW_SHOW);
    }
    void DestroyPage()
    {
        if (!m_pPage)
            return;
        // The window is destroyed while its object still exists to handle the closing messages.
        m_pPage->DestroyWindow();
        m_pPage.reset();
    }
    // A WM_COMMAND with a zero high word is a button click (BN_CLICKED). It goes to the page
    // directly, past the button's enabled state and the mouse.
    void Press() { m_pPage->SendMessage(WM_COMMAND, CTestCallDlg::kCallButton, 0); }
    // The default value 5 is the id the fake gives its call, so a message sent without a value
    // belongs to the call StartCall made.
    void Send(CCall::EUiMessage eCode, int32_t iValue = 5)
    {
        m_pPage->SendMessage(CTestCallDlg::kCallMsg, eCode, static_cast<LPARAM>(iValue));
    }
    std::string Status() { return m_pPage->GetDlgItemText(CTestCallDlg::kStatusBox); }
    std::string ButtonText() { return m_pPage->GetDlgItemText(CTestCallDlg::kCallButton); }
    bool ButtonEnabled() { return m_pPage->GetDlgItem(CTestCallDlg::kCallButton)->IsWindowEnabled(); }
    // Starts the test call as call 5 and forgets what that logged.
    void StartCall()
    {
        Press();
        ASSERT_TRUE(m_pPage->IsBusy());
        m_log.clear();
        m_window.calls.clear();
    }
    // Plays a call up to the connected state. The first message also raises the priority, which
    // the last line drops from the log so that a test sees its own steps alone.
    void Connect()
    {
        StartCall();
        Send(CCall::msgAddCallToUI);
        Send(CCall::msgConnecting);
        Send(CCall::msgConnected);
        m_log.clear();
    }

    // Must stay ahead of m_boxes and m_links, which hold a reference to it: members are built in
    // this order and destroyed in reverse. The page comes last for the same reason, as it points
    // at the links, the window and the host.
    TLog m_log;
    CLoggedMessageBoxes m_boxes {m_log, "box"};
    CTestCallDlgFakeLinks m_links {m_log};
    CRecordingMainWindow m_window;
    CWnd m_host;
    std::unique_ptr<CTestCallDlg> m_pPage;
};

// A refusal before logon comes as a box and leaves the status empty; the others come as status
// text without a box. The first listed call decides: with 7 and 9 listed, the log holds "check 7"
// alone. Direction 1 or 2 picks its own sentence, 3 or none the general one, and a call no longer
// in set-up gives "Other call in progress".
TEST_F(TestCallDlgTest, AStartIsRefusedWhileNotLoggedOnOrWhileTheMainWindowListsACall)
{
    const struct
    {
        const char* pszName;
        bool bLoggedOn;
        std::vector<int32_t> listed;
        bool bSettingUp;
        int32_t iDirection;
        std::string sStatus;
        TLog log;
    } cases[] = {
        {"not logged on", false, {}, false, kNoDirection, "",
            {"box " + GetProductName() + " | The client is not logged on | 0"}},
        {"incoming call in set-up", true, {7, 9}, true, 1,
            "Someone is calling you, please answer or end that call before starting a new call.", {"check 7"}},
        {"outgoing call in set-up", true, {7}, true, 2,
            "You are already calling someone, please complete that callsetup before starting a new call.",
            {"check 7"}},
        {"a call group in set-up tells no direction", true, {7}, true, kNoDirection,
            "Only one callsetup at a time is allowed.", {"check 7"}},
        {"another direction", true, {7}, true, 3, "Only one callsetup at a time is allowed.", {"check 7"}},
        {"connected call", true, {7}, false, kNoDirection, "Other call in progress", {"check 7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_log.clear();
        m_window.calls.clear();
        m_links.bLoggedOn = c.bLoggedOn;
        m_window.listedCallIds = c.listed;
        m_links.bSettingUp = c.bSettingUp;
        m_links.iSetupDirection = c.iDirection;
        // A new page per case, as the status text of the case before would otherwise still stand
        // there.
        MakePage();
        EXPECT_FALSE(m_pPage->StartOrStopTestCall());
        EXPECT_EQ(m_log, c.log);
        EXPECT_EQ(Status(), c.sStatus);
        EXPECT_TRUE(ButtonEnabled());
        EXPECT_FALSE(m_pPage->IsBusy());
        EXPECT_EQ(m_pPage->GetCallId(), -1);
        // The WAN test stops only once the user is known to be logged on.
        EXPECT_EQ(m_window.calls, c.bLoggedOn ? TLog {"StopWanTest"} : TLog {});
    }
}

TEST_F(TestCallDlgTest, TheButtonStartsTheEchoCallForThePagesOwnWindow)
{
    m_window.sPlaybackDevice = "Speakers";
    m_window.sRecordingDevice = "Headset Microphone";
    m_window.iOwnCountry = 528;
    m_links.sCallerId = "+31201234567";
    // Clicks the widget itself instead of calling Press, so the way from the mouse to the page's
    // command handler is covered too.
    QTest::mouseClick(WidgetOf(*m_pPage->GetDlgItem(CTestCallDlg::kCallButton)), Qt::LeftButton);

    EXPECT_EQ(m_log, TLog {"start"});
    // The order counts: the WAN test stops before the call starts. The sound belongs to a call
    // that did start, as the refused start below records "StopWanTest" alone.
    EXPECT_EQ(m_window.calls, (TLog {"StopWanTest", "PlayCallSetupSound"}));
    const TEchoCall& call = m_links.started;
    EXPECT_EQ(call.hWnd, m_pPage->GetSafeHwnd());
    // Pins the message number itself; the other tests use it by the name kCallMsg.
    EXPECT_EQ(call.uiMessage, WM_APP);
    EXPECT_EQ(call.sPlayback, "Speakers");
    EXPECT_EQ(call.sRecording, "Headset Microphone");
    EXPECT_EQ(call.iCountry, 528);
    EXPECT_EQ(call.sCallerId, "+31201234567");
    EXPECT_EQ(Status(), "Starting...");
    // There is nothing to stop yet, so the button stays disabled until the call connects or fails.
    EXPECT_FALSE(ButtonEnabled());
    EXPECT_TRUE(m_pPage->IsBusy());
    EXPECT_EQ(m_pPage->GetCallId(), 5);
}

// After a refusal the page is idle again at once: no call id, no clean-up to wait for, and the
// button ready for another try.
TEST_F(TestCallDlgTest, ARefusedStartShowsTheEndCauseOnASecondLine)
{
    m_links.sRefusal = "No connection to the service";
    EXPECT_FALSE(m_pPage->StartOrStopTestCall());
    EXPECT_EQ(Status(), "Unable to start the call.\r\nError: No connection to the service");
    EXPECT_TRUE(ButtonEnabled());
    EXPECT_FALSE(m_pPage->IsBusy());
    EXPECT_EQ(m_pPage->GetCallId(), -1);
    EXPECT_EQ(m_window.calls, TLog {"StopWanTest"});
}

// The call's messages in the order of a call's life, each with what the page
// then shows.
TEST_F(TestCallDlgTest, TheCallsMessagesDriveStatusButtonAndPriority)
{
    StartCall();
    // Each row builds on the state the rows before it left. A repeated msgAddCallToUI must not
    // raise the priority again. From msgConnected on the button stops the call, and holding keeps
    // it connected. The limit messages and msgCallEnded change nothing shown; the priority falls
    // back with msgRemoveCallFromUI, and msgCleanup alone ends the busy state and deletes the
    // call.
    const struct
    {
        CCall::EUiMessage eCode;
        std::string sStatus;
        std::string sButton;
        bool bEnabled;
        bool bConnected;
        bool bBusy;
        TLog log;
    } steps[] = {
        {CCall::msgAddCallToUI, "Starting...", "Make a free test call", false, false, true, {"priority high"}},
        {CCall::msgAddCallToUI, "Starting...", "Make a free test call", false, false, true, {}},
        {CCall::msgConnecting, "Connecting...", "Make a free test call", false, false, true, {}},
        {CCall::msgUpdateCall, "Connecting...", "Make a free test call", false, false, true, {}},
        {CCall::msgConnected, "Connected", "Stop test call", true, true, true, {}},
        {CCall::msgLocalHeld, "On hold", "Stop test call", true, true, true, {}},
        {CCall::msgRemoteHeld, "Other party held the call", "Stop test call", true, true, true, {}},
        {CCall::msgMaxFreeTrialCallsReached, "Other party held the call", "Stop test call", true, true, true, {}},
        {CCall::msgOneMinuteLeft, "Other party held the call", "Stop test call", true, true, true, {}},
        {CCall::msgCallEnded, "Other party held the call", "Stop test call", true, true, true, {}},
        {CCall::msgRemoveCallFromUI, "Other party held the call", "Stop test call", true, true, true,
            {"priority normal"}},
        {CCall::msgCleanup, "Call ended", "Make a free test call", true, false, false, {"delete 5"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.eCode);
        // Emptied per step, so an empty expected log proves that the message asked nothing of the
        // links.
        m_log.clear();
        Send(step.eCode);
        EXPECT_EQ(m_log, step.log);
        EXPECT_EQ(Status(), step.sStatus);
        EXPECT_EQ(ButtonText(), step.sButton);
        EXPECT_EQ(ButtonEnabled(), step.bEnabled);
        EXPECT_EQ(m_pPage->IsConnected(), step.bConnected);
        EXPECT_EQ(m_pPage->IsBusy(), step.bBusy);
    }
    EXPECT_TRUE(m_window.calls.empty());
}

// A call that fails before it connects shows its end at once and frees the button, yet the page
// stays busy until the clean-up.
TEST_F(TestCallDlgTest, AFailedCallFreesTheButtonAndTheCleanUpRestoresPriorityOnlyWhenRaised)
{
    m_links.bMayRaise = false;
    StartCall();
    Send(CCall::msgAddCallToUI);
    Send(CCall::msgCallFailed);
    EXPECT_EQ(Status(), "Call ended");
    EXPECT_TRUE(ButtonEnabled());
    EXPECT_TRUE(m_pPage->IsBusy());
    Send(CCall::msgCleanup, 5);
    // The refused raise leaves nothing to undo, so no "priority normal" stands before the delete.
    EXPECT_EQ(m_log, (TLog {"priority refused", "delete 5"}));
    EXPECT_FALSE(m_pPage->IsBusy());
}

// A start needs a group other than -1. A stop is held back just while an outgoing leg (2) of the
// group still rings: with group 40 and direction 2 the tone goes on, with direction 1 or nothing
// ringing it ends. Without a group there is nothing to ask, so a stop ends the tone. The fake
// ignores the ids it is asked about, so no call has to be started.
TEST_F(TestCallDlgTest, RingBackFollowsTheCallsGroup)
{
    const struct
    {
        const char* pszName;
        CCall::EUiMessage eCode;
        bool bHasTransport;
        int32_t iTransportId;
        int32_t iRinging;
        TLog calls;
    } cases[] = {
        {"start without a group", CCall::msgStartRingback, false, -1, kNoDirection, {}},
        {"start with group -1", CCall::msgStartRingback, true, -1, kNoDirection, {}},
        {"start with a group", CCall::msgStartRingback, true, 40, kNoDirection, {"SetRingback(true)"}},
        {"stop without a group", CCall::msgStopRingback, false, -1, kNoDirection, {"SetRingback(false)"}},
        {"stop while an outgoing leg rings", CCall::msgStopRingback, true, 40, 2, {}},
        {"stop while only an incoming leg rings", CCall::msgStopRingback, true, 40, 1, {"SetRingback(false)"}},
        {"stop when nothing rings", CCall::msgStopRingback, true, 40, kNoDirection, {"SetRingback(false)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_window.calls.clear();
        m_links.bHasTransport = c.bHasTransport;
        m_links.iTransportIdValue = c.iTransportId;
        m_links.iRingingDirection = c.iRinging;
        Send(c.eCode);
        EXPECT_EQ(m_window.calls, c.calls);
    }
}

TEST_F(TestCallDlgTest, TheOwnedPayloadsOfTheCallsMessagesGoWithThem)
{
    StartCall();
    auto pCopy = std::make_unique<CCall::TCallCopyPayload>();
    pCopy->pCall = std::make_unique<CCall>();
    // The payload's ownership moves into the message. Its type has to fit the code: a call copy
    // for the history message, a text for the four below.
    ASSERT_TRUE(SendNotifyMessage(m_pPage->GetSafeHwnd(), CTestCallDlg::kCallMsg, CCall::msgAppendToHistoryV2, 0,
        std::move(pCopy)));
    for (CCall::EUiMessage eCode : {CCall::msgDisplayText, CCall::msgFreeTimeLimitReached,
             CCall::msgTestTimeLimitReached, CCall::msgOtherPartyNotFound}) {
        auto pText = std::make_unique<CCall::TTextPayload>();
        pText->sText = "not for the page";
        ASSERT_TRUE(SendNotifyMessage(m_pPage->GetSafeHwnd(), CTestCallDlg::kCallMsg, eCode, 0, std::move(pText)));
    }
    // Handles whatever is still queued, so the checks below cannot pass merely because a message
    // had not arrived yet.
    PumpUntilIdle();
    // Nothing shown, no box, nothing asked of the window.
    EXPECT_EQ(Status(), "Starting...");
    EXPECT_TRUE(m_log.empty());
    EXPECT_TRUE(m_window.calls.empty());
}

// Stopping forgets the call id at once, but the call object lives on until msgCleanup. The
// disabled button keeps a second call from being started in between.
TEST_F(TestCallDlgTest, StopEndsTheConnectedCallAndTheButtonWaitsForTheCleanUp)
{
    Connect();
    EXPECT_TRUE(m_pPage->StartOrStopTestCall());
    EXPECT_EQ(m_log, TLog {"end 5 Call ended by user 1 0"});
    EXPECT_FALSE(ButtonEnabled());
    EXPECT_EQ(m_pPage->GetCallId(), -1);
    EXPECT_TRUE(m_pPage->IsBusy());
    // The fake's EndCall leaves the id active, so the end of the call is played by hand.
    m_links.activeCalls.clear();
    Send(CCall::msgRemoveCallFromUI);
    // The id travels with the message, as GetCallId already gives -1 by now.
    Send(CCall::msgCleanup, 5);
    EXPECT_TRUE(ButtonEnabled());
    EXPECT_EQ(ButtonText(), "Make a free test call");
    EXPECT_EQ(Status(), "Call ended");
    EXPECT_FALSE(m_pPage->IsBusy());
}

// Leaving is allowed in each case, with the call ended on the way if the links still report it
// active. A call that ended by itself is not ended twice, but its clean-up is still awaited, so
// the page reports busy there too.
TEST_F(TestCallDlgTest, LeavingOrAbortingEndsARunningCallAndBusyLastsUntilItsCleanUp)
{
    const struct
    {
        const char* pszName;
        bool bCall;
        bool bActive;
        bool bAbort;
        int iDirection;
        TLog log;
        bool bBusy;
    } cases[] = {
        {"Next during a call", true, true, false, CChildDialog::kForward, {"end 5 Call ended by user 1 0"}, true},
        {"Previous during a call", true, true, false, CChildDialog::kBackward, {"end 5 Call ended by user 1 0"},
            true},
        {"abort during a call", true, true, true, 0, {"end 5 Call ended by user 1 0"}, true},
        {"Next after the call ended itself", true, false, false, CChildDialog::kForward, {}, true},
        {"Next without a call", false, false, false, CChildDialog::kForward, {}, false},
        // Nothing to wait for: the wizard may close at once.
        {"abort without a call", false, false, true, 0, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        MakePage();
        // Drops call 5 left over from the case before, which EndCall did not remove.
        m_links.activeCalls.clear();
        if (c.bCall)
            StartCall();
        // The page still holds its call id while the links no longer know the call as active: it
        // ended before any message told the page.
        if (!c.bActive)
            m_links.activeCalls.clear();
        m_log.clear();
        if (c.bAbort)
            m_pPage->OnPageAbort();
        else
            EXPECT_TRUE(m_pPage->CanLeavePage(c.iDirection));
        EXPECT_EQ(m_log, c.log);
        EXPECT_EQ(m_pPage->GetCallId(), -1);
        EXPECT_EQ(m_pPage->IsPageBusy(), c.bBusy);
        // With a call, busy must end with its clean-up; without one it was false from the start.
        if (c.bCall) {
            Send(CCall::msgCleanup, 5);
            EXPECT_FALSE(m_pPage->IsPageBusy());
        }
    }
}

// Compares the page's picture in three states with stored images, within a tolerance.
TEST_F(TestCallDlgTest, LooksIdleConnectedAndFailed)
{
    const TGoldenTolerance tolerance {8, 40};
    EXPECT_TRUE(MatchesGolden(WidgetOf(*m_pPage)->grab().toImage(), "test_call_idle", tolerance));
    Connect();
    EXPECT_TRUE(MatchesGolden(WidgetOf(*m_pPage)->grab().toImage(), "test_call_connected", tolerance));
    // The error picture needs a page that has had no call, so the connected one is replaced first.
    MakePage();
    m_links.sRefusal = "The other party could not be reached";
    m_pPage->StartOrStopTestCall();
    EXPECT_TRUE(MatchesGolden(WidgetOf(*m_pPage)->grab().toImage(), "test_call_error", tolerance));
}

} // namespace
} // namespace Zeq::Ng
