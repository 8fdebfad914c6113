/*
 * Exercises the listener over real loopback sockets, with the thread pool and registry of the
 * process. Tests open listeners with a recording callback, then read its fields directly for what
 * happened inside Open, or through WaitFor for what the listener's thread delivers later. The
 * fixture closes the handles a test left in m_handles and waits for the threads, so a listener
 * that does not end fails the test that opened it.
 */
#include "framework/net/Udp.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <unistd.h>

#include "framework/core/ThreadPool.h"
#include "framework/net/TestLoopback.h"
#include "platform/WinError.h"

namespace Zeq::Ng::Connections::Udp {
namespace {

using namespace Zeq::Ng::Net::Test;

// Copies what each callback passes in, because the error and the datagram are valid only during
// the call. The mutex covers the fields between the listener's thread and the test's.
class CRecordingUdp : public IUdp
{
public:
    // Takes the address of the variable given to Open as its handle, so that IUdpUp can check
    // whether Open has already filled it in.
    explicit CRecordingUdp(uint32_t* pHandleVariable = nullptr)
        : m_pHandleVariable(pHandleVariable)
    {
    }
    void IUdpUp(uint32_t uiHandle, uint32_t uiContext, const char* pszAddress, uint16_t uiPort) override
    {
        std::lock_guard guard(m_mutex);
        if (m_pHandleVariable)
            bHandleKnownInUp = *m_pHandleVariable == uiHandle;
        sUpAddress = pszAddress;
        uiUpHandle = uiHandle;
        uiUpPort = uiPort;
        uiUpContext = uiContext;
        ++iUps;
        m_changed.notify_all();
    }
    void IUdpError(uint32_t, uint32_t, const TUdpError* pError) override
    {
        std::lock_guard guard(m_mutex);
        errors.push_back(*pError);
        m_changed.notify_all();
    }
    void IUdpData(uint32_t uiHandle, uint32_t, const sockaddr_in* pSender, const uint8_t* pData,
        uint32_t uiLength) override
    {
        std::lock_guard guard(m_mutex);
        data.emplace_back(reinterpret_cast<const char*>(pData), uiLength);
        sender = *pSender;
        uiDataHandle = uiHandle;
        m_changed.notify_all();
    }
    // The predicate runs with m_mutex held, so it may read the fields but must not lock the mutex
    // again. Gives up after 5 seconds and returns the predicate's last result.
    bool WaitFor(const std::function<bool()>& ready)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), ready);
    }

    uint32_t* m_pHandleVariable;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool bHandleKnownInUp = false;
    std::string sUpAddress;
    uint32_t uiUpHandle = 0;
    uint16_t uiUpPort = 0;
    uint32_t uiUpContext = 0;
    int iUps = 0;
    std::vector<TUdpError> errors;
    std::vector<std::string> data;
    sockaddr_in sender {};
    uint32_t uiDataHandle = 0;
};

class UdpListenerTest : public ::testing::Test
{
protected:
    // Waiting here keeps a listener's thread from running on into the next test. Tests that close
    // their handles themselves clear m_handles first.
    void TearDown() override
    {
        for (uint32_t uiHandle : m_handles)
            Close(uiHandle);
        EXPECT_TRUE(CUdp::GetInstance().WaitForListeners(5000));
    }
    std::vector<uint32_t> m_handles;
};

// Next adds before it returns, so the seed itself is not drawn first. From 65534 the draws are
// 65535 and then 10000: adding 1 wraps to 0, which is raised to the lower limit.
TEST(UdpPortCounter, DrawsWrapIntoTheRange)
{
    const struct
    {
        uint16_t uiSeed;
        uint16_t uiFirst;
        uint16_t uiSecond;
    } cases[] = {
        {10000, 10001, 10002},
        {65534, 65535, 10000},
        {65535, 10000, 10001},
        {20000, 20001, 20002},
    };
    for (const auto& c : cases) {
        CUdpPortCounter counter(c.uiSeed);
        EXPECT_EQ(counter.Next(), c.uiFirst) << c.uiSeed;
        EXPECT_EQ(counter.Next(), c.uiSecond) << c.uiSeed;
    }
}

// Checks the whole round trip: the up report inside Open, a datagram in from a plain socket, and a
// reply back to it.
TEST_F(UdpListenerTest, UpInsideOpenWithTheHandleThenDataBothWays)
{
    uint32_t uiHandle = 0;
    CRecordingUdp callback(&uiHandle);
    Open(17, 42, &callback, uiHandle, 0, htonl(INADDR_LOOPBACK), 0);
    m_handles.push_back(uiHandle);
    // Read without WaitFor, since the first start runs on this thread.
    ASSERT_EQ(callback.iUps, 1); // already inside Open
    EXPECT_TRUE(callback.bHandleKnownInUp);
    EXPECT_EQ(callback.sUpAddress, "127.0.0.1");
    EXPECT_EQ(callback.uiUpContext, 42u);
    EXPECT_GE(callback.uiUpPort, 10000);

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(callback.uiUpPort);
    // Sent ahead of "hello" on the same socket, so if the empty datagram were passed on, data
    // would hold an extra entry and the comparison below would fail.
    sendto(fd, "", 0, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)); // ignored
    sendto(fd, "hello", 5, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    ASSERT_TRUE(callback.WaitFor([&] { return !callback.data.empty(); }));
    EXPECT_EQ(callback.data, std::vector<std::string> {"hello"});
    EXPECT_EQ(callback.uiDataHandle, uiHandle);

    sockaddr_in peer {};
    socklen_t uiLength = sizeof(peer);
    // The first sendto made the system choose a local port for fd; this reads it back as the
    // target for the reply.
    getsockname(fd, reinterpret_cast<sockaddr*>(&peer), &uiLength);
    TUdpError error;
    ASSERT_TRUE(SendTo(uiHandle, "127.0.0.1", ntohs(peer.sin_port), "back", 4, &error)) << error.sText;
    ASSERT_TRUE(WaitReadable(fd));
    char buffer[16];
    EXPECT_EQ(recv(fd, buffer, sizeof(buffer), 0), 4);
    close(fd);
}

