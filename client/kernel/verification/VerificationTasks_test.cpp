/*
 * Drives the four verification tasks against a fake kernel and records what their callers are
 * told. The fixture installs the port, starts a task of the wanted kind and delivers an answer
 * under the id of the request last sent. The tests check the elements sent, the single call each
 * answer leads to, the silence after a cancel or a refused start, and the text of each result
 * code. After each fixture test the process-wide task list must be empty, so a task that fails to
 * end itself is noticed.
 */
#include "client/kernel/verification/VerificationTasks.h"

#include "client/kernel/verification/TaskBase.h"
#include "client/kernel/verification/VerificationTesting.h"
#include "protocol/service/PendingRequests.h"
#include "protocol/service/UserServerMessageNG.h"
#include "protocol/service/VerificationRequests.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

#include <gtest/gtest.h>

#include <memory>

namespace Zeq::Ng::Task::Verification {
namespace {

using CFakeKernel = Testing::CFakeVerificationKernel;

// Every result as a text, for any kind.
class CRecorder final : public IVerificationSms,
                        public IVerificationNarrator,
                        public IVerificationValidate,
                        public IGetVerifiedNumbers
{
public:
    // Each call becomes one string that names the method and carries its text, so one vector
    // comparison checks which call came, with what, and how often.
    void OnSmsSent() override { calls.push_back("sms sent"); }
    void OnSmsFailed(const std::string& sText) override { calls.push_back("sms failed:" + sText); }
    void OnNarratorCallEnded() override { calls.push_back("narrator ended"); }
    void OnNarratorFailed(const std::string& sText) override { calls.push_back("narrator failed:" + sText); }
    void OnCodeValidated() override { calls.push_back("validated"); }
    void OnValidateFailed(const std::string& sText) override { calls.push_back("validate failed:" + sText); }
    void OnVerifiedNumbers(const std::vector<std::string>& numbers) override
    {
        // The numbers are appended in the order received, for example "numbers +492 +491", so a
        // changed order would fail the comparison.
        std::string sCall = "numbers";
        for (const std::string& sNumber : numbers)
            sCall += " " + sNumber;
        calls.push_back(sCall);
    }
    void OnNoVerifiedNumbers() override { calls.push_back("no numbers"); }
    void OnGetVerifiedNumbersFailed(const std::string& sText) override { calls.push_back("numbers failed:" + sText); }
    std::vector<std::string> calls;
};

// Lets the tables below pick one of the four Start functions by value.
enum class EKind { Sms, Narrator, Validate, Numbers };

// Shared by the answer test and the text test, so both expect the same wording for code 104.
const char* const kText104 = "You have exceeded the maximum number of verification requests. Please wait for 24 "
                             "hours and try again. We are sorry for the inconvenience (Error 104).";
// The fallback text. It says "Error 0" whatever the unlisted code was, so 1001 and -1 give it
// unchanged.
const char* const kText0 = "An unknown error occured while trying to validate your phone number. Please try again "
                           "later. If this problem persists, contact customer service via the Contact option on "
                           "the website and mention the following error code (Error 0).";

// Gives each test a fresh fake kernel, pending requests and recorder, while the port they are
// installed through and the task list are shared by the whole process.
class VerificationTasksTest : public ::testing::Test
{
protected:
    void SetUp() override { SetRequestPort(&m_pending, &m_kernel); }
    void TearDown() override
    {
        // The port is cleared because the kernel and the pending requests it points to are
        // destroyed with the fixture right after this.
        SetRequestPort(nullptr, nullptr);
        EXPECT_TRUE(GetTaskList().empty());
    }
    bool Start(EKind eKind, ICancelable*& pTask)
    {
        // User, number, code and 146 are the same for all tests, which lets the expected dumps be
        // written out as constants. The recorder takes the results of all four kinds, as it
        // implements each interface.
        switch (eKind) {
        case EKind::Sms:
            return StartSmsRequest("alice", "+4930123", 146, &m_recorder, pTask);
        case EKind::Narrator:
            return StartNarratorRequest("alice", "+4930123", 146, &m_recorder, pTask);
        case EKind::Validate:
            return StartValidateRequest("alice", "+4930123", "4711", 146, &m_recorder, pTask);
        case EKind::Numbers:
            return StartGetVerifiedNumbers("alice", 146, &m_recorder, pTask);
        }
        // Each of the four kinds returns above; this covers only a value outside the enumeration.
        return false;
    }
    // An answer of the type under the last request's id, carrying the message.
    void Answer(Messaging::CMessage& payload, uint32_t uiType = 806)
    {
        // Takes the id from the newest request sent, so at least one start must have succeeded
        // before. The id stays available after the request has ended, which the tests use to
        // deliver late answers.
        Testing::DeliverVerificationAnswer(m_pending, m_kernel.sent.back().iQueryId, payload, uiType);
    }

