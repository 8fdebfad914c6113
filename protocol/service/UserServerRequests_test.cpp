/*
 * Drives the relay registry and the user-server requests built on it against a fake kernel that
 * records each message it accepts. A test sends a request, decodes the recorded bytes back into
 * messages, then feeds in a hand-built answer and compares the strings its handler collected. The
 * ConnectionServerRelay tests own a fresh registry, so their query ids start at 0. The
 * UserServerRequests tests share the process-wide registry, so they read the id from the last sent
 * message and compare pending counts relative to an earlier count.
 */
#include "protocol/service/UserServerRequests.h"

#include "protocol/signaling/VoipSignalingMessageV2.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace Relay = Session::Outbound::ConnectionServer;
namespace UserServer = Session::Outbound::ConnectionServer::UserServer;

// What the fake kernel keeps of a sent V2 message. The binary data is copied out, so tests can
// decode it after the sender's message is gone.
struct TSent
{
    uint32_t uiType;
    int32_t iQueryId;
    std::vector<uint8_t> data;
};

class CFakeKernel final : public Relay::IKernelPort
{
public:
    // With m_bAccept false it returns before recording, so a refused message leaves m_sent as it
    // was. Otherwise type, query id and the bytes from GetData() up to GetData() plus GetLength()
    // are stored in send order.
    bool SendServerMessage(CVoipSignalingMessageV2& message) override
    {
        if (!m_bAccept) {
            return false;
        }
        m_sent.push_back({message.Header.uiMessageType, message.QueryIdV1.iQueryId,
            {message.BinaryDataV1.GetData(),
                message.BinaryDataV1.GetData() + message.BinaryDataV1.GetLength()}});
        return true;
    }
    uint64_t GetTickCountMs() override { return m_ui64Now; }
    // This value comes back as "SessionID= 4711" in the client information dump, and the caller id
    // below as its CallerId string.
    uint32_t GetSessionId() override { return 4711; }
    std::string GetCallerIdForCalls() override { return "+4930123"; }
    // The build number reappears in the process version of the WAN test results, where 207 is
    // expected.
    void GetOwnVersion(uint32_t& uiMajor, uint32_t& uiMinor, uint32_t& uiBuild) override
    {
        uiMajor = 3;
        uiMinor = 1;
        uiBuild = 207;
    }

    bool m_bAccept = true;
    // The clock stands still unless a test moves it. The timeout test counts from this value,
    // which is also the time at which its request was sent.
    uint64_t m_ui64Now = 1000;
    std::vector<TSent> m_sent;
};

// Encodes the message and copies out only the encoded bytes. They sit at the end of the buffer, so
// the start is total length minus encoded length: with a total of 64 and 20 encoded bytes, copying
// begins at offset 44. The parameter is not const because Encode works on the message itself.
std::vector<uint8_t> Encoded(Zeq::Ng::Messaging::CMessage& message)
{
    message.Encode();
    const uint8_t* pStart = message.GetEncodedData() + message.GetTotalLength() - message.GetEncodedLength();
    return {pStart, pStart + message.GetEncodedLength()};
}

// The user-server message inside a sent relay request.
std::unique_ptr<CUserServerMessageNG> SentRequest(const TSent& sent)
{
    // Two layers are undone here: the V2 data decodes to a relay message, which must have message
    // type 1, and that message's payload field decodes to the user-server message.
    CConnectionServerMessage relay;
    EXPECT_TRUE(relay.Decode(sent.data.data(), static_cast<uint32_t>(sent.data.size())));
    EXPECT_EQ(relay.m_cMessageType.Value.GetValue(), 1);
    auto request = std::make_unique<CUserServerMessageNG>();
    EXPECT_TRUE(request->DecodeField(relay.m_cPayload.Payload));
    return request;
}

