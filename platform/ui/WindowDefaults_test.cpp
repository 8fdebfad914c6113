#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include "platform/ui/Controls.h"
#include "platform/ui/Dc.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/WindowMove.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/TestWindows.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"

namespace Zeq::Platform {
namespace {

// Counts STN_CLICKED from control 7 over its stripes.
class CStripedParent : public CStripedWindow
{
public:
    int m_iClicks = 0;

protected:
    void OnClicked() { ++m_iClicks; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CStripedParent, CStripedWindow)
ON_STN_CLICKED(7, OnClicked)
END_MESSAGE_MAP()

// A notifying static that passes presses on only while asked to.
class CGatedStatic : public CStatic
{
public:
    bool m_bPassOn = true;

protected:
    void OnLButtonDown(UINT, POINT)
    {
        if (m_bPassOn)
            Default();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CGatedStatic, CStatic)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

class WindowDefaultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {20, 20, 220, 120}, nullptr, 0));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_parent)));
    }
    void TearDown() override
    {
        m_parent.DestroyWindow();
        PumpUntilIdle();
    }
    CStripedParent m_parent;
};

TEST_F(WindowDefaultsTest, ANotifyingStaticReportsAPressOnlyThroughDefaultProcessing)
{
    CGatedStatic bound;
    ASSERT_TRUE(bound.Create("Static", "Link", WS_CHILD | WS_VISIBLE | SS_NOTIFY, RECT {0, 0, 60, 20}, &m_parent, 7));
    QTest::mouseClick(WidgetOf(bound), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(m_parent.m_iClicks, 1);
    bound.m_bPassOn = false;
    QTest::mouseClick(WidgetOf(bound), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(m_parent.m_iClicks, 1);

    // Without an object the class's default processing still notifies;
    // without SS_NOTIFY nothing does.
    CStatic plain;
    ASSERT_TRUE(plain.Create("Static", "Plain", WS_CHILD | WS_VISIBLE, RECT {0, 30, 60, 50}, &m_parent, 7));
    QTest::mouseClick(WidgetOf(plain), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(m_parent.m_iClicks, 1);
    const HWND hUnbound = CWindowRecord::Create(
        0, "Static", "Free", WS_CHILD | WS_VISIBLE | SS_NOTIFY, {0, 60, 60, 80}, m_parent.m_hWnd, 7);
    ASSERT_NE(hUnbound, kNoWindow);
    QTest::mouseClick(CWindowRecord::Find(hUnbound)->m_pWidget, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(m_parent.m_iClicks, 2);
}

TEST_F(WindowDefaultsTest, AWindowKeepsTheFontItWasGivenAndOtherwiseAnswersTheDefault)
{
    CStatic label;
    ASSERT_TRUE(label.Create("Static", "Text", WS_CHILD | WS_VISIBLE, RECT {0, 0, 100, 20}, &m_parent, 1));
    LOGFONT defaultFont;
    ASSERT_NE(label.GetFont(), nullptr);
    ASSERT_TRUE(label.GetFont()->GetLogFont(&defaultFont));
    LOGFONT gui;
    GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof(gui), &gui);
    EXPECT_EQ(defaultFont.lfHeight, gui.lfHeight);

    CFont font;
    ASSERT_TRUE(font.CreateFont(-20, 0, 0, 0, FW_BOLD, 0, 1, 0, 0, 0, 0, 0, 0, "Arial"));
    label.SetFont(&font);
    LOGFONT given;
    ASSERT_TRUE(label.GetFont()->GetLogFont(&given));
    EXPECT_EQ(label.GetFont()->GetSafeHandle(), font.GetSafeHandle());
    EXPECT_EQ(given.lfHeight, -20);
    EXPECT_EQ(given.lfUnderline, 1);
    EXPECT_EQ(WidgetOf(label)->font().pixelSize(), 20);
    EXPECT_TRUE(WidgetOf(label)->font().underline());

    // The window's view of the font never deletes it; a font deleted by
    // its owner is not handed out again.
    label.GetFont();
    EXPECT_TRUE(font.DeleteObject());
    EXPECT_EQ(label.GetFont()->GetSafeHandle(), GetStockObject(DEFAULT_GUI_FONT));
}

TEST_F(WindowDefaultsTest, AThinBorderFramesAPlainWindowAndAStatic)
{
    CWnd plain;
    ASSERT_TRUE(plain.Create("ZdPlain", "", WS_CHILD | WS_VISIBLE | WS_BORDER, RECT {10, 10, 50, 40}, &m_parent, 2));
    CStatic label;
    ASSERT_TRUE(label.Create("Static", "", WS_CHILD | WS_VISIBLE | WS_BORDER, RECT {60, 10, 100, 40}, &m_parent, 3));
    for (CWnd* pWnd : {&plain, static_cast<CWnd*>(&label)}) {
        const QImage pixels = WidgetOf(*pWnd)->grab().toImage();
        EXPECT_EQ(pixels.pixelColor(0, 0), QColor(0, 0, 0));
        EXPECT_EQ(pixels.pixelColor(39, 29), QColor(0, 0, 0));
        EXPECT_NE(pixels.pixelColor(20, 15), QColor(0, 0, 0));
    }
}

TEST_F(WindowDefaultsTest, PointsMapBetweenWindowsAndAParentPrintsItsClientIntoAnotherDc)
{
    CWnd child;
    ASSERT_TRUE(child.Create("ZdPlain", "", WS_CHILD | WS_VISIBLE, RECT {15, 20, 55, 40}, &m_parent, 4));
    POINT origin;
    child.MapWindowPoints(&m_parent, &origin, 1);
    EXPECT_EQ(origin, (POINT {15, 20}));
    RECT rect {0, 0, 5, 5};
    m_parent.MapWindowPoints(&child, &rect);
    EXPECT_EQ(rect, (RECT {-15, -20, -10, -15}));
    EXPECT_EQ(MapWindowPoints(child.m_hWnd, kNoWindow + 999, &origin, 1), 0);

    // The parent's stripes, printed with the child's offset into a bitmap.
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(40, 20, 1, 32, nullptr));
    memory.SelectObject(&bitmap);
    memory.SetViewportOrg(-15, -20);
    m_parent.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(&memory), PRF_CLIENT);
    memory.SetViewportOrg(0, 0);
    EXPECT_EQ(memory.GetPixel(0, 0), RGB(0, 255, 0));  // parent x 15
    EXPECT_EQ(memory.GetPixel(5, 10), RGB(255, 0, 0)); // parent x 20
    EXPECT_EQ(memory.GetPixel(15, 19), RGB(0, 255, 0)); // parent x 30
}

// Paints its stripes through an off-screen buffer, noting the buffer's
// clip box each time.
class CBufferedStripes : public CWnd
{
public:
    std::vector<RECT> m_bufferBoxes;

protected:
    void OnPaint()
    {
        CPaintDC dc(this);
        CMemDC buffer(dc, this);
        RECT box;
        buffer.GetClipBox(&box);
        m_bufferBoxes.push_back(box);
        RECT client;
        GetClientRect(&client);
        for (int x = 0; x < client.right; x += 10) {
            const COLORREF colour = (x / 10) % 2 == 0 ? CStripedWindow::kRed : CStripedWindow::kGreen;
            buffer.FillSolidRect(x, 0, 10, client.bottom, colour);
        }
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBufferedStripes, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

constexpr COLORREF kCanvasBlue = RGB(0, 0, 255);

// A memory DC drawing on a 32-bit bitmap of the given size, all blue.
void MakeBlueCanvas(CDC& dc, CBitmap& bitmap, int iWidth, int iHeight)
{
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    ASSERT_TRUE(bitmap.CreateBitmap(iWidth, iHeight, 1, 32, nullptr));
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, iWidth, iHeight, kCanvasBlue);
}

// A child printing its parent gets the part behind it, and the parent
// paints only that part; past the parent's client nothing is printed.
TEST(PrintClientTest, ABufferedParentPaintsOnlyThePartTheDcShows)
{
    CBufferedStripes parent;
    ASSERT_TRUE(parent.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {20, 20, 220, 120}, nullptr, 0));
    struct TCase
    {
        POINT offset; // the DC's 0, 0 in the parent's client
        RECT painted; // the part of the parent painted
        COLORREF first; // at the DC's 0, 0
        COLORREF beyond; // at the DC's 35, 5
    };
    const TCase cases[] = {
        {{15, 20}, {15, 20, 55, 40}, CStripedWindow::kGreen, CStripedWindow::kGreen},
        {{185, 90}, {185, 90, 200, 100}, CStripedWindow::kRed, kCanvasBlue},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.offset.x);
        CDC memory;
        CBitmap bitmap;
        ASSERT_NO_FATAL_FAILURE(MakeBlueCanvas(memory, bitmap, 40, 20));
        memory.SetViewportOrg(-c.offset.x, -c.offset.y);
        parent.m_bufferBoxes.clear();
        parent.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(&memory), PRF_CLIENT);
        memory.SetViewportOrg(0, 0);
        ASSERT_EQ(parent.m_bufferBoxes.size(), 1U);
        EXPECT_EQ(parent.m_bufferBoxes[0], c.painted);
        EXPECT_EQ(memory.GetPixel(0, 0), c.first);
        EXPECT_EQ(memory.GetPixel(35, 5), c.beyond);
        // Parent x 20 (red) and x 190 (green, but below the client).
        EXPECT_EQ(memory.GetPixel(5, 19), c.offset.x == 15 ? CStripedWindow::kRed : kCanvasBlue);
    }
    parent.DestroyWindow();
    PumpUntilIdle();
}

