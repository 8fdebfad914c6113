/*
 * Drives the configured connections end to end on loopback, with a real TCP engine, an application
 * object that records what it hears and a status sender that records reports. Apart from the test
 * of an entry added later, the connection tests write entries to the configuration store, call
 * Init to load them, then Register to start them. Callbacks arrive on engine threads, so the tests
 * wait for a total number of events before they compare. Objects local to a test must outlive the
 * callbacks, which is why some tests stop the connections or the engine themselves. The last test
 * checks the settings class alone, without an engine.
 */
#include "framework/config/ConfiguredConnection.h"

#include "framework/config/ConfigurationStore.h"
#include "framework/config/ConfigurationTesting.h"
#include "framework/core/FrameworkLock.h"
#include "framework/net/SslLayer.h"
#include "framework/net/TestLoopback.h"
#include "framework/net/TestTlsServer.h"
#include "platform/TestFolder.h"
#include "platform/tls/TestCertificates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

namespace Zeq::Ng::Connections {
namespace {

using Configuration::CConfigurationStore;
using Configuration::CConfigurationValue;
using Synchronization::CFrameworkLock;

// Spells out the root that SetUp gives the store with "pc", "app" and "0"; change both together,
// or the entries written here lie outside that root.
const std::string kSystem = "\\machines\\pc\\app\\0\\system\\";

// Flattens each report to "name code type", such as "off 1771 Error", so that tests can compare
// whole lists of plain strings.
class CRecordingStatus : public IConfiguredStatusSender
{
public:
    void SendStatusMessage(CStatusMessage& message, const char*, int32_t, int32_t) override
    {
        // Field 1416 must be present in every report and hold zero-terminated text, because it is
        // used without a length.
        const auto* pName = message.FindField(1416);
        reports.push_back(std::string(reinterpret_cast<const char*>(pName->Value.data())) + " "
            + std::to_string(message.Code) + " " + CStatusMessage::GetStatusTypeName(message.StatusType));
    }
    std::vector<std::string> reports;
};

// What the application heard: what happened (with the name or the data),
// on which connection, and the value the application gave that connection.
using TEvent = std::tuple<std::string, uint32_t, uintptr_t>;

// The application: records what it hears, on the engine's threads.
class CUser : public IConfigurationConnection
{
public:
    // Gives each connection the next number, starting at 1, so a later event shows whether the
    // value came back with the right connection. The value is set before the event is stored, so
    // the event carries it too.
    void OnConnected(uint32_t uiConnection, const std::string& sName, const std::string&, uint32_t, bool,
        uintptr_t& uiUserValue) override
    {
        std::lock_guard lock(m_mutex);
        uiUserValue = ++m_uiNextValue;
        Add({"connected " + sName, uiConnection, uiUserValue});
    }
    void OnClosed(uintptr_t uiUserValue, uint32_t uiConnection, const std::string& sName, const std::string&,
        uint32_t, bool) override
    {
        std::lock_guard lock(m_mutex);
        Add({"closed " + sName, uiConnection, uiUserValue});
    }
    void OnData(uintptr_t uiUserValue, uint32_t uiConnection, const std::string&, const std::string&,
        uint32_t, bool, const uint8_t* pData, uint32_t uiLength) override
    {
        std::lock_guard lock(m_mutex);
        // The bytes have no terminator, so the text is built from pointer and length.
        Add({"data " + std::string(reinterpret_cast<const char*>(pData), uiLength), uiConnection,
            uiUserValue});
    }

    // Counts all events since the object was made, not new ones: a test that waited for 2 connects
    // waits for 3 to see one message more. Returns false after 10 seconds. Events that arrived
    // before the call count as well.
    bool WaitFor(size_t n)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_events.size() >= n; });
    }
    // Returns a copy, so the caller can walk through it while engine threads go on adding.
    std::vector<TEvent> Events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    // The caller must hold m_mutex; locking it here again would deadlock, as the mutex is not
    // recursive.
    void Add(TEvent event)
    {
        m_events.push_back(std::move(event));
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<TEvent> m_events;
    uintptr_t m_uiNextValue = 0;
};

class CTlsServer;

class ConfiguredConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.Init(nullptr, CAsyncTcp64::kDefaultKeepAliveMs, 1, false, false, nullptr));
        CFrameworkLock lock;
        CConfigurationStore::GetInstance().SetRoot("pc", "app", "0");
    }
    void TearDown() override
    {
        // The connections go first because they work on the engine by reference. Some tests have
        // already made one or both of these calls, so both must bear being repeated.
        connection.Exit();
        engine.Shutdown();
        // The links and servers entered here must not reach a later test.
        Configuration::CConfigurationTesting::Reset();
    }
    // sKey is relative to kSystem. The tests call this before Init, which is what reads the
    // sections.
    static void Entry(const std::string& sKey, const std::string& sName, const std::string& sAddress,
        int32_t iPort, int32_t iDisable = 0)
    {
        CConfigurationStore& store = CConfigurationStore::GetInstance();
        store.SetValue(kSystem + sKey, "name", CConfigurationValue(sName));
        store.SetValue(kSystem + sKey, "address", CConfigurationValue(sAddress));
        store.SetValue(kSystem + sKey, "portnr", CConfigurationValue(iPort));
        store.SetValue(kSystem + sKey, "disable", CConfigurationValue(iDisable));
    }
    // The TLS layers serve a certificate for sHost and trust its authority;
    // the server listens on a loopback port of the engine, and link "t1"
    // ("secure") goes to it as a verified TLS link checking sCertificateName
    // (empty: the address).
    void StartTlsLink(Platform::Tls::Test::CTestAuthority& authority, const std::string& sHost, CTlsServer& server,
        const std::string& sCertificateName, uint32_t& uiPort);
    // An entry needs its port number before its server exists. Listening briefly finds a free
    // port, and closing the socket again lets the configured server bind it.
    static uint16_t FreePort()
    {
        uint16_t uiPort = 0;
        const int fd = Net::Test::ListenLoopback(uiPort);
        close(fd);
        return uiPort;
    }

    // The engine and the status recorder stand before the connection object, which keeps
    // references to them; members are destroyed in reverse order, so it goes first.
    CAsyncTcp64 engine;
    CRecordingStatus status;
    CConfigurationConnection connection {engine, &status};
};

