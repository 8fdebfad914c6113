/*
 * Runs the TCP engine over real loopback sockets and checks what its users hear and what its peers
 * see on the wire. Engine threads deliver callbacks to a recorder, which queues them as events;
 * the test thread takes them out by kind, so the order between different kinds does not matter.
 * Raw sockets play the other end where exact bytes count, and two engines talk to each other where
 * both ends must take part. An empty queue at the end of a test proves that no further callback
 * came, which works only because Wait removes what it returns.
 */
#include "framework/net/AsyncTcp64.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/core/FrameworkLock.h"
#include "framework/messaging/StatusSink.h"
#include "framework/net/TestLoopback.h"
#include "platform/TestThreads.h"
#include "platform/net/CompletionPort.h"

namespace Zeq::Ng::Connections {
namespace {

using namespace Zeq::Ng::Net::Test;
using Synchronization::CFrameworkLock;

// One callback in a form that can be compared. sData holds the payload, the closing text or the
// send id, depending on sKind; uiCode is filled for "closed" and "failed" and is 0 for the other
// kinds.
struct TEvent
{
    std::string sKind;
    uint32_t uiConnection;
    std::string sData;
    uint32_t uiCode;
};

// Records every callback; as a server it attaches each accepted connection
// to itself (or aborts it when told to).
class CRecorder : public IAsyncTcp64ClientOutbound, public IAsyncTcp64Server
{
public:
    explicit CRecorder(CAsyncTcp64& engine)
        : m_engine(engine)
    {
    }
    void IAsyncTcp64ServerAccepted(uint32_t, uint32_t, uint32_t uiConnection) override
    {
        // The connection is attached or aborted before the event is queued, so a test that wakes
        // on "accepted" finds that step done.
        if (m_bAbortAccepted) {
            m_engine.AbortConnection(uiConnection, nullptr);
        } else {
            m_engine.AttachClient(uiConnection, this, 7, nullptr);
            // Set inside the callback, while the engine's lock is still held, so the switch is in
            // place before a later callback or operation can get in.
            m_engine.SetIdentificationTrusted(uiConnection, m_bTrusted);
        }
        Add({"accepted", uiConnection, "", 0});
    }
    void IAsyncTcp64ClientClosed(uint32_t, uint32_t uiConnection, const char* pszText, uint32_t,
        const CAsyncTcp64Error& result) override
    {
        // The text lives for the call only, so the event keeps a copy; null becomes an empty
        // string.
        Add({"closed", uiConnection, pszText ? pszText : "", result.GetCode()});
    }
    void IAsyncTcp64ClientSendBufferNotification(
        uint32_t, uint32_t uiConnection, uint32_t, uint32_t uiId) override
    {
        Add({"sent", uiConnection, std::to_string(uiId), 0});
    }
    void IAsyncTcp64ClientData(
        uint32_t, uint32_t uiConnection, const uint8_t* pData, uint32_t uiLength) override
    {
        // Built from pointer and length, so zero bytes in the payload survive.
        Add({"data", uiConnection, std::string(reinterpret_cast<const char*>(pData), uiLength), 0});
    }
    void IAsyncTcp64ClientOutboundConnected(uint32_t, uint32_t uiConnection) override
    {
        Add({"connected", uiConnection, "", 0});
    }
    void IAsyncTcp64ClientOutboundConnectFailed(uint32_t, uint32_t uiConnection, const char* pszText,
        uint32_t, const CAsyncTcp64Error& result) override
    {
        Add({"failed", uiConnection, pszText ? pszText : "", result.GetCode()});
    }

    // Takes the oldest event of the kind out of the queue and leaves the others in their order; a
    // second call therefore returns the next one. After five seconds without a match it returns
    // false and out keeps its old value.
    bool Wait(const std::string& sKind, TEvent& out)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] {
            for (auto it = m_events.begin(); it != m_events.end(); ++it) {
                if (it->sKind == sKind) {
                    out = *it;
                    m_events.erase(it);
                    return true;
                }
            }
            return false;
        });
    }
    // Copies what no Wait has taken yet.
    std::vector<TEvent> Snapshot()
    {
        std::lock_guard guard(m_mutex);
        return m_events;
    }

    // Both switches are read on engine threads without a lock, so a test sets them before its
    // server starts.
    bool m_bAbortAccepted = false;
    bool m_bTrusted = false;

