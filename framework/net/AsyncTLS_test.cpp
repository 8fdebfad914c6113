/*
 * Runs the TLS client against an echo server in the same process, with one engine carrying both
 * ends over loopback. The fixture gives the shared CAsyncTLS a client configuration made for the
 * test certificate, then starts the engine and the server on a free port. CUser turns callbacks
 * from the engine's workers into text events, and the tests wait for those events instead of
 * sleeping. The last error text and the server's connection number are used under the framework
 * lock, because workers write them.
 */
#include "framework/net/AsyncTLS.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

#include "framework/core/FrameworkLock.h"
#include "framework/net/SslLayer.h"
#include "framework/net/TestLoopback.h"
#include "framework/net/TestTlsServer.h"
#include "platform/TestFolder.h"
#include "platform/tls/TestCertificates.h"

namespace Zeq::Ng::Connections {
namespace {

using namespace _Private::Ssl;

// A TLS echo server: a raw listening connection of the engine with a server
// layer instance on every accepted connection.
class CEchoServer : public IAsyncTcp64Server, public IAsyncTcp64Client, public ISsl
{
public:
    explicit CEchoServer(CAsyncTcp64& engine)
        : m_engine(engine)
    {
    }
    void IAsyncTcp64ServerAccepted(uint32_t, uint32_t, uint32_t uiConnection) override
    {
        m_uiConnection = uiConnection;
        // Attaching inside this callback is what accepts the connection: the engine closes one
        // that has no client attached when the callback returns.
        m_engine.AttachClient(uiConnection, this, 0, nullptr);
        SslServerLayer::GetInstance().CreateInstance(uiConnection, this, m_uiLayer, false);
    }
    // Ends the TCP connection without a TLS close_notify.
    void CutConnection() { m_engine.CloseConnection(m_uiConnection, nullptr); }
    void IAsyncTcp64ClientClosed(uint32_t, uint32_t, const char*, uint32_t, const CAsyncTcp64Error&) override
    {
    }
    void IAsyncTcp64ClientSendBufferNotification(uint32_t, uint32_t, uint32_t, uint32_t) override { }
    void IAsyncTcp64ClientData(uint32_t, uint32_t, const uint8_t* pData, uint32_t uiLength) override
    {
        // Ciphertext goes in; the layer hands plaintext to OnData and bytes for the wire to
        // OnTransmit.
        SslServerLayer::GetInstance().RxData(m_uiLayer, pData, uiLength);
    }
    void OnData(uint32_t uiLayer, uint32_t, const uint8_t* pData, uint32_t uiLength) override
    {
        std::string sError;
        // The plaintext goes straight back through the same layer. A failure is not looked at: the
        // waiting test would run into its time limit.
        SslServerLayer::GetInstance().TxData(uiLayer, nullptr, pData, uiLength, sError);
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

private:
    CAsyncTcp64& m_engine;
    uint32_t m_uiLayer = 0;
    // The connection accepted last, which CutConnection ends.
    uint32_t m_uiConnection = 0;
};

class CUser : public IAsyncTcp64ClientOutbound
{
public:
    void IAsyncTcp64ClientClosed(
        uint32_t, uint32_t, const char*, uint32_t, const CAsyncTcp64Error& result) override
    {
        Add("closed");
        // Added after "closed", so a test that has seen "closed" still has to wait for this one.
        if (result.GetCode() == CAsyncTcp64Error::eSslError)
            Add(std::string("abrupt:") + result.GetSslText());
    }
    void IAsyncTcp64ClientSendBufferNotification(uint32_t, uint32_t, uint32_t, uint32_t) override { }
    void IAsyncTcp64ClientData(uint32_t, uint32_t, const uint8_t* pData, uint32_t uiLength) override
    {
        Add("data:" + std::string(reinterpret_cast<const char*>(pData), uiLength));
    }
    void IAsyncTcp64ClientOutboundConnected(uint32_t, uint32_t) override { Add("connected"); }
    void IAsyncTcp64ClientOutboundConnectFailed(
        uint32_t, uint32_t, const char*, uint32_t, const CAsyncTcp64Error&) override
    {
        Add("failed");
    }
    // Searches everything recorded so far and removes nothing, so an event that came before the
    // call is found at once. Gives false after 5 seconds without it.
    bool WaitFor(const std::string& sEvent)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] {
            for (const auto& s : m_events)
                if (s == sEvent)
                    return true;
            return false;
        });
    }

private:
    void Add(std::string sEvent)
    {
        std::lock_guard guard(m_mutex);
        m_events.push_back(std::move(sEvent));
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

class AsyncTLSTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Platform::Tls::TTlsSettings client;
        ASSERT_TRUE(Net::Test::ServeTestCertificate(m_authority, "localhost", client));
        std::string sError;
        // CAsyncTLS is one object for the whole process, so each test replaces the configuration
        // left by the one before.
        ASSERT_TRUE(CAsyncTLS::Instance().Configure(client, sError)) << sError;
        ASSERT_TRUE(m_engine.Init(nullptr, 10000, 2, false, false, nullptr));
        uint32_t uiServer = 0;
        // Port 0 lets the system choose and m_uiPort receives the choice. The two accept limits of
        // 0 become the engine's defaults, 15 and 10.
        ASSERT_TRUE(m_engine.StartServer(
            &m_server, 0, 0, uiServer, 3, false, &Net::Test::kLoopbackAddress, &m_uiPort, nullptr, 0, 0));
    }
    void TearDown() override
    {
        // Stops the workers first, so no callback reaches the server or the layer while they are
        // taken down.
        m_engine.Shutdown();
        SslServerLayer::GetInstance().Exit();
    }

