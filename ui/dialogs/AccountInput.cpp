/*
 * Checks new user names, measures field lengths and makes the birth years and name suggestions.
 * Lengths are counted in UTF-8 characters, not bytes, both when checking and when shortening. The
 * two name checks are independent: each returns 0 and leaves sMessage untouched on success, or
 * returns a message id and fills in its text, so a name is acceptable only when both return 0.
 */
#include "ui/dialogs/AccountInput.h"

#include "client/kernel/TranslatedStrings.h"
#include "platform/TextCodec.h"
#include "ui/dialogs/AccountStore.h"

namespace Zeq::Ng {

namespace {

constexpr int kFirstBirthYear = 1900;
constexpr int kYoungestAge = 14;

size_t CountCharacters(std::string_view sText)
{
    size_t uiCount = 0;
    for (size_t uiPos = 0; uiPos < sText.size(); ++uiCount)
        Platform::NextUtf8CodePoint(sText, uiPos);
    return uiCount;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsUserNameCharacter(char c)
{
    return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '@' || c == '.'
        || c == '(' || c == ')';
}

} // namespace

std::string CutToCharacters(const std::string& sText, size_t uiCount)
{
    size_t uiPos = 0;
    for (size_t uiDone = 0; uiDone < uiCount && uiPos < sText.size(); ++uiDone)
        Platform::NextUtf8CodePoint(sText, uiPos);
    return sText.substr(0, uiPos);
}

uint32_t CheckUserNameLength(std::string_view sName, std::string& sMessage)
{
    const size_t uiLength = CountCharacters(sName);
    if (uiLength > AccountStore::kMaxUserNameLength) {
        sMessage = FormatTranslatedString(
            IDS_USERNAME_TOO_LONG, static_cast<int>(AccountStore::kMaxUserNameLength));
        return IDS_USERNAME_TOO_LONG;
    }
    if (uiLength < kMinUserNameLength) {
        sMessage = FormatTranslatedString(IDS_USERNAME_TOO_SHORT, static_cast<int>(kMinUserNameLength));
        return IDS_USERNAME_TOO_SHORT;
    }
    return 0;
}

// The first refused character decides, so the missing-letter message appears only when every
// character is allowed. An empty name skips both loops and also ends there.
uint32_t CheckUserNameCharacters(std::string_view sName, std::string& sMessage)
{
    for (size_t uiPos = 0; uiPos < sName.size();) {
        const size_t uiStart = uiPos;
        Platform::NextUtf8CodePoint(sName, uiPos);
        // A step of more than one byte means a non-ASCII character: "é" takes two and is refused
        // without looking at its bytes.
        if (uiPos - uiStart != 1 || !IsUserNameCharacter(sName[uiStart])) {
            // The whole character, also when it takes several bytes.
            sMessage = FormatTranslatedString(
                IDS_USERNAME_CHARACTER, std::string(sName.substr(uiStart, uiPos - uiStart)));
            return IDS_USERNAME_CHARACTER;
        }
    }
    for (const char c : sName) {
        if (IsAsciiLetter(c))
            return 0;
    }
    sMessage = LoadTranslatedString(IDS_USERNAME_NO_LETTER);
    return IDS_USERNAME_NO_LETTER;
}

Platform::COLORREF GetFieldColour(bool bAcceptable)
{
    return bAcceptable ? kFieldAcceptable : kFieldNotAcceptable;
}

bool HasAcceptableLength(std::string_view sText)
{
    const size_t uiLength = CountCharacters(sText);
    return uiLength >= kMinUserNameLength && uiLength <= AccountStore::kMaxUserNameLength;
}

// For 2026 the last year is 2026 - 14 = 2012. Before 1914 the end lies below 1900 and the list is
// empty.
std::vector<int> GetBirthYears(int iCurrentYear)
{
    std::vector<int> years;
    for (int iYear = kFirstBirthYear; iYear <= iCurrentYear - kYoungestAge; ++iYear)
        years.push_back(iYear);
    return years;
}

std::array<std::string, 5> MakeSuggestedNames(const std::string& sBase, std::mt19937& random)
{
    static constexpr std::array<std::pair<uint32_t, uint32_t>, 5> kRanges
        = {{{0, 99}, {100, 999}, {100, 999}, {1000, 9999}, {1000, 9999}}};
    std::array<std::string, 5> names;
    for (size_t i = 0; i < kRanges.size(); ++i) {
        const std::string sNumber = std::to_string(
            std::uniform_int_distribution<uint32_t>(kRanges[i].first, kRanges[i].second)(random));
        // The number is drawn first because its digits decide how much of the base fits: with a
        // limit of 39, a 39-character base keeps 37 characters before 42 but 35 before 1234. At
        // most four digits are taken off, so the subtraction cannot wrap.
        names[i] = CutToCharacters(sBase, AccountStore::kMaxUserNameLength - sNumber.size()) + sNumber;
    }
    return names;
}

} // namespace Zeq::Ng
