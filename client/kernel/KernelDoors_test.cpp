/*
 * Tests the kernel's entrances for incoming data: the transport's OnMessage and the engine's
 * callback. Real encoded messages are fed in, and the checks look at what the account handler, the
 * call owners and the fake services recorded. Besides normal delivery they cover unreadable bytes,
 * messages lacking an element, and a notification that must be answered on the server's slot.
 */
#include <gtest/gtest.h>

#include "client/calls/p2p/P2PEngine.h"
#include "client/calls/p2p/P2PReference.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/KernelTesting.h"
#include "protocol/service/ZeriDarevoAndConnectionServerMessage.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {
namespace {

// Keeps the length, codec and sequence of media data but not the bytes, and merely counts
// keep-alives.
class CKernelDoorsOwner : public CP2PReference
{
public:
    explicit CKernelDoorsOwner(int32_t iKind)
        : CP2PReference(iKind)
    {
    }
    void OnData(const uint8_t*, uint32_t uiLength, uint32_t uiCodec, uint16_t uiSequence) override
    {
        data.push_back({uiLength, uiCodec, uiSequence});
    }
    void OnKeepAlive(const uint8_t*, uint32_t) override { ++uiKeepAlives; }
    void OnTimer(uintptr_t) override { }
    std::string GetTimerName(uintptr_t) const override { return "owner"; }
    struct TData
    {
        uint32_t uiLength, uiCodec;
        uint16_t uiSequence;
        // Lets the media test compare whole lists of entries with EXPECT_EQ.
        bool operator==(const TData&) const = default;
    };
    std::vector<TData> data;
    int uiKeepAlives = 0;
};

class CHandler : public IAccountMessageHandler
{
public:
    void HandleServerMessage(CVoipSignalingMessageV2& message) override { types.push_back(message.Header.uiMessageType); }
    std::vector<uint32_t> types;
};

// A V2 message of the server, from its flag byte on.
std::vector<uint8_t> ServerMessage(uint32_t uiType, bool bFromPeer = false)
{
    CVoipSignalingMessageV2 message;
    message.HasHeader = true;
    message.Header.uiMessageType = uiType;
    message.Header.bForCall = bFromPeer;
    EXPECT_TRUE(message.Encode(0, 0, false));
    // The bytes are copied into the result because the encoded buffer is reached through a message
    // that ends with this function.
    return {message.GetEncodedData(), message.GetEncodedData() + message.GetEncodedLength()};
}

// As the kernel owns the fake services, m_pServices is just a view into them. Id 3 is a call and
// id 4 a session.
class KernelDoorsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_kernel.SetAccountMessageHandler(&m_handler);
        m_pServices->owners = {{3, &m_call}, {4, &m_session}};
    }
    // Goes through the static callback, as the engine does. Codec 8 and sequence 77 are fixed here
    // and turn up again in the media test.
    void FromEngine(uint32_t uiKind, int32_t iCallId, const std::vector<uint8_t>& bytes, uint32_t uiServerFlag)
    {
        CKernel::OnUserNotification(&m_kernel, uiKind, iCallId, bytes.data(), static_cast<uint32_t>(bytes.size()),
            false, 8, 77, uiServerFlag);
    }

    std::vector<std::string> m_calls;
    CFakeKernelServices* m_pServices = new CFakeKernelServices({}, m_calls);
    CKernel m_kernel {std::unique_ptr<IKernelServices>(m_pServices)};
    CHandler m_handler;
    CKernelDoorsOwner m_call {CP2PReference::kindCall};
    CKernelDoorsOwner m_session {CP2PReference::kindSession};
};

TEST_F(KernelDoorsTest, TheTransportsDoorOpensTheEnvelopeAndTracesWhatItCannotRead)
{
    // Bytes that form no envelope must neither reach the handler nor disturb the next message.
    const std::vector<uint8_t> garbage = {0xFF, 0x00, 0x13};
    m_kernel.OnMessage(garbage.data(), static_cast<uint32_t>(garbage.size()));
    EXPECT_TRUE(m_handler.types.empty());

    CZeriDarevoAndConnectionServerMessage envelope;
    const std::vector<uint8_t> v2 = ServerMessage(104);
    envelope.m_cVoipSignalingMessage.SetPresent(true);
    envelope.m_cVoipSignalingMessage.cMessage.SetData(v2.data(), static_cast<uint32_t>(v2.size()), false);
    envelope.Encode();
    m_kernel.OnMessage(envelope.GetEncodedData(), envelope.GetEncodedLength());
    // Exactly one type in the list shows both that the envelope was opened and that the garbage
    // before it delivered nothing.
    EXPECT_EQ(m_handler.types, std::vector<uint32_t> {104});
}