    Platform::CTestFolder m_folder;
    // Declared after m_folder, whose path it uses; in the same way m_server needs m_engine to
    // exist.
    Platform::Tls::Test::CTestAuthority m_authority {m_folder.Path()};
    CUser m_user;
    CAsyncTcp64 m_engine;
    CEchoServer m_server {m_engine};
    uint32_t m_uiPort = 0;
};

TEST_F(AsyncTLSTest, ConnectsAndEchoes)
{
    uint32_t uiHandle = 0;
    std::string sError;
    {
        // The engine calls back under this lock: while the test holds it the
        // handshake cannot move, however fast loopback is.
        Synchronization::CFrameworkLock lock;
        ASSERT_TRUE(CAsyncTLS::Instance().Open(
            m_engine, &m_user, 5, "127.0.0.1", m_uiPort, "localhost", uiHandle, nullptr));
        EXPECT_FALSE(CAsyncTLS::Instance().Send(uiHandle, "early", 5, sError)); // before the handshake
    }
    ASSERT_TRUE(m_user.WaitFor("connected"));
    ASSERT_TRUE(CAsyncTLS::Instance().Send(uiHandle, "ping", 4, sError)) << sError;
    ASSERT_TRUE(m_user.WaitFor("data:ping"));
    ASSERT_TRUE(CAsyncTLS::Instance().Close(uiHandle));
    ASSERT_TRUE(m_user.WaitFor("closed"));
}

// A server that ends the connection without close_notify is reported as an
// abrupt end (the stream may have been cut short).
TEST_F(AsyncTLSTest, AnEndWithoutCloseNotifyIsAbrupt)
{
    uint32_t uiHandle = 0;
    ASSERT_TRUE(CAsyncTLS::Instance().Open(
        m_engine, &m_user, 5, "127.0.0.1", m_uiPort, "localhost", uiHandle, nullptr));
    ASSERT_TRUE(m_user.WaitFor("connected"));
    {
        // The server's m_uiConnection is written by a worker under this lock.
        Synchronization::CFrameworkLock lock;
        m_server.CutConnection();
    }
    ASSERT_TRUE(m_user.WaitFor("closed"));
    EXPECT_TRUE(m_user.WaitFor("abrupt:The server ended the TLS stream without close_notify"));
}

TEST_F(AsyncTLSTest, WrongServerNameFailsTheConnect)
{
    uint32_t uiHandle = 0;
    // The open itself succeeds; the mismatch with the name in the certificate, localhost, shows up
    // during the handshake.
    ASSERT_TRUE(CAsyncTLS::Instance().Open(
        m_engine, &m_user, 5, "127.0.0.1", m_uiPort, "other.example", uiHandle, nullptr));
    ASSERT_TRUE(m_user.WaitFor("failed"));
    Synchronization::CFrameworkLock lock;
    // A search backwards from position 0 tests for a prefix, because the session's reason may
    // follow in parentheses.
    EXPECT_EQ(
        CAsyncTLS::Instance().GetLastErrorText().rfind(
            "We are in SSL mode, TCP connection was successfully established, but SSL handshake failed", 0),
        0u);
}

TEST_F(AsyncTLSTest, RefusedTcpConnectIsReported)
{
    const Zeq::Ng::Net::Test::CRefusingPort refusing;
    ASSERT_NE(refusing.GetPort(), 0);
    uint32_t uiHandle = 0;
    ASSERT_TRUE(CAsyncTLS::Instance().Open(
        m_engine, &m_user, 5, "127.0.0.1", refusing.GetPort(), "localhost", uiHandle, nullptr));
    ASSERT_TRUE(m_user.WaitFor("failed"));
    Synchronization::CFrameworkLock lock;
    // Compared whole: nothing is added to the text when TCP itself fails.
    EXPECT_EQ(CAsyncTLS::Instance().GetLastErrorText(),
        "We are in SSL mode, but failed to establish TCP connection. (not possible to start SSL handshake)");
}

} // namespace
} // namespace Zeq::Ng::Connections
