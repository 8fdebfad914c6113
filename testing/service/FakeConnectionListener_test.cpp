// The listener against the client's own P2P stack (engine, connection, UDP
// socket with its segmentation layer, TCP socket engine) on loopback.
#include "testing/service/FakeConnectionListener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "client/calls/p2p/NatDetector.h"
#include "client/calls/p2p/P2PConnection.h"
#include "client/calls/p2p/P2PEngine.h"
#include "client/calls/p2p/P2PTesting.h"
#include "framework/core/FrameworkLock.h"
#include "platform/TestFolder.h"
#include "platform/net/AdapterList.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "util/CryptoSession.h"

namespace Zeq::Testing {
namespace {

using namespace Zeq::Ng;
using Synchronization::CFrameworkLock;
using Ng::Testing::WaitUnderLock;

// Client and server use different loopback addresses, so the source address in the listener's log
// shows that a datagram came from the client's bound address and not from a default one.
constexpr const char* kServerAddress = "127.0.0.10";
constexpr const char* kClientAddress = "127.0.0.21";

// Members are built in the order they are declared: the connection is handed the detector and the
// adapters, and the engine the connection and the detector. Keep each one below those it is built
// from.
struct CClientStack
{
    CClientStack()
    {
        adapters.SetBindAddress(kClientAddress);
        connection.SetBindAddress(inet_addr(kClientAddress));
    }
    Platform::Net::CAdapterList adapters;
    NatDetector detector;
    CP2PConnection connection {detector, adapters};
    P2PEngine engine {connection, detector};
    Ng::Testing::CP2PKernelRecorder kernel;
};

// The records the client got from the server, decoded; under the lock.
std::vector<CVoipSignalingMessageV2> Received(const CClientStack& stack)
{
    std::vector<CVoipSignalingMessageV2> out;
    for (const auto& notification : stack.kernel.notifications) {
        if (notification.uiKind != pnSignaling)
            continue;
        CVoipSignalingMessageV2 message;
        // A record that does not decode is left out, so the size of the result counts only
        // readable answers and the index follows their order of arrival.
        if (message.Decode(1, notification.data.data(), static_cast<uint32_t>(notification.data.size()), true))
            out.push_back(message);
    }
    return out;
}

// Both callers hold the framework lock while they call this. The same bEncrypt goes to the encoder
// and to the engine, so the record's form and the way it is sent agree. The engine gets a writable
// copy of the encoded bytes, not the message's own buffer.
bool Send(CClientStack& stack, CVoipSignalingMessageV2& message, bool bEncrypt)
{
    message.HasHeader = true;
    if (!message.Encode(1, "alice", kP2PHeadRoom, bEncrypt))
        return false;
    std::vector<uint8_t> record(message.GetEncodedData(), message.GetEncodedData() + message.GetEncodedLength());
    uint32_t uiMode = smAutomatic;
    return stack.engine.SendRecord(record.data(), static_cast<uint32_t>(record.size()), bEncrypt, uiMode, -1);
}

class FakeConnectionListenerTest : public ::testing::TestWithParam<uint32_t>
{
protected:
    void SetUp() override
    {
        m_folder.UseForXdgFolders();
        std::string sError;
        // Port 0 leaves the choice of a port to the start, and the tests ask GetPort for the
        // result, so no fixed port has to be free.
        ASSERT_TRUE(m_listener.Start(kServerAddress, 0, "fake connection listener", sError)) << sError;
        ASSERT_TRUE(m_session.AcquireContext("listener client"));
    }
    void TearDown() override
    {
        {
            // The lock covers only the engine's stop and is released before the listener is
            // stopped. The client goes first, so it does not lose its server while still running.
            CFrameworkLock lock;
            m_client.engine.Stop();
        }
        m_listener.Stop();
    }

