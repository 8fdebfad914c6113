/*
 * Checks the status connection against a TCP server that runs inside the test process on loopback.
 * The fake server decodes what arrives into a list guarded by a mutex, and the tests wait until
 * that list has a given length before they look at packets by index. Each test sets the global
 * option bStatusMessages before Init, and those that need a link also call SetServer first.
 * Messages are sent through the connection itself or through the global status sink, so packet
 * order, the cache and the sink's lifetime are covered together.
 */
#include "framework/config/FcrMessageConnection.h"

#include "framework/core/FrameworkLock.h"
#include "framework/core/FrameworkOptions.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Zeq::Ng::Fcr {
namespace {

using namespace Connections;

// A status server on loopback: accepts typed links and keeps every packet.
class CFakeStatusServer final : public IAsyncTcp64Server, public IAsyncTcp64Client
{
public:
    CFakeStatusServer()
    {
        EXPECT_TRUE(m_engine.Init(nullptr, CAsyncTcp64::kDefaultKeepAliveMs, 1, false, false, nullptr));
        const uint32_t uiLoopback = htonl(INADDR_LOOPBACK);
        // StartServer receives the address of uiPort, and the tests hand uiPort to SetServer once
        // the constructor is done, so no port number is fixed in the tests.
        EXPECT_TRUE(m_engine.StartServer(
            this, 0, 0, m_uiListening, CAsyncTcp64::eCT_TYPED, false, &uiLoopback, &uiPort, nullptr, 0, 0));
    }
    // m_engine is declared first and so destroyed last. Shutting it down here, while the mutex and
    // the packet list still exist, keeps a late callback from reaching destroyed members.
    ~CFakeStatusServer() { m_engine.Shutdown(); }

    void IAsyncTcp64ServerAccepted(uint32_t, uint32_t, uint32_t uiConnection) override
    {
        // The engine is called before the mutex is taken. DropLink keeps to the same rule, so no
        // engine call is made while m_mutex is held.
        m_engine.AttachClient(uiConnection, this, 0, nullptr);
        std::lock_guard lock(m_mutex);
        m_uiConnection = uiConnection;
    }
    void IAsyncTcp64ClientClosed(uint32_t, uint32_t, const char*, uint32_t, const CAsyncTcp64Error&) override
    {
    }
    void IAsyncTcp64ClientSendBufferNotification(uint32_t, uint32_t, uint32_t, uint32_t) override { }
    void IAsyncTcp64ClientData(uint32_t, uint32_t, const uint8_t* pData, uint32_t uiLength) override
    {
        TStatusDataPacket packet;
        // EXPECT_TRUE records a failure but does not return, so a packet that cannot be decoded is
        // still appended and still counts in WaitForPackets.
        EXPECT_TRUE(DecodeStatusDataPacket(packet, pData, uiLength));
        std::lock_guard lock(m_mutex);
        m_packets.push_back(std::move(packet));
        m_changed.notify_all();
    }

    // The packets received so far once there are at least n of them.
    std::vector<TStatusDataPacket> WaitForPackets(size_t n)
    {
        std::unique_lock lock(m_mutex);
        // After ten seconds the wait gives up and the shorter list is returned. Callers therefore
        // assert the exact size before indexing, which also catches packets too many.
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_packets.size() >= n; });
        return m_packets;
    }
    void DropLink()
    {
        uint32_t uiConnection = 0;
        {
            std::lock_guard lock(m_mutex);
            uiConnection = m_uiConnection;
        }
        m_engine.CloseConnection(uiConnection, nullptr);
    }

    uint32_t uiPort = 0;

private:
    CAsyncTcp64 m_engine;
    uint32_t m_uiListening = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // The connection accepted last; a reconnect overwrites it, so DropLink closes the newest link.
    uint32_t m_uiConnection = 0;
    std::vector<TStatusDataPacket> m_packets;
};

TEST(FcrMessageConnection, SwitchedOffDoesNothing)
{
    GetFrameworkOptions().bStatusMessages = false;
    CFcrMessageConnection connection;
    TApplicationInfo application;
    application.sName = "App";
    // Being switched off is not an error: Init and SendStatusMessage still report success, while
    // the message keeps its single field, no process number is assigned and no sink is registered.
    EXPECT_TRUE(connection.Init(application));
    CStatusMessage message(1570, CStatusMessage::eError);
    message.AddKeyString(1000, "x");
    EXPECT_EQ(connection.SendStatusMessage(message, nullptr, 0, -1, false, true), 1);
    EXPECT_EQ(message.GetFields().size(), 1u);
    EXPECT_EQ(connection.GetProcessNumber(), 0);
    EXPECT_FALSE(connection.IsInitialised());
    EXPECT_EQ(Messaging::GetStatusSink(), nullptr);
    // 0 and 6 have no name of their own and get the fallback text.
    EXPECT_STREQ(VersionResponseName(0), "unknown");
    EXPECT_STREQ(VersionResponseName(6), "unknown");
    EXPECT_STREQ(VersionResponseName(3), "version >= required and version < current");
}

