// The multi-line edit: its text area's mouse and paint events arrive as the
// window's messages in client coordinates, default processing paints the
// text before the handler draws over it, and the parent hears of selection
// moves and scrolling.
#include "platform/ui/StandardControls.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include "platform/ui/Controls.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/testing/UiTest.h"

namespace Zeq::Platform {
namespace {

constexpr UINT kEditId = 31;
constexpr COLORREF kMark = RGB(255, 0, 0);

struct TSeen
{
    UINT uiMsg;
    POINT point;
};

// Keeps the mouse messages it sees, marks the formatting rectangle's corner
// after the edit painted, and may swallow presses or set a shape on moves.
class CMarkingEdit : public CEdit
{
public:
    std::vector<TSeen> m_seen;
    bool m_bSwallowPress = false;
    HCURSOR m_hMoveCursor = nullptr;

protected:
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override
    {
        if (uiMsg >= WM_MOUSEMOVE && uiMsg <= WM_RBUTTONDBLCLK)
            m_seen.push_back({uiMsg, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}});
        if (uiMsg == WM_LBUTTONDOWN && m_bSwallowPress)
            return 0;
        if (uiMsg == WM_MOUSEMOVE && m_hMoveCursor != nullptr)
            SetCursor(m_hMoveCursor);
        if (uiMsg != WM_PAINT)
            return CEdit::WindowProc(uiMsg, wParam, lParam);
        Default();
        RECT area;
        GetRect(&area);
        CClientDC dc(this);
        dc.FillSolidRect(area.left, area.top, 6, 6, kMark);
        return 0;
    }
};

// Keeps the edit notifications it hears.
class CNotifiedParent : public CWnd
{
public:
    std::vector<CHARRANGE> m_selections;
    int m_iVScrolls = 0;

protected:
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override
    {
        if (uiMsg == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == EN_SELCHANGE)
            m_selections.push_back(reinterpret_cast<const SELCHANGE*>(lParam)->chrg);
        if (uiMsg == WM_COMMAND && HIWORD(static_cast<uintptr_t>(wParam)) == EN_VSCROLL)
            ++m_iVScrolls;
        return CWnd::WindowProc(uiMsg, wParam, lParam);
    }
};

class MultiLineEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {0, 0, 300, 200}, nullptr, 0));
        ASSERT_TRUE(m_edit.Create("Edit", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, RECT {10, 10, 210, 110},
            &m_parent, kEditId));
        m_pText = qobject_cast<QPlainTextEdit*>(CWindowRecord::Find(m_edit.m_hWnd)->m_pWidget);
        ASSERT_NE(m_pText, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pText->window()));
        PumpUntilIdle();
    }
    void TearDown() override
    {
        m_parent.DestroyWindow();
        PumpUntilIdle();
    }
    QPoint ViewportOrigin() const { return m_pText->viewport()->mapTo(m_pText, QPoint(0, 0)); }

    CNotifiedParent m_parent;
    CMarkingEdit m_edit;
    QPlainTextEdit* m_pText = nullptr;
};

TEST_F(MultiLineEditTest, TextAreaMouseArrivesInClientCoordinatesAndCanBeSwallowed)
{
    m_edit.SetWindowText("first line\nsecond line");
    PumpUntilIdle();
    ASSERT_GT(ViewportOrigin().x(), 0);
    QTest::mouseClick(m_pText->viewport(), Qt::LeftButton, {}, QPoint(5, 6));
    ASSERT_GE(m_edit.m_seen.size(), 2U);
    EXPECT_EQ(m_edit.m_seen[0].uiMsg, WM_LBUTTONDOWN);
    EXPECT_EQ(m_edit.m_seen[0].point.x, 5 + ViewportOrigin().x());
    EXPECT_EQ(m_edit.m_seen[0].point.y, 6 + ViewportOrigin().y());
    EXPECT_EQ(m_edit.m_seen[1].uiMsg, WM_LBUTTONUP);

    // A press the window keeps moves no caret.
    m_edit.SetSel(0, 0);
    m_edit.m_bSwallowPress = true;
    const POINT end = m_edit.PosFromChar(20);
    QTest::mousePress(m_pText->viewport(), Qt::LeftButton, {}, QPoint(end.x, end.y + 3) - ViewportOrigin());
    QTest::mouseRelease(m_pText->viewport(), Qt::LeftButton, {}, QPoint(end.x, end.y + 3) - ViewportOrigin());
    int iStart = -1;
    int iEnd = -1;
    m_edit.GetSel(iStart, iEnd);
    EXPECT_EQ(iStart, 0);
    EXPECT_EQ(iEnd, 0);
}

