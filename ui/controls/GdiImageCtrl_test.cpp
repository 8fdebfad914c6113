/*
 * Runs the image control in a real parent window and checks it from outside: pixels grabbed from
 * its widget, the WM_COMMANDs its parent receives, the cursor and the number of paints. The
 * fixture supplies the parent and a 40 x 30 control with id 77. Animations run on a test clock
 * that moves only when a test advances it. The last test creates the control from a dialog
 * template instead.
 */
#include "ui/controls/GdiImageCtrl.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include "platform/TickSource.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/WindowClass.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/TestWindows.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/controls/QualityCtrl.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

QColor PixelOf(const CWnd& wnd, int x, int y)
{
    // grab() renders the widget there and then, so a test can read a pixel right after a change
    // without pumping messages first.
    return WidgetOf(wnd)->grab().toImage().pixelColor(x, y);
}

// A 4 x 4 opaque picture of one colour.
CGdiImage Solid(uint32_t uiArgb)
{
    // Sixteen pixels for 4 x 4, each written as 0xAARRGGBB, which lies in memory as blue, green,
    // red, alpha on a little-endian machine.
    const std::vector<uint32_t> pixels(16, uiArgb);
    const HBITMAP hBitmap = CreateBitmapFromBgra(4, 4, pixels.data());
    CGdiImage image(hBitmap);
    DeleteObject(hBitmap);
    return image;
}

using CCountedImageCtrl = CPaintCounted<CGdiImageCtrl>;

// Notes the commands its children send.
class CCommandParent : public CWnd
{
public:
    std::vector<std::pair<WPARAM, LPARAM>> m_commands;

protected:
    bool OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        m_commands.emplace_back(wParam, lParam);
        return true;
    }
};

class GdiImageCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The resource tables must be in place before a test loads picture 949. Waiting for
        // exposure makes sure that the parent is on screen before paints are counted.
        Resources::InstallClientResources();
        ASSERT_TRUE(m_parent.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {20, 20, 220, 120}, nullptr, 0));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_parent)));
    }
    void TearDown() override
    {
        m_parent.DestroyWindow();
        // Handles whatever the destruction left in the queue before the next test begins.
        PumpUntilIdle();
    }
    bool CreateControl(CGdiImageCtrl& control, DWORD dwStyle = 0)
    {
        return control.CreateEx(0, CGdiImageCtrl::kClassName, "", WS_CHILD | WS_VISIBLE | dwStyle,
            RECT {10, 10, 50, 40}, &m_parent, 77);
    }
    CCommandParent m_parent;
};

TEST_F(GdiImageCtrlTest, TheStretchedPictureTurnsGreyWhileDisabledAndSitsInASunkenEdgeWithABorder)
{
    CGdiImageCtrl control;
    ASSERT_TRUE(CreateControl(control));
    ASSERT_TRUE(control.SetImage(Solid(0xFFFF0000u)));
    // An image without a picture is refused before anything is copied, so the red one stays, as
    // the next two checks show.
    EXPECT_FALSE(control.SetImage(CGdiImage()));
    EXPECT_EQ(PixelOf(control, 0, 0), QColor(255, 0, 0));
    EXPECT_EQ(PixelOf(control, 39, 29), QColor(255, 0, 0));
    control.EnableWindow(false);
    // 0.3 of full red in every channel.
    const QColor grey = PixelOf(control, 20, 15);
    // 0.3 * 255 is 76.5, so either rounding passes.
    EXPECT_NEAR(grey.red(), 77, 1);
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());

    CGdiImageCtrl framed;
    ASSERT_TRUE(framed.CreateEx(0, CGdiImageCtrl::kClassName, "", WS_CHILD | WS_VISIBLE | WS_BORDER,
        RECT {60, 10, 100, 40}, &m_parent, 78));
    framed.SetImage(Solid(0xFF0000FFu));
    // The sunken edge takes the two outer pixels on each side of the 40 x 30 area: (1, 1) and (38,
    // 28) lie in it, while (3, 3) is already picture.
    EXPECT_NE(PixelOf(framed, 1, 1), QColor(0, 0, 255));
    EXPECT_NE(PixelOf(framed, 38, 28), QColor(0, 0, 255));
    EXPECT_EQ(PixelOf(framed, 3, 3), QColor(0, 0, 255));

    // Cleared, the background shows.
    framed.SetBackgroundColor(RGB(0, 255, 0));
    framed.Clear();
    EXPECT_EQ(PixelOf(framed, 20, 15), QColor(0, 255, 0));
}

