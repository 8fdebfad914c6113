/*
 * Tests the stream over real loopback connections, with plain POSIX sockets as the far end. The
 * fixture starts a completion port and a listener; its Connect returns a connected pair and takes
 * the connect record out of the sink, so each test counts only its own records. The sink collects
 * records under a mutex and wakes the waiting test. Both tests queue six sends of 1 MiB from one
 * shared buffer and check how they complete.
 */
#include "platform/net/TcpStream.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/WinError.h"
#include "platform/net/CompletionPort.h"

namespace {

using namespace Zeq::Platform::Net;

// Keeps the context and error of each record in order of arrival; the byte count is not stored.
class CCountingSink : public ICompletionSink
{
public:
    void OnCompletion(void* pContext, uint32_t, uint32_t uiError) override
    {
        std::lock_guard guard(m_mutex);
        m_completed.push_back({pContext, uiError});
        m_changed.notify_all();
    }
    // Waits (bounded) until uiCount records arrived in all.
    bool WaitFor(size_t uiCount)
    {
        std::unique_lock lock(m_mutex);
        // The predicate also counts records that came before the wait. The count runs from the
        // last Take, not from this call.
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_completed.size() >= uiCount; });
    }
    std::vector<std::pair<void*, uint32_t>> Take()
    {
        std::lock_guard guard(m_mutex);
        // Leaves an empty list, so the next WaitFor counts from zero.
        return std::exchange(m_completed, {});
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<void*, uint32_t>> m_completed;
};

// Binds to port 0 and reads the chosen number back with getsockname, so parallel runs do not
// collide. On success the caller owns the descriptor.
int ListenOnLoopback(uint16_t& uiPort)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t uiLength = sizeof(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 4) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &uiLength) != 0) {
        close(fd);
        return -1;
    }
    uiPort = ntohs(address.sin_port);
    return fd;
}

class TcpStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uint32_t uiError = 0;
        ASSERT_TRUE(m_port.Start(2, "TcpStreamTest", m_sink, uiError));
        m_fdListen = ListenOnLoopback(m_uiPort);
        ASSERT_GE(m_fdListen, 0);
    }
    void TearDown() override
    {
        m_port.Stop();
        if (m_fdListen >= 0)
            close(m_fdListen);
    }

    // A connected stream and the accepted far end.
    std::unique_ptr<CTcpStream> Connect(int& fdPeer)
    {
        auto pStream = std::make_unique<CTcpStream>(m_port);
        uint32_t uiError = 0;
        EXPECT_TRUE(pStream->OpenAndBind(htonl(INADDR_LOOPBACK), uiError));
        int iConnect = 0;
        pStream->Connect(htonl(INADDR_LOOPBACK), m_uiPort, &iConnect);
        // Blocks until the connection has come in, so the connect record is due soon after.
        fdPeer = accept4(m_fdListen, nullptr, nullptr, SOCK_CLOEXEC);
        EXPECT_TRUE(m_sink.WaitFor(1));
        const auto connected = m_sink.Take();
        EXPECT_EQ(connected.at(0).second, 0u);
        return pStream;
    }

    // Declared before the port and therefore destroyed after it, as the port delivers into it.
    CCountingSink m_sink;
    CCompletionPort m_port;
    int m_fdListen = -1;
    uint16_t m_uiPort = 0;
};

// Sends queued behind one that fails or is aborted are never started on the
// dead socket (a write there may wait for an event that never comes): every
// one of them completes, with an error, and later sends fail at once.
TEST_F(TcpStreamTest, SendsQueuedBehindAnAbortOrAFailureAllComplete)
{
    constexpr int kRounds = 200;
    constexpr int kSends = 6;
    // The far end never reads in this test, so whatever the socket buffers cannot take is still
    // pending or queued when the connection breaks.
    std::vector<uint8_t> big(1024 * 1024, 'x');
    for (int iRound = 0; iRound < kRounds; ++iRound) {
        int fdPeer = -1;
        auto pStream = Connect(fdPeer);
        ASSERT_GE(fdPeer, 0);
        // The addresses serve as contexts; the extra slot is for the late send of odd rounds.
        int aiContexts[kSends + 1] {};
        for (int i = 0; i < kSends; ++i)
            pStream->Send(big.data(), static_cast<uint32_t>(big.size()), &aiContexts[i]);
        // Even rounds abort locally, odd rounds let the peer break the connection.
        if (iRound % 2 == 0) {
            pStream->Abort();
        } else {
            // The peer resets the connection: the pending send fails.
            const linger reset {1, 0};
            // Lingering with a zero timeout makes close send a reset instead of a FIN.
            setsockopt(fdPeer, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
        }
        close(fdPeer);
        ASSERT_TRUE(m_sink.WaitFor(kSends)) << "round " << iRound;
        if (iRound % 2 == 1) {
            // A stream whose send failed takes no new send.
            pStream->Send(big.data(), 1, &aiContexts[kSends]);
            // The first six records were not taken yet, so the late send brings the count to
            // seven.
            ASSERT_TRUE(m_sink.WaitFor(kSends + 1)) << "round " << iRound;
        }
        size_t uiFailed = 0;
        for (const auto& [pContext, uiError] : m_sink.Take())
            uiFailed += uiError != 0;
        // How many sends finish before the break depends on timing, so only one failure is
        // required.
        EXPECT_GE(uiFailed, 1u) << "round " << iRound;
        pStream->Close();
    }
}

// The graceful close sends its FIN after every queued send, and each of them
// completes without an error.
TEST_F(TcpStreamTest, ShutdownSendFollowsTheQueuedSends)
{
    constexpr int kSends = 6;
    std::vector<uint8_t> big(1024 * 1024, 'x');
    int fdPeer = -1;
    auto pStream = Connect(fdPeer);
    ASSERT_GE(fdPeer, 0);
    int aiContexts[kSends] {};
    for (int i = 0; i < kSends; ++i)
        pStream->Send(big.data(), static_cast<uint32_t>(big.size()), &aiContexts[i]);
    uint32_t uiError = 0;
    // Nothing has been read at the far end yet, so the call normally meets sends still in the
    // queue.
    ASSERT_TRUE(pStream->ShutdownSend(uiError));
    size_t uiReceived = 0;
    for (;;) {
        char buffer[65536];
        const ssize_t iRead = recv(fdPeer, buffer, sizeof(buffer), 0);
        // Zero means the FIN arrived, so leaving the loop already shows that the shutdown
        // happened.
        if (iRead <= 0)
            break;
        uiReceived += static_cast<size_t>(iRead);
    }
    // 6 times 1048576 is 6291456 bytes; a FIN ahead of queued data would leave the count short.
    EXPECT_EQ(uiReceived, kSends * big.size());
    ASSERT_TRUE(m_sink.WaitFor(kSends));
    for (const auto& [pContext, uiSendError] : m_sink.Take())
        EXPECT_EQ(uiSendError, 0u);
    close(fdPeer);
    pStream->Close();
}

} // namespace
