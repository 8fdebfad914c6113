#pragma once
// Small text helpers shared by many subsystems: splitting and joining lists,
// a digits test, UTF-16 conversions, random texts and the names of flat-rate
// plans. Stateless except for the shared generator of Random.h; any thread.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Ng {

using CStringArray = std::vector<std::string>;

// Cuts every element at each occurrence of the separator; the parts follow
// one another in text order and empty parts stay. The separator is not empty.
void SplitStringArray(CStringArray& list, std::string_view sSeparator);

// Appends the text to the list, then splits the whole list.
void SplitString(std::string_view sText, std::string_view sSeparator, CStringArray& list);

// The elements in order with the separator between each two.
void JoinStringArray(const CStringArray& list, std::string_view sSeparator, std::string& sOut);

// True when every character is 0 to 9; true for an empty text.
bool IsAllDigits(std::string_view sText);

// Appends the number in decimal with leading zeros to at least iWidth
// digits, as printf's "%0*u" writes it: for texts built row by row, where
// a formatted print costs more than the rest of the row.
void AppendZeroPadded(std::string& sText, uint32_t uiValue, int iWidth);

// The letters A-Z read as a-z; every other byte, those of UTF-8 characters
// included, as it is.
std::string ToLowerAscii(std::string_view sText);
// Byte order with A-Z read as a-z; a shorter text before its extensions.
int CompareIgnoringAsciiCase(std::string_view sA, std::string_view sB);
bool EqualsIgnoringAsciiCase(std::string_view sA, std::string_view sB);
bool StartsWithIgnoringAsciiCase(std::string_view sText, std::string_view sPrefix);

// Inside the program 8-bit text is UTF-8, so these convert UTF-16 to and
// from UTF-8; the wire code page is applied where the codecs encode.
std::string WideToAnsi(std::u16string_view sWide);
std::u16string AnsiToWide(std::string_view sText);

// iCount letters from A-Z and a-y drawn from the shared generator, skipping
// the characters of sExclude (which never covers every letter).
std::string MakeRandomLetters(int iCount, std::string_view sExclude);
// The same from another generator of values 0 to kRandomMax.
std::string MakeRandomLetters(int iCount, std::string_view sExclude, const std::function<int()>& next);

// Reseeds the shared generator from the tick count, then draws iCount
// characters from the digits, A-Z and a-y.
std::string MakeRandomCode(int iCount);

// The English country names come from the countries subsystem, which
// implements this for GetUnlimitedPlanName.
class ICountryNames
{
public:
    virtual ~ICountryNames() = default;
    // The English name of an ISO 3166-1 numeric country, empty when none.
    virtual std::string GetCountryName(int iCountry) const = 0;
};

// Display name of a flat-rate plan type 0 to 16; "Unknown" otherwise.
std::string GetUnlimitedPlanName(int iPlanType, int iCountry, const ICountryNames& countryNames);

} // namespace Zeq::Ng
