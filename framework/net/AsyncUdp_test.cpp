#include "framework/net/AsyncUdp.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "framework/net/TestLoopback.h"
#include "platform/WinError.h"

namespace {

using namespace Zeq::Ng::Net::Test;

// A plain UDP socket on loopback, the far end of the tests.
class CPeer
{
public:
    CPeer()
    {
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
        if (!WaitReadable(m_fd))
            return "<nothing>";
        char buffer[65536];
        const ssize_t n = recv(m_fd, buffer, sizeof(buffer), 0);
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

class AsyncUdpModes : public ::testing::TestWithParam<bool>
{
protected:
    // Echoes every datagram back to its sender and records its length.
    static void OnReceive(void* pContext, CAsyncUdp* pUdp, int iSocket, uint16_t, const sockaddr_in* pSender,
        const uint8_t* pData, uint32_t uiLength)
    {
        auto* pSelf = static_cast<AsyncUdpModes*>(pContext);
        pUdp->SendTo(iSocket, pSender, pData, uiLength);
        std::lock_guard guard(pSelf->m_mutex);
        pSelf->m_lengths.push_back(uiLength);
        pSelf->m_changed.notify_all();
    }

    bool WaitLengths(size_t uiCount)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_lengths.size() >= uiCount; });
    }

    void SetUp() override { ASSERT_TRUE(m_udp.Init(GetParam(), &OnReceive, nullptr, this, 2, 0)); }

    void TearDown() override { m_udp.Shutdown(); } // no callback runs past the test

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<uint32_t> m_lengths;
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
    EXPECT_FALSE(m_udp.CloseSocket(iSocket)); // gone
    EXPECT_TRUE(m_udp.Shutdown());
}

TEST_P(AsyncUdpModes, CloseWhileDatagramsKeepArriving)
{
    // Receives restart on the workers while the socket closes under them:
    // every one must end, none may read a closed descriptor.
    int iSocket = -1;
    uint16_t uiPort = 0;
    ASSERT_TRUE(m_udp.OpenSocket(0, iSocket, 0, 8, 17, false, &kLoopbackAddress, nullptr, nullptr, &uiPort));
    std::atomic<bool> bStop {false};
    std::thread sender([&] {
        CPeer peer;
        while (!bStop)
            peer.SendTo(uiPort, "x");
    });
    ASSERT_TRUE(WaitLengths(1));
    EXPECT_TRUE(m_udp.CloseSocket(iSocket));
    bStop = true;
    sender.join();
    EXPECT_TRUE(m_udp.Shutdown());
}

TEST_P(AsyncUdpModes, GivenPortInUseFailsAtOnce)
{
    int iFirst = -1;
    uint16_t uiPort = 0;
    ASSERT_TRUE(m_udp.OpenSocket(0, iFirst, 0, 1, 17, false, &kLoopbackAddress, nullptr, nullptr, &uiPort));
    int iSecond = 5;
    uint32_t uiCode = 0;
    uint32_t uiSystemCode = 0;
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
    EXPECT_EQ(CAsyncUdp::GetErrorText(15, 3), "Unknown error 15 with code 3");
}

TEST(AsyncUdp, NeedsInitAndRefusesSendSocketsInSyncMode)
{
    CAsyncUdp udp;
    int iSocket = 0;
    uint32_t uiCode = 0;
    EXPECT_FALSE(udp.OpenSocket(0, iSocket, 0, 1, 17, false, &kLoopbackAddress, &uiCode));
    EXPECT_EQ(uiCode, CAsyncUdp::eNotInitialized);
    EXPECT_EQ(udp.GetRandomPort(), 0);
    ASSERT_TRUE(udp.Init(true, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_FALSE(udp.Init(true, nullptr, nullptr, nullptr, 0, 0, &uiCode));
    EXPECT_EQ(uiCode, CAsyncUdp::eAlreadyInitialized);
    EXPECT_FALSE(udp.OpenSendSocket(0, iSocket, 17, false, &kLoopbackAddress, &uiCode));
    EXPECT_EQ(uiCode, CAsyncUdp::eNotInSyncMode);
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
    EXPECT_EQ(uiPort, 5060);
    uint32_t uiCode = 0;
    EXPECT_FALSE(CAsyncUdp::ResolveAddress("", 1, address, &uiCode));
    EXPECT_EQ(uiCode, CAsyncUdp::eGetHostNameFailed);
}

} // namespace