// A print of a window's client holds what its own paint shows there, its
// thin border included, whether the window is plain or bordered.
TEST(PrintClientTest, APrintShowsWhatThePaintShows)
{
    for (const DWORD dwStyle : {DWORD {WS_VISIBLE}, DWORD {WS_VISIBLE | WS_BORDER}}) {
        SCOPED_TRACE(dwStyle);
        CBufferedStripes parent;
        ASSERT_TRUE(parent.CreateEx(0, "ZdTestWindow", "", dwStyle, RECT {20, 20, 120, 70}, nullptr, 0));
        const QImage painted = WidgetOf(parent)->grab().toImage();
        CDC memory;
        CBitmap bitmap;
        ASSERT_NO_FATAL_FAILURE(MakeBlueCanvas(memory, bitmap, 60, 50));
        memory.SetViewportOrg(-45, 0); // the parent's x 45..99, y 0..49
        parent.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(&memory), PRF_CLIENT);
        memory.SetViewportOrg(0, 0);
        for (int y = 0; y < 50; ++y) {
            for (int x = 0; x < 55; ++x) {
                const QColor colour = painted.pixelColor(45 + x, y);
                ASSERT_EQ(memory.GetPixel(x, y), RGB(colour.red(), colour.green(), colour.blue())) << x << ", " << y;
            }
        }
        EXPECT_EQ(memory.GetPixel(54, 20), (dwStyle & WS_BORDER) != 0 ? RGB(0, 0, 0) : CStripedWindow::kGreen);
        EXPECT_EQ(memory.GetPixel(57, 20), kCanvasBlue); // beyond the client
        parent.DestroyWindow();
        PumpUntilIdle();
    }
}

