/*
 * Checks the skin value parsers against literal inputs, with no window or skin document involved.
 * The colour and position tests run tables of cases and preset their outputs to recognisable
 * values, so a case can also prove that an output was left alone. The remaining tests compare
 * single calls with the expected codes and flags.
 */
#include "ui/skin/SkinSyntax.h"

#include <gtest/gtest.h>

#include <string>

namespace Zeq::Ng {
namespace {

// Covers both notations, wrapping of out-of-range components and the ways a colour can be
// incomplete or wrongly separated.
TEST(SkinSyntaxTest, Colours)
{
    const struct
    {
        const char* pszText;
        bool bParsed;
        // For a failing case this is the preset 0x123456, because a failed parse must not touch
        // the caller's colour.
        Platform::COLORREF expected;
    } cases[] = {
        {"#FF0000", true, 0x0000FF},
        {"#00ff80", true, 0x80FF00},
        {"208,134,137", true, 0x8986D0},
        {"300,0,0", true, 44},
        {"-1,0,0", true, 0xFF},
        {"#GG0000", false, 0x123456},
        {"#FF00", false, 0x123456},
        {"#", false, 0x123456},
        {"1,2", false, 0x123456},
        {"1;2;3", false, 0x123456},
        {"", false, 0x123456},
        // Out of range: the number is capped, and its low 8 bits are 0.
        {"99999999999999999999,0,0", true, 0},
    };
    for (const auto& c : cases) {
        // Set afresh for each case, so a result cannot leak into the next one.
        Platform::COLORREF colour = 0x123456;
        EXPECT_EQ(ParseSkinColor(c.pszText, colour), c.bParsed) << c.pszText;
        EXPECT_EQ(colour, c.expected) << c.pszText;
    }
}

TEST(SkinSyntaxTest, Positions)
{
    const struct
    {
        const char* pszText;
        // The value 99 is no ESkinBase code; where it is expected, the text named no base and the
        // caller's base must survive.
        int32_t iBase;
        int32_t iValue;
    } cases[] = {
        {"B-125", SkinBaseBottom, -125},
        {"w", SkinBaseWidth, 0},
        {"W", SkinBaseWidth, 0},
        {"centerx", SkinBaseCenter, 0},
        {"Left+10", SkinBaseLeft, 10},
        {"H-20", SkinBaseHeight, -20},
        {"C-75", SkinBaseCenter, -75},
        {"t5", SkinBaseTop, 5},
        {"435", 99, 435},
        {"-5", 99, -5},
        {"x", 99, 0},
        {"", 99, 0},
        {"  -12x", 99, -12},
    };
    for (const auto& c : cases) {
        // The preset -1 differs from the 0 expected for text without a number, which shows that
        // the value is written even then.
        int32_t iValue = -1;
        int32_t iBase = 99;
        ParseSkinPosition(c.pszText, iValue, iBase);
        EXPECT_EQ(iBase, c.iBase) << c.pszText;
        EXPECT_EQ(iValue, c.iValue) << c.pszText;
    }
}

TEST(SkinSyntaxTest, FarEdgesBecomeSizesAndReplaceTheBase)
{
    int32_t iLeft = -1, iLeftBase = 0, iWidth = -1;
    ParseSkinPosition("C-75", iLeft, iLeftBase);
    // The edge 75 less the start -75 gives 150, and the base passed in is overwritten with that of
    // "C+75".
    ApplySkinFarEdge("C+75", iLeft, iLeftBase, iWidth);
    EXPECT_EQ(iWidth, 150);
    EXPECT_EQ(iLeftBase, SkinBaseCenter);

    // Before any left edge the start is -1: the size is right + 1.
    int32_t iTopBase = 0, iHeight = -1;
    // "40" names no base, so the start's base becomes absolute; the size is 40 - (-1) = 41.
    ApplySkinFarEdge("40", -1, iTopBase, iHeight);
    EXPECT_EQ(iHeight, 41);
    EXPECT_EQ(iTopBase, SkinBaseAbsolute);
}

TEST(SkinSyntaxTest, ElementKinds)
{
    EXPECT_EQ(SkinElementKind("View"), 9);
    EXPECT_EQ(SkinElementKind("menu"), 9);
    EXPECT_EQ(SkinElementKind("BUTTON"), 1);
    EXPECT_EQ(SkinElementKind("OfflineImage"), 22);
    EXPECT_EQ(SkinElementKind("CountryPrefixComboBox"), 23);
    EXPECT_EQ(SkinElementKind("check"), 25);
    EXPECT_EQ(SkinElementKind("TextBoxW"), 27);
    EXPECT_EQ(SkinElementKind("ctrl"), 0);
    EXPECT_EQ(SkinElementKind("skin"), -1);
    // The name an XML parser may report for a comment node must not be taken for an element kind.
    EXPECT_EQ(SkinElementKind("#comment"), -1);
    EXPECT_EQ(SkinListKind("contacts", false), 5);
    EXPECT_EQ(SkinListKind("activecalllist", false), 7);
    EXPECT_EQ(SkinListKind("calllist1", false), 8);
    EXPECT_EQ(SkinListKind("calllist1", true), 6);
}

TEST(SkinSyntaxTest, AnchorsLocationsBooleansFontSizesAndModes)
{
    EXPECT_EQ(ParseSkinAnchor("left,top,right"), kAnchorLeft | kAnchorTop | kAnchorRight);
    EXPECT_EQ(ParseSkinAnchor("bottom|centerx"), kAnchorBottom | kAnchorCenterX);
    // The words run together without a separator, and both are still found.
    EXPECT_EQ(ParseSkinAnchor("relativexrelativey"), kAnchorRelativeX | kAnchorRelativeY);
    EXPECT_EQ(ParseSkinAnchor("none"), 0U);

    // Covers the nine codes in both letter orders, then values that must give 0: unknown letters,
    // a wrong length, and two row letters without a column.
    const std::pair<const char*, int32_t> locations[] = {{"cc", 1}, {"lt", 2}, {"tl", 2}, {"ct", 3}, {"tc", 3},
        {"rt", 4}, {"tr", 4}, {"lc", 5}, {"cl", 5}, {"rc", 6}, {"cr", 6}, {"lb", 7}, {"bl", 7}, {"cb", 8},
        {"bc", 8}, {"rb", 9}, {"br", 9}, {"xx", 0}, {"l", 0}, {"ltc", 0}, {"tt", 0}};
    for (const auto& [pszValue, iCode] : locations)
        EXPECT_EQ(ParseSkinTextLocation(pszValue), iCode) << pszValue;

    EXPECT_TRUE(ParseSkinBool("YES"));
    EXPECT_TRUE(ParseSkinBool("True"));
    EXPECT_TRUE(ParseSkinBool("on"));
    EXPECT_FALSE(ParseSkinBool("1"));
    // The trailing blank makes the lengths differ, as values are not trimmed.
    EXPECT_FALSE(ParseSkinBool("yes "));

    EXPECT_EQ(ParseSkinFontSize("9"), -9);
    EXPECT_EQ(ParseSkinFontSize("-9"), -9);
    EXPECT_EQ(ParseSkinFontSize("abc"), 0);
    // The number is first clamped to 2147483647 and then negated, so it stops one short of the
    // 32-bit minimum.
    EXPECT_EQ(ParseSkinFontSize("99999999999"), -2147483647);

    EXPECT_EQ(ParseSkinBkMode("stretch"), kBkModeStretch);
    EXPECT_EQ(ParseSkinBkMode("tile mask"), kBkModeTile);
    EXPECT_EQ(ParseSkinBkMode("mask"), kBkModeMask);
    EXPECT_EQ(ParseSkinBkMode("plain"), 0U);
}

} // namespace
} // namespace Zeq::Ng
