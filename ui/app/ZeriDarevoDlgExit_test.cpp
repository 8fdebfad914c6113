// The exit: the question, the stages in order with their log, the waits of
// stages 3 and 4, and the ways an exit is refused or ignored.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QTimer>

#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/app/base/MessageBoxMemory.h"
#include "util/RegistryKey.h"
#include "util/UsageStatistics.h"

namespace Zeq::Ng {
namespace {

// Boxes answered by the test, written into the log; onShow runs while the
// box "shows".
class CAnsweringBoxes final : public IMessageBoxes
{
public:
    // Keeps a reference to the fixture's log, so that the boxes and the window's calls are
    // recorded in one common order.
    explicit CAnsweringBoxes(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    int MessageBox(CWnd*, std::string_view sText, std::string_view sCaption, UINT uiType) override
    {
        m_log.push_back("box " + std::to_string(uiType) + " " + std::string(sCaption) + ": " + std::string(sText));
        // Runs after the entry is logged and before the answer is returned, so whatever it calls
        // meets the window while its question is still open.
        if (onShow)
            onShow();
        return iAnswer;
    }
    int MessageBoxWithCheck(CWnd* pOwner, std::string_view sText, std::string_view sCaption, UINT uiType,
        std::string_view, bool* pbChecked) override
    {
        *pbChecked = bTick;
        // The tick is already set here; the rest is the plain box, so both kinds of box leave the
        // same form of entry: type, caption, text.
        return MessageBox(pOwner, sText, sCaption, uiType);
    }

    int iAnswer = IDOK;
    bool bTick = false;
    std::function<void()> onShow;

private:
    std::vector<std::string>& m_log;
};

// Loads the counters afresh on each call: ExitApplication counts through a CUsageStatistics object
// of its own, so a copy kept from earlier would not show the change.
int32_t UsageCounter(int32_t iCounter)
{
    CUsageStatistics statistics;
    statistics.Load();
    return statistics.GetCounter(iCounter);
}

// Puts the answering boxes in place of the desktop's and drops the remembered answer to the exit
// question both before and after each test. Otherwise an OK stored by one test, or by an earlier
// run, would silence the question that another one waits for.
class ExitTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        KernelEventsTest::SetUp();
        SetMessageBoxes(&boxes);
        ForgetExitAnswer();
    }
    void TearDown() override
    {
        ForgetExitAnswer();
        // The registered pointer leads to a member of this fixture, so it is withdrawn before the
        // fixture goes.
        SetMessageBoxes(nullptr);
        KernelEventsTest::TearDown();
    }
    static void ForgetExitAnswer()
    {
        // The value's name is the key that ExitApplication hands to MemoryMessageBox; the two must
        // stay equal. If the section cannot be opened, nothing is deleted.
        CRegistryKey memory;
        if (memory.OpenAppSubKey(kMessageBoxMemorySection))
            memory.DeleteValue("Exit");
    }
    // The log from the first entry that starts with sFirst on.
    std::vector<std::string> LogFrom(const std::string& sFirst) const
    {
        // With position 0, rfind looks only at the start of the entry, which makes this a prefix
        // test: "KernelStep 3" finds "KernelStep 3 8 The user exited the client". Without a match
        // the result is empty.
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].rfind(sFirst, 0) == 0)
                return {log.begin() + long(i), log.end()};
        return {};
    }

    CAnsweringBoxes boxes {log};
};

