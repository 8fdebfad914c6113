/*
 * Checks the text helpers mainly through tables of inputs and expected results, with the edge
 * cases as rows of their own. The random functions are tested by length, character range and
 * repeatability after a fixed seed, not by exact texts. The shared generator is tested here too,
 * and a small fake supplies country names for the plan names.
 */
#include "util/StringHelpers.h"

#include "util/Random.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

TEST(StringHelpers, SplitKeepsTextOrderAndEmptyParts)
{
    struct TCase
    {
        CStringArray input;
        const char* pszSeparator;
        CStringArray expected;
    };
    const TCase cases[] = {
        {{"a;b;c"}, ";", {"a", "b", "c"}},
        {{"key=value", "plain"}, "=", {"key", "value", "plain"}},
        {{"a;;b"}, ";", {"a", "", "b"}},
        {{"a;"}, ";", {"a", ""}},
        {{"a<>b<>c", "d<>e"}, "<>", {"a", "b", "c", "d", "e"}},
        {{"none"}, ";", {"none"}},
        {{}, ";", {}},
    };
    for (const auto& c : cases) {
        // Splitting works in place, so each case gets a copy of its constant input.
        CStringArray list = c.input;
        SplitStringArray(list, c.pszSeparator);
        EXPECT_EQ(list, c.expected) << c.pszSeparator;
    }
}

TEST(StringHelpers, SplitStringAppendsThenSplitsTheWholeList)
{
    // "x=1" was in the list before the call and must come out split as well.
    CStringArray list {"x=1"};
    SplitString("y=2", "=", list);
    EXPECT_EQ(list, (CStringArray {"x", "1", "y", "2"}));
}

TEST(StringHelpers, JoinPutsSeparatorOnlyBetween)
{
    // The old content shows that joining replaces the output, even for an empty list.
    std::string sOut = "stale";
    JoinStringArray({}, ";", sOut);
    EXPECT_EQ(sOut, "");
    JoinStringArray({"a"}, ";", sOut);
    EXPECT_EQ(sOut, "a");
    // The empty middle element leaves two separators side by side.
    JoinStringArray({"a", "", "b"}, "&", sOut);
    EXPECT_EQ(sOut, "a&&b");
}

TEST(StringHelpers, IsAllDigits)
{
    EXPECT_TRUE(IsAllDigits(""));
    EXPECT_TRUE(IsAllDigits("000123"));
    EXPECT_FALSE(IsAllDigits("12a"));
    EXPECT_FALSE(IsAllDigits("1 2"));
    EXPECT_FALSE(IsAllDigits("-1"));
}

TEST(StringHelpers, ZeroPaddedNumbersAreAppendedAsPrintfWritesThem)
{
    struct TCase
    {
        uint32_t uiValue;
        int iWidth;
        const char* pszExpected;
    };
    // The rows cover a width smaller than the number, which must not cut digits, zero with width
    // 0, the largest 32-bit value, and padding beyond ten digits.
    const TCase cases[] = {
        {0, 2, "00"},
        {7, 2, "07"},
        {42, 2, "42"},
        {123, 2, "123"},
        {5, 4, "0005"},
        {2026, 4, "2026"},
        {0, 0, "0"},
        {9, 1, "9"},
        {4294967295u, 2, "4294967295"},
        {10, 12, "000000000010"},
    };
    for (const TCase& test : cases) {
        // The leading text must survive, which proves that the function appends.
        std::string sText = "at ";
        AppendZeroPadded(sText, test.uiValue, test.iWidth);
        EXPECT_EQ(sText, std::string("at ") + test.pszExpected) << test.uiValue << " in " << test.iWidth;
    }
}

