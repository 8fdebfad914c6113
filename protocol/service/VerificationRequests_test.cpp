/*
 * Checks the verification requests from both ends, with a fake kernel that records what is sent
 * and a caller that records what is reported. Start in the fixture sends one request of the chosen
 * kind with fixed arguments. A test then either decodes the recorded bytes and compares their
 * dump, or wraps an answer under the recorded query id and delivers it through m_pending. Log-on
 * is simulated by a flag, and switching it off makes the kernel refuse.
 */
#include "protocol/service/VerificationRequests.h"

#include "protocol/service/UserServerMessageNG.h"
#include "protocol/service/VerificationAnswerTesting.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Kernel::Verification::EKind;

struct TVerificationRequestsSent
{
    uint32_t uiType;
    int32_t iQueryId;
    std::vector<uint8_t> data;
};

// Stands in for two interfaces at once: the port that the requests send through, and the window
// notifier, whose methods here report no window and deliver nothing.
class CVerificationRequestsFakeKernel final : public Session::Outbound::ConnectionServer::IKernelPort,
                          public Kernel::IWindowNotifier
{
public:
    bool SendServerMessage(CVoipSignalingMessageV2& message) override
    {
        if (!m_bLoggedOn) {
            return false;
        }
        // Copies the data, because the V2 message is a local variable of the sending function and
        // is gone when the test looks at it.
        m_sent.push_back({message.Header.uiMessageType, message.QueryIdV1.iQueryId,
            {message.BinaryDataV1.GetData(),
                message.BinaryDataV1.GetData() + message.BinaryDataV1.GetLength()}});
        return true;
    }
    uint64_t GetTickCountMs() override { return 1000; }
    uint32_t GetSessionId() override { return 1; }
    std::string GetCallerIdForCalls() override { return ""; }
    // Leaves the numbers untouched. The version in these requests comes from kRequester, not from
    // the kernel.
    void GetOwnVersion(uint32_t&, uint32_t&, uint32_t&) override { }
    bool IsWindow(uint32_t) override { return false; }
    bool IsWindowVisible(uint32_t) override { return false; }
    bool SendNotify(uint32_t, uint32_t, uint32_t, std::unique_ptr<CVoipSignalingMessageV2>) override
    {
        return false;
    }

    bool m_bLoggedOn = true;
    std::vector<TVerificationRequestsSent> m_sent;
};

// Records each callback as one string, so that a comparison covers the kind of outcome, its value
// and the number of calls.
class CRecordingCaller final : public Kernel::Verification::IVerificationResult
{
public:
    void OnSucceeded(Kernel::Verification::CRequest*) override { m_results.push_back("succeeded"); }
    void OnFailed(Kernel::Verification::CRequest*, int32_t iCode) override
    {
        m_results.push_back("failed " + std::to_string(iCode));
    }
    void OnNumbers(Kernel::Verification::CRequest*, const std::vector<std::string>& numbers) override
    {
        // Each number is appended after a space, so an empty list gives just "numbers" and still
        // differs from no callback at all.
        std::string text = "numbers";
        for (const auto& number : numbers) {
            text += " " + number;
        }
        m_results.push_back(text);
    }

    std::vector<std::string> m_results;
};

// Account, product number, then major, minor and build. The dumps show 146 as the label or as
// QevProductNumber, depending on the kind.
const Kernel::Verification::TRequester kRequester {"alice", 146, 3, 1, 207};

std::unique_ptr<CVerificationServerV2Message> Sent(const TVerificationRequestsSent& sent)
{
    auto message = std::make_unique<CVerificationServerV2Message>();
    EXPECT_TRUE(message->Decode(sent.data.data(), static_cast<uint32_t>(sent.data.size())));
    return message;
}

class VerificationRequests : public testing::Test
{
protected:
    // Passes phone number and code for every kind. The exact dumps then prove that a kind leaves
    // out what it does not use.
    Kernel::Verification::CRequest* Start(EKind eKind)
    {
        return Kernel::Verification::Start(
            m_pending, m_kernel, &m_caller, eKind, kRequester, "+4930123", "4711");
    }

    CVerificationRequestsFakeKernel m_kernel;
    // Constructed from m_kernel, so it must stay declared after it; members are initialised in the
    // order of declaration.
    Kernel::CPendingRequests m_pending {m_kernel};
    CRecordingCaller m_caller;
};

