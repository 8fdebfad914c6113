/*
 * Drives CPendingRequests with a fake window layer and a recording handler, and checks who was
 * told what. The fixture holds a fixed time of 5000 and the tests pass offsets from it, so
 * time-outs are tested to the millisecond without waiting. The fake turns each notification into a
 * line of text, which lets the tests compare recipient, parameter, message type and order at once.
 */
#include "protocol/service/PendingRequests.h"

#include "protocol/service/UserServerMessageNG.h"
#include "protocol/service/VerificationServerV2Message.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWindow = 0x10001;
constexpr uint32_t kMessage = 0x8005;

class CFakeWindows final : public Kernel::IWindowNotifier
{
public:
    bool IsWindow(uint32_t hWindow) override { return m_windows.count(hWindow) != 0; }
    bool IsWindowVisible(uint32_t hWindow) override { return m_bVisible && IsWindow(hWindow); }
    bool SendNotify(uint32_t hWindow, uint32_t uiMessage, uint32_t uiWParam,
        std::unique_ptr<CVoipSignalingMessageV2> pMessage) override
    {
        // The text is window, message number, parameter and type. The message itself is destroyed
        // on return, as the fake owns it.
        m_sent.push_back(std::to_string(hWindow) + " " + std::to_string(uiMessage) + " "
            + std::to_string(uiWParam) + " type " + std::to_string(pMessage->Header.uiMessageType));
        return true;
    }

    std::set<uint32_t> m_windows {kWindow};
    bool m_bVisible = true;
    std::vector<std::string> m_sent;
};

class CRecordingVerification final : public Kernel::IVerificationServer
{
public:
    void OnAnswer(const Zeq::Ng::Messaging::CMessage&) override { m_results.push_back("answer"); }
    void OnFailure() override { m_results.push_back("failure"); }

    std::vector<std::string> m_results;
};

// Builds the least an answer needs to be matched: a type in the header and a query id. The id is a
// full int32_t so that tests can exceed 16 bits.
CVoipSignalingMessageV2 Message(uint32_t uiType, int32_t iQueryId)
{
    CVoipSignalingMessageV2 message;
    message.HasHeader = true;
    message.Header.uiMessageType = uiType;
    message.HasQueryIdV1 = true;
    message.QueryIdV1.iQueryId = iQueryId;
    return message;
}

class PendingRequests : public testing::Test
{
protected:
    // Also checks that the id returned to the caller is the one written into the request. The
    // defaults give a query that takes any number of answers within 30 seconds.
    uint16_t Register(int32_t iAnswersLeft = -1, int32_t iTimeoutMs = 30000)
    {
        CVoipSignalingMessageV2 request;
        uint16_t uiId = 0;
        EXPECT_TRUE(
            m_pending.RegisterQuery(request, kWindow, kMessage, iTimeoutMs, iAnswersLeft, m_ui64Now, uiId));
        EXPECT_EQ(request.QueryIdV1.iQueryId, uiId);
        return uiId;
    }

    // Declared before m_pending, which is built with a reference to it and must be destroyed
    // first.
    CFakeWindows m_windows;
    Kernel::CPendingRequests m_pending {m_windows};
    uint64_t m_ui64Now = 5000;
};

TEST_F(PendingRequests, QueryIdsRunFromOneTo59999AndSkipTakenOnes)
{
    EXPECT_EQ(Register(), 1);
    EXPECT_EQ(Register(), 2);
    m_pending.CancelRequest(1);
    // Id 1 is already free at this point, yet the next id is 3: the counter moves on and returns
    // to freed ids only after 59999.
    for (uint16_t uiExpected = 3; uiExpected <= 59999; ++uiExpected) {
        ASSERT_EQ(Register(), uiExpected);
    }
    // 1 is free again, 2 is still taken.
    EXPECT_EQ(Register(), 1);
    // Every id taken: refused.
    CVoipSignalingMessageV2 request;
    // The table now holds 59999 queries, so this call walks the full range before it refuses, and
    // it must leave the request unmarked.
    uint16_t uiId = 0;
    EXPECT_FALSE(m_pending.RegisterQuery(request, kWindow, kMessage, 30000, -1, m_ui64Now, uiId));
    EXPECT_FALSE(request.HasQueryIdV1);
}

