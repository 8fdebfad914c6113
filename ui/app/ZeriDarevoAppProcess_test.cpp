// The program itself, started as a person or the desktop starts it: a
// later start hands its number to the running instance and ends; the
// running one ends on SIGTERM through its own exit, as at the end of the
// desktop session, and leaves no lock or socket behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/TestFolder.h"
#include "platform/instance/Broadcast.h"
#include "platform/instance/NamedMutex.h"
#include "platform/instance/RuntimeFolder.h"
#include "platform/winmsg/MessageQueue.h"
#include "platform/winmsg/TestWindow.h"
#include "ui/app/ZeriDarevoApp.h"
#include "ui/dialogs/AccountStore.h"
#include "util/LabelSettings.h"
#include "util/Registry.h"

extern char** environ;

namespace Zeq::Ng {
namespace {

using namespace std::chrono_literals;
using Platform::CNamedMutex;

// The client program with its output in a file.
class CClientProcess
{
public:
    CClientProcess(const std::vector<std::string>& arguments, const std::string& sOutput)
        : m_sOutput(sOutput)
    {
        std::vector<char*> argv {const_cast<char*>(ZD_CLIENT)};
        for (const std::string& sArgument : arguments)
            argv.push_back(const_cast<char*>(sArgument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, sOutput.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (posix_spawn(&m_pid, ZD_CLIENT, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~CClientProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t Pid() const { return m_pid; }
    // The exit code once it ended within the bound; -1 otherwise (and for
    // an end by a signal).
    int WaitForExit(std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (m_pid > 0) {
            int iStatus = 0;
            if (::waitpid(m_pid, &iStatus, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
            }
            if (std::chrono::steady_clock::now() > end)
                return -1;
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    std::string Output() const
    {
        std::string sText;
        std::string sError;
        Platform::ReadWholeFile(m_sOutput, sText, sError);
        return sText;
    }

private:
    std::string m_sOutput;
    pid_t m_pid = -1;
};

std::string HandedOverNumber()
{
    return RegReadString(
        GetAppCurrentUserKey(), "SOFTWARE\\" + GetCompanyName() + "\\" + GetProductName(), "TempNumber", "");
}

// Until sPath exists; false after the bound.
bool WaitForFile(const std::string& sPath, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (::access(sPath.c_str(), F_OK) != 0) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class ClientProcessTest : public ::testing::Test
{
protected:
    Platform::CTestFolder m_folder;
};

TEST_F(ClientProcessTest, ALinkStartHandsItsNumberToTheRunningInstanceAndEndsWithZero)
{
    // This process is the running instance: it owns the mutex and its
    // window takes the broadcasts.
    CNamedMutex running;
    std::string sError;
    ASSERT_TRUE(running.Open(CZeriDarevoApp::GetInstanceMutexName(), sError)) << sError;
    ASSERT_EQ(running.Wait(0), CNamedMutex::EWait::Owned);
    const Platform::UINT uiProtocol = Platform::RegisterWindowMessage("zeridarevo protocol");
    Platform::CRecordingWindow window;
    const Platform::HWND hWnd = Platform::CreateWindowHandle(window);
    Platform::CBroadcastReceiver receiver;
    ASSERT_TRUE(receiver.Start(sError)) << sError;
    receiver.AddWindow(hWnd);

    CClientProcess second({"--url", "callto://0123"}, m_folder / "second.out");
    ASSERT_GT(second.Pid(), 0);
    EXPECT_EQ(second.WaitForExit(30s), 0) << second.Output();
    EXPECT_EQ(HandedOverNumber(), "callto://0123");
    Platform::CMessageQueue& queue = Platform::CMessageQueue::ForCurrentThread();
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (window.Received().empty() && std::chrono::steady_clock::now() < end) {
        pollfd wake {queue.WakeFd(), POLLIN, 0};
        if (::poll(&wake, 1, 100) > 0)
            queue.PumpPending();
    }
    ASSERT_EQ(window.Received().size(), 1u);
    EXPECT_EQ(window.Received()[0].uiMsg, uiProtocol);
    receiver.Stop();
    Platform::DestroyWindowHandle(hWnd);
}

TEST_F(ClientProcessTest, TheRunningClientEndsOnTermAndLeavesNoLockOrSocket)
{
    // Addresses of this test process's own where nothing answers.
    const std::string sBlock = "127." + std::to_string(1 + getpid() % 250) + "." + std::to_string(getpid() / 250 % 250);
    // A stored account keeps the first-run wizard, which is modal, from the
    // start; -donotlogon keeps it off the network.
    ASSERT_TRUE(AccountStore::GetInstance().StorePassword("alice", "secret", true, true));
    CClientProcess first({"-nosplash", "-donotlogon", "-bind:" + sBlock + ".20", "-dns:" + sBlock + ".14:5353",
                             "-web:" + sBlock + ".13:8080", "-proxy:" + sBlock + ".2:8443"},
        m_folder / "first.out");
    ASSERT_GT(first.Pid(), 0);
    std::string sFolder;
    std::string sError;
    ASSERT_TRUE(Platform::GetInstanceFolder("bcast", sFolder, sError)) << sError;
    const std::string sSocket = sFolder + "/" + std::to_string(first.Pid()) + ".sock";
    ASSERT_TRUE(WaitForFile(sSocket, 60s)) << first.Output();

    CClientProcess second({"--url", "callto://0456"}, m_folder / "second.out");
    EXPECT_EQ(second.WaitForExit(30s), 0) << second.Output();
    // The running client takes the number (and asks before dialling it).
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!HandedOverNumber().empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(HandedOverNumber(), "") << first.Output();

    ASSERT_EQ(::kill(first.Pid(), SIGTERM), 0);
    EXPECT_EQ(first.WaitForExit(15s), 0) << first.Output();
    EXPECT_NE(::access(sSocket.c_str(), F_OK), 0);
    // The window ran its exit without a question, with the session's code.
    std::string sState;
    ASSERT_TRUE(Platform::GetFolder(Platform::EFolder::State, sState, sError)) << sError;
    std::string sLog;
    ASSERT_TRUE(Platform::ReadWholeFile(sState + "/ZeriDarevo.log", sLog, sError)) << sError;
    EXPECT_NE(sLog.find("Exit 7: The session for this windows user was ended"), std::string::npos) << sLog;
    EXPECT_NE(sLog.find("Shutdown the user interface..."), std::string::npos) << sLog;
    CNamedMutex next;
    ASSERT_TRUE(next.Open(CZeriDarevoApp::GetInstanceMutexName(), sError)) << sError;
    EXPECT_EQ(next.Wait(0), CNamedMutex::EWait::Owned);
}

// Libraries of rare actions are loaded when the action runs, never with the
// program: the desktop address book's (and the phone-number library,
// protobuf and Abseil they bring) for an import, spandsp (and libtiff) for a
// G.726 call. Web requests are our own HTTP client's: libcurl brought SSH,
// LDAP, RTMP and HTTP/2 libraries along.
TEST(ClientProgram, LinksNoLibraryOfARareAction)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pLdd(::popen((std::string("ldd ") + ZD_CLIENT).c_str(), "r"), ::pclose);
    ASSERT_NE(pLdd, nullptr);
    std::string sLinked;
    char szLine[1024];
    while (std::fgets(szLine, sizeof szLine, pLdd.get()) != nullptr)
        sLinked += szLine;
    ASSERT_NE(sLinked.find("libQt6Widgets"), std::string::npos) << sLinked;
    for (const char* pszLibrary : {"libebook", "libedataserver", "libcamel", "libphonenumber", "libspandsp", "libtiff",
             "libcurl", "libssh2", "libldap", "librtmp", "libnghttp2"})
        EXPECT_EQ(sLinked.find(pszLibrary), std::string::npos) << pszLibrary << " in:\n" << sLinked;
}

} // namespace
} // namespace Zeq::Ng
