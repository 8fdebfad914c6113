#include "countries/Country.h"

#include "countries/CountryTables.h"

#include <gtest/gtest.h>

#include <set>

namespace Zeq::Ng {
namespace {

using ECountry = CVoipCommonTypes::ECountry;

ECountry C(int value)
{
    return static_cast<ECountry>(value);
}

TEST(CountryTest, ValidValuesAreTheTableRowsIncludingTheCategories)
{
    std::set<int> valid;
    for (int value = -100; value <= 1100; ++value) {
        if (IsValidCountry(C(value)))
            valid.insert(value);
    }
    EXPECT_EQ(valid.size(), 256u);
    for (int category : {-14, -13, -12, -10, -6})
        EXPECT_TRUE(valid.contains(category)) << category;
    EXPECT_EQ(*valid.begin(), -14);
    EXPECT_EQ(*valid.rbegin(), 894);
    for (int value : {0, -1, -11, 1, 5, 895, 999})
        EXPECT_FALSE(valid.contains(value)) << value;
    // The rows and the lookup agree.
    std::set<int> rows;
    for (const TCountryRow& row : GetCountryRows())
        rows.insert(row.iValue);
    EXPECT_EQ(rows, valid);
}

TEST(CountryTest, EveryCountryHasAnAlphaTwoCodeAndNoCategoryHasOne)
{
    std::set<int> withCode;
    for (int value = -20; value <= 1000; ++value) {
        std::string code = GetCountryIsoCode(C(value));
        if (code == "??")
            continue;
        withCode.insert(value);
        ASSERT_EQ(code.size(), 2u) << value;
        EXPECT_TRUE(code[0] >= 'a' && code[0] <= 'z' && code[1] >= 'a' && code[1] <= 'z') << value;
        EXPECT_TRUE(IsValidCountry(C(value))) << value;
    }
    EXPECT_EQ(withCode.size(), 251u);
    EXPECT_EQ(*withCode.begin(), 4);
}

TEST(CountryTest, NamesAndCodesOfSelectedValues)
{
    struct Case
    {
        int iValue;
        const char* pszDefault;
        const char* pszName;
        const char* pszCode;
    };
    const Case cases[] = {
        {0, "Unknown", "Unknown", "??"},
        {276, "Unknown", "Germany", "de"},
        {840, "", "United States", "us"},
        {4, "", "Afghanistan", "af"},
        {-12, "", "SMS Spammers", "??"},
        {-14, "", "ARM-AC like carrier", "??"},
        {-6, "Unknown", "Blocked", "??"},
        {1, "Unknown", "Unknown", "??"},
        {5, "", "", "??"},
        {895, "x", "x", "??"},
        {-1, "invalid", "invalid", "??"},
        {729, "", "Sudan", "sd"},
        {736, "", "Sudan", "sd"},
        {728, "", "South Sudan", "ss"},
        {530, "", "Netherlands Antilles", "an"},
        {531, "", "Curacao", "cw"},
        {534, "", "Sint Maarten (Dutch Part)", "sx"},
        {535, "", "Bonaire, Sint Eustatius and Saba", "bq"},
        {384, "", "Cote DIvoire", "ci"},
        {275, "", "Palestina", "ps"},
        {498, "", "Moldavia", "md"},
        {334, "", "Heard Island and Mcdonald Islands", "hm"},
        {336, "", "Vatican City State (Holy See)", "va"},
        {826, "", "United Kingdom", "gb"},
        {894, "", "Zambia", "zm"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetCountryName(C(c.iValue), c.pszDefault), c.pszName) << c.iValue;
        EXPECT_EQ(GetCountryIsoCode(C(c.iValue)), c.pszCode) << c.iValue;
    }
}

TEST(CountryTest, EnumeratorsCarryTheNumericCodes)
{
    EXPECT_EQ(CVoipCommonTypes::Germany, 276);
    EXPECT_EQ(CVoipCommonTypes::Blocked, -6);
    EXPECT_EQ(CVoipCommonTypes::SudanWithdrawn, 736);
    EXPECT_EQ(sizeof(CVoipCommonTypes::ECountry), 4u);
}

} // namespace
} // namespace Zeq::Ng
