/*
 * Runs the server and client TLS layers against each other in one process, over loopback
 * connections of the real TCP engine. A CLinkEnd sits at each end: engine callbacks feed its layer
 * instance, and the instance's callbacks send through the engine and record what happened. Tests
 * wait on those records, since the callbacks may come from other threads. The handshake time-out
 * runs on a hand-fired timer, so no test has to sit it out.
 */
#include "framework/net/SslLayer.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include "framework/core/FrameworkLock.h"
#include "framework/core/TimersV2.h"
#include "framework/net/AsyncTcp64.h"
#include "framework/net/TestLoopback.h"
#include "framework/net/TestTlsServer.h"
#include "platform/TestFolder.h"
#include "platform/tls/TestCertificates.h"

namespace Zeq::Ng::Connections::_Private::Ssl {
namespace {

using Synchronization::CFrameworkLock;

// One end of a TLS link over the TCP engine: the engine's raw connection
// below, a layer instance above; it records what the layer reports.
class CLinkEnd : public ISsl, public IAsyncTcp64ClientOutbound, public IAsyncTcp64Server
{
public:
    CLinkEnd(CAsyncTcp64& engine, bool bServer)
        : m_engine(engine)
        , m_bServer(bServer)
    {
    }
    // ISsl
    void OnData(uint32_t, uint32_t, const uint8_t* pData, uint32_t uiLength) override
    {
        Record([&] { messages.emplace_back(reinterpret_cast<const char*>(pData), uiLength); });
    }
    bool OnTransmit(uint32_t, uint32_t uiConnection, CAsyncTcp64Error* pError, const uint8_t* pData,
        uint32_t uiLength) override
    {
        return m_engine.Send(uiConnection, pData, uiLength, nullptr, pError);
    }
    void OnFailed(uint32_t, uint32_t uiConnection) override
    {
        Record([&] { bFailed = true; });
        // Record has released m_mutex by now, so a closed callback arriving from inside this call
        // can record too.
        m_engine.CloseConnection(uiConnection, nullptr);
    }
    void OnEstablished(uint32_t, uint32_t) override
    {
        Record([&] { bEstablished = true; });
    }
    // TCP engine
    void IAsyncTcp64ServerAccepted(uint32_t, uint32_t, uint32_t uiConnection) override
    {
        m_engine.AttachClient(uiConnection, this, 0, nullptr);
        uiTcp = uiConnection;
        // The handle lands in uiLayer, by which IAsyncTcp64ClientData routes later chunks. Framing
        // is on here and must be on at the client end as well, or the two would not understand
        // each other.
        SslServerLayer::GetInstance().CreateInstance(uiConnection, this, uiLayer, true);
    }
    void IAsyncTcp64ClientOutboundConnected(uint32_t, uint32_t uiConnection) override
    {
        uiTcp = uiConnection;
        // sHost is read at this point, so a test that wants another name must set it before
        // Connect.
        SslClientLayer::GetInstance().CreateInstance(
            uiConnection, this, false, sHost, 2, true, uiLayer, true);
    }
    void IAsyncTcp64ClientOutboundConnectFailed(
        uint32_t, uint32_t, const char*, uint32_t, const CAsyncTcp64Error&) override
    {
        Record([&] { bFailed = true; });
    }
    void IAsyncTcp64ClientClosed(uint32_t, uint32_t, const char*, uint32_t, const CAsyncTcp64Error&) override
    {
        Record([&] { bClosed = true; });
    }
    void IAsyncTcp64ClientSendBufferNotification(uint32_t, uint32_t, uint32_t, uint32_t) override { }
    void IAsyncTcp64ClientData(uint32_t, uint32_t, const uint8_t* pData, uint32_t uiLength) override
    {
        // Each layer has its own handle map, so the same number can stand for an instance in both;
        // the side decides which layer is asked.
        if (m_bServer)
            SslServerLayer::GetInstance().RxData(uiLayer, pData, uiLength);
        else
            SslClientLayer::GetInstance().RxData(uiLayer, pData, uiLength);
    }

    bool WaitFor(const std::function<bool()>& ready)
    {
        // The predicate runs with m_mutex held: it may read the recorded fields but must not lock
        // the mutex itself. The answer is false if it still does not hold after five seconds.
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), ready);
    }

