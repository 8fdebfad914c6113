/*
 * Runs the engine against a fake connection and a fake NAT detector and compares the exact bytes
 * it sends and the callbacks it makes. Tests feed datagrams through Receive, move a test clock and
 * call OnTimersDue; the fakes and the recorder keep the results in vectors that a test clears
 * before the step it wants to look at. Packets to the peer start with the peer's call id 5, while
 * packets fed in must name the engine's own id, which is 0 for the first call of a new engine. The
 * fixture holds the framework lock for the whole test and the engine takes it again, so the lock
 * has to nest within one thread.
 */
#include "client/calls/p2p/P2PEngine.h"

#include <gtest/gtest.h>

#include "client/calls/p2p/NatDetector.h"
#include "client/calls/p2p/P2PConnection.h"
#include "client/calls/p2p/P2PReference.h"
#include "client/calls/p2p/P2PTesting.h"
#include "framework/core/FrameworkLock.h"
#include "platform/TestBytes.h"
#include "platform/TestFolder.h"
#include "platform/TickSource.h"
#include "util/CryptoSession.h"
#include "util/KeyBlob.h"
#include "util/RsaKey.h"

namespace Zeq::Ng {
namespace {

using Platform::Testing::Bytes;
using Platform::Testing::Hex;
using Testing::Address;
using Testing::CFakeNatDetector;
using Testing::CFakeP2PConnection;
using Testing::CP2PKernelRecorder;

using COwner = Testing::CTestOwner;

// A media cipher keyed with a fixed RC4 key; two made alike encrypt alike.
class CTestCipher
{
public:
    // The session's own public key wraps the session key, because ImportSessionKey takes a blob
    // and not plain bytes. The 13 key bytes not listed are zero, so each instance gets the same
    // key.
    explicit CTestCipher(const Platform::CTestFolder& folder)
    {
        folder.UseForXdgFolders();
        uint8_t publicBlob[100];
        uint32_t uiLength = 0;
        CRsaKey own;
        std::vector<uint8_t> simple;
        const uint8_t key[16] = {9, 8, 7};
        EXPECT_TRUE(session.AcquireContext("p2ptest"));
        EXPECT_TRUE(session.GetPublicKey(publicBlob, sizeof publicBlob, uiLength));
        EXPECT_EQ(ParsePublicKeyBlob(publicBlob, uiLength, own), 0u);
        EXPECT_EQ(BuildSimpleBlob(key, sizeof key, own, simple), 0u);
        EXPECT_TRUE(session.ImportSessionKey(simple.data(), static_cast<uint32_t>(simple.size())));
    }
    CCryptoSession session;
};

// A media description of a peer whose call id is 5.
MediaInfo PeerMedia(uint8_t uiCustom1, uint8_t uiCustom2, uint8_t uiCustom3, uint8_t uiRtp)
{
    MediaInfo media;
    media.InternetConnectionType = 3;
    // Private and public address differ, as do their ports, so that a probe or a confirmed path
    // shows which one was used.
    media.PrivateAddress = {inet_addr("127.0.0.21"), 5000, 0};
    // 0x1F90 is 8080; its two unequal bytes make the byte order visible in the relay prefix.
    media.PublicAddress = {inet_addr("127.0.0.22"), 0x1F90, 0};
    media.PublicPortInfoType = pptExact;
    media.NrOfPublicPorts = 1;
    // The low six bits give the peer's call id 5. Bit 6 is set too, as in the StreamId values the
    // engine itself offers.
    media.StreamId = 0x45;
    media.NumberOfCodecs = 1;
    media.Codec[0] = 1; // G.711 A-law, payload type 8
    media.ZeqCustom1 = uiCustom1;
    media.ZeqCustom2 = uiCustom2;
    media.ZeqCustom3 = uiCustom3;
    media.Rtp = uiRtp;
    return media;
}

// Members are built in the order they are declared: the clock is in place before the engine
// starts, and the connection and detector exist before the engine that refers to them and outlive
// it. Keep the engine after them.
class P2PEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kernel.Start(engine));
        std::string sError;
        ASSERT_TRUE(engine.ConnectToServer(kServer, sError));
    }
    // A direct call id on the caller side whose peer answered with the given media.
    int32_t DirectCall(const MediaInfo& peer, const uint32_t* puiProxyId = nullptr, uint32_t uiKind = 3)
    {
        int32_t iCallId = -1;
        MediaInfo own;
        engine.OfferP2PCall(&owner, iCallId, own, 0, -1);
        // Probing starts inside this call, so connection.packets already holds the first probes
        // when it returns.
        EXPECT_TRUE(engine.SetPeerMedia(iCallId, peer, nullptr, uiKind, puiProxyId));
        return iCallId;
    }
    // Sends one frame "AA BB CC" with sequence 0x1234 and timestamp 0x01020304.
    std::string SendFrame(int32_t iCallId)
    {
        // The head room is filled with 0xEE, so a byte the framing forgot to write would show up
        // in the packet.
        std::vector<uint8_t> buffer(kP2PHeadRoom, 0xEE);
        buffer.insert(buffer.end(), {0xAA, 0xBB, 0xCC});
        connection.packets.clear();
        EXPECT_TRUE(engine.SendMedia(iCallId, 0x1234, 0x01020304, buffer.data(), static_cast<uint32_t>(buffer.size())));
        return connection.packets.empty() ? std::string("nothing") : Hex(connection.packets.back().bytes);
    }
    // By default the bytes arrive as a finished record over UDP; a uiDeliveredBy of 0 makes them a
    // raw datagram.
    void Receive(const TP2PAddress& source, const std::string& sHex, uint32_t uiDeliveredBy = 1)
    {
        std::vector<uint8_t> bytes = Bytes(sHex);
        engine.Receive(0, source, bytes.data(), static_cast<uint32_t>(bytes.size()), uiDeliveredBy, trUdp);
    }

    const TP2PAddress kServer = Address("127.0.0.10", 5000);
    const TP2PAddress kRelay = Address("127.0.0.12", 7000);
    Platform::CTestTickSource clock {1000};
    Platform::CScopedTickSource scopedClock {clock};
    Synchronization::CFrameworkLock lock;
    CFakeP2PConnection connection;
    CFakeNatDetector detector;
    P2PEngine engine {connection, detector};
    CP2PKernelRecorder kernel;
    COwner owner;
};

// The own port reaches the socket, and so does -1, which gives it up (the
// socket then opens on a free port); a stopped engine takes none.
TEST_F(P2PEngineTest, TheOwnUdpPortAndItsRelease)
{
    EXPECT_TRUE(engine.SetUdpPort(3830));
    // The cast turns -1 into 0xFFFFFFFF, and this is the value the connection must see unchanged.
    EXPECT_TRUE(engine.SetUdpPort(static_cast<uint32_t>(-1)));
    EXPECT_EQ(connection.userPorts, (std::vector<uint32_t> {3830, 0xFFFFFFFF}));
    engine.Stop();
    EXPECT_FALSE(engine.SetUdpPort(4000));
    // The refused port must not have reached the connection, so the count stays at two.
    EXPECT_EQ(connection.userPorts.size(), 2u);
}

