/*
 * Runs the socket engine against a scripted proxy on loopback and compares the bytes on the wire
 * and the events the user receives. StartProxy comes first, as it fills the address that Start
 * hands to Init; Connect then sets off the handshake, which a proxy thread answers step by step.
 * Callback records events under m_mutex, and WaitEvents and Events read them under the same lock.
 * Once the proxy thread is joined, the test itself may use m_fdProxy. Tests without the fixture
 * check the text helpers and an immediate failure.
 */
#include "framework/net/ZeqAsyncSocks.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/net/TestLoopback.h"
#include "platform/net/AdapterList.h"
#include "platform/TickSource.h"

namespace {

using namespace Zeq::Ng::Net::Test;
using HConnection = CZeqAsyncSocket::HConnection;

// The buffer is kept as a copy, so a test can compare it long after the callback has returned.
struct TUserEvent
{
    uint32_t uiEvent;
    std::string sBuffer;
    uint32_t uiCode;
};

// One step of a scripted proxy: the bytes it must read, then what it writes
// (each string of the reply as a separate write).
struct TStep
{
    // Its length is also the number of bytes read, so a client that sends too little leaves the
    // proxy waiting, and surplus bytes fall into the next step.
    std::string sExpect;
    std::vector<std::string> replies;
};

class ZeqAsyncSocksTest : public ::testing::Test
{
protected:
    static void Callback(void* pContext, CZeqAsyncSocket*, uint32_t uiEvent, uint32_t, HConnection, void*,
        uint32_t, void*, uint32_t, const void* pBuffer, uint32_t uiLength, uint32_t, uint32_t uiCode,
        uint32_t)
    {
        auto* pSelf = static_cast<ZeqAsyncSocksTest*>(pContext);
        std::lock_guard guard(pSelf->m_mutex);
        // A null buffer is stored as an empty string, because std::string must not be built from a
        // null pointer.
        pSelf->m_events.push_back({uiEvent,
            pBuffer ? std::string(static_cast<const char*>(pBuffer), uiLength) : std::string(), uiCode});
        pSelf->m_changed.notify_all();
    }

    // Waits for at least this many events, up to five seconds. A test that allows exactly one
    // event must check the size as well.
    bool WaitEvents(size_t uiCount)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_events.size() >= uiCount; });
    }

    // Starts a proxy on loopback that plays the steps, then holds the
    // connection until the client closes it.
    void StartProxy(std::vector<TStep> steps)
    {
        uint16_t uiPort = 0;
        // The socket listens before the thread starts and before the port is known to the client,
        // so Connect cannot come too early.
        m_fdListen = ListenLoopback(uiPort);
        m_proxyAddress.sin_family = AF_INET;
        m_proxyAddress.sin_port = htons(uiPort);
        m_proxyAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The steps are moved into the lambda, because the parameter is gone once StartProxy
        // returns while the thread still plays them.
        m_proxy = std::thread([this, steps = std::move(steps)] {
            m_fdProxy = AcceptLoopback(m_fdListen);
            for (const auto& step : steps) {
                const std::string sGot = ReceiveExactly(m_fdProxy, step.sExpect.size());
                if (sGot != step.sExpect) {
                    // The thread stops at the first mismatch and leaves a text; the test notices
                    // through the missing events and prints it.
                    m_sProxyError = "expected other bytes, got " + std::to_string(sGot.size());
                    return;
                }
                for (const auto& sReply : step.replies) {
                    SendAll(m_fdProxy, sReply);
                    // A short pause between writes makes it likely that the client reads them as
                    // separate pieces.
                    std::this_thread::sleep_for(std::chrono::milliseconds(3));
                }
            }
        });
    }

    // Hands m_proxyAddress to Init as it is at this moment, so a test with a proxy must have
    // called StartProxy before.
    void Start(uint32_t uiKind, const char* pszUser = nullptr, const char* pszPassword = nullptr)
    {
        ASSERT_TRUE(m_socks.Init(uiKind, m_proxyAddress, pszUser, pszPassword, &Callback, this));
    }

    void TearDown() override
    {
        // The thread uses both descriptors, so it has to end before they are closed.
        if (m_proxy.joinable())
            m_proxy.join();
        // m_socks is declared before the mutex and the event list and is therefore destroyed after
        // them. Stopping the engine here keeps a late callback from touching members that no
        // longer exist.
        m_socks.Shutdown();
        if (m_fdProxy >= 0)
            close(m_fdProxy);
        if (m_fdListen >= 0)
            close(m_fdListen);
    }

    // Returns a copy, so that tests can index the events without holding the lock while the engine
    // may still add more.
    std::vector<TUserEvent> Events()
    {
        std::lock_guard guard(m_mutex);
        return m_events;
    }

    CZeqAsyncSocks m_socks;
    sockaddr_in m_proxyAddress {};
    int m_fdListen = -1;
    int m_fdProxy = -1;
    std::thread m_proxy;
    std::string m_sProxyError;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<TUserEvent> m_events;
};