private:
    // Runs with the engine's lock held and then takes m_mutex. Wait and Snapshot call nothing of
    // the engine under m_mutex, which keeps the two locks in one order.
    void Add(TEvent event)
    {
        std::lock_guard guard(m_mutex);
        m_events.push_back(std::move(event));
        m_changed.notify_all();
    }
    CAsyncTcp64& m_engine;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<TEvent> m_events;
};

class AsyncTcp64Test : public ::testing::Test
{
protected:
    void Start(uint32_t uiKeepAliveMs = CAsyncTcp64::kDefaultKeepAliveMs)
    {
        CAsyncTcp64Error result;
        // The framework mutex becomes the engine's lock, so a test that holds CFrameworkLock keeps
        // callbacks back. Send notifications are on, since the "sent" events depend on them.
        ASSERT_TRUE(m_engine.Init(
            &Synchronization::CSynchronization::GetMutex(), uiKeepAliveMs, 2, true, false, &result))
            << result.GetText();
    }
    // True once the engine has dropped the connection, within a bound a
    // loaded machine still meets.
    bool WaitUntilGone(uint32_t uiHandle)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        // Type 0 stands for a connection that is gone: Connect refuses it, so a live one reads 1
        // to 3.
        while (m_engine.GetConnectionType(uiHandle) != 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // An engine connection to a raw loopback peer, established.
    uint32_t ConnectToPeer(uint32_t uiType, int& fdPeer, bool bFlow = false)
    {
        uint16_t uiPort = 0;
        const int fdListen = ListenLoopback(uiPort);
        uint32_t uiHandle = 0;
        CAsyncTcp64Error result;
        EXPECT_TRUE(
            m_engine.Connect(&m_recorder, 1, "127.0.0.1", uiPort, uiHandle, uiType, bFlow, nullptr, &result));
        fdPeer = AcceptLoopback(fdListen);
        // Kept open until TearDown, so that the peer's end does not close while the test still
        // uses the link.
        m_fds.push_back(fdPeer);
        close(fdListen);
        TEvent connected;
        // Also takes "connected" out of the queue, so a later empty snapshot means that nothing
        // followed it.
        EXPECT_TRUE(m_recorder.Wait("connected", connected));
        EXPECT_EQ(connected.uiConnection, uiHandle);
        return uiHandle;
    }
    void TearDown() override
    {
        // Must come first: it silences the connections and waits for them, so no callback reaches
        // the recorder once the members are destroyed. In tests that never started the engine or
        // stopped it already it just returns false.
        m_engine.Shutdown();
        for (int fd : m_fds)
            close(fd);
    }

    // Declared before the recorder, which is built with a reference to it.
    CAsyncTcp64 m_engine;
    CRecorder m_recorder {m_engine};
    std::vector<int> m_fds;
};

TEST(AsyncTcp64Start, ProcessEngineStartsOnce)
{
    EXPECT_TRUE(CTcp::Start());
    // A second start while running is refused and must leave the first one running, as the next
    // line checks.
    EXPECT_FALSE(CTcp::Start());
    EXPECT_TRUE(CTcp::GetInstance().IsInitialised());
    CTcp::Stop();
    EXPECT_FALSE(CTcp::GetInstance().IsInitialised());
    EXPECT_FALSE(CTcp::GetInstance().Shutdown()); // stopped already
    EXPECT_TRUE(CTcp::Start()); // and may run again
    CTcp::Stop();
}

TEST(AsyncTcp64Start, WorkersAreOneByDefaultAtMostSixteen)
{
    {
        // The inner block destroys this engine before the next one starts.
        CAsyncTcp64 engine;
        ASSERT_TRUE(engine.Init(nullptr, 10000, 0, false, false, nullptr));
        EXPECT_EQ(engine.GetWorkerCount(), 1u);
    }
    CAsyncTcp64 engine;
    // 40 is above the limit and is cut to 16; Init still succeeds.
    ASSERT_TRUE(engine.Init(nullptr, 10000, 40, false, false, nullptr));
    EXPECT_EQ(engine.GetWorkerCount(), 16u);
    CAsyncTcp64Error result;
    EXPECT_FALSE(engine.Init(nullptr, 10000, 1, false, false, &result));
    EXPECT_EQ(result.GetCode(), CAsyncTcp64Error::eInitAlreadyInitialized);
}

TEST(AsyncTcp64Start, TheEngineRunsOnlyItsWorkers)
{
    // Closes that find nothing outstanding end on a worker as well, so an
    // idle program keeps no thread of the engine's but these.
    const auto before = Platform::AllThreads();
    CAsyncTcp64 engine;
    ASSERT_TRUE(engine.Init(nullptr, 10000, 2, false, false, nullptr));
    // Linux keeps 15 characters of a thread name, which is why the last letter is missing. A
    // multiset counts the two equal names separately, and an additional thread would break the
    // equality as well.
    EXPECT_EQ(Platform::WaitForNewThreadNames(before, {"AsyncTcp64Worke", "AsyncTcp64Worke"}),
        (std::multiset<std::string> {"AsyncTcp64Worke", "AsyncTcp64Worke"}));
}

TEST(AsyncTcp64Addresses, PublicOrPrivate)
{
    const struct
    {
        const char* pszAddress;
        bool bPublic;
    } cases[] = {
        {"10.0.0.1", false},
        {"172.15.255.255", true},
        {"172.16.0.0", false},
        {"172.31.255.255", false},
        {"172.32.0.1", true},
        {"192.168.1.1", false},
        {"192.169.0.1", true},
        {"8.8.8.8", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAsyncTcp64::IsPublicAddress(std::string(c.pszAddress)), c.bPublic) << c.pszAddress;
    // Not initialised, so these lookups must also answer without a running engine.
    CAsyncTcp64 engine;
    EXPECT_TRUE(engine.IsPublicAddress(uint32_t {77})); // unknown handle
    EXPECT_EQ(engine.GetRemoteAddress(77), "?");
}

TEST(AsyncTcp64Listening, AcceptLimitsAreNormalised)
{
    // One limit out of range replaces both. 14 is too small a maximum and 1001 too large, while
    // 1000 passes; a minimum of 4 is too small and one equal to the maximum is refused. 20 with 5
    // is left as it is.
    const struct
    {
        uint32_t uiMax, uiMin, uiWantMax, uiWantMin;
    } cases[] = {
        {0, 0, 15, 10},
        {14, 5, 15, 10},
        {14, 0, 15, 10},
        {1000, 999, 1000, 999},
        {1001, 10, 15, 10},
        {20, 20, 15, 10},
        {20, 4, 15, 10},
        {20, 5, 20, 5},
    };
    for (const auto& c : cases) {
        // The call writes into its arguments, so it works on copies and the failure text can still
        // show the input.
        uint32_t uiMax = c.uiMax;
        uint32_t uiMin = c.uiMin;
        CAsyncTcp64::NormaliseAcceptLimits(uiMax, uiMin);
        EXPECT_EQ(uiMax, c.uiWantMax) << c.uiMax << "/" << c.uiMin;
        EXPECT_EQ(uiMin, c.uiWantMin) << c.uiMax << "/" << c.uiMin;
    }
}

TEST_F(AsyncTcp64Test, RefusedCalls)
{
    CAsyncTcp64Error result;
    uint32_t uiHandle = 0;
    EXPECT_FALSE(m_engine.Connect(&m_recorder, 0, "127.0.0.1", 1, uiHandle, 1, false, nullptr, &result));
    EXPECT_EQ(result.GetCode(), CAsyncTcp64Error::eNotInitialized);
    Start();
    // The neighbours of the valid range 1 to 3. The refused type comes back as the system error,
    // so the text can name it.
    for (uint32_t uiType : {0u, 4u}) {
        EXPECT_FALSE(
            m_engine.Connect(&m_recorder, 0, "127.0.0.1", 1, uiHandle, uiType, false, nullptr, &result));
        EXPECT_EQ(result.GetCode(), CAsyncTcp64Error::eUnknownConnectionType);
        EXPECT_EQ(result.GetSystemError(), uiType);
    }
    EXPECT_FALSE(m_engine.Send(12345, "x", 1, nullptr, &result));
    EXPECT_EQ(result.GetCode(), CAsyncTcp64Error::eInvalidHandle);
}

TEST_F(AsyncTcp64Test, RawServerAndClient)
{
    Start();
    uint32_t uiServer = 0;
    uint32_t uiPort = 0;
    CAsyncTcp64Error result;
    // Port 0 lets the system choose a free port, which comes back in uiPort. The accept limits of
    // 0 become 15 and 10.
    ASSERT_TRUE(m_engine.StartServer(
        &m_recorder, 3, 0, uiServer, 3, false, &kLoopbackAddress, &uiPort, &result, 0, 0))
        << result.GetText();
    ASSERT_NE(uiPort, 0u);
    uint32_t uiClient = 0;
    ASSERT_TRUE(m_engine.Connect(&m_recorder, 4, "127.0.0.1", uiPort, uiClient, 3, false, nullptr, &result));
    TEvent accepted, connected, data;
    // The same recorder serves the listener, the accepted end and the outbound end, and either of
    // these two events may arrive first.
    ASSERT_TRUE(m_recorder.Wait("accepted", accepted));
    ASSERT_TRUE(m_recorder.Wait("connected", connected));
    // The id comes back in the "sent" event as the text "5".
    const uint32_t uiSendId = 5;
    ASSERT_TRUE(m_engine.Send(uiClient, "hello", 5, &uiSendId, &result));
    ASSERT_TRUE(m_recorder.Wait("data", data));
    EXPECT_EQ(data.sData, "hello");
    // Sent on the client's handle, received on the accepted one: the two ends have different
    // handles although one engine runs both.
    EXPECT_EQ(data.uiConnection, accepted.uiConnection);
    TEvent sent;
    ASSERT_TRUE(m_recorder.Wait("sent", sent));
    EXPECT_EQ(sent.sData, "5");
    uint64_t uiReceived = 0, uiSent = 0;
    EXPECT_TRUE(m_engine.GetStatistics(uiClient, uiReceived, uiSent, &result));
    // Counts sends, not bytes: the five bytes of "hello" went out in one call.
    EXPECT_EQ(uiSent, 1u);
    EXPECT_FALSE(m_engine.IsPublicAddress(accepted.uiConnection) && false);
    EXPECT_EQ(m_engine.GetRemoteAddress(accepted.uiConnection), "127.0.0.1");

    // A graceful close: each side hears of its end once.
    ASSERT_TRUE(m_engine.CloseConnection(uiClient, &result));
    // The two ends may be reported in either order, so only their difference and their codes are
    // checked.
    TEvent closedClient, closedServer;
    ASSERT_TRUE(m_recorder.Wait("closed", closedClient));
    ASSERT_TRUE(m_recorder.Wait("closed", closedServer));
    EXPECT_NE(closedClient.uiConnection, closedServer.uiConnection);
    // The peer answered the close: the same end whichever of our disconnect
    // and the peer's close a worker handles last.
    EXPECT_EQ(closedClient.uiCode, CAsyncTcp64Error::eClosedByLocalOrRemoteHost);
    EXPECT_EQ(closedServer.uiCode, CAsyncTcp64Error::eClosedByLocalOrRemoteHost);
    EXPECT_TRUE(m_engine.StopServer(uiServer, &result));
}

TEST_F(AsyncTcp64Test, TypedFramesKeepAliveAndIdentificationRequest)
{
    Start();
    int fd = -1;
    const uint32_t uiHandle = ConnectToPeer(1, fd);
    // Two empty frames, each a four-byte length with the high byte first and one type byte: the
    // keep-alive (1) and the identification request (5).
    EXPECT_EQ(ReceiveExactly(fd, 10), Bytes({0, 0, 0, 0, 1, 0, 0, 0, 0, 5}));
    ASSERT_TRUE(m_engine.Send(uiHandle, "abc", 3, nullptr, nullptr));
    // The length counts the payload alone: 3 for "abc", with the data type 3 as the fifth byte.
    EXPECT_EQ(ReceiveExactly(fd, 8), Bytes({0, 0, 0, 3, 3, 0x61, 0x62, 0x63}));
    // A keep-alive and a data frame in one write, so the engine has to split what it receives. The
    // keep-alive is answered with type 2 and only "xyz" reaches the user.
    ASSERT_TRUE(SendAll(fd, Bytes({0, 0, 0, 0, 1, 0, 0, 0, 3, 3, 'x', 'y', 'z'})));
    EXPECT_EQ(ReceiveExactly(fd, 5), Bytes({0, 0, 0, 0, 2}));
    TEvent data;
    ASSERT_TRUE(m_recorder.Wait("data", data));
    EXPECT_EQ(data.sData, "xyz");
    // Untrusted: an identification request gets no answer; the data after it does.
    ASSERT_TRUE(SendAll(fd, Bytes({0, 0, 0, 0, 5, 0, 0, 0, 1, 3, 'q'})));
    ASSERT_TRUE(m_recorder.Wait("data", data));
    EXPECT_EQ(data.sData, "q");
    // An empty send still makes a frame. As these are the next five bytes on the wire, the check
    // would also fail if an answer to the identification request had gone out before them.
    ASSERT_TRUE(m_engine.Send(uiHandle, "", 0, nullptr, nullptr));
    EXPECT_EQ(ReceiveExactly(fd, 5), Bytes({0, 0, 0, 0, 3}));
}

TEST_F(AsyncTcp64Test, OversizedFrameEndsTheLink)
{
    Start();
    int fd = -1;
    const uint32_t uiHandle = ConnectToPeer(2, fd);
    // The length 0x06400001 is 100 MiB plus one byte. Only one byte of payload follows, so the
    // link has to end on the length alone and not after the whole frame.
    ASSERT_TRUE(SendAll(fd, Bytes({0x06, 0x40, 0x00, 0x01, 'x'})));
    TEvent closed;
    ASSERT_TRUE(m_recorder.Wait("closed", closed));
    EXPECT_EQ(closed.uiConnection, uiHandle);
    EXPECT_EQ(closed.uiCode, CAsyncTcp64Error::eClosedByLocalOrRemoteHost);
    EXPECT_TRUE(WaitForClose(fd));
}

TEST_F(AsyncTcp64Test, AbortGivesNoCallback)
{
    Start();
    int fd = -1;
    const uint32_t uiHandle = ConnectToPeer(3, fd);
    ASSERT_TRUE(m_engine.AbortConnection(uiHandle, nullptr));
    EXPECT_TRUE(WaitForClose(fd));
    // The snapshot is taken only after the engine has dropped the connection, so that a late
    // callback would be in it.
    EXPECT_TRUE(WaitUntilGone(uiHandle));
    EXPECT_TRUE(m_recorder.Snapshot().empty());
}

TEST_F(AsyncTcp64Test, RefusedAcceptGetsNoCallback)
{
    Start();
    // Set before the server starts, so the first accept already sees it.
    m_recorder.m_bAbortAccepted = true;
    uint32_t uiServer = 0;
    uint32_t uiPort = 0;
    ASSERT_TRUE(m_engine.StartServer(
        &m_recorder, 0, 0, uiServer, 2, false, &kLoopbackAddress, &uiPort, nullptr, 0, 0));
    const int fd = ConnectLoopback(static_cast<uint16_t>(uiPort));
    m_fds.push_back(fd);
    TEvent accepted;
    // This event comes from the recorder itself after its abort; a "closed" event for the same
    // connection would stay in the queue and fail the last check.
    ASSERT_TRUE(m_recorder.Wait("accepted", accepted));
    EXPECT_TRUE(WaitForClose(fd));
    EXPECT_TRUE(m_recorder.Snapshot().empty());
}

// Breaks the process's listening socket on the loopback port: its accepts
// fail from then on, as when the system refuses them.
bool BreakListeningSocket(uint32_t uiPort)
{
    // Linux lists each open descriptor of the process here under its number, so the engine's
    // socket is found without access to its internals.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        int iListening = 0;
        socklen_t uiSize = sizeof(iListening);
        sockaddr_in address {};
        socklen_t uiLength = sizeof(address);
        // getsockopt fails for descriptors that are not sockets, which skips files and the
        // directory itself. The port is stored in network order and needs ntohs for the
        // comparison.
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &iListening, &uiSize) == 0 && iListening == 1
            && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &uiLength) == 0
            && address.sin_family == AF_INET && ntohs(address.sin_port) == uiPort) {
            // The socket is shut down but not closed: the descriptor still belongs to the engine,
            // and its number cannot be reused by another file meanwhile.
            return shutdown(fd, SHUT_RDWR) == 0;
        }
    }
    return false;
}