// The ids 0 to 63 are handed out in order and the 65th request fails. Freed ids go to the end of
// the ring, so 5, released before 9, comes back first.
TEST_F(P2PEngineTest, CallIdsComeFromARingInTheOrderTheyWereFreed)
{
    MediaInfo media;
    int32_t iCallId = -1;
    for (int32_t i = 0; i < 64; ++i) {
        ASSERT_TRUE(engine.AllocateServerCallId(&owner, iCallId, media));
        EXPECT_EQ(iCallId, i);
    }
    EXPECT_FALSE(engine.AllocateServerCallId(&owner, iCallId, media));
    EXPECT_EQ(engine.GetCallIdCount(), 64u);
    engine.ReleaseCallId(5, false, false);
    engine.ReleaseCallId(9, false, false);
    EXPECT_EQ(engine.GetReference(5), nullptr);
    // The detector ends the ids' probes and knows the engine's table.
    EXPECT_EQ(detector.released, std::vector<int32_t>({5, 9}));
    // The engine hands its call table to the detector; only the fact that it did so is checked.
    EXPECT_NE(detector.pCalls, nullptr);
    ASSERT_TRUE(engine.AllocateServerCallId(&owner, iCallId, media));
    EXPECT_EQ(iCallId, 5);
    ASSERT_TRUE(engine.AllocateServerCallId(&owner, iCallId, media));
    EXPECT_EQ(iCallId, 9);
    // The offered StreamId is the call id with 0x40 added: 9 becomes 0x49.
    EXPECT_EQ(media.StreamId, 0x49u);
    // A relayed call offers all three Zeq encapsulations at once, but not plain RTP.
    EXPECT_EQ(media.ZeqCustom1 + media.ZeqCustom2 + media.ZeqCustom3, 3);
    EXPECT_EQ(media.Rtp, 0);
    EXPECT_EQ(engine.GetReference(9), &owner);
}

// Walks one message through the modes of SendRecord. Each send works on a fresh copy of the
// buffer, because encryption changes it in place and the head room may receive the lead byte.
TEST_F(P2PEngineTest, SendRecordModes)
{
    Platform::CTestFolder folder;
    CTestCipher serverCipher(folder);
    // Has the same key as the server cipher but is never given to the engine, so it can work out
    // the expected bytes independently.
    CTestCipher twin(folder);
    // The first byte is the flag byte; its bit 0 announces encryption of the four bytes after it.
    const std::vector<uint8_t> message = Bytes("01 10 20 30 40");
    std::vector<uint8_t> buffer(kP2PHeadRoom, 0xEE);
    buffer.insert(buffer.end(), message.begin(), message.end());
    const auto length = static_cast<uint32_t>(buffer.size());
    engine.SetCipher(&serverCipher.session);

    // -2: the whole buffer, raw, to the server.
    std::vector<uint8_t> sent = buffer;
    uint32_t uiMode = smAutomatic;
    ASSERT_TRUE(engine.SendRecord(sent.data(), length, true, uiMode, -2));
    EXPECT_EQ(uiMode, static_cast<uint32_t>(smServerRaw));
    ASSERT_EQ(connection.records.size(), 1u);
    EXPECT_EQ(connection.records[0].iCallId, MAX_CALLID);
    EXPECT_EQ(connection.records[0].to, kServer);
    // Equal to the untouched buffer although encryption was asked for: raw mode neither encrypts
    // nor skips the head room.
    EXPECT_EQ(connection.records[0].bytes, buffer);

    // -1: from the flag byte, encrypted after it with the server cipher.
    sent = buffer;
    uiMode = smAutomatic;
    ASSERT_TRUE(engine.SendRecord(sent.data(), length, true, uiMode, -1));
    EXPECT_EQ(uiMode, static_cast<uint32_t>(smServer));
    std::vector<uint8_t> expected = message;
    // Only 10 20 30 40 is encrypted; the flag byte 01 stays as it is.
    twin.session.Encrypt(expected.data() + 1, 4, true, 0);
    EXPECT_EQ(Hex(connection.records[1].bytes), Hex(expected));

    // Mode 1 to a direct call whose peer is not reachable yet goes to the server.
    const int32_t iCallId = DirectCall(PeerMedia(1, 0, 0, 0));
    sent = buffer;
    uiMode = smAutomatic;
    ASSERT_TRUE(engine.SendRecord(sent.data(), length, false, uiMode, iCallId));
    EXPECT_EQ(uiMode, static_cast<uint32_t>(smServer));
    EXPECT_EQ(Hex(connection.records[2].bytes), Hex(message));
    // Asking for the peer outright fails while it is unreachable; only smAutomatic falls back to
    // the server.
    uiMode = smPeer;
    EXPECT_FALSE(engine.SendRecord(sent.data(), length, false, uiMode, iCallId));

    // Reachable: mode 3, lead byte 17 = the peer's slot, bytes 19.. with the media cipher.
    CTestCipher mediaCipher(folder);
    ASSERT_TRUE(engine.SetMediaCipher(iCallId, &mediaCipher.session));
    Receive(Address("127.0.0.21", 5000), "80 02"); // lead byte: our call id 0 with kind keep-alive
    sent = buffer;
    uiMode = smAutomatic;
    connection.records.clear();
    ASSERT_TRUE(engine.SendRecord(sent.data(), length, true, uiMode, iCallId));
    EXPECT_EQ(uiMode, static_cast<uint32_t>(smPeer));
    ASSERT_EQ(connection.records.size(), 1u);
    EXPECT_EQ(connection.records[0].to, Address("127.0.0.21", 5000));
    // The peer's slot goes along as the extra value, besides being the lead byte of the record.
    EXPECT_EQ(connection.records[0].uiExtra, 5u);
    EXPECT_EQ(Hex(connection.records[0].bytes), "05 " + Hex(expected));

    // Unknown call id: nothing.
    uiMode = smAutomatic;
    // Id 40 was never allocated, so the call fails before a mode is chosen.
    EXPECT_FALSE(engine.SendRecord(sent.data(), length, false, uiMode, 40));

    // VTP: the message from its flag byte goes to the transport's server session.
    connection.uiMethod = cmVtp;
    sent = buffer;
    uiMode = smAutomatic;
    ASSERT_TRUE(engine.SendRecord(sent.data(), length, false, uiMode, -1));
    ASSERT_EQ(connection.session.size(), 1u);
    EXPECT_EQ(Hex(connection.session[0].bytes), Hex(message));
    // The count has not moved since the send to the peer: VTP bypasses the record layer.
    EXPECT_EQ(connection.records.size(), 1u);
}