TEST(StringHelpers, FoldsOnlyAsciiLetters)
{
    // '@' and '[' are the direct neighbours of 'A' and 'Z', so a range that is off by one would
    // show. The last two bytes form one UTF-8 character and must stay as they are.
    EXPECT_EQ(ToLowerAscii("AbZ@[\xC3\x9C"), "abz@[\xC3\x9C");
    struct Case
    {
        const char* pszA;
        const char* pszB;
        int iOrder;
    };
    // "_" sorts before "a" because letters fold to lower case; folded to upper case, 'A' would
    // come before '_'. The two UTF-8 texts differ in case only, yet compare by their bytes, 0x9C
    // before 0xBC.
    const Case cases[] = {{"Close", "cLOSE", 0}, {"a", "B", -1}, {"b", "A", 1}, {"ab", "AB c", -1},
        {"", "", 0}, {"\xC3\x9C", "\xC3\xBC", -1}, {"_", "a", -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(CompareIgnoringAsciiCase(c.pszA, c.pszB), c.iOrder) << c.pszA << " " << c.pszB;
        EXPECT_EQ(EqualsIgnoringAsciiCase(c.pszA, c.pszB), c.iOrder == 0) << c.pszA << " " << c.pszB;
    }
    EXPECT_TRUE(StartsWithIgnoringAsciiCase("FileVersion=2", "FILEVERSION="));
    EXPECT_FALSE(StartsWithIgnoringAsciiCase("FILE", "FILEVERSION="));
}

TEST(StringHelpers, WideConversionsRoundTrip)
{
    // The literal is split because a hex escape takes every hex digit that follows, and the 'e'
    // would become part of \x9F.
    const std::string sText = "Gr\xC3\xBC\xC3\x9F"
                              "e \xE2\x82\xAC \xF0\x9F\x98\x80";
    std::u16string sWide = AnsiToWide(sText);
    // The last character lies above U+FFFF: four bytes in UTF-8 and a surrogate pair in UTF-16, so
    // both forms are covered.
    EXPECT_EQ(sWide, u"Grüße € \U0001F600");
    EXPECT_EQ(WideToAnsi(sWide), sText);
}

TEST(StringHelpers, RandomLettersSkipZAndExcludedCharacters)
{
    // With a fixed seed, the checks for 'y' and 'A' at the end give the same result on each run.
    SeedRandom(7);
    EXPECT_EQ(MakeRandomLetters(0, "oOlLiI"), "");
    std::string sLetters = MakeRandomLetters(5000, "oOlLiI");
    ASSERT_EQ(sLetters.size(), 5000u);
    for (char c : sLetters) {
        EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'y')) << c;
        EXPECT_EQ(std::string("oOlLiI").find(c), std::string::npos) << c;
    }
    // Both ends of the range must turn up: 'A' from remainder 0 and 'y' from remainder 56.
    EXPECT_NE(sLetters.find('y'), std::string::npos);
    EXPECT_NE(sLetters.find('A'), std::string::npos);
}

TEST(StringHelpers, RandomLettersFollowTheSharedGenerator)
{
    SeedRandom(42);
    std::string sFirst = MakeRandomLetters(20, "");
    SeedRandom(42);
    EXPECT_EQ(MakeRandomLetters(20, ""), sFirst);
}

TEST(StringHelpers, RandomCodeUsesDigitsAndLetters)
{
    // The function seeds itself from the clock, so the text differs between runs and just its
    // length and character range can be checked.
    std::string sCode = MakeRandomCode(3000);
    ASSERT_EQ(sCode.size(), 3000u);
    for (char c : sCode)
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'y')) << c;
}

TEST(Random, StaysInFifteenBitsAndRepeatsAfterSeed)
{
    SeedRandom(1);
    int iFirst = NextRandom();
    int iMax = 0;
    for (int i = 0; i < 100000; ++i) {
        int iValue = NextRandom();
        ASSERT_GE(iValue, 0);
        ASSERT_LE(iValue, kRandomMax);
        iMax = std::max(iMax, iValue);
    }
    // A generator with fewer than 15 bits would stay at or below 16383 and fail here.
    EXPECT_GT(iMax, 32000);
    // After 100001 draws the same seed must lead back to the first value.
    SeedRandom(1);
    EXPECT_EQ(NextRandom(), iFirst);
}

// Knows one country, 276; the empty name for others drives the "Unknown" case.
class CFakeCountryNames : public ICountryNames
{
public:
    std::string GetCountryName(int iCountry) const override { return iCountry == 276 ? "Germany" : ""; }
};

TEST(StringHelpers, UnlimitedPlanNames)
{
    struct TCase
    {
        int iType;
        int iCountry;
        const char* pszName;
    };
    // Types 8 and 9 are "Unknown" by their table entries, 17 and -1 because they lie outside the
    // table. The country matters in the rows with type 0.
    const TCase cases[] = {
        {0, 0, "Unlimited Country"},
        {0, 276, "Unlimited Country {Germany}"},
        {0, 999, "Unlimited Country {Unknown}"},
        {1, 0, "Unlimited Europe"},
        {7, 0, "Unlimited Ocania"},
        {8, 0, "Unknown"},
        {9, 0, "Unknown"},
        {10, 0, "Europe"},
        {12, 0, "North-America"},
        {16, 0, "Ocania"},
        {17, 0, "Unknown"},
        {-1, 0, "Unknown"},
    };
    CFakeCountryNames names;
    for (const auto& c : cases)
        EXPECT_EQ(GetUnlimitedPlanName(c.iType, c.iCountry, names), c.pszName) << c.iType;
}

} // namespace
} // namespace Zeq::Ng
