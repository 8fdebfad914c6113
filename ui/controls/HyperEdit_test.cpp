/*
 * Tests the link edit on two levels. The word tests call the link check, the search and the
 * launcher directly, without a window, and compare exact ranges and addresses. The fixture tests
 * bind the control to an edit in a pane, turn character indices into viewport points, send Qt
 * mouse events there and read back the cursor, the pixels, the paint count or the opened
 * addresses. Repaints and clicks are worked off by the event loop, so the tests pump it before
 * they judge either.
 */
#include "ui/controls/HyperEdit.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QPlainTextEdit>
#include <QTest>

#include "platform/TextCodec.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/TestWindows.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/controls/HtmlDraw.h"
#include "ui/controls/testing/PaneTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// The two colours lie far apart in red (255 against 0) and green (0 against 160), so no pixel can
// pass the tolerance of Pixels() for both.
constexpr COLORREF kLinkColour = RGB(255, 0, 0);
constexpr COLORREF kHoverColour = RGB(0, 160, 0);

TEST(HyperEditWordsTest, LinkWords)
{
    struct TCase
    {
        std::u16string_view sWord;
        bool bLink;
    };
    const TCase cases[] = {
        {u"WWW.abc", true},
        {u"www.ab", false},
        {u"mailto:", true},
        {u"callto:", true},
        {u"http://", true},
        {u"ftp://x", true},
        {u"https://y", true},
        {u"HTTPS://Y", true},
        {u"www.x.de,", true},
        {u"http:/", false},
        {u"xhttp://a", false},
        {u" http://a", false},
        {u"\thttp://a", false},
        {u"", false},
    };
    const CHyperEdit edit;
    for (const TCase& test : cases)
        EXPECT_EQ(edit.IsLinkWord(test.sWord), test.bLink) << Utf16ToUtf8(test.sWord);
}

TEST(HyperEditWordsTest, FindLinksJudgesOnlyWhatIsVisible)
{
    using TRanges = std::vector<CHyperEdit::LinkRange>;
    struct TCase
    {
        std::u16string_view sText;
        size_t uiFirst;
        size_t uiLast;
        TRanges links;
    };
    // In the first text the links start at 4, 18 and 29. The text is 36 long, and index 36 counts
    // as a break, so the last word, 29 to 35, is complete and is judged.
    const TCase cases[] = {
        // Whole text: the comma stays with the link; CR LF and tabs break.
        {u"see www.x.de, or\r\nmailto:a@b\tftp://f", 0, 36, TRanges {{4, 9}, {18, 10}, {29, 7}}},
        // Cut at the top, a word is judged by its visible part.
        {u"http://aa b", 1, 11, TRanges {}},
        {u"xhttp://b c", 1, 11, TRanges {{1, 8}}},
        // A link running past the last visible index is not judged.
        {u"one http://long", 0, 10, TRanges {}},
        // Up to a break inside the visible range it is.
        {u"one http://a two", 0, 12, TRanges {{4, 8}}},
        // A last index past the text ends at the text's end.
        {u"http://z", 0, 40, TRanges {{0, 8}}},
    };
    CHyperEdit edit;
    for (const TCase& test : cases) {
        // One edit serves all the cases, which also shows that a search replaces the earlier list:
        // the first case leaves three ranges and the second expects none.
        edit.FindLinks(test.sText, test.uiFirst, test.uiLast);
        EXPECT_EQ(edit.GetLinks(), test.links) << Utf16ToUtf8(test.sText);
    }
}

TEST(HyperEditWordsTest, LaunchOpensOnlyLinkAddresses)
{
    std::vector<std::string> opened;
    // Stands in for the desktop's program: it records each target it is handed and reports
    // success.
    SetShellOpener([&opened](const std::string& sTarget, std::string&) {
        opened.push_back(sTarget);
        return true;
    });
    EXPECT_TRUE(CHyperEdit::LaunchLink(u"www.x.de,"));
    EXPECT_TRUE(CHyperEdit::LaunchLink(u"WWW.Example.org"));
    EXPECT_TRUE(CHyperEdit::LaunchLink(u"callto:echo123"));
    EXPECT_TRUE(CHyperEdit::LaunchLink(u"MAILTO:a@b.c"));
    EXPECT_TRUE(CHyperEdit::LaunchLink(u"ftp://f.org/x"));
    EXPECT_FALSE(CHyperEdit::LaunchLink(u"file:///etc/passwd"));
    EXPECT_FALSE(CHyperEdit::LaunchLink(u"javascript:alert(1)"));
    // The opener refers to the local list, so it has to be taken out before that list goes out of
    // scope.
    SetShellOpener(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string> {"http://www.x.de,", "http://WWW.Example.org", "callto:echo123",
                          "MAILTO:a@b.c", "ftp://f.org/x"}));
}

using CCountedEdit = CPaintCounted<CHyperEdit>;

