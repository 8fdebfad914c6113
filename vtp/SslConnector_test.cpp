/*
 * Runs the connector over real loopback connections against a fake proxy that sends back the bytes
 * it gets, with certificates issued by a test authority. The connector reports to CListener, which
 * records events, texts and bytes under its own lock, while the test thread waits for the n-th
 * event or for a byte count. Calls that open, write or close are made with the framework mutex
 * held, and the guard is released before waiting, because the reports need the same mutex. The
 * last test checks only how error codes are read from texts.
 */
#include "vtp/SslConnector.h"

#include "framework/net/TestLoopback.h"
#include "platform/TestFolder.h"
#include "platform/net/AdapterList.h"
#include "platform/tls/TestCertificates.h"
#include "testing/service/FakeVtpProxy.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace Zav::Os {
namespace {

// An upper limit, not a delay: the waits end as soon as their condition holds, so the full time is
// spent only on failure.
constexpr uint32_t kSslConnectorPatienceMs = 20000;
// SetUp issues the proxy's certificate for this name and Connect asks for it by default, so the
// two match unless a test passes another name.
constexpr const char* kServiceName = "proxy.zeridarevo.test";

// Records what the connector reports and lets the test wait for it.
class CListener : public ISslConnector
{
public:
    explicit CListener(Zeq::Platform::CRecursiveMutex& mutex)
        : m_mutex(mutex)
    {
    }
    void Connected(int iHandle, int* pUserValue) override { Add("connected", iHandle, pUserValue, 0); }
    void ConnectError(int iHandle, int* pUserValue, int iCode, const std::string& sText) override
    {
        Add("connect error", iHandle, pUserValue, iCode, sText);
    }
    void Disconnected(int iHandle, int* pUserValue, int iCode, const std::string& sText) override
    {
        Add("disconnected", iHandle, pUserValue, iCode, sText);
    }
    void DataReceived(int, int*, const uint8_t* pData, unsigned uiLength) override
    {
        // This check, repeated in Add, is how every test verifies that reports arrive under the
        // framework mutex.
        EXPECT_TRUE(m_mutex.IsHeldByCurrentThread());
        std::lock_guard lock(m_lock);
        // Bytes of all handles go into one buffer, so the contents can be compared only while a
        // single connection carries data.
        received.insert(received.end(), pData, pData + uiLength);
        m_changed.notify_all();
    }

    // Waits for the n-th event (1-based) and returns it.
    std::string Event(size_t uiNumber)
    {
        std::unique_lock lock(m_lock);
        // Events are never removed, so a number keeps its meaning through the whole test, and an
        // event that came before the wait is found at once.
        m_changed.wait_for(lock, std::chrono::milliseconds(kSslConnectorPatienceMs), [&] { return events.size() >= uiNumber; });
        // On a timeout "none" makes the caller's comparison fail with a readable value instead of
        // reading past the end.
        return events.size() >= uiNumber ? events[uiNumber - 1] : "none";
    }
    bool WaitForBytes(size_t uiCount)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(
            lock, std::chrono::milliseconds(kSslConnectorPatienceMs), [&] { return received.size() >= uiCount; });
    }
    std::vector<uint8_t> Received()
    {
        std::lock_guard lock(m_lock);
        return received;
    }
    std::string Text(size_t uiNumber)
    {
        // Waits first and lets go of m_lock on return; std::mutex is not recursive, so the lock
        // below must not overlap with the one in Event.
        Event(uiNumber);
        std::lock_guard lock(m_lock);
        return texts.size() >= uiNumber ? texts[uiNumber - 1] : "";
    }

private:
    void Add(const char* pszWhat, int iHandle, const int* pUserValue, int iCode, const std::string& sText = {})
    {
        EXPECT_TRUE(m_mutex.IsHeldByCurrentThread());
        std::lock_guard lock(m_lock);
        // Handle 3 with user value 42 and code 0 is recorded as "connected 3 user 42 code 0".
        events.push_back(std::string(pszWhat) + " " + std::to_string(iHandle) + " user " + std::to_string(*pUserValue)
            + " code " + std::to_string(iCode));
        // Pushed under the same lock as the event, even when empty, so that both vectors share one
        // index.
        texts.push_back(sText);
        m_changed.notify_all();
    }

