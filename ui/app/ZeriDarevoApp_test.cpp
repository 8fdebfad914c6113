/*
 * Drives the application object through whole starts and exits with links that write each step
 * down as a line of text, then compares those lines with the expected sequence. The named mutexes
 * are real, so a second mutex object in the same process plays the other instance, while sleeps
 * and wait times are only recorded. Each test sets the process-wide command line before it calls
 * InitInstance, and calls ExitInstance afterwards to check or free what the start took. The coding
 * of the hand-over value is tested on its own, without an application object.
 */
#include "ui/app/ZeriDarevoApp.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/wait.h>

#include <functional>
#include <map>

#include "client/kernel/CommandLine.h"
#include "platform/instance/InstanceProcess.h"
#include "ui/app/AppLinks.h"
#include "ui/app/base/StartupCommandLine.h"
#include "util/FileVersion.h"

// POSIX leaves it to the program to declare this; the child process below gets its environment
// from it.
extern char** environ;

namespace Zeq::Ng {
namespace {

using Platform::CNamedMutex;

// Records every step as text; a mutex wait tries once, so a mutex another
// object holds is never owned.
class CRecordingAppLinks : public IAppLinks
{
public:
    void PrepareBaseLog() override { log.push_back("PrepareBaseLog"); }
    bool ChooseService(std::string& sError) override
    {
        log.push_back("ChooseService");
        // The text is also the switch: empty means that the service was chosen, anything else is
        // the reason for the refusal.
        sError = sServiceError;
        return sServiceError.empty();
    }
    bool StartFramework(std::string& sError) override
    {
        log.push_back("StartFramework");
        // Filled in on success as well, so only the return value tells how the step went.
        sError = "no settings";
        return !bFrameworkFails;
    }
    void SwitchTracesOff() override { log.push_back("SwitchTracesOff"); }
    void EnterExecutableFolder() override { log.push_back("EnterExecutableFolder"); }
    void SeedRandom() override { log.push_back("SeedRandom"); }
    CNamedMutex::EWait WaitForMutex(CNamedMutex& mutex, uint32_t uiTimeoutMs) override
    {
        // The caller's timeout is not waited out but only logged, so the 18 s wait for a running
        // instance ends at once.
        const CNamedMutex::EWait eWait = mutex.Wait(0);
        // Only the file name after the last slash is kept, as the folder differs between machines.
        // The mutex "ZeriDarevo Running" shows up as "ZeriDarevo%20Running.lock", because the
        // space is escaped in the path.
        log.push_back("wait " + mutex.GetPath().substr(mutex.GetPath().rfind('/') + 1) + " "
            + std::to_string(uiTimeoutMs) + (eWait == CNamedMutex::EWait::Owned ? " owned" : " not owned"));
        return eWait;
    }
    // Does not sleep, so the splash pause and the retries cost the tests no time.
    void Sleep(uint32_t uiMs) override { log.push_back("Sleep " + std::to_string(uiMs)); }
    // The second text is dropped: the application puts errno into it, which no fixed expectation
    // could match.
    void ReportError(const std::string& sSubject, const std::string&) override
    {
        log.push_back("ReportError " + sSubject);
    }
    void WriteHandOverValue(const std::string& sName, const std::string& sValue) override
    {
        log.push_back("Write " + sName + " " + sValue);
    }
    void BroadcastMessage(const std::string& sName, const std::string& sValue) override
    {
        // Brackets appear only around a value that is not empty, so the broadcast of a second
        // start is logged as its bare name.
        log.push_back("Broadcast " + sName + (sValue.empty() ? "" : " [" + sValue + "]"));
    }
    void SignalSecondStart() override { log.push_back("SignalSecondStart"); }
    bool EndOldInstance(uint32_t uiPid, std::string& sError) override
    {
        log.push_back("EndOldInstance");
        // Without a callback the old instance counts as not ended and sError stays as it was. The
        // step is logged before the callback runs, so it is in the log whatever the callback does.
        return endOldInstance ? endOldInstance(uiPid, sError) : false;
    }
    // Logs nothing, as GetSettingsNotice does, so neither query appears in the expected sequences.
    int GetColorDepth() override { return iColorDepth; }
    void ShowMessageBox(const std::string& sText, const std::string& sCaption, Platform::UINT uiStyle) override
    {
        // The style is written as a decimal number: 64 for OK with the information icon, 48 for OK
        // with the warning icon.
        log.push_back("MessageBox " + std::to_string(uiStyle) + " " + sCaption + ": " + sText);
    }
    void LimitTraceFile(uint64_t uiMaxBytes) override { log.push_back("LimitTraceFile " + std::to_string(uiMaxBytes)); }
    void ClearStaleTemporaries() override { log.push_back("ClearStaleTemporaries"); }
    std::string GetSettingsNotice() override { return sSettingsNotice; }
    void InstallServices() override { log.push_back("InstallServices"); }
    void RemoveServices() override { log.push_back("RemoveServices"); }
    bool StartBroadcastReceiver(std::string& sError) override
    {
        log.push_back("StartBroadcastReceiver");
        sError = "no runtime folder";
        return !bReceiverFails;
    }
    void StopBroadcastReceiver() override { log.push_back("StopBroadcastReceiver"); }
    void ShowSplash(const std::string& sVersionLine, uint32_t uiDisplayMs) override
    {
        log.push_back("ShowSplash " + sVersionLine + " " + std::to_string(uiDisplayMs));
    }
    bool CreateOwner(int& iExitCode) override
    {
        log.push_back("CreateOwner");
        // One number serves as exit code and as switch: 0 creates the owner, while 3 fails and is
        // handed back as the code.
        iExitCode = iOwnerExitCode;
        return iOwnerExitCode == 0;
    }
    void DestroyOwner() override { log.push_back("DestroyOwner"); }
    // Answers true every time, so a false from EndOnSignal can only come from the application's
    // own flag.
    bool EndSession() override
    {
        log.push_back("EndSession");
        return true;
    }
    void CountStart() override { log.push_back("CountStart"); }
    void StopFramework() override { log.push_back("StopFramework"); }