// Sends the same frame AA BB CC with sequence 0x1234 through each framing and path and compares
// whole packets, so a change of layout, byte order or prefix shows at once.
TEST_F(P2PEngineTest, NineMediaFramings)
{
    struct TCase
    {
        const char* pszName;
        bool bDirect;
        bool bProxy;
        uint32_t uiMethod;
        MediaInfo peer;
        bool bRelayPrefix;
        const char* pszExpected;
    };
    // Only a non-null pointer to a proxy id makes the call a proxied one; the channel in the
    // packets comes from SetProxyChannel.
    const uint32_t uiProxyId = 77;
    // Reading aid: 01 is the codec, 12 34 the sequence, 00 09 the proxy channel, 45 the lead byte.
    // In RTP, 08 is the payload type for codec 1, 01 02 03 04 the timestamp and the last four
    // header bytes the SSRC, which is 1 or, through the proxy, the call id 0 with 0x40 added. The
    // first row sets all three flags to show that ZeqCustom2 wins.
    const TCase cases[] = {
        {"relayed ZeqCustom2", false, false, cmUdp, PeerMedia(1, 1, 1, 0), false, "01 12 34 AA BB CC"},
        {"relayed RTP", false, false, cmUdp, PeerMedia(0, 0, 1, 0), false,
            "80 08 12 34 01 02 03 04 00 00 00 01 AA BB CC"},
        {"relayed RTP with prefix", false, false, cmUdp, PeerMedia(0, 0, 1, 0), true,
            "7F 00 00 16 90 1F 80 08 12 34 01 02 03 04 00 00 00 01 AA BB CC"},
        {"relayed ZeqCustom1", false, false, cmUdp, PeerMedia(1, 0, 0, 0), false, "00 45 12 34 AA BB CC"},
        {"proxy ZeqCustom2 TCP", true, true, cmTcp, PeerMedia(0, 1, 0, 0), false, "00 09 45 01 12 34 AA BB CC"},
        {"proxy RTP", true, true, cmTcp, PeerMedia(0, 0, 0, 1), false,
            "45 08 12 34 01 02 03 04 00 00 00 40 AA BB CC"},
        {"proxy ZeqCustom1 TCP", true, true, cmTcp, PeerMedia(1, 0, 0, 0), false, "00 09 45 12 34 AA BB CC"},
        {"direct ZeqCustom2", true, false, cmUdp, PeerMedia(0, 1, 0, 0), false, "45 01 12 34 AA BB CC"},
        {"direct RTP", true, false, cmUdp, PeerMedia(0, 0, 1, 0), false,
            "45 08 12 34 01 02 03 04 00 00 00 01 AA BB CC"},
        {"direct ZeqCustom1", true, false, cmUdp, PeerMedia(1, 0, 0, 0), false, "45 12 34 AA BB CC"},
    };
    for (const TCase& c : cases) {
        CFakeP2PConnection caseConnection;
        CFakeNatDetector caseDetector;
        // A new engine for each row makes the call id 0 every time, which the keep-alive 80 02 and
        // the proxied SSRC depend on.
        P2PEngine caseEngine(caseConnection, caseDetector);
        caseConnection.uiMethod = c.uiMethod;
        int32_t iCallId = -1;
        MediaInfo own;
        if (c.bDirect) {
            caseEngine.OfferP2PCall(&owner, iCallId, own, 0, -1);
            ASSERT_TRUE(caseEngine.SetPeerMedia(iCallId, c.peer, nullptr, 3, c.bProxy ? &uiProxyId : nullptr));
            caseEngine.SetProxyChannel(iCallId, 9);
            // A proxied call can send at once. A direct one must first hear from an address its
            // peer advertised, or SendMedia returns false.
            if (!c.bProxy) {
                std::vector<uint8_t> keepAlive = Bytes("80 02");
                caseEngine.Receive(0, Address("127.0.0.21", 5000), keepAlive.data(), 2, 1, trUdp);
            }
        } else {
            ASSERT_TRUE(caseEngine.AllocateServerCallId(&owner, iCallId, own));
            ASSERT_TRUE(caseEngine.SetRelayMedia(iCallId, c.peer, c.bRelayPrefix ? &kRelay : nullptr, 0, nullptr,
                nullptr));
            // The relay's first media packet: from now on every frame goes.
            std::vector<uint8_t> media = Bytes("00 01 00 01 00 00 00 00 00 00 00 00 00 AA");
            // The source has to be the address the engine expects: the relay, if one was given,
            // otherwise the peer's public address.
            caseEngine.Receive(0, c.bRelayPrefix ? kRelay : Address("127.0.0.22", 0x1F90), media.data(),
                static_cast<uint32_t>(media.size()), 1, trUdp);
        }
        std::vector<uint8_t> buffer(kP2PHeadRoom, 0xEE);
        buffer.insert(buffer.end(), {0xAA, 0xBB, 0xCC});
        // 21 is 18 bytes of head room plus the three bytes of the frame.
        ASSERT_TRUE(caseEngine.SendMedia(iCallId, 0x1234, 0x01020304, buffer.data(), 21)) << c.pszName << " " << iCallId;
        ASSERT_FALSE(caseConnection.packets.empty()) << c.pszName;
        EXPECT_EQ(Hex(caseConnection.packets.back().bytes), Hex(Bytes(c.pszExpected))) << c.pszName;
    }
}

TEST_F(P2PEngineTest, RelayedCallsSendOneHeaderPer50FramesUntilTheRelaysMediaArrives)
{
    struct TCase
    {
        MediaInfo peer;
        bool bPrefix;
        // Size of a packet without payload: 3 for codec and sequence, 4 for StreamId and sequence,
        // 12 for RTP, and 18 for RTP behind the six-byte relay prefix.
        size_t uiHeader;
    };
    const TCase cases[] = {
        {PeerMedia(1, 1, 0, 0), false, 3}, {PeerMedia(1, 0, 0, 0), false, 4}, {PeerMedia(0, 0, 1, 0), false, 12},
        {PeerMedia(0, 0, 1, 0), true, 18}};
    for (const TCase& c : cases) {
        int32_t iCallId = -1;
        MediaInfo own;
        ASSERT_TRUE(engine.AllocateServerCallId(&owner, iCallId, own));
        ASSERT_TRUE(engine.SetRelayMedia(iCallId, c.peer, c.bPrefix ? &kRelay : nullptr, 0, nullptr, nullptr));
        std::vector<size_t> lengths;
        // 101 frames are just enough to reach a third header: 0, 50 and 100 are multiples of 50.
        for (int i = 0; i < 101; ++i) {
            connection.packets.clear();
            std::vector<uint8_t> buffer(kP2PHeadRoom + 3, 0x11);
            // The return value is true for the frames held back as well; only the packets show the
            // difference.
            EXPECT_TRUE(engine.SendMedia(iCallId, static_cast<uint16_t>(i), 0, buffer.data(), 21));
            if (!connection.packets.empty())
                lengths.push_back(connection.packets[0].bytes.size());
        }
        EXPECT_EQ(lengths, std::vector<size_t>(3, c.uiHeader)) << c.uiHeader; // frames 0, 50 and 100
        engine.ReleaseCallId(iCallId, false, false);
    }
}

