/*
 * Pins down what MakeRegistrationAnswer returns for each code it knows, for unknown codes and for
 * a missing answer or result. The code table compares whole TRegistrationAnswer values, so a field
 * set by mistake fails just as a missing one does. Expected texts are spelled out in full, which
 * ties the tests to the English wording of the string table.
 */
#include "ui/app/base/RegistrationAnswer.h"

#include <gtest/gtest.h>

#include "platform/ui/DesktopDialogs.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Gives a complete record with header and result. MakeRegistrationAnswer looks only at HasResultV1
// and ResultV1, so the header has no influence on the outcome.
CVoipSignalingMessageV2 Answer(uint16_t uiCode, const std::string& sText = "")
{
    CVoipSignalingMessageV2 answer;
    answer.HasHeader = true;
    answer.Header.uiMessageType = 103;
    answer.HasResultV1 = true;
    answer.ResultV1.uiResultCode = uiCode;
    answer.ResultV1.sResultText = sText;
    return answer;
}

TEST(RegistrationAnswerTest, EveryRegistrationCodeHasItsTextFieldAndCount)
{
    constexpr UINT kError = MB_OK | MB_ICONERROR;
    struct TCase
    {
        uint16_t uiCode;
        std::string sText;
        TRegistrationAnswer expected;
    };
    // Mirrors the shape of an ordinary refusal, but joins the caption with std::to_string so that
    // the expectation does not depend on the formatter being tested.
    auto refusal = [](int iCode, const char* pszMessage, bool bCounted, ELogonField eField = ELogonField::None) {
        TRegistrationAnswer answer;
        answer.iCode = iCode;
        answer.sMessage = pszMessage;
        answer.sCaption = "Registration error - (" + std::to_string(iCode) + ")";
        answer.uiType = kError;
        answer.bCounted = bCounted;
        answer.eRejected = eField;
        answer.bFollowUp = true;
        return answer;
    };
    // The caption is left empty on purpose. The message shows the order of the arguments, user
    // name first and product second.
    TRegistrationAnswer success;
    success.iCode = 1;
    success.bSuccess = true;
    success.sMessage = "Username alice2 was successfully registered for Zd.\r\n\r\nYour username and password have "
                       "been sent to you via email.\r\nPlease click the link in the email to verify your registration!";
    success.uiType = MB_OK | MB_ICONINFORMATION;
    // Everything not set here must keep its default, so a message, an icon or a follow-up for a
    // taken name would fail.
    TRegistrationAnswer taken;
    taken.iCode = 2;
    taken.bSuggestNames = true;
    taken.eRejected = ELogonField::UserName;
    // Not made with the refusal helper, because code 15 counts but has neither a caption nor a
    // follow-up.
    TRegistrationAnswer oldClient;
    oldClient.iCode = 15;
    oldClient.bCounted = true;
    oldClient.sMessage
        = "Sorry, this version of the client is invalid.\r\nPlease download a new version or perform a LiveUpdate.";
    oldClient.uiType = kError;
    TRegistrationAnswer cancel;
    cancel.iCode = 39;
    cancel.bCancel = true;

    // Codes 7 and 77 have no case of their own and cover both ways through the default branch,
    // without and with a text from the service.
    const TCase cases[] = {
        {1, "", success},
        {2, "", taken},
        {8, "", refusal(8, "Sorry, the username you have chosen is invalid.\r\nPlease choose a different name.", false,
                    ELogonField::UserName)},
        {9, "", refusal(9, "Sorry, the password you have chosen is invalid.\r\nPlease choose a different password.",
                    false, ELogonField::Password)},
        {14, "", refusal(14, "Sorry, we could not register you due to a connection failure.\r\nPlease check your "
                              "internet connection and verify that no firewall is blocking the connection.",
                     false)},
        {15, "", oldClient},
        {18, "", refusal(18, "Sorry, this email address has already been registered for Zd.\r\nPlease login with the "
                              "appropriate account.",
                     false, ELogonField::Email)},
        {19, "", refusal(19, "Sorry, we could not register you.", true)},
        {20, "", refusal(20, "Sorry, due to a technical problem we could not process your request.\r\nPlease try again later.",
                     true)},
        {21, "", refusal(21, "Sorry, Zd is not yet globally available, please check the website for supported regions.",
                     true)},
        {39, "", cancel},
        {7, "", refusal(7, "Sorry, due to an unknown error your registration request was denied.", true)},
        // The service's text is shown as it is, never read as a format.
        {77, "blocked %s %n", refusal(77, "Sorry, your registration was denied.\r\nAdditional info: blocked %s %n", true)},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong code.
    for (const TCase& c : cases) {
        const CVoipSignalingMessageV2 answer = Answer(c.uiCode, c.sText);
        EXPECT_EQ(MakeRegistrationAnswer(&answer, "alice2", "Zd"), c.expected) << "code " << c.uiCode;
    }
}

TEST(RegistrationAnswerTest, AMissingAnswerOrResultIsAnUncountedRefusalWithANegativeCode)
{
    // HasResultV1 keeps its default, so the record exists but carries no result, which must give
    // -2 and not -1.
    CVoipSignalingMessageV2 noResult;
    noResult.HasHeader = true;
    noResult.Header.uiMessageType = 103;
    // The pair type is written out because a bare nullptr would not be deduced as a message
    // pointer.
    for (const auto& [pAnswer, iCode] :
        {std::pair<const CVoipSignalingMessageV2*, int> {nullptr, -1}, {&noResult, -2}}) {
        const TRegistrationAnswer answer = MakeRegistrationAnswer(pAnswer, "alice2", "Zd");
        EXPECT_EQ(answer.iCode, iCode);
        EXPECT_EQ(answer.sCaption, "Registration error - (" + std::to_string(iCode) + ")");
        EXPECT_EQ(answer.sMessage, "Sorry, due to an unknown error your registration request was denied.");
        EXPECT_EQ(answer.uiType, MB_OK | MB_ICONERROR);
        // Not counted, yet still followed up: the form is refreshed although the limit comes no
        // nearer.
        EXPECT_FALSE(answer.bCounted);
        EXPECT_TRUE(answer.bFollowUp);
    }
}

} // namespace
} // namespace Zeq::Ng