    // The steps in the order of their calls. Tests clear it between phases, so that a comparison
    // covers one phase only.
    std::vector<std::string> log;
    // The fields from here on arrange the answers; left alone, they let a start succeed, with no
    // notice to show.
    std::string sServiceError;
    std::string sSettingsNotice;
    bool bFrameworkFails = false;
    bool bReceiverFails = false;
    int iColorDepth = 32;
    int iOwnerExitCode = 0;
    // Empty by default, which makes EndOldInstance fail.
    std::function<bool(uint32_t, std::string&)> endOldInstance;
};

class ZeriDarevoAppTest : public ::testing::Test
{
protected:
    // The command line is shared by the whole process, so a switch left in it would reach the next
    // test.
    void TearDown() override { SetCommandLine({}); }

    // The log after the instance test, up to the end of start-up.
    static std::vector<std::string> After(const std::vector<std::string>& log, const std::string& sEntry)
    {
        const auto it = std::find(log.begin(), log.end(), sEntry);
        // The entry itself is left out. If it is missing the whole log comes back, so a failed
        // comparison shows what ran instead.
        return it == log.end() ? log : std::vector<std::string>(it + 1, log.end());
    }
    // Put together from the same calls as in InitInstance, so the expected splash line follows the
    // build's version.
    static std::string VersionLine()
    {
        CFileVersionST& version = CFileVersionST::GetInstance();
        return version.GetStringValue("ProductVersion") + " " + version.GetSpecialBuild();
    }
    // Holds the running instance's mutex as another process would.
    static void HoldInstance(CNamedMutex& holder)
    {
        std::string sError;
        // A failed ASSERT leaves only this helper; the calling test would go on without the mutex
        // held. The holder has to stay alive as long as the instance is to look taken.
        ASSERT_TRUE(holder.Open(CZeriDarevoApp::GetInstanceMutexName(), sError)) << sError;
        ASSERT_EQ(holder.Wait(0), CNamedMutex::EWait::Owned);
    }