// The buffer fills and takes drawing only where its target shows, and
// copies exactly that back, wherever the target's origins put it.
TEST_F(WindowDefaultsTest, ABufferCoversOnlyWhatItsTargetShows)
{
    CDC target;
    CBitmap bitmap;
    ASSERT_NO_FATAL_FAILURE(MakeBlueCanvas(target, bitmap, 60, 40));
    target.IntersectClipRect(RECT {10, 5, 30, 15});
    target.SetWindowOrg(4, 2);
    {
        CMemDC buffer(target, &m_parent);
        RECT box;
        EXPECT_EQ(buffer.GetClipBox(&box), SIMPLEREGION);
        // The target's device 10, 5 is the buffer's 14, 7.
        EXPECT_EQ(box, (RECT {14, 7, 34, 17}));
        EXPECT_EQ(buffer.GetPixel(13, 7), CLR_INVALID);
        buffer.SelectClipRgn(nullptr);
        buffer.FillSolidRect(0, 0, 200, 100, CStripedWindow::kRed);
        EXPECT_EQ(buffer.GetPixel(14, 7), CStripedWindow::kRed);
        EXPECT_EQ(buffer.GetPixel(40, 7), CLR_INVALID);
    }
    target.SelectClipRgn(nullptr);
    target.SetWindowOrg(0, 0);
    EXPECT_EQ(target.GetPixel(10, 5), CStripedWindow::kRed);
    EXPECT_EQ(target.GetPixel(29, 14), CStripedWindow::kRed);
    EXPECT_EQ(target.GetPixel(9, 5), kCanvasBlue);
    EXPECT_EQ(target.GetPixel(30, 14), kCanvasBlue);
    EXPECT_EQ(target.GetPixel(10, 15), kCanvasBlue);
}