TEST_F(GdiImageCtrlTest, AReleaseTellsTheParentAndOnlyAClickableControlShowsTheHand)
{
    CGdiImageCtrl control;
    ASSERT_TRUE(CreateControl(control));
    QWidget* pWidget = WidgetOf(control);
    QTest::mouseMove(pWidget, QPoint(5, 5));
    EXPECT_EQ(pWidget->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(m_parent.m_commands.size(), 1U);
    // 77 is the control id given in CreateControl. This control is not clickable yet, so the
    // command does not depend on the hand.
    EXPECT_EQ(m_parent.m_commands[0], (std::pair<WPARAM, LPARAM> {77, 0}));

    control.SetClickable(true);
    QTest::mouseMove(pWidget, QPoint(6, 6));
    EXPECT_EQ(pWidget->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(m_parent.m_commands.size(), 2U);
}

TEST_F(GdiImageCtrlTest, TheSameResourceAgainIsRefusedWithoutARepaint)
{
    CCountedImageCtrl control;
    ASSERT_TRUE(CreateControl(control));
    PumpUntilIdle();
    ASSERT_TRUE(control.LoadFromResource(949, "PNG"));
    PumpUntilIdle();
    // Taken after pumping, so the repaint of the first load is already counted and a further one
    // would show as a difference.
    const int iPaints = control.m_iPaints;
    EXPECT_GT(iPaints, 0);
    EXPECT_FALSE(control.LoadFromResource(949, "PNG"));
    PumpUntilIdle();
    EXPECT_EQ(control.m_iPaints, iPaints);
    EXPECT_TRUE(control.GetImage().IsLoaded());
    // A missing resource leaves only the background.
    EXPECT_FALSE(control.LoadFromResource(4242, "PNG"));
    EXPECT_FALSE(control.GetImage().IsLoaded());
}

// Three 2 x 2 frames, red, green and blue, each shown for 10 hundredths.
std::vector<uint8_t> ThreeFrameGif()
{
    // A 2 x 2 picture with a table of four colours: black, red, green and blue. Frame n fills its
    // four pixels with colour n.
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0xF1, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255,
        0, 0, 0, 255};
    for (uint8_t uiFrame = 1; uiFrame <= 3; ++uiFrame) {
        // The nine codes are 4, n, 4, n, 4, n, 4, n, 5, packed from the lowest bit up. The third
        // one starts at bit 6 and runs into the second byte, hence 4 << 6 in one line and 4 >> 2
        // in the next. Frame 1 gives the bytes 12, 195, 48 and 5.
        const uint8_t frame[] = {0x21, 0xF9, 4, 0x04, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 4,
            // clear, colour, clear, colour ... end: 3-bit codes
            static_cast<uint8_t>(4 | (uiFrame << 3) | (4 << 6)),
            static_cast<uint8_t>((4 >> 2) | (uiFrame << 1) | (4 << 4) | (uiFrame << 7)),
            static_cast<uint8_t>((uiFrame >> 1) | (4 << 2) | (uiFrame << 5)), static_cast<uint8_t>(5), 0};
        gif.insert(gif.end(), std::begin(frame), std::end(frame));
    }
    gif.push_back(0x3B);
    return gif;
}

TEST_F(GdiImageCtrlTest, AnAnimationPlaysAtNaturalSizeFromTheTopLeftAlsoWhileDisabled)
{
    CTestTickSource clock;
    // In place before the load starts the animation, so that the frames follow this clock and not
    // real time.
    CScopedTickSource useClock(clock);
    CGdiImageCtrl control;
    ASSERT_TRUE(CreateControl(control));
    control.SetBackgroundColor(RGB(255, 255, 255));
    const std::vector<uint8_t> gif = ThreeFrameGif();
    ASSERT_TRUE(control.LoadFromMemory(gif.data(), gif.size()));
    ASSERT_TRUE(control.GetImage().IsAnimated());
    control.EnableWindow(false);
    // Red and not grey: an animated picture is drawn before the enabled state is looked at. (1, 1)
    // is the last pixel of the 2 x 2 frame, and (10, 10) lies outside it because nothing is
    // stretched.
    EXPECT_EQ(PixelOf(control, 1, 1), QColor(255, 0, 0));
    EXPECT_EQ(PixelOf(control, 10, 10), QColor(255, 255, 255));
    // Ten hundredths of a second are 100 ms, so the second frame is due exactly now.
    AdvanceAndPump(clock, 100);
    EXPECT_EQ(PixelOf(control, 0, 0), QColor(0, 255, 0));
    control.DestroyWindow();
    // The clock runs on past several frame delays to show that no animation step reaches the
    // destroyed window.
    AdvanceAndPump(clock, 500);
}

// A template that places both registered classes.
const TDialogItemTemplate kItems[] = {
    {"GDIIMAGECONTROL_CLASS", "", 1001, WS_CHILD | WS_VISIBLE, 0, 4, 4, 16, 16},
    {"ZeqQualityCtrl", "", 1002, WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 30, 4, 40, 10},
};
const TDialogTemplate kGdiImageCtrlDialogs[] = {
    {600, WS_POPUP | WS_CAPTION, 0, 0, 0, 100, 40, "Images", "", "MS Shell Dlg", 8, 0, kItems, std::size(kItems)}};
const TResourceTables kGdiImageCtrlTables = {nullptr, 0, kGdiImageCtrlDialogs, 1, nullptr, 0};

class CImagesDialog : public CDialog
{
public:
    CGdiImageCtrl m_image;
    CQualityCtrl m_quality;

protected:
    bool OnInitDialog() override
    {
        // The template has already created plain windows of both classes; subclassing ties the
        // members to them. It comes before the base call, so the base finds the controls attached.
        m_image.SubclassWindow(GetDlgItem(1001)->m_hWnd);
        m_quality.SubclassWindow(GetDlgItem(1002)->m_hWnd);
        return CDialog::OnInitDialog();
    }
};

TEST_F(GdiImageCtrlTest, ATemplatePlacesTheRegisteredClassesTheConstructorsRegistered)
{
    // Replaces the client resources for this test; they are installed again at its end.
    SetResourceTables(&kGdiImageCtrlTables);
    {
        CImagesDialog dialog;
        EXPECT_TRUE(GetClassInfo("GDIIMAGECONTROL_CLASS", nullptr));
        EXPECT_TRUE(GetClassInfo("ZeqQualityCtrl", nullptr));
        // A second dialog object constructs the same controls again, so registering a class name
        // twice must not get in the way of Create.
        const CImagesDialog second;
        ASSERT_TRUE(dialog.Create(600));
        EXPECT_EQ(dialog.m_image.GetDlgCtrlID(), 1001U);
        // Prepared on subclassing: no border, a tab stop.
        EXPECT_EQ(dialog.m_quality.GetStyle() & (WS_BORDER | WS_TABSTOP), WS_TABSTOP);
        dialog.m_image.SetImage(Solid(0xFF00FF00u));
        EXPECT_EQ(PixelOf(dialog.m_image, 5, 5), QColor(0, 255, 0));
        dialog.DestroyWindow();
    }
    Resources::InstallClientResources();
}

} // namespace
} // namespace Zeq::Ng
