/*
 * Drives the relay over real UDP sockets, with clients on loopback addresses of their own, since
 * the relay tells legs apart by where a packet comes from. A test describes its clients as legs,
 * adds them as a call or an echo, sends packets built byte by byte and compares what arrives at
 * the far end. Encrypted payloads are undone with sessions the test keeps itself, so the relay's
 * work is checked from both sides. The relay runs on its own thread, so its counters are polled
 * until they reach the expected number.
 */
#include "testing/service/FakeMediaRelay.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <chrono>
#include <thread>

#include "client/calls/p2p/SrtpSession.h"
#include "platform/TestFolder.h"
#include "testing/service/ServiceSessionKey.h"
#include "util/CryptoSession.h"

namespace Zeq::Testing {
namespace {

using EFraming = CFakeMediaRelay::EFraming;
using Bytes = std::vector<uint8_t>;

// Fourteen bytes is the length of an SRTP master salt. Both ends must start from the same key and
// salt to derive the same stream, so the sessions here take the zero salt the relay uses.
constexpr std::array<uint8_t, 14> kZeroSalt {};

// A client's socket on its own loopback address.
struct CClient
{
    explicit CClient(const char* pszAddress)
    {
        // The address starts zeroed, so the port is 0 and bind picks a free one. getsockname then
        // writes the chosen port back into the address, which Leg needs: without it the leg's
        // source would have port 0.
        iSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = inet_addr(pszAddress);
        ::bind(iSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t uiLength = sizeof address;
        ::getsockname(iSocket, reinterpret_cast<sockaddr*>(&address), &uiLength);
    }
    ~CClient() { ::close(iSocket); }
    void SendTo(const CFakeMediaRelay& relay, const Bytes& packet) const
    {
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(relay.GetPort());
        to.sin_addr.s_addr = inet_addr(relay.GetAddress().c_str());
        ::sendto(iSocket, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // The next packet within the bound; empty when none.
    Bytes Receive(int iTimeoutMs = 5000) const
    {
        pollfd readable {iSocket, POLLIN, 0};
        Bytes buffer(2048);
        // A timeout and an error both end as -1 and so as an empty result, which callers read as
        // silence. A datagram without any bytes would look the same.
        const ssize_t iRead
            = ::poll(&readable, 1, iTimeoutMs) == 1 ? ::recv(iSocket, buffer.data(), buffer.size(), 0) : -1;
        buffer.resize(iRead > 0 ? static_cast<size_t>(iRead) : 0);
        return buffer;
    }
    // Describes this socket as a leg of a call. Without a key the relay passes payloads as they
    // are.
    CFakeMediaRelay::TLeg Leg(EFraming eFraming, uint16_t uiStreamId, Bytes key = {}) const
    {
        CFakeMediaRelay::TLeg leg;
        leg.uiStreamId = uiStreamId;
        leg.source = address;
        leg.eFraming = eFraming;
        // Must agree with RtpPacket, which puts the six prefix bytes in front of the RTP header.
        leg.bRelayPrefix = eFraming == EFraming::ZeqCustom3;
        leg.mediaKey = std::move(key);
        return leg;
    }
    int iSocket = -1;
    sockaddr_in address {};
};

// Neighbouring seeds give keys that differ in every byte: Key(1) begins 1, 14, 27 and Key(2)
// begins 2, 15, 28.
Bytes Key(uint8_t uiSeed)
{
    Bytes key(16);
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(uiSeed + i * 13);
    return key;
}

// The number leads the frame, high byte first, so a lost or swapped frame shows up in a
// comparison: Frame(100) begins 0x00, 0x64. Every frame is ten bytes long.
Bytes Frame(uint16_t uiNumber)
{
    return {uint8_t(uiNumber >> 8), uint8_t(uiNumber), 0xA5, 0x5A, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
}

// As a relayed client sends with ZeqCustom3: the relay prefix, an RTP header
// (payload type 8, SSRC 1) and the frame encrypted by its SRTP session.
Bytes RtpPacket(const CFakeMediaRelay& relay, Ng::CSrtpSession* pSession, uint16_t uiSequence, Bytes frame)
{
    Bytes packet(6 + 12, 0);
    const uint32_t uiRelay = inet_addr(relay.GetAddress().c_str());
    std::memcpy(packet.data(), &uiRelay, 4);
    packet[4] = static_cast<uint8_t>(relay.GetPort());
    packet[5] = static_cast<uint8_t>(relay.GetPort() >> 8);
    // The RTP header starts here, after the prefix: 0x80 is version 2 with no padding, extension
    // or contributing sources.
    packet[6] = 0x80;
    packet[7] = 8;
    packet[8] = static_cast<uint8_t>(uiSequence >> 8);
    packet[9] = static_cast<uint8_t>(uiSequence);
    // The timestamp advances by 160 for each sequence number and is written high byte first:
    // sequence 100 gives 16000, or 00 00 3E 80.
    const uint32_t uiTimestamp = uiSequence * 160u;
    packet[10] = static_cast<uint8_t>(uiTimestamp >> 24);
    packet[11] = static_cast<uint8_t>(uiTimestamp >> 16);
    packet[12] = static_cast<uint8_t>(uiTimestamp >> 8);
    packet[13] = static_cast<uint8_t>(uiTimestamp);
    packet[17] = 1;
    // The sequence number and SSRC given to the session must be those in the header, as SRTP
    // derives the key stream from them. Encryption is in place, on this function's own copy of the
    // frame. No session leaves the frame plain; an empty frame makes a header-only packet.
    if (pSession != nullptr && !frame.empty())
        pSession->Protect(frame.data(), static_cast<uint32_t>(frame.size()), uiSequence, 1);
    packet.insert(packet.end(), frame.begin(), frame.end());
    return packet;
}

// Gives each test a fresh relay and two clients on different addresses. The relay is declared
// first and so destroyed last, after the clients' sockets are closed.
class FakeMediaRelayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string sError;
        // A fatal failure here makes GoogleTest skip the test's body, so no test runs against a
        // relay that did not start.
        ASSERT_TRUE(m_relay.Start("127.0.0.12", 0, sError)) << sError;
    }
    // The relay has turned away this many packets in all.
    bool WaitForRefused(uint64_t uiRefused)
    {
        // Polls for about five seconds at most. The final comparison is for equality, so one
        // refusal too many fails as well as one too few.
        for (int i = 0; i < 500 && m_relay.GetRefused() < uiRefused; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_relay.GetRefused() == uiRefused;
    }
    // Returns nothing, even when time runs out; the caller's checks on the report then fail.
    void WaitForFrames(uint32_t uiCall, int iLeg, uint32_t uiFrames)
    {
        for (int i = 0; i < 500 && m_relay.GetReport(uiCall, iLeg).uiFrames < uiFrames; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    CFakeMediaRelay m_relay;
    CClient m_a {"127.0.0.21"};
    CClient m_b {"127.0.0.22"};
};

// SRTP legs: what A encrypts with its key reaches B encrypted with B's key;
// the relay's own decryption equals the frames; header-only packets before
// the media are counted and passed on.
TEST_F(FakeMediaRelayTest, BridgesSrtpLegsAndReadsTheirFrames)
{
    // The keys differ, so a payload passed on without being encrypted again would not decrypt to
    // the frame at B.
    const Bytes keyA = Key(1);
    const Bytes keyB = Key(2);
    const uint32_t uiCall = m_relay.AddCall(m_a.Leg(EFraming::ZeqCustom3, 0x41, keyA), m_b.Leg(EFraming::ZeqCustom3, 0x42, keyB));
    ASSERT_NE(uiCall, 0u);
    Ng::CSrtpSession sendA;
    Ng::CSrtpSession receiveB;
    ASSERT_EQ(sendA.Init(keyA.data(), kZeroSalt.data(), 0), 0);
    ASSERT_EQ(receiveB.Init(keyB.data(), kZeroSalt.data(), 0), 0);

    for (uint16_t i = 0; i < 2; ++i) {
        // Sequence numbers 0 and 50, as from a client that sends one header in 50 frames. The
        // packet leaves A with 18 bytes and reaches B with 12, because the relay prefix is taken
        // off.
        m_a.SendTo(m_relay, RtpPacket(m_relay, nullptr, static_cast<uint16_t>(i * 50), {}));
        EXPECT_EQ(m_b.Receive().size(), 12u) << "a header-only packet is passed on";
    }
    constexpr uint16_t kFrames = 40;
    // One packet is awaited before the next is sent, so the order is fixed and a failure names its
    // sequence number.
    for (uint16_t i = 100; i < 100 + kFrames; ++i) {
        m_a.SendTo(m_relay, RtpPacket(m_relay, &sendA, i, Frame(i)));
        Bytes packet = m_b.Receive();
        ASSERT_EQ(packet.size(), 12 + Frame(i).size()) << i;
        // Without the prefix the offsets are six lower than in RtpPacket: payload type at 1,
        // sequence number at 2 and 3, low byte of the SSRC at 11.
        EXPECT_EQ(packet[1], 8);
        EXPECT_EQ(packet[2] << 8 | packet[3], i);
        EXPECT_EQ(packet[11], 1);
        Bytes payload(packet.begin() + 12, packet.end());
        // The size check above leaves no room for an authentication tag, so a successful return
        // proves little about the key; the comparison with the frame does.
        ASSERT_EQ(receiveB.Unprotect(payload.data(), static_cast<uint32_t>(payload.size()), i, 1), 0);
        EXPECT_EQ(payload, Frame(i)) << i;
    }
    WaitForFrames(uiCall, 0, kFrames);
    const CFakeMediaRelay::TLegReport report = m_relay.GetReport(uiCall, 0);
    EXPECT_EQ(report.uiHeaderOnlyBeforeMedia, 2u);
    ASSERT_EQ(report.frames.size(), kFrames);
    for (uint16_t i = 0; i < kFrames; ++i) {
        EXPECT_EQ(report.frames[i], Frame(static_cast<uint16_t>(100 + i))) << i;
        EXPECT_EQ(report.sequences[i], 100 + i);
    }
    // A report counts what its leg sent, not what it was sent, and B has only received.
    EXPECT_EQ(m_relay.GetReport(uiCall, 1).uiFrames, 0u);
}

// Packets are taken only from a leg's address and with its StreamId, in
// the framing its description gave; the answer has a lead byte in front.
TEST_F(FakeMediaRelayTest, LegsAreKnownByAddressAndStreamId)
{
    struct TCase
    {
        const char* pszName;
        EFraming eFraming;
        Bytes sent; // from A
        Bytes received; // by B; empty: refused
    };
    // In the first case 00 41 is A's StreamId, 00 07 the sequence number and 9, 8 the frame; B
    // gets 0x42, the number of its own leg, in place of the StreamId. ZeqCustom2 carries no
    // StreamId, so the lead byte goes before the whole packet and A is known by address alone. Two
    // bytes cannot hold its three-byte header.
    const TCase cases[] = {
        {"ZeqCustom1", EFraming::ZeqCustom1, {0x00, 0x41, 0x00, 0x07, 9, 8}, {0x42, 0x00, 0x07, 9, 8}},
        {"ZeqCustom1 of another StreamId", EFraming::ZeqCustom1, {0x00, 0x43, 0x00, 0x07, 9, 8}, {}},
        {"ZeqCustom2", EFraming::ZeqCustom2, {0x10, 0x00, 0x07, 9, 8}, {0x42, 0x10, 0x00, 0x07, 9, 8}},
        {"too short", EFraming::ZeqCustom2, {0x10, 0x00}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The cases reuse the same two addresses, so the call is removed at the end of each round;
        // one left over could still match the next case's packets.
        const uint32_t uiCall = m_relay.AddCall(m_a.Leg(c.eFraming, 0x41), m_b.Leg(c.eFraming, 0x42));
        // The count runs on over the relay's lifetime, so each case compares with the value just
        // before its own packet.
        const uint64_t uiRefused = m_relay.GetRefused();
        m_a.SendTo(m_relay, c.sent);
        if (c.received.empty()) {
            // Once it is turned away nothing can come.
            EXPECT_TRUE(WaitForRefused(uiRefused + 1));
            EXPECT_TRUE(m_b.Receive(50).empty());
        } else {
            EXPECT_EQ(m_b.Receive(), c.received);
            EXPECT_EQ(m_relay.GetRefused(), uiRefused);
        }
        m_relay.RemoveCall(uiCall);
    }
    // A stranger's packet with a leg's StreamId is refused.
    const uint32_t uiCall = m_relay.AddCall(m_a.Leg(EFraming::ZeqCustom1, 0x41), m_b.Leg(EFraming::ZeqCustom1, 0x42));
    // Sends the very bytes accepted in the first case, so the source address is the only
    // difference.
    CClient stranger("127.0.0.23");
    const uint64_t uiRefused = m_relay.GetRefused();
    stranger.SendTo(m_relay, {0x00, 0x41, 0x00, 0x07, 9, 8});
    EXPECT_TRUE(WaitForRefused(uiRefused + 1));
    EXPECT_TRUE(m_b.Receive(50).empty());
    m_relay.RemoveCall(uiCall);
}

TEST_F(FakeMediaRelayTest, AnEchoLegGetsItsOwnMediaBack)
{
    // An echo has one leg and hence one key, so the session that reads the answer starts from the
    // same key as the one that sends.
    const Bytes key = Key(3);
    const uint32_t uiCall = m_relay.AddEcho(m_a.Leg(EFraming::ZeqCustom3, 0x45, key));
    Ng::CSrtpSession send;
    Ng::CSrtpSession receive;
    ASSERT_EQ(send.Init(key.data(), kZeroSalt.data(), 0), 0);
    ASSERT_EQ(receive.Init(key.data(), kZeroSalt.data(), 0), 0);
    m_a.SendTo(m_relay, RtpPacket(m_relay, &send, 5, Frame(5)));
    Bytes packet = m_a.Receive();
    ASSERT_EQ(packet.size(), 12 + Frame(5).size());
    Bytes payload(packet.begin() + 12, packet.end());
    ASSERT_EQ(receive.Unprotect(payload.data(), static_cast<uint32_t>(payload.size()), 5, 1), 0);
    EXPECT_EQ(payload, Frame(5));
    EXPECT_EQ(m_relay.GetReport(uiCall, 0).uiFrames, 1u);
}

// An RTP packet as the transport's proxy sends a voice channel's frame.
Bytes PlainRtpPacket(uint16_t uiSequence, uint32_t uiTimestamp, const Bytes& frame)
{
    // Has no relay prefix, unlike RtpPacket, and takes the timestamp separately. The last four
    // bytes are SSRC 1.
    Bytes packet = {0x80, 8, uint8_t(uiSequence >> 8), uint8_t(uiSequence), uint8_t(uiTimestamp >> 24),
        uint8_t(uiTimestamp >> 16), uint8_t(uiTimestamp >> 8), uint8_t(uiTimestamp), 0, 0, 0, 1};
    packet.insert(packet.end(), frame.begin(), frame.end());
    return packet;
}

// A voice channel of the proxy reaches a port of its leg's own; the
// client's CryptoAPI stream is read at the position of each timestamp, as
// the client writes it, and what goes back is written where the client's
// reading goes on.
TEST_F(FakeMediaRelayTest, ALegOfItsOwnPortReadsAndWritesTheCryptoApiStream)
{
    // Declared before the client's session, so the folder is still there when that session is
    // destroyed.
    Platform::CTestFolder folder;
    folder.UseForXdgFolders();
    Ng::CCryptoSession client;
    uint8_t publicKey[100];
    uint32_t uiLength = 0;
    // The two ends get one session key in different ways: the client imports the blob made for its
    // public key, while the relay's session is opened from the key itself.
    ASSERT_TRUE(client.AcquireContext("client") && client.GetPublicKey(publicKey, sizeof publicKey, uiLength));
    Bytes key, blob;
    ASSERT_TRUE(MakeSessionKey(Bytes(publicKey, publicKey + uiLength), key, blob));
    ASSERT_TRUE(client.ImportSessionKey(blob.data(), static_cast<uint32_t>(blob.size())));
    // Source and StreamId stay unset, since a leg with its own port is known by that port and its
    // first sender. The relay prefix stays off to match PlainRtpPacket.
    CFakeMediaRelay::TLeg channel;
    channel.eFraming = EFraming::ZeqCustom3;
    channel.bOwnPort = true;
    channel.pCryptoSession = OpenSessionWithKey("service", key);
    ASSERT_TRUE(channel.pCryptoSession);
    const uint32_t uiCall = m_relay.AddCall(channel, m_b.Leg(EFraming::ZeqCustom3, 0x42));
    ASSERT_NE(uiCall, 0u);
    const uint16_t uiPort = m_relay.GetLegPort(uiCall, 0);
    ASSERT_NE(uiPort, 0);
    EXPECT_NE(uiPort, m_relay.GetPort());
    EXPECT_EQ(m_relay.GetLegPort(uiCall, 1), 0);
    CClient proxy("127.0.0.2");
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(uiPort);
    to.sin_addr.s_addr = inet_addr(m_relay.GetAddress().c_str());
    // CClient::SendTo goes to the relay's shared port, so packets for the leg's own port need
    // this.
    const auto send = [&](const CClient& from, const Bytes& packet) {
        ::sendto(from.iSocket, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    };

    // Frames shorter than a timestamp step: the stream skips between them.
    constexpr uint16_t kFrames = 6;
    for (uint16_t i = 0; i < kFrames; ++i) {
        Bytes frame = Frame(i);
        // Encrypts at the position of the timestamp: frame 1 takes bytes 160 to 169 of the stream,
        // and 10 to 159 are skipped. A relay that simply read on would decrypt it from byte 10 and
        // get garbage.
        ASSERT_TRUE(client.Encrypt(frame.data(), static_cast<uint32_t>(frame.size()), false, i * 160u));
        send(proxy, PlainRtpPacket(i, i * 160u, frame));
        EXPECT_EQ(m_b.Receive(), PlainRtpPacket(i, i * 160u, Frame(i))) << i;
    }
    // The first sender is the leg's; another is turned away.
    CClient stranger("127.0.0.2");
    // The stranger shares the proxy's address and differs only in its port, so the leg must be
    // held to both.
    const uint64_t uiRefused = m_relay.GetRefused();
    send(stranger, PlainRtpPacket(kFrames, kFrames * 160u, Frame(kFrames)));
    EXPECT_TRUE(WaitForRefused(uiRefused + 1));

    for (uint16_t i = 0; i < kFrames; ++i) {
        // B numbers from 40 while the client reads from 0: for i = 1, B's timestamp is 41 * 160 =
        // 6560 and the client passes 160. What the client can read must not hang on B's numbering.
        m_b.SendTo(m_relay, RtpPacket(m_relay, nullptr, static_cast<uint16_t>(i + 40), Frame(i)));
        const Bytes packet = proxy.Receive();
        ASSERT_EQ(packet.size(), 12 + Frame(i).size()) << i;
        Bytes payload(packet.begin() + 12, packet.end());
        EXPECT_TRUE(client.DecryptSequenced(payload.data(), static_cast<uint32_t>(payload.size()), i, i * 160u));
        EXPECT_EQ(payload, Frame(i)) << i;
    }
    WaitForFrames(uiCall, 0, kFrames);
    const CFakeMediaRelay::TLegReport report = m_relay.GetReport(uiCall, 0);
    ASSERT_EQ(report.frames.size(), kFrames);
    for (uint16_t i = 0; i < kFrames; ++i)
        EXPECT_EQ(report.frames[i], Frame(i)) << i;
    m_relay.RemoveCall(uiCall);
    // Removing the call takes the leg's port with it, so the lookup answers 0 as for an unknown
    // leg.
    EXPECT_EQ(m_relay.GetLegPort(uiCall, 0), 0);
}

// Impaired, a leg loses some packets and gets others late, after later
// ones; without impairment again every packet comes back in order.
TEST_F(FakeMediaRelayTest, ImpairedPacketsAreLostOrOvertakenUntilSwitchedOff)
{
    constexpr uint16_t kStreamId = 7;
    m_relay.AddEcho(m_a.Leg(EFraming::ZeqCustom1, kStreamId));
    // The sequence numbers that came back until the relay fell silent.
    const auto sendAndReceive = [this](uint16_t uiFirst, uint16_t uiCount) {
        for (uint16_t ui = uiFirst; ui < uiFirst + uiCount; ++ui) {
            Bytes packet = {0, kStreamId, uint8_t(ui >> 8), uint8_t(ui)};
            const Bytes frame = Frame(ui);
            packet.insert(packet.end(), frame.begin(), frame.end());
            m_a.SendTo(m_relay, packet);
        }
        std::vector<uint16_t> sequences;
        // The first wait is the long default; after that one second of silence ends the round.
        // That is far above the 30 ms a packet may be held back, so late ones are still collected.
        for (Bytes packet = m_a.Receive(); !packet.empty(); packet = m_a.Receive(1000)) {
            // The lead byte comes first, so the sequence number is at 1 and 2.
            if (packet.size() >= 3)
                sequences.push_back(static_cast<uint16_t>(packet[1] << 8 | packet[2]));
        }
        return sequences;
    };

    // A loss of 0.2 leaves about 160 of 200 packets. The bounds below allow 121 to 189, and the
    // seed makes the relay's draws repeatable.
    m_relay.SetImpairment(0.2, 30, 1);
    const std::vector<uint16_t> impaired = sendAndReceive(1, 200);
    EXPECT_GT(impaired.size(), 120u);
    EXPECT_LT(impaired.size(), 190u);
    EXPECT_FALSE(std::is_sorted(impaired.begin(), impaired.end()));

    m_relay.SetImpairment(0, 0, 0);
    // Numbering from 1000 keeps this round apart from the first, which ended at 200: a straggler
    // would upset the count.
    const std::vector<uint16_t> clean = sendAndReceive(1000, 50);
    ASSERT_EQ(clean.size(), 50u);
    EXPECT_TRUE(std::is_sorted(clean.begin(), clean.end()));
}

TEST(FakeMediaRelay, OnlyLoopbackAndSixteenByteKeys)
{
    CFakeMediaRelay relay;
    std::string sError;
    EXPECT_FALSE(relay.Start("0.0.0.0", 0, sError));
    CFakeMediaRelay::TLeg leg;
    // One byte short of the 16 a media key needs; id 0 is the sign of failure.
    leg.mediaKey = Bytes(15, 1);
    EXPECT_EQ(relay.AddEcho(leg), 0u);
}

} // namespace
} // namespace Zeq::Testing