// A buffer's pixels outside the part its target shows read as transparent,
// whatever an earlier buffer of the same window drew there (its memory is
// not cleared).
TEST_F(WindowDefaultsTest, ABufferShowsNothingOfAnEarlierOne)
{
    for (int i = 0; i < 2; ++i) {
        CDC target;
        CBitmap bitmap;
        ASSERT_NO_FATAL_FAILURE(MakeBlueCanvas(target, bitmap, 60, 40));
        target.IntersectClipRect(RECT {10, 5, 30, 15});
        CMemDC buffer(target, &m_parent);
        buffer.SelectClipRgn(nullptr);
        buffer.FillSolidRect(0, 0, 200, 100, CStripedWindow::kRed);
    }
    CDC target;
    CBitmap bitmap;
    ASSERT_NO_FATAL_FAILURE(MakeBlueCanvas(target, bitmap, 60, 40));
    target.IntersectClipRect(RECT {20, 10, 50, 30});
    CMemDC buffer(target, &m_parent);
    CDC copy;
    CBitmap copyBitmap;
    ASSERT_NO_FATAL_FAILURE(MakeBlueCanvas(copy, copyBitmap, 60, 40));
    ASSERT_TRUE(copy.BitBlt(0, 0, 60, 40, &buffer, 0, 0, SRCCOPY));
    EXPECT_EQ(copy.GetPixel(12, 7), kCanvasBlue);
    EXPECT_EQ(copy.GetPixel(25, 12), buffer.GetPixel(25, 12));
    EXPECT_NE(copy.GetPixel(25, 12), CStripedWindow::kRed);
    ASSERT_TRUE(copy.StretchBlt(0, 0, 30, 20, &buffer, 0, 0, 60, 40, SRCCOPY));
    EXPECT_EQ(copy.GetPixel(6, 3), kCanvasBlue);
}

// A square icon of one colour.
HICON SolidIcon(int iSide, uint8_t uiBlue)
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < iSide * iSide; ++i)
        pixels.insert(pixels.end(), {uiBlue, 0, 0, 255});
    return CreateIconFromBgra(iSide, iSide, pixels.data(), POINT {}, false);
}

