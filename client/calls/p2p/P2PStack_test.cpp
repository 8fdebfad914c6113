// Two whole P2P stacks (engine, connection, UDP socket, NAT detector) in one
// process on 127.0.0.21 and 127.0.0.22, with the V-Stun stand-in on
// 127.0.0.11: a direct call between them, end to end over loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "client/calls/p2p/NatDetector.h"
#include "client/calls/p2p/P2PConnection.h"
#include "client/calls/p2p/P2PEngine.h"
#include "client/calls/p2p/P2PTesting.h"
#include "framework/core/FrameworkLock.h"
#include "framework/net/DnsQueryTestLibrary.h"
#include "framework/net/WebDns.h"
#include "platform/TestFolder.h"
#include "platform/TickSource.h"
#include "platform/net/AdapterList.h"
#include "testing/service/FakeVStunServer.h"
#include "util/CryptoSession.h"
#include "util/KeyBlob.h"
#include "util/RsaKey.h"

namespace Zeq::Ng {
namespace {

using Synchronization::CFrameworkLock;
using Testing::CDnsQueryTestLibrary;
using Testing::CP2PKernelRecorder;
using Testing::WaitUnderLock;
using Zeq::Testing::CFakeVStunServer;
using Zeq::Testing::TNatModel;

// 500 is more than one byte can count, so the media payload carries the frame index in two bytes:
// frame 300 starts with 0x01, 0x2C. A lost, repeated or swapped frame therefore shows up as a
// mismatch.
constexpr uint32_t kFrames = 500;

// One complete endpoint. Members are built in the order they are declared: the adapter list and
// the detector must stand before the connection made from them, and the connection before the
// engine.
struct CStack
{
    explicit CStack(const char* pszAddress)
        : sAddress(pszAddress)
    {
        // The adapter list takes the address as text, the connection takes the network-order
        // number that inet_addr yields; both must name the same address.
        adapters.SetBindAddress(pszAddress);
        connection.SetBindAddress(inet_addr(pszAddress));
    }
    uint16_t Port()
    {
        // The port stays 0 if the engine does not fill it in.
        uint16_t uiPort = 0;
        engine.GetUdpPort(uiPort);
        return uiPort;
    }
    bool Reachable(int32_t iCallId)
    {
        // Only the success of the lookup counts here: the engine hands out a peer address once it
        // has a path for the call, and the address itself is dropped.
        TP2PAddress address;
        return engine.GetPeerAddress(iCallId, address);
    }
    std::vector<Testing::TP2PNotification> Notified(uint32_t uiKind)
    {
        // Returns copies in order of arrival, so the result stays valid while later callbacks grow
        // the recorder's vector. The caller holds the framework lock, because callbacks append
        // from other threads.
        std::vector<Testing::TP2PNotification> out;
        for (const Testing::TP2PNotification& notification : kernel.notifications) {
            if (notification.uiKind == uiKind)
                out.push_back(notification);
        }
        return out;
    }

