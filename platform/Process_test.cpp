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

TEST(Process, OpenWithDesktopRefusesWhatXdgOpenWouldReadAsAnOption)
{
    std::string sError;
    EXPECT_FALSE(OpenWithDesktop("--help", sError));
    EXPECT_FALSE(OpenWithDesktop("", sError));
}

} // namespace
} // namespace Zeq::Platform