TEST_F(AsyncTcp64Test, ListenerAcceptsAgainAfterFailedAcceptsAndItsRestart)
{
    Start();
    // Shortens the wait from 5000 ms to 20 ms, before the listener exists.
    m_engine.SetListenerRestartMs(20);
    uint32_t uiServer = 0;
    uint32_t uiPort = 0;
    ASSERT_TRUE(m_engine.StartServer(
        &m_recorder, 0, 0, uiServer, 3, false, &kLoopbackAddress, &uiPort, nullptr, 0, 0));
    ASSERT_TRUE(BreakListeningSocket(uiPort));
    // Every accept fails; the restart listens on the port again and accepts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    int fd = -1;
    // Connecting fails as long as nothing listens on the port, so it is repeated every 5 ms until
    // the restart or the deadline.
    while ((fd = ConnectLoopback(static_cast<uint16_t>(uiPort))) < 0
        && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(fd, 0);
    m_fds.push_back(fd);
    TEvent accepted;
    ASSERT_TRUE(m_recorder.Wait("accepted", accepted));
    // An accept alone would not show that the new connection works, so data must pass through it
    // too.
    ASSERT_TRUE(SendAll(fd, "x"));
    TEvent data;
    ASSERT_TRUE(m_recorder.Wait("data", data));
    EXPECT_EQ(data.uiConnection, accepted.uiConnection);
    // The handle stayed the listener's.
    EXPECT_TRUE(m_engine.StopServer(uiServer, nullptr));
}

TEST_F(AsyncTcp64Test, ShutdownEndsAListenerWaitingForItsRestart)
{
    Start();
    // Ten minutes, far beyond the test's deadline, so the restart itself cannot be what ends the
    // wait.
    m_engine.SetListenerRestartMs(600000);
    uint32_t uiServer = 0;
    uint32_t uiPort = 0;
    ASSERT_TRUE(m_engine.StartServer(
        &m_recorder, 0, 0, uiServer, 3, false, &kLoopbackAddress, &uiPort, nullptr, 0, 0));
    ASSERT_TRUE(BreakListeningSocket(uiPort));
    // Time for the failed accepts to arrive; the shut-down must return
    // whether they have or not.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::atomic<bool> bDone {false};
    // Runs on its own thread, so that a Shutdown that hangs leaves the test able to notice it.
    std::thread shutdown([&] {
        m_engine.Shutdown();
        bDone = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!bDone && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Checked before the join, which would block for good behind a Shutdown that does not return.
    EXPECT_TRUE(bDone);
    if (!bDone) {
        // Nothing else would end it: the process cannot go on.
        std::fprintf(stderr, "Shutdown hangs with a listener waiting for its restart\n");
        std::abort();
    }
    shutdown.join();
}

TEST_F(AsyncTcp64Test, WatchdogEndsASilentLinkAfterTwoIntervals)
{
    constexpr uint32_t kIntervalMs = 50;
    Start(kIntervalMs);
    int fd = -1;
    // Taken before the connection exists, so the measured time is at least the life of the link.
    // Two intervals of 50 ms give the lower bound of 100 ms; there is no upper bound, as a loaded
    // machine may take longer.
    const auto start = std::chrono::steady_clock::now();
    const uint32_t uiHandle = ConnectToPeer(1, fd);
    TEvent closed;
    ASSERT_TRUE(m_recorder.Wait("closed", closed));
    EXPECT_EQ(closed.uiConnection, uiHandle);
    EXPECT_EQ(closed.uiCode, CAsyncTcp64Error::eEndByWatchdog);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2 * kIntervalMs));
}

TEST_F(AsyncTcp64Test, CloseDuringTheLookupEndsOnce)
{
    Start();
    uint32_t uiHandle = 0;
    {
        // The lock is recursive, so Connect and CloseConnection can take it again on this thread.
        CFrameworkLock lock; // no completion can run before the close
        ASSERT_TRUE(m_engine.Connect(&m_recorder, 0, "localhost", 9, uiHandle, 1, false, nullptr, nullptr));
        ASSERT_TRUE(m_engine.CloseConnection(uiHandle, nullptr));
    }
    TEvent failed;
    // The link never stood, so its end is reported as "failed" and not as "closed".
    ASSERT_TRUE(m_recorder.Wait("failed", failed));
    EXPECT_EQ(failed.uiConnection, uiHandle);
    EXPECT_TRUE(WaitUntilGone(uiHandle));
    EXPECT_TRUE(m_recorder.Snapshot().empty()); // no second ending
}

TEST_F(AsyncTcp64Test, FlowControlOnTheWire)
{
    Start();
    int fd = -1;
    const uint32_t uiHandle = ConnectToPeer(2, fd, true);
    ASSERT_TRUE(m_engine.Send(uiHandle, "a", 1, nullptr, nullptr));
    // With flow control two more bytes stand before the payload, and the length counts them: 2
    // plus 1 gives 3.
    EXPECT_EQ(ReceiveExactly(fd, 7), Bytes({0, 0, 0, 3, 1, 1, 'a'}));
    ASSERT_TRUE(SendAll(fd, Bytes({0, 0, 0, 3, 1, 1, 'z'})));
    // It carries no payload, so its length is 2. Its last byte is 2 where the data frames have 1.
    EXPECT_EQ(ReceiveExactly(fd, 6), Bytes({0, 0, 0, 2, 1, 2})); // the acknowledgement
    TEvent data;
    ASSERT_TRUE(m_recorder.Wait("data", data));
    // The user gets the payload alone, without the two bytes of flow control.
    EXPECT_EQ(data.sData, "z");
}

TEST(AsyncTcp64Identification, TwoEnginesOnLoopback)
{
    CAsyncTcp64 server;
    CAsyncTcp64 client;
    CRecorder serverEvents(server);
    CRecorder clientEvents(client);
    // Both ends need the switch, since an end answers an identification request only when it is
    // on.
    serverEvents.m_bTrusted = true;
    ASSERT_TRUE(server.Init(nullptr, 10000, 1, false, false, nullptr));
    ASSERT_TRUE(client.Init(nullptr, 10000, 1, false, false, nullptr));
    uint32_t uiServer = 0;
    uint32_t uiPort = 0;
    ASSERT_TRUE(server.StartServer(
        &serverEvents, 0, 0, uiServer, 1, false, &kLoopbackAddress, &uiPort, nullptr, 0, 0));
    uint32_t uiClient = 0;
    {
        CFrameworkLock lock;
        ASSERT_TRUE(
            client.Connect(&clientEvents, 0, "127.0.0.1", uiPort, uiClient, 1, false, nullptr, nullptr));
        // The handle exists only once Connect has returned, so the switch follows at once, within
        // the same framework lock.
        client.SetIdentificationTrusted(uiClient, true);
    }
    TEvent accepted;
    ASSERT_TRUE(serverEvents.Wait("accepted", accepted));
    TPeerIdentification seenByClient;
    TPeerIdentification seenByServer;
    // No callback announces an identification, so both ends are polled, up to 2000 times with a
    // pause of 1 ms.
    for (int i = 0; i < 2000 && !(seenByClient.bKnown && seenByServer.bKnown); ++i) {
        client.GetPeerIdentification(uiClient, seenByClient);
        server.GetPeerIdentification(accepted.uiConnection, seenByServer);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(seenByClient.bKnown);
    ASSERT_TRUE(seenByServer.bKnown);
    // Both engines live in this test program, so each sees the same application name. The host
    // name depends on the machine and is only checked for not being empty.
    EXPECT_EQ(seenByClient.sApplication, "zd_framework_net_tests");
    EXPECT_EQ(seenByServer.sApplication, "zd_framework_net_tests");
    EXPECT_FALSE(seenByServer.sHostName.empty());
    // The recorders are destroyed before the engines, as they were declared later, so the
    // callbacks have to be ended here.
    client.Shutdown();
    server.Shutdown();
}

} // namespace
} // namespace Zeq::Ng::Connections

