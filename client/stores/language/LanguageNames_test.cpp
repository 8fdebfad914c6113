/*
 * Checks the language table from both sides: selected codes give the expected names, and codes
 * outside it give the default text. Two further tests walk all 676 pairs of lower-case letters,
 * counting the known ones and passing each name through LanguageNameToIsoCode to get its code
 * back.
 */
#include "client/stores/language/LanguageNames.h"
#include "desktop/language/LanguageNameToIsoCode.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace Zeq::Ng {
namespace {

// Takes plain ASCII letters, which are positive as char, so the direct casts are enough.
constexpr uint32_t Code(char cFirst, char cSecond)
{
    return static_cast<uint32_t>(cFirst) * 256 + static_cast<uint32_t>(cSecond);
}

TEST(LanguageNamesTest, NamesTheCodesOfTheTable)
{
    struct Case
    {
        uint32_t uiCode;
        const char* pszName;
    };
    // The first two codes are written as numbers, so the packing is also checked without the help
    // of Code.
    const Case cases[] = {
        {0x656E, "English"},
        {0x6161, "Afar"},
        {Code('a', 'b'), "Abkhazian"},
        {Code('t', 'w'), "Twi"},
        {Code('u', 'k'), "Ukrainian"},
        {Code('i', 'w'), "Hebrew"},
        {Code('i', 'n'), "Indonesian"},
        {Code('j', 'i'), "Yiddish"},
        {Code('j', 'w'), "Javanese"},
        {Code('m', 'o'), "Moldavian"},
        {Code('s', 'h'), "Serbo-Croatian"},
        {Code('t', 'e'), "Tegulu"},
        {Code('s', 'g'), "Sangro"},
        {Code('i', 'u'), "Inuktut"},
        {Code('l', 'v'), "Latvian, Lettish"},
        {Code('r', 'm'), "Rhaeto-Romance"},
        {Code('g', 'd'), "Scots Gaelic"},
        {Code('z', 'u'), "Zulu"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetLanguageName(c.uiCode, "Unknown"), c.pszName) << std::hex << c.uiCode;
        EXPECT_TRUE(IsKnownLanguage(c.uiCode)) << std::hex << c.uiCode;
    }
}

TEST(LanguageNamesTest, GivesTheDefaultForCodesNotInTheTable)
{
    // Upper or mixed case is not folded. "he" falls between two rows, "zz" lies after the last
    // one, and 0x10000 + 0x656E carries "en" in its low 16 bits, which must not count as a match.
    const uint32_t codes[] = {0x454E /* "EN" */, 0, 0xFFFF, 0xFFFFFFFF, Code('h', 'e'), Code('e', 'N'),
                              0x10000 + 0x656E, Code('z', 'z')};
    for (uint32_t uiCode : codes)
    {
        EXPECT_EQ(GetLanguageName(uiCode, "Unknown"), "Unknown") << std::hex << uiCode;
        EXPECT_FALSE(IsKnownLanguage(uiCode)) << std::hex << uiCode;
    }
}

TEST(LanguageNamesTest, HoldsOneHundredThirtyEightCodesEachWithItsOwnName)
{
    // The set drops repeated names, so its size equals the number of known codes only if no two
    // codes share a name.
    std::set<std::string> names;
    int iKnown = 0;
    for (char cFirst = 'a'; cFirst <= 'z'; ++cFirst)
    {
        for (char cSecond = 'a'; cSecond <= 'z'; ++cSecond)
        {
            if (!IsKnownLanguage(Code(cFirst, cSecond)))
                continue;
            ++iKnown;
            names.insert(GetLanguageName(Code(cFirst, cSecond), ""));
        }
    }
    EXPECT_EQ(iKnown, 138);
    EXPECT_EQ(names.size(), 138u);
}

// A language written by name must read back as the same code.
TEST(LanguageNamesTest, EveryNameMapsBackToItsCodeThroughTheTranslatorsTable)
{
    for (char cFirst = 'a'; cFirst <= 'z'; ++cFirst)
    {
        for (char cSecond = 'a'; cSecond <= 'z'; ++cSecond)
        {
            if (!IsKnownLanguage(Code(cFirst, cSecond)))
                continue;
            const std::string sName = GetLanguageName(Code(cFirst, cSecond), "");
            std::string sCode;
            EXPECT_TRUE(LanguageNameToIsoCode(sName, sCode)) << sName;
            EXPECT_EQ(sCode, std::string({cFirst, cSecond})) << sName;
        }
    }
}

} // namespace
} // namespace Zeq::Ng
