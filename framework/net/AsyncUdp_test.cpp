/*
 * Drives CAsyncUdp over loopback against a plain peer socket. One group of tests runs in both
 * modes; another covers the single receive thread of synchronous mode, with a hook that lets a
 * test block or close inside a callback; the rest check error texts, state errors and address
 * helpers. A datagram goes from the peer to the object's port, through the static OnReceive on one
 * of the object's threads, and back as an echo to the peer's Receive. Callbacks and test thread
 * share results, so these sit behind a mutex or in atomics, and TearDown ends the callbacks before
 * the fixture goes.
 */
#include "framework/net/AsyncUdp.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <functional>
#include <mutex>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "framework/net/TestLoopback.h"
#include "platform/TestThreads.h"
#include "platform/WinError.h"

namespace {

using namespace Zeq::Ng::Net::Test;

// A plain UDP socket on loopback, the far end of the tests.
class CPeer
{
public:
    CPeer()
    {
        // The port is not kept: the echo goes to the sender address that arrives with each
        // datagram, so no test has to know it.
        uint16_t uiPort = 0;
        m_fd = BindLoopback(SOCK_DGRAM, uiPort);
    }
    ~CPeer() { close(m_fd); }
    void SendTo(uint16_t uiPort, const std::string& s)
    {
        sockaddr_in to = Loopback(uiPort);
        sendto(m_fd, s.data(), s.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }
    std::string Receive()
    {
        // If nothing becomes readable, the marker text makes the caller's comparison fail, where a
        // bare recv would block the test.
        if (!WaitReadable(m_fd))
            return "<nothing>";
        // Larger than the biggest UDP payload over IPv4 (65507 bytes), so recv cuts nothing off.
        char buffer[65536];
        const ssize_t n = recv(m_fd, buffer, sizeof(buffer), 0);
        // A failed recv returns -1 and gives an empty string, as an empty datagram does; both
        // differ from the marker above.
        return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    }
    static sockaddr_in Loopback(uint16_t uiPort)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uiPort);
        return address;
    }

private:
    int m_fd;
};

// The parameter is the bSynchronous argument of Init, so each test body runs once per mode and
// asks GetParam() where the modes differ.
class AsyncUdpModes : public ::testing::TestWithParam<bool>
{
protected:
    // Echoes every datagram back to its sender and records its length.
    static void OnReceive(void* pContext, CAsyncUdp* pUdp, int iSocket, uint16_t, const sockaddr_in* pSender,
        const uint8_t* pData, uint32_t uiLength)
    {
        auto* pSelf = static_cast<AsyncUdpModes*>(pContext);
        // The echo goes out before the length is recorded, and without m_mutex held, so a test
        // that sees the length knows the send has already been tried.
        pUdp->SendTo(iSocket, pSender, pData, uiLength);
        // Init asks for two workers, so in asynchronous mode two callbacks can get here at the
        // same time.
        std::lock_guard guard(pSelf->m_mutex);
        pSelf->m_lengths.push_back(uiLength);
        pSelf->m_changed.notify_all();
    }

    bool WaitLengths(size_t uiCount)
    {
        std::unique_lock lock(m_mutex);
        // The predicate is checked before the first wait, so lengths recorded earlier count too;
        // after five seconds without enough of them the result is false.
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_lengths.size() >= uiCount; });
    }

    void SetUp() override { ASSERT_TRUE(m_udp.Init(GetParam(), &OnReceive, nullptr, this, 2, 0)); }

    void TearDown() override { m_udp.Shutdown(); } // no callback runs past the test

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<uint32_t> m_lengths;
    // Declared last and so destroyed first, while the mutex and the vector its callbacks use still
    // exist.
    CAsyncUdp m_udp;
};

TEST_P(AsyncUdpModes, EchoOnARandomPort)
{
    int iSocket = -1;
    uint16_t uiPort = 0;
    ASSERT_TRUE(m_udp.OpenSocket(0, iSocket, 0, 2, 17, false, &kLoopbackAddress, nullptr, nullptr, &uiPort));
    EXPECT_GE(uiPort, 10000);
    EXPECT_LE(uiPort, 65534);
    CPeer peer;
    peer.SendTo(uiPort, "ping");
    EXPECT_EQ(peer.Receive(), "ping");
    EXPECT_TRUE(m_udp.CloseSocket(iSocket));
}

