/*
 * Checks CMemDCOld and CUxTheme in two ways: real windows whose pixels are read back from the
 * backing store, and a fake device context whose log lists the drawing calls. CSolidCtrl and
 * CSquare draw through a CMemDCOld laid over a CPaintDC, so their picture reaches the window when
 * the memory context goes out of scope. The window tests create their windows, wait for exposure,
 * repaint and compare pixels, then destroy the windows and pump the queue until it is idle.
 */
#include "ui/controls/MemDCOld.h"

#include <vector>

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QImage>
#include <QTest>
#include <QWidget>

#include "platform/ui/FakeDc.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "ui/controls/UxTheme.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

constexpr COLORREF kMemDCOldRed = RGB(200, 0, 0);
constexpr COLORREF kMemDCOldBlue = RGB(0, 0, 200);
constexpr COLORREF kMemDCOldGreen = RGB(0, 160, 0);

// What the top-level window shows now: its backing store, which a grab
// would paint anew.
QImage Shown(const CWnd& wnd)
{
    QWidget* pWindow = WidgetOf(wnd)->window();
    // The cast is unchecked: it holds only while the backing store paints into a QImage. The deep
    // copy returned below keeps its pixels when the window paints again.
    const auto* pImage = static_cast<const QImage*>(pWindow->backingStore()->paintDevice());
    return pImage->copy();
}

// Paints its whole client in one colour through CMemDCOld over the clip
// box, and keeps each clip box it covered.
class CSolidCtrl : public CWnd
{
public:
    COLORREF m_colour = kMemDCOldRed;
    std::vector<RECT> m_covered;

protected:
    void OnPaint()
    {
        CPaintDC dc(this);
        // Declared after dc and so destroyed before it: the copy back needs a paint context that
        // is still open.
        CMemDCOld memory(&dc);
        RECT box;
        memory.GetClipBox(&box);
        m_covered.push_back(box);
        RECT client;
        GetClientRect(&client);
        // Asks for the whole client on purpose. Only the covered clip box may change, which is how
        // the test tells new pixels from old ones.
        memory.FillSolidRect(client, m_colour);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSolidCtrl, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

TEST(MemDCOldTest, WithoutARectangleOnlyTheInvalidAreaOfAPartialRepaintIsCovered)
{
    CSolidCtrl ctrl;
    ASSERT_TRUE(ctrl.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {40, 40, 140, 90}, nullptr, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(ctrl)));
    WidgetOf(ctrl)->repaint();
    ASSERT_FALSE(ctrl.m_covered.empty());
    EXPECT_EQ(ctrl.m_covered.back(), (RECT {0, 0, 100, 50}));
    ctrl.m_colour = kMemDCOldBlue;
    // QRect takes a size but RECT takes edges: 10 + 20 and 12 + 8 give the exclusive right 30 and
    // bottom 20 expected below.
    WidgetOf(ctrl)->repaint(QRect(10, 12, 20, 8));
    EXPECT_EQ(ctrl.m_covered.back(), (RECT {10, 12, 30, 20}));
    const QImage shown = Shown(ctrl);
    // (10, 12) and (29, 19) are the first and last pixels inside the repainted area; (30, 19) and
    // (9, 12) lie one column outside and keep the red of the full paint.
    EXPECT_EQ(shown.pixelColor(10, 12), QColor(0, 0, 200));
    EXPECT_EQ(shown.pixelColor(29, 19), QColor(0, 0, 200));
    EXPECT_EQ(shown.pixelColor(30, 19), QColor(200, 0, 0));
    EXPECT_EQ(shown.pixelColor(9, 12), QColor(200, 0, 0));
    ctrl.DestroyWindow();
    PumpUntilIdle();
}

// Red and blue stripes, 2 pixels each, over the whole client area.
class CStripes : public CWnd
{
protected:
    void OnPaint()
    {
        CPaintDC dc(this);
        RECT client;
        GetClientRect(&client);
        // An even x / 2 gives red: columns 0 and 1 are red, 2 and 3 blue, 4 and 5 red again.
        for (int32_t x = 0; x < client.right; x += 2)
            dc.FillSolidRect({x, 0, x + 2, client.bottom}, (x / 2) % 2 == 0 ? kMemDCOldRed : kMemDCOldBlue);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CStripes, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

// A green square in the middle, over what lies beneath or over the
// background colour.
class CSquare : public CWnd
{
public:
    bool m_bCopyBackground = true;

protected:
    void OnPaint()
    {
        CPaintDC dc(this);
        CMemDCOld memory(&dc, nullptr, m_bCopyBackground);
        memory.FillSolidRect({5, 5, 10, 10}, kMemDCOldGreen);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSquare, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

TEST(MemDCOldTest, CopyBackgroundKeepsThePixelsBeneathTheWindow)
{
    for (const bool bCopy : {true, false}) {
        CStripes parent;
        ASSERT_TRUE(parent.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {40, 40, 100, 80}, nullptr, 0));
        CSquare square;
        square.m_bCopyBackground = bCopy;
        // The odd left edge puts the child's first column on the second column of a blue stripe
        // (11 / 2 = 5), so a background copied from a wrong offset gives wrong pixels.
        ASSERT_TRUE(square.Create("ZdTestWindow", "", WS_CHILD | WS_VISIBLE, RECT {11, 7, 31, 27}, &parent, 1));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(parent)));
        WidgetOf(parent)->repaint();
        const QImage shown = Shown(parent);
        int iWrong = 0;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                const bool bSquare = x >= 5 && x < 10 && y >= 5 && y < 10;
                const QColor stripe = ((x + 11) / 2) % 2 == 0 ? QColor(200, 0, 0) : QColor(0, 0, 200);
                // Outside the square the child shows the parent's stripe when it copies, otherwise
                // white, the background colour of a context on which none was set.
                const QColor expected = bSquare ? QColor(0, 160, 0) : bCopy ? stripe : QColor(255, 255, 255);
                iWrong += shown.pixelColor(x + 11, y + 7) == expected ? 0 : 1;
            }
        }
        EXPECT_EQ(iWrong, 0) << "copy background " << bCopy;
        square.DestroyWindow();
        parent.DestroyWindow();
        PumpUntilIdle();
    }
}

