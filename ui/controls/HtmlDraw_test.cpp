/*
 * Checks the rich-text renderer against exact boxes from a fake device, against a slow reference
 * search in a proportional font, and against a stored picture of a pop-up. The fixture joins a
 * counting backend, a DC, one CHtmlDraw and a shell opener that records targets and opens nothing.
 * A test draws a text, then reads the resulting parts, the device's log or the recorded targets.
 * Log, layout and targets last as long as the fixture, so later draws in one test build on the
 * earlier ones.
 */
#include "ui/controls/HtmlDraw.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QWidget>

#include "platform/TestFolder.h"
#include "platform/ui/FakeDc.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/FakeScreen.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// The fake DC's font with 16-pixel lines and 8-pixel characters, whose
// measuring calls are counted.
class CCountingBackend : public CFakeDcBackend
{
public:
    // 16 is the line height; a character is then half as wide, 8 pixels, which is the unit behind
    // the expected boxes below.
    CCountingBackend()
        : CFakeDcBackend(16)
    {
        // The qualified call reaches the base class's measure. An unqualified one would return
        // m_counter itself, and TextWidth would then call itself without end.
        m_counter.pInner = &CFakeDcBackend::Measure();
    }
    const Platform::ITextMeasure& Measure() const override { return m_counter; }
    size_t Calls() const { return m_counter.uiCalls; }

private:
    struct TCounter : Platform::ITextMeasure
    {
        int32_t TextWidth(std::u32string_view sText) const override
        {
            // Width queries are the cost that a stored layout saves, so they are counted; the two
            // font-wide values below are passed on uncounted.
            ++uiCalls;
            return pInner->TextWidth(sText);
        }
        int32_t LineHeight() const override { return pInner->LineHeight(); }
        int32_t AverageCharWidth() const override { return pInner->AverageCharWidth(); }
        const Platform::ITextMeasure* pInner = nullptr;
        // Mutable because the interface's TextWidth is const.
        mutable size_t uiCalls = 0;
    };
    TCounter m_counter;
};

// A negative lfHeight asks for a character height, so -16 gives 16-pixel lines here and -20 gives
// 20-pixel lines with 10-pixel characters.
LOGFONT TestFont(LONG lfHeight = -16)
{
    LOGFONT font;
    font.lfHeight = lfHeight;
    std::snprintf(font.lfFaceName, LF_FACESIZE, "Test");
    return font;
}

// One part as flags, colour and size, text, and a link's address.
std::string Describe(const CHtmlDraw::TPart& part)
{
    // The flags come in the fixed order B, I, U, L, N, C, S, which the expected strings must
    // follow. An automatic link on a new line would start with "ULNC0000FF|".
    std::string s;
    s += part.bBold ? "B" : "";
    s += part.bItalic ? "I" : "";
    s += part.bUnderline ? "U" : "";
    s += part.bLink ? "L" : "";
    s += part.bLineBreak ? "N" : "";
    s += part.bColor ? "C" + part.strColor : "";
    s += part.bSize ? "S" + part.strSize : "";
    s += "|" + part.strText;
    if (part.bLink)
        s += "->" + part.strUrl;
    return s;
}

// Left, top, right, bottom: a line of nine characters at the origin reads "0,0,72,16".
std::string Describe(const RECT& rect)
{
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) + ","
        + std::to_string(rect.bottom);
}

class HtmlDrawTest : public ::testing::Test
{
protected:
    HtmlDrawTest()
    {
        const LOGFONT font = TestFont();
        m_html.SetLogFont(&font);
        // The opener answers true for whatever reaches it, so a false result in a test means that
        // the target was refused before it got here.
        SetShellOpener([this](const std::string& sTarget, std::string&) {
            m_opened.push_back(sTarget);
            return true;
        });
    }
    // The installed opener holds this fixture's address, so it must be replaced before the fixture
    // goes.
    ~HtmlDrawTest() override { SetShellOpener({}); }