class HyperEditTest : public Testing::CPaneTest<>
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(CreatePane(RECT {100, 100, 560, 360})); }
    // A multi-line edit of the pane, bound to the control.
    void Bind(CHyperEdit& edit, const std::string& sText, RECT place = {10, 10, 250, 110}, UINT uiId = 40)
    {
        const HWND hEdit = CWindowRecord::Create(
            0, "Edit", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, place, m_pane.m_hWnd, uiId);
        // The control is bound before the text is set, so that it sees the text change itself and
        // finds the links in it.
        ASSERT_TRUE(edit.SubclassWindow(hEdit));
        edit.SetWindowText(sText);
        edit.SetLinkColors(kLinkColour, kHoverColour);
        // Once the window is exposed and the queue is empty, the first paints are over; a paint
        // counter read after this starts from a settled value.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Text(edit)->window()));
        PumpUntilIdle();
    }
    static QPlainTextEdit* Text(const CHyperEdit& edit)
    {
        return qobject_cast<QPlainTextEdit*>(CWindowRecord::Find(edit.m_hWnd)->m_pWidget);
    }
    // The viewport point over a character of the edit.
    static QPoint Over(const CHyperEdit& edit, size_t uiChar, int iDown = 4)
    {
        // PosFromChar answers in the edit's coordinates while the mouse events go to the viewport,
        // hence the viewport's own offset is taken off. Two pixels right and iDown pixels down
        // lead from the character's corner into the character; a large iDown leads below its line.
        const POINT at = edit.PosFromChar(static_cast<UINT>(uiChar));
        QWidget* pViewport = Text(edit)->viewport();
        return QPoint(at.x + 2, at.y + iDown) - pViewport->mapTo(Text(edit), QPoint(0, 0));
    }
    static void Click(const CHyperEdit& edit, QPoint at)
    {
        QTest::mouseClick(Text(edit)->viewport(), Qt::LeftButton, {}, at);
        PumpUntilIdle();
    }
    // Pixels of one colour in the edit's picture, within rows from top to bottom.
    static int Pixels(const CHyperEdit& edit, COLORREF colour, int iTop = 0, int iBottom = 1000)
    {
        // Grabbing renders the widget and so can itself raise a paint counter. Read the counter
        // after a grab, not before it, when waiting for a repaint.
        const QImage image = Text(edit)->grab().toImage();
        int iCount = 0;
        for (int y = std::max(0, iTop); y < std::min(image.height(), iBottom); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Smoothed glyph edges blend with the background, so each channel may be off by up
                // to 39.
                iCount += std::abs(pixel.red() - GetRValue(colour)) < 40
                        && std::abs(pixel.green() - GetGValue(colour)) < 40
                        && std::abs(pixel.blue() - GetBValue(colour)) < 40
                    ? 1
                    : 0;
            }
        }
        return iCount;
    }
};

TEST_F(HyperEditTest, HoverShowsTheHandAndRepaintsInTheHoverColour)
{
    CCountedEdit edit;
    Bind(edit, "go to http://a.example/b now");
    ASSERT_EQ(edit.GetLinks(), (std::vector<CHyperEdit::LinkRange> {{6, 18}}));
    EXPECT_GT(Pixels(edit, kLinkColour), 0);
    EXPECT_EQ(Pixels(edit, kHoverColour), 0);

    // Taken after the grabs above, so that a higher count below comes from the hover.
    const int iPaints = edit.m_iPaints;
    QTest::mouseMove(Text(edit)->viewport(), Over(edit, 10));
    EXPECT_EQ(Text(edit)->viewport()->cursor().shape(), Qt::PointingHandCursor);
    // The cursor changes with the move itself, but the repaint in the hover colour has to be
    // waited for.
    EXPECT_TRUE(PumpUntil([&edit, iPaints] { return edit.m_iPaints > iPaints; }));
    EXPECT_GT(Pixels(edit, kHoverColour), 0);

    // Character 1 lies in "go", outside the link at 6 to 23, so both the hand and the hover colour
    // must go.
    QTest::mouseMove(Text(edit)->viewport(), Over(edit, 1));
    PumpUntilIdle();
    EXPECT_EQ(Text(edit)->viewport()->cursor().shape(), Qt::IBeamCursor);
    EXPECT_EQ(Pixels(edit, kHoverColour), 0);
}

TEST_F(HyperEditTest, ClickOnALinkOpensItOnce)
{
    CHyperEdit edit;
    Bind(edit, "see www.x.de, then");
    // Character 6 lies in the word at 4 to 12. A second opening on the same click would make the
    // list longer than one.
    Click(edit, Over(edit, 6));
    EXPECT_EQ(m_opened, std::vector<std::string> {"http://www.x.de,"});
}

