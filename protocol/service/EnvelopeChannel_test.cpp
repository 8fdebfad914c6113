/*
 * Drives the envelope channel through fake ports and checks what it writes, dispatches, traces and
 * answers. Helpers build the input from the inside out: an encoded V2 message, an envelope around
 * it, and a flag byte in front for a server record. The fakes log calls from several ports into
 * one event list, so the tests can compare the order of dispatch, notification and answer. The
 * last test enters the channel again from within a dispatch, because sends and receives share one
 * envelope object.
 */
#include "protocol/service/EnvelopeChannel.h"

#include "framework/messaging/TestBytes.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Zeq::Ng::Messaging::Testing::Bytes;
using Zeq::Ng::Messaging::Testing::EncodedHex;
using Zeq::Ng::Messaging::Testing::Hex;
using Zeq::Ng::Messaging::Testing::HexOf;

// One SendRecord call. The bytes are held by value because the channel builds its answer in a
// local buffer that is gone once the call returns.
struct TRecord
{
    std::vector<uint8_t> data;
    uint8_t uiType;
    bool bEncrypt;
    int32_t iCallId;
};

// Plays all three ports in one object, so that m_events shows one order across the engine and the
// kernel. Writes to the connection server go to m_written and leave no event.
class CFakes final : public ServiceEnvelope::IConnectionServerWriter,
                     public ServiceEnvelope::IPeerEngine,
                     public ServiceEnvelope::IKernelDispatcher
{
public:
    void Write(const uint8_t* pData, uint32_t uiLength) override
    {
        // The pointer leads into the channel's shared envelope, which the next send or receive
        // overwrites, hence the copy.
        m_written.emplace_back(pData, pData + uiLength);
    }
    bool HasSessionCipher() override { return m_bCipher; }
    // XOR with 0x5a stands in for the session key.
    void Decrypt(uint8_t* pData, uint32_t uiLength) override
    {
        // XOR undoes itself, so this reverses the loop in V2(). The channel passes the bytes after
        // the flag byte, which is why the flag is not touched on either side.
        for (uint32_t i = 0; i < uiLength; ++i) {
            pData[i] ^= 0x5a;
        }
    }
    bool SendRecord(
        const uint8_t* pData, uint32_t uiLength, uint8_t uiType, bool bEncrypt, int32_t iCallId) override
    {
        m_records.push_back({{pData, pData + uiLength}, uiType, bEncrypt, iCallId});
        m_events.push_back("record");
        return true;
    }
    void Dispatch(CVoipSignalingMessageV2& message, int32_t iCallId) override
    {
        m_events.push_back(
            "dispatch " + std::to_string(message.Header.uiMessageType) + " call " + std::to_string(iCallId));
        // Runs after the event is logged, so events of nested work follow the dispatch that caused
        // them.
        if (m_onDispatch) {
            m_onDispatch();
        }
    }
    void OnDecodeFailure(CVoipSignalingMessageV2&, const uint8_t* pData, uint32_t uiLength) override
    {
        m_events.push_back("decode failure");
        if (m_onDispatch) {
            m_onDispatch();
        }
        // Taken after the hook has run: if nested work disturbed the buffer that the channel
        // passed in, the bytes kept here would show it.
        m_failedBytes.assign(pData, pData + uiLength);
    }
    void ReceiveNotification(const CUserNotificationClientMessage&) override
    {
        m_events.push_back("notification");
    }
    // Keeps the first line, which spares the tests from matching a whole message dump. Without a
    // line break find gives npos and substr takes the full text.
    void Trace(const std::string& sText) override { m_traces.push_back(sText.substr(0, sText.find('\n'))); }

    // Steers two decisions of the channel: whether an encrypted block is decrypted, and whether a
    // clear one is dropped.
    bool m_bCipher = false;
    // Runs inside a dispatch or a decode failure, as a kernel that sends or
    // receives again from there would.
    std::function<void()> m_onDispatch;
    std::vector<uint8_t> m_failedBytes;
    std::vector<std::vector<uint8_t>> m_written;
    std::vector<TRecord> m_records;
    std::vector<std::string> m_events;
    std::vector<std::string> m_traces;
};

// An encoded V2 message of the type, as the server sends it.
std::vector<uint8_t> V2(uint32_t uiType, bool bEncrypt = false)
{
    CVoipSignalingMessageV2 message;
    message.HasHeader = true;
    message.Header.uiMessageType = uiType;
    EXPECT_TRUE(message.Encode());
    std::vector<uint8_t> bytes(
        message.GetEncodedData(), message.GetEncodedData() + message.GetEncodedLength());
    if (bEncrypt) {
        // Marks the record as encrypted. The flag byte itself stays readable, since the channel
        // inspects it before decrypting, so the XOR starts at index 1.
        bytes[0] |= 0x01;
        for (size_t i = 1; i < bytes.size(); ++i) {
            bytes[i] ^= 0x5a;
        }
    }
    return bytes;
}

