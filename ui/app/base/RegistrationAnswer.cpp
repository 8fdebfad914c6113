/*
 * Translates the result code of a registration answer into the message, flags and rejected field
 * that the caller acts on. Ordinary refusals go through Refusal, which sets caption, error icon
 * and follow-up together; codes 1, 2, 15 and 39 are filled in by hand because they leave some of
 * these out. The flag for closed registration is separate, process-wide state that the translation
 * neither reads nor changes.
 */
#include "ui/app/base/RegistrationAnswer.h"

#include <atomic>

#include "client/kernel/TranslatedStrings.h"
#include "platform/ui/DesktopDialogs.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// Some of these texts take arguments, whose order must match the text: 311 the user name and then
// the product, 370 and 373 the product, 298 the service's text.
constexpr uint32_t IDS_REGISTERED = 311;
constexpr uint32_t IDS_USERNAME_INVALID = 389;
constexpr uint32_t IDS_PASSWORD_INVALID = 390;
constexpr uint32_t IDS_CONNECTION_FAILURE = 392;
constexpr uint32_t IDS_CLIENT_INVALID = 374;
constexpr uint32_t IDS_EMAIL_REGISTERED = 370;
constexpr uint32_t IDS_NOT_REGISTERED = 371;
constexpr uint32_t IDS_TECHNICAL_PROBLEM = 372;
constexpr uint32_t IDS_NOT_AVAILABLE = 373;
constexpr uint32_t IDS_UNKNOWN_DENIAL = 297;
constexpr uint32_t IDS_DENIED_WITH_INFO = 298;

// Code 8 gives "Registration error - (8)"; the negative codes appear the same way, as "(-1)".
std::string ErrorCaption(int iCode)
{
    return FormatTextWith("Registration error - (%d)", iCode);
}

TRegistrationAnswer Refusal(int iCode, std::string sMessage, bool bCounted, ELogonField eRejected = ELogonField::None)
{
    TRegistrationAnswer answer;
    answer.iCode = iCode;
    answer.sMessage = std::move(sMessage);
    answer.sCaption = ErrorCaption(iCode);
    answer.uiType = MB_OK | MB_ICONERROR;
    answer.bCounted = bCounted;
    answer.eRejected = eRejected;
    answer.bFollowUp = true;
    return answer;
}

} // namespace

TRegistrationAnswer MakeRegistrationAnswer(
    const CVoipSignalingMessageV2* pAnswer, const std::string& sUserName, const std::string& sProductName)
{
    // Neither early exit is counted, so a missing answer or result brings the user no closer to
    // the refusal limit.
    if (pAnswer == nullptr)
        return Refusal(-1, LoadTranslatedString(IDS_UNKNOWN_DENIAL), false);
    if (!pAnswer->HasResultV1)
        return Refusal(-2, LoadTranslatedString(IDS_UNKNOWN_DENIAL), false);
    const int iCode = pAnswer->ResultV1.uiResultCode;
    TRegistrationAnswer answer;
    answer.iCode = iCode;
    switch (iCode) {
    case 1:
        answer.bSuccess = true;
        answer.sMessage = FormatTranslatedString(IDS_REGISTERED, sUserName, sProductName);
        answer.uiType = MB_OK | MB_ICONINFORMATION;
        return answer;
    // Message and bFollowUp stay unset, so only the suggestion flag and the field tell the caller
    // what to do.
    case 2:
        answer.bSuggestNames = true;
        answer.eRejected = ELogonField::UserName;
        return answer;
    case 8:
        return Refusal(iCode, LoadTranslatedString(IDS_USERNAME_INVALID), false, ELogonField::UserName);
    case 9:
        return Refusal(iCode, LoadTranslatedString(IDS_PASSWORD_INVALID), false, ELogonField::Password);
    case 14:
        return Refusal(iCode, LoadTranslatedString(IDS_CONNECTION_FAILURE), false);
    // Counted like a refusal, but built without Refusal: the caption stays empty and bFollowUp
    // false.
    case 15:
        answer.bCounted = true;
        answer.sMessage = LoadTranslatedString(IDS_CLIENT_INVALID);
        answer.uiType = MB_OK | MB_ICONERROR;
        return answer;
    case 18:
        return Refusal(iCode, FormatTranslatedString(IDS_EMAIL_REGISTERED, sProductName), false, ELogonField::Email);
    case 19:
        return Refusal(iCode, LoadTranslatedString(IDS_NOT_REGISTERED), true);
    case 20:
        return Refusal(iCode, LoadTranslatedString(IDS_TECHNICAL_PROBLEM), true);
    case 21:
        return Refusal(iCode, FormatTranslatedString(IDS_NOT_AVAILABLE, sProductName), true);
    case 39:
        answer.bCancel = true;
        return answer;
    default: {
        // Codes without a case of their own are all counted. Code 7 with no text gives the
        // unknown-error message, while code 77 with a text gives the denial message with that text
        // inserted.
        const std::string& sText = pAnswer->ResultV1.sResultText;
        // The service's text is an argument, never a format.
        return Refusal(iCode,
            sText.empty() ? LoadTranslatedString(IDS_UNKNOWN_DENIAL) : FormatTranslatedString(IDS_DENIED_WITH_INFO, sText),
            true);
    }
    }
}

namespace {

// Starts open in each process and is not stored, so closing lasts for one run at most.
std::atomic<bool> g_bRegistrationClosed {false};

} // namespace

bool IsRegistrationClosed()
{
    return g_bRegistrationClosed.load();
}

void CloseRegistration()
{
    g_bRegistrationClosed.store(true);
}

void ReopenRegistration()
{
    g_bRegistrationClosed.store(false);
}

} // namespace Zeq::Ng
