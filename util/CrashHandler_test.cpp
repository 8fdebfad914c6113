/*
 * Checks the crash handler by really crashing: a forked child installs the handler and faults, and
 * the parent examines how the child ended and what record it left. The fork keeps the fault and
 * the installed handler out of the test process. CrashesAndLeavesARecord wraps this pattern for a
 * busy allocator and an overflowing stack, while the first test also follows the record into the
 * reporter's arguments and the symbol lookup. The remaining tests need no crash: frame naming, the
 * default settings and a refused installation.
 */
#include "util/CrashHandler.h"

#include "platform/Files.h"
#include "platform/TestFolder.h"
#include "platform/Thread.h"
#include "util/CrashRecord.h"
#include "util/CrashSymbols.h"
#include "util/FileVersion.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Zeq::Ng {
namespace {

// Neither inlined nor cloned under another name in optimised builds: the
// record must show this very function.
__attribute__((noinline, noclone)) void CrashHere()
{
    // A store to an unmapped low address: a real fault, not a raised signal.
    *reinterpret_cast<volatile int*>(static_cast<uintptr_t>(8)) = 1;
}

// Polls up to 1000 times, 10 ms apart, so it gives up after about 10 seconds. The reporter is
// started by the crashed child and is no child of the test process, so waitpid cannot tell when it
// is done.
bool WaitForFile(const std::string& sPath)
{
    for (int i = 0; i < 1000; ++i) {
        if (access(sPath.c_str(), F_OK) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Returns only lines that end in a line feed; text behind the last line feed is dropped.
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
    // The script writes its arguments to a .tmp file and renames it when done, so the file that
    // WaitForFile looks for appears with its content complete.
    ASSERT_TRUE(Platform::SaveFileAtomically(sReporter,
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + sStarted + ".tmp' && mv '" + sStarted + ".tmp' '" + sStarted
            + "'\n",
        sError));
    // The handler starts this file as a program, so it needs the execute bit.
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
    // The child leaves through _exit, so it neither runs the test program's exit handlers nor
    // flushes output buffers copied by fork. Code 3 means that the installation failed, 4 that the
    // fault did not end the process.
    if (child == 0) {
        std::string sChildError;
        if (!InstallCrashHandler(settings, sChildError))
            _exit(3);
        // Two names, so that the record also shows that the later call replaces the earlier one.
        SetCrashConnectUserName("first");
        SetCrashConnectUserName("alice");
        CrashHere();
        _exit(4);
    }
    int iStatus = 0;
    ASSERT_EQ(child, waitpid(child, &iStatus, 0));
    ASSERT_TRUE(WIFSIGNALED(iStatus)) << "exit status " << WEXITSTATUS(iStatus);
    EXPECT_EQ(SIGSEGV, WTERMSIG(iStatus));

    // waitpid saw only the client end; the reporter runs on by itself and may note its arguments
    // later.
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
    // The leading line feed in these searches pins each key to the start of a line. Address 8 is
    // the one CrashHere stores to.
    EXPECT_NE(std::string::npos, sText.find("\nsignal 11 SIGSEGV\n"));
    EXPECT_NE(std::string::npos, sText.find("\naddress 0x0000000000000008\n"));
#if defined(__x86_64__)
    EXPECT_NE(std::string::npos, sText.find("\nregister rip 0x"));
#endif
    // The handler writes raw addresses; the reporter names them.
    EXPECT_EQ(std::string::npos, sText.find("CrashHere"));
    const std::string sNamed = AddCrashSymbolNames(sText);
    EXPECT_NE(std::string::npos, sNamed.find("CrashHere")) << sNamed;
    EXPECT_NE(std::string::npos, sText.find("\nmodule "));
    EXPECT_NE(std::string::npos, sText.find("zd_util_tests"));
    // The end line is written last, so finding it there shows that the record was not cut short.
    EXPECT_EQ("\nend\n", sText.substr(sText.size() - 5));
}

// A fault on a function's first instruction (as in optimised builds) is
// named after that function; a return address just behind a call is named
// after the calling function.
TEST(CrashHandler, TheFaultFrameIsNamedAtItsExactAddress)
{
    const uint64_t uiCrashHere = reinterpret_cast<uintptr_t>(&CrashHere);
    std::string sMaps;
    std::string sError;
    ASSERT_TRUE(Platform::ReadWholeFile("/proc/self/maps", sMaps, sError)) << sError;
    std::string sModule;
    // Finds the mapping that holds CrashHere. A last line without a line feed is still read: min
    // turns npos into the text size, and uiStart then passes the end.
    for (size_t uiStart = 0; uiStart < sMaps.size();) {
        const size_t uiEnd = std::min(sMaps.find('\n', uiStart), sMaps.size());
        const std::string sLine = sMaps.substr(uiStart, uiEnd - uiStart);
        uint64_t uiLow = 0;
        uint64_t uiHigh = 0;
        // The upper bound of a mapping is exclusive, so an address equal to uiHigh lies outside
        // it.
        if (std::sscanf(sLine.c_str(), "%" SCNx64 "-%" SCNx64, &uiLow, &uiHigh) == 2 && uiCrashHere >= uiLow
            && uiCrashHere < uiHigh)
            sModule = sLine;
        uiStart = uiEnd + 1;
    }
    ASSERT_FALSE(sModule.empty());
    char szFrame[64];
    std::snprintf(szFrame, sizeof szFrame, "frame 0x%016" PRIx64, uiCrashHere);
    // The same address stands in both frames. The first frame is the place of the fault and is
    // looked up as it is; the second counts as a return address, which belongs to the call before
    // it.
    const std::string sNamed
        = AddCrashSymbolNames("signal 11 SIGSEGV\n" + std::string(szFrame) + "\n" + szFrame + "\nmodule " + sModule + "\n");
    const size_t uiFirst = sNamed.find(szFrame);
    const size_t uiSecond = sNamed.find(szFrame, uiFirst + 1);
    ASSERT_NE(uiSecond, std::string::npos) << sNamed;
    const std::string sFirst = sNamed.substr(uiFirst, sNamed.find('\n', uiFirst) - uiFirst);
    const std::string sSecond = sNamed.substr(uiSecond, sNamed.find('\n', uiSecond) - uiSecond);
    EXPECT_NE(sFirst.find("CrashHere()+0x0"), std::string::npos) << sNamed;
    EXPECT_EQ(sSecond.find("CrashHere()+0x0"), std::string::npos) << sNamed;
}

// Runs body in a child process with the handler installed (the reporter
// does nothing); true when the child ended by a signal within a generous
// bound and left its record.
bool CrashesAndLeavesARecord(const Platform::CTestFolder& folder, const std::function<void()>& body)
{
    // The product fields keep their defaults, since only the way the child ends and the
    // completeness of the record matter here.
    TCrashHandlerSettings settings;
    settings.sRecordFolder = folder.Path();
    settings.sReporterPath = "/bin/true";
    settings.clientArguments = {"/opt/zd/client"};
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        std::string sError;
        if (!InstallCrashHandler(settings, sError))
            _exit(3);
        body();
        _exit(4);
    }
    int iStatus = 0;
    pid_t ended = 0;
    // With WNOHANG waitpid gives 0 while the child runs, so the loop waits at least 3000 times 10
    // ms, 30 seconds. An error (-1) ends the loop too and is handled as a hang below.
    for (int i = 0; i < 3000 && ended == 0; ++i) {
        ended = waitpid(child, &iStatus, WNOHANG);
        if (ended == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended != child) {
        kill(child, SIGKILL);
        waitpid(child, &iStatus, 0);
        ADD_FAILURE() << "the crashed child hangs";
        return false;
    }
    std::string sText, sError;
    if (!Platform::ReadWholeFile(folder / GetCrashRecordName(child), sText, sError)) {
        ADD_FAILURE() << sError;
        return false;
    }
    // Both must hold: a child that exits by itself has not crashed, and a record without its end
    // line is incomplete.
    return WIFSIGNALED(iStatus) && sText.ends_with("\nend\n");
}

// The handler takes no lock another thread may hold: a crash while a thread
// allocates and frees all the time still leaves a record and ends.
TEST(CrashHandler, ACrashWhileAnotherThreadAllocatesEndsWithARecord)
{
    Platform::CTestFolder folder;
    // Whether the fault hits while the other thread is inside the allocator is a matter of timing,
    // so a single run would prove little. The runs can share one folder because the record's name
    // depends on the pid.
    for (int iRun = 0; iRun < 20; ++iRun) {
        EXPECT_TRUE(CrashesAndLeavesARecord(folder,
            [] {
                std::thread([] {
                    for (;;) {
                        // The volatile pointer keeps the compiler from dropping the malloc and
                        // free pair. The sizes run from 64 to 4159 bytes.
                        void* volatile pBlock = std::malloc(64 + std::rand() % 4096);
                        std::free(pBlock);
                    }
                }).detach();
                // Gives the new thread time to reach its loop before the fault.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                CrashHere();
            }))
            << "run " << iRun;
    }
}

// Deeper than any thread stack.
__attribute__((noinline)) int Recurse(int iDepth)
{
    // The buffer makes each call take at least 4 KiB, so a stack of 8 MiB is used up after about
    // 2000 calls, long before the depth limit of 1 << 30.
    volatile char buffer[4096];
    buffer[0] = static_cast<char>(iDepth);
    // Reading the buffer after the inner call returns keeps the recursion from being turned into a
    // loop that needs no stack.
    return iDepth < (1 << 30) ? Recurse(iDepth + 1) + buffer[0] : 0;
}

// A stack overflow on a thread the program started is recorded too.
TEST(CrashHandler, AStackOverflowOnAnotherThreadLeavesARecord)
{
    Platform::CTestFolder folder;
    EXPECT_TRUE(CrashesAndLeavesARecord(folder, [] {
        // A handler cannot run on an exhausted stack, and InstallCrashHandler prepares an
        // alternate one for its calling thread only. The test therefore holds only if a thread
        // started through CThread has one as well.
        Platform::CThread thread;
        std::string sError;
        thread.Start(
            "overflow", [] { Recurse(0); }, sError);
        thread.Join();
    }));
}

TEST(CrashHandler, TheRestartRunsTheProgramsOwnFile)
{
    TCrashHandlerSettings settings;
    std::string sError;
    // The program name given here is a bare word without a folder; the settings must replace it by
    // the full path of the running executable and keep the other arguments.
    ASSERT_TRUE(GetDefaultCrashHandlerSettings({"zdclient", "-tcp"}, settings, sError)) << sError;
    EXPECT_EQ(settings.clientArguments, (std::vector<std::string> {GetOwnExecutablePath(), "-tcp"}));
}

TEST(CrashHandler, RefusesMissingReporter)
{
    // The record folder exists, so the reporter is the one thing that can cause the refusal.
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
