#include "client/calls/p2p/P2PEngine.h"

#include <gtest/gtest.h>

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

class COwner : public CP2PReference
{
public:
    COwner() : CP2PReference(kindCall) {}
    void OnTimer(uintptr_t) override {}
    std::string GetTimerName(uintptr_t) const override { return "owner"; }
};

// A media cipher keyed with a fixed RC4 key; two made alike encrypt alike.
class CTestCipher
{
public:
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
    media.PrivateAddress = {inet_addr("127.0.0.21"), 5000, 0};
    media.PublicAddress = {inet_addr("127.0.0.22"), 0x1F90, 0};
    media.PublicPortInfoType = pptExact;
    media.NrOfPublicPorts = 1;
    media.StreamId = 0x45;
    media.NumberOfCodecs = 1;
    media.Codec[0] = 1; // G.711 A-law, payload type 8
    media.ZeqCustom1 = uiCustom1;
    media.ZeqCustom2 = uiCustom2;
    media.ZeqCustom3 = uiCustom3;
    media.Rtp = uiRtp;
    return media;
}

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
        EXPECT_TRUE(engine.SetPeerMedia(iCallId, peer, nullptr, uiKind, puiProxyId));
        return iCallId;
    }
    // Sends one frame "AA BB CC" with sequence 0x1234 and timestamp 0x01020304.
    std::string SendFrame(int32_t iCallId)
    {
        std::vector<uint8_t> buffer(kP2PHeadRoom, 0xEE);
        buffer.insert(buffer.end(), {0xAA, 0xBB, 0xCC});
        connection.packets.clear();
        EXPECT_TRUE(engine.SendMedia(iCallId, 0x1234, 0x01020304, buffer.data(), static_cast<uint32_t>(buffer.size())));
        return connection.packets.empty() ? std::string("nothing") : Hex(connection.packets.back().bytes);
    }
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
    ASSERT_TRUE(engine.AllocateServerCallId(&owner, iCallId, media));
    EXPECT_EQ(iCallId, 5);
    ASSERT_TRUE(engine.AllocateServerCallId(&owner, iCallId, media));
    EXPECT_EQ(iCallId, 9);
    EXPECT_EQ(media.StreamId, 0x49u);
    EXPECT_EQ(media.ZeqCustom1 + media.ZeqCustom2 + media.ZeqCustom3, 3);
    EXPECT_EQ(media.Rtp, 0);
    EXPECT_EQ(engine.GetReference(9), &owner);
}

TEST_F(P2PEngineTest, SendRecordModes)
{
    Platform::CTestFolder folder;
    CTestCipher serverCipher(folder);
    CTestCipher twin(folder);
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
    EXPECT_EQ(connection.records[0].bytes, buffer);

    // -1: from the flag byte, encrypted after it with the server cipher.
    sent = buffer;
    uiMode = smAutomatic;
    ASSERT_TRUE(engine.SendRecord(sent.data(), length, true, uiMode, -1));
    EXPECT_EQ(uiMode, static_cast<uint32_t>(smServer));
    std::vector<uint8_t> expected = message;
    twin.session.Encrypt(expected.data() + 1, 4, true, 0);
    EXPECT_EQ(Hex(connection.records[1].bytes), Hex(expected));

    // Mode 1 to a direct call whose peer is not reachable yet goes to the server.
    const int32_t iCallId = DirectCall(PeerMedia(1, 0, 0, 0));
    sent = buffer;
    uiMode = smAutomatic;
    ASSERT_TRUE(engine.SendRecord(sent.data(), length, false, uiMode, iCallId));
    EXPECT_EQ(uiMode, static_cast<uint32_t>(smServer));
    EXPECT_EQ(Hex(connection.records[2].bytes), Hex(message));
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
    EXPECT_EQ(connection.records[0].uiExtra, 5u);
    EXPECT_EQ(Hex(connection.records[0].bytes), "05 " + Hex(expected));

    // Unknown call id: nothing.
    uiMode = smAutomatic;
    EXPECT_FALSE(engine.SendRecord(sent.data(), length, false, uiMode, 40));

    // VTP: the message from its flag byte goes to the transport's server session.
    connection.uiMethod = cmVtp;
    sent = buffer;
    uiMode = smAutomatic;
    ASSERT_TRUE(engine.SendRecord(sent.data(), length, false, uiMode, -1));
    ASSERT_EQ(connection.session.size(), 1u);
    EXPECT_EQ(Hex(connection.session[0].bytes), Hex(message));
    EXPECT_EQ(connection.records.size(), 1u);
}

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
    const uint32_t uiProxyId = 77;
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
        P2PEngine caseEngine(caseConnection, caseDetector);
        caseConnection.uiMethod = c.uiMethod;
        int32_t iCallId = -1;
        MediaInfo own;
        if (c.bDirect) {
            caseEngine.OfferP2PCall(&owner, iCallId, own, 0, -1);
            ASSERT_TRUE(caseEngine.SetPeerMedia(iCallId, c.peer, nullptr, 3, c.bProxy ? &uiProxyId : nullptr));
            caseEngine.SetProxyChannel(iCallId, 9);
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
            caseEngine.Receive(0, c.bRelayPrefix ? kRelay : Address("127.0.0.22", 0x1F90), media.data(),
                static_cast<uint32_t>(media.size()), 1, trUdp);
        }
        std::vector<uint8_t> buffer(kP2PHeadRoom, 0xEE);
        buffer.insert(buffer.end(), {0xAA, 0xBB, 0xCC});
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
        for (int i = 0; i < 101; ++i) {
            connection.packets.clear();
            std::vector<uint8_t> buffer(kP2PHeadRoom + 3, 0x11);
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
            EXPECT_EQ(Hex(caseConnection.packets.back().bytes), c.pszAnswer) << c.pszPacket;
        }
    }
}

} // namespace
} // namespace Zeq::Ng