    // The rectangle is taken by value: DrawHtml may move or resize it, and that change is lost
    // here. Tests that check the rectangle call DrawHtml themselves.
    std::vector<std::string> Draw(std::string_view sText, RECT rect = {0, 0, 1000, 1000}, UINT uiFormat = 0)
    {
        m_html.DrawHtml(m_dc, sText, &rect, uiFormat);
        std::vector<std::string> parts;
        for (const CHtmlDraw::TPart& part : m_html.GetParts())
            parts.push_back(Describe(part));
        return parts;
    }
    // Boxes are those of the last DrawHtml call, after wrapping, so one run of the source text can
    // show up as several entries.
    std::vector<std::string> Boxes()
    {
        std::vector<std::string> boxes;
        for (const CHtmlDraw::TPart& part : m_html.GetParts())
            boxes.push_back(part.strText + "@" + Describe(part.rcPart) + (part.bVisible ? "" : " hidden"));
        return boxes;
    }
    // Picks the text output from the log, which is not emptied between draws; the counts therefore
    // add up over a whole test.
    std::vector<std::string> TextLines() const
    {
        std::vector<std::string> lines;
        for (const std::string& sLine : m_backend.Log())
            if (sLine.rfind("Text ", 0) == 0)
                lines.push_back(sLine);
        return lines;
    }

    // The DC refers to the backend, so the backend is declared first and destroyed last.
    CCountingBackend m_backend;
    CDC m_dc {m_backend};
    CHtmlDraw m_html;
    std::vector<std::string> m_opened;
};

