/*
 * Sends broadcasts through real sockets and checks what reaches a window of the test's thread. The
 * fixture puts the socket folder under a test folder and makes a window whose hook records each
 * message in m_delivered. The receiver listens on a socket named after the process number and
 * hands messages to the windows added to it. They then wait in the thread's queue until
 * WaitForDelivered or PumpPending runs, so a test has to pump before it looks at m_delivered. To
 * show that something is dropped, the tests send a good broadcast behind it or stop the receiver
 * and pump once more.
 */
#include "platform/instance/Broadcast.h"

#include "platform/TestChild.h"
#include "platform/TestFolder.h"
#include "platform/instance/LocalDatagram.h"
#include "platform/winmsg/MessageQueue.h"
#include "platform/winmsg/TestWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Zeq::Platform {
namespace {

struct TDelivered
{
    UINT uiMsg;
    WPARAM wParam;
    LPARAM lParam;
    std::string sValue;
};

// A top-level window of the test's thread that keeps what it receives.
class BroadcastTest : public ::testing::Test
{
protected:
    BroadcastTest()
    {
        // Has to come before a receiver starts or a broadcast is sent, so that the sockets land
        // where BroadcastFolder() looks for them.
        m_folder.UseForXdgFolders();
        m_window.m_hook = [this](UINT uiMsg, WPARAM wParam, LPARAM lParam, TPayloadPtr& pPayload) {
            // The cast gives null for a missing payload as well as for one of another type.
            const auto* pValue = dynamic_cast<const TBroadcastValue*>(pPayload.get());
            m_delivered.push_back({uiMsg, wParam, lParam, pValue != nullptr ? pValue->sValue : "<none>"});
        };
        m_hWnd = CreateWindowHandle(m_window);
    }
    ~BroadcastTest() override
    {
        // The receiver still holds m_hWnd in its list, so it stops before the window goes away.
        m_receiver.Stop();
        DestroyWindowHandle(m_hWnd);
    }

    void StartReceiver()
    {
        std::string sError;
        ASSERT_TRUE(m_receiver.Start(sError)) << sError;
        m_receiver.AddWindow(m_hWnd);
    }

    // Pumps the test thread's queue until uiCount messages arrived or
    // uiTimeoutMs passed.
    bool WaitForDelivered(size_t uiCount, int iTimeoutMs)
    {
        CMessageQueue& queue = CMessageQueue::ForCurrentThread();
        // The deadline is fixed once and each round waits only for the rest: after a wake at 400
        // ms of 1000, the next poll gets at most 600. A poll that a signal interrupts just leads
        // to another round.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(iTimeoutMs);
        while (m_delivered.size() < uiCount) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd wake {queue.WakeFd(), POLLIN, 0};
            if (poll(&wake, 1, static_cast<int>(left.count())) > 0)
                queue.PumpPending();
        }
        return true;
    }

    std::string BroadcastFolder() const { return m_folder.Path() + "/runtime/ZeriDarevo/bcast"; }

    CTestFolder m_folder;
    CRecordingWindow m_window;
    HWND m_hWnd = kNoWindow;
    std::vector<TDelivered> m_delivered;
    CBroadcastReceiver m_receiver;
};

