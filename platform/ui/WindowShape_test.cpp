// A window's shape (SetWindowRgn) and the pointer's (SetCursor during
// WM_SETCURSOR).
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "platform/ui/GdiData.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/Wnd.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"

namespace Zeq::Platform {
namespace {

TEST(WindowShapeTest, AWindowTakesItsRegionAsMaskAndOwnsTheHandle)
{
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {10, 10, 110, 70}, nullptr, 0));
    CRgn ellipse;
    ASSERT_TRUE(ellipse.CreateEllipticRgn(0, 0, 100, 60));
    // Keeps the shape for the comparison below, because the ellipse's own handle goes to the
    // window. CopyRgn copies into an existing region, hence the empty rectangle first.
    CRgn copy;
    copy.CreateRectRgn(0, 0, 0, 0);
    copy.CopyRgn(&ellipse);
    // Detached so that the destructor of ellipse does not delete a handle the window owns by then.
    const HRGN hRgn = ellipse.Detach();
    ASSERT_NE(wnd.SetWindowRgn(hRgn, true), 0);
    EXPECT_FALSE(DeleteObject(hRgn)) << "the window owns it now";
    const QRegion mask = WidgetOf(wnd)->mask();
    EXPECT_EQ(mask, FindGdiObject<TRgnData>(copy.m_hObject)->region);
    EXPECT_TRUE(mask.contains(QPoint(50, 30)));
    // Inside the 100 by 60 bounding box but outside the ellipse: from the centre 50, 30, (49/50)²
    // + (29/30)² is about 1.89, above 1.
    EXPECT_FALSE(mask.contains(QPoint(1, 1)));
    // Rectangles joined into one shape.
    CRgn rects;
    rects.CreateRectRgn(0, 0, 30, 30);
    CRgn other;
    other.CreateRectRgn(60, 20, 100, 60);
    rects.CombineRgn(&rects, &other, RGN_OR);
    ASSERT_NE(wnd.SetWindowRgn(rects.Detach(), false), 0);
    EXPECT_TRUE(WidgetOf(wnd)->mask().contains(QPoint(80, 50)));
    // In the gap between the rectangles, x 30 to 60, so a mask of their common bounding box would
    // fail here.
    EXPECT_FALSE(WidgetOf(wnd)->mask().contains(QPoint(45, 10)));
    // A null region takes the shape away; in Qt an empty mask means an unshaped widget.
    EXPECT_NE(wnd.SetWindowRgn(nullptr, true), 0);
    EXPECT_TRUE(WidgetOf(wnd)->mask().isEmpty());
    EXPECT_EQ(wnd.SetWindowRgn(hRgn, true), 0) << "a stale handle";
    wnd.DestroyWindow();
    PumpUntilIdle();
}

// Logs each WM_SETCURSOR it gets and answers it with the hand while m_bHand is set.
class CLinkLike : public CWnd
{
public:
    bool m_bHand = true;
    std::vector<LPARAM> m_asked;

protected:
    bool OnSetCursor(CWnd* pWnd, UINT uiHitTest, UINT uiMsg)
    {
        // Packed like the message's own lParam: hit test in the low word, mouse message in the
        // high word.
        m_asked.push_back(MAKELPARAM(static_cast<int32_t>(uiHitTest), static_cast<int32_t>(uiMsg)));
        if (pWnd != this || !m_bHand)
            return false;
        SetCursor(LoadSystemCursor(IDC_HAND));
        return true;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CLinkLike, CWnd)
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

TEST(WindowShapeTest, SetCursorDuringSetCursorShapesThePointerAndDefaultProcessingRestoresIt)
{
    CLinkLike link;
    ASSERT_TRUE(link.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {10, 10, 110, 70}, nullptr, 0));
    QWidget* pWidget = WidgetOf(link);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pWidget));
    QTest::mouseMove(pWidget, QPoint(20, 20));
    PumpUntilIdle();
    ASSERT_FALSE(link.m_asked.empty());
    EXPECT_EQ(link.m_asked.back(), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(pWidget->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(GetCursor(), LoadSystemCursor(IDC_HAND));
    link.m_bHand = false;
    QTest::mouseMove(pWidget, QPoint(30, 25));
    PumpUntilIdle();
    // One entry per move, so the count also shows that the first move asked just once.
    EXPECT_EQ(link.m_asked.size(), 2u);
    EXPECT_EQ(pWidget->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(LoadSystemCursor(12345), nullptr);
    link.DestroyWindow();
    PumpUntilIdle();
}

} // namespace
} // namespace Zeq::Platform