TEST(MemDCOldTest, AGivenRectangleIsDrawnInItsOwnCoordinatesAndCopiedBackToItsPlace)
{
    CFakeDc target;
    // Three different parts make the byte order visible: the log prints the COLORREF value with
    // blue first, so RGB(1, 2, 3) reads #030201.
    target.SetBkColor(RGB(1, 2, 3));
    {
        // The scope ends before the log is read, because the final BitBlt comes from the
        // destructor. The area is 40 by 20 with its origin at 20,30, so the fill at 25,35 lands at
        // 5,5 in the bitmap.
        const RECT area {20, 30, 60, 50};
        CMemDCOld memory(&target, &area);
        memory.FillSolidRect({25, 35, 30, 40}, kMemDCOldGreen);
    }
    EXPECT_EQ(target.Log(),
        (std::vector<std::string> {"[mem] SelectBitmap 40x20", "[mem] FillRect 0,0,40,20 #030201",
            "[mem] FillRect 5,5,10,10 #00A000", "BitBlt 20,30,60,50 from 0,0 rop 00CC0020"}));
}

TEST(UxThemeTest, TheStyleIsTheThemeOfButtonsAndTrackbarsOnly)
{
    CUxTheme theme;
    EXPECT_TRUE(theme.bAvailable);
    // A class without a theme leaves the handle 0, and the draw that follows returns false.
    EXPECT_FALSE(theme.Open(kNoWindow, "SCROLLBAR"));
    EXPECT_EQ(theme.m_hTheme, 0u);
    CFakeDc dc;
    EXPECT_FALSE(theme.DrawThemeBackground(dc, BP_CHECKBOX, CBS_CHECKEDHOT, {0, 0, 13, 13}));
    ASSERT_TRUE(theme.Open(kNoWindow, "button"));
    EXPECT_NE(theme.m_hTheme, 0u);
    EXPECT_TRUE(theme.DrawThemeBackground(dc, BP_CHECKBOX, CBS_CHECKEDHOT, {0, 0, 13, 13}));
    SIZE size;
    ASSERT_TRUE(theme.GetThemePartSize(dc, BP_CHECKBOX, CBS_UNCHECKEDNORMAL, TS_DRAW, &size));
    EXPECT_GT(size.cx, 8);
    EXPECT_EQ(size.cx, size.cy);
    RECT content;
    ASSERT_TRUE(theme.GetThemeBackgroundContentRect(dc, BP_CHECKBOX, 1, {2, 3, 40, 20}, &content));
    EXPECT_EQ(content, (RECT {2, 3, 40, 20}));
    CUxTheme slider;
    ASSERT_TRUE(slider.Open(kNoWindow, "TRACKBAR"));
    slider.DrawThemeBackground(dc, TKP_THUMB, TUS_PRESSED, {4, 0, 11, 20});
    // Just the two successful draws are logged; the refused one and the size queries leave no
    // entry.
    EXPECT_EQ(dc.Log(),
        (std::vector<std::string> {
            "ThemePart 0,0,13,13 class 0 part 3 state 6", "ThemePart 4,0,11,20 class 1 part 3 state 3"}));
}

} // namespace
} // namespace Zeq::Ng