TEST_P(AsyncUdpModes, LongDatagramsByMode)
{
    int iSocket = -1;
    uint16_t uiPort = 0;
    ASSERT_TRUE(
        m_udp.OpenSocket(0, iSocket, 65536, 1, 17, false, &kLoopbackAddress, nullptr, nullptr, &uiPort));
    CPeer peer;
    // The long datagram goes first and a single receive is posted. In asynchronous mode the length
    // 4096 can therefore be recorded only if the receive was posted again after the drop; had 4097
    // been delivered, it would stand first in the list.
    peer.SendTo(uiPort, std::string(4097, 'x'));
    peer.SendTo(uiPort, std::string(4096, 'y'));
    ASSERT_TRUE(WaitLengths(GetParam() ? 2 : 1));
    std::lock_guard guard(m_mutex);
    if (GetParam()) // synchronous: up to 5120 bytes arrive
        EXPECT_EQ(m_lengths, (std::vector<uint32_t> {4097, 4096}));
    else // asynchronous: above 4096 bytes dropped, and receiving goes on
        EXPECT_EQ(m_lengths, (std::vector<uint32_t> {4096}));
}

TEST_P(AsyncUdpModes, CloseWhileReceivingReturnsAtOnce)
{
    int iSocket = -1;
    ASSERT_TRUE(m_udp.OpenSocket(0, iSocket, 0, 4, 17, false, &kLoopbackAddress));
    std::this_thread::sleep_for(std::chrono::milliseconds(2)); // let the receive block
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(m_udp.CloseSocket(iSocket));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // The descriptor has left the table, so a second close reports failure instead of touching a
    // number that may be in use again.
    EXPECT_FALSE(m_udp.CloseSocket(iSocket)); // gone
    EXPECT_TRUE(m_udp.Shutdown());
}

TEST_P(AsyncUdpModes, CloseWhileDatagramsKeepArriving)
{
    // Receives restart on the workers while the socket closes under them:
    // every one must end, none may read a closed descriptor.
    int iSocket = -1;
    uint16_t uiPort = 0;
    // Eight receives for two workers, so several are outstanding when the close comes.
    ASSERT_TRUE(m_udp.OpenSocket(0, iSocket, 0, 8, 17, false, &kLoopbackAddress, nullptr, nullptr, &uiPort));
    std::atomic<bool> bStop {false};
    std::thread sender([&] {
        CPeer peer;
        while (!bStop)
            peer.SendTo(uiPort, "x");
    });
    // Closing only after a first callback makes sure that the close meets running traffic and not
    // an idle socket.
    ASSERT_TRUE(WaitLengths(1));
    EXPECT_TRUE(m_udp.CloseSocket(iSocket));
    // The sender stops after the close on purpose: datagrams keep coming during it. Those sent
    // later find no socket, and CPeer::SendTo ignores the result.
    bStop = true;
    sender.join();
    EXPECT_TRUE(m_udp.Shutdown());
}

TEST_P(AsyncUdpModes, GivenPortInUseFailsAtOnce)
{
    int iFirst = -1;
    uint16_t uiPort = 0;
    ASSERT_TRUE(m_udp.OpenSocket(0, iFirst, 0, 1, 17, false, &kLoopbackAddress, nullptr, nullptr, &uiPort));
    // Starts as 5 so that the check for -1 proves that the failing call wrote the handle.
    int iSecond = 5;
    uint32_t uiCode = 0;
    uint32_t uiSystemCode = 0;
    // A given port is not replaced by another one, unlike port 0; the bind error comes back in
    // both forms, the object's own code and the Winsock number.
    EXPECT_FALSE(
        m_udp.OpenSocket(uiPort, iSecond, 0, 1, 17, false, &kLoopbackAddress, &uiCode, &uiSystemCode));
    EXPECT_EQ(iSecond, -1);
    EXPECT_EQ(uiCode, CAsyncUdp::eBindFailed);
    EXPECT_EQ(uiSystemCode, Zeq::Platform::WSAEADDRINUSE);
}

INSTANTIATE_TEST_SUITE_P(Modes, AsyncUdpModes, ::testing::Values(false, true),
    [](const auto& info) { return info.param ? std::string("Synchronous") : std::string("Asynchronous"); });