// Builds the V2 message handed to HandleAnswer. The registry finds the request by iQueryId, and
// uiType tells a delivered answer (1001) from a failed session (1002). Without data
// HasBinaryDataV1 is not set here, which differs from passing an empty vector. The length is cast
// to 16 bits, so data must stay below 65536 bytes.
CVoipSignalingMessageV2 Answer(
    uint32_t uiType, int32_t iQueryId, const std::optional<std::vector<uint8_t>>& data)
{
    CVoipSignalingMessageV2 answer;
    answer.HasHeader = true;
    answer.Header.uiMessageType = uiType;
    answer.HasQueryIdV1 = true;
    answer.QueryIdV1.iQueryId = iQueryId;
    if (data) {
        answer.HasBinaryDataV1 = true;
        answer.BinaryDataV1.SetData(data->data(), static_cast<uint16_t>(data->size()));
    }
    return answer;
}

// A relay answer: its Result when bSuccess is set, and the payload when given.
std::vector<uint8_t> RelayAnswer(std::optional<bool> bSuccess, const std::string& sDescription,
    const std::optional<std::vector<uint8_t>>& payload)
{
    CConnectionServerMessage relay;
    // Without bSuccess the whole Result element is left out and sDescription is ignored, which is
    // how a test gets an answer with no result at all.
    if (bSuccess) {
        relay.m_cResult.SetPresent(true);
        relay.m_cResult.Success.Set(*bSuccess);
        relay.m_cResult.Description.Set(sDescription);
    }
    if (payload) {
        relay.m_cPayload.SetPresent(true);
        relay.m_cPayload.Payload.SetData(payload->data(), static_cast<uint32_t>(payload->size()), true);
    }
    return Encoded(relay);
}

// Encodes the inner answer that RelayAnswer takes as its payload. Result and phone number are
// independent: a null pszPhoneNumber leaves that element out even when the result is a success, as
// the delete test needs.
std::vector<uint8_t> UserServerAnswer(
    std::optional<bool> bSuccess, const std::string& sDescription, const char* pszPhoneNumber = nullptr)
{
    CUserServerMessageNG answer;
    if (bSuccess) {
        answer.m_cResult.SetPresent(true);
        answer.m_cResult.Success.Set(*bSuccess);
        answer.m_cResult.Description.Set(sDescription);
    }
    if (pszPhoneNumber != nullptr) {
        answer.m_cPhoneNumber.SetPresent(true);
        answer.m_cPhoneNumber.PhoneNumber.Set(pszPhoneNumber);
    }
    return Encoded(answer);
}

// Turns each final callback into one line holding the context, so a test can check the outcome and
// the number of callbacks together. Interim answers leave no trace.
class CRecordingHandler final : public Relay::IConnectionServer
{
public:
    void OnFailure(Relay::_Private::CConnectionServer*, int32_t iContext, const std::string& sText) override
    {
        m_results.push_back("failure " + std::to_string(iContext) + ": " + sText);
    }
    void OnInterimAnswer(
        Relay::_Private::CConnectionServer*, int32_t, const CConnectionServerMessage&) override
    {
    }
    void OnAnswer(
        Relay::_Private::CConnectionServer*, int32_t iContext, const CConnectionServerMessage&) override
    {
        m_results.push_back("answer " + std::to_string(iContext));
    }

    std::vector<std::string> m_results;
};

// A registry of its own with one request of context 5 pending.
struct TOnePending
{
    // The members are already constructed when this body runs. As the first request of a new
    // registry it gets query id 0, which the tests below put in their answers.
    TOnePending() { EXPECT_TRUE(registry.Send(kernel, &handler, 5, pRequest, message)); }

    Relay::_Private::CRelayRegistry registry;
    CFakeKernel kernel;
    CRecordingHandler handler;
    CConnectionServerMessage message;
    Relay::_Private::CConnectionServer* pRequest = nullptr;
};