TEST_F(KernelDoorsTest, TheEnginesDoorDispatchesAndLogsOffAServerMessageMissingAnElement)
{
    FromEngine(pnSignaling, -1, ServerMessage(104), 0);
    EXPECT_EQ(m_handler.types, std::vector<uint32_t> {104});
    EXPECT_TRUE(m_pServices->records.empty());

    // A peer's faulty message is only dropped.
    FromEngine(pnSignaling, -1, ServerMessage(305, true), 0);
    EXPECT_TRUE(m_pServices->records.empty());

    // The state and both timers are set first, so that the checks after the faulty message show a
    // change and not a starting value.
    CKernelTesting::SetState(m_kernel, LOGGED_ON);
    m_kernel.StartTimer(tmHeartbeat);
    m_kernel.StartTimer(tmHeartbeatResponseTimeout);
    FromEngine(pnSignaling, -1, ServerMessage(305), 0);
    EXPECT_EQ(m_kernel.GetState(), NULL_STATE);
    EXPECT_TRUE(m_kernel.IsTimerSet(tmReConnect));
    // A heartbeat after the log-off would hold up the next log-on's messages.
    EXPECT_FALSE(m_kernel.IsTimerSet(tmHeartbeat));
    EXPECT_FALSE(m_kernel.IsTimerSet(tmHeartbeatResponseTimeout));
    // Two records are expected in this order: the error, type 201, and then the log-off, type 4.
    ASSERT_EQ(m_pServices->records.size(), 2u);
    CVoipSignalingMessageV2 error, logoff;
    const auto& first = m_pServices->records[0].bytes;
    const auto& second = m_pServices->records[1].bytes;
    ASSERT_TRUE(error.Decode(first.data(), static_cast<uint32_t>(first.size())));
    ASSERT_TRUE(logoff.Decode(second.data(), static_cast<uint32_t>(second.size())));
    EXPECT_EQ(error.Header.uiMessageType, 201u);
    EXPECT_EQ(logoff.Header.uiMessageType, 4u);
    EXPECT_EQ(logoff.ReasonV1.uiReasonCode, 4u);
    // rfind with position 0 tests for a prefix; the text goes on with a dump of the message, which
    // is not compared.
    EXPECT_EQ(logoff.ReasonV1.sReasonText.rfind("Missing mandatory IE in message:\n", 0), 0u);
    // The one entry is the valid 104 from the start, so neither faulty message reached the
    // handler.
    EXPECT_EQ(m_handler.types.size(), 1u);
}

TEST_F(KernelDoorsTest, ANotificationIsAnsweredRawOnTheServersSlot)
{
    CZeriDarevoAndConnectionServerMessage envelope;
    auto& notification = envelope.m_cUserNotificationClientMessage.cMessage.GetMessage();
    envelope.m_cUserNotificationClientMessage.SetPresent(true);
    notification.m_cNotificationID.SetPresent(true);
    notification.m_cNotificationID.notificationID.Set(5);
    notification.m_cUserName.SetPresent(true);
    notification.m_cUserName.userName.Set("alice");
    notification.m_cSessionID.SetPresent(true);
    notification.m_cSessionID.sessionID.Set(1);
    // One byte is kept free in front of the envelope. The copy takes the total length, including
    // that byte, and its first byte is then set to 0x02.
    envelope.SetHeaderReserve(1);
    envelope.Encode();
    std::vector<uint8_t> record(envelope.GetEncodedData(), envelope.GetEncodedData() + envelope.GetTotalLength());
    record[0] = 0x02;

    // Server flag 1 sends the record to the channel instead of the V2 decoder.
    FromEngine(pnSignaling, -1, record, 1);
    ASSERT_EQ(m_pServices->records.size(), 1u);
    const auto& answer = m_pServices->records[0];
    EXPECT_EQ(answer.uiMode, 4u);
    // The answer belongs to the server's slot, which the services know as -2.
    EXPECT_EQ(answer.iCallId, -2);
    EXPECT_FALSE(answer.bEncrypt);
    ASSERT_FALSE(answer.bytes.empty());
    EXPECT_EQ(answer.bytes[0], 0x02);
    CZeriDarevoAndConnectionServerMessage decoded;
    // Decoding starts one byte in, because the answer also begins with the 0x02 checked above.
    ASSERT_TRUE(decoded.Decode(answer.bytes.data() + 1, static_cast<uint32_t>(answer.bytes.size() - 1)));
    const auto& result = decoded.m_cUserNotificationClientMessage.cMessage.GetMessage().m_cResult;
    EXPECT_TRUE(result.success.Get());
    EXPECT_EQ(result.result.GetValue(), 1);
    EXPECT_EQ(result.description.Get(), "Response from zeridarevo, notification delivered");
}

TEST_F(KernelDoorsTest, MediaAndKeepAlivesReachTheirOwners)
{
    const std::vector<uint8_t> payload = {1, 2, 3};
    FromEngine(pnMedia, 3, payload, 0);
    FromEngine(pnMedia, 4, payload, 0); // a session takes no media
    FromEngine(pnMedia, -1, payload, 0);
    FromEngine(pnKeepAlive, 3, payload, 0);
    FromEngine(pnKeepAlive, 4, payload, 0);
    FromEngine(pnKeepAlive, 9, payload, 0);
    // One entry of 3 bytes, codec 8 and sequence 77 is left: the data for id 4 and for -1 was
    // dropped. The keep-alive for id 9 has no owner and counts nowhere.
    EXPECT_EQ(m_call.data, (std::vector<CKernelDoorsOwner::TData> {{3, 8, 77}}));
    EXPECT_TRUE(m_session.data.empty());
    EXPECT_EQ(m_call.uiKeepAlives, 1);
    EXPECT_EQ(m_session.uiKeepAlives, 1);
}

} // namespace
} // namespace Zeq::Ng