// The command runs stages 1 to 4 in one go and stops at the log-off's timer. The first tick finds
// the log-off unfinished; the second finds it done and runs stages 5 to 14 in one go.
TEST_F(ExitTest, TheExitCommandAsksThenRunsEveryStageInOrderAndEndsTheLoop)
{
    const int32_t iManualStops = UsageCounter(eUsageManStops);
    pWindow->SendMessage(WM_COMMAND, CZeriDarevoDlg::kExitCommand);
    // ExitApplication also passes MB_DONOTASKAGAIN, but that flag does not reach the box itself.
    // The 0 after UnloadContactsPlugin is the unforced attempt.
    const std::vector<std::string> asked = {
        "box " + std::to_string(MB_OKCANCEL | MB_ICONQUESTION)
            + " Exit application: Are you sure you want to exit the application?",
        "ExitWatchdog 15000", "UnloadContactsPlugin 0", "Logoff 8 The user exited the client", "timer 100 1000"};
    EXPECT_EQ(log, asked);
    EXPECT_EQ(pWindow->GetExitStage(), 4);
    EXPECT_EQ(UsageCounter(eUsageManStops), iManualStops + 1);

    // The log-off ends while the timer waits.
    log.clear();
    // This uses up one of the log-off's ticks and logs nothing: the timer is neither stopped nor
    // started anew.
    pWindow->OnTimer(CZeriDarevoDlg::kLogoffWaitTimer);
    EXPECT_TRUE(log.empty());
    links.bLoggedOff = true;
    pWindow->OnTimer(CZeriDarevoDlg::kLogoffWaitTimer);
    // Stages 6 to 12 become kernel steps 1 to 7; stage 8, for example, gives 8 - 6 + 1 = 3. Only
    // the entry of step 3 shows the code and the reason, though the window passes them with every
    // step.
    const std::vector<std::string> rest = {"kill 100", "ResetAccountSettings", "StopCommandService", "KernelStep 1",
        "KernelStep 2", "KernelStep 3 8 The user exited the client", "KernelStep 4", "KernelStep 5", "KernelStep 6",
        "KernelStep 7", "ShutdownSocketEngine", "EndMessageLoop"};
    EXPECT_EQ(LogFrom("kill 100"), rest);
    // Fourteen stages give twelve lines, because stages 2 and 3 have no text.
    EXPECT_EQ(pWindow->GetExitLog(),
        "Disabling user interface...\r\n"
        "Logging of from voip network...\r\n"
        "Cleanup settings...\r\n"
        "Shutdown the application kernel step 1...\r\n"
        "Shutdown the application kernel step 2...\r\n"
        "Shutdown the application kernel step 3...\r\n"
        "Shutdown the application kernel step 4...\r\n"
        "Shutdown the application kernel step 5...\r\n"
        "Shutdown the application kernel step 6...\r\n"
        "Shutdown the application kernel step 7...\r\n"
        "Shutdown the application socket...\r\n"
        "Shutdown the user interface...\r\n");
    // The last stage's work returns false, so RunExitStage leaves its loop before the increment
    // and the number stays at the last stage.
    EXPECT_EQ(pWindow->GetExitStage(), CZeriDarevoDlg::kLastExitStage);
    EXPECT_EQ(pWindow->GetSafeHwnd(), kNoWindow);
    EXPECT_EQ(pWindow->GetPane(0)->GetSafeHwnd(), kNoWindow);
}

TEST_F(ExitTest, CallersPassTheirCodeAndReasonToTheLogoffAndTheKernelWithoutAQuestion)
{
    struct TCase
    {
        int32_t iCode;
        const char* pszReason;
    };
    const TCase cases[] = {{6, "Client restart request by user"}, {7, "Windows session ended"},
        {8, "The user exited the client"}, {9, "Client update"}, {18, "LiveUpdated by other user"},
        {19, "User is running setup"}};
    for (const TCase& test : cases) {
        // A window can exit only once: its stage does not return to -1, and ExitApplication then
        // returns at once. So each case gets a window of its own.
        pWindow = std::make_unique<CTimerLoggingWindow>(links, profile, log);
        ASSERT_TRUE(pWindow->Create(CZeriDarevoDlg::kTemplateId, nullptr));
        // Cleared after Create, so that the log holds entries of the exit alone.
        log.clear();
        links.bLoggedOff = false;
        const int32_t iAutomaticStops = UsageCounter(eUsageAutoStops);
        pWindow->ExitApplication(test.iCode, test.pszReason, false);
        const std::string sCode = std::to_string(test.iCode);
        // Equal sizes mean that the watchdog is the very first entry, so no box came before it.
        EXPECT_EQ(LogFrom("ExitWatchdog").size(), log.size()) << "no box";
        EXPECT_EQ(LogFrom("Logoff").front(), "Logoff " + sCode + " " + test.pszReason);
        links.bLoggedOff = true;
        pWindow->OnTimer(CZeriDarevoDlg::kLogoffWaitTimer);
        EXPECT_EQ(LogFrom("KernelStep 3").front(), "KernelStep 3 " + sCode + " " + test.pszReason);
        EXPECT_EQ(log.back(), "EndMessageLoop");
        EXPECT_EQ(UsageCounter(eUsageAutoStops), iAutomaticStops + 1) << sCode;
    }
}

// A WAN test that runs ends with the window's exit, before the log-off.
TEST_F(ExitTest, TheExitEndsARunningWanTest)
{
    links.kernelUi.sLoggedOnUser = "alice";
    pWindow->OnTimer(CZeriDarevoDlg::kWanTestTimer);
    ASSERT_NE(pWindow->GetWanTest(), nullptr);
    pWindow->ExitApplication(19, "User is running setup", false);
    // Stage 2 replaces the window's pointer with null while it destroys the test. Both effects
    // show already, although the exit itself still waits in stage 4.
    EXPECT_EQ(pWindow->iWanTestStops, 1);
    EXPECT_EQ(pWindow->GetWanTest(), nullptr);
    links.kernelUi.sLoggedOnUser.clear();
}

