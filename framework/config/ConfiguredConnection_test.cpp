#include "framework/config/ConfiguredConnection.h"

#include "framework/config/ConfigurationStore.h"
#include "framework/core/FrameworkLock.h"
#include "framework/net/SslLayer.h"
#include "framework/net/TestLoopback.h"
#include "platform/TestFolder.h"
#include "platform/tls/TestCertificates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Zeq::Ng::Connections {
namespace {

using Configuration::CConfigurationStore;
using Configuration::CConfigurationValue;
using Synchronization::CFrameworkLock;

const std::string kSystem = "\\machines\\pc\\app\\0\\system\\";

class CRecordingStatus : public IConfiguredStatusSender
{
public:
    void SendStatusMessage(CStatusMessage& message, const char*, int32_t, int32_t) override
    {
        const auto* pName = message.FindField(1416);
        reports.push_back(std::string(reinterpret_cast<const char*>(pName->Value.data())) + " "
            + std::to_string(message.Code) + " " + CStatusMessage::GetStatusTypeName(message.StatusType));
    }
    std::vector<std::string> reports;
};

// The application: records what it hears, on the engine's threads.
class CUser : public IConfigurationConnection
{
public:
    void OnConnected(uint32_t uiConnection, const std::string& sName, const std::string&, uint32_t, bool,
        uintptr_t& uiUserValue) override
    {
        uiUserValue = ++uiNextValue;
        Add("connected " + sName + " " + std::to_string(uiUserValue), uiConnection);
    }
    void OnClosed(uintptr_t uiUserValue, uint32_t uiConnection, const std::string& sName, const std::string&,
        uint32_t, bool) override
    {
        Add("closed " + sName + " " + std::to_string(uiUserValue), uiConnection);
    }
    void OnData(uintptr_t uiUserValue, uint32_t uiConnection, const std::string&, const std::string&,
        uint32_t, bool, const uint8_t* pData, uint32_t uiLength) override
    {
        Add("data " + std::to_string(uiUserValue) + " "
                + std::string(reinterpret_cast<const char*>(pData), uiLength),
            uiConnection);
    }

    bool WaitFor(size_t n)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return events.size() >= n; });
    }
    std::vector<std::string> Events()
    {
        std::lock_guard lock(m_mutex);
        return events;
    }
    std::vector<uint32_t> Connections()
    {
        std::lock_guard lock(m_mutex);
        return connections;
    }

    std::vector<std::string> events;
    std::vector<uint32_t> connections;
    uintptr_t uiNextValue = 0;

private:
    void Add(std::string sEvent, uint32_t uiConnection)
    {
        std::lock_guard lock(m_mutex);
        events.push_back(std::move(sEvent));
        connections.push_back(uiConnection);
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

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
        connection.Exit();
        engine.Shutdown();
    }
    static void Entry(const std::string& sKey, const std::string& sName, const std::string& sAddress,
        int32_t iPort, int32_t iDisable = 0)
    {
        CConfigurationStore& store = CConfigurationStore::GetInstance();
        store.SetValue(kSystem + sKey, "name", CConfigurationValue(sName));
        store.SetValue(kSystem + sKey, "address", CConfigurationValue(sAddress));
        store.SetValue(kSystem + sKey, "portnr", CConfigurationValue(iPort));
        store.SetValue(kSystem + sKey, "disable", CConfigurationValue(iDisable));
    }
    static uint16_t FreePort()
    {
        uint16_t uiPort = 0;
        const int fd = Net::Test::ListenLoopback(uiPort);
        close(fd);
        return uiPort;
    }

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
    ASSERT_TRUE(user.WaitFor(2));
    std::vector<std::string> events = user.Events();
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string> {"connected echo 1", "connected echo 2"}));

    // The link's connection is the one known by the configured address.
    const TConfiguredLink* pLink = connection.FindRow("echo", "127.0.0.1", uiPort);
    ASSERT_NE(pLink, nullptr);
    EXPECT_EQ(pLink->uiState, TConfiguredLink::eConnected);
    const std::string sHello = "hello";
    CAsyncTcp64Error error;
    ASSERT_TRUE(connection.Send(pLink->uiHandle, reinterpret_cast<const uint8_t*>(sHello.data()),
        static_cast<uint32_t>(sHello.size()), &error));
    ASSERT_TRUE(user.WaitFor(3));
    // The bytes arrive on the accepted connection, with the value its user gave it.
    const std::vector<uint32_t> connections = user.Connections();
    const size_t uiAccepted = connections[0] == pLink->uiHandle ? 1 : 0;
    const std::string sAcceptedValue
        = user.Events()[uiAccepted].substr(std::string("connected echo ").size());
    EXPECT_NE(connections[2], pLink->uiHandle);
    EXPECT_EQ(user.Events()[2], "data " + sAcceptedValue + " hello");
    EXPECT_FALSE(connection.Send(4242, reinterpret_cast<const uint8_t*>(sHello.data()), 1, &error));
    EXPECT_EQ(error.GetCode(), static_cast<uint32_t>(CAsyncTcp64Error::eInvalidHandle));

    EXPECT_TRUE(connection.Unregister("echo", true, true, true));
    ASSERT_TRUE(user.WaitFor(5));
    events = user.Events();
    std::sort(events.begin() + 3, events.end());
    EXPECT_EQ(events[3], "closed echo 1");
    EXPECT_EQ(events[4], "closed echo 2");
    EXPECT_NE(std::find(status.reports.begin(), status.reports.end(), "echo 1390 Ok"), status.reports.end());
}

