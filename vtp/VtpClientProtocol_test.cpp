/*
 * Drives the client protocol through its public Tx_ and Rx_ calls against fakes for its writer,
 * report interface, clock and receivers. Bytes built like the proxy's go in through Rx_Receive;
 * what the protocol does in answer is read back from the recorded writes, texts, counters and
 * receiver events. The fixture joins one protocol object to one set of fakes, so a test sees the
 * state left by its earlier steps and clears a record when only the later entries matter. Channel
 * numbers are handed out from 1 upward, and many expected strings depend on the order in which a
 * test opens its channels.
 */
#include "vtp/VtpClientProtocol.h"

#include "framework/messaging/ByteOrder.h"
#include "platform/TestBytes.h"

#include <gtest/gtest.h>

#include <functional>

namespace Zav {
namespace {

using Zeq::Ng::Connections::Zav::_Private::CVTPSessionMessage;
using Zeq::Platform::Testing::Bytes;
using Zeq::Platform::Testing::Hex;
using TBytes = std::vector<uint8_t>;

// An arbitrary handle other than 0. Tests use kConnection + 1 as a second connection, and one
// passes 0 to StopAllSessions, so the value must stay distinct from 0.
constexpr int kConnection = 7;

// Keeps one entry per Send call, so tests can check where the protocol splits its output as well
// as the bytes themselves. The two vectors run in parallel: connections[i] is the handle for
// writes[i].
class CFakeTx : public IVtpClientProtocolTx
{
public:
    void Send(int iConnection, const uint8_t* pData, unsigned uiLength) override
    {
        connections.push_back(iConnection);
        // The bytes are copied, so a test can still read them after the call, whatever the
        // protocol does with its buffer afterwards.
        writes.emplace_back(pData, pData + uiLength);
    }
    // Joins the writes in call order without looking at their connection, which undoes the
    // splitting of a long frame.
    TBytes All() const
    {
        TBytes all;
        for (const TBytes& write : writes) {
            all.insert(all.end(), write.begin(), write.end());
        }
        return all;
    }
    std::vector<int> connections;
    std::vector<TBytes> writes;
};

class CFakeReport : public IVtpClientProtocolReport
{
public:
    void ReportText(const std::string& sText) override { texts.push_back(sText); }
    void PreferredWanUpdate(int iPreferredWan) override { wans.push_back(iPreferredWan); }
    void ShutdownRequested() override { ++iShutdowns; }
    void NoMoreActiveSessions() override { ++iNoMoreSessions; }
    // Looks for a substring in everything reported since the texts were last cleared. A test that
    // must tie a text to one step clears texts first.
    bool Saw(const std::string& sText) const
    {
        for (const std::string& text : texts) {
            if (text.find(sText) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::string> texts;
    std::vector<int> wans;
    int iShutdowns = 0;
    int iNoMoreSessions = 0;
};

// Stands in for the clock that voice channels hold suspended. Tests read iHolders for the holds
// still open and iResumes for the releases made.
class CFakeUtcTime : public IOs_UtcTime
{
public:
    uint32_t GetUtcTime() override { return 0; }
    int SuspendInternetTime() override { return ++iHolders; }
    int ResumeInternetTime() override
    {
        ++iResumes;
        // The count stops at 0: from 2 it goes to 1, from 1 or 0 it goes to 0. A surplus release
        // is therefore invisible in iHolders, which is why iResumes is counted separately.
        iHolders = iHolders < 2 ? 0 : iHolders - 1;
        return iHolders;
    }
    int iHolders = 0;
    int iResumes = 0;
};

// Records every call as a line of text.
class CReceiver : public IVtpClientProtocolRxVtp, public IVtpClientProtocolRxRtp
{
public:
    void OnSessionEnded(TVtpChannel* pChannel, void*, int iCode, const std::string& sReason) override
    {
        Add("ended", pChannel, std::to_string(iCode) + " " + sReason);
    }
    void OnData(TVtpChannel* pChannel, void*, const uint8_t* pData, unsigned uiLength) override
    {
        // The event is recorded before the hook runs, so code inside onData already finds its own
        // data event in the list.
        Add("data", pChannel, Hex(pData, uiLength));
        if (onData) {
            onData();
        }
    }
    void OnConnected(TVtpChannel* pChannel, void*) override { Add("connected", pChannel, ""); }
    void OnConnectFailed(TVtpChannel* pChannel, void*, int iCode, const std::string& sReason) override
    {
        Add("failed", pChannel, std::to_string(iCode) + " " + sReason);
    }
    void OnRefused(TVtpChannel* pChannel, void*) override { Add("refused", pChannel, ""); }
    void OnStopRequest(TVtpChannel* pChannel, void*) override { Add("stop", pChannel, ""); }
    void OnRxRtpClosed(TVtpChannel* pChannel, void*, int iCode, const std::string& sReason) override
    {
        Add("closed", pChannel, std::to_string(iCode) + " " + sReason);
    }
    void OnRxRtpData(TVtpChannel* pChannel, void*, uint16_t uiSequence, uint32_t uiTimestamp, const uint8_t* pPayload,
        unsigned uiLength) override
    {
        // The payload is appended only when there is one, so a voice frame with payload size 0
        // gives just the sequence number and the timestamp, as in "rtp 1 4 640".
        Add("rtp", pChannel,
            std::to_string(uiSequence) + " " + std::to_string(uiTimestamp)
                + (uiLength > 0 ? " " + Hex(pPayload, uiLength) : ""));
    }

    // Builds "what channel rest" and leaves out the last space when rest is empty. Both receiver
    // interfaces write into the same list, so the order of TCP and voice events can be compared in
    // one expectation.
    void Add(const char* pszWhat, TVtpChannel* pChannel, const std::string& sRest)
    {
        events.push_back(std::string(pszWhat) + " " + std::to_string(pChannel->btChannel)
            + (sRest.empty() ? "" : " " + sRest));
    }
    std::vector<std::string> events;
    std::function<void()> onData;
};

// A frame as the proxy writes it.
TBytes Frame(uint8_t btChannel, Zeq::Ng::Messaging::CMessage& message)
{
    // Encoding must come first, because the lengths and the data pointer read below belong to its
    // result.
    message.Encode();
    // The header is one channel byte and a four-byte length. The length counts only the encoding,
    // so a message of 17 bytes makes a frame of 22.
    TBytes frame(5);
    frame[0] = btChannel;
    Zeq::Ng::Messaging::WriteUInt32(frame.data() + 1, message.GetEncodedLength());
    // The encoding lies at the end of the message's buffer, not at its start: with a total of 100
    // and an encoded length of 17 it begins at offset 83.
    const uint8_t* pEncoded = message.GetEncodedData() + message.GetTotalLength() - message.GetEncodedLength();
    frame.insert(frame.end(), pEncoded, pEncoded + message.GetEncodedLength());
    return frame;
}

// Control messages travel on channel 0, and the session they concern is named inside the message.
// The callback sets the elements, which lets a test leave out a required one.
TBytes VtpClientProtocolControlFrame(const std::function<void(CVTPClientMessage&)>& fill)
{
    CVTPClientMessage message;
    fill(message);
    return Frame(0, message);
}

// Covers the messages that need nothing but a type and a session number. Some tests also use it
// for ShutdownRequested, where the number plays no part in what they check.
TBytes VtpClientProtocolControlFrame(CVTPClientMessage::EMessageType eType, int iSession)
{
    return VtpClientProtocolControlFrame([&](CVTPClientMessage& message) {
        message.SetMessageType(eType);
        message.SetSessionNumber(iSession);
    });
}

// Session messages, unlike control messages, go on the channel's own number and carry no session
// number. Setting the data and marking the element present are separate steps.
TBytes SessionFrame(uint8_t btChannel, CVTPSessionMessage::EMessageType eType, const TBytes& data)
{
    CVTPSessionMessage message;
    message.SetMessageType(eType);
    message.endPointData.cData.SetData(data.data(), static_cast<uint32_t>(data.size()), true);
    message.endPointData.SetPresent(true);
    return Frame(btChannel, message);
}

// The control message of one frame the client wrote.
CVTPClientMessage::EMessageType SentControl(const TBytes& frame, CVTPClientMessage& message)
{
    EXPECT_GE(frame.size(), 5u);
    EXPECT_EQ(frame[0], 0);
    // The length field must cover exactly the rest of the write, so this helper suits only frames
    // that left in a single piece.
    EXPECT_EQ(Zeq::Ng::Messaging::ReadUInt32(frame.data() + 1), frame.size() - 5);
    // Decodes into the caller's message, so that its other elements can be checked after the type
    // has been returned.
    EXPECT_TRUE(message.Decode(frame.data() + 5, static_cast<uint32_t>(frame.size() - 5)));
    return message.messageType.eMessageType.Get();
}

// Gives each test a fresh protocol with no open channels, so the first channel opened is number 1.
// The Open helpers use EXPECT because they return a value, and gtest's ASSERT macros work only in
// functions returning void.
class VtpClientProtocolTest : public ::testing::Test
{
protected:
    void SetUp() override { protocol.Init(&utc, &tx, &report); }

    // Also checks that the protocol accepts the bytes, so a test that expects a broken stream has
    // to call Rx_Receive itself. A failed ASSERT leaves only this helper; the test goes on.
    void Feed(const TBytes& bytes) { ASSERT_TRUE(protocol.Rx_Receive(kConnection, bytes.data(), bytes.size())); }

    TVtpChannel* OpenTcp()
    {
        TVtpChannel* pChannel = nullptr;
        EXPECT_TRUE(protocol.Tx_VtpTcpSessionStart(kConnection, nullptr, "127.0.0.2", 80, &receiver, &pChannel));
        return pChannel;
    }
    // Opens a voice channel with payload type 8 and 160 samples per frame. The 160 is the factor
    // between sequence numbers and expected timestamps; the default payload of 3 bytes makes a
    // received frame 5 bytes long.
    TVtpChannel* OpenVoice(int iPayloadSize = 3)
    {
        TVtpChannel* pChannel = nullptr;
        EXPECT_TRUE(protocol.Tx_UdpRtpSessionStart(
            kConnection, nullptr, "127.0.0.3", 5004, 8, 160, iPayloadSize, &receiver, &pChannel));
        return pChannel;
    }

    CFakeTx tx;
    CFakeReport report;
    CFakeUtcTime utc;
    CReceiver receiver;
    // Declared after the fakes on purpose: members are destroyed in reverse order, so the protocol
    // goes first, while the objects whose pointers it got in Init still exist.
    CVtpClientProtocol protocol;
};

// Pins the wire format with literal bytes. The other tests build their input with the same message
// classes the protocol uses, so a change made to both sides at once would pass them but not this
// one.
TEST_F(VtpClientProtocolTest, ShutdownRequestedFrameByteForByte)
{
    // Channel 0, L = 17, the MessageType element holding 9.
    Feed(Bytes("00 00 00 00 11 | 20 B6 7F F6 D8 64 42 B2 00 00 00 05 01 00 00 00 09"));
    EXPECT_EQ(report.iShutdowns, 1);
    EXPECT_TRUE(report.texts.empty());
}

TEST_F(VtpClientProtocolTest, RequestsAndIdentificationGoOnTheControlChannel)
{
    protocol.Tx_ClientIdentification(kConnection, 5, 1, 23, "ZeriDarevo");
    TVtpChannel* pTcp = OpenTcp();
    TVtpChannel* pPas = nullptr;
    ASSERT_TRUE(protocol.Tx_PasServerSessionStart(kConnection, &receiver, &pPas));
    TVtpChannel* pVoice = OpenVoice(33);
    ASSERT_EQ(tx.writes.size(), 4u);
    // Each of the four writes must name the connection passed to its call.
    EXPECT_EQ(tx.connections, std::vector<int>(4, kConnection));

    CVTPClientMessage sent;
    ASSERT_EQ(SentControl(tx.writes[0], sent), CVTPClientMessage::ClientIdentification);
    EXPECT_EQ(sent.clientIdentification.iBuild.Get(), 23);
    EXPECT_EQ(sent.clientIdentification.sDescription.Get(), "ZeriDarevo");

    ASSERT_EQ(SentControl(tx.writes[1], sent), CVTPClientMessage::VtpTcpSessionRequest);
    EXPECT_EQ(sent.sessionNumber.iSessionNumber.Get(), pTcp->btChannel);
    EXPECT_EQ(sent.destinationAddress.sAddress.Get(), "127.0.0.2");
    EXPECT_EQ(sent.destinationAddress.iPort.Get(), 80);
    // The same message object is decoded into again and again, so these absence checks also need
    // Decode to drop elements left from the message before. Here the address set by the TCP
    // request must be gone again after the PAS request.
    EXPECT_FALSE(sent.rtpSessionInfo.IsPresent());

    ASSERT_EQ(SentControl(tx.writes[2], sent), CVTPClientMessage::PasServerSessionRequest);
    EXPECT_EQ(sent.sessionNumber.iSessionNumber.Get(), pPas->btChannel);
    EXPECT_FALSE(sent.destinationAddress.IsPresent());

    ASSERT_EQ(SentControl(tx.writes[3], sent), CVTPClientMessage::UdpRtpSessionRequest);
    EXPECT_EQ(sent.sessionNumber.iSessionNumber.Get(), pVoice->btChannel);
    EXPECT_EQ(sent.rtpSessionInfo.btPayloadType.Get(), 8);
    EXPECT_EQ(sent.rtpSessionInfo.iFrameSize.Get(), 160);
    EXPECT_EQ(sent.rtpSessionInfo.iPayloadSize.Get(), 33);
    EXPECT_EQ(protocol.GetSessionCount(), 3);
    // Three channels are open but only the voice channel holds the clock.
    EXPECT_EQ(utc.iHolders, 1);

    // After Deactivate the identification is no longer written, so the number of writes stays at
    // 4.
    protocol.Deactivate();
    protocol.Tx_ClientIdentification(kConnection, 5, 1, 23, "ZeriDarevo");
    EXPECT_EQ(tx.writes.size(), 4u);
}

// The limit of 16384 bytes applies to the whole frame, header included. 16379 + 5 fills one piece
// exactly, 16380 + 5 leaves one byte for a second, and 3 * 16384 - 5 gives three full pieces with
// no empty write after them.
TEST_F(VtpClientProtocolTest, MessagesLongerThanOnePieceAreWrittenInPieces)
{
    // MessageType (17 bytes) and EchoData (17 bytes and the data) make L = 34 + n.
    const struct {
        size_t uiEncoded;
        std::vector<size_t> writes;
    } cases[] = {
        {16379, {16384}},
        {16380, {16384, 1}},
        {3 * 16384 - 5, {16384, 16384, 16384}},
    };
    for (const auto& c : cases) {
        tx.writes.clear();
        // Subtracting the 34 bytes of element overhead makes the encoding come out at exactly
        // uiEncoded: for 16379 the data is 16345 bytes.
        const TBytes data(c.uiEncoded - 34, 0x5A);
        protocol.Tx_EchoDataRequest(kConnection, nullptr, data.data(), static_cast<unsigned>(data.size()));
        std::vector<size_t> sizes;
        for (const TBytes& write : tx.writes) {
            sizes.push_back(write.size());
        }
        EXPECT_EQ(sizes, c.writes) << c.uiEncoded;
        const TBytes all = tx.All();
        // The length stands once, in the header of the first piece, and covers the message as a
        // whole; the later pieces carry no header of their own.
        EXPECT_EQ(Zeq::Ng::Messaging::ReadUInt32(all.data() + 1), c.uiEncoded);
    }
}

// Uses up the channel numbers. 0 belongs to the control channel, and numbers 1 to 254 are handed
// out in order; the next request, TCP or voice, must fail with a text and leave the session count
// alone.
TEST_F(VtpClientProtocolTest, TwoHundredFiftyFourChannelsAreUsable)
{
    std::vector<int> numbers;
    for (int i = 0; i < 254; ++i) {
        TVtpChannel* pChannel = nullptr;
        ASSERT_TRUE(protocol.Tx_VtpTcpSessionStart(kConnection, nullptr, "a", 1, &receiver, &pChannel)) << i;
        numbers.push_back(pChannel->btChannel);
    }
    EXPECT_EQ(numbers.front(), 1);
    EXPECT_EQ(numbers.back(), 254);
    TVtpChannel* pChannel = nullptr;
    EXPECT_FALSE(protocol.Tx_VtpTcpSessionStart(kConnection, nullptr, "a", 1, &receiver, &pChannel));
    EXPECT_FALSE(protocol.Tx_UdpRtpSessionStart(kConnection, nullptr, "a", 1, 0, 160, 3, &receiver, &pChannel));
    EXPECT_TRUE(report.Saw("Zav::CVtpClientProtocol::Tx_VtpTcpSessionStart All channels in use"));
    EXPECT_TRUE(report.Saw("Zav::CVtpClientProtocol::Tx_UdpRtpSessionStart All channels in use"));
    EXPECT_EQ(protocol.GetSessionCount(), 254);

    // A freed channel is found again from where the search stands.
    Feed(VtpClientProtocolControlFrame(CVTPClientMessage::EndSession, 100));
    // With 253 channels still in use, the search has to come round to the one free number, 100,
    // wherever it last stopped.
    ASSERT_TRUE(protocol.Tx_VtpTcpSessionStart(kConnection, nullptr, "a", 1, &receiver, &pChannel));
    EXPECT_EQ(pChannel->btChannel, 100);
}

// The wire carries one sequence byte, which the protocol extends to 16 bits. After 251 the byte 3
// is taken as a wrap, giving 256 + 3 = 259, and the repeated 3 stays at 259. The timestamp is the
// extended number times 160: 250 gives 40000 and 259 gives 41440.
TEST_F(VtpClientProtocolTest, VoiceSequenceNumbersExtendAndDriveTheTimestamp)
{
    TVtpChannel* pVoice = OpenVoice(3);
    const uint8_t c = pVoice->btChannel;
    TBytes stream;
    for (const uint8_t btSequence : {250, 251, 3, 3}) {
        // A received voice frame has no length field: channel, sequence byte, then the payload
        // size agreed when the channel was opened. A wrong size would shift every frame after it.
        stream.insert(stream.end(), {c, btSequence, 0xA1, 0xA2, 0xA3});
    }
    Feed(stream);
    const std::string sChannel = std::to_string(c);
    EXPECT_EQ(receiver.events,
        (std::vector<std::string> {"rtp " + sChannel + " 250 40000 A1 A2 A3", "rtp " + sChannel + " 251 40160 A1 A2 A3",
            "rtp " + sChannel + " 259 41440 A1 A2 A3", "rtp " + sChannel + " 259 41440 A1 A2 A3"}));
}

// A sent voice frame is the channel byte and the payload, without the sequence byte that received
// frames have. Tx_UdpRtpSendData takes no length and uses the size given at the start, so the
// caller's buffer must hold at least that many bytes.
TEST_F(VtpClientProtocolTest, VoiceFramesLeaveWithoutSequenceNumber)
{
    TVtpChannel* pShort = OpenVoice(3);
    TVtpChannel* pLong = OpenVoice(300);
    tx.writes.clear();
    const TBytes payload(300, 0x11);
    protocol.Tx_UdpRtpSendData(pShort, payload.data());
    protocol.Tx_UdpRtpSendData(pLong, payload.data());
    ASSERT_EQ(tx.writes.size(), 3u);
    EXPECT_EQ(tx.writes[0], (TBytes {pShort->btChannel, 0x11, 0x11, 0x11}));
    // 300 bytes do not fit the channel's 256-byte send buffer, so the channel byte goes out alone
    // and the payload follows as a second write. Nothing may be written between the two, or the
    // peer would read the wrong bytes as payload.
    EXPECT_EQ(tx.writes[1], TBytes {pLong->btChannel});
    EXPECT_EQ(tx.writes[2], payload);

    TVtpChannel* pTcp = OpenTcp();
    tx.writes.clear();
    // Each send call checks the kind of its channel. On a mismatch it writes nothing and reports
    // the channel number, here 3 for the TCP channel and 1 for the short voice channel.
    protocol.Tx_UdpRtpSendData(pTcp, payload.data());
    protocol.Tx_VtpTcpSendData(pShort, payload.data(), 3, false);
    EXPECT_TRUE(tx.writes.empty());
    EXPECT_TRUE(report.Saw("Zav::CVtpClientProtocol::Tx_UdpRtpSendData channel 3 is not registered as a VtpRtp"));
    EXPECT_TRUE(report.Saw("Zav::CVtpClientProtocol::Tx_VtpTcpSendData channel 1 is not registered as a VtpTcp"));

    // 255 payload bytes and the channel byte fill the send buffer: one write.
    TVtpChannel* pFull = OpenVoice(255);
    TVtpChannel* pOver = OpenVoice(256);
    tx.writes.clear();
    protocol.Tx_UdpRtpSendData(pFull, payload.data());
    ASSERT_EQ(tx.writes.size(), 1u);
    TBytes expected(256, 0x11);
    expected[0] = pFull->btChannel;
    EXPECT_EQ(tx.writes[0], expected);
    protocol.Tx_UdpRtpSendData(pOver, payload.data());
    ASSERT_EQ(tx.writes.size(), 3u);
    // One byte more than the buffer can take: 1 + 256 = 257, so this size already takes the
    // two-write path.
    EXPECT_EQ(tx.writes[1], TBytes {pOver->btChannel});
    EXPECT_EQ(tx.writes[2], TBytes(256, 0x11));
}

TEST_F(VtpClientProtocolTest, ReceivedDataIsAcknowledgedBeforeItIsHandedOn)
{
    TVtpChannel* pTcp = OpenTcp();
    tx.writes.clear();
    const TBytes frame = SessionFrame(pTcp->btChannel, CVTPSessionMessage::EndPointData, {0xDE, 0xAD});
    const uint32_t uiLength = Zeq::Ng::Messaging::ReadUInt32(frame.data() + 1);
    size_t uiWritesAtData = 0;
    // Notes how many writes exist at the moment the receiver is called. Since the writes were
    // cleared, 1 means that the acknowledgement had already left.
    receiver.onData = [&] { uiWritesAtData = tx.writes.size(); };
    Feed(frame);
    ASSERT_EQ(receiver.events, std::vector<std::string> {"data 1 DE AD"});
    EXPECT_EQ(uiWritesAtData, 1u);

    const TBytes& ack = tx.writes.at(0);
    EXPECT_EQ(ack[0], pTcp->btChannel);
    CVTPSessionMessage sent;
    ASSERT_TRUE(sent.Decode(ack.data() + 5, static_cast<uint32_t>(ack.size() - 5)));
    EXPECT_EQ(sent.messageType.eMessageType.Get(), CVTPSessionMessage::EndPointDataAck);
    // The acknowledged size is that of the whole frame, so the five header bytes are added to the
    // length field.
    EXPECT_EQ(sent.endPointAckSize.uiSize.Get(), uiLength + 5);
    EXPECT_FALSE(sent.endPointData.IsPresent());
}

TEST_F(VtpClientProtocolTest, SessionDataLeavesAsEndPointData)
{
    TVtpChannel* pTcp = OpenTcp();
    tx.writes.clear();
    const uint8_t data[] = {1, 2, 3};
    protocol.Tx_VtpTcpSendData(pTcp, data, 3, false);
    protocol.Tx_VtpTcpSendData(pTcp, data, 3, true);
    CVTPClientMessage inner;
    inner.SetMessageType(CVTPClientMessage::ShutdownRequested);
    // This overload takes a message instead of bytes: its encoding becomes the endpoint data of an
    // ordinary EndPointData frame, so the test decodes twice, first the session message and then
    // the field inside it.
    protocol.Tx_VtpTcpSendData(pTcp, inner);
    ASSERT_EQ(tx.writes.size(), 3u);
    const CVTPSessionMessage::EMessageType types[]
        = {CVTPSessionMessage::EndPointData, CVTPSessionMessage::EndPointDataEncryptionRequired,
            CVTPSessionMessage::EndPointData};
    for (size_t i = 0; i < 3; ++i) {
        const TBytes& frame = tx.writes[i];
        EXPECT_EQ(frame[0], pTcp->btChannel);
        CVTPSessionMessage sent;
        ASSERT_TRUE(sent.Decode(frame.data() + 5, static_cast<uint32_t>(frame.size() - 5)));
        EXPECT_EQ(sent.messageType.eMessageType.Get(), types[i]);
        if (i < 2) {
            EXPECT_EQ(Hex(sent.endPointData.cData.GetData(), sent.endPointData.cData.GetLength()), "01 02 03");
        } else {
            CVTPClientMessage decoded;
            ASSERT_TRUE(decoded.DecodeField(sent.endPointData.cData));
            EXPECT_EQ(decoded.messageType.eMessageType.Get(), CVTPClientMessage::ShutdownRequested);
        }
    }
}

TEST_F(VtpClientProtocolTest, AnEncodingInTheEncodeBufferIsSentIntact)
{
    TVtpChannel* pTcp = OpenTcp();
    tx.writes.clear();
    CVTPClientMessage inner;
    inner.SetMessageType(CVTPClientMessage::PreferredWanUpdate);
    inner.SetSessionNumber(77);
    inner.Encode();
    const uint8_t* pEncoded = inner.GetEncodedData() + inner.GetTotalLength() - inner.GetEncodedLength();
    // The copy is taken before the send, because the protocol encodes a message of its own around
    // these bytes while pEncoded still points into an encoding buffer.
    const TBytes expected(pEncoded, pEncoded + inner.GetEncodedLength());
    protocol.Tx_VtpTcpSendData(pTcp, pEncoded, inner.GetEncodedLength(), false);
    ASSERT_EQ(tx.writes.size(), 1u);
    CVTPSessionMessage sent;
    ASSERT_TRUE(sent.Decode(tx.writes[0].data() + 5, static_cast<uint32_t>(tx.writes[0].size() - 5)));
    const auto& data = sent.endPointData.cData;
    EXPECT_EQ(TBytes(data.GetData(), data.GetData() + data.GetLength()), expected);
}

// Feeds the same stream whole and byte by byte, and expects equal events. TCP, voice and control
// frames are mixed because voice frames carry no length: each boundary is found only if the parser
// applies the rules of the right channel kind.
TEST(VtpClientProtocol, EverythingFedOneByteAtATimeGivesTheSameEvents)
{
    for (const bool bByByte : {false, true}) {
        CFakeTx tx;
        CFakeReport report;
        CFakeUtcTime utc;
        CReceiver receiver;
        CVtpClientProtocol protocol;
        protocol.Init(&utc, &tx, &report);
        TVtpChannel* pTcp = nullptr;
        TVtpChannel* pVoice = nullptr;
        ASSERT_TRUE(protocol.Tx_VtpTcpSessionStart(kConnection, nullptr, "a", 1, &receiver, &pTcp));
        ASSERT_TRUE(protocol.Tx_UdpRtpSessionStart(kConnection, nullptr, "b", 2, 0, 160, 2, &receiver, &pVoice));

        TBytes stream;
        const auto add = [&](const TBytes& bytes) { stream.insert(stream.end(), bytes.begin(), bytes.end()); };
        add(VtpClientProtocolControlFrame(CVTPClientMessage::VtpTcpConnectionEstablished, pTcp->btChannel));
        add(SessionFrame(pTcp->btChannel, CVTPSessionMessage::EndPointData, {0x42}));
        add({pVoice->btChannel, 9, 0xB1, 0xB2});
        add(VtpClientProtocolControlFrame([](CVTPClientMessage& message) {
            message.SetMessageType(CVTPClientMessage::PreferredWanUpdate);
            message.preferredWan.iPreferredWan.Set(3);
            message.preferredWan.SetPresent(true);
        }));
        add(VtpClientProtocolControlFrame(CVTPClientMessage::StopRequest, pTcp->btChannel));
        add({pVoice->btChannel, 10, 0xC1, 0xC2});
        add(VtpClientProtocolControlFrame(CVTPClientMessage::EndSession, pTcp->btChannel));

        if (bByByte) {
            for (const uint8_t byte : stream) {
                // A partial frame is not an error: Rx_Receive must return true for every single
                // byte and act only when a frame is complete.
                ASSERT_TRUE(protocol.Rx_Receive(kConnection, &byte, 1));
            }
        } else {
            ASSERT_TRUE(protocol.Rx_Receive(kConnection, stream.data(), stream.size()));
        }
        EXPECT_EQ(receiver.events,
            (std::vector<std::string> {"connected 1", "data 1 42", "rtp 2 9 1440 B1 B2", "stop 1",
                "rtp 2 10 1600 C1 C2", "ended 1 0 Proxy issued or forwarded end session"}))
            << bByByte;
        EXPECT_EQ(report.wans, std::vector<int> {3});
        EXPECT_TRUE(report.texts.empty());
    }
}

// Checks the two shortest frames. Five bytes complete a control frame with no message, which is
// then reported for its missing type; with payload size 0 a voice frame is two bytes, so the
// channel byte alone must cause no event.
TEST_F(VtpClientProtocolTest, FramesWaitForTheirLastByte)
{
    // A control frame with L = 0 is complete with its five header bytes.
    Feed(Bytes("00 00 00 00 00"));
    EXPECT_TRUE(report.Saw("Message type is not present in message with length 0"));
    TVtpChannel* pVoice = OpenVoice(0);
    report.texts.clear();
    Feed(TBytes {pVoice->btChannel});
    EXPECT_TRUE(receiver.events.empty());
    Feed(TBytes {4});
    EXPECT_EQ(receiver.events, std::vector<std::string> {"rtp 1 4 640"});
    EXPECT_TRUE(report.texts.empty());
}

TEST_F(VtpClientProtocolTest, AFrameAboveTheLimitBreaksTheStream)
{
    TVtpChannel* pTcp = OpenTcp();
    for (const uint8_t btChannel : {uint8_t {0}, pTcp->btChannel}) {
        // The length is chosen at the edge of 32 bits: 0xFFFFFFFB + 5 is 2^32, which would wrap to
        // 0 in 32-bit arithmetic and make the frame look complete. It must be refused from the
        // header alone, on the control channel and on a TCP channel alike.
        const TBytes frame = {btChannel, 0xFF, 0xFF, 0xFF, 0xFB};
        EXPECT_FALSE(protocol.Rx_Receive(kConnection, frame.data(), frame.size()));
        EXPECT_TRUE(report.Saw("the stream is broken"));
        // What was buffered is gone; the next frame is read from its start.
        Feed(VtpClientProtocolControlFrame(CVTPClientMessage::ShutdownRequested, 1));
    }
    EXPECT_EQ(report.iShutdowns, 2);
}

// One EndSession message has three outcomes, depending on how the channel stands: an active
// channel tells its receiver and sends a reply, a stopping one only tells its receiver, and one
// stopped silently does neither.
TEST_F(VtpClientProtocolTest, EndSessionFromTheProxy)
{
    TVtpChannel* pActive = OpenTcp();
    TVtpChannel* pStopping = OpenTcp();
    TVtpChannel* pSilent = OpenVoice();
    protocol.Tx_StopSession(pStopping, false);
    protocol.Tx_StopSession(pSilent, true);
    // The voice channel lets go of the clock when it is stopped, not when the proxy confirms, so
    // the count is still 1 after the EndSession further down.
    EXPECT_EQ(utc.iResumes, 1);
    tx.writes.clear();

    Feed(VtpClientProtocolControlFrame(CVTPClientMessage::EndSession, pActive->btChannel));
    // The proxy gave no reason here, so code 0 and the protocol's own text are used, for the
    // receiver and for the reply.
    EXPECT_EQ(receiver.events, std::vector<std::string> {"ended 1 0 Proxy issued or forwarded end session"});
    ASSERT_EQ(tx.writes.size(), 1u);
    CVTPClientMessage reply;
    ASSERT_EQ(SentControl(tx.writes[0], reply), CVTPClientMessage::EndSession);
    EXPECT_EQ(reply.sessionNumber.iSessionNumber.Get(), 1);
    ASSERT_TRUE(reply.endSessionReason.IsPresent());
    EXPECT_EQ(reply.endSessionReason.iReasonCode.Get(), 0);
    EXPECT_EQ(reply.endSessionReason.sReason.Get(), "Proxy issued or forwarded end session");

    // A stopping channel hears the proxy's reason and gets no reply.
    Feed(VtpClientProtocolControlFrame([&](CVTPClientMessage& message) {
        message.SetMessageType(CVTPClientMessage::EndSession);
        message.SetSessionNumber(pStopping->btChannel);
        message.SetEndSessionReason(12, "gone");
    }));
    EXPECT_EQ(receiver.events.back(), "ended 2 12 gone");
    EXPECT_EQ(tx.writes.size(), 1u);

    // A channel stopped silently is freed without a word.
    Feed(VtpClientProtocolControlFrame(CVTPClientMessage::EndSession, pSilent->btChannel));
    EXPECT_EQ(receiver.events.size(), 2u);
    EXPECT_EQ(tx.writes.size(), 1u);
    EXPECT_EQ(utc.iResumes, 1);
    // The channel record stays readable through its handle after the channel is freed, which the
    // following lines rely on for the number. The number may be given to a new channel, so an old
    // handle says nothing about who owns it.
    EXPECT_EQ(pSilent->eState, TVtpChannel::Free);
    EXPECT_EQ(report.iNoMoreSessions, 1);
    EXPECT_EQ(protocol.GetSessionCount(), 0);

    Feed(VtpClientProtocolControlFrame(CVTPClientMessage::EndSession, pSilent->btChannel));
    EXPECT_TRUE(report.Saw("Received end session for session 3 which is marked as a free channel ???"));
}

// Opens channels 1 to 5, three TCP and two voice, and has each turned down. TCP receivers have
// separate calls for refused and failed; voice receivers get a close with code 0 and a matching
// text for both. A reason sent by the proxy replaces the default, as with 10061.
TEST_F(VtpClientProtocolTest, RefusedAndFailedChannels)
{
    TVtpChannel* pRefused = OpenTcp();
    TVtpChannel* pFailed = OpenTcp();
    TVtpChannel* pFailedWithReason = OpenTcp();
    TVtpChannel* pVoiceRefused = OpenVoice();
    TVtpChannel* pVoiceFailed = OpenVoice();
    EXPECT_EQ(utc.iHolders, 2);
    Feed(VtpClientProtocolControlFrame(CVTPClientMessage::SessionRefused, pRefused->btChannel));
    Feed(VtpClientProtocolControlFrame(CVTPClientMessage::VtpTcpConnectionFailed, pFailed->btChannel));
    Feed(VtpClientProtocolControlFrame([&](CVTPClientMessage& message) {
        message.SetMessageType(CVTPClientMessage::VtpTcpConnectionFailed);
        message.SetSessionNumber(pFailedWithReason->btChannel);
        message.SetEndSessionReason(10061, "refused");
    }));
    Feed(VtpClientProtocolControlFrame(CVTPClientMessage::SessionRefused, pVoiceRefused->btChannel));
    Feed(VtpClientProtocolControlFrame(CVTPClientMessage::VtpTcpConnectionFailed, pVoiceFailed->btChannel));
    EXPECT_EQ(receiver.events,
        (std::vector<std::string> {"refused 1", "failed 2 0 A connection could not be established",
            "failed 3 10061 refused", "closed 4 0 Session refused by VtpProxy",
            "closed 5 0 A connection could not be established"}));
    EXPECT_EQ(utc.iHolders, 0);
    EXPECT_EQ(utc.iResumes, 2);
    // The report comes once, when the last of the five channels is gone, and not for each channel.
    EXPECT_EQ(report.iNoMoreSessions, 1);
    for (TVtpChannel* pChannel : {pRefused, pFailed, pFailedWithReason, pVoiceRefused, pVoiceFailed}) {
        EXPECT_EQ(pChannel->eState, TVtpChannel::Free);
    }
    Feed(VtpClientProtocolControlFrame(CVTPClientMessage::SessionRefused, pRefused->btChannel));
    Feed(VtpClientProtocolControlFrame(CVTPClientMessage::VtpTcpConnectionFailed, pRefused->btChannel));
    EXPECT_TRUE(report.Saw("Received SessionRefused for session 1 which is marked as a free channel ???"));
    EXPECT_TRUE(report.Saw("Received VtpTcpConnectionFailed for session 1 which is marked as a free channel ???"));
}

// Each message holds only its type, which is why the texts name length 17. Exactly one text per
// message is allowed, so a handler must stop once it has reported the missing element.
TEST_F(VtpClientProtocolTest, ControlMessagesWithoutTheirElementOrWithBadNumbers)
{
    const struct {
        CVTPClientMessage::EMessageType eType;
        const char* pszText;
    } cases[] = {
        {CVTPClientMessage::EndSession, "Session number is missing in end session message with length 17"},
        {CVTPClientMessage::SessionRefused, "Session number is missing in SessionRefused message with length 17"},
        {CVTPClientMessage::StopRequest, "Session number is missing in StopRequest message with length 17"},
        {CVTPClientMessage::VtpTcpConnectionEstablished,
            "Session number is missing in VtpTcpConnectionEstablished message with length 17"},
        {CVTPClientMessage::VtpTcpConnectionFailed,
            "Session number is missing in VtpTcpConnectionFailed message with length 17"},
        {CVTPClientMessage::EchoDataResponse, "Echodata payload is missing in message with length 17"},
        {CVTPClientMessage::PreferredWanUpdate, "PreferredWan IE is missing in message with length 17"},
        {CVTPClientMessage::ClientIdentification, "Messagetype ClientIdentification (1) is not handled"},
        {static_cast<CVTPClientMessage::EMessageType>(99), "Messagetype Unknown (99) is not handled"},
    };
    for (const auto& c : cases) {
        report.texts.clear();
        Feed(VtpClientProtocolControlFrame([&](CVTPClientMessage& message) { message.SetMessageType(c.eType); }));
        ASSERT_EQ(report.texts.size(), 1u) << c.pszText;
        EXPECT_NE(report.texts[0].find(c.pszText), std::string::npos) << report.texts[0];
    }
    // 0 is the control channel, 256 is the first value too large for the channel byte, and -1
    // covers the negative side. None may be used to look up a channel.
    for (const int iSession : {0, 256, -1}) {
        report.texts.clear();
        Feed(VtpClientProtocolControlFrame(CVTPClientMessage::EndSession, iSession));
        EXPECT_TRUE(report.Saw("Session number " + std::to_string(iSession) + " is out of range")) << iSession;
    }
    // Three bytes that do not decode are reported, but Feed still expects success: the header gave
    // the length, so the next frame can be found.
    Feed(Bytes("00 00 00 00 03 01 02 03"));
    EXPECT_TRUE(report.Saw("could not decode the message with length 3"));
    EXPECT_TRUE(receiver.events.empty());
}

// Frames for a channel that is stopping, or that was never opened, are still read to their end by
// their length field; their data is reported and not delivered.
TEST_F(VtpClientProtocolTest, DataForChannelsThatAreNotActive)
{
    TVtpChannel* pTcp = OpenTcp();
    protocol.Tx_StopSession(pTcp, false);
    Feed(SessionFrame(pTcp->btChannel, CVTPSessionMessage::EndPointData, {1}));
    Feed(SessionFrame(200, CVTPSessionMessage::EndPointData, {1}));
    EXPECT_TRUE(receiver.events.empty());
    EXPECT_TRUE(report.Saw("Data received for session channel 1 which is not in the active state"));
    EXPECT_TRUE(report.Saw("Data received for session channel 200 which is not in the active state"));
}

TEST_F(VtpClientProtocolTest, EchoResponsesReachTheListener)
{
    class CEcho : public IVtpClientProtocolEcho
    {
    public:
        void EchoResponse(int iConnection, const uint8_t* pData, unsigned uiLength) override
        {
            sEcho = std::to_string(iConnection) + ": " + Hex(pData, uiLength);
        }
        std::string sEcho;
    } echo;
    const auto response = VtpClientProtocolControlFrame([](CVTPClientMessage& message) {
        message.SetMessageType(CVTPClientMessage::EchoDataResponse);
        const uint8_t data[] = {9, 8};
        message.echoData.cData.SetData(data, 2, true);
        message.echoData.SetPresent(true);
    });
    Feed(response); // no listener yet
    const uint8_t request[] = {9, 8};
    // The listener is registered by the request itself, so the response fed before it has nobody
    // to go to and must simply be dropped.
    protocol.Tx_EchoDataRequest(kConnection, &echo, request, 2);
    Feed(response);
    EXPECT_EQ(echo.sEcho, "7: 09 08");
}

// Losing a connection frees its channels at once, without waiting for the proxy. Receivers of
// active channels are told; the silently stopped channel 3 is freed without an event, and channel
// 4 on the other connection stays active.
TEST_F(VtpClientProtocolTest, StopAllSessionsEndsTheConnectionsChannels)
{
    TVtpChannel* pTcp = OpenTcp();
    TVtpChannel* pVoice = OpenVoice();
    TVtpChannel* pSilent = OpenVoice();
    TVtpChannel* pOther = nullptr;
    ASSERT_TRUE(protocol.Tx_VtpTcpSessionStart(kConnection + 1, nullptr, "b", 2, &receiver, &pOther));
    protocol.Tx_StopSession(pSilent, true);
    // A partial frame is dropped with the channels.
    Feed(TBytes {0, 0, 0});

    protocol.StopAllSessions(kConnection);
    EXPECT_EQ(receiver.events,
        (std::vector<std::string> {"ended 1 0 Lost connection to VtpProxy", "closed 2 0 Lost connection to VtpProxy"}));
    EXPECT_EQ(pTcp->eState, TVtpChannel::Free);
    EXPECT_EQ(pVoice->eState, TVtpChannel::Free);
    EXPECT_EQ(pSilent->eState, TVtpChannel::Free);
    EXPECT_EQ(pOther->eState, TVtpChannel::Active);
    EXPECT_EQ(utc.iHolders, 0);
    EXPECT_EQ(report.iNoMoreSessions, 1);
    // The session count drops to 0 although channel 4 is still active. Ending that channel later
    // must report the mismatch, keep the count at 0 and not announce the end of all sessions a
    // second time.
    EXPECT_EQ(protocol.GetSessionCount(), 0);

    // The proxy's late answer for the silent channel finds it free.
    Feed(VtpClientProtocolControlFrame(CVTPClientMessage::EndSession, pSilent->btChannel));
    EXPECT_TRUE(report.Saw("Received end session for session 3 which is marked as a free channel ???"));

    // The other connection's channel outlived the count.
    Feed(VtpClientProtocolControlFrame(CVTPClientMessage::EndSession, pOther->btChannel));
    EXPECT_EQ(receiver.events.back(), "ended 4 0 Proxy issued or forwarded end session");
    EXPECT_TRUE(report.Saw("Something went wrong with counting the sessions???"));
    EXPECT_EQ(pOther->eState, TVtpChannel::Free);
    EXPECT_EQ(report.iNoMoreSessions, 1);
    EXPECT_EQ(protocol.GetSessionCount(), 0);
}

// Covers calls back into the protocol from inside a receiver. Two data frames arrive together, and
// the first one's handler stops all sessions; the second frame must then not be delivered.
TEST_F(VtpClientProtocolTest, AReceiverThatDropsEverythingStopsTheWalk)
{
    TVtpChannel* pTcp = OpenTcp();
    TBytes stream = SessionFrame(pTcp->btChannel, CVTPSessionMessage::EndPointData, {1});
    const TBytes second = SessionFrame(pTcp->btChannel, CVTPSessionMessage::EndPointData, {2});
    stream.insert(stream.end(), second.begin(), second.end());
    receiver.onData = [&] {
        receiver.onData = nullptr;
        // Passing 0 ends a channel that was opened on connection 7, so 0 is not matched like an
        // ordinary handle here.
        protocol.StopAllSessions(0);
    };
    Feed(stream);
    EXPECT_EQ(receiver.events, (std::vector<std::string> {"data 1 01", "ended 1 0 Lost connection to VtpProxy"}));

    // Bytes handed in from a callback wait for the walk.
    pTcp = OpenTcp();
    receiver.events.clear();
    receiver.onData = [&] {
        receiver.onData = nullptr;
        const TBytes more = VtpClientProtocolControlFrame(CVTPClientMessage::StopRequest, pTcp->btChannel);
        EXPECT_TRUE(protocol.Rx_Receive(kConnection, more.data(), more.size()));
        // Only the data event is there at this point: the nested Rx_Receive has taken the bytes
        // and returned true without handling them. The stop event follows once the receiver has
        // returned, so receivers are not entered a second time from within a callback.
        EXPECT_EQ(receiver.events.size(), 1u);
    };
    Feed(SessionFrame(pTcp->btChannel, CVTPSessionMessage::EndPointData, {3}));
    EXPECT_EQ(receiver.events, (std::vector<std::string> {"data 1 03", "stop 1"}));
}

} // namespace
} // namespace Zav
