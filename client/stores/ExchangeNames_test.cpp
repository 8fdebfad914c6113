/*
 * Checks the parsing of sex, country and language texts, first with chosen examples and then by
 * running over whole code ranges, where a value turned into its text has to parse back to itself.
 */
#include "client/stores/ExchangeNames.h"

#include "client/stores/language/LanguageNames.h"
#include "countries/Country.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

TEST(ExchangeNamesTest, NamesAndParsesSexes)
{
    EXPECT_EQ(GetSexName(0), "Unknown");
    EXPECT_EQ(GetSexName(1), "Male");
    EXPECT_EQ(GetSexName(2), "Female");
    EXPECT_EQ(GetSexName(7), "Unknown");
    EXPECT_EQ(ParseSexName("Male"), 1);
    EXPECT_EQ(ParseSexName("Female"), 2);
    EXPECT_EQ(ParseSexName("Unknown"), 0);
    EXPECT_EQ(ParseSexName("male"), 0);
    EXPECT_EQ(ParseSexName("Female "), 0);
}

// The text is compared whole, so a blank before or after it gives 0. The codes "cw", "sx", "bq"
// and "ss" give 0 because ParseCountry passes over their countries.
TEST(ExchangeNamesTest, ParsesCountriesByCodeOrName)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"de", 276}, {"DE", 276}, {"germany", 276}, {"GeRmAnY", 276}, {"Germany ", 0}, {" de", 0},
        {"Saint Martin", 663}, {"mf", 663}, {"Saint Martin (French Part)", 0},
        {"Curacao", 0}, {"cw", 0}, {"sx", 0}, {"bq", 0}, {"ss", 0}, {"South Sudan", 0},
        {"sd", 729}, {"Sudan", 729}, {"sr", 740}, {"Suriname", 740},
        {"an", 530}, {"Netherlands Antilles", 530}, {"us", 840}, {"", 0}, {"??", 0}, {"xx", 0},
    };
    for (const auto& [pszText, iCountry] : cases)
        EXPECT_EQ(ParseCountry(pszText), iCountry) << '"' << pszText << '"';
}

TEST(ExchangeNamesTest, AcceptsTwoHundredFortySixCountriesEachByCodeAndName)
{
    int iAccepted = 0;
    for (int32_t iValue = 1; iValue <= 999; ++iValue) {
        const auto country = static_cast<CVoipCommonTypes::ECountry>(iValue);
        if (!IsValidCountry(country))
            continue;
        // Countries that ParseCountry leaves out give 0 for their code and are not counted.
        if (ParseCountry(GetCountryIsoCode(country)) != iValue)
            continue;
        ++iAccepted;
        // ParseCountry knows 663 by a fixed name instead of the table's, so the table's name is
        // not expected to parse.
        if (iValue != 663) {
            EXPECT_EQ(ParseCountry(GetCountryName(country, "")), iValue) << iValue;
        }
    }
    EXPECT_EQ(iAccepted, 246);
}

TEST(ExchangeNamesTest, ParsesLanguagesByCodeOrName)
{
    // A code packs its first letter into the high byte: "en" is 0x65 * 256 + 0x6E = 0x656E. "he"
    // is not a known code, while the name "Hebrew" leads to "iw", 0x6977.
    const std::pair<const char*, uint32_t> cases[] = {
        {"en", 0x656E}, {"EN", 0x656E}, {"English", 0x656E}, {"ENGLISH", 0x656E},
        {"he", 0}, {"iw", 0x6977}, {"Hebrew", 0x6977}, {"Italiano", 0x6974},
        {"Klingon", 0}, {"", 0}, {"e", 0}, {"eng", 0}, {" en", 0},
    };
    for (const auto& [pszText, uiLanguage] : cases)
        EXPECT_EQ(ParseLanguage(pszText), uiLanguage) << '"' << pszText << '"';
}

TEST(ExchangeNamesTest, ALanguageWrittenByNameReadsBackUnchanged)
{
    // The range runs from "aa" to "zz" and also holds values whose low byte is no letter;
    // IsKnownLanguage sorts those out.
    for (uint32_t uiCode = 0x6161; uiCode <= 0x7A7A; ++uiCode)
        if (IsKnownLanguage(uiCode)) {
            EXPECT_EQ(ParseLanguage(GetLanguageName(uiCode, "")), uiCode) << std::hex << uiCode;
        }
}

} // namespace
} // namespace Zeq::Ng