    std::string sAddress;
    Platform::Net::CAdapterList adapters;
    NatDetector detector;
    CP2PConnection connection {detector, adapters};
    P2PEngine engine {connection, detector};
    CP2PKernelRecorder kernel;
    Testing::CTestOwner owner;
};

// Both sessions hold one random key, each wrapped for the session's own exchange key.
void ExchangeKeys(CCryptoSession& a, CCryptoSession& b)
{
    ASSERT_TRUE(a.AcquireContext("p2pstack-a"));
    ASSERT_TRUE(b.AcquireContext("p2pstack-b"));
    const uint8_t key[16] = {0x3C, 0x11, 0x92, 0x7E, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (CCryptoSession* pSession : {&a, &b}) {
        // Each round exports a session's own public key, wraps the shared key with it and imports
        // the result into that same session. The blobs cannot be swapped, since only the holder of
        // the matching private key can unwrap one.
        uint8_t publicBlob[300];
        uint32_t uiLength = 0;
        ASSERT_TRUE(pSession->GetPublicKey(publicBlob, sizeof publicBlob, uiLength));
        CRsaKey rsa;
        ASSERT_EQ(ParsePublicKeyBlob(publicBlob, uiLength, rsa), 0u);
        std::vector<uint8_t> simple;
        ASSERT_EQ(BuildSimpleBlob(key, sizeof key, rsa, simple), 0u);
        ASSERT_TRUE(pSession->ImportSessionKey(simple.data(), static_cast<uint32_t>(simple.size())));
    }
}

class P2PStackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder.UseForXdgFolders();
        WebDns::SetWebDnsBaseOverride("http://127.0.0.1:1/dnsserver.aspx");
        // The server comes first: it fills in the two ports that the detectors are given below.
        ASSERT_TRUE(m_server.StartOnFreePorts("127.0.0.11", m_uiBase, m_uiSip));
        m_server.SetModel(TNatModel {TNatModel::eUnfiltered});
        // The recorder starts its engine with the domain "service", and the name answered here is
        // that domain behind "vstun."; the answer has to be in place before the engines start.
        m_dns.SetAnswer("vstun.service", {0, {CDnsQueryTestLibrary::A("127.0.0.11")}});
        CFrameworkLock lock;
        for (CStack* pStack : {&m_a, &m_b}) {
            pStack->detector.SetServerPorts(m_uiBase, m_uiSip);
            ASSERT_TRUE(pStack->kernel.Start(pStack->engine));
            std::string sError;
            // The fixture starts no server at 127.0.0.10. The call only has to succeed, as the
            // tests exchange their traffic between the two stacks.
            ASSERT_TRUE(pStack->engine.ConnectToServer(MakeP2PAddress(inet_addr("127.0.0.10"), 9), sError, "alice"))
                << sError;
        }
    }
    void TearDown() override
    {
        {
            // The engines stop before any member is destroyed, so their last callbacks still find
            // the recorders and owners alive. The block gives the lock back before the rest of the
            // teardown.
            CFrameworkLock lock;
            m_a.engine.Stop();
            m_b.engine.Stop();
        }
        WebDns::SetWebDnsBaseOverride("");
    }
    // Both stacks published type 2.
    void WaitForDetections()
    {
        for (CStack* pStack : {&m_a, &m_b}) {
            ASSERT_TRUE(WaitUnderLock([&] {
                // The whole history is searched, so a detection that finished before the wait
                // began counts too.
                const auto& states = pStack->kernel.networkStates;
                return std::find(states.begin(), states.end(), INFO_DONE) != states.end();
            }));
        }
    }
    // A offers a direct id and B accepts it; B's answer goes back to A as given by the adjust step.
    void Call(int32_t& iA, int32_t& iB, MediaInfo& offer, MediaInfo& answer,
        const std::function<void(MediaInfo&)>& adjustAnswer, int32_t iGiveUpMs)
    {
        CFrameworkLock lock;
        // The give-up time goes in with the offer: -1 in the direct call, 3000 in the silent-peer
        // test, which then expects the timeout at exactly 3000 ms.
        ASSERT_EQ(m_a.engine.OfferP2PCall(&m_a.owner, iA, offer, 0, iGiveUpMs), P2PEngine::orReady);
        // The private address is set to the stack's own loopback address and main port, the port
        // in host order as TMediaAddress keeps it.
        offer.PrivateAddress = {inet_addr(m_a.sAddress.c_str()), m_a.Port(), 0};
        const uint32_t identity[2] = {7, 8};
        ASSERT_EQ(m_b.engine.AcceptP2PCall(&m_b.owner, offer, identity, iA, iB, answer, 3, nullptr, 0, -1),
            P2PEngine::orReady);
        answer.PrivateAddress = {inet_addr(m_b.sAddress.c_str()), m_b.Port(), 0};
        // Runs after the private address is filled in and before A sees the answer, so whatever
        // the test changes here is what A will use.
        adjustAnswer(answer);
        // B gets its cipher before A learns where to send, so B can already decrypt when A's first
        // frame comes in.
        ASSERT_TRUE(m_b.engine.SetMediaCipher(iB, &m_cipherB));
        ASSERT_TRUE(m_a.engine.SetPeerMedia(iA, answer, &m_cipherA, 3, nullptr));
    }
    void Fire(uint64_t uiMs)
    {
        // The clock moves only when a test moves it, and the timers are run by hand right after,
        // so limits can be checked to the millisecond.
        m_clock.Advance(uiMs);
        m_a.engine.OnTimersDue();
        m_b.engine.OnTimersDue();
    }

