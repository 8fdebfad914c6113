/*
 * Turns the outcome of a log-on into what the user reads: the box for a refused log-on and the
 * main window's title. The failure report picks text, icon and follow-up by the answer's result
 * code, and calls on the lock-out interval for two of the codes. Nothing is kept between calls.
 * Texts are looked up at each call, so a string table must be installed before any of these
 * functions runs.
 */
#include "ui/app/KernelEventTexts.h"

#include "client/kernel/TranslatedStrings.h"
#include "client/stores/Contact.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/app/AppTextIds.h"
#include "ui/app/base/DesktopFunctions.h"

namespace Zeq::Ng {

namespace {

constexpr uint32_t IDS_LOGON_UNKNOWN_ERROR = 357;
constexpr uint32_t IDS_LOGON_FAILED_INFO = 358;
constexpr uint32_t IDS_LOGON_FAILED = 359;
constexpr uint32_t IDS_INVALID_CREDENTIALS = 368;
constexpr uint32_t IDS_VERSION_INVALID = 374;
constexpr uint32_t IDS_LAST_ATTEMPT = 874;
constexpr uint32_t IDS_LOCKED_OUT = 875;

// The lock-out interval in whole minutes; empty when absent or not a valid
// interval, which then reads as a plain credentials failure.
std::string LockOutMinutes(const CVoipSignalingMessageV2& answer)
{
    // A negative value must be turned away before the cast to uint64_t below: -3 would otherwise
    // become an enormous interval instead of an invalid one.
    if (!answer.HasIntervalV1 || answer.IntervalV1.iValue < 0)
        return {};
    TTimeValue value {ETimeUnit(answer.IntervalV1.uiUnit), uint64_t(answer.IntervalV1.iValue)};
    // The conversion rewrites value in place. In the tests 300000 of unit 2 becomes 5 and 2 of
    // unit 5 becomes 120, while unit 9 is refused.
    if (!ConvertTimeValue(value, ETimeUnit::Minutes))
        return {};
    return std::to_string(value.uiValue);
}

} // namespace

TLogonFailureReport MakeLogonFailureReport(const CVoipSignalingMessageV2* pAnswer, const std::string& sProductName)
{
    TLogonFailureReport report;
    // An answer without a result has no code to show, so it shares the null answer's report, with
    // -1 in the caption.
    if (pAnswer == nullptr || !pAnswer->HasResultV1) {
        report.sTitle = sProductName + " - (-1)";
        report.sMessage = LoadTranslatedString(IDS_LOGON_UNKNOWN_ERROR);
        return report;
    }
    const auto& result = pAnswer->ResultV1;
    report.sTitle = FormatTextWith("%s - (%d)", sProductName, int(result.uiResultCode));
    switch (result.uiResultCode) {
    case 3:
        report.sMessage = LoadTranslatedString(IDS_INVALID_CREDENTIALS);
        break;
    case 8:
    case 9:
    case 10:
    case 11:
        // Same text as code 3, which keeps the default MB_OK style; only the icon differs.
        report.sMessage = LoadTranslatedString(IDS_INVALID_CREDENTIALS);
        report.uiStyle = Platform::MB_ICONINFORMATION;
        break;
    case 15:
        report.sMessage = LoadTranslatedString(IDS_VERSION_INVALID);
        report.bVersionInvalid = true;
        break;
    case 50:
        // The server's own result text is ignored for this code, unlike in the default case.
        report.sMessage = LoadTranslatedString(IDS_LOGON_FAILED);
        break;
    case 51:
    case 52: {
        const std::string sMinutes = LockOutMinutes(*pAnswer);
        const bool bLastAttempt = result.uiResultCode == 51;
        // Both texts need the minutes. Without them the message falls back to the credentials
        // text, but the icon below still follows the code.
        report.sMessage = sMinutes.empty()
            ? LoadTranslatedString(IDS_INVALID_CREDENTIALS)
            : FormatTranslatedString(bLastAttempt ? IDS_LAST_ATTEMPT : IDS_LOCKED_OUT, sMinutes);
        report.uiStyle = bLastAttempt ? Platform::MB_ICONWARNING : Platform::MB_ICONERROR;
        break;
    }
    default:
        // The server's text goes in as an argument, so a "%s" inside it is shown literally.
        report.sMessage = result.sResultText.empty()
            ? LoadTranslatedString(IDS_LOGON_FAILED)
            : FormatTranslatedString(IDS_LOGON_FAILED_INFO, result.sResultText);
        break;
    }
    return report;
}

std::string FormatLoggedOnTitle(const std::string& sProductName, const TContact& own, const std::string& sCallerIdChoice)
{
    std::string sTitle = FormatTextWith("%s - %s", sProductName, own.userName);
    // The choice is compared with the translated text, so it only matches when it was made in the
    // language now installed.
    if (sCallerIdChoice == LoadTranslatedString(IDS_PRESENTATION_RESTRICTED))
        return sTitle;
    std::string sCallerId;
    int32_t iType = 0;
    if (!sCallerIdChoice.empty() && own.FindNumberSlot(sCallerIdChoice, iType) >= 0)
        sCallerId = sCallerIdChoice;
    else
        own.GetFirstFlaggedNumber(sCallerId);
    if (sCallerId.empty())
        return sTitle;
    // A number stored without a plus gets one: "31201234567" is shown as (+31201234567),
    // "+44207654321" stays as it is.
    return sTitle + FormatTextWith(sCallerId.starts_with('+') ? " (%s)" : " (+%s)", sCallerId);
}

std::string FormatLoggedOffTitle(const std::string& sProductName)
{
    return sProductName + " - " + LoadTranslatedString(IDS_NOT_LOGGED_ON);
}

} // namespace Zeq::Ng