TEST_F(PendingRequests, AnswersGoToTheWindowUnderTheFullQueryId)
{
    const uint16_t uiOnce = Register(1);
    const uint16_t uiAlways = Register(-1);
    // The id sent is 65537, whose lower 16 bits equal the registered 1. Cutting it to 16 bits
    // would deliver the answer wrongly.
    m_pending.DeliverQueryAnswer(Message(8, 65536 + uiOnce), m_ui64Now);
    EXPECT_TRUE(m_windows.m_sent.empty());

    m_pending.DeliverQueryAnswer(Message(8, uiOnce), m_ui64Now);
    // The first answer used up the single delivery, so this second one must leave no trace in
    // m_sent.
    m_pending.DeliverQueryAnswer(Message(8, uiOnce), m_ui64Now);
    m_pending.DeliverQueryAnswer(Message(8, uiAlways), m_ui64Now);
    m_pending.DeliverQueryAnswer(Message(8, uiAlways), m_ui64Now);
    // Ids 1 and 2 are expected as 65536 and 131072, the id shifted into the upper half.
    const std::string once = std::to_string(kWindow) + " " + std::to_string(kMessage) + " "
        + std::to_string(uiOnce << 16) + " type 8";
    const std::string always = std::to_string(kWindow) + " " + std::to_string(kMessage) + " "
        + std::to_string(uiAlways << 16) + " type 8";
    EXPECT_EQ(m_windows.m_sent, (std::vector<std::string> {once, always, always}));
    EXPECT_FALSE(m_pending.IsRequestPending(uiOnce));
    EXPECT_TRUE(m_pending.IsRequestPending(uiAlways));

    // A window that has gone gets nothing and the answer does not count.
    const uint16_t uiGone = Register(1);
    // With no windows left, the query keeps its one answer and stays pending.
    m_windows.m_windows.clear();
    m_pending.DeliverQueryAnswer(Message(8, uiGone), m_ui64Now);
    EXPECT_TRUE(m_pending.IsRequestPending(uiGone));
}

TEST_F(PendingRequests, QueriesExpireAndLogOffClearsThem)
{
    // Three time-outs side by side: 5000 is tested at its edge, 120000 is renewed by an answer,
    // and 0 never expires.
    const uint16_t uiShort = Register(-1, 5000);
    const uint16_t uiLong = Register(-1, 120000);
    const uint16_t uiNone = Register(-1, 0);
    m_pending.Expire(m_ui64Now + 4999);
    EXPECT_TRUE(m_pending.IsRequestPending(uiShort));
    m_pending.Expire(m_ui64Now + 5000);
    EXPECT_FALSE(m_pending.IsRequestPending(uiShort));
    EXPECT_TRUE(m_pending.IsRequestPending(uiLong));
    // An answer starts the time-out again.
    m_pending.DeliverQueryAnswer(Message(8, uiLong), m_ui64Now + 100000);
    // Only 119999 ms have passed since the answer at 100000, one short of the limit; counted from
    // registration it would be 219999 and the query would be gone.
    m_pending.Expire(m_ui64Now + 219999);
    EXPECT_TRUE(m_pending.IsRequestPending(uiLong));
    EXPECT_TRUE(m_pending.IsRequestPending(uiNone));
    m_pending.Clear();
    EXPECT_FALSE(m_pending.IsRequestPending(uiLong));
}

TEST_F(PendingRequests, VerificationAnswersAreMatchedOnce)
{
    CVerificationServerV2Message withResult;
    withResult.m_cResult.SetPresent(true);
    withResult.Encode();
    // The encoded bytes are copied out so that the table of cases can point to them independently
    // of the message.
    const std::vector<uint8_t> good(
        withResult.GetEncodedData(), withResult.GetEncodedData() + withResult.GetEncodedLength());
    CVerificationServerV2Message withoutResult;
    // Another element is present instead of the result, so the payload is not empty and the
    // missing m_cResult is what should make it fail.
    withoutResult.m_cUserName.SetPresent(true);
    withoutResult.Encode();
    const std::vector<uint8_t> noResult(
        withoutResult.GetEncodedData(), withoutResult.GetEncodedData() + withoutResult.GetEncodedLength());

    struct TCase
    {
        const char* pszName;
        uint32_t uiResultCode;
        const std::vector<uint8_t>* pData;
        const char* pszResult;
    };
    // Each failing case differs from the good one in a single condition, so a wrong outcome points
    // to one check.
    const TCase cases[] = {
        {"answer", 1, &good, "answer"},
        {"result code 2", 2, &good, "failure"},
        {"no data", 1, nullptr, "failure"},
        {"no Result IE", 1, &noResult, "failure"},
    };
    for (const auto& test : cases) {
        // The handler lives for one round only. That works because delivery removes the entry that
        // points to it.
        CRecordingVerification handler;
        CVoipSignalingMessageV2 request;
        uint16_t uiId = 0;
        ASSERT_TRUE(m_pending.RegisterVerification(request, &handler, m_ui64Now, uiId));
        auto answer = Message(806, uiId);
        answer.HasResultV1 = true;
        answer.ResultV1.uiResultCode = static_cast<uint16_t>(test.uiResultCode);
        if (test.pData != nullptr) {
            answer.HasBinaryDataV1 = true;
            answer.BinaryDataV1.SetData(test.pData->data(), static_cast<uint16_t>(test.pData->size()));
        }
        m_pending.DeliverVerificationAnswer(answer);
        // The same answer again: the entry is gone, so the handler must still have exactly one
        // result.
        m_pending.DeliverVerificationAnswer(answer);
        EXPECT_EQ(handler.m_results, std::vector<std::string> {test.pszResult}) << test.pszName;
    }
}