TEST_F(WindowDefaultsTest, AWindowKeepsItsTwoIconsAndAnIconStaticShowsItsOwn)
{
    const HICON hSmall = SolidIcon(16, 200);
    const HICON hBig = SolidIcon(32, 100);
    EXPECT_EQ(m_parent.SetIcon(hBig, true), nullptr);
    EXPECT_EQ(m_parent.SetIcon(hSmall, false), nullptr);
    EXPECT_EQ(m_parent.GetIcon(true), hBig);
    EXPECT_EQ(m_parent.GetIcon(false), hSmall);
    QList<QSize> sizes = WidgetOf(m_parent)->windowIcon().availableSizes();
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    EXPECT_EQ(sizes, (QList<QSize> {QSize(16, 16), QSize(32, 32)}));
    // Each setting hands back the one before; a destroyed icon is no more.
    EXPECT_EQ(m_parent.SetIcon(hSmall, true), hBig);
    ASSERT_TRUE(DestroyIcon(hBig));
    EXPECT_EQ(m_parent.GetIcon(true), hSmall);
    ASSERT_TRUE(DestroyIcon(hSmall));
    EXPECT_EQ(m_parent.GetIcon(true), nullptr);
    EXPECT_EQ(m_parent.GetIcon(false), nullptr);

    CStatic icon;
    ASSERT_TRUE(icon.Create("Static", "", WS_CHILD | WS_VISIBLE | SS_ICON, RECT {5, 5, 45, 45}, &m_parent, 8));
    const HICON hWarning = LoadSystemIcon(IDI_WARNING);
    ASSERT_NE(hWarning, nullptr);
    EXPECT_EQ(LoadSystemIcon(IDI_WARNING), hWarning);
    EXPECT_EQ(icon.SetIcon(hWarning), nullptr);
    EXPECT_EQ(icon.GetIcon(), hWarning);
    const auto* pLabel = qobject_cast<QLabel*>(WidgetOf(icon));
    ASSERT_NE(pLabel, nullptr);
    EXPECT_EQ(pLabel->pixmap().size(), QSize(32, 32));
    // The system's icon is shared: destroying it leaves it in place.
    DestroyIcon(hWarning);
    EXPECT_EQ(icon.SetIcon(nullptr), hWarning);
    EXPECT_TRUE(pLabel->pixmap().isNull());
    EXPECT_EQ(LoadSystemIcon(IDI_WARNING), hWarning);
    EXPECT_EQ(LoadSystemIcon(12345), nullptr);

    // Only statics take a static's icon.
    CButton button;
    ASSERT_TRUE(button.Create("Button", "OK", WS_CHILD | WS_VISIBLE, RECT {50, 5, 90, 25}, &m_parent, 9));
    EXPECT_EQ(button.SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(hWarning)), 0);
    EXPECT_EQ(button.SendMessage(STM_GETICON), 0);
}

// A press on the caption or the sizing corner that nobody handled moves or
// sizes the window only while the button is down: one handled after the
// release (a posted press, as a quick click gives) would leave the window
// following the pointer until the next click.
TEST_F(WindowDefaultsTest, ACaptionPressMovesTheWindowOnlyWhileTheButtonIsDown)
{
    std::vector<std::pair<HWND, bool>> moves;
    SetSystemMoveRunner([&moves](HWND hWnd, bool bResize) {
        moves.emplace_back(hWnd, bResize);
        return true;
    });
    QWidget* pWidget = WidgetOf(m_parent);
    const HWND hWnd = m_parent.m_hWnd;
    QTest::mousePress(pWidget, Qt::LeftButton, {}, QPoint(5, 5));
    SendNotifyMessage(hWnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(5, 5));
    SendNotifyMessage(hWnd, WM_NCLBUTTONDOWN, HTBOTTOMRIGHT, MAKELPARAM(5, 5));
    SendNotifyMessage(hWnd, WM_NCLBUTTONDOWN, HTCLIENT, MAKELPARAM(5, 5));
    QTest::mouseRelease(pWidget, Qt::LeftButton, {}, QPoint(5, 5));
    m_parent.PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(5, 5));
    PumpUntilIdle();
    SendNotifyMessage(hWnd, WM_NCLBUTTONDOWN, HTBOTTOMRIGHT, MAKELPARAM(5, 5));
    EXPECT_EQ(moves, (std::vector<std::pair<HWND, bool>> {{hWnd, false}, {hWnd, true}}));
    SetSystemMoveRunner(nullptr);
}

} // namespace
} // namespace Zeq::Platform
