/*
 * Runs the ending and starting of instances against real child processes. One child is this same
 * program and must die, while a foreign program and an instance under another user must survive
 * the attempt. The stripping of the link's mark is checked on plain strings, and the program is
 * started again with a filter that runs no tests.
 */
#include "platform/instance/InstanceProcess.h"

#include "platform/Process.h"
#include "platform/TestChild.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace Zeq::Platform {
namespace {

// Never returns. pause() comes back after a handled signal, hence the loop; the int result lets it
// serve as a child's function.
int ParkForever()
{
    for (;;)
        pause();
}

TEST(InstanceProcess, OnlyAnotherProcessOfThisProgramAndUserIsEnded)
{
    CTestChild instance(ParkForever);
    ASSERT_TRUE(instance.Go());
    std::string sError;
    ASSERT_TRUE(TerminateInstanceProcess(static_cast<uint32_t>(instance.Pid()), sError)) << sError;
    // A child ended by a signal is reported as 128 plus its number, here 128 + 9 = 137.
    EXPECT_EQ(instance.Wait(), 128 + SIGKILL);

    pid_t sleeper = 0;
    // Runs under this same user, so only the comparison of executables can refuse it.
    ASSERT_TRUE(StartProcess({"sleep", "30"}, sleeper, sError)) << sError;
    EXPECT_FALSE(TerminateInstanceProcess(static_cast<uint32_t>(sleeper), sError));
    EXPECT_NE(sError.find("does not run this program"), std::string::npos) << sError;
    // Still running, so the refusal was not a late look at a dead process.
    EXPECT_EQ(waitpid(sleeper, nullptr, WNOHANG), 0);
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);

    // INT_MAX + 1 fails the range check, while INT_MAX itself passes it and fails because no such
    // process can be opened.
    const uint32_t refused[] = {0, static_cast<uint32_t>(getpid()), static_cast<uint32_t>(INT_MAX) + 1u,
        static_cast<uint32_t>(INT_MAX)};
    for (const uint32_t uiPid : refused) {
        sError.clear();
        EXPECT_FALSE(TerminateInstanceProcess(uiPid, sError)) << uiPid;
        EXPECT_FALSE(sError.empty()) << uiPid;
    }
}

TEST(InstanceProcess, AProcessOfThisProgramUnderAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a process as another user";
    // The same executable, as the user "nobody"; it tells when it changed.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    CTestChild stranger([&] {
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            return 1;
        if (write(ready[1], "r", 1) != 1)
            return 2;
        return ParkForever();
    });
    // With this end closed only the child can write, so if it fails before its byte, the read
    // below returns 0 instead of waiting forever.
    close(ready[1]);
    ASSERT_TRUE(stranger.Go());
    char c = 0;
    // Without this wait the check could find the child still under this user and end it.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    std::string sError;
    EXPECT_FALSE(TerminateInstanceProcess(static_cast<uint32_t>(stranger.Pid()), sError));
    EXPECT_NE(sError.find("another user"), std::string::npos) << sError;
    EXPECT_EQ(waitpid(stranger.Pid(), nullptr, WNOHANG), 0);
}

// An update replaces the file under a running instance: its link gains the
// mark, and both the old and the new instance name the same path.
TEST(InstanceProcess, ExecutablePathsOfReplacedFiles)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/zeridarevo", "/usr/bin/zeridarevo"},
        {"/usr/bin/zeridarevo (deleted)", "/usr/bin/zeridarevo"},
        {"/opt/zd (deleted) (deleted)", "/opt/zd (deleted)"},
        {" (deleted)", " (deleted)"},
        {"/usr/bin/zeridarevo (deleted)x", "/usr/bin/zeridarevo (deleted)x"},
    };
    for (const auto& [pszLink, pszPath] : cases)
        EXPECT_EQ(ExecutablePathFromLink(pszLink), pszPath) << pszLink;
}

TEST(InstanceProcess, TheProgramStartsAgainButNotWithMoreRights)
{
    int iResult = 0;
    std::string sError;
    // The filter excludes every test; otherwise the copy started below would run this test again
    // and start another copy.
    EXPECT_FALSE(StartOwnProgram({"--gtest_filter=-*"}, true, iResult, sError));
    EXPECT_EQ(iResult, kShellAccessDenied);
    EXPECT_LE(iResult, 32);

    std::string sPath;
    ASSERT_TRUE(GetOwnExecutablePath(sPath, sError));
    EXPECT_EQ(sPath.front(), '/');
    ASSERT_TRUE(StartOwnProgram({"--gtest_filter=-*"}, false, iResult, sError)) << sError;
    EXPECT_GT(iResult, 32);
}

} // namespace
} // namespace Zeq::Platform