TEST_F(PendingRequests, VerificationIdsAreSixteenBitsAndWaitingRequestsFail)
{
    CRecordingVerification first;
    CRecordingVerification second;
    CVoipSignalingMessageV2 request;
    uint16_t uiFirst = 0;
    uint16_t uiSecond = 0;
    ASSERT_TRUE(m_pending.RegisterVerification(request, &first, m_ui64Now, uiFirst));
    // The request is reused and its id overwritten by the second registration; the table keeps the
    // id and not the message.
    ASSERT_TRUE(m_pending.RegisterVerification(request, &second, m_ui64Now + 1000, uiSecond));
    EXPECT_EQ(uiFirst, 1);
    EXPECT_EQ(uiSecond, 2);
    // The first request is exactly 120000 ms old and fails, while the second is 119000 ms old and
    // waits until Clear fails it.
    m_pending.Expire(m_ui64Now + Kernel::kVerificationTimeoutMs);
    EXPECT_EQ(first.m_results, std::vector<std::string> {"failure"});
    EXPECT_TRUE(second.m_results.empty());
    m_pending.Clear();
    EXPECT_EQ(second.m_results, std::vector<std::string> {"failure"});
}

TEST_F(PendingRequests, OnlyThePasswordChangesOwnAnswerCounts)
{
    // A reference to the live state, so the flags that the kernel clears are visible here and can
    // be set again.
    auto& result = m_pending.GetResultWindow();
    result.hWindow = kWindow;
    result.uiMessage = kMessage;
    result.bPasswordChangePending = true;
    result.uiPasswordChangeQueryId = 7;
    result.ui64PasswordChangeMs = m_ui64Now;

    // A notice from elsewhere (no or another query id) is no answer.
    EXPECT_FALSE(m_pending.TakePasswordChangeAnswer(Message(114, 8)));
    EXPECT_TRUE(m_pending.TakePasswordChangeAnswer(Message(114, 7)));
    EXPECT_EQ(m_windows.m_sent.size(), 1u);
    // The id still matches, but the flag was cleared by the accepted answer, so the repeat counts
    // as a notice.
    EXPECT_FALSE(m_pending.TakePasswordChangeAnswer(Message(114, 7)));

    // A change whose answer never comes stops waiting.
    result.bPasswordChangePending = true;
    // The start time set above still applies, so the change is exactly at its limit.
    m_pending.Expire(m_ui64Now + Kernel::kVerificationTimeoutMs);
    EXPECT_FALSE(result.bPasswordChangePending);
}

TEST_F(PendingRequests, CopiesGoOnlyToAVisibleResultWindow)
{
    auto& result = m_pending.GetResultWindow();
    result.hWindow = kWindow;
    result.uiMessage = kMessage;
    m_windows.m_bVisible = false;
    // The id 1 in the message does not show up in the parameter: the expected text below has 0
    // there.
    result.SendCopy(m_windows, Message(121, 1));
    EXPECT_TRUE(m_windows.m_sent.empty());
    m_windows.m_bVisible = true;
    result.SendCopy(m_windows, Message(121, 1));
    EXPECT_EQ(m_windows.m_sent,
        std::vector<std::string> {std::to_string(kWindow) + " " + std::to_string(kMessage) + " 0 type 121"});
}

} // namespace