TEST(AsyncUdp, ErrorTexts)
{
    EXPECT_EQ(CAsyncUdp::GetErrorText(0, 0), "No Error");
    EXPECT_EQ(CAsyncUdp::GetErrorText(4, 10035), "sendto would have blocked: 10035");
    EXPECT_EQ(CAsyncUdp::GetErrorText(14, 0), "This function is not supported in Sync Mode");
    // 15 is one past the last EError value, so it takes the fallback text, which shows both
    // numbers.
    EXPECT_EQ(CAsyncUdp::GetErrorText(15, 3), "Unknown error 15 with code 3");
}

TEST(AsyncUdp, NeedsInitAndRefusesSendSocketsInSyncMode)
{
    CAsyncUdp udp;
    int iSocket = 0;
    uint32_t uiCode = 0;
    // Before Init, OpenSocket must fail with its own code, and GetRandomPort returns 0, which lies
    // outside its normal range and so can serve as a failure value.
    EXPECT_FALSE(udp.OpenSocket(0, iSocket, 0, 1, 17, false, &kLoopbackAddress, &uiCode));
    EXPECT_EQ(uiCode, CAsyncUdp::eNotInitialized);
    EXPECT_EQ(udp.GetRandomPort(), 0);
    ASSERT_TRUE(udp.Init(true, nullptr, nullptr, nullptr, 0, 0));
    // The second Init must leave the running object alone: the calls after it still find
    // synchronous mode and a working port generator.
    EXPECT_FALSE(udp.Init(true, nullptr, nullptr, nullptr, 0, 0, &uiCode));
    EXPECT_EQ(uiCode, CAsyncUdp::eAlreadyInitialized);
    EXPECT_FALSE(udp.OpenSendSocket(0, iSocket, 17, false, &kLoopbackAddress, &uiCode));
    EXPECT_EQ(uiCode, CAsyncUdp::eNotInSyncMode);
    // The ports are random, so a sample of 50 checks the bounds; it does not prove them.
    for (int i = 0; i < 50; ++i) {
        const uint16_t uiPort = udp.GetRandomPort();
        EXPECT_GE(uiPort, 10000);
        EXPECT_LE(uiPort, 65534);
    }
}

TEST(AsyncUdp, ResolveAndFormatAddresses)
{
    sockaddr_in address {};
    ASSERT_TRUE(CAsyncUdp::ResolveAddress("127.0.0.1", 5060, address));
    uint16_t uiPort = 0;
    std::string sText;
    EXPECT_TRUE(CAsyncUdp::AddressToText(address, uiPort, sText));
    EXPECT_EQ(sText, "127.0.0.1");
    // The port was stored in network byte order and must come back in host order, so 5060 returns
    // as 5060 on a little-endian machine too.
    EXPECT_EQ(uiPort, 5060);
    uint32_t uiCode = 0;
    EXPECT_FALSE(CAsyncUdp::ResolveAddress("", 1, address, &uiCode));
    EXPECT_EQ(uiCode, CAsyncUdp::eGetHostNameFailed);
}

// Synchronous mode with a hook per datagram; the hook runs on the receive
// thread, as the callbacks of a real user do.
class AsyncUdpSynchronous : public ::testing::Test
{
protected:
    static void OnReceive(void* pContext, CAsyncUdp* pUdp, int iSocket, uint16_t, const sockaddr_in* pSender,
        const uint8_t* pData, uint32_t uiLength)
    {
        auto* pSelf = static_cast<AsyncUdpSynchronous*>(pContext);
        // m_hook is read here without a lock, so a test sets it before it sends its first
        // datagram. The echo follows the hook: a peer that has received the echo knows the hook
        // has returned.
        if (pSelf->m_hook)
            pSelf->m_hook(iSocket);
        pUdp->SendTo(iSocket, pSender, pData, uiLength);
    }

    void SetUp() override { ASSERT_TRUE(m_udp.Init(true, &OnReceive, nullptr, this, 0, 0)); }
    void TearDown() override { m_udp.Shutdown(); }

    int Open(uint16_t& uiPort)
    {
        int iSocket = -1;
        EXPECT_TRUE(
            m_udp.OpenSocket(0, iSocket, 0, 1, 17, false, &kLoopbackAddress, nullptr, nullptr, &uiPort));
        return iSocket;
    }

