/*
 * Drives a main window through the desktop's sleep, wake, shutdown and second-start events, with
 * fakes in place of the desktop session, the session kernel, the calls and the foreground window.
 * The fakes write to one shared log, so a comparison with it checks both what happened and in
 * which order. A test raises an event by calling the listener that the window gave to the fake
 * power session, or by sending the matching window message. That listener is known only after
 * set-up has started the desktop session.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>


#include "client/calls/Call.h"
#include "platform/ui/session/PowerSession.h"
#include "platform/ui/session/WindowAttention.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/app/CallControlTesting.h"
#include "ui/app/SessionKernelTesting.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/panes/ChatDlg.h"
#include "ui/panes/ChatHistory.h"
#include "ui/panes/ChatSessionsTesting.h"
#include "util/SecondStart.h"

namespace Zeq::Ng {
namespace {

// The power session logind would be: the test raises its events.
class CFakePowerSession : public IPowerSession
{
public:
    CFakePowerSession(std::vector<std::string>& log, IPowerEvents*& pEvents)
        : m_log(log)
        , m_pEvents(pEvents)
    {
    }
    bool Start(IPowerEvents& events) override
    {
        // The window receives this object through a unique_ptr, so the test cannot ask it for the
        // listener later. The listener is therefore written straight into the fixture's pEvents.
        m_pEvents = &events;
        return true;
    }
    void SetCallsActive(bool bActive) override { m_log.push_back(bActive ? "calls on" : "calls off"); }
    void ReleaseShutdownDelay() override { m_log.push_back("ReleaseShutdownDelay"); }

private:
    std::vector<std::string>& m_log;
    IPowerEvents*& m_pEvents;
};

// The foreground window a test names; what comes to the front is logged.
class CFakeAttention : public IWindowAttention
{
public:
    explicit CFakeAttention(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    HWND GetForegroundWindow() const override { return hForeground; }
    bool BringToAttention(CWnd& wnd) override
    {
        // The comparison yields 1 or 0, so a window with a handle logs "front 1" whatever the
        // handle's value is.
        m_log.push_back("front " + std::to_string(wnd.GetSafeHwnd() != kNoWindow));
        return true;
    }
    bool Flash(CWnd&) override { return true; }
    HWND hForeground = kNoWindow;

private:
    std::vector<std::string>& m_log;
};

// The suspend query's count-down answers as a test sets it.
class CPowerWindow : public CTimerLoggingWindow
{
public:
    using CTimerLoggingWindow::CTimerLoggingWindow;
    // Of the answers used here, 6 and -1 let the suspend go on and 7 refuses it.
    int iSuspendAnswer = 6;
    int iSuspendRequests = 0;

protected:
    // Answers at once and counts the request. The count tells a query that asked nobody from one
    // that was answered with 6, as both make the broadcast return 1.
    int RunSuspendRequest() override
    {
        ++iSuspendRequests;
        return iSuspendAnswer;
    }
};

class PowerTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        KernelEventsTest::SetUp();
        // The base set-up has already made a window. It is destroyed before the new one is
        // constructed, so the two never share links, profile and log.
        pWindow.reset();
        // A second pointer with the derived type, for the suspend answer and its counter. pWindow
        // owns the object, so this one dangles as soon as pWindow is reset.
        pPowerWindow = new CPowerWindow(links, profile, log);
        pWindow.reset(pPowerWindow);
        ASSERT_TRUE(pWindow->Create(CZeriDarevoDlg::kTemplateId, nullptr));
        pWindow->UseSessionKernel(kernel);
        pWindow->UseCallSeams(callKernel, callFactory);
        SetWindowAttention(&attention);
        // The process ID keeps the label apart from that of another test process running at the
        // same time. The second-start test signals this same label.
        sLabel = "ZdPowerTest" + std::to_string(::getpid());
        pWindow->StartDesktopSession(std::make_unique<CFakePowerSession>(log, pEvents), sLabel);
        // The tests call through pEvents without a check of their own. A fatal failure here keeps
        // the test body from running with a null listener.
        ASSERT_NE(pEvents, nullptr);
        // Drops what set-up itself logged, so that a test can compare the whole log with its
        // expected lines.
        log.clear();
    }
    void TearDown() override
    {
        // The fake stays installed during the base tear-down and is removed before the fixture is
        // destroyed. Otherwise the installed pointer would outlive the attention member.
        KernelEventsTest::TearDown();
        SetWindowAttention(nullptr);
    }
    LRESULT Broadcast(WPARAM wParam)
    {
        return pWindow->SendMessage(WM_POWERBROADCAST, wParam, 0);
    }

    // Searching backwards from position 0 can match only at the start of a line, so this counts
    // prefixes: "Logoff 7" matches "Logoff 7 The session..." but not a line that has those words
    // further in.
    size_t CountLog(const std::string& sPrefix)
    {
        return size_t(std::count_if(
            log.begin(), log.end(), [&](const std::string& sLine) { return sLine.rfind(sPrefix, 0) == 0; }));
    }

    // The log belongs to the base fixture, so it is constructed before the fakes that keep a
    // reference to it and destroyed after them.
    CFakeSessionKernel kernel {log};
    CFakeCallKernel callKernel {log};
    CFakeCallFactory callFactory {log};
    CFakeAttention attention {log};
    IPowerEvents* pEvents = nullptr;
    CPowerWindow* pPowerWindow = nullptr;
    std::string sLabel;
};

const std::string kSuspendLogoff = "Logoff 11 Windows was suspended, either automatic or manual.";

// Sleep logs off; the wake logs on again only the user who was on line and
// only when no log-on is already under way.
TEST_F(PowerTest, SleepLogsOffAndTheWakeLogsOnOnlyAUserWhoWasOnLine)
{
    using EState = CFakeSessionKernel::EState;
    struct Case
    {
        const char* pszName;
        EState eBefore;
        // The state the kernel is in when the system wakes.
        bool bReconnecting;
        std::vector<std::string> expected;
    };
    // Logged on and connecting both count as on line before the sleep, so both expect a "Logon" at
    // the wake. The last case also starts on line, but the kernel is already connecting when the
    // system wakes, so no second log-on may follow.
    const Case cases[] = {
        {"logged on", EState::LoggedOn, false, {"Suspended", kSuspendLogoff, "Logon"}},
        {"connecting", EState::Connecting, false, {"Suspended", kSuspendLogoff, "Logon"}},
        {"logged off by the user", EState::LoggedOff, false, {"Suspended", kSuspendLogoff}},
        {"reconnect already pending", EState::LoggedOn, true, {"Suspended", kSuspendLogoff}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        log.clear();
        kernel.eState = c.eBefore;
        pEvents->OnPrepareForSleep(true);
        // Sets by hand the state that the wake finds: Connecting stands for a reconnect that began
        // before the wake event arrived, LoggedOff for a finished log-off.
        kernel.eState = c.bReconnecting ? EState::Connecting : EState::LoggedOff;
        pEvents->OnPrepareForSleep(false);
        // The whole log is compared, so a repeated log-on or a changed order fails as well as a
        // missing line.
        EXPECT_EQ(log, c.expected);
    }
}

// Every resume code logs on; a battery or power-status note changes nothing.
TEST_F(PowerTest, ResumeCodesLogOnAndOtherEventsChangeNothing)
{
    const struct
    {
        WPARAM wParam;
        bool bLogon;
    } cases[] = {
        {PBT_APMRESUMECRITICAL, true}, {PBT_APMRESUMESUSPEND, true}, {PBT_APMRESUMEAUTOMATIC, true},
        {PBT_APMBATTERYLOW, false}, {PBT_APMPOWERSTATUSCHANGE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wParam);
        // Each pass first suspends while logged on, because a wake logs on only a user who was on
        // line. Without this, an empty log would say nothing about the code under test.
        kernel.eState = CFakeSessionKernel::EState::LoggedOn;
        EXPECT_EQ(Broadcast(PBT_APMSUSPEND), 1);
        kernel.eState = CFakeSessionKernel::EState::LoggedOff;
        // Removes the lines of the suspend, leaving only what the tested code causes.
        log.clear();
        EXPECT_EQ(Broadcast(c.wParam), 1);
        EXPECT_EQ(log, c.bLogon ? std::vector<std::string> {"Logon"} : std::vector<std::string> {});
        // A battery or power-status note leaves the suspend open. This resume closes it, so the
        // next pass starts from an awake window.
        Broadcast(PBT_APMRESUMEAUTOMATIC);
    }
}

// A suspend query asks the user only while calls exist; "No" refuses it.
TEST_F(PowerTest, ASuspendQueryAsksOnlyDuringACall)
{
    // With no call listed the query is granted and nobody is asked, hence the counter of 0 below.
    EXPECT_EQ(Broadcast(PBT_APMQUERYSUSPEND), 1);
    EXPECT_EQ(pPowerWindow->iSuspendRequests, 0);
    links.kernelUi.activeCalls = {3};
    pPowerWindow->iSuspendAnswer = 7;
    EXPECT_EQ(Broadcast(PBT_APMQUERYSUSPEND), BROADCAST_QUERY_DENY);
    pPowerWindow->iSuspendAnswer = 6;
    EXPECT_EQ(Broadcast(PBT_APMQUERYSUSPEND), 1);
    pPowerWindow->iSuspendAnswer = -1;
    EXPECT_EQ(Broadcast(PBT_APMQUERYSUSPEND), 1);
    // The three queries made during the call, answered 7, 6 and -1, each asked once. The one
    // before the call added nothing.
    EXPECT_EQ(pPowerWindow->iSuspendRequests, 3);
}

// The system is kept awake from the first call to the last; the shutdown
// delay is released once the window's session goes.
TEST_F(PowerTest, CallsKeepTheSystemAwakeAndTheShutdownDelayGoesWithTheWindow)
{
    // The number of calls goes 0, 1, 2, 0. Only the steps from 0 to 1 and from 2 to 0 change
    // whether a call exists, so four updates log just two lines.
    pWindow->UpdateSessionCalls();
    links.kernelUi.activeCalls = {3};
    pWindow->UpdateSessionCalls();
    links.kernelUi.activeCalls = {3, 4};
    pWindow->UpdateSessionCalls();
    links.kernelUi.activeCalls = {};
    pWindow->UpdateSessionCalls();
    EXPECT_EQ(log, (std::vector<std::string> {"calls on", "calls off"}));
    log.clear();
    // The notice alone must not release the delay, since the system may go down once it is
    // released. The single release comes when the window is destroyed.
    pEvents->OnPrepareForShutdown();
    EXPECT_EQ(std::count(log.begin(), log.end(), "ReleaseShutdownDelay"), 0);
    pWindow.reset();
    EXPECT_EQ(std::count(log.begin(), log.end(), "ReleaseShutdownDelay"), 1);
}

// The end of the desktop session, from logind's shutdown or a session
// message, exits the client once with code 7 and no question; a session
// that goes on changes nothing.
TEST_F(PowerTest, TheSessionsEndExitsOnceWithoutAQuestion)
{
    // A wParam of 0 means that the session is not ending after all, so the exit stage keeps its
    // value of -1.
    EXPECT_EQ(pWindow->SendMessage(WM_ENDSESSION, 0, 0), 0);
    EXPECT_EQ(pWindow->GetExitStage(), -1);
    pEvents->OnPrepareForShutdown();
    // The exit has already begun at this point. The counts of 1 below show that the second event
    // does not start the watchdog or log off again.
    pWindow->SendMessage(WM_ENDSESSION, 1, 0);
    EXPECT_EQ(CountLog("ExitWatchdog"), 1u);
    EXPECT_EQ(CountLog("Logoff 7 The session for this windows user was ended"), 1u);
    EXPECT_EQ(CountLog("box"), 0u);
}

// The legacy suspend request is refused while the active calls list a call.
TEST_F(PowerTest, TheLegacySuspendRequestIsRefusedDuringACall)
{
    EXPECT_EQ(pWindow->SendMessage(WM_POWER, PWR_SUSPENDREQUEST, 0), PWR_OK);
    // Call 4 is put into the fake kernel before the message that names it, so that a look-up made
    // for the message can find it.
    callKernel.calls[4] = TFakeCall {.bConnected = true};
    SendNotifyMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::kCallMsg, CCall::msgAddCallToUI, 4, nullptr);
    EXPECT_EQ(pWindow->SendMessage(WM_POWER, PWR_SUSPENDREQUEST, 0), PWR_FAIL);
    // Code 2 is not the suspend request, so it gets 0 rather than PWR_OK or PWR_FAIL, although the
    // call is still listed.
    EXPECT_EQ(pWindow->SendMessage(WM_POWER, 2, 0), 0);
}

// Signals the label from set-up as a second start would. The window reacts only while messages are
// pumped, so the test waits for the log line instead of checking at once.
TEST_F(PowerTest, ASecondStartBringsTheWindowToTheFront)
{
    ASSERT_TRUE(SecondApplicationStartDetector::Signal(sLabel));
    EXPECT_TRUE(PumpUntil([&] { return std::count(log.begin(), log.end(), "front 1") == 1; }));
}

// The least a chat window needs to open: fixed own names, a scripted link and an empty history. It
// knows no peer and drops calls, sounds and listeners.
class CChatHost : public IChatWindowHost
{
public:
    IChatSessionLink& GetChatSessionLink(bool) override { return m_link; }
    CChatHistory& GetChatHistory() override { return m_history; }
    std::string GetOwnUserName() override { return "me"; }
    std::string GetOwnDisplayName() override { return "Me"; }
    bool GetSessionPeer(int32_t, std::string&, std::string&) override { return false; }
    void StartCall(const std::string&) override { }
    void PlayNewLineSound() override { }
    void RegisterStateListener(bool, HWND, UINT) override { }
    void OnChatWindowClosed(CChatDlg&) override { }

    CScriptedChatLink m_link;
    CChatHistory m_history;
};

TEST_F(PowerTest, OnlyAChatWindowInTheForegroundKeepsThePanesFocus)
{
    CChatHost host;
    CChatDlg chat(host, 10, false);
    ASSERT_TRUE(chat.CreateAndShow());
    // The main window itself counts as "other" here, just like a foreign program, for which
    // kNoWindow stands. Only the chat window's handle gives false.
    const struct
    {
        const char* pszName;
        HWND hForeground;
        bool bOther;
    } cases[] = {
        {"another program", kNoWindow, true},
        {"the main window", pWindow->GetSafeHwnd(), true},
        {"a chat window", chat.GetSafeHwnd(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        attention.hForeground = c.hForeground;
        EXPECT_EQ(pWindow->IsOtherWindowInForeground(), c.bOther);
    }
    chat.DestroyWindow();
}

} // namespace
} // namespace Zeq::Ng