TEST_F(BroadcastTest, AnotherProcessHandsANumberToThisOnesWindow)
{
    const UINT uiProtocol = RegisterWindowMessage("zeridarevo protocol");
    // Only the name travels between the processes. The child never registers the message itself,
    // and the window must still see the number that this process got for the name.
    CTestChild second([] {
        std::string sError;
        return BroadcastRegisteredMessage("zeridarevo protocol", 0, 0, "callto://0123", sError) ? 0 : 1;
    });
    StartReceiver();
    EXPECT_EQ(m_receiver.GetSocketPath(), BroadcastFolder() + "/" + std::to_string(getpid()) + ".sock");
    struct stat info {};
    ASSERT_EQ(stat(BroadcastFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The child may send only now: a broadcast reaches the sockets that exist at that moment, and
    // the receiver's has just been checked.
    ASSERT_TRUE(second.Go());
    ASSERT_EQ(second.Wait(), 0);
    ASSERT_TRUE(WaitForDelivered(1, 1000));
    EXPECT_EQ(m_delivered[0].uiMsg, uiProtocol);
    EXPECT_EQ(m_delivered[0].wParam, 0u);
    EXPECT_EQ(m_delivered[0].lParam, 0);
    EXPECT_EQ(m_delivered[0].sValue, "callto://0123");

    // The own process gets its broadcasts too; no value, no payload.
    const UINT uiStop = RegisterWindowMessage("StopZeriDarevoForSetup");
    std::string sError;
    // The negative lParam shows that the sign survives the way through the datagram.
    ASSERT_TRUE(BroadcastRegisteredMessage("StopZeriDarevoForSetup", 7, -9, "", sError)) << sError;
    ASSERT_TRUE(WaitForDelivered(2, 20000));
    EXPECT_EQ(m_delivered[1].uiMsg, uiStop);
    EXPECT_EQ(m_delivered[1].wParam, 7u);
    EXPECT_EQ(m_delivered[1].lParam, -9);
    EXPECT_EQ(m_delivered[1].sValue, "<none>");

    // Stop takes away the receiver's own socket file but leaves the folder, which other processes
    // of the user share.
    m_receiver.Stop();
    EXPECT_NE(access(BroadcastFolder().c_str(), F_OK), -1);
    EXPECT_EQ(access((BroadcastFolder() + "/" + std::to_string(getpid()) + ".sock").c_str(), F_OK), -1);
}

TEST_F(BroadcastTest, WhatTheWindowsCannotHandleIsDropped)
{
    RegisterWindowMessage("zeridarevo protocol");
    StartReceiver();
    const std::string sPath = m_receiver.GetSocketPath();
    std::string sError;
    // A name never registered here, a datagram over the cap, one that is no broadcast.
    ASSERT_TRUE(BroadcastRegisteredMessage("zeridarevo never registered", 1, 1, "x", sError));
    // One byte over the cap, 4375. Sent only means that the receiver's queue took the datagram;
    // whether it is dropped is decided when the receiver reads it.
    const std::string sOversized(kMaxBroadcastDatagram + 1, 'Z');
    ASSERT_EQ(SendLocalDatagram(sPath, sOversized.data(), sOversized.size()), ELocalSend::Sent);
    ASSERT_EQ(SendLocalDatagram(sPath, "ZDB1", 4), ELocalSend::Sent);
    // A window that ended leaves the list without harm.
    CRecordingWindow gone;
    const HWND hGone = CreateWindowHandle(gone);
    m_receiver.AddWindow(hGone);
    DestroyWindowHandle(hGone);

    // Queued behind everything sent above, so if one of those had been let through, it would be
    // m_delivered[0] instead of "last".
    ASSERT_TRUE(BroadcastRegisteredMessage("zeridarevo protocol", 0, 0, "last", sError));
    ASSERT_TRUE(WaitForDelivered(1, 20000));
    EXPECT_EQ(m_delivered[0].sValue, "last");
    EXPECT_TRUE(gone.Received().empty());

    // With its window off the list, the next broadcast must not reach it, though sending still
    // succeeds. The value of 4097 bytes after that is one over the limit and already fails at the
    // sender.
    m_receiver.RemoveWindow(m_hWnd);
    ASSERT_TRUE(BroadcastRegisteredMessage("zeridarevo protocol", 0, 0, "unseen", sError));
    ASSERT_TRUE(BroadcastRegisteredMessage("zeridarevo protocol", 0, 0, std::string(4097, 'v'), sError) == false);
    // Pumping after the stop brings out a message that was already posted, so the count of 1 is
    // final.
    m_receiver.Stop();
    CMessageQueue::ForCurrentThread().PumpPending();
    EXPECT_EQ(m_delivered.size(), 1u);
}

// The sender does the tidying: a broadcast that finds a socket nobody receives on removes its
// file. Both broadcasts succeed although no receiver runs yet, so having no listener is not an
// error.
TEST_F(BroadcastTest, TheSocketOfAnEndedProcessIsRemoved)
{
    std::string sError;
    // Sent once so that the folder exists.
    ASSERT_TRUE(BroadcastRegisteredMessage("zeridarevo protocol", 0, 0, "", sError)) << sError;
    const std::string sStale = BroadcastFolder() + "/4194305.sock";
    // A file without the form of a socket name, which the tidying must leave alone.
    const std::string sOther = BroadcastFolder() + "/notes.txt";
    const int iSocket = BindLocalDatagramSocket(sStale, sError);
    ASSERT_GE(iSocket, 0) << sError;
    // Closing a bound socket does not remove its file, so the path stays behind and refuses
    // connections, just as after a process that ended.
    close(iSocket);
    const int iFile = open(sOther.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(iFile, 0);
    close(iFile);
    ASSERT_EQ(access(sStale.c_str(), F_OK), 0);

    ASSERT_TRUE(BroadcastRegisteredMessage("zeridarevo protocol", 0, 0, "", sError)) << sError;
    EXPECT_EQ(access(sStale.c_str(), F_OK), -1);
    EXPECT_EQ(access(sOther.c_str(), F_OK), 0);

    // A receiver takes its own path over from an ended process of the same number.
    const std::string sOwn = BroadcastFolder() + "/" + std::to_string(getpid()) + ".sock";
    close(BindLocalDatagramSocket(sOwn, sError));
    StartReceiver();
    EXPECT_EQ(m_receiver.GetSocketPath(), sOwn);
}

// A later start may hand over while the running client still makes its
// window: what came before the first window waits for it, in order, up to
// the system's queue; a sender to a full queue goes on without waiting.
TEST_F(BroadcastTest, BroadcastsBeforeTheFirstWindowReachIt)
{
    RegisterWindowMessage("zeridarevo protocol");
    std::string sError;
    ASSERT_TRUE(m_receiver.Start(sError)) << sError;
    int iQueue = 0;
    FILE* pLimit = std::fopen("/proc/sys/net/unix/max_dgram_qlen", "r");
    ASSERT_NE(pLimit, nullptr);
    ASSERT_EQ(std::fscanf(pLimit, "%d", &iQueue), 1);
    std::fclose(pLimit);
    size_t uiQueued = 0;
    // Five more than the system's limit, so the queue must fill up on the way: with a limit of 10,
    // fifteen are sent and fewer than fifteen may be taken.
    for (int i = 0; i < iQueue + 5; ++i) {
        std::string sDatagram;
        ASSERT_TRUE(EncodeBroadcast({"zeridarevo protocol", 0, 0, std::to_string(i)}, sDatagram));
        const ELocalSend eSent = SendLocalDatagram(m_receiver.GetSocketPath(), sDatagram.data(), sDatagram.size());
        ASSERT_TRUE(eSent == ELocalSend::Sent || eSent == ELocalSend::Busy) << i;
        // The queue takes a first part, in order.
        if (eSent == ELocalSend::Sent) {
            // Holds only while no earlier send was refused: if number 11 were Busy and 12 Sent,
            // this would compare 11 with 12. It also shows that the receiver takes nothing out
            // before it has a window.
            EXPECT_EQ(uiQueued++, static_cast<size_t>(i));
        }
    }
    ASSERT_GE(uiQueued, 1u);
    EXPECT_LT(uiQueued, static_cast<size_t>(iQueue + 5));

    m_receiver.AddWindow(m_hWnd);
    ASSERT_TRUE(WaitForDelivered(uiQueued, 20000));
    for (size_t i = 0; i < uiQueued; ++i)
        EXPECT_EQ(m_delivered[i].sValue, std::to_string(i));
}

TEST_F(BroadcastTest, ADatagramOfAnotherUserIsDropped)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to send as another user";
    RegisterWindowMessage("zeridarevo protocol");
    // Made here and not in the child, where getpid() would give the child's own number.
    const std::string sPath = BroadcastFolder() + "/" + std::to_string(getpid()) + ".sock";
    // Connected while still root (the folder is this user's), sent as "nobody".
    CTestChild stranger([&] {
        // The child uses the socket calls directly because SendLocalDatagram connects and sends in
        // one go, and the change of user has to fall between the two.
        const int iSocket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", sPath.c_str());
        if (connect(iSocket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
            return 1;
        // The group goes first: once the user is no longer root, the process may not change its
        // group. The distinct exit codes tell which step failed.
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            return 2;
        std::string sDatagram;
        EncodeBroadcast({"zeridarevo protocol", 0, 0, "callto://666"}, sDatagram);
        return send(iSocket, sDatagram.data(), sDatagram.size(), 0) == static_cast<ssize_t>(sDatagram.size()) ? 0 : 3;
    });
    StartReceiver();
    ASSERT_EQ(m_receiver.GetSocketPath(), sPath);
    ASSERT_TRUE(stranger.Go());
    ASSERT_EQ(stranger.Wait(), 0);

    // Queued behind the stranger's datagram, so it arrives after that was judged.
    std::string sError;
    ASSERT_TRUE(BroadcastRegisteredMessage("zeridarevo protocol", 0, 0, "callto://0123", sError));
    ASSERT_TRUE(WaitForDelivered(1, 20000));
    m_receiver.Stop();
    CMessageQueue::ForCurrentThread().PumpPending();
    ASSERT_EQ(m_delivered.size(), 1u);
    EXPECT_EQ(m_delivered[0].sValue, "callto://0123");
}

} // namespace
} // namespace Zeq::Platform