    // The kernel is declared before the pending requests, which are built from it and so must be
    // destroyed first.
    CFakeKernel m_kernel;
    Kernel::CPendingRequests m_pending {m_kernel};
    CRecorder m_recorder;
};

TEST_F(VerificationTasksTest, EachKindSendsItsElements)
{
    // The version and platform elements close each of the four messages, so the cases share them.
    const std::string sTail = "ProcessVersion:\n  Process     = ptClient (1)\n  MajorVersion= 3\n  MinorVersion= 1\n"
                              "  BuildNumber = 207\nPlatform:\n  Platform= WindowsDesktop (1)";
    const std::string sNumber = "UserName:\n  UserName= \"alice\"\nPhoneNumber:\n  Number= \"+4930123\"\n";
    // The first three kinds carry 146 as their label. The list of verified numbers has no phone
    // number or label; there 146 appears as the product number, next to a customer number of 0.
    const std::pair<EKind, std::string> cases[] = {
        {EKind::Sms, "MessageType:\n  Type= StartSmsVerify (1)\n" + sNumber + "Label:\n  Label= 146\n" + sTail},
        {EKind::Narrator,
            "MessageType:\n  Type= StartNarratorVerify (2)\n" + sNumber + "Label:\n  Label= 146\n" + sTail},
        {EKind::Validate,
            "MessageType:\n  Type= ValidateVerification (3)\n" + sNumber
                + "Label:\n  Label= 146\nVerificationCode:\n  Code= \"4711\"\n" + sTail},
        {EKind::Numbers,
            "MessageType:\n  Type= GetVerificationInfo (10)\nUserName:\n  UserName= \"alice\"\n"
            "QevInfo:\n  QevCustomerNumber= 0\n  QevProductNumber = 146\n"
                + sTail},
    };
    for (const auto& [eKind, sDump] : cases) {
        ICancelable* pTask = nullptr;
        ASSERT_TRUE(Start(eKind, pTask));
        ASSERT_NE(pTask, nullptr);
        // Exactly one, because each pass cancels its task before the next one starts.
        EXPECT_EQ(GetTaskList().size(), 1u);
        CVerificationServerV2Message sent;
        // The sent bytes are decoded again and compared as a complete text, so a wrong value, a
        // missing element or an extra one in the dump fails the case.
        ASSERT_TRUE(sent.Decode(m_kernel.sent.back().data.data(), uint32_t(m_kernel.sent.back().data.size())));
        EXPECT_EQ(sent.ToString(), sDump);
        // No answer is delivered in this test, so the task has to be cancelled to leave the list.
        pTask->Cancel();
    }
}

TEST_F(VerificationTasksTest, AnswersBecomeOneResultEach)
{
    // Nothing is set in this answer. The tasks are expected to report it as a failure with code 0,
    // not as a success.
    CVerificationServerV2Message noResult;
    CVerificationServerV2Message success;
    success.m_cResult.SetPresent(true);
    success.m_cResult.Success.Set(true);
    // A result that is present with a code but without success set: a refusal by the server, which
    // must arrive with the text of code 104.
    CVerificationServerV2Message velocity;
    velocity.m_cResult.SetPresent(true);
    velocity.m_cResult.ResultCode.Set(104);
    CVerificationServerV2Message numbers;
    numbers.m_cResult.SetPresent(true);
    numbers.m_cResult.Success.Set(true);
    CVerificationServerV2Message::IEVerificationInfo info;
    // One info object is filled and added twice. The numbers are in descending order, so a list
    // that got sorted on the way would not match.
    for (const char* pszNumber : {"+492", "+491"}) {
        info.Phonenumber.Set(pszNumber);
        numbers.m_aVerificationInfo.Add(info);
    }
    // Under a verification id, an answer of another type is unusable.
    CUserServerMessageNG otherType;
    // A result is present, so the case fails on the message's type and not on a missing element.
    otherType.m_cResult.SetPresent(true);

    const std::string s104 = kText104;
    const std::string s0 = kText0;
    struct TCase
    {
        EKind eKind;
        Messaging::CMessage* pAnswer;
        uint32_t uiType;
        std::string sCall;
    };
    // The same answers are given to several kinds to show that each reports through its own
    // interface. A success without numbers is "sms sent" for one kind and "no numbers" for
    // another.
    const TCase cases[] = {
        {EKind::Sms, &noResult, 806, "sms failed:" + s0},
        {EKind::Sms, &success, 806, "sms sent"},
        {EKind::Sms, &velocity, 806, "sms failed:" + s104},
        {EKind::Sms, &otherType, 40, "sms failed:" + s0},
        {EKind::Narrator, &success, 806, "narrator ended"},
        {EKind::Narrator, &velocity, 806, "narrator failed:" + s104},
        {EKind::Validate, &success, 806, "validated"},
        {EKind::Validate, &noResult, 806, "validate failed:" + s0},
        {EKind::Numbers, &numbers, 806, "numbers +492 +491"},
        {EKind::Numbers, &success, 806, "no numbers"},
        {EKind::Numbers, &velocity, 806, "numbers failed:" + s104},
        {EKind::Numbers, &noResult, 806, "numbers failed:" + s0},
        {EKind::Numbers, &otherType, 40, "numbers failed:" + s0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sCall);
        // The recorder lives as long as the test, so the calls of the previous case have to go
        // first.
        m_recorder.calls.clear();
        ICancelable* pTask = nullptr;
        ASSERT_TRUE(Start(c.eKind, pTask));
        Answer(*c.pAnswer, c.uiType);
        // Comparing the whole vector proves that there was exactly one call as well as the right
        // one.
        EXPECT_EQ(m_recorder.calls, std::vector<std::string> {c.sCall});
        // The task has deleted itself, so pTask is dangling from here on and is not used again.
        EXPECT_TRUE(GetTaskList().empty());
        // A second answer under the same id reaches nobody.
        Answer(success);
        // The count is still that of the first answer, so the late one neither reached the
        // recorder nor a deleted task.
        EXPECT_EQ(m_recorder.calls.size(), 1u);
    }
}

TEST_F(VerificationTasksTest, CancelledAndRefusedTasksCallNothing)
{
    ICancelable* pTask = nullptr;
    ASSERT_TRUE(Start(EKind::Validate, pTask));
    // The task is gone after this, while its request id remains the last one sent. The answer
    // below is therefore addressed to the cancelled request.
    pTask->Cancel();
    EXPECT_TRUE(GetTaskList().empty());
    CVerificationServerV2Message success;
    success.m_cResult.SetPresent(true);
    success.m_cResult.Success.Set(true);
    Answer(success);
    EXPECT_TRUE(m_recorder.calls.empty());

    // Now the start itself is refused: the kernel takes no request, so the task is deleted inside
    // Start.
    m_kernel.bLoggedOn = false;
    for (EKind eKind : {EKind::Sms, EKind::Narrator, EKind::Validate, EKind::Numbers}) {
        // Reset before each start, so the check below shows that a refused start leaves the
        // caller's pointer alone.
        pTask = nullptr;
        EXPECT_FALSE(Start(eKind, pTask));
        EXPECT_EQ(pTask, nullptr);
    }
    m_kernel.bLoggedOn = true;
    // Without a port the start fails before any request is made, even though the kernel is logged
    // on again.
    SetRequestPort(nullptr, nullptr);
    EXPECT_FALSE(Start(EKind::Sms, pTask));
    EXPECT_TRUE(m_recorder.calls.empty());
    EXPECT_TRUE(GetTaskList().empty());
}

TEST(VerificationResultTextTest, EveryCodeHasItsText)
{
    // The last five rows have no text of their own. They lie before, between and beside listed
    // codes, 109 just after 108 and 1001 between 1000 and 1002, and all expect the fallback.
    const std::pair<int32_t, std::string> rows[] = {
        {2, "An unknown server error occured while trying to validate your phone number. Please try again later. If "
            "this problem persists, contact customer service via the Contact option on the website and mention the "
            "following error code (Error 2)."},
        {100, "An error occured while trying to verify your phone number. Please try again using a different phone "
              "number (Error 100)."},
        {101, "An error occured while trying to verify your phone number. Please try again using a different phone "
              "number (Error 101)."},
        {102, "The number you tried to verify is not allowed because this is not a normal fixed or mobile phone "
              "number but a special tariff number. Please try again using a different phone number (Error 102)."},
        {103, "The number you tried to verify is not valid. Check the length of the number and the make sure you use "
              "the international format when you enter it (Error 103)."},
        {104, kText104},
        {105, "You have exceeded the maximum number of verification requests. Please wait for 24 hours and try "
              "again. We are sorry for the inconvenience (Error 105)."},
        {106, "The phone number you are trying to verify is already being verified at this moment. Please try again "
              "in a few minutes. If this problem persists, contact customer service via the Contact option on the "
              "website and mention the following error code (Error 106)."},
        {107, "An error occured while trying to verify your phone number. Please try again using a different phone "
              "number (Error 107)."},
        {108, "An error occured while trying to verify your phone number. Please try again using a different phone "
              "number (Error 108)."},
        {1000, "The phone number you tried to verify is not valid. Check the length of the number and the make sure "
               "you use the international format when you enter it. If this problem persists, contact customer "
               "service via the Contact option on the website and mention the following error code (Error 1000)."},
        {1002, "The verification service called the number you entered. After establishing a connection, the call "
               "was disconnected before entering the verification code. Please try again by clicking the redial "
               "button. If this problem persists, contact customer service via the Contact option on the website "
               "and mention the following error code (Error 1002)."},
        {1003, "The verification service called the number you entered. There was no answer. Please try again by "
               "clicking the redial button . If this problem persists, contact customer service via the Contact "
               "option on the website and mention the following error code (Error 1003)."},
        {1004, "The verification service called the number you entered. The phone was busy. Please try again by "
               "clicking the redial button . If this problem persists, contact customer service via the Contact "
               "option on the website and mention the following error code (Error 1004)."},
        {10000, "The number you are trying to verify is not a mobile number according to our information. Please "
                "check the number and try again. If you are sure the number is a valid mobile phone number contact "
                "customer service via the Contact option on the website and mention the following error code (Error "
                "10000)."},
        {10001, "We are very sorry but this phone number can not be verified at the moment. Please try another phone "
                "number (Error 100001)."},
        {100000, "Sorry the verificaton code entered is not valid. Please check the code and try again. If this "
                 "problem persists please contact customer service via the Contact option on the website and mention "
                 "the following error code (Error 100000)."},
        {0, kText0},
        {3, kText0},
        {109, kText0},
        {1001, kText0},
        {-1, kText0},
    };
    // The code is printed on failure, since several rows share almost the same wording.
    for (const auto& [iCode, sText] : rows)
        EXPECT_EQ(GetResultText(iCode), sText) << iCode;
    // Code 1 is tested apart from the rows because its text depends on the number passed in.
    EXPECT_EQ(GetResultText(1, "+4930123"),
        "The phone number +4930123 was successfully verified! Press FINISH to proceed.");
    // With the number left out, an empty text takes its place, which leaves the two spaces in a
    // row.
    EXPECT_EQ(GetResultText(1), "The phone number  was successfully verified! Press FINISH to proceed.");
}

} // namespace
} // namespace Zeq::Ng::Task::Verification