TEST_F(P2PEngineTest, KeepAliveHandshake)
{
    struct TCase
    {
        const char* pszPacket;
        const char* pszAnswer; // null: none
        bool bReachable;
    };
    // Value 0 draws a 1 but proves nothing; 1 draws a 2 and confirms the path; 2 ends the
    // exchange. Value 3 is what a running keep-alive sends and confirms nothing by itself. The
    // last row has three bytes, so it carries no handshake value and confirms the peer by its
    // arrival.
    const TCase cases[] = {
        // To our call id 0; answers go to the peer's call id 5.
        {"80 00", "85 01", false},
        {"80 01", "85 02", true},
        {"80 02", nullptr, true},
        {"80 03", nullptr, false},
        {"80 00 00", nullptr, true},
    };
    for (const TCase& c : cases) {
        CFakeP2PConnection caseConnection;
        CFakeNatDetector caseDetector;
        P2PEngine caseEngine(caseConnection, caseDetector);
        int32_t iCallId = -1;
        MediaInfo own;
        caseEngine.OfferP2PCall(&owner, iCallId, own, 0, -1);
        ASSERT_TRUE(caseEngine.SetPeerMedia(iCallId, PeerMedia(1, 0, 0, 0), nullptr, 3, nullptr));
        // Drops the probes that SetPeerMedia sent, so that what follows can only be an answer.
        caseConnection.packets.clear();
        std::vector<uint8_t> packet = Bytes(c.pszPacket);
        caseEngine.Receive(0, Address("127.0.0.22", 0x1F90), packet.data(), static_cast<uint32_t>(packet.size()), 1,
            trUdp);
        TP2PAddress address;
        EXPECT_EQ(caseEngine.GetPeerAddress(iCallId, address), c.bReachable) << c.pszPacket;
        if (c.pszAnswer == nullptr) {
            EXPECT_TRUE(caseConnection.packets.empty()) << c.pszPacket;
        } else {
            ASSERT_FALSE(caseConnection.packets.empty()) << c.pszPacket;
            // The answer to a first 0 or 1 still goes to both advertised addresses, so more than
            // one packet may be there; the last one is compared.
            EXPECT_EQ(Hex(caseConnection.packets.back().bytes), c.pszAnswer) << c.pszPacket;
        }
    }
}

TEST_F(P2PEngineTest, ProbingTargetsByPortInformation)
{
    struct TCase
    {
        uint32_t uiInfoType;
        uint16_t uiPublicPort;
        int32_t iStep;
        uint32_t uiPorts;
        std::vector<std::string> targets;
    };
    // The private address is always tried first. Exact uses the public port, unknown the private
    // port 5000 at the public address. Predicted ports begin one step on: 65530 + 4 = 65534, and
    // 65538 is out of range; 100 - 30 gives 70, then 40 and 10, and -20 ends the row before its
    // five ports are used up. Type 4 is outside the known values and probes nothing.
    const TCase cases[] = {
        {pptExact, 8080, 0, 1, {"127.0.0.21:5000", "127.0.0.22:8080"}},
        {pptUnknown, 8080, 0, 1, {"127.0.0.21:5000", "127.0.0.22:5000"}},
        {pptPredicted, 65530, 4, 5, {"127.0.0.21:5000", "127.0.0.22:65534"}},
        {pptPredicted, 100, -30, 5, {"127.0.0.21:5000", "127.0.0.22:70", "127.0.0.22:40", "127.0.0.22:10"}},
        {4, 8080, 0, 1, {}},
    };
    for (const TCase& c : cases) {
        CFakeP2PConnection caseConnection;
        CFakeNatDetector caseDetector;
        P2PEngine caseEngine(caseConnection, caseDetector);
        MediaInfo peer = PeerMedia(1, 0, 0, 0);
        peer.PublicPortInfoType = c.uiInfoType;
        peer.PublicAddress.uiPort = c.uiPublicPort;
        peer.PublicPortStep = c.iStep;
        peer.NrOfPublicPorts = c.uiPorts;
        int32_t iCallId = -1;
        MediaInfo own;
        caseEngine.OfferP2PCall(&owner, iCallId, own, 0, -1);
        ASSERT_TRUE(caseEngine.SetPeerMedia(iCallId, peer, nullptr, 3, nullptr));
        std::vector<std::string> targets;
        for (const auto& packet : caseConnection.packets) {
            targets.push_back(FormatP2PAddress(packet.to));
            // 85 is keep-alive (0x80) for the peer's id 5; 00 is the value an entry has before it
            // hears anything.
            EXPECT_EQ(Hex(packet.bytes), "85 00");
        }
        EXPECT_EQ(targets, c.targets) << c.uiInfoType << " " << c.uiPublicPort;
    }

    // The peer chooses the count; one step sends at most 200 predicted ports.
    MediaInfo many = PeerMedia(1, 0, 0, 0);
    many.PublicPortInfoType = pptPredicted;
    many.PublicAddress.uiPort = 1000;
    many.PublicPortStep = 1;
    many.NrOfPublicPorts = 60000;
    DirectCall(many);
    // One probe to the private address plus the 200 predicted ports.
    EXPECT_EQ(connection.packets.size(), 201u);
}

