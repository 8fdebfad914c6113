/*
 * Checks LayOutText against a table of inputs and expected results, with a fake device context as
 * the measure. Each row gives a text, a rectangle and DT_ flags; one loop lays it out, compares
 * the bounds, then copies the lines into TLine values and compares those as a whole. Character
 * widths are fixed, so expected numbers follow from counting characters times 8 and lines times
 * 16.
 */
#include "platform/ui/TextLayout.h"

#include <gtest/gtest.h>

#include "platform/ui/FakeDc.h"

namespace Zeq::Platform {
namespace {

// What is compared for each line. The width is left out, so it is checked only through the bounds,
// where the widest line counts, and through a centred or right-aligned x.
struct TLine
{
    std::u32string sText;
    int32_t x;
    int32_t y;
    int32_t iPrefixIndex;
    // Lets EXPECT_EQ compare whole vectors, so a missing or extra line fails too.
    bool operator==(const TLine&) const = default;
};

struct TCase
{
    // Goes into the failure message, as the rows share one test.
    const char* pszName;
    const char* pszText;
    RECT rect;
    UINT uiFormat;
    // The expected right and bottom come from the size of the text, not from rect.
    RECT bounds;
    std::vector<TLine> lines;
};

// Height 16 on the fake DC: characters 8 wide, lines 16 high, tab stops every 64.
TEST(TextLayoutTest, RectanglesAndLinesOfTheFormats)
{
    const RECT kBox {0, 0, 200, 100};
    // Seven characters take 56 and fit, eight take 64 and do not.
    const RECT kNarrow {0, 0, 60, 100};
    const std::vector<TCase> cases = {
        {"calcrect single line", "Hello", kBox, DT_CALCRECT | DT_SINGLELINE, {0, 0, 40, 16},
            {{U"Hello", 0, 0, -1}}},
        {"word wrap at 60", "one two three four", kNarrow, DT_CALCRECT | DT_WORDBREAK, {0, 0, 56, 48},
            {{U"one two", 0, 0, -1}, {U"three", 0, 16, -1}, {U"four", 0, 32, -1}}},
        {"a word wider than the box stands alone", "abcdefghij x", kNarrow, DT_WORDBREAK, {0, 0, 80, 32},
            {{U"abcdefghij", 0, 0, -1}, {U"x", 0, 16, -1}}},
        {"end ellipsis", "abcdefghij", kNarrow, DT_SINGLELINE | DT_END_ELLIPSIS, {0, 0, 56, 16},
            {{U"abcd...", 0, 0, -1}}},
        {"measuring one line ignores the ellipsis", "abcdefghij", kNarrow,
            DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS, {0, 0, 80, 16}, {{U"abcdefghij", 0, 0, -1}}},
        {"path ellipsis keeps the file name", "/usr/share/a.txt", RECT {0, 0, 104, 16},
            DT_SINGLELINE | DT_PATH_ELLIPSIS, {0, 0, 104, 16}, {{U"/usr.../a.txt", 0, 0, -1}}},
        {"fits: no ellipsis", "abc", kNarrow, DT_SINGLELINE | DT_END_ELLIPSIS, {0, 0, 24, 16},
            {{U"abc", 0, 0, -1}}},
        {"vcenter", "Hello", kBox, DT_SINGLELINE | DT_VCENTER, {0, 0, 40, 16}, {{U"Hello", 0, 42, -1}}},
        {"center", "Hello", kBox, DT_SINGLELINE | DT_CENTER, {0, 0, 40, 16}, {{U"Hello", 80, 0, -1}}},
        {"right", "Hello", kBox, DT_SINGLELINE | DT_RIGHT, {0, 0, 40, 16}, {{U"Hello", 160, 0, -1}}},
        {"bottom", "Hello", kBox, DT_SINGLELINE | DT_BOTTOM, {0, 0, 40, 16}, {{U"Hello", 0, 84, -1}}},
        {"bottom without single line is top", "Hello", kBox, DT_BOTTOM, {0, 0, 40, 16},
            {{U"Hello", 0, 0, -1}}},
        {"expand tabs", "a\tb", kBox, DT_CALCRECT | DT_EXPANDTABS, {0, 0, 72, 16}, {{U"a\tb", 0, 0, -1}}},
        {"prefix", "&File", kBox, DT_SINGLELINE, {0, 0, 32, 16}, {{U"File", 0, 0, 0}}},
        {"double ampersand", "Save && Quit", kBox, DT_SINGLELINE, {0, 0, 88, 16},
            {{U"Save & Quit", 0, 0, -1}}},
        {"no prefix", "&File", kBox, DT_SINGLELINE | DT_NOPREFIX, {0, 0, 40, 16}, {{U"&File", 0, 0, -1}}},
        {"line breaks", "ab\r\ncde\nf", RECT {10, 20, 200, 100}, 0, {10, 20, 34, 68},
            {{U"ab", 10, 20, -1}, {U"cde", 10, 36, -1}, {U"f", 10, 52, -1}}},
        {"single line drops breaks", "ab\ncd", kBox, DT_SINGLELINE, {0, 0, 32, 16}, {{U"abcd", 0, 0, -1}}},
        {"utf-8", "\xC3\xA9t\xC3\xA9", kBox, DT_SINGLELINE, {0, 0, 24, 16}, {{U"\u00E9t\u00E9", 0, 0, -1}}},
    };
    // The fake DC's font: characters half the pixel height wide.
    const CFakeDcBackend fake(16);
    const ITextMeasure& measure = fake.Measure();
    for (const TCase& test : cases) {
        const TTextLayout layout = LayOutText(measure, test.pszText, test.rect, test.uiFormat);
        // EXPECT rather than ASSERT, so that a failing row does not stop the rows after it.
        EXPECT_EQ(layout.bounds, test.bounds) << test.pszName;
        std::vector<TLine> lines;
        for (const TTextLine& line : layout.lines)
            lines.push_back({line.sText, line.x, line.y, line.iPrefixIndex});
        EXPECT_EQ(lines, test.lines) << test.pszName;
    }
}

} // namespace
} // namespace Zeq::Platform