    Zeq::Platform::CRecursiveMutex& m_mutex;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> events;
    std::vector<std::string> texts;
    std::vector<uint8_t> received;
};

// Looks until bDone holds or the time is up.
bool WaitUntil(const std::function<bool()>& bDone, int iTimeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(iTimeoutMs);
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0.
    while (!bDone()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A stand-in with the "proxy" certificate of the authority.
void StartStandIn(Zeq::Testing::CFakeVtpProxy& proxy, Zeq::Platform::Tls::Test::CTestAuthority& authority,
    bool bRawEcho = false)
{
    Zeq::Testing::CFakeVtpProxy::TSettings settings;
    settings.sCertificateFile = authority.Path("proxy.crt");
    settings.sKeyFile = authority.Path("proxy.key");
    settings.bRawEcho = bRawEcho;
    std::string sError;
    // ASSERT_TRUE returns from the function without a value, which is why this helper is void.
    ASSERT_TRUE(proxy.Start(settings, sError)) << sError;
}

class SslConnectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        authority.Issue("proxy", kServiceName);
        StartStandIn(proxy, authority, true);
        std::string sError;
        Zeq::Platform::Tls::TTlsSettings tls;
        tls.sCaFile = authority.CaFile();
        ASSERT_TRUE(connector.Init(mutex, tls, sError)) << sError;
    }
    void TearDown() override
    {
        // The connector stops first, so no report is under way when the proxy, the listener and
        // the mutex go.
        connector.Shutdown();
        proxy.Stop();
    }
    // Port 0 stands for the fixture's own proxy.
    int Connect(const std::string& sServiceName = kServiceName, uint16_t uiPort = 0)
    {
        int iHandle = 0;
        std::string sError;
        // Held until return, so the outcome cannot be reported from another thread before iHandle
        // is filled in.
        const Zeq::Platform::CRecursiveMutexGuard guard(mutex);
        EXPECT_TRUE(connector.Connect(
            "127.0.0.2", uiPort != 0 ? uiPort : proxy.GetPort(), sServiceName, 42, &iHandle, &sError, &listener))
            << sError;
        return iHandle;
    }

    Zeq::Platform::CTestFolder folder;
    Zeq::Platform::Tls::Test::CTestAuthority authority {folder.Path()};
    Zeq::Testing::CFakeVtpProxy proxy;
    Zeq::Platform::CRecursiveMutex mutex;
    CListener listener {mutex};
    // Declared last and therefore destroyed first, while the mutex and listener it points to still
    // exist.
    CSslConnector connector;
};

// With a bind address set for the process (a peer on its own loopback
// address), the connection to the proxy leaves from it.
TEST_F(SslConnectorTest, ConnectionsLeaveFromTheBindAddressOfTheProcess)
{
    // The destructor clears the process-wide address even when an ASSERT leaves the test early, so
    // later tests are not affected.
    struct TBindAddress
    {
        TBindAddress() { Zeq::Platform::Net::CAdapterList::GetInstance().SetBindAddress("127.0.0.7"); }
        ~TBindAddress() { Zeq::Platform::Net::CAdapterList::GetInstance().SetBindAddress(""); }
    } bind;
    uint16_t uiPort = 0;
    const int fdListen = Zeq::Ng::Net::Test::ListenLoopback(uiPort);
    ASSERT_GE(fdListen, 0);
    {
        int iHandle = 0;
        std::string sError;
        const Zeq::Platform::CRecursiveMutexGuard guard(mutex);
        ASSERT_TRUE(connector.Connect("127.0.0.1", uiPort, kServiceName, 42, &iHandle, &sError, &listener)) << sError;
    }
    const int fdAccepted = Zeq::Ng::Net::Test::AcceptLoopback(fdListen);
    ASSERT_GE(fdAccepted, 0);
    sockaddr_in peer {};
    socklen_t uiLength = sizeof peer;
    ASSERT_EQ(getpeername(fdAccepted, reinterpret_cast<sockaddr*>(&peer), &uiLength), 0);
    EXPECT_EQ(ntohl(peer.sin_addr.s_addr), 0x7F000007u);
    close(fdAccepted);
    close(fdListen);
}

