/*
 * Turns phone numbers as users type them into calling code plus national number, and validates and
 * compares them through that same conversion. NormalizePhoneNumber cleans the text, then the "+"
 * forms are resolved on their own and other numbers go through the country's dialling plan.
 * Validation inspects the raw characters before it converts, because cleaning silently drops what
 * it does not keep. The comparison and the match key share these steps, so a change to one must be
 * matched in the other.
 */
#include "countries/PhoneNumber.h"

#include "countries/DialingPlan.h"
#include "countries/NumberPrefix.h"
#include "countries/PhoneNumberFiller.h"
#include "platform/TextCodec.h"

#include <algorithm>

namespace Zeq::Ng {
namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

// Countries whose numbers are taken as international when they already
// begin with the country's own calling code.
constexpr CVoipCommonTypes::ECountry kOwnCodeCountries[]
    = {CVoipCommonTypes::CongoDemocraticRepublic, CVoipCommonTypes::Cyprus, CVoipCommonTypes::CzechRepublic,
        CVoipCommonTypes::Estonia, CVoipCommonTypes::Greece, CVoipCommonTypes::NorfolkIsland,
        CVoipCommonTypes::Portugal, CVoipCommonTypes::Spain};

std::string_view TrimWhiteSpace(std::string_view text)
{
    size_t uiFirst = text.find_first_not_of(kWhiteSpace);
    if (uiFirst == std::string_view::npos)
        return {};
    return text.substr(uiFirst, text.find_last_not_of(kWhiteSpace) - uiFirst + 1);
}

bool IsDigit(char32_t character)
{
    return character >= U'0' && character <= U'9';
}

// Length in characters: the limits of the conversion count characters, and
// a formatted number may hold the three-byte en dash.
size_t CharacterCount(std::string_view text)
{
    // Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 continue a character;
    // the en dash E2 80 93 counts once.
    return static_cast<size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Keeps digits, fillers when asked, and a "+" that stands first among the
// characters kept so far; whole characters are kept or dropped.
std::string FilterNumber(std::string_view source, bool allowPlus, bool keepFillers)
{
    std::string result;
    result.reserve(source.size());
    size_t uiPos = 0;
    while (uiPos < source.size()) {
        size_t uiStart = uiPos;
        // Most numbers are all ASCII.
        const auto byte = static_cast<unsigned char>(source[uiPos]);
        // NextUtf8CodePoint moves uiPos past the character itself; the ASCII shortcut has to do so
        // below, or the loop would not end.
        char32_t character = byte < 0x80 ? char32_t(byte) : Platform::NextUtf8CodePoint(source, uiPos);
        if (byte < 0x80)
            ++uiPos;
        // A kept filler also makes result non-empty, so "(+49)" loses its plus when fillers are
        // kept and holds on to it when they are not.
        if (IsDigit(character) || (character == U'+' && allowPlus && result.empty())
            || (keepFillers && IsPhoneNumberFiller(character)))
            result.append(source.substr(uiStart, uiPos - uiStart));
    }
    // Dropping characters can bare a space at either end: "12 x" leaves "12 ".
    const std::string_view trimmed = TrimWhiteSpace(result);
    return trimmed.size() == result.size() ? result : std::string(trimmed);
}

bool IsOwnCodeCountry(CVoipCommonTypes::ECountry country)
{
    return std::find(std::begin(kOwnCodeCountries), std::end(kOwnCodeCountries), country)
        != std::end(kOwnCodeCountries);
}

// Puts the area code in front of a national number.
bool PrependAreaCode(std::string& number, const std::string& areaCode, const std::string& trunkPrefix,
    const std::string& callingCode)
{
    if (number.empty())
        return false;
    // The area code goes in before the trunk prefix is looked for, so an area code written with
    // that prefix works too: with trunk prefix 8 and calling code 7, "8495" and "1234567" give
    // "84951234567", then "4951234567", then "74951234567".
    number.insert(0, areaCode);
    if (number.starts_with(trunkPrefix))
        number.erase(0, trunkPrefix.size());
    number.insert(0, callingCode);
    return true;
}

// The rules after the "+" forms, by the dialling plan of the country.
bool ConvertByDialingPlan(
    std::string& number, CVoipCommonTypes::ECountry country, const std::string* areaCode)
{
    std::string accessPrefix, trunkPrefix, callingCode;
    EDialingPlanKind eKind = GetCountryDialingCodes(country, accessPrefix, trunkPrefix, callingCode);
    // Must come before the plan, which would put the code in front again: Spain's "34612345678"
    // would become "3434612345678".
    if (IsOwnCodeCountry(country) && number.starts_with(callingCode))
        return true;
    bool bHasAreaCode = areaCode && !areaCode->empty();

    switch (eKind) {
    case DialingPlanStandard:
    case DialingPlanNoTrunkPrefix:
        // The access prefix is tested before the trunk prefix because one may begin with the
        // other: Russia's "810" starts with its trunk prefix "8".
        if (number.starts_with(accessPrefix)) {
            number.erase(0, accessPrefix.size());
            // The rest must be longer than the home calling code: from Germany "0012" leaves "12",
            // two characters where three are needed.
            return CharacterCount(number) >= callingCode.size() + 1;
        }
        if (eKind == DialingPlanNoTrunkPrefix)
            return bHasAreaCode ? PrependAreaCode(number, *areaCode, trunkPrefix, callingCode)
                                : ApplyTrunkPrefixRule(number, &callingCode);
        // A national number typed with a leading zero in a country that has
        // no trunk prefix; Italian numbers keep their zero.
        if (country != CVoipCommonTypes::Italy && trunkPrefix.empty() && CharacterCount(number) >= 2
            && number[0] == '0' && number[1] != '0')
            trunkPrefix = "0";
        // An empty trunk prefix matches every number, so in such a country the calling code goes
        // in front of whatever is left and the area code is not used.
        if (number.starts_with(trunkPrefix)) {
            number.erase(0, trunkPrefix.size());
            if (number.empty())
                return false;
            number.insert(0, callingCode);
            return true;
        }
        // Reached with a trunk prefix that the number lacks. From Russia "04951234567" does not
        // start with "8", and the rule swaps its zero for the 7.
        return bHasAreaCode ? PrependAreaCode(number, *areaCode, trunkPrefix, callingCode)
                            : ApplyTrunkPrefixRule(number, &callingCode);
    case DialingPlanNone:
        if (number.starts_with("00")) {
            number.erase(0, 2);
            return CharacterCount(number) >= 2;
        }
        // Without a calling code a single leading zero cannot be replaced, so "049301234" fails
        // while "49301234" passes as it is.
        return ApplyTrunkPrefixRule(number, nullptr);
    case DialingPlanShared:
        // Only numbers typed with "+" can be told apart from the home plan.
        return false;
    }
    return false;
}

bool ConvertToInternational(
    std::string& number, CVoipCommonTypes::ECountry country, const std::string* areaCode)
{
    // Tested before the plain "+", which would match these too and keep the zeros.
    if (number.starts_with("+0")) {
        // "+00" followed by a calling code
        if (CharacterCount(number) >= 5 && number[2] == '0' && number[3] != '0') {
            // The length test covers the two index reads and asks for two characters behind the
            // prefix: "+0012" gives "12", "+001" fails.
            number.erase(0, 3);
            return true;
        }
        return false;
    }
    if (number.starts_with('+')) {
        if (CharacterCount(number) < 3)
            return false;
        number.erase(0, 1);
        return true;
    }
    return ConvertByDialingPlan(number, country, areaCode);
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view first, std::string_view second)
{
    return std::equal(first.begin(), first.end(), second.begin(), second.end(),
        [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
}

} // namespace

void CleanPhoneNumber(std::string_view source, std::string* digits, std::string* formatted, bool allowPlus)
{
    source = TrimWhiteSpace(source);
    if (!allowPlus) {
        // The search returns npos when nothing else is left; std::min turns that into the full
        // size, as remove_prefix must not go beyond the view.
        source.remove_prefix(std::min(source.find_first_not_of('+'), source.size()));
        source.remove_prefix(std::min(source.find_first_not_of('0'), source.size()));
    }
    // Both results are built before either is written: source may view one of them.
    std::string digitsOnly = digits ? FilterNumber(source, allowPlus, false) : std::string();
    std::string withFillers = formatted ? FilterNumber(source, allowPlus, true) : std::string();
    if (digits)
        *digits = std::move(digitsOnly);
    if (formatted)
        *formatted = std::move(withFillers);
}

bool NormalizePhoneNumber(std::string& number, CVoipCommonTypes::ECountry country, bool keepFormatting,
    CVoipCommonTypes::ECountry* numberCountry, const std::string* areaCode)
{
    std::string work;
    CleanPhoneNumber(number, keepFormatting ? nullptr : &work, keepFormatting ? &work : nullptr, true);
    // A failed conversion may already have removed a prefix, which is why it runs on work and not
    // on number.
    if (!ConvertToInternational(work, country, areaCode))
        return false;
    if (numberCountry) {
        std::string digits;
        CleanPhoneNumber(work, &digits, nullptr, false);
        GetCountryFromInternationalNumber(digits, *numberCountry);
    }
    number = std::move(work);
    return true;
}

bool ApplyTrunkPrefixRule(std::string& number, const std::string* callingCode)
{
    if (CharacterCount(number) < 2)
        return false;
    if (number[0] != '0')
        return true;
    if (number[1] == '0') {
        number.erase(0, 2);
        return CharacterCount(number) >= 2;
    }
    if (!callingCode || callingCode->empty())
        return false;
    number.replace(0, 1, *callingCode);
    return true;
}

bool IsValidPhoneNumber(std::string_view number, CVoipCommonTypes::ECountry country, bool emptyIsValid)
{
    std::string copy(number);
    return IsValidPhoneNumberEx(copy, country, true, emptyIsValid);
}

bool IsValidPhoneNumberEx(
    std::string& number, CVoipCommonTypes::ECountry country, bool keepFormatting, bool emptyIsValid)
{
    number = std::string(TrimWhiteSpace(number));
    if (number.empty())
        return emptyIsValid;
    size_t uiDigits = 0;
    size_t uiZeros = 0;
    size_t uiPos = 0;
    // Cleaning would turn "12a" into "12" and let it pass, so the check is made on the typed text.
    while (uiPos < number.size()) {
        size_t uiStart = uiPos;
        char32_t character = Platform::NextUtf8CodePoint(number, uiPos);
        if (IsDigit(character)) {
            ++uiDigits;
            uiZeros += character == U'0';
        } else if (!(character == U'+' && uiStart == 0) && !IsPhoneNumberFiller(character)) {
            return false;
        }
    }
    if (uiDigits < 2 || uiDigits == uiZeros)
        return false;
    return NormalizePhoneNumber(number, country, keepFormatting);
}

bool IsSamePhoneNumber(std::string_view first, std::string_view second, CVoipCommonTypes::ECountry country,
    bool rejectEmpty, bool validateFirst)
{
    if (validateFirst
        && !(IsValidPhoneNumber(first, country, !rejectEmpty)
            && IsValidPhoneNumber(second, country, !rejectEmpty)))
        return false;
    // A number that cannot be converted is compared as it was given.
    std::string a(first);
    std::string b(second);
    NormalizePhoneNumber(a, country, false);
    NormalizePhoneNumber(b, country, false);
    if (rejectEmpty && a.empty() && b.empty())
        return false;
    return EqualsIgnoringCase(a, b);
}

bool GetPhoneNumberMatchKey(std::string_view number, CVoipCommonTypes::ECountry country, std::string& key)
{
    if (!IsValidPhoneNumber(number, country, false))
        return false;
    std::string converted(number);
    // On failure converted keeps the given text, just as in IsSamePhoneNumber; the lower-casing
    // below stands in for its comparison without case.
    NormalizePhoneNumber(converted, country, false);
    if (converted.empty())
        return false;
    for (char& c : converted)
        c = LowerAscii(c);
    key = std::move(converted);
    return true;
}

void RemoveTrunkAfterCountryCode(std::string& number, CVoipCommonTypes::ECountry country)
{
    std::string accessPrefix, trunkPrefix, callingCode;
    if (GetCountryDialingCodes(country, accessPrefix, trunkPrefix, callingCode) != DialingPlanStandard)
        return;
    if (!number.starts_with(callingCode) || trunkPrefix.empty())
        return;
    // Looks behind the calling code, so of "11212555" with code and trunk prefix both "1" one
    // digit goes and "1212555" stays.
    if (std::string_view(number).substr(callingCode.size()).starts_with(trunkPrefix))
        number.erase(callingCode.size(), trunkPrefix.size());
}

} // namespace Zeq::Ng