// Follows two calls on the test clock: one is confirmed and goes over to slow keep-alives, the
// other hears nothing and gives up.
TEST_F(P2PEngineTest, ProbingEvery250MsThenKeepAliveEverySecondAndTheGiveUp)
{
    int32_t iCallId = -1;
    MediaInfo own;
    engine.OfferP2PCall(&owner, iCallId, own, 0, 3000);
    ASSERT_TRUE(engine.SetPeerMedia(iCallId, PeerMedia(1, 0, 0, 0), nullptr, 3, nullptr));
    // Each step returns only the packets its own stretch of time caused, since the list is cleared
    // before the clock moves.
    const auto step = [&](uint64_t uiMs) {
        connection.packets.clear();
        clock.Advance(uiMs);
        engine.OnTimersDue();
        return connection.packets.size();
    };
    // One millisecond short of the 250 ms interval, to pin the limit from both sides together with
    // the next line.
    EXPECT_EQ(step(249), 0u);
    EXPECT_EQ(step(1), 2u); // private and public address again
    EXPECT_EQ(step(250), 2u);

    // The owner confirms the path: value 3 every 1000 ms, to the peer only.
    Receive(Address("127.0.0.22", 0x1F90), "80 02");
    // Replaces the quick probing by the slow timer and must also cancel the give-up, which is
    // checked further down.
    engine.StartKeepAlive(iCallId);
    EXPECT_EQ(step(999), 0u);
    EXPECT_EQ(step(1), 1u);
    EXPECT_EQ(Hex(connection.packets[0].bytes), "85 03");
    EXPECT_TRUE(kernel.callData.empty()); // the give-up went with the probing

    // Probing that finds nothing gives up once after its interval.
    int32_t iOther = -1;
    engine.OfferP2PCall(&owner, iOther, own, 0, 3000);
    ASSERT_TRUE(engine.SetPeerMedia(iOther, PeerMedia(1, 0, 0, 0), nullptr, 3, nullptr));
    step(2999);
    // 4499 ms have passed since the first call began probing, so its 3000 ms give-up would have
    // been reported by now if it were still set.
    EXPECT_TRUE(kernel.callData.empty());
    step(1);
    ASSERT_EQ(kernel.callData.size(), 1u);
    // The callback gets the id of the silent call, not that of the confirmed one.
    EXPECT_EQ(kernel.callData[0], std::make_pair(static_cast<uint32_t>(TIMEOUT), iOther));
    EXPECT_EQ(step(1000), 1u); // only the first call's keep-alive is left
}

// Goes through the order of checks in Receive: server, discovery server, relay, and last the lead
// byte of a direct call.
TEST_F(P2PEngineTest, ReceiveClassification)
{
    Platform::CTestFolder folder;
    CTestCipher serverCipher(folder);
    CTestCipher twin(folder);
    engine.SetCipher(&serverCipher.session);

    // From the server: raw datagrams go to its segmentation layer; records are decrypted after the flag byte.
    Receive(kServer, "03 AA BB", 0);
    ASSERT_EQ(connection.signaling.size(), 1u);
    EXPECT_EQ(connection.signaling[0].iCallId, MAX_CALLID);
    // Flag byte 03 has bit 0 set for encryption and bit 1 set for the flag passed on, so
    // uiServerFlag must come out as 1.
    std::vector<uint8_t> record = Bytes("03 10 20 30");
    twin.session.Encrypt(record.data() + 1, 3, true, 0);
    engine.Receive(0, kServer, record.data(), 4, 1, trUdp);
    ASSERT_EQ(kernel.notifications.size(), 1u);
    EXPECT_EQ(kernel.notifications[0].iCallId, -1);
    EXPECT_EQ(Hex(kernel.notifications[0].data), "03 10 20 30");
    EXPECT_EQ(kernel.notifications[0].uiServerFlag, 1u);

    // The address-discovery server: its ports and 5060 go to the detector.
    for (uint16_t uiPort : {6901, 5060, 6905})
        Receive(Address("127.0.0.11", uiPort), "01 00 01 02");
    EXPECT_EQ(detector.received, std::vector<uint16_t>({6901, 5060, 6905}));

    // A relayed call takes everything from its relay as media, whatever the first byte says.
    int32_t iRelayed = -1;
    MediaInfo own;
    ASSERT_TRUE(engine.AllocateServerCallId(&owner, iRelayed, own));
    ASSERT_TRUE(engine.SetRelayMedia(iRelayed, PeerMedia(1, 0, 0, 0), &kRelay, 0, nullptr, nullptr));
    kernel.notifications.clear();
    // By its lead byte this would be signaling for call id 0. The source decides first, so it is
    // media: byte 0 is skipped, 12 34 is the sequence and AA the payload.
    Receive(kRelay, "00 12 34 AA");
    ASSERT_EQ(kernel.notifications.size(), 1u);
    EXPECT_EQ(kernel.notifications[0].uiKind, static_cast<uint32_t>(pnMedia));
    EXPECT_EQ(kernel.notifications[0].uiSequence, 0x1234);
    EXPECT_EQ(Hex(kernel.notifications[0].data), "AA");
    Receive(kRelay, "00 12 34"); // below the framing's minimum
    EXPECT_EQ(kernel.notifications.size(), 1u);

    // A direct call by lead byte: signaling raw and reassembled, media, kind 3 ignored, unknown ids dropped.
    const int32_t iDirect = DirectCall(PeerMedia(0, 1, 0, 0));
    const TP2PAddress peer = Address("127.0.0.22", 0x1F90);
    kernel.notifications.clear();
    connection.signaling.clear();
    // Our id with the two top bits clear means signaling; adding 0x40 or 0xC0 below turns the same
    // id into media or the ignored kind 3.
    const std::string sLead = Hex(std::vector<uint8_t> {static_cast<uint8_t>(iDirect)});
    Receive(peer, sLead + " 00 AA", 0);
    ASSERT_EQ(connection.signaling.size(), 1u);
    // The extra value is the peer's slot, taken from its StreamId 0x45, and not our own id.
    EXPECT_EQ(connection.signaling[0].uiExtra, 5u);
    Receive(peer, sLead + " 00 AA BB");
    ASSERT_EQ(kernel.notifications.size(), 1u);
    EXPECT_EQ(kernel.notifications[0].uiKind, static_cast<uint32_t>(pnSignaling));
    EXPECT_EQ(Hex(kernel.notifications[0].data), "00 AA BB");
    // The record came from an advertised address and so made the peer reachable before the
    // callback ran.
    EXPECT_TRUE(kernel.notifications[0].bDirect);
    Receive(peer, Hex(std::vector<uint8_t> {static_cast<uint8_t>(0x40 | iDirect)}) + " 01 00 07 CC");
    ASSERT_EQ(kernel.notifications.size(), 2u);
    EXPECT_EQ(kernel.notifications[1].uiCodec, 1u);
    EXPECT_EQ(kernel.notifications[1].uiSequence, 7);
    Receive(peer, Hex(std::vector<uint8_t> {static_cast<uint8_t>(0xC0 | iDirect)}) + " 01 00 07 CC");
    // 3F is signaling for call id 63, which no call holds.
    Receive(peer, "3F 00 AA BB");
    // A lead byte alone has no flag byte after it, so no notification follows.
    Receive(peer, sLead);
    EXPECT_EQ(kernel.notifications.size(), 2u);
}