// Two sends must yield ids 0 and 1, both in the sent messages and in the request objects, and the
// V2 data must equal the plain encoding of the relay message.
TEST(ConnectionServerRelay, QueryIdsCountFromZeroInV2MessagesOfType1000)
{
    Relay::_Private::CRelayRegistry registry;
    CFakeKernel kernel;
    CRecordingHandler handler;
    CConnectionServerMessage message;
    message.m_cMessageType.SetPresent(true);
    message.m_cMessageType.Value.Set(1);
    // Taken before any send, as the reference for the bytes the kernel receives.
    const auto expected = Encoded(message);

    Relay::_Private::CConnectionServer* pFirst = nullptr;
    Relay::_Private::CConnectionServer* pSecond = nullptr;
    ASSERT_TRUE(registry.Send(kernel, &handler, 7, pFirst, message));
    ASSERT_TRUE(registry.Send(kernel, &handler, 8, pSecond, message));
    ASSERT_EQ(kernel.m_sent.size(), 2u);
    EXPECT_EQ(kernel.m_sent[0].uiType, 1000u);
    EXPECT_EQ(kernel.m_sent[0].iQueryId, 0);
    EXPECT_EQ(kernel.m_sent[1].iQueryId, 1);
    EXPECT_EQ(kernel.m_sent[0].data, expected);
    EXPECT_EQ(pSecond->GetQueryId(), 1);

    // A refused send leaves nothing pending, and its id is not given again.
    kernel.m_bAccept = false;
    Relay::_Private::CConnectionServer* pRefused = nullptr;
    EXPECT_FALSE(registry.Send(kernel, &handler, 9, pRefused, message));
    EXPECT_EQ(registry.GetPendingCount(), 2u);
    // Deleting a request also takes it out of the registry: the count falls from 2 to 0, and the
    // handler hears nothing about it.
    delete pFirst;
    delete pSecond;
    EXPECT_EQ(registry.GetPendingCount(), 0u);
    EXPECT_TRUE(handler.m_results.empty());
}