TEST_F(ConfiguredConnectionTest, ServerAndLinkOfOneNameComeUpOnLoopback)
{
    const uint16_t uiPort = FreePort();
    Entry("connections\\tcp\\server\\s1", "echo", "", uiPort);
    Entry("connections\\tcp\\links\\l1", "echo", "127.0.0.1", uiPort);
    ASSERT_TRUE(connection.Init());
    CUser user;
    EXPECT_TRUE(connection.Register("echo", &user));
    // One connect is the link's and one the server's accepted connection: both entries bear the
    // name "echo", so the same user hears both.
    ASSERT_TRUE(user.WaitFor(2));
    // Both connections came up, each with a value of its own, in either order.
    std::map<uint32_t, uintptr_t> values;
    std::set<uintptr_t> distinctValues;
    for (const auto& [sWhat, uiConnection, uiValue] : user.Events()) {
        EXPECT_EQ(sWhat, "connected echo");
        values[uiConnection] = uiValue;
        distinctValues.insert(uiValue);
    }
    // Two keys show that the events were for different connections; a repeated handle would have
    // overwritten its own entry.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(distinctValues.size(), 2u);
    // The link's connection is the one its row names; the other one is the server's accepted one.
    const TConfiguredLink* pLink = connection.FindRow("echo", "127.0.0.1", uiPort);
    ASSERT_NE(pLink, nullptr);
    EXPECT_EQ(pLink->uiState, TConfiguredLink::eConnected);
    const uint32_t uiLink = pLink->uiHandle;
    ASSERT_EQ(values.count(uiLink), 1u);
    // The map holds two sorted handles, so the one that is not the link's is either first or last.
    // With handles 4 and 7 and the link on 4, the last key, 7, is the accepted one.
    const uint32_t uiAccepted
        = values.begin()->first == uiLink ? values.rbegin()->first : values.begin()->first;

    const std::string sHello = "hello";
    CAsyncTcp64Error error;
    ASSERT_TRUE(connection.Send(uiLink, reinterpret_cast<const uint8_t*>(sHello.data()),
        static_cast<uint32_t>(sHello.size()), &error));
    ASSERT_TRUE(user.WaitFor(3));
    // Sent on the link, the text surfaces on the accepted connection, with that connection's user
    // value.
    EXPECT_EQ(user.Events()[2], TEvent("data hello", uiAccepted, values[uiAccepted]));
    // Lies above both live handles, so neither the inbound nor the outbound side owns it and Send
    // must refuse it.
    const uint32_t uiUnknown = std::max(uiLink, uiAccepted) + 1000;
    EXPECT_FALSE(connection.Send(uiUnknown, reinterpret_cast<const uint8_t*>(sHello.data()), 1, &error));
    EXPECT_EQ(error.GetCode(), static_cast<uint32_t>(CAsyncTcp64Error::eInvalidHandle));

    // Each connection is reported closed with its own value.
    EXPECT_TRUE(connection.Unregister("echo", true, true, true));
    // Three earlier events plus one close for each end.
    ASSERT_TRUE(user.WaitFor(5));
    std::vector<TEvent> events = user.Events();
    // The two closes may come in either order, so the events from index 3 on are sorted, as is the
    // expected list.
    std::sort(events.begin() + 3, events.end());
    std::vector<TEvent> expected {
        {"closed echo", uiLink, values[uiLink]}, {"closed echo", uiAccepted, values[uiAccepted]}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(std::vector<TEvent>(events.begin() + 3, events.end()), expected);
    EXPECT_NE(std::find(status.reports.begin(), status.reports.end(), "echo 1390 Ok"), status.reports.end());
}

TEST_F(ConfiguredConnectionTest, DisabledEntryIsReportedAndNeverStarted)
{
    Entry("connections\\tcp\\links\\l2", "off", "127.0.0.1", 1, 1);
    ASSERT_TRUE(connection.Init());
    CUser user;
    EXPECT_FALSE(connection.Register("off", &user));
    EXPECT_FALSE(connection.Register("nothing", &user));
    // The whole list is compared: the disabled entry yields two reports in this order, and the
    // unknown name "nothing" adds none.
    EXPECT_EQ(status.reports, (std::vector<std::string> {"off 1390 Ok", "off 1771 Error"}));
    // The entry still has a row, but an idle one with handle 0, so no connection attempt was made
    // for it.
    const TConfiguredLink* pRow = connection.FindRow("off", "127.0.0.1", 1);
    ASSERT_NE(pRow, nullptr);
    EXPECT_EQ(pRow->uiState, TConfiguredLink::eIdle);
    EXPECT_EQ(pRow->uiHandle, 0u);
}

TEST_F(ConfiguredConnectionTest, EntryAddedLaterStartsForARegisteredName)
{
    ASSERT_TRUE(connection.Init());
    CUser user;
    // False means only that nothing was started; the registration is kept, and the entry added
    // below relies on it.
    EXPECT_FALSE(connection.Register("late", &user));
    const uint16_t uiPort = FreePort();
    {
        // The push service calls in with the framework lock held, so the test takes it before
        // standing in for that service.
        CFrameworkLock lock;
        CConfiguredLinkSettings settings(true);
        settings.Reset();
        settings.SetString("Name", "late");
        settings.SetInteger("PortNr", uiPort);
        ASSERT_TRUE(settings.Finish(kSystem + "connections\\tcp\\server\\s9"));
        // A null old record marks the entry as new.
        connection.IPushServiceSetChange(0, kSystem + "connections\\tcp\\server\\s9", nullptr, settings);
    }
    const TConfiguredLink* pRow = connection.FindRow("late", "", uiPort);
    ASSERT_NE(pRow, nullptr);
    // A server counts as connected as soon as it listens; no client has come yet.
    EXPECT_EQ(pRow->uiState, TConfiguredLink::eConnected);
    // It listens on loopback only.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uiPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The operating system completes the connect from the listen queue, so success shows an open
    // port even if the engine has not yet accepted.
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    close(fd);
    // The user hears nothing more once the connections are gone.
    connection.Exit();
}

// A TLS server on loopback that answers every message with "pong".
class CTlsServer final : public IAsyncTcp64Server, public IAsyncTcp64Client, public _Private::Ssl::ISsl
{
public:
    explicit CTlsServer(CAsyncTcp64& engine)
        : m_engine(engine)
    {
    }
    // Attaches this object first, so that the connection's data and close come here, then creates
    // the TLS layer. From there encrypted bytes pass through RxData to OnData, and the answer
    // through TxData and OnTransmit back to the engine.
    void IAsyncTcp64ServerAccepted(uint32_t, uint32_t, uint32_t uiConnection) override
    {
        m_engine.AttachClient(uiConnection, this, 0, nullptr);
        _Private::Ssl::SslServerLayer::GetInstance().CreateInstance(uiConnection, this, m_uiLayer, true);
    }
    void IAsyncTcp64ClientClosed(uint32_t, uint32_t, const char*, uint32_t, const CAsyncTcp64Error&) override
    {
        _Private::Ssl::SslServerLayer::GetInstance().DestroyInstance(m_uiLayer);
    }
    void IAsyncTcp64ClientSendBufferNotification(uint32_t, uint32_t, uint32_t, uint32_t) override { }
    void IAsyncTcp64ClientData(uint32_t, uint32_t, const uint8_t* pData, uint32_t uiLength) override
    {
        _Private::Ssl::SslServerLayer::GetInstance().RxData(m_uiLayer, pData, uiLength);
    }
    void OnData(uint32_t uiLayer, uint32_t, const uint8_t* pData, uint32_t uiLength) override
    {
        {
            // The lock covers the list alone and is released before TxData, since the layer calls
            // back into this object.
            std::lock_guard lock(m_mutex);
            received.emplace_back(reinterpret_cast<const char*>(pData), uiLength);
        }
        std::string sError;
        const std::string sPong = "pong";
        _Private::Ssl::SslServerLayer::GetInstance().TxData(
            uiLayer, nullptr, reinterpret_cast<const uint8_t*>(sPong.data()), 4, sError);
    }
    bool OnTransmit(uint32_t, uint32_t uiConnection, CAsyncTcp64Error* pError, const uint8_t* pData,
        uint32_t uiLength) override
    {
        return m_engine.Send(uiConnection, pData, uiLength, nullptr, pError);
    }
    void OnFailed(uint32_t, uint32_t uiConnection) override
    {
        {
            // Counted under the lock, so a failure that comes before WaitForFailure starts waiting
            // is still seen.
            std::lock_guard lock(m_mutex);
            ++m_uiFailed;
        }
        m_failed.notify_all();
        m_engine.CloseConnection(uiConnection, nullptr);
    }
    // Waits until a handshake with the server failed.
    bool WaitForFailure()
    {
        std::unique_lock lock(m_mutex);
        return m_failed.wait_for(lock, std::chrono::seconds(10), [&] { return m_uiFailed > 0; });
    }
    void OnEstablished(uint32_t, uint32_t) override { }

    std::vector<std::string> Received()
    {
        std::lock_guard lock(m_mutex);
        return received;
    }

private:
    CAsyncTcp64& m_engine;
    // Holds a single layer, so the server serves one connection at a time.
    uint32_t m_uiLayer = 0;
    std::mutex m_mutex;
    std::condition_variable m_failed;
    size_t m_uiFailed = 0;
    std::vector<std::string> received;
};

// Callers pass uiPort as 0 and get back the port the engine chose, which the entry then needs. A
// failed ASSERT leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
void ConfiguredConnectionTest::StartTlsLink(Platform::Tls::Test::CTestAuthority& authority,
    const std::string& sHost, CTlsServer& server, const std::string& sCertificateName, uint32_t& uiPort)
{
    Platform::Tls::TTlsSettings clientTls;
    ASSERT_TRUE(Net::Test::ServeTestCertificate(authority, sHost, clientTls));
    std::string sError;
    ASSERT_TRUE(_Private::Ssl::SslClientLayer::GetInstance().Configure(clientTls, sError)) << sError;
    uint32_t uiListening = 0;
    const uint32_t uiLoopback = htonl(INADDR_LOOPBACK);
    ASSERT_TRUE(engine.StartServer(
        &server, 0, 0, uiListening, CAsyncTcp64::eCT_RAW, false, &uiLoopback, &uiPort, nullptr, 0, 0));
    Entry("connections\\tcp\\links\\t1", "secure", "127.0.0.1", static_cast<int32_t>(uiPort));
    CConfigurationStore& store = CConfigurationStore::GetInstance();
    // Type 3 is what makes a link use TLS; type 2 maps to the same engine type but without it.
    store.SetValue(kSystem + "connections\\tcp\\links\\t1", "connectiontype", CConfigurationValue(3));
    store.SetValue(kSystem + "connections\\tcp\\links\\t1", "ssl_certificatename",
        CConfigurationValue(sCertificateName));
    store.SetValue(
        kSystem + "connections\\tcp\\links\\t1", "ssl_verifyservercertificate", CConfigurationValue(1));
}

TEST_F(ConfiguredConnectionTest, TlsLinkIsReportedAfterItsHandshake)
{
    Platform::CTestFolder folder;
    Platform::Tls::Test::CTestAuthority authority(folder.Path());
    CTlsServer server(engine);
    uint32_t uiPort = 0;
    ASSERT_NO_FATAL_FAILURE(StartTlsLink(authority, "localhost", server, "localhost", uiPort));
    ASSERT_TRUE(connection.Init());
    CUser user;
    EXPECT_TRUE(connection.Register("secure", &user));
    ASSERT_TRUE(user.WaitFor(1));
    const TConfiguredLink* pLink = connection.FindRow("secure", "127.0.0.1", uiPort);
    ASSERT_NE(pLink, nullptr);
    const uintptr_t uiValue = std::get<2>(user.Events()[0]);
    EXPECT_EQ(user.Events()[0], TEvent("connected secure", pLink->uiHandle, uiValue));
    const std::string sPing = "ping";
    CAsyncTcp64Error error;
    ASSERT_TRUE(connection.Send(pLink->uiHandle, reinterpret_cast<const uint8_t*>(sPing.data()), 4, &error));
    ASSERT_TRUE(user.WaitFor(2));
    EXPECT_EQ(user.Events()[1], TEvent("data pong", pLink->uiHandle, uiValue));
    // Exactly one message, already decrypted, reached the server.
    EXPECT_EQ(server.Received(), std::vector<std::string> {"ping"});
    connection.Exit();
    // No callback may reach the server once it is gone.
    engine.Shutdown();
    // The layer is one instance shared by the tests, so it is closed here, once the engine can no
    // longer call into it.
    _Private::Ssl::SslServerLayer::GetInstance().Exit();
}

// A TLS link without a certificate name checks the address it connects to:
// a certificate for another host, even from a trusted authority, is refused.
TEST_F(ConfiguredConnectionTest, TlsLinkWithoutACertificateNameChecksTheAddress)
{
    for (const char* pszCertificateHost : {"other.example", "127.0.0.1"}) {
        const bool bAccepted = std::string(pszCertificateHost) == "127.0.0.1";
        Platform::CTestFolder folder;
        Platform::Tls::Test::CTestAuthority authority(folder.Path());
        CTlsServer server(engine);
        uint32_t uiPort = 0;
        ASSERT_NO_FATAL_FAILURE(StartTlsLink(authority, pszCertificateHost, server, "", uiPort));
        ASSERT_TRUE(connection.Init());
        CUser user;
        // True in both rounds: Register tells that the entry was started, not that the handshake
        // succeeded.
        EXPECT_TRUE(connection.Register("secure", &user));
        if (bAccepted) {
            ASSERT_TRUE(user.WaitFor(1));
            EXPECT_EQ(std::get<0>(user.Events()[0]), "connected secure");
        } else {
            // A missing event cannot be waited for, so the refusal is awaited at the server, and
            // then the user's events are checked.
            ASSERT_TRUE(server.WaitForFailure());
            for (const TEvent& event : user.Events())
                EXPECT_NE(std::get<0>(event), "connected secure");
        }
        connection.Exit();
        engine.Shutdown();
        _Private::Ssl::SslServerLayer::GetInstance().Exit();
        // The next round, or TearDown, needs a running engine again. Entry "t1" stays in the
        // store, and the next round overwrites it with its own port.
        ASSERT_TRUE(engine.Init(nullptr, CAsyncTcp64::kDefaultKeepAliveMs, 1, false, false, nullptr));
    }
}

TEST(ConfiguredLinkSettings, ConnectionTypesBySide)
{
    // Each case is the configured type, then the engine type for a server and for a link. Only
    // type 0 differs by side, 0 against 1; the unlisted type 9 ends up like 4.
    const std::tuple<int32_t, uint32_t, uint32_t> cases[]
        = {{0, 0, 1}, {1, 2, 2}, {2, 3, 3}, {3, 3, 3}, {4, 1, 1}, {9, 1, 1}};
    for (const auto& [iType, uiServer, uiLink] : cases) {
        CConfiguredLinkSettings server(true);
        CConfiguredLinkSettings link(false);
        server.iConnectionType = iType;
        link.iConnectionType = iType;
        EXPECT_EQ(server.GetEngineConnectionType(), uiServer) << iType;
        EXPECT_EQ(link.GetEngineConnectionType(), uiLink) << iType;
        EXPECT_EQ(link.GetClientTls().bTls, iType == 3);
    }
    // A link must name its address; a server need not.
    CConfiguredLinkSettings link(false);
    // Reset comes before the fields and Finish after them; Finish returns false here because no
    // address was set.
    link.Reset();
    link.SetString("Name", "x");
    link.SetInteger("PortNr", 1);
    EXPECT_FALSE(link.Finish("k"));
    CConfiguredLinkSettings server(true);
    server.Reset();
    server.SetString("Name", "x");
    server.SetInteger("PortNr", 1);
    EXPECT_TRUE(server.Finish("k"));
    // Neither limit was set, so these are the defaults, the same as in TConfiguredLink.
    EXPECT_EQ(server.iMaxAcceptSockets, 15);
    EXPECT_EQ(server.iMinAcceptSockets, 10);
}

} // namespace
} // namespace Zeq::Ng::Connections