// A call that ended keeps its id until its cleanup; a new call through the
// same relay meanwhile gets the relay's media, which RTP cannot name a call
// in, from its first packet.
TEST_F(P2PEngineTest, RelayMediaGoesToTheNewCallWhileAnEndedOneAwaitsItsCleanup)
{
    const MediaInfo rtp = PeerMedia(0, 0, 1, 1);
    int32_t aiCallIds[2] = {-1, -1};
    MediaInfo own;
    ASSERT_TRUE(engine.AllocateServerCallId(&owner, aiCallIds[0], own));
    ASSERT_TRUE(engine.SetRelayMedia(aiCallIds[0], rtp, &kRelay, 0, nullptr, nullptr));
    // Twelve header bytes and one payload byte, the smallest packet the RTP framing takes. Its
    // first byte 80 would name call id 0, the ended call, if it were read as a lead byte.
    const std::string sRtp = "80 08 00 05 00 00 00 A0 11 22 33 44 D5";
    Receive(kRelay, sRtp);
    ASSERT_EQ(kernel.notifications.size(), 1u);
    EXPECT_EQ(kernel.notifications[0].iCallId, aiCallIds[0]);

    // Frees the link but not the id, so both entries match the relay's address, and only the
    // released mark tells them apart.
    engine.ReleaseLink(aiCallIds[0], false);
    ASSERT_TRUE(engine.AllocateServerCallId(&owner, aiCallIds[1], own));
    ASSERT_TRUE(engine.SetRelayMedia(aiCallIds[1], rtp, &kRelay, 0, nullptr, nullptr));
    kernel.notifications.clear();
    Receive(kRelay, sRtp);
    ASSERT_EQ(kernel.notifications.size(), 1u);
    // The old call must not be chosen although its entry comes first in the table.
    EXPECT_EQ(kernel.notifications[0].iCallId, aiCallIds[1]);
    EXPECT_EQ(kernel.notifications[0].uiKind, static_cast<uint32_t>(pnMedia));
}

TEST_F(P2PEngineTest, AnUnreachableDirectPeerIsTakenOnlyAtAnAdvertisedAddress)
{
    const int32_t iCallId = DirectCall(PeerMedia(1, 0, 0, 0));
    const std::string sKeepAlive = Hex(std::vector<uint8_t> {static_cast<uint8_t>(0x80 | iCallId)}) + " 02";
    TP2PAddress address;
    Receive(Address("127.0.0.99", 0x1F90), sKeepAlive);
    EXPECT_FALSE(engine.GetPeerAddress(iCallId, address));
    EXPECT_EQ(engine.GetDroppedStrangers(), 1u);
    Receive(Address("127.0.0.21", 6000), sKeepAlive); // the private address, another port
    ASSERT_TRUE(engine.GetPeerAddress(iCallId, address));
    // What is stored is the address the packet came from, so the port is 6000 and not the
    // advertised 5000.
    EXPECT_EQ(address, Address("127.0.0.21", 6000));
}

TEST_F(P2PEngineTest, OfferAndAcceptByNatTypes)
{
    // Feeds a NAT result straight into OnRecord, as the connection layer would. The port forecast
    // 2 must turn up later as the offer's PublicPortStep.
    const auto nat = [&](uint32_t uiMessage, uint32_t uiType) {
        P2PRecord record;
        record.uiMessage = uiMessage;
        record.uiType = RT_NAT;
        record.nat.publicAddress = Address("127.0.0.30", 3000);
        record.nat.uiNatType = uiType;
        record.nat.iPortProphecy = 2;
        engine.OnRecord(record);
    };
    struct TCase
    {
        uint32_t uiOwnType;
        uint32_t uiPeerType;
        int32_t iOffer;
        int32_t iAccept;
        uint32_t uiInfoType; // of the offer
        uint16_t uiPort;
    };
    // Each row pairs our own NAT type with the peer's. The offer is made without knowing the peer,
    // so only the accept result can depend on the second number: types 7 and 3 give 2, types 7 and
    // 4 give 0. In the last row the offered port is 40000 and not the 3000 from the NAT record.
    const TCase cases[] = {
        {3, 3, 0, 0, pptExact, 3000},
        {7, 3, 2, 2, pptExact, 3000},
        {7, 4, 2, 0, pptExact, 3000},
        {8, 8, 2, 2, pptExact, 3000},
        {8, 11, 2, 0, pptExact, 3000},
        {11, 7, 0, 0, pptExact, 40000},
    };
    for (const TCase& c : cases) {
        nat(OK, c.uiOwnType);
        int32_t iCallId = -1;
        MediaInfo offer;
        EXPECT_EQ(engine.OfferP2PCall(&owner, iCallId, offer, 0, -1), c.iOffer) << c.uiOwnType;
        EXPECT_EQ(offer.PublicPortInfoType, c.uiInfoType) << c.uiOwnType;
        EXPECT_EQ(offer.PublicAddress.uiPort, c.uiPort) << c.uiOwnType;
        EXPECT_EQ(offer.InternetConnectionType, c.uiOwnType);
        EXPECT_EQ(offer.PublicPortStep, 2);
        // The offered id is given back before the accept, so each row starts and ends with no call
        // in use.
        engine.ReleaseCallId(iCallId, false, false);
        MediaInfo peer = PeerMedia(0, 1, 1, 0);
        peer.InternetConnectionType = c.uiPeerType;
        const uint32_t identity[2] = {11, 12};
        MediaInfo answer;
        EXPECT_EQ(engine.AcceptP2PCall(&owner, peer, identity, 33, iCallId, answer, 3, nullptr, 0, -1), c.iAccept)
            << c.uiOwnType << " " << c.uiPeerType;
        // An incoming call is found again by the caller's identity pair together with the number
        // 33 that was given on accepting.
        EXPECT_EQ(engine.FindCallId(identity, 33), iCallId);
        if (c.iAccept == 0) {
            EXPECT_EQ(answer.ZeqCustom2, 1); // the first the peer offers, alone
            EXPECT_EQ(answer.ZeqCustom3, 0);
        }
        engine.ReleaseCallId(iCallId, false, false);
    }
    EXPECT_EQ(detector.probes.size(), 3u);
    EXPECT_EQ(detector.portRequests.size(), 3u);

    // After an ERROR the public address is gone: result 3, port information 2.
    nat(ERROR, 0);
    int32_t iCallId = -1;
    MediaInfo offer;
    EXPECT_EQ(engine.OfferP2PCall(&owner, iCallId, offer, 0, -1), P2PEngine::orNoPublicAddress);
    EXPECT_EQ(offer.PublicPortInfoType, static_cast<uint32_t>(pptUnknown));
    EXPECT_EQ(offer.InternetConnectionType, 0u);
    // One OK for each row and the final ERROR: each NAT record also reaches the network state
    // callback.
    EXPECT_EQ(kernel.networkStates, (std::vector<uint32_t> {OK, OK, OK, OK, OK, OK, ERROR}));
}