    std::function<void(int)> m_hook;
    CAsyncUdp m_udp;
};

TEST_F(AsyncUdpSynchronous, EverySocketIsReceivedOnOneThread)
{
    // Init has already run in SetUp, but the receive thread starts with the first socket, so a
    // snapshot taken here still catches it as new.
    const auto before = Zeq::Platform::AllThreads();
    uint16_t auiPorts[3] = {};
    for (uint16_t& uiPort : auiPorts)
        Open(uiPort);
    // A multiset keeps duplicates, so a thread per socket would show up as three names and fail
    // the comparison.
    EXPECT_EQ(Zeq::Platform::WaitForNewThreadNames(before, {"UdpReceive"}),
        (std::multiset<std::string> {"UdpReceive"}));
    CPeer peer;
    for (const uint16_t uiPort : auiPorts) {
        peer.SendTo(uiPort, "to " + std::to_string(uiPort));
        EXPECT_EQ(peer.Receive(), "to " + std::to_string(uiPort));
    }
}

TEST_F(AsyncUdpSynchronous, ASocketClosesWhileAnotherOnesCallbackWaitsForTheCloser)
{
    // As a user that closes under its lock while a datagram of another
    // socket waits for that lock: the close must not wait for that callback.
    uint16_t uiBusyPort = 0;
    const int iBusy = Open(uiBusyPort);
    uint16_t uiOtherPort = 0;
    const int iOther = Open(uiOtherPort);
    std::mutex userLock;
    std::atomic<bool> bInCallback {false};
    m_hook = [&](int iSocket) {
        // The flag is set before the lock is requested, so once the test sees it, the receive
        // thread is at or about to reach the lock that the test holds.
        if (iSocket == iBusy) {
            bInCallback = true;
            std::lock_guard guard(userLock);
        }
    };
    CPeer peer;
    {
        std::lock_guard guard(userLock);
        peer.SendTo(uiBusyPort, "busy");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!bInCallback && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(bInCallback) << "the busy socket's datagram never came";
        std::atomic<bool> bClosed {false};
        // The close runs on a thread of its own so that the test thread can keep userLock and
        // still give up after five seconds.
        std::thread closer([&] { bClosed = m_udp.CloseSocket(iOther); });
        const auto closeDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!bClosed && std::chrono::steady_clock::now() < closeDeadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(bClosed) << "the close waited for another socket's callback";
        // A hanging closer cannot be joined, and destroying a joinable std::thread would end the
        // program without a reason, so the reason is printed first.
        if (!bClosed) {
            std::fprintf(stderr, "CloseSocket hangs behind another socket's callback\n");
            std::abort();
        }
        closer.join();
    }
    // With userLock released the blocked callback goes on and echoes; receiving that echo also
    // shows that the hook is done with the local variables it refers to.
    EXPECT_EQ(peer.Receive(), "busy");
}

TEST_F(AsyncUdpSynchronous, ASocketClosedInItsOwnCallbackGoesAndTheOthersReceiveOn)
{
    uint16_t uiClosingPort = 0;
    const int iClosing = Open(uiClosingPort);
    uint16_t uiOtherPort = 0;
    Open(uiOtherPort);
    std::atomic<bool> bClosing {false};
    std::atomic<bool> bClosedItself {false};
    m_hook = [&](int iSocket) {
        // Once: a later socket may get the same descriptor.
        if (iSocket == iClosing && !bClosing.exchange(true))
            bClosedItself = m_udp.CloseSocket(iSocket);
    };
    CPeer peer;
    // OnReceive tries to echo this text after the hook has closed the socket, so no echo is
    // expected and the next text the peer reads must be "on".
    peer.SendTo(uiClosingPort, "last");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!bClosedItself && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(bClosedItself) << "the socket did not close in its own callback";
    peer.SendTo(uiOtherPort, "on");
    EXPECT_EQ(peer.Receive(), "on");
    // A socket opened after the close is received as well.
    uint16_t uiNewPort = 0;
    // The receive thread is already waiting on its sockets when this one opens, so it has to take
    // the new one into its wait.
    Open(uiNewPort);
    peer.SendTo(uiNewPort, "new");
    EXPECT_EQ(peer.Receive(), "new");
}

} // namespace