// 127.0.0.1:5060 as the SOCKS requests carry it.
const std::string kDestination = Bytes({0x7F, 0, 0, 1});
// 5060 is 0x13C4 (19 * 256 + 196), high byte first.
const std::string kPort5060 = Bytes({0x13, 0xC4});

// The first piece holds four of the reply's eight bytes, so nothing may be reported yet. The
// second completes the reply and goes on with 0 0 0 2, 3, 'h', 'i', a frame of length 2, which
// must come out as separate data after eConnected and not as part of the answer.
TEST_F(ZeqAsyncSocksTest, Socks4TunnelAndTheBytesBehindTheAnswer)
{
    // The reply arrives in two pieces, the second followed by a frame.
    StartProxy({{Bytes({4, 1}) + kPort5060 + kDestination + Bytes({0}),
        {Bytes({0, 90, 0, 0}), Bytes({0, 0, 0, 0, 0, 0, 0, 2, 3, 'h', 'i'})}}});
    Start(CZeqAsyncSocks::eSocks4);
    HConnection h {};
    ASSERT_TRUE(m_socks.Connect("127.0.0.1", 5060, nullptr, 0, h));
    ASSERT_TRUE(WaitEvents(2)) << m_sProxyError;
    const auto events = Events();
    EXPECT_EQ(events[0].uiEvent, CZeqAsyncSocket::eConnected);
    EXPECT_EQ(events[0].sBuffer, Bytes({0, 90, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(events[1].uiEvent, CZeqAsyncSocket::eData);
    EXPECT_EQ(events[1].sBuffer, "hi");
    // After the join no other thread uses m_fdProxy, and the test can read the client's bytes
    // itself.
    m_proxy.join();
    EXPECT_EQ(ReceiveExactly(m_fdProxy, 5), Bytes({0, 0, 0, 0, 1})); // typed frames from now on
    ASSERT_TRUE(m_socks.Send(h, "x", 1));
    EXPECT_EQ(ReceiveExactly(m_fdProxy, 6), Bytes({0, 0, 0, 1, 3, 'x'}));
}

// With a bind address set for the process (a peer on its own loopback
// address), connections leave from it, straight or through a proxy.
TEST_F(ZeqAsyncSocksTest, ConnectionsLeaveFromTheBindAddressOfTheProcess)
{
    // The bind address belongs to the whole process, so a destructor changes it back even when a
    // failed ASSERT returns from the test early.
    struct TBindAddress
    {
        TBindAddress() { Zeq::Platform::Net::CAdapterList::GetInstance().SetBindAddress("127.0.0.7"); }
        ~TBindAddress() { Zeq::Platform::Net::CAdapterList::GetInstance().SetBindAddress(""); }
    } bind;
    // Nobody answers the SOCKS4 request here. The accepted socket already shows where the client
    // came from, so no handshake is needed.
    for (const uint32_t uiKind : {CZeqAsyncSocks::eNoProxy, CZeqAsyncSocks::eSocks4}) {
        uint16_t uiPort = 0;
        const int fdListen = ListenLoopback(uiPort);
        ASSERT_GE(fdListen, 0);
        m_proxyAddress.sin_family = AF_INET;
        m_proxyAddress.sin_port = htons(uiPort);
        m_proxyAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        CZeqAsyncSocks socks;
        ASSERT_TRUE(socks.Init(uiKind, m_proxyAddress, nullptr, nullptr, &Callback, this));
        HConnection h {};
        ASSERT_TRUE(socks.Connect("127.0.0.1", uiPort, nullptr, 0, h));
        const int fdAccepted = AcceptLoopback(fdListen);
        ASSERT_GE(fdAccepted, 0);
        sockaddr_in peer {};
        socklen_t uiLength = sizeof peer;
        ASSERT_EQ(getpeername(fdAccepted, reinterpret_cast<sockaddr*>(&peer), &uiLength), 0);
        EXPECT_EQ(ntohl(peer.sin_addr.s_addr), 0x7F000007u) << uiKind;
        socks.Shutdown();
        close(fdAccepted);
        close(fdListen);
    }
}

TEST_F(ZeqAsyncSocksTest, Socks4RefusalTexts)
{
    // 94 is the first code past the named ones and must fall to the default text.
    const struct
    {
        uint8_t byCode;
        const char* pszText;
    } cases[] = {
        {91, "Socks4 request rejected or failed"},
        {92, "Socks4 request rejected because SOCKS server connect connect to identd on the client"},
        {93, "Request rejected because the client program and identd report different user-ids"},
        {94, "Socks4 reports undefined error"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(CZeqAsyncSocks::GetSocks4RefusalText(c.byCode), c.pszText);

    StartProxy({{Bytes({4, 1}) + kPort5060 + kDestination + Bytes({0}), {Bytes({0, 91, 0, 0, 0, 0, 0, 0})}}});
    Start(CZeqAsyncSocks::eSocks4);
    HConnection h {};
    ASSERT_TRUE(m_socks.Connect("127.0.0.1", 5060, nullptr, 0, h));
    ASSERT_TRUE(WaitEvents(1));
    m_proxy.join();
    EXPECT_TRUE(WaitForClose(m_fdProxy)); // the refused connection is ended
    // Read only after the close was seen, so that a second report has had a chance to show up.
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u); // and its close is not reported a second time
    EXPECT_EQ(events[0].uiEvent, CZeqAsyncSocket::eConnectError);
    EXPECT_EQ(events[0].sBuffer, "Socks4 request rejected or failed");
}

// Method 2 in the greeting's answer leads through the authentication step. The last reply is cut
// after five bytes: its address type is known by then, but an IPv4 reply needs ten, so the engine
// has to wait for the rest.
TEST_F(ZeqAsyncSocksTest, Socks5WithUserAndPassword)
{
    StartProxy({
        {Bytes({5, 2, 0, 2}), {Bytes({5, 2})}},
        {Bytes({1, 4}) + "user" + Bytes({4}) + "pass", {Bytes({1, 0})}},
        {Bytes({5, 1, 0, 1}) + kDestination + kPort5060,
            {Bytes({5, 0, 0, 1, 10}), Bytes({0, 0, 1, 0x13, 0xC4})}},
    });
    Start(CZeqAsyncSocks::eSocks5, "user", "pass");
    HConnection h {};
    ASSERT_TRUE(m_socks.Connect("127.0.0.1", 5060, nullptr, 0, h));
    ASSERT_TRUE(WaitEvents(1)) << m_sProxyError;
    EXPECT_EQ(Events()[0].uiEvent, CZeqAsyncSocket::eConnected);
    // The connection becomes type 1 only in TunnelUp, so this shows that the switch from the raw
    // proxy link took place.
    EXPECT_EQ(m_socks.GetConnectionType(h), 1u);
}

// A proxy may choose user authentication although no credentials are set. The engine then sends
// both with length zero, 1 0 0, and goes on if the proxy accepts that.
TEST_F(ZeqAsyncSocksTest, Socks5EmptyCredentialsAndNoAuthentication)
{
    StartProxy({
        {Bytes({5, 2, 0, 2}), {Bytes({5, 2})}},
        {Bytes({1, 0, 0}), {Bytes({1, 0})}},
        {Bytes({5, 1, 0, 1}) + kDestination + kPort5060, {Bytes({5, 0, 0, 1, 10, 0, 0, 1, 0x13, 0xC4})}},
    });
    Start(CZeqAsyncSocks::eSocks5, "", "");
    HConnection h {};
    ASSERT_TRUE(m_socks.Connect("127.0.0.1", 5060, nullptr, 0, h));
    ASSERT_TRUE(WaitEvents(1)) << m_sProxyError;
    EXPECT_EQ(Events()[0].uiEvent, CZeqAsyncSocket::eConnected);
}

TEST_F(ZeqAsyncSocksTest, Socks5LongCredentialsAreRefused)
{
    // One byte more than a one-byte length can express.
    const std::string sLong(256, 'u');
    uint32_t uiCode = 0;
    EXPECT_FALSE(
        m_socks.Init(CZeqAsyncSocks::eSocks5, m_proxyAddress, sLong.c_str(), "p", &Callback, this, &uiCode));
    EXPECT_EQ(uiCode, CZeqAsyncSocket::eBufferTooSmall);
    // The lengths are checked before the engine is started, so a refused Init leaves nothing
    // running.
    EXPECT_FALSE(m_socks.IsInitialized());
}

TEST(ZeqAsyncSocksTexts, Socks5RefusalTexts)
{
    // States 0 and 1 give their text whatever the reply is. For state 2, the replies 0 and 9 lie
    // just outside the table of 1 to 8.
    const struct
    {
        uint32_t uiState;
        uint8_t byReply;
        const char* pszText;
    } cases[] = {
        {0, 0,
            "Socks server has a protocol failure, does not allow anonymous authentication or RFC1929 "
            "User/Password "
            "authorisation"},
        {1, 0, "Socks5 server replies User authentication failed"},
        {2, 1, "Socks5 - general SOCKS server failure"},
        {2, 2, "Socks5 - connection not allowed by ruleset"},
        {2, 3, "Socks5 - Network unreachable"},
        {2, 4, "Socks5 - Host unreachable"},
        {2, 5, "Socks5 - Connection refused"},
        {2, 6, "Socks5 - TTL expired"},
        {2, 7, "Socks5 - Command not supported"},
        {2, 8, "Socks5 - Address type not supported"},
        {2, 9, "Socks5 - Unspecified error"},
        {2, 0, "Socks5 - Unspecified error"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(CZeqAsyncSocks::GetSocks5RefusalText(c.uiState, c.byReply), c.pszText);
}

// The greeting is answered with method 0, so the connect request follows without authentication.
// Reply 5 must be reported while the proxy still holds its end open, which shows that the report
// does not depend on the proxy closing.
TEST_F(ZeqAsyncSocksTest, Socks5RefusalIsReportedAtOnceAndEndsTheConnection)
{
    // The proxy refuses and keeps its end open.
    StartProxy({
        {Bytes({5, 2, 0, 2}), {Bytes({5, 0})}},
        {Bytes({5, 1, 0, 1}) + kDestination + kPort5060, {Bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0})}},
    });
    Start(CZeqAsyncSocks::eSocks5);
    HConnection h {};
    ASSERT_TRUE(m_socks.Connect("127.0.0.1", 5060, nullptr, 0, h));
    ASSERT_TRUE(WaitEvents(1)) << m_sProxyError;
    m_proxy.join();
    EXPECT_TRUE(WaitForClose(m_fdProxy));
    const auto events = Events();
    // Exactly one event: the close that follows the refusal is swallowed.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].uiEvent, CZeqAsyncSocket::eConnectError);
    EXPECT_EQ(events[0].sBuffer, "Socks5 - Connection refused");
}

// A proxy that stops answering mid-handshake (or never answers) is given up
// after the handshake time-out, counted on the program's clock.
TEST_F(ZeqAsyncSocksTest, ASilentProxyIsReportedAfterTheHandshakeTimeOut)
{
    // Each script stops at another incomplete point: two of eight SOCKS4 bytes, three bytes of a
    // SOCKS5 connect reply that needs at least four, no HTTP answer at all, and a status line of
    // 200 without the blank line, which alone is not yet a success.
    const struct
    {
        uint32_t uiKind;
        std::vector<TStep> steps;
    } cases[] = {
        {CZeqAsyncSocks::eSocks4, {{Bytes({4, 1}) + kPort5060 + kDestination + Bytes({0}), {Bytes({0, 90})}}}},
        {CZeqAsyncSocks::eSocks5,
            {{Bytes({5, 2, 0, 2}), {Bytes({5, 0})}},
                {Bytes({5, 1, 0, 1}) + kDestination + kPort5060, {Bytes({5, 0, 0})}}}},
        {CZeqAsyncSocks::eHttps, {{"CONNECT 127.0.0.1:5060 HTTP/1.1\r\n\r\n", {}}}},
        {CZeqAsyncSocks::eHttps, {{"CONNECT 127.0.0.1:5060 HTTP/1.1\r\n\r\n", {"HTTP/1.1 200 OK\r\n"}}}},
    };
    for (const auto& c : cases) {
        // The handshake starts at tick 5000 and the clock is then moved to 35000. The difference
        // of 30000 equals the time-out, which already counts as expired.
        Zeq::Platform::CTestTickSource clock {5000};
        Zeq::Platform::CScopedTickSource clockScope {clock};
        StartProxy(c.steps);
        Start(c.uiKind);
        HConnection h {};
        ASSERT_TRUE(m_socks.Connect("127.0.0.1", 5060, nullptr, 0, h));
        m_proxy.join(); // every byte of the handshake so far was read and answered
        ASSERT_TRUE(m_sProxyError.empty()) << m_sProxyError;
        clock.Advance(CZeqAsyncSocks::kDefaultHandshakeTimeoutMs);
        ASSERT_TRUE(WaitEvents(1)) << "kind " << c.uiKind;
        EXPECT_TRUE(WaitForClose(m_fdProxy));
        const auto events = Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].uiEvent, CZeqAsyncSocket::eConnectError);
        EXPECT_EQ(events[0].sBuffer, CZeqAsyncSocks::kHandshakeTimeoutText);
        // Called by hand in each round to join the thread, stop the engine and close the sockets
        // while this round's clock still exists. The next round initializes the same engine again.
        TearDown();
        m_events.clear();
        // Both descriptors are closed by now. -1 keeps the TearDown that the framework runs at the
        // end from closing those numbers again.
        m_fdProxy = m_fdListen = -1;
    }
}

// The blank line is split between the two writes: "\r\n" ends the first and the second brings the
// other "\r\n". It is found only because the search runs over the gathered bytes. The header
// carries "user:pass" in Base64.
TEST_F(ZeqAsyncSocksTest, HttpsConnectWithBasicAuthenticationInTwoReads)
{
    StartProxy({{"CONNECT 127.0.0.1:5060 HTTP/1.1\r\nProxy-authorization: Basic dXNlcjpwYXNz\r\n\r\n",
        {"HTTP/1.1 200 Connection established\r\n", "\r\n"}}});
    Start(CZeqAsyncSocks::eHttps, "user", "pass");
    HConnection h {};
    ASSERT_TRUE(m_socks.Connect("127.0.0.1", 5060, nullptr, 0, h));
    ASSERT_TRUE(WaitEvents(1)) << m_sProxyError;
    EXPECT_EQ(Events()[0].uiEvent, CZeqAsyncSocket::eConnected);
    EXPECT_EQ(Events()[0].sBuffer, "HTTP/1.1 200 Connection established\r\n\r\n");
}

TEST_F(ZeqAsyncSocksTest, HttpsRefusalGivesTheStatusLine)
{
    // A 200 elsewhere in a refusal is no success.
    StartProxy({{"CONNECT 127.0.0.1:5060 HTTP/1.1\r\n\r\n",
        {"HTTP/1.1 407 Proxy Authentication Required\r\nVia: 1.1 proxy 200 \r\nProxy-Authenticate: "
         "Basic\r\n\r\n"}}});
    Start(CZeqAsyncSocks::eHttps);
    HConnection h {};
    ASSERT_TRUE(m_socks.Connect("127.0.0.1", 5060, nullptr, 0, h));
    ASSERT_TRUE(WaitEvents(1)) << m_sProxyError;
    EXPECT_EQ(Events()[0].uiEvent, CZeqAsyncSocket::eConnectError);
    // The text starts after the nine bytes of "HTTP/1.1 " and ends with the status line; the
    // header lines below it are left out.
    EXPECT_EQ(Events()[0].sBuffer, "407 Proxy Authentication Required");
}

TEST(ZeqAsyncSocksHttp, OnlyTheStatusLineDecidesAndARefusalTextIsCut)
{
    // Covers the edges of the status line: a 200 with nothing after it passes, while 2000 fails on
    // its fourth digit. A line that is only "HTTP/1.1" is no success and has an empty text. The
    // long line is cut to 256 bytes, which are "500 " and 252 times 'e'.
    const struct
    {
        std::string sAnswer;
        bool bSuccess;
        std::string sText;
    } cases[] = {
        {"HTTP/1.1 200 Connection established\r\n\r\n", true, "200 Connection established"},
        {"HTTP/1.0 200\r\n\r\n", true, "200"},
        {"HTTP/1.1 407 Denied\r\nVia: 1.1 a 200 b\r\n\r\n", false, "407 Denied"},
        {"HTTP/1.1 403 x 200 y\r\n\r\n", false, "403 x 200 y"},
        {"HTTP/1.1 2000 OK\r\n\r\n", false, "2000 OK"},
        {"HTTP/2.0 200 OK\r\n\r\n", false, "200 OK"},
        {"XTTP/1.1 200 OK\r\n\r\n", false, "200 OK"},
        {"HTTP/1.1\r\n 200 OK\r\n\r\n", false, ""},
        {"HTTP/1.1 500 " + std::string(20000, 'e') + "\r\n\r\n", false,
            "500 " + std::string(CZeqAsyncSocks::kMaxRefusalText - 4, 'e')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CZeqAsyncSocks::IsHttpSuccess(c.sAnswer), c.bSuccess) << c.sAnswer.substr(0, 40);
        EXPECT_EQ(CZeqAsyncSocks::RefusalText(c.sAnswer), c.sText) << c.sAnswer.substr(0, 40);
    }
}

// The proxy reads the request and closes without a word. Only the kind of event is checked, since
// the text comes from the engine's close event.
TEST_F(ZeqAsyncSocksTest, ProxyClosingMidHandshakeIsReported)
{
    StartProxy({{"CONNECT 127.0.0.1:5060 HTTP/1.1\r\n\r\n", {}}});
    Start(CZeqAsyncSocks::eHttps);
    HConnection h {};
    ASSERT_TRUE(m_socks.Connect("127.0.0.1", 5060, nullptr, 0, h));
    // The thread must be done with the socket before it is closed here.
    m_proxy.join();
    close(m_fdProxy);
    // Marks the socket as closed, so that TearDown does not close the number a second time.
    m_fdProxy = -1;
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ(Events()[0].uiEvent, CZeqAsyncSocket::eConnectError);
}

// No proxy thread runs here: the test accepts the connection itself, and TearDown closes it
// through m_fdProxy. m_proxyAddress stays zero and is not used for this kind.
TEST_F(ZeqAsyncSocksTest, DirectConnectionIsTypedAtOnce)
{
    uint16_t uiPort = 0;
    m_fdListen = ListenLoopback(uiPort);
    Start(CZeqAsyncSocks::eNoProxy);
    HConnection h {};
    ASSERT_TRUE(m_socks.Connect("127.0.0.1", uiPort, nullptr, 0, h));
    m_fdProxy = AcceptLoopback(m_fdListen);
    // The same five bytes follow a finished handshake in the SOCKS4 tunnel test; here they come
    // first, because the connection is typed from the start.
    EXPECT_EQ(ReceiveExactly(m_fdProxy, 5), Bytes({0, 0, 0, 0, 1}));
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ(Events()[0].uiEvent, CZeqAsyncSocket::eConnected);
}

TEST(ZeqAsyncSocksBase64, StandardAlphabetWithPadding)
{
    // Nine and three input bytes divide evenly into groups of three and need no padding. Two bytes
    // leave one place open, which "=" fills.
    EXPECT_EQ(CZeqAsyncSocks::Base64Encode("user:pass"), "dXNlcjpwYXNz");
    EXPECT_EQ(CZeqAsyncSocks::Base64Encode("a:b"), "YTpi");
    EXPECT_EQ(CZeqAsyncSocks::Base64Encode("ab"), "YWI=");
    EXPECT_EQ(CZeqAsyncSocks::Base64Decode("YWI="), "ab");
}

TEST(ZeqAsyncSocksConnect, UnknownHostFailsAtOnce)
{
    CZeqAsyncSocks socks;
    sockaddr_in proxy {};
    // A null callback is allowed: events are then dropped, and this test needs none, because the
    // failure comes back from Connect itself.
    ASSERT_TRUE(socks.Init(CZeqAsyncSocks::eNoProxy, proxy, nullptr, nullptr, nullptr, nullptr));
    HConnection h {};
    uint32_t uiCode = 0;
    EXPECT_FALSE(socks.Connect("", 5060, nullptr, 0, h, &uiCode));
    EXPECT_EQ(uiCode, CZeqAsyncSocket::eGetHostNameFailed);
}

} // namespace