TEST_F(P2PEngineTest, RecordsReachTheirCallbacks)
{
    P2PRecord record;
    record.uiType = RT_HEARTBEAT;
    record.uiMessage = HEARTBEAT_TIME;
    record.heartbeat.uiHeartbeatMs = 30000;
    engine.OnRecord(record);
    // The record is reused with only type and message changed; uiType alone decides which callback
    // is called.
    record.uiType = RT_SAR;
    record.uiMessage = CLOSED;
    engine.OnRecord(record);
    record.uiType = RT_CALLSETUP;
    record.uiMessage = OK;
    record.callSetup.iCallId = 4;
    engine.OnRecord(record);
    EXPECT_EQ(kernel.heartbeats, std::vector<uint32_t> {30000});
    EXPECT_EQ(kernel.callEvents, std::vector<uint32_t> {CLOSED});
    // The callback receives the message and the call id as a pair, here OK and 4.
    EXPECT_EQ(kernel.callData, (std::vector<std::pair<uint32_t, int32_t>> {{OK, 4}}));

    record.uiType = RT_SAR;
    record.uiMessage = CLOSED;
    record.sar.uiSocket = 3;
    record.sar.address = Address("127.0.0.21", 5000);
    record.sar.iSessionId = 64;
    record.sar.uiCloseReason = 4;
    // The whole text is compared, so the padding before the equals signs and the line breaks are
    // part of the format.
    EXPECT_EQ(FormatP2PRecord(record), "CLOSED\nRT_SAR\n  Socket      = 3\n  Address     = 127.0.0.21:5000\n"
                                       "  SessionId   = 64\n  CloseReason = Enforced close\n");
    // Numbers without a name must print as undefined instead of failing, for the type as well as
    // for the message.
    record.uiType = 9;
    record.uiMessage = 11;
    EXPECT_EQ(FormatP2PRecord(record), "<UNDEFINED>\n<UNDEFINED>\n\n");
    EXPECT_STREQ(GetConnectionMethodName(2), "VTP");
    EXPECT_STREQ(GetConnectionMethodName(3), "UNKNOWN");
}

TEST(P2PSetupText, ByteForByte)
{
    const std::string sBody = "v=0\r\n"
                              "o=- 495564224 495564279 IN IP4 192.168.1.10\r\n"
                              "s=session\r\n"
                              "c=IN IP4 192.168.1.10\r\n"
                              "t=0 0\r\n"
                              "m=audio 0 RTP/AVP 0 8\r\n"
                              "a=rtpmap:0 pcmu/8000\r\n"
                              "a=rtpmap:8 pcma/8000\r\n";
    // Checked first because the header repeats this number as Content-Length; after a change to
    // the body both must be adjusted.
    ASSERT_EQ(sBody.size(), 158u);
    const std::string sExpected = "INVITE sip:callednumber@203.0.113.5 SIP/2.0\r\n"
                                  "To: <sip:callednumber@203.0.113.5>\r\n"
                                  "From: User<sip:username@203.0.113.5>;tag=3232235786\r\n"
                                  "Via: SIP/2.0/UDP 192.168.1.10:0;branch=z9hG4bK-d87543-520093765-1--d87543-;rport\r\n"
                                  "Call-ID: 101\r\n"
                                  "CSeq: 7 INVITE\r\n"
                                  "Contact: <sip:username@192.168.1.10:0>\r\n"
                                  "Max-Forwards: 70\r\n"
                                  "Content-Type: application/sdp\r\n"
                                  "User-Agent: ZeriDarevo 5.1\r\n"
                                  "Content-Length: 158\r\n"
                                  "\r\n"
        + sBody;
    EXPECT_EQ(P2PEngine::BuildSetupText("192.168.1.10", 0, "203.0.113.5", 101, 7, "ZeriDarevo 5.1"), sExpected);
}

TEST_F(P2PEngineTest, SetupTextGoesToPort5060WithConsecutiveCallIds)
{
    // Pins the local address, which would otherwise depend on the machine's adapters. The list is
    // process-wide, so the setting is taken back below before anything is checked; a failing
    // assertion would otherwise leave it set for later tests.
    Platform::Net::CAdapterList::GetInstance().SetBindAddress("127.0.0.1");
    const int32_t iCallId = DirectCall(PeerMedia(1, 0, 0, 0));
    engine.SendSetupText(iCallId);
    engine.SendSetupText(iCallId);
    Platform::Net::CAdapterList::GetInstance().SetBindAddress("");
    ASSERT_EQ(connection.datagrams.size(), 2u);
    // The text goes to the peer's public address but to port 5060, not to the advertised port
    // 8080.
    EXPECT_EQ(connection.datagrams[0].to, Address("127.0.0.22", 5060));
    EXPECT_EQ(connection.datagrams[0].uiExtra, 0u); // from the main socket
    const std::string sFirst(connection.datagrams[0].bytes.begin(), connection.datagrams[0].bytes.end());
    const std::string sSecond(connection.datagrams[1].bytes.begin(), connection.datagrams[1].bytes.end());
    EXPECT_NE(sFirst.find("Call-ID: 101\r\nCSeq: " + std::to_string(iCallId) + " INVITE\r\n"), std::string::npos);
    // The Call-ID counts up with each text sent, while CSeq stays the engine's call id for both.
    EXPECT_NE(sSecond.find("Call-ID: 102\r\nCSeq: " + std::to_string(iCallId) + " INVITE\r\n"), std::string::npos);
    EXPECT_NE(sFirst.find("Via: SIP/2.0/UDP 127.0.0.1:0;"), std::string::npos);
}

TEST(P2PLocalAddress, ALaterAdapterWithAGatewayWins)
{
    using Platform::Net::TAdapter;
    struct TCase
    {
        std::vector<TAdapter> adapters;
        const char* pszExpected; // null: none
    };
    const TCase cases[] = {
        {{{"lo", "127.0.0.1", ""}, {"eth0", "192.168.1.10", "192.168.1.1"}}, "192.168.1.10"},
        {{{"eth0", "10.0.0.2", ""}, {"eth1", "10.0.1.2", ""}}, "10.0.0.2"},
        {{{"eth0", "0.0.0.0", "10.0.0.1"}, {"eth1", "10.0.1.2", ""}}, nullptr},
        {{{"eth0", "0.0.0.0", ""}, {"wlan0", "0.0.0.0", "10.0.0.1"}, {"eth1", "10.0.1.2", "10.0.1.1"}}, "10.0.1.2"},
        {{}, nullptr},
    };
    for (const TCase& c : cases) {
        std::string sAddress;
        EXPECT_EQ(P2PEngine::GetLocalAddress(c.adapters, sAddress), c.pszExpected != nullptr);
        // Without a usable adapter the output string must be empty as well as the result false.
        EXPECT_EQ(sAddress, c.pszExpected != nullptr ? c.pszExpected : "");
    }
}