    Platform::CTestFolder m_folder;
    CFakeConnectionListener m_listener;
    // The engine is given a pointer to this session as its cipher. Members are destroyed in
    // reverse order, so the session must stay declared above m_client to outlive it.
    CCryptoSession m_session;
    CClientStack m_client;
};

// Each step takes the lock in a block of its own and gives it up before the next wait, so that the
// stack can make progress between the steps. The same sequence runs once over UDP and once over
// TCP.
TEST_P(FakeConnectionListenerTest, KeyExchangeThenEncryptedRecordsBothWays)
{
    const uint32_t uiMethod = GetParam();
    {
        CFrameworkLock lock;
        ASSERT_TRUE(m_client.kernel.Start(m_client.engine, uiMethod));
        m_client.connection.SetConnectionMethod(uiMethod);
        std::string sError;
        ASSERT_TRUE(m_client.engine.ConnectToServer(
            MakeP2PAddress(inet_addr(kServerAddress), m_listener.GetPort()), sError, "alice"))
            << sError;
    }
    if (uiMethod == cmTcp) {
        // The link is up before anything is written on it.
        ASSERT_TRUE(WaitUnderLock([&] {
            const auto& events = m_client.kernel.callEvents;
            return !events.empty();
        }));
    }

    // The exchange carries the client's public key and is sent unencrypted, because neither side
    // has a session key yet.
    CVoipSignalingMessageV2 exchange;
    exchange.Header.uiMessageType = 203;
    exchange.HasCryptoKeyV1 = true;
    uint8_t blob[300];
    uint32_t uiBlob = 0;
    ASSERT_TRUE(m_session.GetPublicKey(blob, sizeof blob, uiBlob));
    exchange.CryptoKeyV1.tKey.aBytes.assign(blob, blob + uiBlob);
    {
        CFrameworkLock lock;
        ASSERT_TRUE(Send(m_client, exchange, false));
    }
    ASSERT_TRUE(WaitUnderLock([&] { return !Received(m_client).empty(); }));
    {
        CFrameworkLock lock;
        const CVoipSignalingMessageV2 answer = Received(m_client).front();
        EXPECT_EQ(answer.Header.uiMessageType, 203u);
        ASSERT_TRUE(answer.HasResultV1);
        EXPECT_EQ(answer.ResultV1.uiResultCode, 1u);
        const auto& key = answer.CryptoKeyV1.tKey.aBytes;
        // The order matters here: the session key from the answer is imported first, then the
        // session becomes the engine's cipher, and only then can the encrypted heartbeat be sent.
        ASSERT_TRUE(m_session.ImportSessionKey(key.data(), static_cast<uint32_t>(key.size())));
        m_client.engine.SetCipher(&m_session);
        CVoipSignalingMessageV2 heartbeat;
        heartbeat.Header.uiMessageType = 2;
        ASSERT_TRUE(Send(m_client, heartbeat, true));
    }
    // The 203 answer is still in the recorder, so the heartbeat's answer is the second record, at
    // index 1.
    ASSERT_TRUE(WaitUnderLock([&] { return Received(m_client).size() >= 2; }));
    {
        CFrameworkLock lock;
        const CVoipSignalingMessageV2 answer = Received(m_client)[1];
        EXPECT_EQ(answer.Header.uiMessageType, 102u);
        EXPECT_EQ(answer.ResultV1.uiResultCode, 1u);
    }
    const auto log = m_listener.TakeLog();
    const auto has = [&](const std::string& sPart) {
        return std::any_of(log.begin(), log.end(), [&](const std::string& s) { return s.find(sPart) != std::string::npos; });
    };
    // The UDP line must name the client's bound address in full, while for TCP any loopback source
    // will do.
    EXPECT_TRUE(has(uiMethod == cmTcp ? " tcp from 127." : " udp from 127.0.0.21:"));
    // Send sets no sequence number, so both records are logged with seq 0; enc tells the clear
    // exchange from the encrypted heartbeat.
    EXPECT_TRUE(has(" type 203 seq 0 enc 0 "));
    EXPECT_TRUE(has(" type 2 seq 0 enc 1 "));
}

INSTANTIATE_TEST_SUITE_P(Methods, FakeConnectionListenerTest, ::testing::Values(cmUdp, cmTcp),
    [](const ::testing::TestParamInfo<uint32_t>& info) { return info.param == cmTcp ? "Tcp" : "Udp"; });

// A raw TCP client: frames with their length and type; keep-alive 1 gets reply 2.
TEST(FakeConnectionListenerFrames, KeepAliveIsAnsweredAndAClosedLinkForgetsTheClient)
{
    Platform::CTestFolder folder;
    folder.UseForXdgFolders();
    CFakeConnectionListener listener;
    std::string sError;
    ASSERT_TRUE(listener.Start(kServerAddress, 0, "fake connection frames", sError)) << sError;
    const int iSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(listener.GetPort());
    address.sin_addr.s_addr = inet_addr(kServerAddress);
    ASSERT_EQ(::connect(iSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // With a receive timeout of ten seconds, a missing reply fails the test instead of hanging it.
    timeval timeout {10, 0};
    ::setsockopt(iSocket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // Four zero length bytes and then the type: a frame without content.
    const uint8_t keepAlive[] = {0, 0, 0, 0, 1};
    ASSERT_EQ(::send(iSocket, keepAlive, sizeof keepAlive, 0), 5);
    uint8_t reply[5] = {};
    // MSG_WAITALL holds the call until all five bytes are there, so a reply that arrives in pieces
    // still passes.
    ASSERT_EQ(::recv(iSocket, reply, sizeof reply, MSG_WAITALL), 5);
    EXPECT_EQ(std::vector<uint8_t>(reply, reply + 5), std::vector<uint8_t>({0, 0, 0, 0, 2}));
    ::close(iSocket);
    std::vector<std::string> log;
    // The close is noticed some time after it happens, so the log is collected in rounds: up to
    // 1000 of 10 ms, about ten seconds in all.
    for (int i = 0; i < 1000 && std::find(log.begin(), log.end(), "1 tcp closed") == log.end(); ++i) {
        for (std::string& sLine : listener.TakeLog())
            log.push_back(std::move(sLine));
        usleep(10000);
    }
    // Asserted before the lines are indexed. The socket was not bound, so the system chose its
    // source, 127.0.0.1.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0].rfind("1 tcp from 127.0.0.1:", 0), 0u) << log[0];
    EXPECT_EQ(log[1], "1 tcp keep-alive 1 answered 2");
    EXPECT_EQ(log.back(), "1 tcp closed");
    listener.Stop();
}

TEST(FakeConnectionListenerFrames, OnlyLoopbackAddressesAreServed)
{
    CFakeConnectionListener listener;
    std::string sError;
    EXPECT_FALSE(listener.Start("0.0.0.0", 0, "unused", sError));
    EXPECT_FALSE(sError.empty());
}

} // namespace
} // namespace Zeq::Testing