TEST_F(ConfiguredConnectionTest, DisabledEntryIsReportedAndNeverStarted)
{
    Entry("connections\\tcp\\links\\l2", "off", "127.0.0.1", 1, 1);
    ASSERT_TRUE(connection.Init());
    CUser user;
    EXPECT_FALSE(connection.Register("off", &user));
    EXPECT_FALSE(connection.Register("nothing", &user));
    EXPECT_EQ(status.reports, (std::vector<std::string> {"off 1390 Ok", "off 1771 Error"}));
    const TConfiguredLink* pRow = connection.FindRow("off", "127.0.0.1", 1);
    ASSERT_NE(pRow, nullptr);
    EXPECT_EQ(pRow->uiState, TConfiguredLink::eIdle);
    EXPECT_EQ(pRow->uiHandle, 0u);
}

TEST_F(ConfiguredConnectionTest, EntryAddedLaterStartsForARegisteredName)
{
    ASSERT_TRUE(connection.Init());
    CUser user;
    EXPECT_FALSE(connection.Register("late", &user));
    const uint16_t uiPort = FreePort();
    {
        CFrameworkLock lock;
        CConfiguredLinkSettings settings(true);
        settings.Reset();
        settings.SetString("Name", "late");
        settings.SetInteger("PortNr", uiPort);
        ASSERT_TRUE(settings.Finish(kSystem + "connections\\tcp\\server\\s9"));
        connection.IPushServiceSetChange(0, kSystem + "connections\\tcp\\server\\s9", nullptr, settings);
    }
    const TConfiguredLink* pRow = connection.FindRow("late", "", uiPort);
    ASSERT_NE(pRow, nullptr);
    EXPECT_EQ(pRow->uiState, TConfiguredLink::eConnected);
    // It listens on loopback only.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uiPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
        m_engine.CloseConnection(uiConnection, nullptr);
    }
    void OnEstablished(uint32_t, uint32_t) override { }

    std::vector<std::string> Received()
    {
        std::lock_guard lock(m_mutex);
        return received;
    }

private:
    CAsyncTcp64& m_engine;
    uint32_t m_uiLayer = 0;
    std::mutex m_mutex;
    std::vector<std::string> received;
};

TEST_F(ConfiguredConnectionTest, TlsLinkIsReportedAfterItsHandshake)
{
    Platform::CTestFolder folder;
    Platform::Tls::Test::CTestAuthority authority(folder.Path());
    authority.Issue("server", "localhost");
    Platform::Tls::TTlsSettings serverTls;
    serverTls.sCertificateFile = authority.Path("server.crt");
    serverTls.sKeyFile = authority.Path("server.key");
    ASSERT_TRUE(_Private::Ssl::SslServerLayer::GetInstance().Init(serverTls, false));
    Platform::Tls::TTlsSettings clientTls;
    clientTls.sCaFile = authority.CaFile();
    std::string sError;
    ASSERT_TRUE(_Private::Ssl::SslClientLayer::GetInstance().Configure(clientTls, sError)) << sError;

    CTlsServer server(engine);
    uint32_t uiListening = 0;
    uint32_t uiPort = 0;
    const uint32_t uiLoopback = htonl(INADDR_LOOPBACK);
    ASSERT_TRUE(engine.StartServer(
        &server, 0, 0, uiListening, CAsyncTcp64::eCT_RAW, false, &uiLoopback, &uiPort, nullptr, 0, 0));
    Entry("connections\\tcp\\links\\t1", "secure", "127.0.0.1", static_cast<int32_t>(uiPort));
    CConfigurationStore& store = CConfigurationStore::GetInstance();
    store.SetValue(kSystem + "connections\\tcp\\links\\t1", "connectiontype", CConfigurationValue(3));
    store.SetValue(kSystem + "connections\\tcp\\links\\t1", "ssl_certificatename",
        CConfigurationValue(std::string("localhost")));
    store.SetValue(
        kSystem + "connections\\tcp\\links\\t1", "ssl_verifyservercertificate", CConfigurationValue(1));
    ASSERT_TRUE(connection.Init());
    CUser user;
    EXPECT_TRUE(connection.Register("secure", &user));
    ASSERT_TRUE(user.WaitFor(1));
    EXPECT_EQ(user.Events()[0], "connected secure 1");
    const TConfiguredLink* pLink = connection.FindRow("secure", "127.0.0.1", uiPort);
    ASSERT_NE(pLink, nullptr);
    const std::string sPing = "ping";
    CAsyncTcp64Error error;
    ASSERT_TRUE(connection.Send(pLink->uiHandle, reinterpret_cast<const uint8_t*>(sPing.data()), 4, &error));
    ASSERT_TRUE(user.WaitFor(2));
    EXPECT_EQ(user.Events()[1], "data 1 pong");
    EXPECT_EQ(server.Received(), std::vector<std::string> {"ping"});
    connection.Exit();
    // No callback may reach the server once it is gone.
    engine.Shutdown();
    _Private::Ssl::SslServerLayer::GetInstance().Exit();
}

TEST(ConfiguredLinkSettings, ConnectionTypesBySide)
{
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
    link.Reset();
    link.SetString("Name", "x");
    link.SetInteger("PortNr", 1);
    EXPECT_FALSE(link.Finish("k"));
    CConfiguredLinkSettings server(true);
    server.Reset();
    server.SetString("Name", "x");
    server.SetInteger("PortNr", 1);
    EXPECT_TRUE(server.Finish("k"));
    EXPECT_EQ(server.iMaxAcceptSockets, 15);
    EXPECT_EQ(server.iMinAcceptSockets, 10);
}

} // namespace
} // namespace Zeq::Ng::Connections
