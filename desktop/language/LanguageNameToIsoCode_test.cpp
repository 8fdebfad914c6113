/*
 * Checks the lookup from both sides: names that must be found in various letter cases, and near
 * misses that must leave the caller's code alone.
 */
#include "desktop/language/LanguageNameToIsoCode.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

TEST(LanguageNameToIsoCodeTest, FindsNamesInAnyLetterCase)
{
    struct Case
    {
        const char* pszName;
        const char* pszCode;
    };
    const Case cases[] = {
        {"Afar", "aa"},      {"ENGLISH", "en"},   {"german", "de"},
        {"Italian", "it"},   {"Italiano", "it"},  {"Hebrew", "iw"},
        {"Indonesian", "in"}, {"Yiddish", "ji"},  {"Javanese", "jw"},
        {"Moldavian", "mo"}, {"serbo-croatian", "sh"}, {"Latvian, Lettish", "lv"},
        {"Scots Gaelic", "gd"}, {"Tegulu", "te"}, {"Zulu", "zu"},
    };
    for (const Case& c : cases)
    {
        // "xx" is no code of the table, so a lookup that returned true without writing would show
        // up.
        std::string sCode = "xx";
        EXPECT_TRUE(LanguageNameToIsoCode(c.pszName, sCode)) << c.pszName;
        EXPECT_EQ(sCode, c.pszCode) << c.pszName;
    }
}

TEST(LanguageNameToIsoCodeTest, LeavesTheCodeAloneForOtherTexts)
{
    // The near misses are an empty name, a code in place of a name, an extra space at either end,
    // a cut-off name, half of a double name and a name with a suffix.
    const char* names[] = {"", "en", "English ", " English", "Englis", "Latvian", "Klingon", "german.lang"};
    for (const char* pszName : names)
    {
        std::string sCode = "xx";
        EXPECT_FALSE(LanguageNameToIsoCode(pszName, sCode)) << pszName;
        EXPECT_EQ(sCode, "xx") << pszName;
    }
}

} // namespace
} // namespace Zeq::Ng
