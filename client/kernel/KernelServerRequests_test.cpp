// The kernel's part in requests that wait for the server: the query table
// against the expiry that runs with every server message, the client
// information after a log-on and the relay's expiry on the kernel's timer.
#include <gtest/gtest.h>

#include "client/kernel/AccountStore.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/KernelMachineTesting.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "framework/core/FrameworkLock.h"
#include "platform/TestFolder.h"
#include "protocol/service/ConnectionServerRelay.h"
#include "protocol/service/UserServerMessageNG.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {
namespace {

namespace Relay = Session::Outbound::ConnectionServer;

class CKernelServerRequestsAccount : public IAccountStore
{
public:
    std::string GetUserName() const override { return "alice"; }
    std::string GetPassword() const override { return "secret"; }
};

// Collects what becomes of a relayed request. Interim answers are ignored, so iAnswers counts
// final answers only and failures keeps the text of each failure in order.
class CRelayHandler : public Relay::IConnectionServer
{
public:
    void OnFailure(Relay::_Private::CConnectionServer*, int32_t, const std::string& sText) override
    {
        failures.push_back(sText);
    }
    void OnInterimAnswer(Relay::_Private::CConnectionServer*, int32_t, const CConnectionServerMessage&) override { }
    void OnAnswer(Relay::_Private::CConnectionServer*, int32_t, const CConnectionServerMessage&) override
    {
        ++iAnswers;
    }
    std::vector<std::string> failures;
    int iAnswers = 0;
};

class KernelServerRequestsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder.UseForXdgFolders();
        SetAccountStore(&m_account);
    }
    void TearDown() override
    {
        SetAccountStore(nullptr);
        GetSettingsZeriDarevo().Reset();
    }

    // A minimal message from the server: a header for alice and result code 1, which the log-on
    // test below treats as success. Tests change the code or add elements before they dispatch it.
    static CVoipSignalingMessageV2 ServerMessage(uint32_t uiType)
    {
        CVoipSignalingMessageV2 message;
        message.HasHeader = true;
        message.Header.uiMessageType = uiType;
        message.Header.sUsername = "alice";
        message.HasResultV1 = true;
        message.ResultV1.uiResultCode = 1;
        return message;
    }

    Platform::CTestFolder m_folder;
    CKernelServerRequestsAccount m_account;
};

// The history list asks for its account page with time-out 0 and any number
// of answers; the expiry that runs first with every server message must
// leave it, so the answer reaches the list.
TEST_F(KernelServerRequestsTest, ARequestWithoutTimeOutOutlivesTheExpiryAndGetsItsAnswers)
{
    CMachineUnderTest m;
    CKernelTesting::SetState(m.kernel, LOGGED_ON);
    // The receiver has a thread of its own, so answers arrive there asynchronously and the test
    // has to wait for them before it looks.
    CWindowThread list;
    uint16_t uiQueryId = 0;
    {
        // Held for SendRequest only; the block ends before the dispatching starts.
        Synchronization::CFrameworkLock lock;
        CVoipSignalingMessageV2 request;
        request.HasHeader = true;
        request.Header.uiMessageType = 33;
        request.HasGuidV1 = true;
        request.GuidV1.sGuid = "8a0c3f52-0d3e-4f1e-9a57-0a6b1c2d3e4f";
        // The 0 is the time-out and the -1 lets any number of answers through. The query id comes
        // back in uiQueryId and is what the answers below must carry.
        ASSERT_TRUE(m.kernel.SendRequest(list.Handle(), Platform::WM_APP, uiQueryId, request, 0, -1));
    }
    // Some time has to pass first. An expiry that took time-out 0 for already due would drop the
    // request at the next message.
    m.ticks.Advance(250);
    for (int i = 0; i < 2; ++i) {
        // An unrelated message without a query id goes first in each round, so the expiry runs
        // while the request is still waiting. The second round comes 60250 ticks after the
        // request, far beyond the first.
        CVoipSignalingMessageV2 other = ServerMessage(127);
        m.kernel.DispatchServerMessage(-1, other);
        CVoipSignalingMessageV2 answer = ServerMessage(132);
        answer.HasQueryIdV1 = true;
        answer.QueryIdV1.iQueryId = uiQueryId;
        m.kernel.DispatchServerMessage(-1, answer);
        m.ticks.Advance(60000);
    }
    ASSERT_TRUE(list.WaitFor(2));
    const auto messages = list.TakeAll();
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& message : messages) {
        EXPECT_EQ(message.uiMsg, Platform::WM_APP);
        // The query id sits in the upper 16 bits of wParam and the lower ones are zero; an id of
        // 5, for example, gives 0x50000.
        EXPECT_EQ(message.wParam, static_cast<Platform::WPARAM>(uiQueryId) << 16);
        EXPECT_EQ(DescribePayload(message.pPayload.get()), " message 132");
    }
    // Two answers have not used the request up, since nothing limits their number.
    EXPECT_TRUE(m.kernel.IsRequestPending(uiQueryId));
}

