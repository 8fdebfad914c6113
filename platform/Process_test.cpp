#include "platform/Process.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace Zeq::Platform