TEST_F(SslConnectorTest, AMegabyteTravelsBothWaysIntact)
{
    const int iHandle = Connect();
    ASSERT_EQ(listener.Event(1), "connected " + std::to_string(iHandle) + " user 42 code 0");
    std::vector<uint8_t> data(1024 * 1024);
    for (size_t i = 0; i < data.size(); ++i) {
        // The product alone repeats every 256 bytes; the shifted term adds 1 for each 4096 bytes,
        // so byte 0 is 0 but byte 4096 is 1. The pattern repeats only after 1 MiB, and a lost or
        // swapped block shows up.
        data[i] = static_cast<uint8_t>(i * 131 + (i >> 12));
    }
    std::string sError;
    {
        const Zeq::Platform::CRecursiveMutexGuard guard(mutex);
        // The megabyte goes out as 16 writes of 65536 bytes, all under one hold of the mutex, so
        // echoed data is reported only afterwards.
        for (size_t uiOffset = 0; uiOffset < data.size(); uiOffset += 65536) {
            ASSERT_TRUE(connector.Write(iHandle, data.data() + uiOffset, 65536, &sError)) << sError;
        }
    }
    ASSERT_TRUE(listener.WaitForBytes(data.size()));
    EXPECT_TRUE(listener.Received() == data);

    // The proxy's close ends the established connection.
    proxy.DropConnections();
    // rfind from position 0 is a prefix test; the code that follows the user value is left open.
    EXPECT_EQ(listener.Event(2).rfind("disconnected " + std::to_string(iHandle) + " user 42", 0), 0u);
}

// What the proxy does not read waits in the client and is counted there
// until it goes out.
TEST_F(SslConnectorTest, BytesTheProxyDoesNotTakeAreCountedUntilTheyGo)
{
    const int iHandle = Connect();
    ASSERT_EQ(listener.Event(1).rfind("connected", 0), 0u);
    // Reading stops only after the connected event, since the handshake needs the proxy to read.
    proxy.SetReading(false);
    // More than the system's buffers on both ends can hold.
    const size_t uiSystemBuffers = Zeq::Ng::Net::Test::MaxTcpBufferBytes();
    std::vector<uint8_t> data(uiSystemBuffers + 4 * 1024 * 1024);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 131 + (i >> 12));
    }
    std::string sError;
    {
        const Zeq::Platform::CRecursiveMutexGuard guard(mutex);
        for (size_t uiOffset = 0; uiOffset < data.size(); uiOffset += 65536) {
            ASSERT_TRUE(connector.Write(iHandle, data.data() + uiOffset, 65536, &sError)) << sError;
        }
    }
    // The system can hold at most uiSystemBuffers, and one kReadSize is allowed on top, so at
    // least 4 MiB less kReadSize must still be counted.
    EXPECT_GE(connector.GetUnsentBytes(iHandle), data.size() - uiSystemBuffers - CZeqAsyncSocket::kReadSize);
    EXPECT_EQ(connector.GetUnsentBytes(iHandle + 1), 0u);

    proxy.SetReading(true);
    ASSERT_TRUE(listener.WaitForBytes(data.size()));
    EXPECT_TRUE(listener.Received() == data);
    // Polled, because the listener has no event for the count reaching zero.
    EXPECT_TRUE(WaitUntil([&] { return connector.GetUnsentBytes(iHandle) == 0; }, 20000))
        << connector.GetUnsentBytes(iHandle) << " bytes still counted";
}