    std::string sHost = "localhost";
    uint32_t uiTcp = 0;
    uint32_t uiLayer = 0;
    bool bEstablished = false;
    bool bFailed = false;
    bool bClosed = false;
    std::vector<std::string> messages;
    // Public so that a test can hold it while reading messages after WaitFor has returned and let
    // go of it.
    std::mutex m_mutex;

private:
    template<class F> void Record(F change)
    {
        std::lock_guard guard(m_mutex);
        change();
        m_changed.notify_all();
    }
    CAsyncTcp64& m_engine;
    bool m_bServer;
    std::condition_variable m_changed;
};

// A timer service whose timers fire only when the test says so.
class CManualTimers : public TimersV2::Timers
{
public:
    void SetTimer(
        uint32_t, bool, TimersV2::ITimers& callback, uintptr_t uiUser, TimersV2::TimerHandle& handle) override
    {
        // The interval is dropped in both overloads; nothing here measures time.
        SetTimer(0, callback, uiUser, handle);
    }
    void SetTimer(
        uint32_t, TimersV2::ITimers& callback, uintptr_t uiUser, TimersV2::TimerHandle& handle) override
    {
        // Handles start at 1, because the server instance takes 0 to mean that no timer is
        // pending.
        handle = ++m_uiNext;
        // Only the latest timer is remembered. After timers 1 and 2 have been set, KillTimer(1)
        // changes nothing and Fire reaches the callback of 2.
        m_pCallback = &callback;
        m_uiUser = uiUser;
        m_handle = handle;
    }
    void ResetTimer(TimersV2::TimerHandle, uint32_t) override { }
    void ResetTimer(TimersV2::TimerHandle) override { }
    void KillTimer(TimersV2::TimerHandle handle) override
    {
        if (handle == m_handle)
            m_pCallback = nullptr;
    }
    bool Fire()
    {
        // Stands in for a timer service calling under the framework lock. One test calls Fire
        // while already holding it, so the lock must let the same thread take it twice.
        CFrameworkLock lock;
        if (!m_pCallback)
            return false;
        auto* pCallback = m_pCallback;
        // Cleared before the call, which makes the timer one-shot and keeps a timer that the
        // callback itself might set.
        m_pCallback = nullptr;
        pCallback->OnTimer(m_handle, m_uiUser);
        return true;
    }

private:
    TimersV2::ITimers* m_pCallback = nullptr;
    uintptr_t m_uiUser = 0;
    TimersV2::TimerHandle m_handle = 0;
    TimersV2::TimerHandle m_uiNext = 0;
};

class SslLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Platform::Tls::TTlsSettings client;
        ASSERT_TRUE(Net::Test::ServeTestCertificate(m_authority, "localhost", client));
        // Must come before the first server instance, which is given its timer service when it is
        // created. CManualTimers ignores the 20.
        SslServerLayer::GetInstance().SetHandshakeTimer(m_timers, 20);
        std::string sError;
        ASSERT_TRUE(SslClientLayer::GetInstance().Configure(client, sError)) << sError;
        ASSERT_TRUE(m_engine.Init(nullptr, 10000, 2, false, false, nullptr));
    }
    void TearDown() override
    {
        // The engine stops first, as its callbacks lead into the layers. Exit then takes the
        // process-wide server layer off m_timers, which dies with the fixture.
        m_engine.Shutdown();
        SslServerLayer::GetInstance().Exit();
    }
    uint16_t Listen()
    {
        uint32_t uiServer = 0;
        uint32_t uiPort = 0;
        // The port taken comes back through uiPort, so the tests depend on no fixed number.
        EXPECT_TRUE(m_engine.StartServer(
            &m_server, 0, 0, uiServer, 3, false, &Net::Test::kLoopbackAddress, &uiPort, nullptr, 0, 0));
        return static_cast<uint16_t>(uiPort);
    }

    // The order of these members matters: the authority needs the folder's path, and both link
    // ends keep a reference to the engine, so each must be declared after what it uses.
    Platform::CTestFolder m_folder;
    Platform::Tls::Test::CTestAuthority m_authority {m_folder.Path()};
    CManualTimers m_timers;
    CAsyncTcp64 m_engine;
    CLinkEnd m_server {m_engine, true};
    CLinkEnd m_client {m_engine, false};
};