TEST_F(HtmlDrawTest, ParsesTheTagTable)
{
    using TParts = std::vector<std::string>;
    // At 8 pixels a character these texts stay far below the default width of 1000, so the lists
    // show the parser's parts without any wrapping. Three rules are easy to miss: a quoted HREF
    // keeps its quotes in the stored address, a break at the very end adds no part, and entities
    // are decoded once, so "&amp;lt;" becomes "&lt;" and not "<".
    const struct
    {
        const char* pszText;
        TParts parts;
    } cases[] = {
        {"<B>a</B> <I>b</I>", {"B|a", "| ", "I|b"}},
        {"<B>a <I>b</I></B>", {"B|a ", "BI|b"}},
        {"<u>lower</u> case", {"U|lower", "| case"}},
        {"see HTTP://x.y/z more", {"|see ", "ULC0000FF|HTTP://x.y/z->HTTP://x.y/z", "| more"}},
        {"end http://x.y", {"|end ", "ULC0000FF|http://x.y->http://x.y"}},
        {"<A HREF=\"u\">t</A> after", {"ULC0000FF|t->\"u\"", "| after"}},
        {"<FONT COLOR=\"#FF0000\" SIZE=14>w</FONT> v", {"CFF0000S14|w", "| v"}},
        {"<FONT SIZE=9 COLOR=\"#00FF00\">w</FONT>", {"C00FF00S9|w"}},
        {"<FONT FACE=x>w</FONT>", {"|FACE=x>w</FONT>"}},
        {"a<br>", {"|a"}},
        {"a<br>b", {"|a", "N|b"}},
        {"a\r\nb", {"|a", "N|b"}},
        {"a\rb", {"|a", "N|b"}},
        {"a\nb", {"|a", "N|b"}},
        {"a<br><br>b", {"|a", "N|", "N|b"}},
        {"fish & chips", {"|fish & chips"}},
        {"a </B>", {"|a </B>"}},
        {"&lt;B&gt;x&amp;&quot;&amp;lt;", {"|<B>x&\"&lt;"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Draw(c.pszText), c.parts) << c.pszText;
}

TEST_F(HtmlDrawTest, EscapedOutsideTextShowsAsWritten)
{
    const std::string sOutside = "<B>\"Tom & Jerry\"</B> <A HREF=javascript:x>";
    EXPECT_EQ(CHtmlDraw::Escape(sOutside),
        "&lt;B&gt;&quot;Tom &amp; Jerry&quot;&lt;/B&gt; &lt;A HREF=javascript:x&gt;");
    EXPECT_EQ(Draw("<I>" + CHtmlDraw::Escape(sOutside) + "</I>"), std::vector<std::string> {"I|" + sOutside});
    // "http://" in any case gets a word joiner after "http"; a part of it does not.
    EXPECT_EQ(CHtmlDraw::Escape("Http://a hTTP:/ x<http://"),
        "Http\xE2\x81\xA0://a hTTP:/ x&lt;http\xE2\x81\xA0://");
}

TEST_F(HtmlDrawTest, WrapsAtSpacesAndBreaksLongWords)
{
    // 100 pixels hold 12 characters (96). The whole text needs 19, so the line ends at the last
    // space that fits, after nine characters (72), and that space is dropped.
    Draw("aaaa bbbb cccc dddd", {0, 0, 100, 200});
    EXPECT_EQ(Boxes(), (std::vector<std::string> {"aaaa bbbb@0,0,72,16", "cccc dddd@0,16,72,32"}));

    // No head fits after "xxxx", but "aaaaaaaaaa" fits a line of its own:
    // it goes first on the next line, the rest follows it there.
    Draw("xxxx<B>aaaaaaaaaa bb</B>", {0, 0, 100, 200});
    // After "xxxx" 68 pixels are left, too few for the 80 of the bold word. On the next line it
    // ends at 80, and "bb" still fits up to 96.
    EXPECT_EQ(Boxes(),
        (std::vector<std::string> {"xxxx@0,0,32,16", "aaaaaaaaaa@0,16,80,32", "bb@80,16,96,32"}));

    // A word longer than a line has no better place to go, so it is cut after 12 characters and
    // the other three follow below.
    Draw("abcdefghijklmno", {0, 0, 100, 200});
    EXPECT_EQ(Boxes(), (std::vector<std::string> {"abcdefghijkl@0,0,96,16", "mno@0,16,24,32"}));

    // A word that fits a line moves to the next one whole.
    Draw("abcdef <B>ghijklmnop</B>", {0, 0, 100, 200});
    // "abcdef " takes 56 pixels and leaves 44; the next word needs 80, which an empty line of 100
    // can hold.
    EXPECT_EQ(Boxes(), (std::vector<std::string> {"abcdef @0,0,56,16", "ghijklmnop@0,16,80,32"}));

    // Parts below the rectangle are not drawn.
    Draw("aaaa bbbb cccc", {0, 0, 40, 20});
    // The bottom edge at 20 cuts the second box to 16..20. The third line would start at 32, so
    // its box shrinks to nothing at the edge and the part is marked hidden.
    EXPECT_EQ(Boxes(),
        (std::vector<std::string> {"aaaa@0,0,32,16", "bbbb@0,16,32,20", "cccc@0,20,32,20 hidden"}));
}

TEST_F(HtmlDrawTest, ALongWordTakesMemoryInProportionToItsLength)
{
    // 12 characters a line; each head kept the capacity of the whole rest.
    const std::string sWord(6000, 'w');
    Draw(sWord + " and words", {0, 0, 100, 100000}, DT_CALCRECT);
    std::string sJoined;
    size_t uiCapacity = 0;
    for (const CHtmlDraw::TPart& part : m_html.GetParts()) {
        sJoined += part.strText;
        uiCapacity += part.strText.capacity();
    }
    // The space at the break belongs to no part, so it is missing from the joined text.
    EXPECT_EQ(sJoined, sWord + "and words");
    // 6000 characters at 12 a line make 500 heads, and "and words" is the one part after them.
    EXPECT_EQ(m_html.GetParts().size(), 6000u / 12 + 1);
    // If heads kept the capacity of the rest they were cut from, the sum would be 6000 + 5988 +
    // ... + 12, about 1.5 million bytes; the limit here is 18000.
    EXPECT_LE(uiCapacity, 3 * sWord.size());
}

TEST_F(HtmlDrawTest, ARectangleNarrowerThanACharacterTakesOnePerLine)
{
    // Even one character (8 pixels) is wider than the rectangle. A line still takes one, so the
    // layout moves forward, and the box is cut to the width of 1.
    Draw("abc <B>de</B>", {0, 0, 1, 1000});
    // The space after "c" leaves an empty rest.
    EXPECT_EQ(Boxes(), (std::vector<std::string> {"a@0,0,1,16", "b@0,16,1,32", "c@0,32,1,48", "@0,48,0,64",
                           "d@0,48,1,64", "e@0,64,1,80"}));
}

TEST_F(HtmlDrawTest, ItalicAllowanceShiftsLaterPartsOnlyWhenDrawing)
{
    Draw("<I>ab</I>cd", {0, 0, 200, 100});
    // Two characters take 16 pixels and the italic part gets 8 more when drawn, so "cd" starts at
    // 24.
    EXPECT_EQ(Boxes(), (std::vector<std::string> {"ab@0,0,24,16", "cd@24,0,40,16"}));

    RECT rect {0, 0, 200, 100};
    m_html.DrawHtml(m_dc, "<I>ab</I>cd", &rect, DT_CALCRECT);
    EXPECT_EQ(Boxes(), (std::vector<std::string> {"ab@0,0,16,16", "cd@16,0,32,16"}));
    // Measuring leaves the italic allowance out: 32 pixels of text plus the 2 that a measured
    // width gets on top.
    EXPECT_EQ(Describe(rect), "0,0,34,16");
}

TEST_F(HtmlDrawTest, MeasuresWithoutDrawing)
{
    RECT rect {10, 20, 500, 500};
    m_html.DrawHtml(m_dc, "hello", &rect, DT_CALCRECT);
    // Five characters are 40 pixels, plus 2, from the left edge at 10: 52. One 16-pixel line below
    // 20 ends at 36.
    EXPECT_EQ(Describe(rect), "10,20,52,36");
    EXPECT_TRUE(TextLines().empty());

    rect = {10, 20, 60, 500};
    m_html.DrawHtml(m_dc, "aaaa bbbb", &rect, DT_CALCRECT);
    // 72 pixels of text do not fit the width of 50, so it wraps. The right edge then stays at 60
    // although both lines are only 32 wide, and two lines end at 20 + 32.
    EXPECT_EQ(Describe(rect), "10,20,60,52") << "two lines, the widest not narrower";

    rect = {0, 0, 40, 500};
    m_html.DrawHtml(m_dc, "aaaa bbbb", &rect, DT_CALCRECT | DT_SINGLELINE);
    // With DT_SINGLELINE the text does not wrap: the height stays at one line and the width at the
    // 40 given.
    EXPECT_EQ(Describe(rect), "0,0,40,16");
}

TEST_F(HtmlDrawTest, SingleLineCutsWithAnEllipsisOnEveryPaint)
{
    Draw("short<br>next line", {0, 0, 200, 100}, DT_SINGLELINE);
    // A break ends the visible text in single-line mode. What follows stays in the part list, but
    // hidden and with an empty box.
    EXPECT_EQ(Boxes(), (std::vector<std::string> {"short@0,0,40,16", "next line@0,0,0,0 hidden"}));
    EXPECT_EQ(TextLines().size(), 1u);

    m_backend.Note("second");
    Draw("aaaa bbbb cccc<B>zz</B>", {0, 0, 60, 100}, DT_SINGLELINE);
    const std::vector<std::string> first = TextLines();
    ASSERT_EQ(first.size(), 2u) << "short, then the cut part only";
    EXPECT_NE(first[1].find("..."), std::string::npos) << first[1];
    // The stored part keeps its full text; only its box is cut to 60. The ellipsis is made when
    // the part is drawn.
    EXPECT_EQ(Boxes(), (std::vector<std::string> {"aaaa bbbb cccc@0,0,60,16", "zz@0,0,0,0 hidden"}));
    for (int i = 0; i < 2; ++i)
        Draw("aaaa bbbb cccc<B>zz</B>", {0, 0, 60, 100}, DT_SINGLELINE);
    const std::vector<std::string> later = TextLines();
    // Two lines from before and one for each repaint. A repaint that drew from already shortened
    // text, or showed the hidden part, would fail here or in the comparisons below.
    ASSERT_EQ(later.size(), 4u);
    EXPECT_EQ(later[2], first[1]);
    EXPECT_EQ(later[3], first[1]);
}

TEST_F(HtmlDrawTest, AlignmentMovesTheCallersRectangle)
{
    const struct
    {
        UINT uiFormat;
        // "abc" is 24 by 16 pixels. Vertical centring gives (100 - 16) / 2 = 42 and the bottom 100
        // - 16 = 84. Horizontal centring counts the 2 extra pixels of a measured width: (200 - 26)
        // / 2 = 87. Right and bottom stay where they were, and with both centring flags only the
        // top moves.
        const char* pszRect;
    } cases[] = {{DT_VCENTER, "0,42,200,100"}, {DT_CENTER, "87,0,200,100"}, {DT_BOTTOM, "0,84,200,100"},
        {DT_VCENTER | DT_CENTER, "0,42,200,100"}, {0, "0,0,200,100"}};
    for (const auto& c : cases) {
        RECT rect {0, 0, 200, 100};
        m_html.DrawHtml(m_dc, "abc", &rect, c.uiFormat);
        EXPECT_EQ(Describe(rect), c.pszRect) << c.uiFormat;
        // Compares the first digit of the left edges, 8 for the centred case and 0 otherwise, to
        // see that the parts moved with the rectangle.
        EXPECT_EQ(Describe(m_html.GetParts()[0].rcPart).substr(0, 1), std::string(c.pszRect).substr(0, 1));
    }
}

TEST_F(HtmlDrawTest, RepaintsFromTheStoredLayout)
{
    const RECT rect {0, 0, 100, 100};
    Draw("<B>one</B> two three four", rect);
    EXPECT_GT(m_backend.Calls(), 0u);
    const std::vector<std::string> firstPaint = TextLines();

    // What drawing the stored boxes alone measures.
    size_t uiBefore = m_backend.Calls();
    for (const CHtmlDraw::TPart& part : m_html.GetParts()) {
        RECT box = part.rcPart;
        // A DC of its own on the same backend: its output lands in the same log and its measuring
        // in the same counter.
        CDC replay(m_backend);
        replay.DrawText(part.strText, &box, DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    }
    const size_t uiDrawingAlone = m_backend.Calls() - uiBefore;
    m_backend.Note("repaint");

    uiBefore = m_backend.Calls();
    Draw("<B>one</B> two three four", rect);
    EXPECT_EQ(m_backend.Calls() - uiBefore, uiDrawingAlone) << "the same rectangle and text measure nothing more";
    const std::vector<std::string> allPaints = TextLines();
    // Three groups of equal size: the first paint, the replay above and the repaint. The
    // comparison below therefore starts at twice the size of the first.
    ASSERT_EQ(allPaints.size(), 3 * firstPaint.size());
    EXPECT_TRUE(std::equal(firstPaint.begin(), firstPaint.end(), allPaints.begin() + 2 * firstPaint.size()));

    uiBefore = m_backend.Calls();
    // After the 24 pixels of "one" the old width left 76, too few for " two three" (80); the new
    // one leaves 96. The breaks move, so the old layout must not be reused.
    Draw("<B>one</B> two three four", {0, 0, 120, 100});
    EXPECT_GT(m_backend.Calls(), uiBefore) << "another rectangle";

    uiBefore = m_backend.Calls();
    Draw("<B>one</B> two three four", {0, 0, 120, 100});
    EXPECT_EQ(m_backend.Calls() - uiBefore, uiDrawingAlone) << "the same parts, the same boxes";
    uiBefore = m_backend.Calls();
    const LOGFONT larger = TestFont(-20);
    m_html.SetLogFont(&larger);
    Draw("<B>one</B> two three four", {0, 0, 120, 100});
    EXPECT_GT(m_backend.Calls(), uiBefore) << "another base font";
    // At height 20 a character is 10 pixels wide, so "one" takes 30. The old boxes would still
    // show 24 by 16.
    EXPECT_EQ(Describe(m_html.GetParts()[0].rcPart), "0,0,30,20");
}

TEST_F(HtmlDrawTest, FontTagsSetColourAndHeight)
{
    Draw("<FONT COLOR=\"#FF0000\" SIZE=14>w</FONT> v", {0, 0, 200, 100});
    // SIZE=14 is a pixel height here: the character becomes 7 wide and 14 high, and the text after
    // the end tag returns to 8 by 16.
    EXPECT_EQ(Boxes(), (std::vector<std::string> {"w@0,0,7,14", " v@7,0,23,16"}));
    const std::vector<std::string> lines = TextLines();
    ASSERT_EQ(lines.size(), 2u);
    // The log prints the COLORREF value, whose lowest byte is red, so the tag's FF0000 appears as
    // 0000FF.
    EXPECT_NE(lines[0].find("#0000FF w"), std::string::npos) << lines[0];
    // The second space after the colour is the part's own leading one.
    EXPECT_NE(lines[1].find("#000000  v"), std::string::npos) << lines[1];
}

TEST_F(HtmlDrawTest, HitTestsAnswerFromTheLastDrawing)
{
    // "see " covers 0..32 and the 12 characters of the address 32..128, so x = 40 is on the link
    // and x = 10 before it.
    const POINT onLink {40, 5};
    EXPECT_FALSE(m_html.HitTestLink(&onLink, nullptr)) << "nothing drawn yet";

    Draw("see HTTP://x.y/z more", {0, 0, 400, 100});
    std::string sUrl;
    EXPECT_TRUE(m_html.HitTestLink(&onLink, &sUrl));
    EXPECT_EQ(sUrl, "HTTP://x.y/z");
    const POINT beforeLink {10, 5};
    EXPECT_FALSE(m_html.HitTestLink(&beforeLink, nullptr));
    // The line is 16 pixels high, so y = 20 is inside the rectangle but under the text.
    const POINT below {40, 20};
    EXPECT_FALSE(m_html.HitTestLink(&below, nullptr));

    RECT rect {0, 0, 400, 100};
    m_html.DrawHtml(m_dc, "see HTTP://x.y/z more", &rect, DT_CALCRECT);
    EXPECT_FALSE(m_html.HitTestLink(&onLink, nullptr)) << "a measuring call forgets the drawing";

    // The italic widening reaches past the rectangle; that part never hits.
    Draw("<I><A HREF=http://a.example/>ab</A></I>", {0, 0, 20, 50});
    EXPECT_EQ(Boxes(), (std::vector<std::string> {"ab@0,0,24,16"}));
    // x = 22 lies inside the part's box (0..24) but outside the rectangle, which ends at 20.
    const POINT inWidening {22, 5};
    EXPECT_FALSE(m_html.HitTestLink(&inWidening, nullptr));
    const POINT inText {10, 5};
    EXPECT_TRUE(m_html.HitTestLink(&inText, nullptr));
}

TEST_F(HtmlDrawTest, OpensOnlyWebAndMailLinks)
{
    // The spaces between the links are parts of their own: link n is part 2n, while OpenLink and
    // GetLinkUrl count links alone.
    Draw("<A HREF=\"https://a.example/\">A</A> <A HREF=mailto:b@example.invalid>B</A> <A HREF=>C</A> "
         "<A HREF=\"javascript:alert(1)\">D</A> <A HREF=file:///etc/passwd>E</A>",
        {0, 0, 1000, 100});
    EXPECT_TRUE(m_html.OpenLink(0));
    EXPECT_TRUE(m_html.OpenLink(1));
    EXPECT_FALSE(m_html.OpenLink(2)) << "an empty address";
    EXPECT_FALSE(m_html.OpenLink(3));
    EXPECT_FALSE(m_html.OpenLink(4));
    EXPECT_FALSE(m_html.OpenLink(5)) << "no such link";
    // The first address reaches the opener without the quotes it is stored with.
    EXPECT_EQ(m_opened, (std::vector<std::string> {"https://a.example/", "mailto:b@example.invalid"}));

    std::string sUrl;
    ASSERT_TRUE(m_html.GetLinkUrl(3, sUrl));
    EXPECT_EQ(sUrl, "\"javascript:alert(1)\"");
    m_opened.clear();
    const std::vector<CHtmlDraw::TPart>& parts = m_html.GetParts();
    // A point in the middle of a part's box, for the clicks below; it takes part numbers, so 4 is
    // the third link and 6 the fourth.
    const auto centre = [&](size_t i) {
        const RECT& box = parts[i].rcPart;
        return POINT {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    };
    EXPECT_TRUE(m_html.ClickLink(centre(0), false));
    EXPECT_TRUE(m_opened.empty());
    EXPECT_TRUE(m_html.ClickLink(centre(0), true));
    EXPECT_FALSE(m_html.ClickLink(centre(4), true)) << "an empty address is no link to click";
    // ClickLink tells whether a link was hit, not whether it was opened; the list below shows that
    // nothing was added.
    EXPECT_TRUE(m_html.ClickLink(centre(6), true)) << "a link, but refused";
    EXPECT_EQ(m_opened, std::vector<std::string> {"https://a.example/"});
}

TEST_F(HtmlDrawTest, ShellOpenTakesWebMailAndExistingFiles)
{
    const CTestFolder folder;
    const std::string sFile = folder / "notes.txt";
    // The temporary stream is closed at the end of this statement, so the file exists before the
    // cases run.
    std::ofstream(sFile) << "x";
    const struct
    {
        std::string sTarget;
        bool bOpened;
    } cases[] = {{"http://a.example/", true}, {"HTTPS://a.example/", true}, {"mailto:a@example.invalid", true},
        {sFile, true}, {folder.Path(), false}, {folder / "missing.txt", false}, {"notes.txt", false},
        {"javascript:alert(1)", false}, {"file://" + sFile, false}, {"", false},
        {std::string("http://a.example/\0x", 19), false}};
    for (const auto& c : cases) {
        m_opened.clear();
        EXPECT_EQ(ShellOpen(c.sTarget), c.bOpened) << c.sTarget;
        EXPECT_EQ(m_opened.size(), c.bOpened ? 1u : 0u) << c.sTarget;
    }
}

TEST_F(HtmlDrawTest, TheCursorFindsLinksInTheWindowsClientArea)
{
    CScopedFakeScreen screen;
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, "ZdHtmlCursor", "", WS_POPUP | WS_VISIBLE, RECT {100, 200, 500, 300}, nullptr, 0));
    Draw("see <A HREF=https://a.example/>link</A>", {0, 0, 400, 100});

    std::string sUrl;
    // The cursor is in screen coordinates and the window's corner is at 100,200, so this is client
    // point 40,5, inside "link" (32..64).
    screen.m_cursor = POINT {100 + 40, 200 + 5};
    EXPECT_TRUE(m_html.HitTestCursor(window, &sUrl));
    EXPECT_EQ(sUrl, "https://a.example/");
    EXPECT_TRUE(m_html.ClickLinkAtCursor(window));
    EXPECT_EQ(m_opened, std::vector<std::string> {"https://a.example/"});

    screen.m_cursor = POINT {100 + 10, 200 + 5};
    EXPECT_FALSE(m_html.HitTestCursor(window, &sUrl));
    EXPECT_FALSE(m_html.ClickLinkAtCursor(window));
    EXPECT_EQ(m_opened.size(), 1u);
    window.DestroyWindow();
    PumpUntilIdle();
}

TEST_F(HtmlDrawTest, TheBaseFontComesFromAFontObjectOrIsArialAtEightPoints)
{
    CHtmlDraw plain;
    RECT rect {0, 0, 500, 100};
    plain.DrawHtml(m_dc, "x", &rect, DT_CALCRECT);
    LOGFONT arial;
    CFont reference;
    ASSERT_TRUE(reference.CreatePointFont(80, "Arial"));
    reference.GetLogFont(&arial);
    // CreatePointFont takes tenths of a point, so 80 is 8 points. The negative lfHeight with its
    // sign turned is the expected line height.
    EXPECT_EQ(rect.Height(), -arial.lfHeight);

    CFont font;
    const LOGFONT large = TestFont(-30);
    ASSERT_TRUE(font.CreateFontIndirect(&large));
    plain.SetFont(&font);
    rect = {0, 0, 500, 100};
    plain.DrawHtml(m_dc, "x", &rect, DT_CALCRECT);
    // Height 30 gives a 15-pixel character, plus the 2 of a measured width.
    EXPECT_EQ(Describe(rect), "0,0,17,30");
}

// The lines a search that measures every start finds: the longest start
// below the width, cut back to its last space unless it is one word.
std::vector<std::string> LinesMeasuringEveryStart(const CDC& dc, std::string_view sText, int32_t iWidth)
{
    const auto width = [&dc](std::string_view sStart) { return dc.GetTextExtent(sStart).cx; };
    std::vector<std::string> lines;
    while (!sText.empty()) {
        // The whole rest may fill the width exactly, while a start that is to be broken off must
        // stay below it.
        if (width(sText) <= iWidth) {
            lines.emplace_back(sText);
            break;
        }
        size_t uiFits = 0;
        while (uiFits < sText.size() && width(sText.substr(0, uiFits + 1)) < iWidth)
            ++uiFits;
        // The search includes the character just after the fitting start, so a word that ends
        // exactly there is kept whole: in "aaaa bbbb" with four fitting, the space at 4 is found.
        const size_t uiSpace = sText.rfind(' ', uiFits);
        // A space at 0 would give an empty head, and so would a width below one character. Both
        // cases must yield at least one character, or the loop would never end.
        const size_t uiHead = uiSpace != std::string_view::npos && uiSpace >= 1 ? uiSpace : std::max<size_t>(uiFits, 1);
        lines.emplace_back(sText.substr(0, uiHead));
        sText.remove_prefix(uiHead);
        while (!sText.empty() && sText.front() == ' ')
            sText.remove_prefix(1);
    }
    return lines;
}

TEST(HtmlDrawBreaks, LinesEndWhereMeasuringEveryStartEndsThemInAProportionalFont)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(400, 400, 1, 32, nullptr));
    dc.SelectObject(&bitmap);
    // A proportional font matters here: with equal widths, a break position worked out from an
    // average would be right every time and the test would show nothing.
    LOGFONT logFont {};
    logFont.lfHeight = -11;
    std::snprintf(logFont.lfFaceName, LF_FACESIZE, "Arial");
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&logFont));
    dc.SelectObject(&font);

    const std::string sWords = "Missed call from Anna Example at 10:42. Call back or write a message; "
                               "WWW and iii are as wide as the font makes them, mmm too.";
    const std::string sWord = "Pneumonoultramicroscopicsilicovolcanoconiosis";
    const struct
    {
        // Refers to the strings above, which outlive the table.
        const std::string& sText;
        int32_t iWidth;
    } cases[] = {{sWords, 97}, {sWords, 150}, {sWords, 211}, {sWords, 299}, {sWord, 1}, {sWord, 23}, {sWord, 37},
        {sWord, 61}, {sWord, 150}};
    for (const auto& test : cases) {
        CHtmlDraw html;
        html.SetLogFont(&logFont);
        // 4000 pixels of height keep the bottom edge from playing any part, so the width alone
        // decides the breaks.
        RECT rect {0, 0, test.iWidth, 4000};
        html.DrawHtml(dc, test.sText, &rect, DT_CALCRECT);
        std::vector<std::string> lines;
        for (const CHtmlDraw::TPart& part : html.GetParts())
            lines.push_back(part.strText);
        EXPECT_EQ(lines, LinesMeasuringEveryStart(dc, test.sText, test.iWidth)) << test.iWidth;
    }
}

