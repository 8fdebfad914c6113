/*
 * Checks the two prefix tables and the lookups that read them. The shape tests come first because
 * the lookups rely on the order of the rows: table A is searched by halving and needs sorted
 * prefixes of which none begins another, while table B is scanned from the top and needs longer
 * prefixes first. After that, table A's lookup is compared with a plain scan, and a list of
 * numbers shows where the two tables agree and differ.
 */
#include "countries/NumberPrefix.h"

#include "countries/CountryTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace Zeq::Ng {
namespace {

using ECountry = CVoipCommonTypes::ECountry;

// Stands for "no prefix fits" in the expected values. It cannot clash with a real result, because
// CheckRowShape requires a country other than 0 in each row.
constexpr int kNone = 0;
// Put into the output before a lookup to show that a failed one leaves it alone.
constexpr ECountry kUntouched = static_cast<ECountry>(-99);

std::string PrefixOf(const TPrefixRow& row)
{
    return std::string(row.pszPrefix, row.uiLength);
}

std::map<size_t, int> LengthCounts(std::span<const TPrefixRow> rows)
{
    std::map<size_t, int> counts;
    for (const TPrefixRow& row : rows)
        ++counts[row.uiLength];
    return counts;
}

// The lookups build their views from the stored length and do not look for the terminator, so a
// wrong length would cut a prefix short or read past it.
void CheckRowShape(std::span<const TPrefixRow> rows)
{
    for (const TPrefixRow& row : rows) {
        EXPECT_EQ(std::strlen(row.pszPrefix), row.uiLength) << row.pszPrefix;
        EXPECT_EQ(PrefixOf(row).find_first_not_of("0123456789"), std::string::npos) << row.pszPrefix;
        EXPECT_NE(row.iCountry, 0) << row.pszPrefix;
    }
}

TEST(NumberPrefixTest, TableAIsSortedAndNoPrefixBeginsWithAnother)
{
    std::span<const TPrefixRow> rows = GetPrefixTableA();
    ASSERT_EQ(rows.size(), 820u);
    CheckRowShape(rows);
    // The counts by length add up to the 820 rows. The shortest prefix has two digits, so a single
    // digit never finds a country in this table.
    EXPECT_EQ(LengthCounts(rows), (std::map<size_t, int> {{2, 53}, {3, 167}, {4, 554}, {5, 41}, {6, 5}}));
    // In a sorted table a prefix that begins another would stand right before one of them.
    for (size_t i = 1; i < rows.size(); ++i) {
        // Strictly less, so a doubled prefix fails as well as a wrong order.
        EXPECT_LT(PrefixOf(rows[i - 1]), PrefixOf(rows[i]));
        EXPECT_FALSE(PrefixOf(rows[i]).starts_with(PrefixOf(rows[i - 1])))
            << rows[i].pszPrefix << " begins with " << rows[i - 1].pszPrefix;
    }
}

TEST(NumberPrefixTest, TableBTriesLongerPrefixesFirstAndKeepsItsTies)
{
    std::span<const TPrefixRow> rows = GetPrefixTableB();
    ASSERT_EQ(rows.size(), 403u);
    CheckRowShape(rows);
    EXPECT_EQ(
        LengthCounts(rows), (std::map<size_t, int> {{1, 3}, {2, 44}, {3, 181}, {4, 170}, {6, 4}, {7, 1}}));

    std::map<std::string, std::vector<int>> countriesByPrefix;
    for (size_t i = 0; i < rows.size(); ++i) {
        countriesByPrefix[PrefixOf(rows[i])].push_back(rows[i].iCountry);
        for (size_t j = 0; j < i; ++j) {
            // Compares each row with all rows before it. Only a longer prefix after its own
            // beginning is an error; equal prefixes pass here and are checked as ties below.
            EXPECT_FALSE(PrefixOf(rows[i]).size() > PrefixOf(rows[j]).size()
                && PrefixOf(rows[i]).starts_with(PrefixOf(rows[j])))
                << rows[j].pszPrefix << " stands before the longer " << rows[i].pszPrefix;
        }
    }
    // Doubled prefixes: the first row wins, the second is never reached.
    const std::map<std::string, std::vector<int>> expectedTies = {
        {"269", {174, 175}},
        {"672", {10, 574}},
        {"995", {268, 239}},
        {"7", {643, 398}},
        {"1242", {44, 44}},
        {"1246", {52, 52}},
        {"1264", {660, 660}},
        {"1268", {28, 28}},
        {"1284", {92, 92}},
        {"1340", {850, 850}},
        {"1345", {136, 136}},
        {"1441", {60, 60}},
        {"1473", {308, 308}},
    };
    std::map<std::string, std::vector<int>> ties;
    for (const auto& [prefix, countries] : countriesByPrefix) {
        // Keeps the prefixes that occur more than once, with their countries in table order, so
        // swapping two tied rows fails the comparison.
        if (countries.size() > 1)
            ties[prefix] = countries;
    }
    EXPECT_EQ(ties, expectedTies);
    for (const auto& [prefix, countries] : expectedTies) {
        ECountry country = kUntouched;
        // The digits after the prefix make a whole number of it. No longer prefix may fit that
        // number, so the first of the tied rows must decide.
        EXPECT_TRUE(GetCountryFromInternationalNumber(prefix + "123456", country));
        EXPECT_EQ(country, countries.front()) << prefix;
    }
}

// The lookup of table A searches; a plain scan of the rows is the reference.
TEST(NumberPrefixTest, TableALookupAgreesWithAScanOfItsRows)
{
    // Gathers numbers on and around each prefix, where a search is most likely to go wrong. For
    // "33" these are "33" itself, the shortened "3", the longer "3301234", "3341234", "3351234"
    // and "3391234", and the neighbour "3477".
    std::set<std::string> numbers;
    for (const TPrefixRow& row : GetPrefixTableA()) {
        std::string prefix = PrefixOf(row);
        numbers.insert(prefix);
        numbers.insert(prefix.substr(0, prefix.size() - 1));
        for (char digit : std::string("0459"))
            numbers.insert(prefix + digit + "1234");
        std::string next = prefix;
        // A final 9 becomes 0, so the changed prefix still consists of digits only.
        next.back() = next.back() == '9' ? '0' : static_cast<char>(next.back() + 1);
        numbers.insert(next + "77");
    }
    for (const std::string& number : numbers) {
        int expected = kNone;
        for (const TPrefixRow& row : GetPrefixTableA()) {
            if (number.starts_with(PrefixOf(row))) {
                expected = row.iCountry;
                // Stopping at the first fit is enough, since no prefix in this table begins with
                // another and so at most one row can fit.
                break;
            }
        }
        ECountry country = kUntouched;
        bool bFound = GetCountryFromNumberPrefix(number, country);
        EXPECT_EQ(bFound, expected != kNone) << number;
        EXPECT_EQ(bFound ? static_cast<int>(country) : kNone, expected) << number;
    }
}

TEST(NumberPrefixTest, CountryOfNumbers)
{
    struct Case
    {
        const char* pszNumber;
        int iTableA;
        int iTableB;
    };
    // The two tables answer differently on purpose of the test: "12" is too short for table A,
    // while table B already gives 840. "7712345" is 398 in table A, but in table B the first row
    // for "7" decides and gives 643. "2621234" fits only table B, and "6841234" only table A. The
    // last four rows show that a plus sign, leading zeros or a space are not skipped, so the
    // number must be cleaned beforehand.
    const Case cases[] = {
        {"", kNone, kNone},
        {"1", kNone, 840},
        {"11", kNone, 840},
        {"12", kNone, 840},
        {"12125551234", 840, 840},
        {"1210", 840, 840},
        {"7", kNone, 643},
        {"7712345", 398, 643},
        {"7703123", kNone, 643},
        {"7706123", kNone, 643},
        {"7708123", kNone, 643},
        {"7709123", kNone, 643},
        {"77611234", 643, 643},
        {"74951234567", 643, 643},
        {"33", 250, 250},
        {"331234567", 250, 250},
        {"49301234567", 276, 276},
        {"972591234", 275, 376},
        {"97211234", 376, 376},
        {"441624123456", 826, 833},
        {"61891621234", 36, 166},
        {"61912345", 36, 36},
        {"672312345", 574, 10},
        {"67212123", 10, 10},
        {"2691234", 174, 174},
        {"262269123", 175, 638},
        {"2621234", kNone, 638},
        {"16041234567", 124, 840},
        {"12491234567", 124, 840},
        {"18491234567", 214, 840},
        {"18091234567", 214, 214},
        {"16841234567", 16, 16},
        {"6841234", 16, kNone},
        {"6931234", kNone, 612},
        {"2111234", kNone, 728},
        {"2491234", 729, 736},
        {"17671234567", 212, 212},
        {"+4930", kNone, kNone},
        {"004930", kNone, kNone},
        {"04930", kNone, kNone},
        {" 4930", kNone, kNone},
    };
    for (const Case& c : cases) {
        ECountry country = kUntouched;
        EXPECT_EQ(GetCountryFromNumberPrefix(c.pszNumber, country), c.iTableA != kNone) << c.pszNumber;
        EXPECT_EQ(country, c.iTableA != kNone ? c.iTableA : kUntouched) << c.pszNumber;
        // Reset so that the result of the first lookup cannot pass for that of the second.
        country = kUntouched;
        EXPECT_EQ(GetCountryFromInternationalNumber(c.pszNumber, country), c.iTableB != kNone) << c.pszNumber;
        EXPECT_EQ(country, c.iTableB != kNone ? c.iTableB : kUntouched) << c.pszNumber;
    }
}

} // namespace
} // namespace Zeq::Ng