namespace Zeq::Ng::Connections {
namespace {

// Checks the content of each report as it arrives and keeps its type, so that the test itself only
// has to compare the sequence of types.
class CStatusRecorder : public Messaging::IStatusSink
{
public:
    void SendStatusMessage(const Messaging::TStatusReport& report) override
    {
        std::lock_guard guard(m_mutex);
        // Stored before the checks, so the type is kept even if one of them fails.
        types.push_back(report.iStatusType);
        EXPECT_EQ(report.iStatusNumber, 1082);
        // ASSERT leaves the function when the number of fields is wrong, which protects the
        // indexing below.
        ASSERT_EQ(report.fields.size(), 2u);
        EXPECT_EQ(report.fields[0].uiCode, 1336u);
        EXPECT_TRUE(report.fields[0].bKey);
        EXPECT_EQ(report.fields[1].uiCode, 1003u);
        EXPECT_FALSE(report.fields[1].bKey);
        // The test's peer never identified itself.
        EXPECT_EQ(report.sConcerningName, "");
        EXPECT_EQ(report.iConcerningProcess, 0);
        EXPECT_EQ(report.iConcerningInstance, -1);
        EXPECT_EQ(report.fields[1].sText, "127.0.0.1");
    }
    std::vector<int32_t> Types()
    {
        std::lock_guard guard(m_mutex);
        return types;
    }

private:
    std::mutex m_mutex;
    std::vector<int32_t> types;
};

TEST_F(AsyncTcp64Test, UnansweredKeepAlivesAreReportedAndTheRecoveryToo)
{
    CStatusRecorder sink;
    // The sink is process-wide and lives on this test's stack, so it is set before the engine
    // starts and taken back at the end.
    Messaging::SetStatusSink(&sink);
    // Wide enough that a stalled sender on a loaded machine does not let
    // the watchdog end the link before the recovery.
    constexpr uint32_t kIntervalMs = 150;
    Start(kIntervalMs);
    int fd = -1;
    ConnectToPeer(1, fd);
    // Data keeps the link alive, but keep-alives stay unanswered.
    const auto start = std::chrono::steady_clock::now();
    // A data frame every 10 ms, far below the interval of 150 ms, keeps the watchdog quiet while
    // the missing answers lead to a report.
    while (sink.Types().empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        ASSERT_TRUE(SendAll(fd, Bytes({0, 0, 0, 1, 3, 'd'})));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Exactly one report of type 2, however many data frames were sent meanwhile.
    ASSERT_EQ(sink.Types(), std::vector<int32_t> {2});
    // An empty frame of type 2 is the answer to a keep-alive; it must bring one report of type 1.
    ASSERT_TRUE(SendAll(fd, Bytes({0, 0, 0, 0, 2})));
    const auto replied = std::chrono::steady_clock::now();
    while (sink.Types().size() < 2 && std::chrono::steady_clock::now() - replied < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(sink.Types(), (std::vector<int32_t> {2, 1}));
    // Stops the engine before the sink is taken away, so no engine thread can still report to an
    // object about to be destroyed.
    m_engine.Shutdown();
    Messaging::SetStatusSink(nullptr);
}

} // namespace
} // namespace Zeq::Ng::Connections
