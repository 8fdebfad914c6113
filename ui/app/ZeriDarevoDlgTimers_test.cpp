// The main window's timers: idle detection, the blinking tray, the weekly
// usage report, the quality indicator, the online contacts' request, the
// missed-call notice and the own command line.
#include <gtest/gtest.h>

#include <ctime>
#include <thread>

#include "platform/ui/session/IdleTime.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/app/MainWindowTray.h"
#include "ui/app/TimerKernel.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/app/base/StartupCommandLine.h"
#include "ui/controls/QualityCtrl.h"
#include "util/LabelSettings.h"
#include "util/Registry.h"
#include "util/UsageStatistics.h"

namespace Zeq::Ng {
namespace {

// Calls the main window's OnTimer directly, with fakes for the kernel and the idle time, and
// compares what the window did with a shared log. The recording kernel and the window under test
// write into the same vector, so one comparison covers kernel calls, timer starts and stops, and
// their order. Several tests run a table of cases on one window, so state carries over from case
// to case and the log is cleared just before the step that counts. The version-check fixture swaps
// in a window that also logs the live-update notice and calls the checker's slots from a second
// thread.
constexpr int64_t kDaySeconds = 86400;

// Calls that ask the kernel to do something leave a log line, while the two call queries only
// answer from the public fields. A test that compares the whole log therefore never has to list
// the queries.
class CRecordingTimerKernel final : public ITimerKernel
{
public:
    explicit CRecordingTimerKernel(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    void SetUserStatus(uint16_t uiStatus) override { m_log.push_back("SetUserStatus " + std::to_string(uiStatus)); }
    bool SendClientInfo(const CUsageStatistics&) override
    {
        m_log.push_back("SendClientInfo");
        return bSendWorks;
    }
    // The handle is written only when the check starts; a refused start leaves the caller's value
    // untouched. The fixed 77 is what the tests later expect in "CancelVersionCheck 77".
    bool StartVersionCheck(
        const std::string& sUserName, VersionChecker::IVersionCheckerCheck*, uint32_t& uiHandle) override
    {
        m_log.push_back("StartVersionCheck " + sUserName);
        if (bCheckStarts)
            uiHandle = 77;
        return bCheckStarts;
    }
    void CancelVersionCheck(uint32_t uiHandle) override
    {
        m_log.push_back("CancelVersionCheck " + std::to_string(uiHandle));
    }
    int32_t FindConnectedCall() override { return iConnectedCall; }
    // Fills in the quality even when it reports failure, so a test can tell whether the caller
    // ignores the value of a failed read.
    bool GetCallLineQuality(int32_t, int32_t& iQuality) override
    {
        iQuality = iLineQuality;
        return bStatisticsRead;
    }

    bool bCheckStarts = true;
    bool bSendWorks = true;
    // -1 stands for no connected call.
    int32_t iConnectedCall = -1;
    bool bStatisticsRead = true;
    int32_t iLineQuality = 0;

private:
    std::vector<std::string>& m_log;
};

// Writes the idle time in either case; only the return value says whether it counts.
class CFakeIdleTime final : public IIdleTime
{
public:
    bool GetIdleMilliseconds(uint64_t* pMs) override
    {
        *pMs = uiIdleMs;
        return bKnown;
    }
    uint64_t uiIdleMs = 0;
    bool bKnown = true;
};

// Adds the recording kernel and the fake idle time to the base fixture's window, plus helpers for
// the stored usage period.
class TimersTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since the next line already uses the window.
        KernelEventsTest::SetUp();
        pWindow->UseTimerKernel(kernel);
        SetIdleTime(&idle);
    }
    void TearDown() override
    {
        // The idle source was registered as a pointer to a member of this fixture, so it must be
        // taken back before the fixture is destroyed, or the next user would follow a dangling
        // pointer.
        SetIdleTime(nullptr);
        KernelEventsTest::TearDown();
    }
    // Starts the usage period iDaysAgo days ago.
    static void StartUsagePeriod(int64_t iDaysAgo)
    {
        const int64_t iStart = int64_t(std::time(nullptr)) - iDaysAgo * kDaySeconds;
        // The injected clock makes Reset record a start in the past: 7 days ago is now minus
        // 604800 seconds. The object is then dropped, so the period reaches the window only
        // through what was stored.
        CUsageStatistics statistics([iStart] { return iStart; });
        statistics.Reset();
    }
    // Loads into a fresh object, so the answer is the stored start and not a value some other
    // object still holds in memory.
    static int64_t UsageStart()
    {
        CUsageStatistics statistics;
        statistics.Load();
        return statistics.GetStartTime();
    }