TEST(HtmlDrawColour, ParsesSixDigitsWithOrWithoutHash)
{
    const struct
    {
        const char* pszText;
        // A COLORREF has blue in its highest byte, so "#123456" becomes 0x563412. Each pair is
        // read up to its first character that is no hex digit: "1G2H3I" gives 1, 2 and 3, "GG"
        // gives 0.
        COLORREF colour;
    } cases[] = {{"#00FF00", 0x00FF00}, {"FF0000", 0x0000FF}, {"0000ff", 0xFF0000}, {"#123456", 0x563412},
        {"FF000", 0}, {"#FF00000", 0}, {"GG0000", 0}, {"1G2H3I", 0x030201}, {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CHtmlDraw::ParseColor(c.pszText), c.colour) << c.pszText;
}

// A pop-up sample: a title line and a wrapped text with a link, drawn by
// two renderers in its paint.
class CHtmlSample : public CWnd
{
protected:
    void OnPaint()
    {
        CPaintDC dc(this);
        RECT client;
        GetClientRect(&client);
        dc.FillSolidRect(client, RGB(255, 255, 225));
        dc.Draw3dRect(client, RGB(120, 120, 120), RGB(120, 120, 120));
        // Built anew for each paint, since DrawHtml can change the rectangle it is given.
        RECT title {8, 6, client.right - 8, 30};
        m_title.DrawHtml(dc, "<B>Missed call</B> <FONT COLOR=\"#C00000\">(2)</FONT>", &title, DT_SINGLELINE);
        RECT text {8, 34, client.right - 8, client.bottom - 6};
        m_text.DrawHtml(dc,
            "<I>Anna Example</I> called at 10:42.<br>Call back or see "
            "http://www.example.invalid/history for <U>every</U> call.",
            &text, 0);
    }
    DECLARE_MESSAGE_MAP()

private:
    // A renderer stores the layout of one text, so sharing one between the two texts would lay
    // both out again on every paint.
    CHtmlDraw m_title;
    CHtmlDraw m_text;
};

BEGIN_MESSAGE_MAP(CHtmlSample, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

TEST(HtmlDrawGolden, TwoTextPopUp)
{
    CHtmlSample sample;
    ASSERT_TRUE(sample.CreateEx(0, "ZdHtmlSample", "", WS_POPUP | WS_VISIBLE, RECT {100, 100, 300, 250}, nullptr, 0));
    // Lets the window paint before its widget is grabbed.
    PumpUntilIdle();
    QWidget* pWidget = CWindowRecord::Find(sample.m_hWnd)->m_pWidget;
    EXPECT_TRUE(MatchesGolden(pWidget->grab().toImage(), "html-draw-popup", {8, 60}));
    sample.DestroyWindow();
    PumpUntilIdle();
}

} // namespace
} // namespace Zeq::Ng