TEST_F(KernelServerRequestsTest, EverySuccessfulLogOnSendsTheClientInformation)
{
    CMachineUnderTest m;
    // The registry is shared by the whole process, so the test compares with the count found at
    // the start instead of expecting zero.
    const size_t uiPending = Relay::_Private::GetRelayRegistry().GetPendingCount();
    // The failure in the middle shows that a refused log-on sends nothing, and the second success
    // shows that the information goes out again and not just the first time.
    for (const bool bOk : {true, false, true}) {
        SCOPED_TRACE(bOk);
        CKernelTesting::SetState(m.kernel, LOGGING_ON);
        // Every round has to start without records from the one before; otherwise the message
        // relayed in round one would be found again in round two, which expects none.
        m.Take();
        CVoipSignalingMessageV2 answer = ServerMessage(101);
        answer.ResultV1.uiResultCode = bOk ? 1 : 2;
        m.kernel.DispatchServerMessage(-1, answer);
        // The log-on's own heartbeat may go first.
        std::vector<CVoipSignalingMessageV2> relayed;
        for (const auto& record : m.services.records) {
            CVoipSignalingMessageV2 message;
            ASSERT_TRUE(message.Decode(record.bytes.data(), static_cast<uint32_t>(record.bytes.size())));
            // Type 1000 is the envelope for messages to the connection server; other records of
            // the log-on are passed over.
            if (message.Header.uiMessageType == 1000)
                relayed.push_back(message);
        }
        if (!bOk) {
            EXPECT_TRUE(relayed.empty());
            continue;
        }
        ASSERT_EQ(relayed.size(), 1u);
        ASSERT_TRUE(relayed[0].HasBinaryDataV1);
        CConnectionServerMessage relay;
        // The request is wrapped twice: the binary data of the signaling message holds a
        // connection server message, whose payload in turn holds the user server message compared
        // below.
        ASSERT_TRUE(relay.Decode(relayed[0].BinaryDataV1.GetData(), relayed[0].BinaryDataV1.GetLength()));
        CUserServerMessageNG request;
        ASSERT_TRUE(request.DecodeField(relay.m_cPayload.Payload));
        EXPECT_EQ(request.ToString(),
            "MessageType:\n  Type= ClientInformation (23)\nUserName:\n  UserName= \"alice\"\n"
            "SessionInfo:\n  ServerID = 0\n  SessionID= 0\nCallerId:\n  String= \"\"");
        // Nobody waits for its answer.
        EXPECT_EQ(Relay::_Private::GetRelayRegistry().GetPendingCount(), uiPending);
    }
}

TEST_F(KernelServerRequestsTest, TheKernelsTimerEndsRelayedRequestsThatGetNoAnswer)
{
    CMachineUnderTest m;
    CKernelTesting::SetState(m.kernel, LOGGED_ON);
    // The relay has no clock of its own in this test; its expiry runs from the kernel's timer, so
    // that timer must be going before the time is advanced.
    m.kernel.StartTimer(tmHeartbeat);
    CRelayHandler handler;
    Relay::_Private::CConnectionServer* pRequest = nullptr;
    {
        Synchronization::CFrameworkLock lock;
        CConnectionServerMessage message;
        message.m_cMessageType.SetPresent(true);
        ASSERT_TRUE(Relay::Send(&handler, 0, pRequest, message));
    }
    // One millisecond short of the time-out, so the request must still be waiting.
    m.Run(Relay::kRelayTimeoutMs - 1);
    EXPECT_TRUE(handler.failures.empty());
    m.kernel.StartTimer(tmHeartbeat);
    // Together with the first run this comes to twice the time-out less 1 ms, which leaves ample
    // room for a timer tick after the request falls due.
    m.Run(Relay::kRelayTimeoutMs);
    // Comparing the whole list also proves that the failure is reported once and not again at
    // later ticks.
    EXPECT_EQ(handler.failures, std::vector<std::string> {Relay::kTimeoutText});
    EXPECT_EQ(handler.iAnswers, 0);
}

} // namespace
} // namespace Zeq::Ng