TEST_F(HyperEditTest, PressAndReleaseOnDifferentLinksOpensNothing)
{
    CHyperEdit edit;
    Bind(edit, "http://one.example http://two.example");
    ASSERT_EQ(edit.GetLinks().size(), 2U);
    // The links cover 0 to 17 and 19 to 36, so the press at 3 and the release at 22 are both on a
    // link, but not on the same one.
    QTest::mousePress(Text(edit)->viewport(), Qt::LeftButton, {}, Over(edit, 3));
    QTest::mouseRelease(Text(edit)->viewport(), Qt::LeftButton, {}, Over(edit, 22));
    PumpUntilIdle();
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(HyperEditTest, SelectionDragAndClicksBelowTheTextOpenNothing)
{
    CHyperEdit edit;
    Bind(edit, "text http://x.example");
    ASSERT_EQ(edit.GetLinks().size(), 1U);
    // A drag from the link's start to its end selects and opens nothing.
    QTest::mousePress(Text(edit)->viewport(), Qt::LeftButton, {}, Over(edit, 5));
    // The link covers 5 to 20, so the press, both moves and the release stay on the same link.
    // What sets this apart from a click is the selection the drag leaves.
    QTest::mouseMove(Text(edit)->viewport(), Over(edit, 12));
    QTest::mouseMove(Text(edit)->viewport(), Over(edit, 18));
    QTest::mouseRelease(Text(edit)->viewport(), Qt::LeftButton, {}, Over(edit, 18));
    PumpUntilIdle();
    int iStart = 0;
    int iEnd = 0;
    edit.GetSel(iStart, iEnd);
    // Without a selection the gesture would not have been a drag, and the empty list below would
    // prove nothing about drags.
    EXPECT_NE(iStart, iEnd);
    EXPECT_TRUE(m_opened.empty());

    // Below the last line the edit answers the last word's character, yet
    // nothing opens there.
    edit.SetSel(0, 0);
    PumpUntilIdle();
    // The text has a single line, so 60 pixels below the top of character 10 there is no
    // character.
    Click(edit, Over(edit, 10, 60));
    EXPECT_TRUE(m_opened.empty());
    // The same column on the line itself does.
    Click(edit, Over(edit, 10));
    EXPECT_EQ(m_opened, std::vector<std::string> {"http://x.example"});
}

TEST_F(HyperEditTest, SelectedLinkCharactersKeepTheHighlight)
{
    CHyperEdit edit;
    Bind(edit, "see http://a.example/b");
    // Selects 8 to 13 inside the link at 4 to 21, so the picture holds link characters before,
    // within and after the highlight.
    edit.SetSel(8, 14);
    PumpUntilIdle();
    EXPECT_TRUE(MatchesGolden(Text(edit)->grab().toImage(), "hyperedit-selection", {48, 40}));
}

TEST_F(HyperEditTest, EachEditRepaintsOnlyOnItsOwnSelectionChange)
{
    CCountedEdit first;
    CCountedEdit second;
    // The two edits have ids of their own and do not overlap, so a repaint of the first cannot
    // uncover any of the second.
    Bind(first, "a http://one.example b", {10, 10, 220, 100}, 41);
    Bind(second, "c http://two.example d", {230, 10, 440, 100}, 42);
    const int iFirst = first.m_iPaints;
    const int iSecond = second.m_iPaints;
    first.SetSel(0, 1);
    PumpUntil([&first, iFirst] { return first.m_iPaints > iFirst; });
    // Gives the second edit time for a wrong repaint too; a count read straight after the first
    // edit's paint could miss it.
    PumpUntilIdle();
    EXPECT_GT(first.m_iPaints, iFirst);
    EXPECT_EQ(second.m_iPaints, iSecond);
}

TEST_F(HyperEditTest, LinkPast65535CharactersIsFoundAndOpened)
{
    std::string sText;
    while (sText.size() < 66000)
        sText += "plain chat words ";
    // Cut to exactly 66000 characters, so the blank that follows has index 66000 and the link
    // starts at 66001.
    sText.resize(66000);
    sText += " http://far.example/z ";
    while (sText.size() < 70000)
        sText += "more chat text ";
    CHyperEdit edit;
    Bind(edit, sText);
    // Scrolls the link into view by way of the caret, since only links in the visible text are
    // found.
    edit.SetSel(66025, 66025);
    Text(edit)->ensureCursorVisible();
    PumpUntilIdle();
    const std::vector<CHyperEdit::LinkRange> links = edit.GetLinks();
    ASSERT_EQ(links.size(), 1U);
    // The start is beyond 16 bits: cut to a 16-bit value, 66001 would become 465 and point into
    // the filler.
    EXPECT_EQ(links[0], (CHyperEdit::LinkRange {66001, 20}));
    Click(edit, Over(edit, 66008));
    EXPECT_EQ(m_opened, std::vector<std::string> {"http://far.example/z"});
}

} // namespace
} // namespace Zeq::Ng