// An envelope with the V2 bytes, optionally a notification, and an IE that no one knows.
std::vector<uint8_t> Envelope(const std::vector<uint8_t>& v2, bool bNotification, uint32_t uiNotificationId = 77)
{
    CZeriDarevoAndConnectionServerMessage envelope;
    envelope.m_cVoipSignalingMessage.SetPresent(true);
    envelope.m_cVoipSignalingMessage.cMessage.SetData(v2.data(), static_cast<uint32_t>(v2.size()), true);
    if (bNotification) {
        envelope.m_cUserNotificationClientMessage.SetPresent(true);
        auto& notification = envelope.m_cUserNotificationClientMessage.cMessage.GetMessage();
        notification.m_cNotificationID.SetPresent(true);
        notification.m_cNotificationID.notificationID.Set(uiNotificationId);
    }
    envelope.Encode();
    auto bytes = Bytes(Hex(envelope.GetEncodedData(), envelope.GetEncodedLength()));
    // Length 2 covers the 01 byte and the value ab. The element can simply be appended after
    // encoding because an envelope is a run of elements with no total length in front.
    const auto unknown = Bytes("f00dfeedf00dfeed 00000002 01 ab");
    bytes.insert(bytes.end(), unknown.begin(), unknown.end());
    return bytes;
}

// A server record as the transport hands it over: the flag byte, then the envelope.
std::vector<uint8_t> ServerRecord(const std::vector<uint8_t>& v2, bool bNotification, uint32_t uiNotificationId = 77)
{
    auto record = Envelope(v2, bNotification, uiNotificationId);
    record.insert(record.begin(), 0x02);
    return record;
}

// The notification ID and whether the V2 record and the unknown IE came back.
std::string AnswerOf(const TRecord& answer)
{
    auto returned = std::make_unique<CZeriDarevoAndConnectionServerMessage>();
    // The test for empty data must come first: size() - 1 would wrap around to a huge length.
    if (answer.data.empty()
        || !returned->Decode(answer.data.data() + 1, static_cast<uint32_t>(answer.data.size() - 1))) {
        return "undecodable";
    }
    const auto& field = returned->m_cVoipSignalingMessage.cMessage;
    // Folds the checks into one string, such as "77 v2 <hex> unknown", so that a mismatch shows
    // every part. A lost V2 record reads "-", and a lost unknown element drops the last word.
    return std::to_string(returned->m_cUserNotificationClientMessage.cMessage.GetMessage()
                              .m_cNotificationID.notificationID.Get())
        + " v2 " + (returned->m_cVoipSignalingMessage.IsPresent() ? Hex(field.GetData(), field.GetLength()) : "-")
        + (returned->ToString().find("Unknown Information Element") != std::string::npos ? " unknown" : "");
}

class EnvelopeChannel : public testing::Test
{
protected:
    CFakes m_fakes;
    // The channel keeps references to its ports, so m_fakes has to be declared first: it is then
    // built before the channel and destroyed after it.
    ServiceEnvelope::CEnvelopeChannel m_channel {m_fakes, m_fakes, m_fakes};
};

TEST_F(EnvelopeChannel, SentEnvelopeHoldsOnlyTheV2Record)
{
    // A received envelope with more IEs leaves nothing behind.
    const auto received = Envelope(V2(102), true);
    // Fills the shared envelope with a notification and an unknown element, which the following
    // send has to clear away.
    m_channel.OnConnectionServerData(received.data(), static_cast<uint32_t>(received.size()));

    const uint8_t record[] = {0x01, 0xaa, 0xbb};
    m_channel.SendV2(record, sizeof(record));
    ASSERT_EQ(m_fakes.m_written.size(), 1u);
    // MD5("VoipSignalingMessage").
    EXPECT_EQ(Hex(m_fakes.m_written[0].data(), m_fakes.m_written[0].size()),
        HexOf("1e37418c49376380 00000008 01 00000003 01 aa bb"));
}

TEST_F(EnvelopeChannel, ConnectionServerBlockReachesTheDispatcherWithoutACall)
{
    const auto block = Envelope(V2(102), false);
    m_channel.OnConnectionServerData(block.data(), static_cast<uint32_t>(block.size()));
    EXPECT_EQ(m_fakes.m_events, std::vector<std::string> {"dispatch 102 call -1"});
    EXPECT_EQ(m_fakes.m_traces, std::vector<std::string> {"Message from connectionserver:"});
}