    CRecordingAppLinks links;
};

// Covers the plain path: the instance mutex is free, so no hand-over, broadcast or second-start
// step may appear in the log.
TEST_F(ZeriDarevoAppTest, StartsInOrderAndStopsInReverseLeavingBothMutexesFree)
{
    SetCommandLine({});
    {
        // The inner scope ends the object before the log is compared and the mutex is taken again
        // below.
        CZeriDarevoApp app(links);
        ASSERT_TRUE(app.InitInstance()) << app.GetFailure();
        EXPECT_EQ(app.GetOutcome(), CZeriDarevoApp::EStart::Started);
        EXPECT_TRUE(app.OwnsInstance());
        // The start-up mutex is free once start-up is done.
        CNamedMutex startup;
        std::string sError;
        ASSERT_TRUE(startup.Open("ZeriDarevoRunning", sError));
        // Owned at the first try, although app still lives: InitInstance held this mutex through a
        // local object that went away on return.
        EXPECT_EQ(startup.Wait(0), CNamedMutex::EWait::Owned);
        // A marker of the test's own, which parts the start-up steps from those of the exit in the
        // one log.
        links.log.push_back("-- loop --");
        // A signal hands the end to the main window while it runs.
        EXPECT_TRUE(app.EndOnSignal());
        EXPECT_EQ(app.ExitInstance(), 0);
        // ExitInstance cleared the owner flag, so this call does not reach the links; the log
        // below has just one "EndSession".
        EXPECT_FALSE(app.EndOnSignal());
    }
    // The numbers are the application's constants: 3000 ms for the start-up mutex, 0 for the
    // instance mutex, 262144000 bytes for the trace file, 2500 ms for the splash and 800 ms for
    // the pause after it. The last four entries undo the owner, receiver, services and framework
    // in reverse order.
    const std::vector<std::string> expected = {"PrepareBaseLog", "ChooseService", "StartFramework",
        "SwitchTracesOff", "EnterExecutableFolder", "SeedRandom", "wait ZeriDarevoRunning.lock 3000 owned",
        "wait ZeriDarevo%20Running.lock 0 owned", "ClearStaleTemporaries", "LimitTraceFile 262144000", "InstallServices",
        "StartBroadcastReceiver", "ShowSplash " + VersionLine() + " 2500", "Sleep 800", "CreateOwner",
        "CountStart", "-- loop --", "EndSession", "DestroyOwner", "StopBroadcastReceiver", "RemoveServices", "StopFramework"};
    EXPECT_EQ(links.log, expected);
    // Another start now owns the instance.
    CNamedMutex next;
    HoldInstance(next);
}

// Settings that were damaged and started anew are told once the window
// runs, so that the user knows why the first-run pages show.
TEST_F(ZeriDarevoAppTest, SettingsStartedAnewAreTold)
{
    SetCommandLine({});
    links.sSettingsNotice = "started anew";
    CZeriDarevoApp app(links);
    ASSERT_TRUE(app.InitInstance()) << app.GetFailure();
    // Before the main window, which runs the first-run pages.
    const std::vector<std::string> after = After(links.log, "Sleep 800");
    // The message box, the owner and the counted start; the last of them needs no check of its own
    // here.
    ASSERT_EQ(after.size(), 3u);
    // 48 is the warning style, and the caption is the product's name.
    EXPECT_EQ(after[0], "MessageBox 48 ZeriDarevo: started anew");
    EXPECT_EQ(after[1], "CreateOwner");
    app.ExitInstance();
}

// The value a hand-over's broadcast carries, byte for byte, and what the
// window takes from one.
TEST(HandOverValue, EncodesAndDecodesTheCallOrTheSms)
{
    TCommandLineHandOver handOver;
    handOver.sNumber = "callto://+31201234567";
    // The form is a word for the kind, a line break and then the number just as it was given.
    EXPECT_EQ(EncodeHandOver(handOver), "call\ncallto://+31201234567");
    handOver = {};
    handOver.sSmsNumber = "0612;0613";
    handOver.sSmsText = "two\nlines";
    // Only the first two line breaks separate fields; the one inside the text belongs to the text.
    EXPECT_EQ(EncodeHandOver(handOver), "sms\n0612;0613\ntwo\nlines");
    handOver.sSmsNumber = "06\n12"; // would split wrongly: the stored values serve
    EXPECT_EQ(EncodeHandOver(handOver), "");
    handOver = {};
    // The digits alone fill the limit, so "call" and its line break take the value five bytes past
    // it. An empty result means that nothing can be carried.
    handOver.sNumber = std::string(kMaxHandOverBytes, '1');
    EXPECT_EQ(EncodeHandOver(handOver), "");

    // The line break after each field's name or number is required, even when nothing follows:
    // "sms\n0612\n" is an SMS with an empty text, while "sms\n0612" is refused. The kind is
    // matched by case, so "CALL" is refused too.
    const struct
    {
        std::string sValue;
        bool bDecoded;
        const char* pszNumber;
        const char* pszSmsNumber;
        const char* pszSmsText;
    } cases[] = {
        {"call\n0123", true, "0123", "", ""},
        {"call\n", true, "", "", ""},
        {"sms\n0612\nHi\nthere", true, "", "0612", "Hi\nthere"},
        {"sms\n0612\n", true, "", "0612", ""},
        {"sms\n0612", false, "", "", ""},
        {"CALL\n0123", false, "", "", ""},
        {"call 0123", false, "", "", ""},
        {"", false, "", "", ""},
        {"call\n" + std::string(kMaxHandOverBytes, '1'), false, "", "", ""},
    };
    for (const auto& c : cases) {
        // Cut to 20 characters, because the last case is longer than the limit and would flood a
        // failure message.
        SCOPED_TRACE(c.sValue.substr(0, 20));
        TCommandLineHandOver decoded;
        // An old value shows whether decoding clears the target: the SMS cases and the refused
        // ones all expect an empty number afterwards.
        decoded.sNumber = "old";
        EXPECT_EQ(DecodeHandOver(c.sValue, decoded), c.bDecoded);
        EXPECT_EQ(decoded.sNumber, c.pszNumber);
        EXPECT_EQ(decoded.sSmsNumber, c.pszSmsNumber);
        EXPECT_EQ(decoded.sSmsText, c.pszSmsText);
    }
}

TEST_F(ZeriDarevoAppTest, ALaterStartHandsItsNumberOrSmsOverAndEnds)
{
    // One byte more than the limit, 4097, which is the shortest value that is refused.
    const std::string sLong(CZeriDarevoApp::kMaxHandOverValue + 1, '1');
    // The table also fixes how options are read. With two numbers given the later one, 0456, is
    // used; "-call:/0123/" loses its slashes, while the address after "--url" is passed on whole.
    // A number to hand over also goes before "-multistart", so that copy ends instead of running.
    const struct
    {
        std::vector<std::string> arguments;
        // The steps that follow the failed try for the instance mutex, up to the end of start-up.
        std::vector<std::string> expected;
        CZeriDarevoApp::EStart eOutcome;
        int iExitCode;
    } cases[] = {
        {{"-callto:0123"}, {"Write TempNumber 0123", "Broadcast zeridarevo protocol [call\n0123]"},
            CZeriDarevoApp::EStart::HandedOver, 0},
        {{"--url", "callto://0123"}, {"Write TempNumber callto://0123", "Broadcast zeridarevo protocol [call\ncallto://0123]"},
            CZeriDarevoApp::EStart::HandedOver, 0},
        {{"-call://0123//", "-callto:0456"}, {"Write TempNumber 0456", "Broadcast zeridarevo protocol [call\n0456]"},
            CZeriDarevoApp::EStart::HandedOver, 0},
        {{"-call:/0123/", "-multistart"}, {"Write TempNumber 0123", "Broadcast zeridarevo protocol [call\n0123]"},
            CZeriDarevoApp::EStart::HandedOver, 0},
        {{"-sms:/0123", "-smstext:Hi there"},
            {"Write TempSmsNumber 0123", "Write TempSmsMessage Hi there", "Broadcast zeridarevo protocol [sms\n0123\nHi there]"},
            CZeriDarevoApp::EStart::HandedOver, 0},
        {{"-smsnumber:0123", "-smstext:Hi"},
            {"Write TempSmsNumber 0123", "Write TempSmsMessage Hi", "Broadcast zeridarevo protocol [sms\n0123\nHi]"},
            CZeriDarevoApp::EStart::HandedOver, 0},
        // Without a text there is nothing to hand over: it waits for the
        // running instance, which keeps running.
        {{"-smsnumber:0123"},
            {"Broadcast ZeriDarevoSecondApplicationStart", "SignalSecondStart",
                "wait ZeriDarevo%20Running.lock 18000 not owned"},
            CZeriDarevoApp::EStart::SecondStart, 0},
        {{"-callto:" + sLong}, {}, CZeriDarevoApp::EStart::Failed, 2},
        {{"-sms:0123", "-smstext:" + sLong}, {}, CZeriDarevoApp::EStart::Failed, 2},
    };
    CNamedMutex holder;
    // Held to the end of the test, so each start below finds an instance running.
    HoldInstance(holder);
    for (const auto& c : cases) {
        SetCommandLine(c.arguments);
        // The links are shared by the cases, so the log is emptied before the constructor writes
        // its first entry.
        links.log.clear();
        CZeriDarevoApp app(links);
        EXPECT_FALSE(app.InitInstance()) << c.arguments[0];
        // For the values that are too long the expected list is empty: they are refused before
        // anything is stored or broadcast.
        EXPECT_EQ(After(links.log, "wait ZeriDarevo%20Running.lock 0 not owned"), c.expected) << c.arguments[0];
        EXPECT_EQ(app.GetOutcome(), c.eOutcome) << c.arguments[0];
        EXPECT_EQ(app.GetExitCode(), c.iExitCode) << c.arguments[0];
        // A line for the user goes with a non-zero exit code and with nothing else; handing over
        // and giving way to the running instance are no failures.
        EXPECT_EQ(app.GetFailure().empty(), c.iExitCode == 0) << app.GetFailure();
        links.log.clear();
        app.ExitInstance();
        // These starts end before the services, the receiver and the owner, so the framework is
        // all there is to stop.
        EXPECT_EQ(links.log, std::vector<std::string> {"StopFramework"});
    }
    // With "multistart" and nothing to hand over a copy runs fully on a
    // mutex of its own; a later start still finds the first instance.
    SetCommandLine({"-multistart"});
    links.log.clear();
    CZeriDarevoApp app(links);
    EXPECT_TRUE(app.InitInstance());
    EXPECT_TRUE(app.OwnsInstance());
    const std::vector<std::string> after = After(links.log, "wait ZeriDarevo%20Running.lock 0 not owned");
    // The first step after the failed try is taking a mutex whose name ends in this process's id.
    EXPECT_EQ(after.front(), "wait ZeriDarevo%20Running%20" + std::to_string(getpid()) + ".lock 0 owned");
    // Counting the start is the last step, so the copy went through the whole of start-up.
    EXPECT_EQ(links.log.back(), "CountStart");
    EXPECT_EQ(std::count(links.log.begin(), links.log.end(), "ClearStaleTemporaries"), 0)
        << "the first instance's saves are its own";
    CNamedMutex later;
    std::string sError;
    ASSERT_TRUE(later.Open(CZeriDarevoApp::GetInstanceMutexName(), sError));
    // The copy took a mutex of another name, so this one is still held by the first instance.
    EXPECT_EQ(later.Wait(0), CNamedMutex::EWait::TimedOut);
    app.ExitInstance();
}

// A child that runs another program, as a process "pid" may name.
class CForeignProcess
{
public:
    CForeignProcess()
    {
        // The child ends by itself after 60 s, should the destructor not get to run.
        const char* argv[] = {"sleep", "60", nullptr};
        // The cast only fits the parameter type of posix_spawnp. A failed start leaves -1, which
        // the test checks through Pid.
        if (posix_spawnp(&m_pid, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            m_pid = -1;
    }
    ~CForeignProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t Pid() const { return m_pid; }
    bool IsRunning() const
    {
        int iStatus = 0;
        // With WNOHANG a result of 0 means that the child exists and has not ended; an ended one
        // would give its pid.
        return m_pid > 0 && ::waitpid(m_pid, &iStatus, WNOHANG) == 0;
    }

private:
    pid_t m_pid = -1;
};

// Three starts against a held mutex: one whose "pid" names an instance that ends, one whose "pid"
// names another program, and one without "pid".
TEST_F(ZeriDarevoAppTest, ARestartEndsTheOldInstanceItNamesButNoOtherProcess)
{
    CNamedMutex holder;
    HoldInstance(holder);
    // The steps both starts with "pid" share. The one without it stops after the first three, as
    // it has nobody to end.
    const std::vector<std::string> waited = {"Broadcast ZeriDarevoSecondApplicationStart", "SignalSecondStart",
        "wait ZeriDarevo%20Running.lock 18000 not owned", "EndOldInstance"};

    // The old instance ends: its mutex is free for the 2 s that follow.
    SetCommandLine({"-pid:4242"});
    uint32_t uiEndedPid = 0;
    // Closing the holder plays the old instance's end: the mutex comes free between the 18 s wait
    // and the 2 s wait, so the second one gets it.
    links.endOldInstance = [&](uint32_t uiPid, std::string&) {
        uiEndedPid = uiPid;
        holder.Close();
        return true;
    };
    {
        CZeriDarevoApp app(links);
        EXPECT_TRUE(app.InitInstance()) << app.GetFailure();
        EXPECT_TRUE(app.OwnsInstance());
        EXPECT_EQ(uiEndedPid, 4242u);
        std::vector<std::string> expected = waited;
        expected.push_back("wait ZeriDarevo%20Running.lock 2000 owned");
        const std::vector<std::string> after = After(links.log, "wait ZeriDarevo%20Running.lock 0 not owned");
        // The four shared steps and the second wait make five; what follows is the usual rest of
        // start-up.
        EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 5), expected);
        // Gives the instance mutex back, without which the holder could not take it again below.
        app.ExitInstance();
    }

