#include "util/CrashHandler.h"

#include "platform/Files.h"
#include "platform/TestFolder.h"
#include "util/CrashRecord.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Zeq::Ng {
namespace {

__attribute__((noinline)) void CrashHere()
{
    // A store to an unmapped low address: a real fault, not a raised signal.
    *reinterpret_cast<volatile int*>(static_cast<uintptr_t>(8)) = 1;
}

bool WaitForFile(const std::string& sPath)
{
    for (int i = 0; i < 1000; ++i) {
        if (access(sPath.c_str(), F_OK) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::vector<std::string> ReadLines(const std::string& sPath)
{
    std::string sText, sError;
    Platform::ReadWholeFile(sPath, sText, sError);
    std::vector<std::string> lines;
    size_t uiStart = 0;
    for (size_t uiEnd; (uiEnd = sText.find('\n', uiStart)) != std::string::npos; uiStart = uiEnd + 1)
        lines.push_back(sText.substr(uiStart, uiEnd - uiStart));
    return lines;
}

// A child process installs the handler and faults; the handler writes the
// record and starts the reporter, here a script that notes its arguments.
TEST(CrashHandler, CrashedChildWritesRecordAndStartsReporter)
{
    Platform::CTestFolder folder;
    const std::string sStarted = folder / "started";
    const std::string sReporter = folder / "reporter.sh";
    std::string sError;
    ASSERT_TRUE(Platform::SaveFileAtomically(sReporter,
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + sStarted + ".tmp' && mv '" + sStarted + ".tmp' '" + sStarted
            + "'\n",
        sError));
    chmod(sReporter.c_str(), 0700);

    TCrashHandlerSettings settings;
    settings.sRecordFolder = folder.Path();
    settings.sReporterPath = sReporter;
    settings.clientArguments = {"/opt/zd/client", "-tcp"};
    settings.sProductName = "Test Product";
    settings.sProductVersion = "5.1 Build 23";
    settings.iMajor = 5;
    settings.iMinor = 1;
    settings.iBuild = 23;

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string sChildError;
        if (!InstallCrashHandler(settings, sChildError))
            _exit(3);
        SetCrashConnectUserName("first");
        SetCrashConnectUserName("alice");
        CrashHere();
        _exit(4);
    }
    int iStatus = 0;
    ASSERT_EQ(child, waitpid(child, &iStatus, 0));
    ASSERT_TRUE(WIFSIGNALED(iStatus)) << "exit status " << WEXITSTATUS(iStatus);
    EXPECT_EQ(SIGSEGV, WTERMSIG(iStatus));

    ASSERT_TRUE(WaitForFile(sStarted));
    const std::string sRecordPath = folder / GetCrashRecordName(child);
    const std::vector<std::string> expectedArguments
        = {"--record", sRecordPath, "--", "/opt/zd/client", "-tcp"};
    EXPECT_EQ(expectedArguments, ReadLines(sStarted));

    struct stat status
    {
    };
    ASSERT_EQ(0, stat(sRecordPath.c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 0777);
    EXPECT_LT(status.st_size, 500000);

    std::string sText;
    ASSERT_TRUE(Platform::ReadWholeFile(sRecordPath, sText, sError)) << sError;
    TCrashRecord record;
    ASSERT_TRUE(ParseCrashRecord(sText, record, sError)) << sError;
    EXPECT_EQ(child, record.iPid);
    EXPECT_EQ(SIGSEGV, record.iSignal);
    EXPECT_EQ("alice", record.sAccount);
    EXPECT_EQ("Test Product", record.sProductName);
    EXPECT_EQ(23, record.iBuild);
    EXPECT_NE(std::string::npos, sText.find("\nsignal 11 SIGSEGV\n"));
    EXPECT_NE(std::string::npos, sText.find("\naddress 0x0000000000000008\n"));
#if defined(__x86_64__)
    EXPECT_NE(std::string::npos, sText.find("\nregister rip 0x"));
#endif
    EXPECT_NE(std::string::npos, sText.find("CrashHere"));
    EXPECT_NE(std::string::npos, sText.find("\nmodule "));
    EXPECT_NE(std::string::npos, sText.find("zd_util_tests"));
    EXPECT_EQ("\nend\n", sText.substr(sText.size() - 5));
}

TEST(CrashHandler, RefusesMissingReporter)
{
    Platform::CTestFolder folder;
    TCrashHandlerSettings settings;
    settings.sRecordFolder = folder.Path();
    settings.sReporterPath = folder / "missing";
    std::string sError;
    EXPECT_FALSE(InstallCrashHandler(settings, sError));
    EXPECT_NE(std::string::npos, sError.find("missing"));
}

} // namespace
} // namespace Zeq::Ng
