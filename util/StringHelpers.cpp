/*
 * Implements splitting, joining, zero padding, ASCII case folding, random texts and plan names,
 * mostly as plain loops over the caller's data. The case-insensitive functions build on one
 * another down to a single byte fold, so they agree on what counts as equal. The random texts draw
 * a number from a range with gaps and draw again when it lands in one.
 */
#include "util/StringHelpers.h"

#include "platform/TextCodec.h"
#include "util/Random.h"

#include <algorithm>
#include <chrono>
#include <iterator>

namespace Zeq::Ng {

void SplitStringArray(CStringArray& list, std::string_view sSeparator)
{
    // An empty separator would be found at position 0 of every element and the list would grow
    // without end.
    if (sSeparator.empty())
        return;
    // The list grows while it is walked; an inserted part is split when the
    // walk reaches it.
    for (size_t i = 0; i < list.size(); ++i) {
        size_t uiPos = list[i].find(sSeparator);
        if (uiPos == std::string::npos)
            continue;
        // Copied before the erase, which cuts the tail off. "a;b;c" becomes "a" and "b;c", and the
        // next step cuts "b;c" into "b" and "c".
        std::string sRest = list[i].substr(uiPos + sSeparator.size());
        list[i].erase(uiPos);
        list.insert(list.begin() + static_cast<ptrdiff_t>(i) + 1, std::move(sRest));
    }
}

void SplitString(std::string_view sText, std::string_view sSeparator, CStringArray& list)
{
    list.emplace_back(sText);
    SplitStringArray(list, sSeparator);
}

void JoinStringArray(const CStringArray& list, std::string_view sSeparator, std::string& sOut)
{
    // The output must not be an element of the list, since it is emptied before the elements are
    // read.
    sOut.clear();
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            sOut += sSeparator;
        sOut += list[i];
    }
}

bool IsAllDigits(std::string_view sText)
{
    for (char c : sText) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

void AppendZeroPadded(std::string& sText, uint32_t uiValue, int iWidth)
{
    // Ten digits hold the largest value, 4294967295. They are filled from the end, as the
    // remainders come out lowest digit first.
    char szDigits[10];
    char* pFirst = std::end(szDigits);
    // The test comes after the first digit, so 0 still gives "0".
    do {
        *--pFirst = static_cast<char>('0' + uiValue % 10);
        uiValue /= 10;
    } while (uiValue != 0);
    const auto iCount = static_cast<int>(std::end(szDigits) - pFirst);
    // For 5 in width 4 there is one digit, so three zeros go first: "0005". A zero, negative or
    // too small width adds nothing and cuts nothing.
    if (iWidth > iCount)
        sText.append(static_cast<size_t>(iWidth - iCount), '0');
    sText.append(pFirst, static_cast<size_t>(iCount));
}

namespace {

unsigned char FoldAscii(char c)
{
    // Unsigned, so that bytes from 0x80 up sort after ASCII even where char is signed.
    const auto uc = static_cast<unsigned char>(c);
    return (uc >= 'A' && uc <= 'Z') ? static_cast<unsigned char>(uc + ('a' - 'A')) : uc;
}

} // namespace

std::string ToLowerAscii(std::string_view sText)
{
    std::string sLower(sText);
    for (char& c : sLower)
        c = static_cast<char>(FoldAscii(c));
    return sLower;
}

int CompareIgnoringAsciiCase(std::string_view sA, std::string_view sB)
{
    const size_t uiCount = std::min(sA.size(), sB.size());
    for (size_t i = 0; i < uiCount; ++i) {
        const unsigned char a = FoldAscii(sA[i]);
        const unsigned char b = FoldAscii(sB[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    // All shared characters are equal here, so length decides: "ab" against "AB c" gives -1.
    if (sA.size() == sB.size())
        return 0;
    return sA.size() < sB.size() ? -1 : 1;
}

bool EqualsIgnoringAsciiCase(std::string_view sA, std::string_view sB)
{
    return sA.size() == sB.size() && CompareIgnoringAsciiCase(sA, sB) == 0;
}

bool StartsWithIgnoringAsciiCase(std::string_view sText, std::string_view sPrefix)
{
    return sText.size() >= sPrefix.size() && EqualsIgnoringAsciiCase(sText.substr(0, sPrefix.size()), sPrefix);
}

std::string WideToAnsi(std::u16string_view sWide)
{
    return Zeq::Platform::Utf16ToUtf8(sWide);
}

std::u16string AnsiToWide(std::string_view sText)
{
    return Zeq::Platform::Utf8ToUtf16(sText);
}

std::string MakeRandomLetters(int iCount, std::string_view sExclude)
{
    return MakeRandomLetters(iCount, sExclude, NextRandom);
}

std::string MakeRandomLetters(int iCount, std::string_view sExclude, const std::function<int()>& next)
{
    std::string sOut;
    for (int i = 0; i < iCount; ++i) {
        int c;
        do {
            // Gives 65 to 121, 'A' to 'y', provided the generator returns no negative number. The
            // codes 91 to 96 between the two alphabets and the excluded characters are drawn
            // again, so one letter may use several numbers.
            c = next() % 57 + 65;
        } while ((c >= 91 && c <= 96) || sExclude.find(static_cast<char>(c)) != std::string_view::npos);
        sOut += static_cast<char>(c);
    }
    return sOut;
}

std::string MakeRandomCode(int iCount)
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    SeedRandom(static_cast<uint32_t>(ms.count()));
    std::string sOut;
    for (int i = 0; i < iCount; ++i) {
        int c;
        do {
            // Gives 48 to 121, '0' to 'y'; the punctuation at 58 to 64 and 91 to 96 is drawn
            // again.
            c = NextRandom() % 74 + 48;
        } while ((c >= 58 && c <= 64) || (c >= 91 && c <= 96));
        sOut += static_cast<char>(c);
    }
    return sOut;
}

std::string GetUnlimitedPlanName(int iPlanType, int iCountry, const ICountryNames& countryNames)
{
    // Indexed by plan type. Entry 0 is null because type 0 is answered before the table is read;
    // that order has to stay.
    static const char* const s_names[] = {
        nullptr,
        "Unlimited Europe",
        "Unlimited World",
        "Unlimited North-America",
        "Unlimited South-America",
        "Unlimited Africa",
        "Unlimited Asia",
        "Unlimited Ocania",
        "Unknown",
        "Unknown",
        "Europe",
        "World",
        "North-America",
        "South-America",
        "Africa",
        "Asia",
        "Ocania",
    };
    if (iPlanType == 0) {
        if (iCountry == 0)
            return "Unlimited Country";
        std::string sName = countryNames.GetCountryName(iCountry);
        return "Unlimited Country {" + (sName.empty() ? std::string("Unknown") : sName) + "}";
    }
    // The table has 17 entries, so 16 is the last valid type, and 17 or -1 gives "Unknown".
    if (iPlanType < 0 || iPlanType >= static_cast<int>(std::size(s_names)))
        return "Unknown";
    return s_names[iPlanType];
}

} // namespace Zeq::Ng
