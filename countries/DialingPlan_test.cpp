/*
 * Checks the dialling plan lookup in three ways: exact results for selected countries, totals over
 * the whole table, and the values that are valid but have no plan. The totals catch a changed row
 * that the selected cases miss, so a deliberate change to the table means adjusting the counts as
 * well.
 */
#include "countries/DialingPlan.h"

#include "countries/Country.h"

#include <gtest/gtest.h>

#include <map>

namespace Zeq::Ng {
namespace {

using ECountry = CVoipCommonTypes::ECountry;

ECountry DialingPlanC(int value)
{
    return static_cast<ECountry>(value);
}

TEST(DialingPlanTest, PlanVectors)
{
    struct Case
    {
        int iCountry;
        const char* pszAccess;
        const char* pszTrunk;
        const char* pszCode;
        EDialingPlanKind eKind;
    };
    // The kind cannot be worked out from the strings. 380 and 208 both have an empty trunk prefix
    // but differ in kind, 428 has the trunk prefix "8" although its kind is
    // DialingPlanNoTrunkPrefix, and 663 and 581 have equal strings but different kinds. The last
    // two groups differ in their path: 531, 736 and -6 have a row that carries the defaults, while
    // 0 and 999 have no row.
    const Case cases[] = {
        {276, "00", "0", "49", DialingPlanStandard},
        {840, "011", "1", "1", DialingPlanStandard},
        {643, "810", "8", "7", DialingPlanStandard},
        {380, "00", "", "39", DialingPlanStandard},
        {208, "00", "", "45", DialingPlanNoTrunkPrefix},
        {428, "00", "8", "371", DialingPlanNoTrunkPrefix},
        {831, "00", "0", "44", DialingPlanShared},
        {663, "00", "0", "1", DialingPlanShared},
        {581, "00", "0", "1", DialingPlanStandard},
        {16, "011", "1", "1684", DialingPlanStandard},
        {239, "810", "8", "995", DialingPlanStandard},
        {268, "810", "8", "995", DialingPlanStandard},
        {516, "00", "0", "261", DialingPlanStandard},
        {652, "00", "0", "358", DialingPlanShared},
        {12, "00", "7", "213", DialingPlanStandard},
        {184, "00", "00", "682", DialingPlanStandard},
        {480, "020", "1", "230", DialingPlanStandard},
        {132, "0", "", "238", DialingPlanNoTrunkPrefix},
        {531, "00", "0", "", DialingPlanNone},
        {736, "00", "0", "", DialingPlanNone},
        {0, "00", "0", "", DialingPlanNone},
        {-6, "00", "0", "", DialingPlanNone},
        {999, "00", "0", "", DialingPlanNone},
    };
    for (const Case& c : cases) {
        // Earlier contents must never survive.
        std::string access = "stale", trunk = "stale", code = "stale";
        EXPECT_EQ(GetCountryDialingCodes(DialingPlanC(c.iCountry), access, trunk, code), c.eKind) << c.iCountry;
        EXPECT_EQ(access, c.pszAccess) << c.iCountry;
        EXPECT_EQ(trunk, c.pszTrunk) << c.iCountry;
        EXPECT_EQ(code, c.pszCode) << c.iCountry;
    }
}

// Counts the plans by kind, access prefix and trunk prefix. Each of the three maps adds up to the
// 247 rows with a plan.
TEST(DialingPlanTest, RowsAndTheSizesOfTheirExceptionLists)
{
    int iRows = 0;
    std::map<EDialingPlanKind, int> kinds;
    std::map<std::string, int> accessPrefixes, trunkPrefixes;
    for (int value = -20; value <= 1000; ++value) {
        std::string access, trunk, code;
        EDialingPlanKind eKind = GetCountryDialingCodes(DialingPlanC(value), access, trunk, code);
        // Holds without a plan too, where the access prefix is "00".
        EXPECT_FALSE(access.empty()) << value;
        if (eKind == DialingPlanNone) {
            EXPECT_TRUE(code.empty()) << value;
            continue;
        }
        ++iRows;
        EXPECT_TRUE(IsValidCountry(DialingPlanC(value))) << value;
        EXPECT_GE(code.size(), 1u) << value;
        // The longest codes include the area digits, such as "1684" for 16.
        EXPECT_LE(code.size(), 4u) << value;
        EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << value;
        ++kinds[eKind];
        ++accessPrefixes[access];
        ++trunkPrefixes[trunk];
    }
    // The 256 valid values less the nine without a plan that the next test lists.
    EXPECT_EQ(iRows, 247);
    EXPECT_EQ(kinds,
        (std::map<EDialingPlanKind, int> {
            {DialingPlanStandard, 187}, {DialingPlanNoTrunkPrefix, 54}, {DialingPlanShared, 6}}));
    // The count for "00" is what remains after 29 rows with "011", 9 with "810" and 8 with rarer
    // prefixes: 201.
    EXPECT_EQ(accessPrefixes,
        (std::map<std::string, int> {{"00", 247 - 29 - 9 - 8}, {"011", 29}, {"810", 9}, {"0", 2}, {"15", 1},
            {"119", 1}, {"000", 1}, {"020", 1}, {"05", 1}, {"19", 1}}));
    // Here "0" keeps 130 rows, and the final 6 taken off are the prefixes that occur once.
    EXPECT_EQ(trunkPrefixes,
        (std::map<std::string, int> {{"0", 247 - 71 - 27 - 13 - 6}, {"", 71}, {"1", 27}, {"8", 13}, {"7", 1},
            {"00", 1}, {"06", 1}, {"22", 1}, {"21", 1}, {"01", 1}}));
}

TEST(DialingPlanTest, CountriesWithoutAPlanAreStillValid)
{
    // Four countries and the five categories. They have rows, so they are valid even though the
    // lookup reports DialingPlanNone.
    for (int value : {531, 534, 535, 736, -14, -13, -12, -10, -6}) {
        std::string access, trunk, code;
        EXPECT_EQ(GetCountryDialingCodes(DialingPlanC(value), access, trunk, code), DialingPlanNone) << value;
        EXPECT_TRUE(IsValidCountry(DialingPlanC(value))) << value;
    }
}

} // namespace
} // namespace Zeq::Ng