// The socket comes up inside Open before the pool refuses the thread, so the callback has seen a
// handle that Open then takes back: the caller's variable ends as 0 and the reported handle is no
// longer registered.
TEST_F(UdpListenerTest, ARefusedThreadLeavesNoHandleBehind)
{
    CThreadPool& pool = CThreadPool::GetInstance();
    pool.Init();
    pool.StopAll(); // refuses every job until Init
    uint32_t uiHandle = 0;
    CRecordingUdp callback;
    Open(17, 0, &callback, uiHandle, 0, htonl(INADDR_LOOPBACK), 0);
    // Makes the pool accept jobs again; the pool is shared, and the listeners of later tests need
    // threads.
    pool.Init();
    EXPECT_EQ(uiHandle, 0u);
    ASSERT_EQ(callback.iUps, 1);
    EXPECT_NE(callback.uiUpHandle, 0u);
    EXPECT_EQ(CUdp::GetInstance().FindHandle(callback.uiUpHandle), nullptr);
    TUdpError error;
    EXPECT_FALSE(SendTo(callback.uiUpHandle, "127.0.0.1", 9, "x", 1, &error));
}

// Covers the two kinds of refusal: a malformed address on a live handle fills the error with -1
// and a text, while a closed handle returns false and writes nothing.
TEST_F(UdpListenerTest, SendToChecksTheAddressAndHandle)
{
    uint32_t uiHandle = 0;
    CRecordingUdp callback;
    Open(17, 0, &callback, uiHandle, 0, htonl(INADDR_LOOPBACK), 0);
    m_handles.push_back(uiHandle);
    const struct
    {
        const char* pszAddress;
        const char* pszText;
    } cases[] = {
        {"localhost", "Could not convert [localhost] to a valid ip-address"},
        {"1.2.3", "Could not convert [1.2.3] to a valid ip-address"},
        {"1.2.3.4x", "Could not convert [1.2.3.4x] to a valid ip-address"},
    };
    for (const auto& c : cases) {
        TUdpError error;
        EXPECT_FALSE(SendTo(uiHandle, c.pszAddress, 9, "x", 1, &error));
        EXPECT_EQ(error.iCode, -1);
        EXPECT_EQ(error.sText, c.pszText);
    }
    Close(uiHandle);
    m_handles.clear();
    // Distinct starting values, so that any write to the error would show.
    TUdpError untouched {7, "as it was"};
    EXPECT_FALSE(SendTo(uiHandle, "127.0.0.1", 9, "x", 1, &untouched));
    EXPECT_EQ(untouched.iCode, 7);
    EXPECT_EQ(untouched.sText, "as it was");
}

// The second listener asks for the port the first one holds. The 1 second limit is well below the
// 5000 ms retry wait, so the test fails if Open sits through that wait.
TEST_F(UdpListenerTest, FixedPortInUseFailsWithoutHoldingTheCaller)
{
    uint32_t uiFirst = 0;
    CRecordingUdp first;
    Open(17, 0, &first, uiFirst, 0, htonl(INADDR_LOOPBACK), 0);
    m_handles.push_back(uiFirst);
    ASSERT_EQ(first.iUps, 1);

    uint32_t uiSecond = 0;
    CRecordingUdp second;
    const auto start = std::chrono::steady_clock::now();
    Open(17, 0, &second, uiSecond, first.uiUpPort, htonl(INADDR_LOOPBACK), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // Exact without waiting: the first failure is reported inside Open and the next attempt is 5
    // seconds away.
    ASSERT_EQ(second.errors.size(), 1u);
    EXPECT_EQ(second.errors[0].iCode, static_cast<int32_t>(Zeq::Platform::WSAEADDRINUSE));
    EXPECT_EQ(second.errors[0].sText, "Could not bind socket to adapter [WSAerror:10048");
    // Closing during the wait before the next try ends the thread at once.
    Close(uiSecond);
    Close(uiFirst);
    m_handles.clear();
    // 2000 ms is shorter than the retry wait, so this passes only if closing cuts that wait short.
    EXPECT_TRUE(CUdp::GetInstance().WaitForListeners(2000));
}

// The handles are left out of m_handles on purpose: Exit alone has to stop both listeners, with no
// Close. One callback object serves both.
TEST_F(UdpListenerTest, ExitStopsBlockedListeners)
{
    CRecordingUdp callback;
    uint32_t uiHandles[2] = {};
    for (uint32_t& uiHandle : uiHandles)
        Open(17, 0, &callback, uiHandle, 0, htonl(INADDR_LOOPBACK), 0);
    EXPECT_NE(uiHandles[0], uiHandles[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // let both block in their receive
    CUdp::GetInstance().Exit();
    EXPECT_TRUE(CUdp::GetInstance().WaitForListeners(2000));
}

} // namespace
} // namespace Zeq::Ng::Connections::Udp