TEST_F(SslLayerTest, FramedMessagesOverLoopback)
{
    const uint16_t uiPort = Listen();
    uint32_t uiClient = 0;
    ASSERT_TRUE(m_engine.Connect(&m_client, 0, "127.0.0.1", uiPort, uiClient, 3, false, nullptr, nullptr));
    // Waiting for failure as well ends the test at once on a refusal instead of after the full
    // wait.
    ASSERT_TRUE(m_client.WaitFor([&] { return m_client.bEstablished || m_client.bFailed; }));
    // Needed before Fire below: the server instance kills its timer just before it reports
    // OnEstablished.
    ASSERT_TRUE(m_server.WaitFor([&] { return m_server.bEstablished || m_server.bFailed; }));
    ASSERT_TRUE(m_client.bEstablished);
    EXPECT_FALSE(m_timers.Fire()); // the completed handshake stopped the timer
    // Two pairs of neighbouring sizes, and an empty message that must still arrive as one. The
    // fill letter follows from the size: 8187 % 26 is 23, giving 'x', and 8188 gives 'y', so
    // mixed-up neighbours differ in content too.
    const uint32_t sizes[] = {8187, 8188, 16380, 16381, 0};
    {
        // Held for the layer calls only; the block ends before the wait, so the receiving
        // callbacks are not kept from the lock.
        CFrameworkLock lock;
        for (uint32_t uiSize : sizes) {
            const std::string sMessage(uiSize, static_cast<char>('a' + uiSize % 26));
            std::string sError;
            ASSERT_TRUE(SslClientLayer::GetInstance().TxData(
                m_client.uiLayer, nullptr, reinterpret_cast<const uint8_t*>(sMessage.data()), uiSize, sError))
                << sError;
        }
    }
    ASSERT_TRUE(m_server.WaitFor([&] { return m_server.messages.size() == std::size(sizes); }));
    std::lock_guard guard(m_server.m_mutex);
    for (size_t i = 0; i < std::size(sizes); ++i)
        EXPECT_EQ(m_server.messages[i], std::string(sizes[i], static_cast<char>('a' + sizes[i] % 26)));
}

TEST_F(SslLayerTest, WrongHostIsRefused)
{
    const uint16_t uiPort = Listen();
    // The TCP connection still goes to the same listener; only the name expected in the
    // certificate differs from the "localhost" it was issued for.
    m_client.sHost = "elsewhere.example";
    uint32_t uiClient = 0;
    ASSERT_TRUE(m_engine.Connect(&m_client, 0, "127.0.0.1", uiPort, uiClient, 3, false, nullptr, nullptr));
    ASSERT_TRUE(m_client.WaitFor([&] { return m_client.bFailed; }));
    EXPECT_FALSE(m_client.bEstablished);
}

TEST_F(SslLayerTest, HandshakeTimeoutAndEarlyTransmit)
{
    CFrameworkLock lock;
    CLinkEnd silent(m_engine, true);
    uint32_t uiLayer = 0;
    // 77 is no connection of the engine. The instance merely hands the number back in its
    // callbacks, so no socket is needed.
    ASSERT_TRUE(SslServerLayer::GetInstance().CreateInstance(77, &silent, uiLayer, false));
    std::string sError;
    const uint8_t byData = 1;
    EXPECT_FALSE(SslServerLayer::GetInstance().TxData(uiLayer, nullptr, &byData, 1, sError)); // not yet
    ASSERT_TRUE(m_timers.Fire()); // the client never spoke
    // Fire ran the whole path from OnTimer to OnFailed on this thread, so there is nothing to wait
    // for.
    EXPECT_TRUE(silent.bFailed);
    SslServerLayer::GetInstance().DestroyInstance(uiLayer);
    EXPECT_FALSE(SslServerLayer::GetInstance().TxData(uiLayer, nullptr, &byData, 1, sError)); // gone
    SslServerLayer::GetInstance().RxData(uiLayer, &byData, 1); // does nothing
}

TEST_F(SslLayerTest, EnforcedTrustChecksTheOwnCertificate)
{
    m_authority.Issue("old", "localhost", -7200, -3600);
    Platform::Tls::TTlsSettings settings;
    settings.sCertificateFile = m_authority.Path("old.crt");
    settings.sKeyFile = m_authority.Path("old.key");
    settings.sCaFile = m_authority.CaFile();
    // The same files are accepted without enforcement and refused with it, which shows that the
    // refusal comes from the trust check and not from loading them.
    EXPECT_TRUE(SslServerLayer::GetInstance().Init(settings, false));
    EXPECT_FALSE(SslServerLayer::GetInstance().Init(settings, true));
    uint32_t uiHandle = 0;
    // SetUp configured the client with a CA file alone, so asking for a client certificate has to
    // fail.
    EXPECT_FALSE(SslClientLayer::GetInstance().CreateInstance(
        1, &m_client, true, "localhost", 2, true, uiHandle, false));
}

} // namespace
} // namespace Zeq::Ng::Connections::_Private::Ssl
