#include "platform/Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace Zeq::Platform {
namespace {

TEST(Process, ArgumentsReachTheProgramLiterallyWithoutAShell)
{
    // test(1) compares its arguments; a shell would have split and run them.
    const struct
    {
        std::vector<std::string> argv;
        int iExitCode;
    } cases[] = {
        {{"test", "a; false", "=", "a; false"}, 0},
        {{"test", "$(id)", "=", "$(id)"}, 0},
        {{"test", "x", "=", "y"}, 1},
    };
    for (const auto& c : cases) {
        pid_t pid = 0;
        std::string sError;
        ASSERT_TRUE(StartProcess(c.argv, pid, sError)) << sError;
        int iExitCode = -1;
        ASSERT_TRUE(WaitForProcess(pid, iExitCode));
        EXPECT_EQ(iExitCode, c.iExitCode) << c.argv[1];
    }
}

TEST(Process, AMissingProgramIsReported)
{
    pid_t pid = 0;
    std::string sError;
    EXPECT_FALSE(StartProcess({"zd-no-such-program"}, pid, sError));
    EXPECT_NE(sError.find("zd-no-such-program"), std::string::npos) << sError;
    EXPECT_FALSE(StartProcess({}, pid, sError));
}

TEST(Process, OutputIsCapturedUpToItsCapWhileTheProgramRunsToItsEnd)
{
    const struct
    {
        std::vector<std::string> argv;
        size_t uiMaxBytes;
        std::string sOutput;
        int iExitCode;
    } cases[] = {
        {{"printf", "%s\\n", "one two"}, 64, "one two\n", 0},
        // 200000 bytes is more than a pipe holds: the rest is drained, not blocking.
        {{"head", "-c", "200000", "/dev/zero"}, 5, std::string(5, '\0'), 0},
        {{"sh", "-c", "echo partial; exit 3"}, 64, "partial\n", 3},
    };
    for (const auto& c : cases) {
        std::string sOutput;
        std::string sError;
        int iExitCode = -1;
        ASSERT_TRUE(RunProcessForOutput(c.argv, c.uiMaxBytes, sOutput, iExitCode, sError)) << sError;
        EXPECT_EQ(sOutput, c.sOutput) << c.argv[0];
        EXPECT_EQ(iExitCode, c.iExitCode) << c.argv[0];
    }
    std::string sOutput;
    std::string sError;
    int iExitCode = -1;
    EXPECT_FALSE(RunProcessForOutput({"zd-no-such-program"}, 64, sOutput, iExitCode, sError));
    EXPECT_NE(sError.find("zd-no-such-program"), std::string::npos) << sError;
}

TEST(Process, OpenWithDesktopRefusesWhatXdgOpenWouldReadAsAnOption)
{
    std::string sError;
    EXPECT_FALSE(OpenWithDesktop("--help", sError));
    EXPECT_FALSE(OpenWithDesktop("", sError));
}

// The priority tests change the priority of a process of their own (a
// death-test child): the test program's own stays as it was.
int NiceOf(pid_t thread)
{
    return getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
}

// Ends the child with 0 when bOk, else prints what went wrong and ends with 1.
void Check(bool bOk, const char* pszWhat)
{
    if (!bOk) {
        std::fprintf(stderr, "%s\n", pszWhat);
        std::fflush(stderr);
        _exit(1);
    }
}

void RaiseAndRestoreInEveryThread()
{
    Check(setpriority(PRIO_PROCESS, 0, 3) == 0, "cannot start at nice 3");
    // A thread that runs already when the priority is raised.
    std::mutex mutex;
    std::condition_variable changed;
    pid_t other = 0;
    bool bDone = false;
    std::thread thread([&] {
        std::unique_lock lock(mutex);
        other = gettid();
        changed.notify_all();
        changed.wait(lock, [&] { return bDone; });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return other != 0; });
    }
    std::string sError;
    Check(RaiseProcessPriority(sError), "not raised");
    Check(NiceOf(0) == -5 && NiceOf(other) == -5, "not every thread at -5");
    Check(RaiseProcessPriority(sError), "a second raise refused");
    RestoreProcessPriority();
    Check(NiceOf(0) == 3 && NiceOf(other) == 3, "not back at 3");
    RestoreProcessPriority();
    Check(NiceOf(0) == 3, "a restore without a raise changed it");
    {
        std::lock_guard lock(mutex);
        bDone = true;
    }
    changed.notify_all();
    thread.join();
    _exit(0);
}

void AlreadyHighStaysAfterRestore()
{
    Check(setpriority(PRIO_PROCESS, 0, -7) == 0, "cannot start at nice -7");
    std::string sError;
    Check(RaiseProcessPriority(sError), "not counted as high");
    Check(NiceOf(0) == -7, "changed a priority already higher");
    RestoreProcessPriority();
    Check(NiceOf(0) == -7, "the restore changed a priority it never raised");
    _exit(0);
}

void RefusalKeepsThePriority()
{
    // Without the right to raise it: as nobody.
    if (geteuid() == 0)
        Check(setgid(65534) == 0 && setuid(65534) == 0, "cannot become nobody");
    // Lower than it runs at, which needs no right (a test run may already
    // run below the normal priority).
    const int iStart = std::min(NiceOf(0) + 2, 19);
    Check(setpriority(PRIO_PROCESS, 0, iStart) == 0, "cannot lower the priority");
    std::string sError;
    Check(!RaiseProcessPriority(sError), "raised without the right");
    Check(sError.find("cannot raise the process priority") == 0, "no reason given");
    Check(NiceOf(0) == iStart, "the refusal changed the priority");
    RestoreProcessPriority();
    Check(NiceOf(0) == iStart, "the restore after a refusal changed it");
    _exit(0);
}

TEST(ProcessPriority, RaiseRestoreAndRefusal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RefusalKeepsThePriority(), testing::ExitedWithCode(0), "");
    if (geteuid() != 0)
        GTEST_SKIP() << "raising the priority needs root";
    EXPECT_EXIT(RaiseAndRestoreInEveryThread(), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(AlreadyHighStaysAfterRestore(), testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Zeq::Platform
