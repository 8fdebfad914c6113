/*
 * Tests the link button on a pane whose stripes show through wherever the link paints nothing. The
 * fixture creates the static with a tab stop and SS_NOTIFY, binds the control to it and grabs it
 * once, which draws the text and so fills the rectangle that mouse handling depends on. The tests
 * then move the pointer on and off the text and compare cursor, click count, hover state and
 * pictures.
 */
#include "ui/controls/HyperlinkButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/FakeScreen.h"
#include "platform/ui/testing/TestWindows.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

constexpr COLORREF kRed = RGB(200, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 200);
constexpr UINT kLinkId = 5;

// A skinned pane: red and blue stripes 2 pixels wide; counts its link's
// clicks.
class CStripedPane : public CZeqWnd<CWnd>
{
public:
    CStripedPane()
        : CZeqWnd<CWnd>(true)
    {
    }
    void Draw(CDC& dc) override
    {
        RECT client;
        GetClientRect(&client);
        dc.FillSolidRect(client, kBlue);
        // Red covers x with remainder 0 or 1 when divided by 4, and blue the rest: column 160 is
        // red, column 162 blue.
        for (int32_t x = 0; x < client.right; x += 4)
            dc.FillSolidRect({x, 0, x + 2, client.bottom}, kRed);
    }
    int m_iClicks = 0;

protected:
    void OnLinkClicked() { ++m_iClicks; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CStripedPane, CZeqWnd<CWnd>)
ON_STN_CLICKED(kLinkId, OnLinkClicked)
END_MESSAGE_MAP()

using CCountedLink = CPaintCounted<CHyperlinkButton>;

class HyperlinkButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pane.CreateEx(0, "ZdTestPane", "", WS_VISIBLE, RECT {100, 100, 400, 200}, nullptr, 0));
        // Created as a dialog template creates it, then bound.
        const HWND hStatic = CWindowRecord::Create(
            0, "Static", "Link", WS_CHILD | WS_VISIBLE | WS_TABSTOP | SS_NOTIFY, {10, 10, 210, 30}, m_pane.m_hWnd, kLinkId);
        ASSERT_TRUE(m_link.SubclassWindow(hStatic));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_pane)));
        // Grabbing forces a draw, so that the text rectangle is measured before a test uses the
        // mouse.
        WidgetOf(m_link)->grab();
    }
    void TearDown() override
    {
        // Destroys the windows and drains their events while the pane and link objects still
        // exist.
        m_pane.DestroyWindow();
        PumpUntilIdle();
    }
    // The pointer at a client point of the link: the screen's cursor and
    // a move there.
    void PointAt(int x, int y)
    {
        POINT screen {x, y};
        m_link.ClientToScreen(&screen);
        // The control's cursor handler reads the screen's pointer and not the event's point, so
        // both must name the same place.
        m_screen.m_cursor = screen;
        // A move to where the pointer already is makes no event: step aside
        // first.
        QTest::mouseMove(WidgetOf(m_link), QPoint(x, y + 1));
        QTest::mouseMove(WidgetOf(m_link), QPoint(x, y));
    }
    CScopedFakeScreen m_screen;
    CStripedPane m_pane;
    CCountedLink m_link;
};

TEST_F(HyperlinkButtonTest, OnlyTheTextTakesTheHandAndTheClick)
{
    const RECT text = m_link.GetTextRect();
    // These bounds make the points used below sound: x = 2 is on the text, and x = 180 is beside
    // it, yet inside the static's width of 200.
    ASSERT_GT(text.right, 10);
    ASSERT_LT(text.right, 150);
    QWidget* pWidget = WidgetOf(m_link);
    PointAt(2, 5);
    EXPECT_EQ(pWidget->cursor().shape(), Qt::PointingHandCursor);
    PointAt(180, 5);
    EXPECT_NE(pWidget->cursor().shape(), Qt::PointingHandCursor);

    QTest::mouseClick(pWidget, Qt::LeftButton, {}, QPoint(180, 5));
    EXPECT_EQ(m_pane.m_iClicks, 0);
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, QPoint(2, 5));
    EXPECT_EQ(m_pane.m_iClicks, 1);

    // Tab never stops on it.
    EXPECT_EQ(m_link.GetStyle() & WS_TABSTOP, 0U);
    EXPECT_EQ(pWidget->focusPolicy() & Qt::TabFocus, 0);
}

TEST_F(HyperlinkButtonTest, UnderlineOnHoverFollowsThePointerOverTheText)
{
    m_link.SetUnderlineOnHover(true);
    QWidget* pWidget = WidgetOf(m_link);
    // Setting the underline mode asks for no repaint; this grab draws with it and gives the
    // picture to return to.
    const QImage plain = pWidget->grab().toImage();
    PointAt(2, 5);
    EXPECT_TRUE(m_link.IsHovering());
    const QImage underlined = pWidget->grab().toImage();
    EXPECT_NE(plain, underlined);
    PointAt(180, 5);
    EXPECT_FALSE(m_link.IsHovering());
    EXPECT_EQ(pWidget->grab().toImage(), plain);
    PointAt(2, 5);
    ASSERT_TRUE(m_link.IsHovering());
    // Sent straight to the widget while the last move was still on the text, so the hover can end
    // here only through the leave handler.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(pWidget, &leave);
    EXPECT_FALSE(m_link.IsHovering());
    EXPECT_EQ(pWidget->grab().toImage(), plain);
}

TEST_F(HyperlinkButtonTest, ANewColourWaitsForTheNextPaintAndThePanesPixelsShowBeside)
{
    // Drains paints still pending from the set-up, which would otherwise be counted as caused by
    // the new colour.
    PumpUntilIdle();
    const int iPaints = m_link.m_iPaints;
    m_link.SetLinkColor(RGB(0, 160, 0));
    PumpUntilIdle();
    EXPECT_EQ(m_link.m_iPaints, iPaints);
    // The grab is the next paint, and so the first to use the new colour.
    const QImage pixels = WidgetOf(m_link)->grab().toImage();
    bool bGreen = false;
    // One pixel of the exact colour is enough, because smoothed edges hold blends of it.
    for (int x = 0; x < 40 && !bGreen; ++x) {
        for (int y = 0; y < 20 && !bGreen; ++y)
            bGreen = pixels.pixelColor(x, y) == QColor(0, 160, 0);
    }
    EXPECT_TRUE(bGreen);
    // Right of the text, the pane's stripes at the link's offset (10, 10).
    EXPECT_EQ(pixels.pixelColor(150, 15), QColor(200, 0, 0)); // pane x 160
    EXPECT_EQ(pixels.pixelColor(152, 15), QColor(0, 0, 200)); // pane x 162
}

} // namespace
} // namespace Zeq::Ng