// Runs each way an answer can end a request. The text depends on how far the answer gets: session
// type, presence of data, decoding, presence of a result, and then its success flag.
TEST(ConnectionServerRelay, EachAnswerCompletesItsRequestOnce)
{
    const auto success = RelayAnswer(true, "", std::nullopt);
    struct TCase
    {
        const char* pszName;
        CVoipSignalingMessageV2 answer;
        std::string sResult;
    };
    // The first case carries a successful relay answer under type 1002 and must still fail, so the
    // message type outranks the data.
    const TCase cases[] = {
        {"relay failed", Answer(1002, 0, success), "failure 5: Session failed"},
        {"no data", Answer(1001, 0, std::nullopt), "failure 5: Missing IE BinaryDataV1"},
        {"no result", Answer(1001, 0, RelayAnswer(std::nullopt, "", std::nullopt)),
            "failure 5: Missing IE Result in ConnectionServerMessage"},
        {"not success", Answer(1001, 0, RelayAnswer(false, "busy", std::nullopt)),
            "failure 5: ConnectionServer result is not success (busy)"},
        {"success", Answer(1001, 0, success), "answer 5"},
    };
    for (const auto& test : cases) {
        // A new bench for each case gives a new registry, so id 0 is right every time and no
        // result carries over.
        TOnePending bench;
        auto& registry = bench.registry;
        auto& handler = bench.handler;
        // The only pending request has id 0, so an answer with id 1 must reach nobody. If it did,
        // the handler would hold a wrong or a second result.
        registry.HandleAnswer(Answer(1001, 1, success)); // another id
        registry.HandleAnswer(test.answer);
        registry.HandleAnswer(test.answer); // finds nothing any more
        ASSERT_EQ(handler.m_results.size(), 1u) << test.pszName;
        EXPECT_EQ(handler.m_results[0], test.sResult) << test.pszName;
        EXPECT_EQ(registry.GetPendingCount(), 0u) << test.pszName;
    }

    // Data that is no relay message.
    TOnePending bench;
    bench.registry.HandleAnswer(Answer(1001, 0, std::vector<uint8_t> {1, 2, 3}));
    ASSERT_EQ(bench.handler.m_results.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this compares the prefix
    // and leaves the detail in the parentheses open.
    EXPECT_EQ(
        bench.handler.m_results[0].rfind("failure 5: Unable to decode ConnectionServerMessage (", 0), 0u);
}

// Checks the exact limit. The request was sent at tick 1000, so it is still pending at 1000 +
// kRelayTimeoutMs - 1 and fails one millisecond later, when the full timeout has passed.
TEST(ConnectionServerRelay, RequestsWithoutAnswerTimeOut)
{
    TOnePending bench;
    bench.registry.ExpireRequests(bench.kernel.m_ui64Now + Relay::kRelayTimeoutMs - 1);
    EXPECT_TRUE(bench.handler.m_results.empty());
    bench.registry.ExpireRequests(bench.kernel.m_ui64Now + Relay::kRelayTimeoutMs);
    ASSERT_EQ(bench.handler.m_results.size(), 1u);
    EXPECT_EQ(bench.handler.m_results[0], std::string("failure 5: ") + Relay::kTimeoutText);
    EXPECT_EQ(bench.registry.GetPendingCount(), 0u);
}

TEST(ConnectionServerRelay, MessageTooLongForTheV2DataFailsInsteadOfBeingCut)
{
    Relay::_Private::CRelayRegistry registry;
    CFakeKernel kernel;
    CRecordingHandler handler;
    CConnectionServerMessage message;
    // 70000 bytes exceed the 65535 that a 16-bit length can express. Cast to 16 bits, the
    // payload's length alone would become 70000 - 65536 = 4464.
    const std::vector<uint8_t> payload(70000, 0x5a);
    message.m_cPayload.SetPresent(true);
    message.m_cPayload.Payload.SetData(payload.data(), static_cast<uint32_t>(payload.size()), true);
    Relay::_Private::CConnectionServer* pRequest = nullptr;
    EXPECT_FALSE(registry.Send(kernel, &handler, 1, pRequest, message));
    // The failure comes before the kernel is called, and the request does not stay registered.
    EXPECT_TRUE(kernel.m_sent.empty());
    EXPECT_EQ(registry.GetPendingCount(), 0u);
}

// The requests through the process-wide relay, with the fake kernel installed.
class UserServerRequests : public testing::Test
{
protected:
    void SetUp() override { Relay::SetKernelPort(&m_kernel); }
    // The relay holds a plain pointer to m_kernel, which dies with the fixture, so it has to be
    // taken out after each test.
    void TearDown() override { Relay::SetKernelPort(nullptr); }

    // Answers the last request sent.
    void AnswerLast(const CVoipSignalingMessageV2& answer) { Relay::HandleAnswer(answer); }
    // Ids keep counting across the tests of one process, so the id is read from the message. At
    // least one message must have been sent, because back() on an empty vector is undefined.
    int32_t LastQueryId() const { return m_kernel.m_sent.back().iQueryId; }

    CFakeKernel m_kernel;
};

// Serves both phone number requests. The two OnFailed overloads differ only in the type of the
// request pointer, and their texts begin with "add" or "delete" so that a mixed-up callback would
// show.
class CPhoneNumberHandler final : public UserServer::AddPhoneNumber::IAddPhoneNumber,
                                  public UserServer::DeletePhoneNumber::IDeletePhoneNumber
{
public:
    void OnAdded(UserServer::AddPhoneNumber::_Private::CAddPhoneNumber*, int32_t iContext) override
    {
        m_results.push_back("added " + std::to_string(iContext));
    }
    void OnFailed(
        UserServer::AddPhoneNumber::_Private::CAddPhoneNumber*, int32_t, const std::string& sText) override
    {
        m_results.push_back("add failed: " + sText);
    }
    void OnDeleted(UserServer::DeletePhoneNumber::_Private::CDeletePhoneNumber*, int32_t,
        const std::string& sPhoneNumber) override
    {
        m_results.push_back("deleted " + sPhoneNumber);
    }
    void OnFailed(UserServer::DeletePhoneNumber::_Private::CDeletePhoneNumber*, int32_t,
        const std::string& sText) override
    {
        m_results.push_back("delete failed: " + sText);
    }

    std::vector<std::string> m_results;
};

// Sends the same request once per case, checks its complete dump, then answers it. The cases go
// inwards: no payload, a payload that does not decode, no result, a refusal, and success.
TEST_F(UserServerRequests, AddPhoneNumberCarriesItsIEsAndReportsEveryOutcome)
{
    struct TCase
    {
        std::optional<std::vector<uint8_t>> relayAnswer;
        std::string sResult;
    };
    // A refusal with an empty description gets the fixed text, while "taken" is passed on as it
    // is. In all six cases the outer relay result is a success, so the outcome is decided by the
    // payload.
    const TCase cases[] = {
        {RelayAnswer(true, "", std::nullopt),
            "add failed: The PayLoad is missing from the ConnectionServerMessage"},
        {RelayAnswer(true, "", std::vector<uint8_t> {9, 9}),
            "add failed: Unable to decode the UserServerMessageNG"},
        {RelayAnswer(true, "", UserServerAnswer(std::nullopt, "")),
            "add failed: No result present in UserServerMessageNG"},
        {RelayAnswer(true, "", UserServerAnswer(false, "")), "add failed: The result is not success"},
        {RelayAnswer(true, "", UserServerAnswer(false, "taken")), "add failed: taken"},
        {RelayAnswer(true, "", UserServerAnswer(true, "")), "added 0"},
    };
    for (const auto& test : cases) {
        CPhoneNumberHandler handler;
        UserServer::AddPhoneNumber::_Private::CAddPhoneNumber* pRequest = nullptr;
        ASSERT_TRUE(UserServer::AddPhoneNumber::Start(
            &handler, 0, pRequest, "alice", CVoipSignalingMessageV2::pntMobile, "+49301234"));
        const auto request = SentRequest(m_kernel.m_sent.back());
        EXPECT_EQ(request->ToString(),
            "MessageType:\n  Type= AddPhoneNumber (11)\nUserName:\n  UserName= \"alice\"\n"
            "PhoneNumber:\n  PhoneNumber= \"+49301234\"\nPhoneNumberType:\n  Type= Mobile (3)\n"
            "Platform:\n  Platform= WindowsDesktop (1)");
        AnswerLast(Answer(1001, LastQueryId(), test.relayAnswer));
        // Comparing the whole vector also proves that exactly one callback came.
        EXPECT_EQ(handler.m_results, std::vector<std::string> {test.sResult});
    }
}

// The answer given after Cancel would otherwise be a complete success with a phone number, so an
// empty result list can only come from the cancellation.
TEST_F(UserServerRequests, CancelledRequestHearsNothing)
{
    CPhoneNumberHandler handler;
    UserServer::DeletePhoneNumber::_Private::CDeletePhoneNumber* pRequest = nullptr;
    ASSERT_TRUE(UserServer::DeletePhoneNumber::Start(&handler, 0, pRequest, "alice", "+49301234"));
    // The registry is shared by the whole process, so the test compares with this count instead of
    // assuming that only its own request is pending.
    const size_t pending = Relay::_Private::GetRelayRegistry().GetPendingCount();
    UserServer::DeletePhoneNumber::Cancel(pRequest);
    EXPECT_EQ(Relay::_Private::GetRelayRegistry().GetPendingCount(), pending - 1);
    AnswerLast(Answer(1001, LastQueryId(), RelayAnswer(true, "", UserServerAnswer(true, "", "+49301234"))));
    EXPECT_TRUE(handler.m_results.empty());
}

// The reported number comes from the answer, not from the request: with a successful result but no
// phone number element, the deletion is reported as failed.
TEST_F(UserServerRequests, DeleteAnswerNamesTheNumber)
{
    const std::pair<const char*, std::string> cases[] = {
        {"+49301234", "deleted +49301234"},
        {nullptr,
            "delete failed: A mandatory IE (PhoneNumber or PhoneNumberType or PhoneNumberIndex) is missing "
            "from "
            "the result"},
    };
    for (const auto& [pszNumber, result] : cases) {
        CPhoneNumberHandler handler;
        UserServer::DeletePhoneNumber::_Private::CDeletePhoneNumber* pRequest = nullptr;
        ASSERT_TRUE(UserServer::DeletePhoneNumber::Start(&handler, 0, pRequest, "alice", "+49301234"));
        AnswerLast(Answer(1001, LastQueryId(), RelayAnswer(true, "", UserServerAnswer(true, "", pszNumber))));
        EXPECT_EQ(handler.m_results, std::vector<std::string> {result});
    }

    // Refused by the kernel: false, and no callback ever.
    m_kernel.m_bAccept = false;
    CPhoneNumberHandler handler;
    UserServer::DeletePhoneNumber::_Private::CDeletePhoneNumber* pRequest = nullptr;
    EXPECT_FALSE(UserServer::DeletePhoneNumber::Start(&handler, 0, pRequest, "alice", "+49301234"));
}

// The message goes out, yet the pending count is the same afterwards, so nothing waits for the
// answer. The dump shows that session id and caller id come from the kernel port.
TEST_F(UserServerRequests, ClientInformationIsSentAndForgotten)
{
    const size_t pending = Relay::_Private::GetRelayRegistry().GetPendingCount();
    UserServer::SendClientInformation("alice");
    ASSERT_EQ(m_kernel.m_sent.size(), 1u);
    EXPECT_EQ(Relay::_Private::GetRelayRegistry().GetPendingCount(), pending);
    EXPECT_EQ(SentRequest(m_kernel.m_sent[0])->ToString(),
        "MessageType:\n  Type= ClientInformation (23)\nUserName:\n  UserName= \"alice\"\n"
        "SessionInfo:\n  ServerID = 0\n  SessionID= 4711\nCallerId:\n  String= \"+4930123\"");
    // An answer still arrives for this id. No handler was given, so the test only requires that
    // handling it returns.
    AnswerLast(Answer(1001, LastQueryId(), RelayAnswer(true, "", UserServerAnswer(true, ""))));
}

// Two WANs with three servers each must give six elements, ordered by WAN and then by server.
TEST_F(UserServerRequests, WanTestResultsOneElementPerServer)
{
    using namespace UserServer::StoreWanTestResults;
    TWanTest test;
    // WAN 2 is filled first on purpose: element 0 must still belong to WAN 1, so the order comes
    // from the number and not from insertion.
    for (const int32_t iWan : {2, 1}) {
        for (int i = 0; i < 3; ++i) {
            TServerResult server;
            server.sAddress = "127.0.0." + std::to_string(20 + i);
            // 40 answers of 10, 11, ..., 49 ms.
            for (int32_t d = 10; d < 50; ++d) {
                // Adding the WAN number keeps the two sets apart: WAN 1 gets 11 to 50 ms and WAN 2
                // gets 12 to 51 ms.
                server.delays.push_back(d + iWan);
            }
            test[iWan].push_back(server);
        }
    }
    Start("alice", "127.0.0.9", test);
    ASSERT_EQ(m_kernel.m_sent.size(), 1u);
    const auto request = SentRequest(m_kernel.m_sent[0]);
    ASSERT_EQ(request->m_aBandwidthStats.GetCount(), 6u);
    const auto& first = std::as_const(request->m_aBandwidthStats).GetElement(0);
    EXPECT_EQ(first.WanNr.Get(), 1);
    EXPECT_EQ(first.MinDelay.Get(), 5); // 11 / 2
    EXPECT_EQ(first.MaxDelay.Get(), 25); // 50 / 2
    // The delays 11 to 50 add up to 1220, and 1220 / 40 is 30.5. Whole-number division gives 30,
    // and halving gives 15.
    EXPECT_EQ(first.AvgDelay.Get(), 15); // mean 30 / 2
    // 40 answers and 10 lost make 50 probes, and 10 of 50 is the 20 percent expected next.
    EXPECT_EQ(first.Lost.Get(), 10);
    EXPECT_EQ(first.LostPercentage.Get(), 20);
    EXPECT_EQ(first.ServerAddress.Get(), "127.0.0.20");
    // The last element is the third server of WAN 2, whose address ends in 20 + 2 = 22.
    EXPECT_EQ(std::as_const(request->m_aBandwidthStats).GetElement(5).WanNr.Get(), 2);
    EXPECT_EQ(std::as_const(request->m_aBandwidthStats).GetElement(5).ServerAddress.Get(), "127.0.0.22");
    EXPECT_EQ(request->m_cProcessVersion.Process.GetValue(), 1);
    EXPECT_EQ(request->m_cProcessVersion.BuildNumber.Get(), 207u);
    EXPECT_EQ(request->m_cIpAddressV2.IpAddress.GetText(), "127.0.0.9");
    EXPECT_EQ(request->m_cPlatform.Platform.GetValue(), 1);
    AnswerLast(Answer(1002, LastQueryId(), std::nullopt));
}

} // namespace