TEST(FcrMessageConnection, LogsOnAndResendsTheCacheOnEveryConnection)
{
    GetFrameworkOptions().bStatusMessages = true;
    CFakeStatusServer server;
    CFcrMessageConnection connection;
    connection.SetServer("127.0.0.1", server.uiPort);
    TApplicationInfo application;
    application.sName = "App";
    application.iInstanceNumber = 2;
    ASSERT_TRUE(connection.Init(application));
    // No process number was set on the application, so the default is expected.
    EXPECT_EQ(connection.GetProcessNumber(), CFcrMessageConnection::kDefaultProcess);
    auto packets = server.WaitForPackets(1);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].uiPacketType, eLogOnPacket);
    EXPECT_EQ(packets[0].logOn.iInstance, 2);

    CStatusMessage message(1570, CStatusMessage::eError);
    message.AddKeyString(1000, "10.0.0.1");
    EXPECT_EQ(connection.SendStatusMessage(message, nullptr, 0, -1, false, true), 1);
    // Reports of the codec arrive through the status sink.
    Messaging::GetStatusSink()->SendStatusMessage(
        Messaging::TStatusReport {CStatusMessage::eUnattended, 1159, {{1106, "bad"}}, ""});
    packets = server.WaitForPackets(3);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[1].statusV5.message.Code, 1570);
    EXPECT_EQ(packets[2].statusV5.message.Code, 1159);

    server.DropLink();
    // The engine notices the closed link at its own pace, so the state is polled in steps of at
    // least 1 ms, at most 5000 times.
    for (int i = 0; i < 5000 && connection.GetLink().IsConnected(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(connection.GetLink().IsConnected());
    {
        // The timer is fired by hand instead of waiting for its interval. The block ends the
        // framework lock before WaitForPackets, so the wait does not hold it.
        Synchronization::CFrameworkLock lock;
        connection.GetLink().OnTimer(connection.GetLink().GetTimerKey());
    }
    // Three packets came over the first link; the second adds one log-on and the two cached
    // messages, which makes six. The log-on has to come first again.
    packets = server.WaitForPackets(6);
    ASSERT_EQ(packets.size(), 6u);
    EXPECT_EQ(packets[3].uiPacketType, eLogOnPacket);
    EXPECT_EQ(packets[4].uiPacketType, eStatusPacket);
    EXPECT_EQ(packets[5].uiPacketType, eStatusPacket);
    connection.Exit();
    EXPECT_EQ(Messaging::GetStatusSink(), nullptr);
}

TEST(FcrMessageConnection, KeyFieldsKeepTheReportsOfTwoLinksApart)
{
    GetFrameworkOptions().bStatusMessages = true;
    CFakeStatusServer server;
    CFcrMessageConnection connection;
    connection.SetServer("127.0.0.1", server.uiPort);
    TApplicationInfo application;
    application.sName = "App";
    ASSERT_TRUE(connection.Init(application));
    // Once the log-on is known to be packet 0, the three reports below take the indexes 1 to 3.
    ASSERT_EQ(server.WaitForPackets(1).size(), 1u); // logged on
    const auto report = [](int32_t iType, const char* pszLink) {
        Messaging::TStatusReport watchdog {iType, 1082, {{1336, pszLink, true}, {1003, "127.0.0.1"}}, "Peer"};
        watchdog.iConcerningProcess = 12;
        watchdog.iConcerningInstance = 3;
        return watchdog;
    };
    Messaging::GetStatusSink()->SendStatusMessage(report(CStatusMessage::eError, "0x1"));
    Messaging::GetStatusSink()->SendStatusMessage(report(CStatusMessage::eError, "0x2"));
    // This report repeats the number and the key field of the first error, so it must settle the
    // error of 0x1 and leave that of 0x2 alone.
    Messaging::GetStatusSink()->SendStatusMessage(report(CStatusMessage::eOk, "0x1"));
    const auto packets = server.WaitForPackets(4);
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_EQ(packets[3].statusV5.message.StatusType, CStatusMessage::eOk);
    EXPECT_EQ(packets[3].statusV5.sConcerningComputerName, "Peer");
    EXPECT_EQ(packets[3].statusV5.uiConcerningProcess, 12u);
    EXPECT_EQ(packets[3].statusV5.iConcerningInstance, 3);

    std::vector<std::string> errors;
    // Entries of other types may stay in the cache, so errors alone are collected; exactly one is
    // expected, and its text must contain 0x2.
    for (const CStatusMessage& cached : connection.GetCachedMessages()) {
        if (cached.StatusType == CStatusMessage::eError) {
            errors.push_back(cached.ToText(",", false));
        }
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("0x2"), std::string::npos) << errors[0];
    connection.Exit();
}

} // namespace
} // namespace Zeq::Ng::Fcr
