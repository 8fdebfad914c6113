/*
 * Turns ids, times and typed input into the texts and verdicts that windows show. Nothing is kept
 * between calls: results come from the arguments and from process-wide sources, namely the string
 * table, the locale info, the clock and the installed message boxes. The character tests at the
 * top compare ASCII ranges directly, so the C locale has no say in them, and both validators build
 * on them.
 */
#include "ui/app/base/AppTexts.h"

#include "client/kernel/TranslatedStrings.h"
#include "ui/app/base/LocaleInfo.h"
#include "util/LabelSettings.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {
namespace {

constexpr uint32_t IDS_TODAY = 191;
constexpr uint32_t IDS_YESTERDAY = 192;
// First of seven consecutive ids, Sunday 282 to Saturday 288; FormatRelativeDateTime adds the day
// of the week to it.
constexpr uint32_t IDS_SUNDAY = 282;
constexpr uint32_t IDS_PASSWORD_TOO_SHORT = 217;
constexpr uint32_t IDS_PASSWORD_TOO_LONG = 218;
constexpr uint32_t IDS_PASSWORDS_DIFFER = 219;
constexpr uint32_t IDS_PASSWORD_CHARACTER = 222;

constexpr size_t kMinPasswordLength = 4;
constexpr size_t kMaxPasswordLength = 39;

bool IsLowerLetter(char c)
{
    return c >= 'a' && c <= 'z';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsPasswordCharacter(char c)
{
    return IsLowerLetter(c) || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-' || c == '_' || c == '@' || c == '.';
}

bool IsContinuationByte(char c)
{
    // The top two bits 10 mark a UTF-8 continuation byte: 0xA9 gives 0x80 and counts as one, the
    // lead byte 0xC3 gives 0xC0 and does not.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Characters, not bytes, of a UTF-8 text.
size_t CountCharacters(std::string_view sText)
{
    size_t uiCount = 0;
    for (const char c : sText)
        uiCount += IsContinuationByte(c) ? 0 : 1;
    return uiCount;
}

} // namespace

int AppMessageBox(Platform::CWnd* pOwner, std::string_view sText, const char* pszCaption, Platform::UINT uiType)
{
    // Null alone selects the product name; an empty caption is passed on empty.
    const std::string sCaption = pszCaption != nullptr ? std::string(pszCaption) : GetProductName();
    return Platform::GetMessageBoxes().MessageBox(pOwner, sText, sCaption, uiType);
}

std::string FormatRelativeDateTime(const Platform::TLocalTime& when, const Platform::TLocalTime& now)
{
    // The weekday is the fallback name; the remainder keeps the id among the seven, so day 4 gives
    // 286.
    uint32_t uiDayName = IDS_SUNDAY + when.uiDayOfWeek % 7;
    // Both special names need the same year and month, so 28 February seen from 1 March keeps its
    // weekday, as does a day in the future.
    if (when.uiYear == now.uiYear && when.uiMonth == now.uiMonth) {
        if (when.uiDay == now.uiDay)
            uiDayName = IDS_TODAY;
        else if (when.uiDay + 1 == now.uiDay)
            uiDayName = IDS_YESTERDAY;
    }
    // ", dd-mm-yyyy hh:mm:ss" digit by digit: the history pane writes one
    // for every row, where a formatted print cost more than the rest.
    std::string sText = LoadTranslatedString(uiDayName);
    sText += ", ";
    AppendZeroPadded(sText, when.uiDay, 2);
    sText += '-';
    AppendZeroPadded(sText, when.uiMonth, 2);
    sText += '-';
    AppendZeroPadded(sText, when.uiYear, 4);
    sText += ' ';
    AppendZeroPadded(sText, when.uiHour, 2);
    sText += ':';
    AppendZeroPadded(sText, when.uiMinute, 2);
    sText += ':';
    AppendZeroPadded(sText, when.uiSecond, 2);
    return sText;
}

std::string FormatRelativeDateTime(const Platform::TLocalTime& when)
{
    return FormatRelativeDateTime(when, Platform::GetLocalTime());
}

std::string GetLocaleListSeparator()
{
    const std::string sSeparator = GetLocaleInfo().GetListSeparator();
    // A locale without a separator yields a comma, so callers never get an empty string.
    return sSeparator.empty() ? "," : sSeparator;
}

bool ValidateNewPassword(const std::string& sPassword, const std::string& sConfirmation, std::string& sMessage)
{
    // The first broken rule decides the message: length, then confirmation, then characters.
    // sMessage is left as it was when the password passes.
    const size_t uiLength = CountCharacters(sPassword);
    if (uiLength < kMinPasswordLength) {
        sMessage = LoadTranslatedString(IDS_PASSWORD_TOO_SHORT);
        return false;
    }
    if (uiLength > kMaxPasswordLength) {
        sMessage = LoadTranslatedString(IDS_PASSWORD_TOO_LONG);
        return false;
    }
    if (sPassword != sConfirmation) {
        sMessage = LoadTranslatedString(IDS_PASSWORDS_DIFFER);
        return false;
    }
    // A byte outside ASCII fails the test at its lead byte, so i stands at the start of the
    // character.
    for (size_t i = 0; i < sPassword.size(); ++i) {
        if (!IsPasswordCharacter(sPassword[i])) {
            // The whole character, also when it takes several bytes.
            size_t uiEnd = i + 1;
            // For "ab\xC3\xA9z" i is 2 and uiEnd moves from 3 to 4, so the message quotes both
            // bytes of the character.
            while (uiEnd < sPassword.size() && IsContinuationByte(sPassword[uiEnd]))
                ++uiEnd;
            sMessage = FormatTranslatedString(IDS_PASSWORD_CHARACTER, sPassword.substr(i, uiEnd - i));
            return false;
        }
    }
    return true;
}

bool IsValidEmailAddress(std::string_view sText)
{
    // After lowering, the tests below need no upper-case range. The views taken later point into
    // this string.
    const std::string sLower = ToLowerAscii(sText);
    const size_t uiAt = sLower.find('@');
    if (uiAt == std::string::npos || uiAt == 0 || uiAt + 1 == sLower.size()
        || sLower.find("..") != std::string::npos)
        return false;
    const std::string_view sLocal = std::string_view(sLower).substr(0, uiAt);
    const std::string_view sDomain = std::string_view(sLower).substr(uiAt + 1);
    // The last dot splits off the top-level part: "mail.example.com" leaves "com".
    const size_t uiDot = sDomain.rfind('.');
    if (uiDot == std::string_view::npos || uiDot == 0 || uiDot + 1 == sDomain.size())
        return false;
    const std::string_view sTop = sDomain.substr(uiDot + 1);
    if (sTop.size() < 2)
        return false;
    for (const char c : sTop) {
        if (!IsLowerLetter(c))
            return false;
    }
    // The split was at the first '@', so a second one lands in the domain and is refused here.
    for (const char c : sDomain) {
        if (!IsLowerLetter(c) && !IsDigit(c) && c != '.' && c != '-')
            return false;
    }
    for (const char c : sLocal) {
        if (!IsLowerLetter(c) && !IsDigit(c) && c != '.' && c != '_' && c != '-')
            return false;
    }
    return true;
}

} // namespace Zeq::Ng