TEST_F(EnvelopeChannel, ConnectionServerBlocksThatAreDropped)
{
    // Decodes well as an envelope but holds no V2 element, which takes it past the first check and
    // into the second.
    CZeriDarevoAndConnectionServerMessage noV2;
    noV2.m_cChatMessage.SetPresent(true);
    noV2.Encode();
    const std::vector<uint8_t> chatOnly(
        noV2.GetEncodedData(), noV2.GetEncodedData() + noV2.GetEncodedLength());
    const std::vector<uint8_t> garbage = {1, 2, 3};
    struct TCase
    {
        std::vector<uint8_t> block;
        bool bCipher;
        const char* pszTrace;
    };
    // The rows follow the order of the checks in OnConnectionServerData: envelope decoding,
    // presence of the V2 element, V2 decoding, and clear text despite a session cipher. Each row
    // passes the checks before its own.
    const TCase cases[] = {
        {garbage, false, "Decode of m_msgZeriDarevoAndConnectionServerMessage failed"},
        {chatOnly, false, "m_cVoipSignalingMessage is not present"},
        {Envelope({0x00, 0x01}, false), false, "Decode of CVoipSignalingMessageV2 failed"},
        {Envelope(V2(102), false), true, "Unencrypted message from connectionserver dropped"},
    };
    for (const auto& test : cases) {
        CFakes fakes;
        fakes.m_bCipher = test.bCipher;
        ServiceEnvelope::CEnvelopeChannel channel(fakes, fakes, fakes);
        channel.OnConnectionServerData(test.block.data(), static_cast<uint32_t>(test.block.size()));
        EXPECT_TRUE(fakes.m_events.empty()) << test.pszTrace;
        // Comparing the whole list also proves that a dropped block stops at its first failed
        // check and leaves a single trace.
        EXPECT_EQ(fakes.m_traces, std::vector<std::string> {test.pszTrace});
    }
}

TEST_F(EnvelopeChannel, WithASessionKeyOnlyTheKeyExchangeComesInTheClear)
{
    m_fakes.m_bCipher = true;
    // The first block passes by its type 203 although it is clear; the second has an ordinary type
    // and passes because it is encrypted. Type 102 in the clear is the dropped case of the test
    // above.
    for (const auto& block : {Envelope(V2(203), false), Envelope(V2(102, true), false)}) {
        m_channel.OnConnectionServerData(block.data(), static_cast<uint32_t>(block.size()));
    }
    EXPECT_EQ(m_fakes.m_events, (std::vector<std::string> {"dispatch 203 call -1", "dispatch 102 call -1"}));
}

TEST_F(EnvelopeChannel, NotificationIsAnsweredWithTheSameEnvelope)
{
    auto record = Envelope(V2(102), true);
    record.insert(record.begin(), 0x02);
    m_channel.OnServerRecord(record.data(), static_cast<uint32_t>(record.size()), 5);
    // The V2 message is dispatched under the record's call 5 before the notification is received,
    // and the answer goes out last.
    EXPECT_EQ(m_fakes.m_events, (std::vector<std::string> {"dispatch 102 call 5", "notification", "record"}));
    ASSERT_EQ(m_fakes.m_records.size(), 1u);
    const auto& answer = m_fakes.m_records[0];
    EXPECT_EQ(answer.uiType, 4);
    EXPECT_FALSE(answer.bEncrypt);
    // The answer leaves on the server's call slot 64, not on call 5 that the record came with.
    EXPECT_EQ(answer.iCallId, 64);
    ASSERT_EQ(answer.data[0], 0x02);

    auto returned = std::make_unique<CZeriDarevoAndConnectionServerMessage>();
    ASSERT_TRUE(returned->Decode(answer.data.data() + 1, static_cast<uint32_t>(answer.data.size() - 1)));
    const auto& notification = returned->m_cUserNotificationClientMessage.cMessage.GetMessage();
    EXPECT_EQ(notification.m_cNotificationID.notificationID.Get(), 77u);
    EXPECT_TRUE(notification.m_cResult.success.Get());
    EXPECT_EQ(notification.m_cResult.description.Get(), "Response from zeridarevo, notification delivered");
    // Compares the bare number of notificationDelivered, so renumbering the enum would fail here.
    EXPECT_EQ(notification.m_cResult.result.GetValue(), 1);
    // The V2 record and the unknown IE go back as they came.
    EXPECT_TRUE(returned->m_cVoipSignalingMessage.IsPresent());
    EXPECT_NE(returned->ToString().find("Unknown Information Element"), std::string::npos);
}