    // A process of another program is refused and left running; the start
    // fails with the reason.
    HoldInstance(holder);
    CForeignProcess foreign;
    ASSERT_GT(foreign.Pid(), 0);
    SetCommandLine({"-pid:" + std::to_string(foreign.Pid())});
    links.log.clear();
    // This time the real function decides, on a living process that is not an instance of this
    // program.
    links.endOldInstance = [](uint32_t uiPid, std::string& sError) {
        return Platform::TerminateInstanceProcess(uiPid, sError);
    };
    CZeriDarevoApp app(links);
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.GetOutcome(), CZeriDarevoApp::EStart::Failed);
    EXPECT_EQ(app.GetExitCode(), 1);
    // Searching from position 0 backwards matches only at the start, so this checks the prefix and
    // leaves the wording of the reason open.
    EXPECT_EQ(app.GetFailure().rfind("Another instance is still running (-pid:" + std::to_string(foreign.Pid()), 0), 0u)
        << app.GetFailure();
    // The refusal must come without harm to the other program, so the child is asked for directly.
    EXPECT_TRUE(foreign.IsRunning());
    app.ExitInstance();

    // Without "pid" the later start ends once the wait is over.
    SetCommandLine({});
    links.log.clear();
    CZeriDarevoApp plain(links);
    EXPECT_FALSE(plain.InitInstance());
    EXPECT_EQ(plain.GetOutcome(), CZeriDarevoApp::EStart::SecondStart);
    EXPECT_EQ(plain.GetExitCode(), 0);
    // Three steps and no "EndOldInstance": without a pid nothing is ended, and the start gives way
    // with code 0.
    EXPECT_EQ(After(links.log, "wait ZeriDarevo%20Running.lock 0 not owned"),
        std::vector<std::string>(waited.begin(), waited.begin() + 3));
    plain.ExitInstance();
}

// Each case breaks or bends one step, then checks where start-up stopped and which steps the exit
// undid.
TEST_F(ZeriDarevoAppTest, FailedStepsStopStartUpAndExitUndoesOnlyWhatRan)
{
    // An owner that fails is still destroyed, while a receiver that fails is not stopped and does
    // not end the start. With 4 bits per pixel the start ends before the services, so only the
    // framework is stopped; 8 bits are just enough.
    const struct
    {
        const char* pszName;
        std::function<void(CRecordingAppLinks&)> arrange;
        std::vector<std::string> arguments;
        int iExitCode;
        const char* pszLastStep;
        std::vector<std::string> exit;
    } cases[] = {
        {"service", [](CRecordingAppLinks& l) { l.sServiceError = "-web: 10.0.0.1 is not a loopback address"; },
            {}, 2, "ChooseService", {}},
        {"framework", [](CRecordingAppLinks& l) { l.bFrameworkFails = true; }, {}, 1, "StartFramework",
            {"StopFramework"}},
        {"4 bits per pixel", [](CRecordingAppLinks& l) { l.iColorDepth = 4; }, {}, 1,
            "MessageBox 64 Too few colors: This application requires at least 256 colors.\r\nPlease check your "
            "color-settings.\r\n\r\nThe client will now be stopped.",
            {"StopFramework"}},
        {"main window", [](CRecordingAppLinks& l) { l.iOwnerExitCode = 3; }, {"-nosplash"}, 3, "CreateOwner",
            {"DestroyOwner", "StopBroadcastReceiver", "RemoveServices", "StopFramework"}},
        {"receiver", [](CRecordingAppLinks& l) { l.bReceiverFails = true; }, {"-nosplash"}, 0, "CountStart",
            {"DestroyOwner", "RemoveServices", "StopFramework"}},
        {"8 bits per pixel", [](CRecordingAppLinks& l) { l.iColorDepth = 8; }, {"-nosplash"}, 0, "CountStart",
            {"DestroyOwner", "StopBroadcastReceiver", "RemoveServices", "StopFramework"}},
    };
    for (const auto& c : cases) {
        // Fresh links for each case, so that no arranged failure carries over to the next.
        CRecordingAppLinks caseLinks;
        c.arrange(caseLinks);
        SetCommandLine(c.arguments);
        CZeriDarevoApp app(caseLinks);
        // In this table 0 also means that start-up succeeded. That does not hold in general: a
        // hand-over returns false with code 0.
        EXPECT_EQ(app.InitInstance(), c.iExitCode == 0) << c.pszName;
        EXPECT_EQ(app.GetExitCode(), c.iExitCode) << c.pszName;
        EXPECT_EQ(caseLinks.log.back(), c.pszLastStep) << c.pszName;
        // No case gets to show the splash: the first three end before it and the others switch it
        // off.
        EXPECT_EQ(std::count_if(caseLinks.log.begin(), caseLinks.log.end(),
                      [](const std::string& s) { return s.rfind("ShowSplash", 0) == 0; }),
            0)
            << c.pszName;
        // Start-up's entries go, so the comparison below sees only what the exit did.
        caseLinks.log.clear();
        app.ExitInstance();
        EXPECT_EQ(caseLinks.log, c.exit) << c.pszName;
    }
}

} // namespace
} // namespace Zeq::Ng
