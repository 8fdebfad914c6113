/*
 * Checks CVersionNumber in three steps: reading and printing single texts, parsing again into an
 * object that already holds a version, and ordering. The first and last run over tables of cases,
 * whose messages name the case that failed. Expected numbers of -1 stand for parts that are unset.
 */
#include "util/VersionNumber.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

TEST(VersionNumber, ParseAndFormat)
{
    struct TCase
    {
        const char* pszText;
        bool bParsed;
        int parts[4];
        const char* pszFormatted;
    };
    // The accepted texts cover case, missing or extra white space, trailing text and a negative
    // number. "5.1.23" has neither "build" nor a fourth part, "5 .1 build 2" has a space before
    // the point, and 99999999999 does not fit an int.
    const TCase cases[] = {
        {"5.1 Build 23", true, {5, 1, 23, -1}, "5.01 build 023"},
        {"5.01 build 023", true, {5, 1, 23, -1}, "5.01 build 023"},
        {"5.1BUILD23", true, {5, 1, 23, -1}, "5.01 build 023"},
        {" 5. 1  build  23 beta", true, {5, 1, 23, -1}, "5.01 build 023"},
        {"5.1.23.4", true, {5, 1, 23, 4}, "5.1.23.4"},
        {"5.1.23.0", true, {5, 1, 23, 0}, "5.1.23.0"},
        {"-1.2.3.4", true, {-1, 2, 3, 4}, "-1.2.3.4"},
        {"5.1.23", false, {-1, -1, -1, -1}, nullptr},
        {"5 .1 build 2", false, {-1, -1, -1, -1}, nullptr},
        {"version 5", false, {-1, -1, -1, -1}, nullptr},
        {"99999999999.1.2.3", false, {-1, -1, -1, -1}, nullptr},
        {"", false, {-1, -1, -1, -1}, nullptr},
    };
    for (const auto& c : cases) {
        // A new object for each case, so after a failed parse the four numbers must still be the
        // initial -1.
        CVersionNumber number;
        EXPECT_EQ(number.Parse(c.pszText), c.bParsed) << c.pszText;
        EXPECT_EQ(number.GetMajor(), c.parts[0]) << c.pszText;
        EXPECT_EQ(number.GetMinor(), c.parts[1]) << c.pszText;
        EXPECT_EQ(number.GetBuild(), c.parts[2]) << c.pszText;
        EXPECT_EQ(number.GetRevision(), c.parts[3]) << c.pszText;
        // The rejected cases have no expected text, and printing is not checked for them.
        if (c.pszFormatted) {
            EXPECT_EQ(number.Format(), c.pszFormatted) << c.pszText;
        }
    }
}

TEST(VersionNumber, ThreePartParseClearsAnEarlierRevision)
{
    CVersionNumber number("5.1.23.4");
    ASSERT_TRUE(number.Parse("5.1 build 23"));
    EXPECT_EQ(number.GetRevision(), -1);
    EXPECT_EQ(number.Format(), "5.01 build 023");
    // A failed parse leaves the last good version in place, so the text printed next is unchanged.
    EXPECT_FALSE(number.Parse("garbage"));
    EXPECT_EQ(number.Format(), "5.01 build 023");
}

TEST(VersionNumber, OrdersPartByPartWithUnsetFirst)
{
    auto make = [](int a, int b, int c, int d) {
        CVersionNumber n;
        n.Set(a, b, c, d);
        return n;
    };
    struct TCase
    {
        CVersionNumber lower;
        CVersionNumber higher;
    };
    const TCase cases[] = {
        {make(5, 1, 23, -1), make(5, 1, 23, 0)},
        {make(5, 1, 99, 99), make(5, 2, 0, -1)},
        {make(-1, -1, -1, -1), make(0, 0, 0, 0)},
        {make(4, 9, 9, 9), make(5, 0, 0, 0)},
        {make(5, 1, 23, 4), make(5, 1, 24, -1)},
    };
    // All the comparison operators are tried on each pair, since they are generated from one
    // defaulted operator and must agree.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lower.Format() + " < " + c.higher.Format());
        EXPECT_TRUE(c.lower < c.higher);
        EXPECT_TRUE(c.higher > c.lower);
        EXPECT_TRUE(c.lower <= c.higher);
        EXPECT_TRUE(c.higher >= c.lower);
        EXPECT_TRUE(c.lower != c.higher);
        EXPECT_FALSE(c.lower == c.higher);
        EXPECT_FALSE(c.lower >= c.higher);
    }
    // Numbers set directly and numbers read from text must be equal, and "less or equal" must hold
    // for equal values too.
    EXPECT_TRUE(make(5, 1, 23, -1) == CVersionNumber("5.1 build 23"));
    EXPECT_TRUE(make(5, 1, 23, -1) <= CVersionNumber("5.1 build 23"));
}

} // namespace
} // namespace Zeq::Ng