TEST_F(SslConnectorTest, OurCloseEndsTheConnection)
{
    const int iHandle = Connect();
    ASSERT_EQ(listener.Event(1).rfind("connected", 0), 0u);
    std::string sError;
    {
        const Zeq::Platform::CRecursiveMutexGuard guard(mutex);
        ASSERT_TRUE(connector.Disconnect(iHandle, &sError)) << sError;
    }
    // The guard above has ended by now; holding it here would keep the disconnected report waiting
    // until the timeout.
    EXPECT_EQ(listener.Event(2).rfind("disconnected", 0), 0u);
    {
        const Zeq::Platform::CRecursiveMutexGuard guard(mutex);
        const uint8_t byte = 1;
        // Once the end has been reported, the handle no longer accepts data.
        EXPECT_FALSE(connector.Write(iHandle, &byte, 1, &sError));
    }
}

TEST_F(SslConnectorTest, FailuresBeforeTheHandshakeEndAreConnectErrors)
{
    // A certificate for another name.
    Connect("other.zeridarevo.test");
    EXPECT_EQ(listener.Event(1).rfind("connect error", 0), 0u);
    EXPECT_NE(listener.Text(1).find("TLS handshake failed"), std::string::npos) << listener.Text(1);

    // The proxy drops the connection in the middle of the handshake.
    proxy.SetCloseDuringHandshake(true);
    Connect();
    // Numbers run on across connections: this second attempt is event 2, and the one to the closed
    // port is event 3.
    EXPECT_EQ(listener.Event(2).rfind("connect error", 0), 0u);
    proxy.SetCloseDuringHandshake(false);

    // Nothing listens on the port.
    Zeq::Testing::CFakeVtpProxy stopped;
    StartStandIn(stopped, authority);
    const uint16_t uiClosedPort = stopped.GetPort();
    stopped.Stop();
    Connect(kServiceName, uiClosedPort);
    EXPECT_EQ(listener.Event(3).find("connect error"), 0u);
    // ParseErrorCode took 10061 from the end of the error text; it is the code for a refused
    // connection.
    EXPECT_NE(listener.Event(3).find("code 10061"), std::string::npos) << listener.Event(3);
}

TEST_F(SslConnectorTest, AServerOfAnotherAuthorityIsRefused)
{
    Zeq::Platform::CTestFolder otherFolder;
    Zeq::Platform::Tls::Test::CTestAuthority other(otherFolder.Path(), "Other CA");
    // The name is the right one, so the issuer is the only thing left to refuse.
    other.Issue("proxy", kServiceName);
    Zeq::Testing::CFakeVtpProxy impostor;
    StartStandIn(impostor, other);
    Connect(kServiceName, impostor.GetPort());
    EXPECT_EQ(listener.Event(1).rfind("connect error", 0), 0u);
    EXPECT_NE(listener.Text(1).find("certificate"), std::string::npos) << listener.Text(1);
    impostor.Stop();
}

TEST_F(SslConnectorTest, ConnectAndWriteOutsideTheirTime)
{
    CSslConnector idle;
    int iHandle = 0;
    std::string sError;
    const Zeq::Platform::CRecursiveMutexGuard guard(mutex);
    // Without Init the call fails before it reaches the socket, and the fixed text comes back
    // through sError.
    EXPECT_FALSE(idle.Connect("127.0.0.2", proxy.GetPort(), kServiceName, 1, &iHandle, &sError, &listener));
    EXPECT_EQ(sError, "Can not connect because I'm not initialized");
    const uint8_t byte = 1;
    // This connector is running, so here it is the handle, one that no Connect returned, that
    // makes the write fail.
    EXPECT_FALSE(connector.Write(12345, &byte, 1, &sError));
}

TEST(ZeqAsyncTLSSocket, ErrorCodesFromEngineTexts)
{
    // Finding "error : " is not enough: the third text holds a number but lacks the words before
    // it and gives -1, while the last has the marker and no digits.
    const struct {
        const char* pszText;
        int iCode;
    } cases[] = {
        {"::StartConnection - ConnectEx failed with error : 10061", 10061},
        {"::StartConnection - ConnectEx failed with error : 995", 995},
        {"error : 10061", -1},
        {"Closed by remote host", -1},
        {"", -1},
        {"x error : ", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CZeqAsyncTLSSocket::ParseErrorCode(c.pszText), c.iCode) << c.pszText;
    }
}

} // namespace
} // namespace Zav::Os