// Two engines in a direct RTP call: what one sends the other decrypts.
TEST_F(P2PEngineTest, DirectRtpMediaIsEncryptedAtItsTimestampAndDecryptedByThePeer)
{
    Platform::CTestFolder folder;
    CTestCipher sendCipher(folder);
    CTestCipher receiveCipher(folder);
    const int32_t iCallId = DirectCall(PeerMedia(0, 0, 1, 0));
    ASSERT_TRUE(engine.SetMediaCipher(iCallId, &sendCipher.session));
    // SendMedia refuses a direct call until its peer is reachable, so this keep-alive has to come
    // first.
    Receive(Address("127.0.0.22", 0x1F90), "80 02");

    CFakeP2PConnection peerConnection;
    CFakeNatDetector peerDetector;
    P2PEngine peer(peerConnection, peerDetector);
    CP2PKernelRecorder peerKernel;
    ASSERT_TRUE(peerKernel.Start(peer));
    const uint32_t identity[2] = {1, 2};
    MediaInfo answer;
    MediaInfo ours = PeerMedia(0, 0, 1, 0);
    // Describes the sending side to the second engine, so the StreamId must hold the sender's own
    // id with 0x40 added.
    ours.StreamId = 0x40 | static_cast<uint32_t>(iCallId);
    int32_t iPeerId = -1;
    // The second engine never got a NAT record and so knows no public address; the call is
    // accepted all the same and its id is valid.
    ASSERT_EQ(peer.AcceptP2PCall(&owner, ours, identity, iCallId, iPeerId, answer, 3, nullptr, 0, -1),
        P2PEngine::orNoPublicAddress);
    ASSERT_TRUE(peer.SetMediaCipher(iPeerId, &receiveCipher.session));

    std::vector<uint8_t> buffer(kP2PHeadRoom, 0);
    buffer.insert(buffer.end(), {1, 2, 3, 4, 5, 6, 7, 8});
    connection.packets.clear();
    ASSERT_TRUE(engine.SendMedia(iCallId, 9, 1600, buffer.data(), static_cast<uint32_t>(buffer.size())));
    ASSERT_EQ(connection.packets.size(), 1u);
    std::vector<uint8_t> packet = connection.packets[0].bytes;
    // The payload starts after the 12-byte header; it must not be readable there, or the test
    // would pass without any encryption.
    EXPECT_NE(Hex(packet.data() + 12, 8), "01 02 03 04 05 06 07 08");
    packet[0] = static_cast<uint8_t>(0x40 | iPeerId); // the lead byte names the receiver's id
    // The source is the private address from the sender's description; from another address the
    // first packet would be dropped.
    peer.Receive(0, Address("127.0.0.21", 5000), packet.data(), static_cast<uint32_t>(packet.size()), 1, trUdp);
    ASSERT_EQ(peerKernel.notifications.size(), 1u);
    // Comes out right only if both sides give the cipher the same timestamp, 1600, which travels
    // in the RTP header.
    EXPECT_EQ(Hex(peerKernel.notifications[0].data), "01 02 03 04 05 06 07 08");
    EXPECT_EQ(peerKernel.notifications[0].uiCodec, 1u);
    EXPECT_EQ(peerKernel.notifications[0].uiSequence, 9);
}

TEST_F(P2PEngineTest, LinesCodecsAndRelayUpdates)
{
    MediaInfo own;
    int32_t iCallId = -1;
    EXPECT_FALSE(engine.AllocateServerLineCallId(&owner, 64, iCallId, own));
    ASSERT_TRUE(engine.AllocateServerLineCallId(&owner, 12, iCallId, own));
    EXPECT_EQ(engine.GetCallIdForServerLine(12), iCallId);
    EXPECT_EQ(engine.GetCallIdForServerLine(13), -1);

    // RTP carries only codecs with a payload type.
    MediaInfo peer = PeerMedia(0, 0, 1, 0);
    peer.Codec[0] = 3;
    // Codec 3 has no RTP payload type, so the media is refused. SetCodec below applies the same
    // rule to a running call.
    EXPECT_FALSE(engine.SetRelayMedia(iCallId, peer, nullptr, 0, nullptr, nullptr));
    peer.Codec[0] = 16;
    ASSERT_TRUE(engine.SetRelayMedia(iCallId, peer, nullptr, 0, nullptr, nullptr));
    EXPECT_FALSE(engine.SetCodec(iCallId, 3));
    EXPECT_TRUE(engine.SetCodec(iCallId, 4));

    // A new public address moves the path and starts the header-only phase again.
    EXPECT_EQ(SendFrame(iCallId).size(), Hex(std::vector<uint8_t>(12)).size()); // header only
    // A 12-byte header and one payload byte from the public address; this first packet ends the
    // header-only phase.
    Receive(Address("127.0.0.22", 0x1F90), "80 00 00 01 00 00 00 00 00 00 00 01 AA");
    EXPECT_EQ(SendFrame(iCallId).size(), Hex(std::vector<uint8_t>(15)).size());
    peer.PublicAddress = {inet_addr("127.0.0.23"), 9000, 0};
    ASSERT_TRUE(engine.UpdateRelayMedia(iCallId, peer, 0, nullptr, nullptr));
    TP2PAddress address;
    ASSERT_TRUE(engine.GetPeerAddress(iCallId, address));
    EXPECT_EQ(address, Address("127.0.0.23", 9000));
    // Needs two things reset: the mark for media seen, and the frame counter, which stood at 1 and
    // would have held this frame back.
    EXPECT_EQ(SendFrame(iCallId).size(), Hex(std::vector<uint8_t>(12)).size());

    // Switching a direct call to the relay offers all three encapsulations again.
    const int32_t iDirect = DirectCall(PeerMedia(1, 0, 0, 0));
    MediaInfo offer;
    ASSERT_TRUE(engine.SwitchToRelay(iDirect, offer));
    // The offer names our own call id with 0x40 added, not the StreamId of the peer.
    EXPECT_EQ(offer.StreamId, 0x40u | static_cast<uint32_t>(iDirect));
    // The call is relayed by now, so switching again fails, as it does for the call that was
    // relayed from the start.
    EXPECT_FALSE(engine.SwitchToRelay(iDirect, offer));
    EXPECT_FALSE(engine.SwitchToRelay(iCallId, offer));
}

TEST(P2PEngineInstance, WithoutLayersTheProcessWideConnectionAndDetector)
{
    // This test has no fixture, so it takes the lock itself.
    Synchronization::CFrameworkLock lock;
    P2PEngine& engine = P2PEngine::GetInstance();
    EXPECT_EQ(&engine, &P2PEngine::GetInstance());
    EXPECT_EQ(engine.GetConnectionMethod(), CP2PConnection::GetInstance().GetConnectionMethod());
    // The engine's detector is the process-wide one.
    EXPECT_TRUE(engine.StartNatHeartbeatTest(0));
    EXPECT_TRUE(NatDetector::GetInstance().IsNatHeartbeatTestRunning());
    // The detector outlives the test, so the heartbeat test must be stopped here or it would still
    // be running in later ones.
    engine.StopNatHeartbeatTest();
    EXPECT_FALSE(NatDetector::GetInstance().IsNatHeartbeatTestRunning());
}

} // namespace
} // namespace Zeq::Ng