    // Clock and tick source are declared before the stacks, so they are in place when the stacks
    // are built and are destroyed after them.
    Platform::CTestTickSource m_clock {1000};
    Platform::CScopedTickSource m_scopedClock {m_clock};
    Platform::CTestFolder m_folder;
    CDnsQueryTestLibrary m_dns;
    CFakeVStunServer m_server;
    uint16_t m_uiBase = 0;
    uint16_t m_uiSip = 0;
    // The engines are given pointers to these sessions, which therefore stand before the stacks
    // and outlive them.
    CCryptoSession m_cipherA;
    CCryptoSession m_cipherB;
    CStack m_a {"127.0.0.21"};
    CStack m_b {"127.0.0.22"};
};

TEST_F(P2PStackTest, DirectCallBetweenTwoStacks)
{
    // The keys must be in both sessions before Call hands these to the engines.
    ExchangeKeys(m_cipherA, m_cipherB);
    WaitForDetections();
    int32_t iA = -1;
    int32_t iB = -1;
    MediaInfo offer;
    MediaInfo answer;
    Call(iA, iB, offer, answer, [](MediaInfo&) {}, -1);
    EXPECT_EQ(offer.InternetConnectionType, static_cast<uint32_t>(NAT_TYPE_UNFILTERED));
    EXPECT_EQ(answer.InternetConnectionType, static_cast<uint32_t>(NAT_TYPE_UNFILTERED));
    // Ids 0 to 63 fit in the low six bits, so the 0x40 bit never collides with them: id 5 gives
    // 0x45.
    EXPECT_EQ(answer.StreamId, 0x40u | static_cast<uint32_t>(iB));

    // The keep-alive handshake (0, 1, 2) confirms the path on both sides.
    ASSERT_TRUE(WaitUnderLock([&] { return m_a.Reachable(iA) && m_b.Reachable(iB); }));
    {
        CFrameworkLock lock;
        m_a.engine.StartKeepAlive(iA);
        m_b.engine.StartKeepAlive(iB);
    }
    // Both keep-alives are started before the clock moves, because Fire runs each engine's timers
    // just once.
    Fire(1000);
    for (CStack* pStack : {&m_a, &m_b}) {
        ASSERT_TRUE(WaitUnderLock([&] {
            for (const Testing::TP2PNotification& n : pStack->Notified(pnKeepAlive)) {
                // Keep-alive notifications with another second byte may come first; they are
                // passed over until one carrying 3 is found.
                if (n.data.size() == 2 && n.data[1] == 3)
                    return true;
            }
            return false;
        })) << pStack->sAddress;
    }

    // Media each way, encrypted on the wire, in order and decrypted at the other end.
    for (const auto& [pFrom, pTo, iFrom] : {std::tuple {&m_a, &m_b, iA}, std::tuple {&m_b, &m_a, iB}}) {
        SCOPED_TRACE(pFrom->sAddress);
        {
            // The receive threads need this same lock to hand on a datagram, so most of the burst
            // waits in the receiver's socket buffer until the loop ends.
            CFrameworkLock lock;
            for (uint32_t i = 0; i < kFrames; ++i) {
                // The engine is given the whole buffer including kP2PHeadRoom free bytes in front,
                // which leave space for headers without moving the payload.
                std::vector<uint8_t> frame(kP2PHeadRoom, 0);
                const std::vector<uint8_t> payload = {uint8_t(i >> 8), uint8_t(i), 0xA5, 0x5A, 0x11, 0x22, 0x33, 0x44};
                frame.insert(frame.end(), payload.begin(), payload.end());
                ASSERT_TRUE(pFrom->engine.SendMedia(iFrom, static_cast<uint16_t>(i), i * 160, frame.data(),
                    static_cast<uint32_t>(frame.size())));
                if (i == 0) {
                    // SendMedia encrypts in the caller's buffer, so the last 8 bytes no longer
                    // match the clear payload.
                    EXPECT_NE(std::vector<uint8_t>(frame.end() - 8, frame.end()), payload);
                }
            }
        }
        ASSERT_TRUE(WaitUnderLock([&] { return pTo->Notified(pnMedia).size() >= kFrames; }));
        CFrameworkLock lock;
        const auto media = pTo->Notified(pnMedia);
        // The wait above ends at kFrames or more; the exact count here also catches duplicates and
        // guards the indexing below.
        ASSERT_EQ(media.size(), kFrames);
        for (uint32_t i = 0; i < kFrames; ++i) {
            ASSERT_EQ(media[i].data, std::vector<uint8_t>({uint8_t(i >> 8), uint8_t(i), 0xA5, 0x5A, 0x11, 0x22, 0x33, 0x44}))
                << i;
            EXPECT_TRUE(media[i].bDirect);
        }
    }

    // Signaling records both ways over the peer segmentation layer, one longer than a datagram.
    for (const auto& [pFrom, pTo, iFrom] : {std::tuple {&m_a, &m_b, iA}, std::tuple {&m_b, &m_a, iB}}) {
        SCOPED_TRACE(pFrom->sAddress);
        std::vector<std::vector<uint8_t>> sent;
        for (const size_t uiSize : {size_t(20), size_t(1500)}) {
            std::vector<uint8_t> message(uiSize);
            // The pattern depends on position and size, so bytes out of place or from the other
            // message differ: byte 1 is 27 in the 20-byte message and 227 in the 1500-byte one
            // (1507 modulo 256).
            for (size_t i = 0; i < uiSize; ++i)
                message[i] = static_cast<uint8_t>(i * 7 + uiSize);
            message[0] = 0x01; // encrypted
            std::vector<uint8_t> buffer(kP2PHeadRoom, 0);
            buffer.insert(buffer.end(), message.begin(), message.end());
            {
                CFrameworkLock lock;
                uint32_t uiMode = smPeer;
                // A record behind the connection's opening waits for its acknowledgement
                // (the send says false) and goes out then: only the first must leave at once.
                const bool bSent = pFrom->engine.SendRecord(
                    buffer.data(), static_cast<uint32_t>(buffer.size()), true, uiMode, iFrom);
                EXPECT_TRUE(bSent || !sent.empty());
            }
            // The record is encrypted in place as well, so the clear text kept in message is what
            // the receiver's data is compared with later.
            EXPECT_NE(std::vector<uint8_t>(buffer.begin() + kP2PHeadRoom, buffer.end()), message);
            sent.push_back(message);
            ASSERT_TRUE(WaitUnderLock([&] { return pTo->Notified(pnSignaling).size() >= sent.size(); }));
        }
        CFrameworkLock lock;
        const auto records = pTo->Notified(pnSignaling);
        ASSERT_EQ(records.size(), sent.size());
        for (size_t i = 0; i < sent.size(); ++i)
            EXPECT_EQ(records[i].data, sent[i]) << i;
    }

    // Releasing the ids closes the link on both sides.
    {
        CFrameworkLock lock;
        m_a.engine.ReleaseCallId(iA, true, false);
        m_b.engine.ReleaseCallId(iB, true, false);
        // The id is free at once, even though the link behind it may still be closing.
        EXPECT_EQ(m_a.engine.GetReference(iA), nullptr);
        EXPECT_EQ(m_b.engine.GetReference(iB), nullptr);
        uint8_t buffer[kP2PHeadRoom + 4] = {};
        uint32_t uiMode = smPeer;
        // A record for a released id must be refused, whatever the link is still doing.
        EXPECT_FALSE(m_a.engine.SendRecord(buffer, sizeof buffer, false, uiMode, iA));
    }
    // A close waits for what is still unacknowledged: let the segmentation cycles run.
    const auto closed = [&](CStack& stack) {
        const auto& events = stack.kernel.callEvents;
        return std::find(events.begin(), events.end(), CLOSED) != events.end();
    };
    // Each round waits up to 10 tries of 10 ms in real time, so that the socket threads can pass
    // datagrams on, and then moves the test clock by one cycle. After 30 rounds, about 3 s, the
    // loop gives up and the checks below fail.
    for (int i = 0; i < 30 && !WaitUnderLock([&] { return closed(m_a) && closed(m_b); }, 10); ++i) {
        // One kCycleMs step makes the socket's periodic timer due, which gives each segmentation
        // layer another retransmission cycle.
        m_clock.Advance(P2PUdpSocket::kCycleMs);
        m_a.connection.GetUdpSocket().OnTimersDue();
        m_b.connection.GetUdpSocket().OnTimersDue();
    }
    CFrameworkLock lock;
    EXPECT_TRUE(closed(m_a));
    EXPECT_TRUE(closed(m_b));
}

TEST_F(P2PStackTest, ASilentPeerIsGivenUpAndGetsNoMedia)
{
    ExchangeKeys(m_cipherA, m_cipherB);
    WaitForDetections();
    // A port nobody listens on.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The port is left 0, so the system picks a free one. The socket is bound but never read, so
    // whatever is sent there gets no answer.
    sockaddr_in silent {};
    silent.sin_family = AF_INET;
    silent.sin_addr.s_addr = inet_addr("127.0.0.22");
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&silent), sizeof silent), 0);
    socklen_t uiLength = sizeof silent;
    // Reads back the port that the system chose in bind.
    getsockname(fd, reinterpret_cast<sockaddr*>(&silent), &uiLength);
    const uint16_t uiSilentPort = ntohs(silent.sin_port);

    int32_t iA = -1;
    int32_t iB = -1;
    MediaInfo offer;
    MediaInfo answer;
    Call(
        iA, iB, offer, answer,
        [&](MediaInfo& media) {
            // Both addresses are replaced, since one left alone would still lead A to B's real
            // socket.
            media.PrivateAddress = {inet_addr("127.0.0.22"), uiSilentPort, 0};
            media.PublicAddress = {inet_addr("127.0.0.22"), uiSilentPort, 0};
        },
        3000);
    // One millisecond before the limit given to the offer: no timeout may be reported yet, and
    // media is refused because no path is confirmed.
    Fire(2999);
    {
        CFrameworkLock lock;
        EXPECT_TRUE(m_a.kernel.callData.empty());
        EXPECT_FALSE(m_a.Reachable(iA));
        std::vector<uint8_t> frame(kP2PHeadRoom + 4, 0);
        EXPECT_FALSE(m_a.engine.SendMedia(iA, 0, 0, frame.data(), static_cast<uint32_t>(frame.size())));
    }
    // Brings the total to 3000 ms, at which exactly one TIMEOUT for A's id is expected.
    Fire(1);
    {
        CFrameworkLock lock;
        ASSERT_EQ(m_a.kernel.callData.size(), 1u);
        EXPECT_EQ(m_a.kernel.callData[0], std::make_pair(static_cast<uint32_t>(TIMEOUT), iA));
    }
    // Nothing reached B's entry from the silent address either.
    CFrameworkLock lock;
    EXPECT_TRUE(m_b.Notified(pnMedia).empty());
    // The descriptor stays open until here, so no other socket can take the silent port during the
    // test.
    close(fd);
}

} // namespace
} // namespace Zeq::Ng