    // Bound to the base fixture's log, which is constructed before the members of this class.
    CRecordingTimerKernel kernel {log};
    CFakeIdleTime idle;
};

// Each case reports a status, sets an idle time and fires one tick; a null expectation means that
// the window must ask the kernel for nothing.
TEST_F(TimersTest, IdleTimeSetsAwayAndNotAvailableLeavesBusyAloneAndComesBackOnInput)
{
    constexpr uint64_t kMinute = 60000;
    struct TCase
    {
        int iStatus;
        uint64_t uiIdleMs;
        const char* pszAway;
        const char* pszNotAvailable;
        const char* pszExpected;
    };
    // The limits must be exceeded, not just reached: with the default 5 minutes, 300000 ms leaves
    // status 3 alone and 300001 ms asks for 4. Past 20 minutes both 3 and 4 go to 5, while 5
    // stays. Little idle time brings 4 and 5 back to 3, and 6 and 7 are left alone whatever the
    // idle time.
    const TCase cases[] = {
        {3, 5 * kMinute, nullptr, nullptr, nullptr},
        {3, 5 * kMinute + 1, nullptr, nullptr, "SetUserStatus 4"},
        {3, 20 * kMinute + 1, nullptr, nullptr, "SetUserStatus 5"},
        {4, 20 * kMinute + 1, nullptr, nullptr, "SetUserStatus 5"},
        {5, 20 * kMinute + 1, nullptr, nullptr, nullptr},
        {4, 1000, nullptr, nullptr, "SetUserStatus 3"},
        {5, 0, nullptr, nullptr, "SetUserStatus 3"},
        {3, 0, nullptr, nullptr, nullptr},
        {6, 20 * kMinute + 1, nullptr, nullptr, nullptr},
        {7, 20 * kMinute + 1, nullptr, nullptr, nullptr},
        {6, 0, nullptr, nullptr, nullptr},
        // 0 minutes count as the defaults.
        {3, 5 * kMinute + 1, "0", "0", "SetUserStatus 4"},
        {3, 20 * kMinute + 1, "0", "0", "SetUserStatus 5"},
        // Not available before away: straight to not available.
        {3, 3 * kMinute + 1, "5", "3", "SetUserStatus 5"},
        {3, 2 * kMinute + 1, "2", "30", "SetUserStatus 4"},
    };
    for (const TCase& test : cases) {
        // Removes what the previous case stored, so that a null setting really means a missing
        // entry and the defaults of 5 and 20 minutes apply.
        profile.values.erase("General\\AwayMinutes");
        profile.values.erase("General\\NotAvailableMinutes");
        if (test.pszAway != nullptr)
            profile.values["General\\AwayMinutes"] = test.pszAway;
        if (test.pszNotAvailable != nullptr)
            profile.values["General\\NotAvailableMinutes"] = test.pszNotAvailable;
        // The window judges by the status last reported to it, so the report has to come before
        // the tick. The log is cleared afterwards to drop whatever the report itself wrote.
        Send(msgSTATUS_CHANGE, test.iStatus);
        idle.uiIdleMs = test.uiIdleMs;
        log.clear();
        pWindow->OnTimer(CZeriDarevoDlg::kIdleTimer);
        const std::vector<std::string> expected
            = test.pszExpected != nullptr ? std::vector<std::string> {test.pszExpected} : std::vector<std::string> {};
        EXPECT_EQ(log, expected) << test.iStatus << " " << test.uiIdleMs;
    }
}

// The window remembers which status it has asked for: two ticks at 6 idle minutes give one
// request, and only a status report from the kernel allows the next one.
TEST_F(TimersTest, IdleDetectionAsksOnceUntilTheKernelReportsAndNotAtAllWithoutAnIdleTime)
{
    Send(msgSTATUS_CHANGE, 3);
    idle.uiIdleMs = 6 * 60000;
    log.clear();
    pWindow->OnTimer(CZeriDarevoDlg::kIdleTimer);
    pWindow->OnTimer(CZeriDarevoDlg::kIdleTimer);
    EXPECT_EQ(log, std::vector<std::string> {"SetUserStatus 4"});
    Send(msgSTATUS_CHANGE, 4);
    idle.uiIdleMs = 0;
    log.clear();
    pWindow->OnTimer(CZeriDarevoDlg::kIdleTimer);
    EXPECT_EQ(log, std::vector<std::string> {"SetUserStatus 3"});

    // After the report of another status, the same wish is asked again.
    Send(msgSTATUS_CHANGE, 3);
    idle.uiIdleMs = 6 * 60000;
    log.clear();
    pWindow->OnTimer(CZeriDarevoDlg::kIdleTimer);
    EXPECT_EQ(log, std::vector<std::string> {"SetUserStatus 4"});

    Send(msgSTATUS_CHANGE, 4);
    idle.uiIdleMs = 0;
    // With status 4 and no idle time the window would ask for 3, as it did above, so the empty log
    // here is due to the unknown idle time alone.
    idle.bKnown = false;
    log.clear();
    pWindow->OnTimer(CZeriDarevoDlg::kIdleTimer);
    EXPECT_TRUE(log.empty());
}

// Five ticks spread over both timers must alternate the tray between 3 and 2, starting with 3, and
// the change from one timer to the other must not break the rhythm.
TEST_F(TimersTest, TheConnectingTimersBlinkTheTrayInOnePhase)
{
    std::vector<int> shown;
    for (UINT_PTR uiTimer : {CZeriDarevoDlg::kConnectingTimer, CZeriDarevoDlg::kConnectingTimer,
             CZeriDarevoDlg::kLoggingOffTimer, CZeriDarevoDlg::kLoggingOffTimer, CZeriDarevoDlg::kConnectingTimer}) {
        pWindow->OnTimer(uiTimer);
        shown.push_back(pWindow->GetTray().GetStatus());
    }
    EXPECT_EQ(shown, (std::vector<int> {3, 2, 3, 2, 3}));
}

// A report is due once 7 full days have passed and a user is logged on; only a successful send
// starts a new period.
TEST_F(TimersTest, TheUsageReportGoesEverySevenDaysWhileLoggedOn)
{
    struct TCase
    {
        int64_t iDaysAgo;
        bool bLoggedOn;
        bool bSendWorks;
        bool bReported;
        bool bRestarted;
    };
    const TCase cases[] = {
        {7, true, true, true, true},
        {6, true, true, false, false},
        {30, true, true, true, true},
        {7, false, true, false, false},
        // A report the kernel could not send keeps the counters.
        {7, true, false, true, false},
    };
    for (const TCase& test : cases) {
        // Writes a new period for every case, so a restart in one case does not influence the
        // next.
        StartUsagePeriod(test.iDaysAgo);
        // Read back instead of computed, because the clock may have moved on a second since the
        // period was stored.
        const int64_t iStart = UsageStart();
        links.kernelUi.sLoggedOnUser = test.bLoggedOn ? "alice" : "";
        kernel.bSendWorks = test.bSendWorks;
        log.clear();
        pWindow->OnTimer(CZeriDarevoDlg::kHourTimer);
        EXPECT_EQ(log.size(), test.bReported ? 1u : 0u) << test.iDaysAgo;
        // A restart shows as a changed start time. In the last case the send is logged but fails,
        // so the log has one entry while the start stays the same.
        EXPECT_EQ(UsageStart() != iStart, test.bRestarted) << test.iDaysAgo;
    }
}

TEST_F(TimersTest, ANarrowWindowShowsTheSizeButtonInPlaceOfTheActiveCallsButton)
{
    // A skin whose size button shows only on a window narrower than 500.
    ASSERT_TRUE(SkinDocument::GetInstance().LoadXml(R"(<skin><view id="MainView"><button id="button.size"
        smallx="500" smally="330" largex="600" largey="560" autohide="yes"/></view></skin>)", ""));
    // Loading the skin alone does not change the window; this call takes the button's sizes over
    // into the window's layout.
    pWindow->ApplyButtonLayout();
    ASSERT_TRUE(pWindow->GetButtonLayout().bSizeAutoHide);
    pWindow->GoOnline();
    // 1057 is the size button and 1056 the active calls button; exactly one of the two may be
    // visible at a time.
    CWnd* pSize = pWindow->GetDlgItem(1057);
    CWnd* pActiveCalls = pWindow->GetDlgItem(1056);
    ASSERT_NE(pSize, nullptr);
    ASSERT_NE(pActiveCalls, nullptr);
    // The limit is exclusive: 499 is narrow, 500 is not. The order makes the buttons change over
    // in both directions, from 499 to 600 and from 500 to 450.
    for (const auto& [iWidth, bNarrow] : {std::pair {499, true}, {600, false}, {500, false}, {450, true}}) {
        pWindow->SetWindowPos(nullptr, 0, 0, iWidth, 500, SWP_NOMOVE | SWP_NOZORDER);
        pWindow->OnTimer(CZeriDarevoDlg::kButtonSizeTimer);
        EXPECT_EQ(pSize->IsWindowVisible(), bNarrow) << iWidth;
        EXPECT_EQ(pActiveCalls->IsWindowVisible(), !bNarrow) << iWidth;
    }
    // The skin document is shared by the whole process, so the normal skin is loaded again for the
    // tests that follow.
    SkinDocument::GetInstance().Load();
}

// Without a connected call the indicator shows 0, and a failed read shows 1 although the fake
// supplies a 5. For a successful read the border lies between 3 and 4: 3 and 0 show level 1, 4 and
// 9 show level 5.
TEST_F(TimersTest, TheQualityIndicatorShowsTheConnectedCallsLine)
{
    struct TCase
    {
        int32_t iCall;
        bool bRead;
        int32_t iQuality;
        int iLevel;
    };
    const TCase cases[] = {
        {-1, true, 5, 0},
        {3, false, 5, 1},
        {3, true, 4, 5},
        {3, true, 9, 5},
        {3, true, 3, 1},
        {3, true, 0, 1},
    };
    CQualityCtrl* pQuality = pWindow->GetStatusBar().GetQualityCtrl();
    ASSERT_NE(pQuality, nullptr);
    for (const TCase& test : cases) {
        kernel.iConnectedCall = test.iCall;
        kernel.bStatisticsRead = test.bRead;
        kernel.iLineQuality = test.iQuality;
        pWindow->OnTimer(CZeriDarevoDlg::kStatusTimer);
        EXPECT_EQ(pQuality->GetQuality(), test.iLevel) << test.iCall << " " << test.iQuality;
    }
}

// The first part varies the interval at log-on, the second fires the timer itself with and without
// a logged-on user.
TEST_F(TimersTest, OnlineContactsAreAskedForWhileLoggedOnAndNeverMoreOftenThanEveryTenSeconds)
{
    for (int iIntervalMs : {0, 9999, 10000}) {
        links.kernelUi.iOnlineContactsMs = iIntervalMs;
        log.clear();
        Send(msgLOGGED_ON);
        // Looks for the exact entry, such as "timer 40 10000". When the timer starts, the contacts
        // must also be requested once right away, without waiting for the first tick.
        const bool bStarted = std::find(log.begin(), log.end(), "timer 40 " + std::to_string(iIntervalMs)) != log.end();
        EXPECT_EQ(bStarted, iIntervalMs >= CZeriDarevoDlg::kMinOnlineContactsMs) << iIntervalMs;
        EXPECT_EQ(std::count(log.begin(), log.end(), "OnlineContacts"), bStarted ? 1 : 0) << iIntervalMs;
    }
    links.kernelUi.sLoggedOnUser = "alice";
    log.clear();
    pWindow->OnTimer(CZeriDarevoDlg::kOnlineContactsTimer);
    EXPECT_EQ(log, std::vector<std::string> {"OnlineContacts"});
    // A tick without a logged-on user asks for nothing and stops the timer.
    links.kernelUi.sLoggedOnUser.clear();
    log.clear();
    pWindow->OnTimer(CZeriDarevoDlg::kOnlineContactsTimer);
    EXPECT_EQ(log, std::vector<std::string> {"kill 40"});
}

// Starting from a stored count of 0, one call gives the notice with the call-back button and the
// count stays 0. Starting from 1, the second call gives the popup with the number 2 and the count
// is stored as 2. While the offline message popup is visible nothing is shown, but the call is
// still counted, from 0 to 1.
TEST_F(TimersTest, TheMissedCallNoticeHasACallBackButtonForOneCallAndACountForMore)
{
    struct TCase
    {
        int iBefore;
        bool bOfflineMessageShown;
        std::vector<std::string> expected;
        int iAfter;
    };
    const std::string sText
        = "You have missed a call from 31201234567.\r\n\r\nClick the green dial button below to call back now.";
    const TCase cases[] = {
        {0, false, {"kill 49", "notice " + sText + " [3 C 31201234567 pictured]"}, 0},
        {1, false,
            {"kill 49",
                "popup 1 You have 2 missed calls. | Click the left mouse button to go to your call history or click "
                "right to dismiss this message."},
            2},
        {0, true, {"kill 49"}, 1},
    };
    for (const TCase& test : cases) {
        // All cases share one window, so popups recorded as visible by an earlier case are removed
        // first.
        pWindow->visiblePopups.clear();
        if (test.bOfflineMessageShown)
            pWindow->visiblePopups.insert(CZeriDarevoDlg::kOfflineMessagePopup);
        profile.WriteProfileInt("CallHistory\\", "Missed Calls", test.iBefore);
        auto pMessage = std::make_unique<CVoipSignalingMessageV2>();
        pMessage->HasQueuedMessageV2 = true;
        pMessage->QueuedMessageV2.iValue = 8;
        pMessage->QueuedMessageV2.uiValue = 6;
        // The caller's number, expected again both in the notice's text and as the number of its
        // call-back button.
        pMessage->QueuedMessageV2.sMessageText = "31201234567";
        Send(msgQueuedMessage, 0, std::move(pMessage));
        // Cleared after the message and before the tick, so only the timer's own work is compared.
        log.clear();
        pWindow->OnTimer(CZeriDarevoDlg::kMissedCallTimer);
        EXPECT_EQ(log, test.expected) << test.iBefore;
        // The fallback of -1 keeps a missing entry from passing as a count of 0.
        EXPECT_EQ(profile.GetProfileInt("CallHistory\\", "Missed Calls", -1), test.iAfter) << test.iBefore;
        // The tick uses up the remembered caller and text, so a later tick cannot announce the
        // same call again.
        EXPECT_TRUE(pWindow->GetMissedCaller().empty());
        EXPECT_TRUE(pWindow->GetMissedCallText().empty());
    }
}

TEST_F(TimersTest, TheOwnCommandLineIsHandedToThisWindowOnce)
{
    const std::string sKey = "SOFTWARE\\" + GetCompanyName() + "\\" + GetProductName();
    // The handled mark outlives a single window, so it is cleared before the test and again at its
    // end to keep the tests independent of their order.
    ForgetStartupCommandLineHandled();
    SetCommandLine({"-donotlogon", "-callto://0123/"});
    // The registry value starts empty and must stay empty: the number goes straight into this
    // window's dial field and does not pass through "TempNumber".
    RegWriteString(GetAppCurrentUserKey(), sKey, "TempNumber", "");
    pWindow->OnTimer(CZeriDarevoDlg::kCommandLineTimer);
    // Handed to this window, which took it into the dial field.
    EXPECT_EQ(pWindow->GetDialNumber(), "0123");
    EXPECT_EQ(RegReadString(GetAppCurrentUserKey(), sKey, "TempNumber", ""), "");
    pWindow->SetDialNumber("");
    RegWriteString(GetAppCurrentUserKey(), sKey, "TempNumber", "");
    pWindow->OnTimer(CZeriDarevoDlg::kCommandLineTimer);
    EXPECT_EQ(RegReadString(GetAppCurrentUserKey(), sKey, "TempNumber", ""), "");
    // Both ticks stop the timer, also the second one, which finds the command line already
    // handled.
    EXPECT_EQ(std::count(log.begin(), log.end(), "kill 50"), 2);
    ForgetStartupCommandLineHandled();
}

// The window with the live-update notice written into the log.
class CNoticeLoggingWindow final : public CTimerLoggingWindow
{
public:
    CNoticeLoggingWindow(IMainWindowLinks& links, IProfileStore& profile, std::vector<std::string>& log)
        : CTimerLoggingWindow(links, profile, log)
        , m_log(log)
    {
    }

protected:
    LRESULT OnLiveUpdateNotice(WPARAM, LPARAM)
    {
        m_log.push_back("live-update notice");
        return 0;
    }
    DECLARE_MESSAGE_MAP()

private:
    std::vector<std::string>& m_log;
};

// Puts this class's handler ahead of those of its base, so the notice message ends in the log.
BEGIN_MESSAGE_MAP(CNoticeLoggingWindow, CTimerLoggingWindow)
ON_MESSAGE(CZeriDarevoDlg::kLiveUpdateNoticeMsg, OnLiveUpdateNotice)
END_MESSAGE_MAP()

// The version check's results arrive from the checker's thread.
class VersionCheckTest : public TimersTest
{
protected:
    void SetUp() override
    {
        TimersTest::SetUp();
        // Replaces the window that the base set-up made. The kernel was set on that old window, so
        // the new one needs it again, and the log is cleared last to drop the entries of the
        // change-over and the creation.
        pWindow = std::make_unique<CNoticeLoggingWindow>(links, profile, log);
        ASSERT_TRUE(pWindow->Create(CZeriDarevoDlg::kTemplateId, nullptr));
        pWindow->UseTimerKernel(kernel);
        log.clear();
    }
    // Each slot in turn on a thread of its own, then the window's messages.
    void Report(void (*pSlot)(VersionChecker::IVersionCheckerCheck&))
    {
        // Joining before pumping guarantees that the slot has finished and its message is waiting
        // when this thread starts to handle messages.
        std::thread checker([this, pSlot] { pSlot(*pWindow); });
        checker.join();
        // Drops everything logged up to here, such as the "kill 55" of the starting tick. What the
        // log holds afterwards was done by the message handlers on this thread.
        log.clear();
        PumpUntilIdle();
    }
    // The interval timer 55 was started with; 0 when it was not.
    uint64_t RearmedMs() const
    {
        for (const std::string& sEntry : log)
            if (sEntry.rfind("timer 55 ", 0) == 0)
                return std::stoull(sEntry.substr(9));
        return 0;
    }
};

// A refused start leaves timer 55 running, so its next tick tries again; a started check stops it.
TEST_F(VersionCheckTest, TheTimerStartsTheCheckAndStopsOnlyWhenItStarted)
{
    links.kernelUi.sLoggedOnUser = "alice";
    kernel.bCheckStarts = false;
    log.clear();
    pWindow->OnTimer(CZeriDarevoDlg::kVersionCheckTimer);
    EXPECT_EQ(log, std::vector<std::string> {"StartVersionCheck alice"});
    kernel.bCheckStarts = true;
    log.clear();
    pWindow->OnTimer(CZeriDarevoDlg::kVersionCheckTimer);
    EXPECT_EQ(log, (std::vector<std::string> {"StartVersionCheck alice", "kill 55"}));
    // The window that goes cancels the check in progress.
    log.clear();
    pWindow.reset();
    EXPECT_EQ(log, (std::vector<std::string> {"CancelVersionCheck 77", "StopCommandService"}));
}

TEST_F(VersionCheckTest, AFailedOrFinishedCheckChecksAgainWithinOneToTwentyFourHours)
{
    constexpr uint64_t kHour = 3600000;
    // The plus sign turns each lambda into a plain function pointer, which gives the list a single
    // type. The failure is listed twice to show that a second failure in a row rearms the timer as
    // well.
    for (auto pSlot : {+[](VersionChecker::IVersionCheckerCheck& w) { w.OnVersionCheckFailed(nullptr, 77, "timeout"); },
             +[](VersionChecker::IVersionCheckerCheck& w) { w.OnVersionCheckFailed(nullptr, 77, "timeout"); },
             +[](VersionChecker::IVersionCheckerCheck& w) { w.OnVersionUpToDate(nullptr, 77); }}) {
        // Every pass needs a new request, since the slot of the previous one has cleared the
        // handle.
        pWindow->OnTimer(CZeriDarevoDlg::kVersionCheckTimer);
        Report(pSlot);
        const uint64_t uiMs = RearmedMs();
        // The interval is random, so only its bounds can be checked: 3600000 to 86400000 ms.
        EXPECT_GE(uiMs, kHour);
        EXPECT_LE(uiMs, 24 * kHour);
    }
    // The finished request is not cancelled (the command service stops).
    log.clear();
    pWindow.reset();
    EXPECT_EQ(log, std::vector<std::string> {"StopCommandService"});
}

// The notice must be the only entry: a timer 55 started again would show up in the same log.
TEST_F(VersionCheckTest, ANewerVersionShowsTheLiveUpdateNoticeAndChecksNoMore)
{
    pWindow->OnTimer(CZeriDarevoDlg::kVersionCheckTimer);
    Report([](VersionChecker::IVersionCheckerCheck& w) { w.OnNewVersionAvailable(nullptr, 77); });
    EXPECT_EQ(log, std::vector<std::string> {"live-update notice"});
    EXPECT_EQ(RearmedMs(), 0u);
}

} // namespace
} // namespace Zeq::Ng