TEST_F(MultiLineEditTest, HandlerDrawsOverTheTextAfterDefaultPaint)
{
    m_edit.SetWindowText("MMMMMMMM");
    m_pText->viewport()->repaint();
    const QImage image = m_pText->grab().toImage();
    RECT area;
    m_edit.GetRect(&area);
    EXPECT_EQ(image.pixelColor(area.left + 2, area.top + 2), QColor(255, 0, 0));
    // The text was painted too, under the mark and beside it.
    bool bDarkText = false;
    for (int x = area.left + 8; x < area.left + 60; ++x) {
        for (int y = area.top; y < area.top + 16; ++y)
            bDarkText = bDarkText || image.pixelColor(x, y).lightness() < 100;
    }
    EXPECT_TRUE(bDarkText);
    // The formatting rectangle lies in the text area.
    const QRect viewport(ViewportOrigin(), m_pText->viewport()->size());
    EXPECT_TRUE(viewport.contains(QRect(area.left, area.top, area.Width(), area.Height())));
}

TEST_F(MultiLineEditTest, ShapeSetOnAMoveShowsOverTheTextAndGoesOnTheNext)
{
    m_edit.m_hMoveCursor = LoadSystemCursor(IDC_HAND);
    QTest::mouseMove(m_pText->viewport(), QPoint(20, 10));
    PumpUntilIdle();
    EXPECT_EQ(m_pText->viewport()->cursor().shape(), Qt::PointingHandCursor);
    m_edit.m_hMoveCursor = nullptr;
    QTest::mouseMove(m_pText->viewport(), QPoint(30, 12));
    PumpUntilIdle();
    EXPECT_EQ(m_pText->viewport()->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(MultiLineEditTest, ParentHearsSelectionMovesAndScrolling)
{
    std::string sText;
    for (int i = 0; i < 60; ++i)
        sText += "line " + std::to_string(i) + "\n";
    m_edit.SetWindowText(sText);
    PumpUntilIdle();
    m_parent.m_selections.clear();
    m_edit.SetSel(2, 9);
    ASSERT_FALSE(m_parent.m_selections.empty());
    EXPECT_EQ(m_parent.m_selections.back().cpMin, 2);
    EXPECT_EQ(m_parent.m_selections.back().cpMax, 9);

    const int iScrolls = m_parent.m_iVScrolls;
    m_pText->verticalScrollBar()->setValue(m_pText->verticalScrollBar()->value() + 5);
    EXPECT_GT(m_parent.m_iVScrolls, iScrolls);
}

// A selection asked past the end stops at the end of the text, however
// its lines and characters run.
TEST_F(MultiLineEditTest, ASelectionPastTheEndStopsAtTheEndOfTheText)
{
    for (const char* pszText : {"", "one line", "two\nlines\n", "\xF0\x9F\x98\x80 wide\n\n\xC3\xA9"}) {
        SCOPED_TRACE(pszText);
        m_edit.SetWindowText(pszText);
        const int iLength = static_cast<int>(m_pText->toPlainText().size());
        int iStart = -1;
        int iEnd = -1;
        m_edit.SetSel(1, -1);
        m_edit.GetSel(iStart, iEnd);
        EXPECT_EQ(iStart, std::min(1, iLength));
        EXPECT_EQ(iEnd, iLength);
        m_edit.SetSel(iLength + 5, iLength + 9);
        m_edit.GetSel(iStart, iEnd);
        EXPECT_EQ(iStart, iLength);
        EXPECT_EQ(iEnd, iLength);
    }
}

// Text added at the end of a read-only edit, whatever was selected or
// wherever the caret stood: a CR LF is one line break, and the caret stands
// after the new text with nothing selected.
TEST_F(MultiLineEditTest, AppendedTextGoesAtTheEndWithTheCaretAfterIt)
{
    struct TCase
    {
        const char* pszName;
        const char* pszText;
        int iSelStart;
        int iSelEnd;
    };
    const TCase cases[] = {
        {"selection at the start", "one\ntwo", 0, 3},
        {"selection up to the end", "one\ntwo", 4, -1},
        {"caret inside", "one\ntwo", 2, 2},
        {"caret at the end", "one\ntwo", 7, 7},
        {"empty", "", 0, 0},
    };
    m_edit.SetReadOnly(true);
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.pszName);
        m_edit.SetWindowText(test.pszText);
        m_edit.SetSel(test.iSelStart, test.iSelEnd);
        m_edit.AppendText("\r\nthree \xC3\xA9");
        m_edit.AppendText(" and four");
        const std::string sBefore = *test.pszText != 0 ? std::string(test.pszText) + "\n" : "\n";
        EXPECT_EQ(m_pText->toPlainText().toStdString(), sBefore + "three \xC3\xA9 and four");
        const int iLength = static_cast<int>(m_pText->toPlainText().size());
        int iStart = -1;
        int iEnd = -1;
        m_edit.GetSel(iStart, iEnd);
        EXPECT_EQ(iStart, iLength);
        EXPECT_EQ(iEnd, iLength);
    }
}