// The receiver finds no user name and no session in it: the answer is the same.
TEST_F(EnvelopeChannel, NotificationLackingElementsIsStillDelivered)
{
    auto record = Envelope(V2(102), true);
    record.insert(record.begin(), 0x02);
    m_channel.OnServerRecord(record.data(), static_cast<uint32_t>(record.size()), 5);
    ASSERT_EQ(m_fakes.m_records.size(), 1u);
    auto returned = std::make_unique<CZeriDarevoAndConnectionServerMessage>();
    const auto& data = m_fakes.m_records[0].data;
    ASSERT_TRUE(returned->Decode(data.data() + 1, static_cast<uint32_t>(data.size() - 1)));
    const auto& notification = returned->m_cUserNotificationClientMessage.cMessage.GetMessage();
    EXPECT_FALSE(notification.m_cUserName.IsPresent());
    EXPECT_FALSE(notification.m_cSessionID.IsPresent());
    EXPECT_TRUE(notification.m_cResult.success.Get());
    EXPECT_EQ(notification.m_cResult.result.GetValue(), 1);
    EXPECT_EQ(notification.m_cResult.description.Get(), "Response from zeridarevo, notification delivered");
}

TEST_F(EnvelopeChannel, RecordWithoutNotificationIsNotAnswered)
{
    auto record = Envelope(V2(102), false);
    record.insert(record.begin(), 0x02);
    m_channel.OnServerRecord(record.data(), static_cast<uint32_t>(record.size()), 5);
    // A single byte after the flag is no envelope. OnServerRecord returns without a dispatch, a
    // decode failure or a trace, so the event list below holds just the first record's dispatch.
    const std::vector<uint8_t> broken = {0x02, 0x01};
    m_channel.OnServerRecord(broken.data(), static_cast<uint32_t>(broken.size()), 5);
    EXPECT_EQ(m_fakes.m_events, std::vector<std::string> {"dispatch 102 call 5"});
}

// The kernel may send, or take the next server record, while it handles one:
// the record being handled still gets its whole answer and its own bytes.
TEST_F(EnvelopeChannel, SendsAndRecordsDuringADispatchLeaveTheRecordWhole)
{
    // A sound envelope around these two bytes reaches OnDecodeFailure instead of Dispatch, which
    // runs the hook on the other branch as well.
    const std::vector<uint8_t> broken = {0x00, 0x01};
    struct TCase
    {
        std::vector<uint8_t> v2;
        const char* pszFirstEvent;
    };
    const TCase cases[] = {{V2(102), "dispatch 102 call 5"}, {broken, "decode failure"}};
    for (const auto& test : cases) {
        CFakes fakes;
        ServiceEnvelope::CEnvelopeChannel channel(fakes, fakes, fakes);
        // The ids 77 and 78 tell the outer answer from the nested one.
        const auto record = ServerRecord(test.v2, true, 77);
        const auto nested = ServerRecord(V2(102), true, 78);
        bool bNested = false;
        fakes.m_onDispatch = [&] {
            // The nested record is dispatched too and enters this hook again; without the guard
            // the recursion would not end.
            if (bNested) {
                return;
            }
            bNested = true;
            // The send and the nested record both overwrite the shared envelope while the outer
            // record is still being handled.
            const std::vector<uint8_t> sent(300, 0xee);
            channel.SendV2(sent.data(), static_cast<uint32_t>(sent.size()));
            channel.OnServerRecord(nested.data(), static_cast<uint32_t>(nested.size()), 6);
        };
        channel.OnServerRecord(record.data(), static_cast<uint32_t>(record.size()), 5);

        // The nested record runs to its end inside the outer dispatch, so its notification and
        // answer come before the outer ones. The send in between appears in m_written alone.
        EXPECT_EQ(fakes.m_events,
            (std::vector<std::string> {
                test.pszFirstEvent, "dispatch 102 call 6", "notification", "record", "notification", "record"}))
            << test.pszFirstEvent;
        ASSERT_EQ(fakes.m_records.size(), 2u) << test.pszFirstEvent;
        const auto nestedV2 = V2(102);
        // Answers are stored in the order sent: the nested 78 first, then the outer 77 with its
        // own V2 bytes, even where those did not decode.
        EXPECT_EQ(AnswerOf(fakes.m_records[0]), "78 v2 " + Hex(nestedV2.data(), nestedV2.size()) + " unknown");
        EXPECT_EQ(AnswerOf(fakes.m_records[1]), "77 v2 " + Hex(test.v2.data(), test.v2.size()) + " unknown");
        if (test.v2 == broken) {
            EXPECT_EQ(fakes.m_failedBytes, broken);
        }
    }
}

} // namespace
