#pragma once
// Typed phone numbers: cleaning, validation, comparison and conversion to the
// international form (calling code and national number, no "+", no access or
// trunk prefix: "49301234567"). The country is the one the number is dialled
// from, usually the user's own. Numbers are UTF-8 text. Every function is
// free of state and may be called from any thread.
#include "countries/VoipCommonTypes.h"

#include <string>
#include <string_view>

namespace Zeq::Ng {

// Trims the source; without allowPlus drops its leading "+" and then its
// leading "0" characters. digits receives only the digits (and a "+" that
// ends up first when allowPlus is set); formatted keeps filler characters as
// well. Either pointer may be null.
void CleanPhoneNumber(std::string_view source, std::string* digits, std::string* formatted, bool allowPlus);

// Converts number to international form as dialled from country. With
// keepFormatting the typed filler characters stay in place. On success
// numberCountry (when given) receives the country of the result where its
// prefix is known, and areaCode (when given and not empty) is put in front of
// a national number. Returns false and leaves number untouched when it cannot
// be converted.
bool NormalizePhoneNumber(std::string& number, CVoipCommonTypes::ECountry country, bool keepFormatting,
    CVoipCommonTypes::ECountry* numberCountry = nullptr, const std::string* areaCode = nullptr);

// Whether a number that matched no dialling prefix may be taken as
// international: "00" is dropped, a single leading "0" becomes the calling
// code (when one is given), a number without a leading "0" stays.
bool ApplyTrunkPrefixRule(std::string& number, const std::string* callingCode);

// Whether a typed number is acceptable: "+" only first, digits and fillers
// only, at least two digits not all "0", and convertible from country.
bool IsValidPhoneNumber(std::string_view number, CVoipCommonTypes::ECountry country, bool emptyIsValid);

// The worker of IsValidPhoneNumber: trims number in place and, when it is
// valid, leaves it converted.
bool IsValidPhoneNumberEx(
    std::string& number, CVoipCommonTypes::ECountry country, bool keepFormatting, bool emptyIsValid);

// Whether two numbers denote the same one once converted from country. A
// number that cannot be converted is compared as given. rejectEmpty: two
// empty numbers differ; validateFirst: both must be valid numbers.
bool IsSamePhoneNumber(std::string_view first, std::string_view second, CVoipCommonTypes::ECountry country,
    bool rejectEmpty, bool validateFirst);

// The form under which numbers compare: two numbers give the same key
// exactly when IsSamePhoneNumber(first, second, country, true, true) holds.
// False (key untouched) for a number that equals none.
bool GetPhoneNumberMatchKey(std::string_view number, CVoipCommonTypes::ECountry country, std::string& key);

// For a calling code followed by a national number: removes the country's
// trunk prefix behind the code ("49030123" becomes "4930123" for Germany).
// Only countries with a standard dialling plan are touched.
void RemoveTrunkAfterCountryCode(std::string& number, CVoipCommonTypes::ECountry country);

} // namespace Zeq::Ng