// The setup program's stop ends the client at once, as an automatic stop.
TEST_F(ExitTest, TheSetupProgramsStopMessageExitsWithCode19)
{
    log.clear();
    pWindow->SendMessage(CZeriDarevoDlg::GetStopForSetupMessage(), 0, 0);
    // Calling front() on an empty vector is undefined, so a missing exit has to end the test here.
    ASSERT_FALSE(LogFrom("Logoff").empty()) << "no exit";
    EXPECT_EQ(LogFrom("Logoff").front(), "Logoff 19 User is running setup");
    EXPECT_EQ(LogFrom("ExitWatchdog").size(), log.size()) << "no box";
}

// "Restart" exits without a question once the new instance started, and
// otherwise says why it could not.
TEST_F(ExitTest, RestartExitsOnlyWhenTheNewInstanceStarted)
{
    links.uiRestartError = 2;
    pWindow->SendMessage(WM_COMMAND, CZeriDarevoDlg::kRestartCommand);
    EXPECT_EQ(log, std::vector<std::string>({"Restart",
                       "MessageBox 0 ZeriDarevo: Unable to restart the client due to error ERROR_FILE_NOT_FOUND (2)"}));
    // Stage -1 means that no exit has begun, which is why the same window can try the restart
    // again below.
    EXPECT_EQ(pWindow->GetExitStage(), -1);
    log.clear();
    links.uiRestartError = 0;
    pWindow->SendMessage(WM_COMMAND, CZeriDarevoDlg::kRestartCommand);
    EXPECT_EQ(log.front(), "Restart");
    EXPECT_EQ(LogFrom("Logoff").front(), "Logoff 6 Client restart request by user");
    // Entries of the answering boxes start with "box"; the "MessageBox 0" entry of the failed
    // restart has another source and would not match this prefix.
    EXPECT_TRUE(LogFrom("box").empty());
}

TEST_F(ExitTest, ADeclinedQuestionChangesNothingAndARememberedAnswerAsksNothing)
{
    const int32_t iManualStops = UsageCounter(eUsageManStops);
    // IDCANCEL is 2 and IDOK is 1, so the window's test of the IDOK bit gives 2 & 1 = 0. It
    // returns before the counter, the watchdog and the stages are touched, and the same window can
    // be asked again.
    boxes.iAnswer = IDCANCEL;
    pWindow->ExitApplication(CZeriDarevoDlg::kUserExitCode, "The user exited the client", true);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("box ", 0), 0u);
    EXPECT_EQ(pWindow->GetExitStage(), -1);
    EXPECT_EQ(UsageCounter(eUsageManStops), iManualStops);

    // "Don't tell me again" with OK: the next exit asks nobody.
    boxes.iAnswer = IDOK;
    boxes.bTick = true;
    log.clear();
    pWindow->ExitApplication(CZeriDarevoDlg::kUserExitCode, "The user exited the client", true);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].rfind("box ", 0), 0u);
    // The first window is already in its exit and would ignore another call. A new one also shows
    // that the answer is remembered outside the window.
    pWindow = std::make_unique<CTimerLoggingWindow>(links, profile, log);
    ASSERT_TRUE(pWindow->Create(CZeriDarevoDlg::kTemplateId, nullptr));
    log.clear();
    pWindow->ExitApplication(CZeriDarevoDlg::kUserExitCode, "The user exited the client", true);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "ExitWatchdog 15000");
}

TEST_F(ExitTest, WithConnectedCallsTheQuestionCountsTheActiveCallsPanesRows)
{
    // The kernel counts two connected calls; the pane shows none.
    links.iConnectedCalls = 2;
    boxes.iAnswer = IDCANCEL;
    pWindow->ExitApplication(CZeriDarevoDlg::kUserExitCode, "The user exited the client", true);
    ASSERT_EQ(log.size(), 1u);
    // The connected calls only decide whether the first sentence is added; the number in it is
    // that of the pane's rows, here 0. The window joins the two texts without a separator, so the
    // line break belongs to the first.
    EXPECT_EQ(log[0],
        "box " + std::to_string(MB_OKCANCEL | MB_ICONQUESTION)
            + " Exit application: There are 0 calls in progress, exiting the application will end them.\r\n"
              "Are you sure you want to exit the application?");
}

TEST_F(ExitTest, ASecondExitWhileTheQuestionShowsOrTheStagesRunIsIgnored)
{
    // This call comes while the first is still inside MemoryMessageBox. The stage is then still
    // -1, so m_bExitAsking alone turns it away; the two calls after the question are turned away
    // by the stage, which is 4 by then.
    boxes.onShow = [this] { pWindow->ExitApplication(19, "User is running setup", false); };
    pWindow->ExitApplication(CZeriDarevoDlg::kUserExitCode, "The user exited the client", true);
    boxes.onShow = nullptr;
    pWindow->ExitApplication(6, "Client restart request by user", false);
    pWindow->ExitApplication(CZeriDarevoDlg::kUserExitCode, "The user exited the client", true);
    const std::vector<std::string> expected = {"ExitWatchdog 15000", "UnloadContactsPlugin 0",
        "Logoff 8 The user exited the client", "timer 100 1000"};
    EXPECT_EQ(LogFrom("ExitWatchdog"), expected);
    // The last of the calls would ask too, so a single box shows that it returned before its
    // question.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("box", 0) == 0; }), 1);
}