TEST_F(MultiLineEditTest, CharacterIndicesHoldPast65535)
{
    std::string sText;
    while (sText.size() < 70000)
        sText += "0123456789abcdefghijklmnopqrstuvwxyz ";
    m_edit.SetWindowText(sText);
    m_edit.SetSel(66000, 66000);
    m_pText->ensureCursorVisible();
    PumpUntilIdle();
    const POINT at = m_edit.PosFromChar(66000);
    RECT area;
    m_edit.GetRect(&area);
    ASSERT_GE(at.y, area.top);
    ASSERT_LT(at.y, area.bottom);
    EXPECT_EQ(m_edit.CharIndexFromPos({at.x + 1, at.y + 3}), 66000U);
}

// What the user types, pastes or composes past the limit is refused, in
// the multi-line edit as in the single-line one; the program's own text
// is not limited.
TEST_F(MultiLineEditTest, TypingPastTheLimitIsRefused)
{
    EXPECT_EQ(m_edit.GetLimitText(), kDefaultEditLimit);
    m_edit.LimitText(5);
    EXPECT_EQ(m_edit.GetLimitText(), 5);
    m_pText->setFocus();
    QTest::keyClicks(m_pText, "abcdefgh");
    EXPECT_EQ(m_pText->toPlainText(), "abcde");
    QTest::keyClick(m_pText, Qt::Key_Return);
    EXPECT_EQ(m_pText->toPlainText(), "abcde");
    QTest::keyClick(m_pText, Qt::Key_Backspace);
    QTest::keyClick(m_pText, Qt::Key_Return);
    EXPECT_EQ(m_pText->toPlainText(), "abcd\n");
    // A selection makes room for what replaces it.
    m_edit.SetSel(0, 2);
    QTest::keyClicks(m_pText, "XYZ");
    EXPECT_EQ(m_pText->toPlainText(), "XYcd\n");

    // A paste is cut to the room left, never inside a surrogate pair.
    m_edit.SetWindowText("abc");
    m_edit.SetSel(3, 3);
    QApplication::clipboard()->setText(QString::fromUtf8("d\xF0\x9F\x98\x80" "e"));
    m_pText->paste();
    EXPECT_EQ(m_pText->toPlainText(), "abcd");
    m_pText->paste();
    EXPECT_EQ(m_pText->toPlainText(), "abcdd");
    m_pText->paste();
    EXPECT_EQ(m_pText->toPlainText(), "abcdd");

    // A composed text is cut the same way.
    m_edit.SetWindowText("abc");
    m_edit.SetSel(3, 3);
    QInputMethodEvent composed;
    composed.setCommitString(QString::fromUtf8("\xD0\x96\xD0\x96\xD0\x96"));
    QApplication::sendEvent(m_pText, &composed);
    EXPECT_EQ(m_pText->toPlainText(), QString::fromUtf8("abc\xD0\x96\xD0\x96"));

    m_edit.SetWindowText("0123456789");
    EXPECT_EQ(m_pText->toPlainText(), "0123456789");
    m_edit.LimitText(0);
    EXPECT_EQ(m_edit.GetLimitText(), kLargestTextAreaLimit);
    m_edit.SetSel(10, 10);
    QTest::keyClicks(m_pText, "ab");
    EXPECT_EQ(m_pText->toPlainText(), "0123456789ab");
}

TEST(SingleLineEdit, TypingPastTheLimitIsRefused)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {0, 0, 300, 200}, nullptr, 0));
    CEdit edit;
    ASSERT_TRUE(edit.Create("Edit", "", WS_CHILD | WS_VISIBLE, RECT {10, 10, 210, 40}, &parent, kEditId));
    auto* pLine = qobject_cast<QLineEdit*>(CWindowRecord::Find(edit.m_hWnd)->m_pWidget);
    ASSERT_NE(pLine, nullptr);
    EXPECT_EQ(edit.GetLimitText(), kDefaultEditLimit);
    edit.LimitText(3);
    EXPECT_EQ(edit.GetLimitText(), 3);
    QTest::keyClicks(pLine, "abcdef");
    EXPECT_EQ(pLine->text(), "abc");
    parent.DestroyWindow();
    PumpUntilIdle();
}

} // namespace
} // namespace Zeq::Platform