TEST_F(VerificationRequests, EachRequestCarriesExactlyItsIEs)
{
    const std::string tail
        = "ProcessVersion:\n  Process     = ptClient (1)\n  MajorVersion= 3\n  MinorVersion= 1\n"
          "  BuildNumber = 207\nPlatform:\n  Platform= WindowsDesktop (1)";
    const std::string code = "UserName:\n  UserName= \"alice\"\nPhoneNumber:\n  Number= \"+4930123\"\n";
    // The dump follows the message's own element order, not the order of setting: Label comes
    // before VerificationCode although Build sets the code first.
    const std::pair<EKind, std::string> cases[] = {
        {EKind::SmsCode,
            "MessageType:\n  Type= StartSmsVerify (1)\n" + code + "Label:\n  Label= 146\n" + tail},
        {EKind::SpokenCode,
            "MessageType:\n  Type= StartNarratorVerify (2)\n" + code + "Label:\n  Label= 146\n" + tail},
        {EKind::Validation,
            "MessageType:\n  Type= ValidateVerification (3)\n" + code
                + "Label:\n  Label= 146\nVerificationCode:\n  Code= \"4711\"\n" + tail},
        {EKind::VerifiedNumbers,
            "MessageType:\n  Type= GetVerificationInfo (10)\nUserName:\n  UserName= \"alice\"\n"
            "QevInfo:\n  QevCustomerNumber= 0\n  QevProductNumber = 146\n"
                + tail},
    };
    for (const auto& [eKind, dump] : cases) {
        auto* pRequest = Start(eKind);
        ASSERT_NE(pRequest, nullptr);
        ASSERT_FALSE(m_kernel.m_sent.empty());
        EXPECT_EQ(m_kernel.m_sent.back().uiType, 806u);
        EXPECT_EQ(Sent(m_kernel.m_sent.back())->ToString(), dump);
        // Cancelling unregisters and frees the request, so none is left pending for the next case.
        Kernel::Verification::Cancel(m_pending, pRequest);
    }
}

// Delivers one answer per case and expects exactly one outcome from it.
TEST_F(VerificationRequests, AnswersBecomeOutcomes)
{
    CVerificationServerV2Message success;
    success.m_cResult.SetPresent(true);
    success.m_cResult.Success.Set(true);
    CVerificationServerV2Message refused;
    refused.m_cResult.SetPresent(true);
    // Success is never set here and reads as false, so the result code 108 is what the caller
    // gets.
    refused.m_cResult.ResultCode.Set(108);
    CVerificationServerV2Message numbers;
    numbers.m_cResult.SetPresent(true);
    numbers.m_cResult.Success.Set(true);
    CVerificationServerV2Message::IEVerificationInfo info;
    for (const char* pszNumber : {"+491", "+492"}) {
        // The same info object is filled twice. Both numbers arrive in the result, so Add keeps a
        // copy of its own.
        info.Phonenumber.Set(pszNumber);
        numbers.m_aVerificationInfo.Add(info);
    }
    CUserServerMessageNG otherType;
    otherType.m_cResult.SetPresent(true);

    struct TCase
    {
        EKind eKind;
        Zeq::Ng::Messaging::CMessage* pAnswer;
        uint32_t uiType;
        const char* pszResult;
    };
    // The success message without numbers serves two cases: a code request reports "succeeded",
    // the list request reports an empty list. The last case is a user-server message under type
    // 40, which is not the expected class and therefore fails with code 0.
    const TCase cases[] = {
        {EKind::SmsCode, &success, 806, "succeeded"},
        {EKind::Validation, &refused, 806, "failed 108"},
        {EKind::VerifiedNumbers, &numbers, 806, "numbers +491 +492"},
        {EKind::VerifiedNumbers, &success, 806, "numbers"},
        {EKind::SmsCode, &otherType, 40, "failed 0"},
    };
    for (const auto& test : cases) {
        m_caller.m_results.clear();
        // The pointer is not kept, because the request deletes itself when the answer below is
        // delivered.
        ASSERT_NE(Start(test.eKind), nullptr);
        m_pending.DeliverVerificationAnswer(
            Zeq::Ng::Testing::MakeVerificationAnswer(m_kernel.m_sent.back().iQueryId, *test.pAnswer, test.uiType));
        EXPECT_EQ(m_caller.m_results, std::vector<std::string> {test.pszResult}) << test.pszResult;
    }
}

// A refused send must give nullptr and no callback, as the caller learns of the failure from the
// return value alone.
TEST_F(VerificationRequests, NothingIsSentWhenNotLoggedOn)
{
    m_kernel.m_bLoggedOn = false;
    EXPECT_EQ(Start(EKind::SmsCode), nullptr);
    // The registration was withdrawn when the send failed, so clearing finds no request that could
    // still report to the caller.
    m_pending.Clear();
    EXPECT_TRUE(m_caller.m_results.empty());
}

} // namespace