TEST_F(ExitTest, TheWaitsForThePluginAndTheLogoffLastAFewTicksAtMost)
{
    // The unforced unload now fails, so stage 3 starts its timer and the exit stops there, before
    // the log-off.
    links.bPluginUnloads = false;
    pWindow->ExitApplication(19, "User is running setup", false);
    EXPECT_EQ(log.back(), "timer 102 1000");
    // A tick of the other wait's timer meanwhile only stops it.
    log.clear();
    pWindow->OnTimer(CZeriDarevoDlg::kLogoffWaitTimer);
    EXPECT_EQ(log, std::vector<std::string> {"kill 100"});
    log.clear();
    // Each tick tries the unforced unload again. The first two bring m_iPluginWaits to 1 and 2,
    // below the limit of 3; the next one reaches 3, unloads by force and goes on to stage 4.
    pWindow->OnTimer(CZeriDarevoDlg::kPluginWaitTimer);
    pWindow->OnTimer(CZeriDarevoDlg::kPluginWaitTimer);
    EXPECT_EQ(log, (std::vector<std::string> {"UnloadContactsPlugin 0", "UnloadContactsPlugin 0"}));
    pWindow->OnTimer(CZeriDarevoDlg::kPluginWaitTimer);
    const std::vector<std::string> forced = {"UnloadContactsPlugin 0", "UnloadContactsPlugin 1", "kill 102",
        "Logoff 19 User is running setup", "timer 100 1000"};
    // The log was not cleared after the first two ticks, so their two entries are skipped.
    EXPECT_EQ(std::vector<std::string>(log.begin() + 2, log.end()), forced);

    // The log-off never ends: the fifth tick goes on without it.
    for (int iTick = 1; iTick <= 4; ++iTick) {
        log.clear();
        pWindow->OnTimer(CZeriDarevoDlg::kLogoffWaitTimer);
        // Ticks 1 to 4 leave m_iLogoffWaits below 5, and the handler returns before it stops the
        // timer.
        EXPECT_TRUE(log.empty()) << iTick;
    }
    pWindow->OnTimer(CZeriDarevoDlg::kLogoffWaitTimer);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "kill 100");
    EXPECT_EQ(log[1], "ResetAccountSettings");
    EXPECT_EQ(log.back(), "EndMessageLoop");
}

TEST_F(ExitTest, AnExitWhileLoggedOffPassesTheLogoffAtTheFirstTick)
{
    // Stage 4 does not look at the log-on state: it calls Logoff and starts its timer in any case.
    // The exit therefore goes on at the first tick, not within ExitApplication.
    links.bLoggedOff = true;
    pWindow->ExitApplication(6, "Client restart request by user", false);
    EXPECT_EQ(log.back(), "timer 100 1000");
    log.clear();
    pWindow->OnTimer(CZeriDarevoDlg::kLogoffWaitTimer);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "kill 100");
    EXPECT_EQ(log.back(), "EndMessageLoop");
}

// The question as the desktop's box shows it, with its "don't tell me
// again" box; Cancel leaves the client running.
TEST_F(ExitTest, TheQuestionAsTheDesktopShowsIt)
{
    // Takes the answering boxes away, so that the desktop's real box shows.
    SetMessageBoxes(nullptr);
    QImage box;
    std::string sTitle;
    std::string sCheck;
    // The command below blocks in the modal box, so the work on the box is queued beforehand; the
    // timer fires in the box's own event loop.
    QTimer::singleShot(0, [&] {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(pBox, nullptr);
        sTitle = pBox->windowTitle().toStdString();
        if (pBox->checkBox() != nullptr)
            sCheck = pBox->checkBox()->text().toStdString();
        box = pBox->grab().toImage();
        // Ends the modal loop as Cancel would, which lets SendMessage return. The picture has to
        // be grabbed before this.
        pBox->reject();
    });
    pWindow->SendMessage(WM_COMMAND, CZeriDarevoDlg::kExitCommand);
    PumpUntilIdle();
    EXPECT_EQ(sTitle, "Exit application");
    EXPECT_EQ(sCheck, "Don't tell me again");
    EXPECT_TRUE(MatchesGolden(box, "app_exit_question", {24, 400}));
    EXPECT_EQ(pWindow->GetExitStage(), -1);
    // The desktop's box writes no entry, so an empty log means that no step of the exit ran.
    EXPECT_TRUE(log.empty());
}

} // namespace
} // namespace Zeq::Ng
