/*
 * Runs the splash through its controller on a fake screen and a hand-driven clock, so positions
 * and closing times are exact. The fixture installs the client resources that hold the picture,
 * and each test shows a splash, sends it requests or mouse events and reads the result from the
 * window, its child controls or the Qt widget beneath. Time passes only through AdvanceAndPump,
 * which also lets waiting paints and timers run.
 */
#include <gtest/gtest.h>

#include <QBitmap>
#include <QTest>
#include <QWidget>

#include "desktop/shell/SplashController.h"
#include "desktop/shell/SplashWnd.h"
#include "platform/TickSource.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/FakeScreen.h"
#include "platform/ui/testing/UiTest.h"
#include "resources/ClientResources.h"
#include "util/ResourceEnumeration.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// The record is used unchecked, so the handle must belong to a live window.
QWidget* WidgetOf(HWND hWnd)
{
    return CWindowRecord::Find(hWnd)->m_pWidget;
}

class SplashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_screen.m_workArea = RECT {0, 0, 1280, 800};
        Zeq::Resources::InstallClientResources();
    }
    void TearDown() override
    {
        // Waiting messages are handled while the resources are still installed.
        PumpUntilIdle();
        SetBuiltInResources(nullptr, 0);
        SetResourceTables(nullptr);
    }
    // A child's rectangle in the splash's client coordinates.
    static RECT ChildRect(HWND hSplash, UINT uiId)
    {
        CWnd* pChild = CWnd::FromHandle(hSplash)->GetDlgItem(uiId);
        RECT rect;
        pChild->GetWindowRect(&rect);
        CWnd::FromHandle(hSplash)->ScreenToClient(&rect);
        return rect;
    }
    static bool IsShown(HWND hSplash, UINT uiId)
    {
        return CWnd::FromHandle(hSplash)->GetDlgItem(uiId)->IsWindowVisible();
    }

    CScopedFakeScreen m_screen;
    // Declared before m_useClock, which refers to it and therefore has to be destroyed first.
    CTestTickSource m_clock {1000};
    CScopedTickSource m_useClock {m_clock};
};

TEST_F(SplashTest, TheBuiltInPictureIsCentredShapedAndClosesByItself)
{
    CSplashController splash;
    splash.AddText(10, 10, "1.0.0 test build");
    splash.ShowResource(812, 2500, false);
    const HWND hSplash = splash.GetWindow();
    ASSERT_TRUE(IsWindow(hSplash));
    splash.Show();
    RECT rect;
    CWnd::FromHandle(hSplash)->GetWindowRect(&rect);
    // The picture is 420 x 300, so the left edge is (1280 - 420) / 2 = 430 and the top edge (800 -
    // 300) / 2 = 250.
    EXPECT_EQ(rect, (RECT {430, 250, 850, 550}));
    // The shape is applied by the first paint, so the mask can be read only after pumping.
    AdvanceAndPump(m_clock, 10);
    // Shaped by its non-magenta pixels: the rounded corners are cut away.
    const QRegion mask = WidgetOf(hSplash)->mask();
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(419, 299)));
    EXPECT_TRUE(mask.contains(QPoint(30, 0)));
    EXPECT_TRUE(mask.contains(QPoint(210, 150)));
    EXPECT_EQ(splash.GetTextLines().size(), 1u);

    // With the 10 ms above this makes 2499, one short of the closing time; the next millisecond
    // reaches 2500.
    AdvanceAndPump(m_clock, 2489);
    EXPECT_TRUE(IsWindow(hSplash));
    AdvanceAndPump(m_clock, 1);
    EXPECT_FALSE(IsWindow(hSplash));
    EXPECT_EQ(splash.GetWindow(), kNoWindow);
}

TEST_F(SplashTest, HideAndAClickHideItButTheTimerStillEndsIt)
{
    CSplashController splash;
    splash.ShowResource(812, 2500, true);
    const HWND hSplash = splash.GetWindow();
    splash.Hide();
    EXPECT_FALSE(CWnd::FromHandle(hSplash)->IsWindowVisible());
    splash.Show();
    // A click hides the window but does not destroy it, so the handle remains valid until the
    // timer fires.
    QTest::mouseClick(WidgetOf(hSplash), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    PumpUntilIdle();
    EXPECT_FALSE(CWnd::FromHandle(hSplash)->IsWindowVisible());
    EXPECT_TRUE(IsWindow(hSplash));
    // The clock has not moved since the splash was made, so the full 2500 ms are still to run.
    AdvanceAndPump(m_clock, 2500);
    EXPECT_FALSE(IsWindow(hSplash));

    // Without click-hides a press starts a move and the splash stays.
    CSplashController moved;
    // With -1 there is no timer, so only the press could take this splash away.
    moved.ShowResource(812, -1, false);
    QTest::mousePress(WidgetOf(moved.GetWindow()), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    PumpUntilIdle();
    EXPECT_TRUE(CWnd::FromHandle(moved.GetWindow())->IsWindowVisible());
}

TEST_F(SplashTest, ProgressStatusAndTextField)
{
    CSplashController splash;
    splash.ShowResource(812, -1, false);
    const HWND hSplash = splash.GetWindow();
    CSplashThread& thread = *splash.GetThread();
    EXPECT_FALSE(IsShown(hSplash, CSplashWnd::kProgressId));
    EXPECT_FALSE(IsShown(hSplash, CSplashWnd::kStatusId));
    thread.SetProgressRange(10);
    EXPECT_TRUE(IsShown(hSplash, CSplashWnd::kProgressId));
    auto* pBar = static_cast<CProgressCtrl*>(CWnd::FromHandle(hSplash)->GetDlgItem(CSplashWnd::kProgressId));
    // An empty text moves the bar from 0 to 1 and leaves the status line hidden.
    splash.Step("");
    EXPECT_EQ(pBar->GetPos(), 1);
    EXPECT_FALSE(IsShown(hSplash, CSplashWnd::kStatusId));
    splash.Step("Loading the skin");
    EXPECT_EQ(pBar->GetPos(), 2);
    EXPECT_TRUE(IsShown(hSplash, CSplashWnd::kStatusId));
    EXPECT_EQ(CWnd::FromHandle(hSplash)->GetDlgItem(CSplashWnd::kStatusId)->GetWindowText(), "Loading the skin");
    // The default place (98, 230) plus the width 292 and height 15 gives 390 and 245.
    EXPECT_EQ(ChildRect(hSplash, CSplashWnd::kStatusId), (RECT {98, 230, 390, 245}));
    thread.SetProgressPos(7);
    EXPECT_EQ(pBar->GetPos(), 7);

    // The last argument sets no pause. The bar sits 2 to the right of the status line and 15 below
    // its top, with the same width.
    splash.ShowProgress(20, 100, 300, 50, 0);
    EXPECT_EQ(ChildRect(hSplash, CSplashWnd::kStatusId), (RECT {20, 100, 320, 114}));
    EXPECT_EQ(ChildRect(hSplash, CSplashWnd::kProgressId), (RECT {22, 115, 322, 127}));
    splash.ShowText(RECT {10, 40, 410, 80}, "Welcome");
    EXPECT_EQ(ChildRect(hSplash, CSplashWnd::kTextId), (RECT {10, 40, 410, 80}));
    EXPECT_EQ(CWnd::FromHandle(hSplash)->GetDlgItem(CSplashWnd::kTextId)->GetWindowText(), "Welcome");
}

TEST_F(SplashTest, EndingTheControllerTakesTheSplashAwayAndAMissingPictureIsEmpty)
{
    HWND hSplash = kNoWindow;
    {
        // The inner scope ends the controller long before the 2500 ms are over, so its destructor
        // must be what removes the window.
        CSplashController splash;
        splash.ShowResource(812, 2500, false);
        hSplash = splash.GetWindow();
        ASSERT_TRUE(IsWindow(hSplash));
    }
    EXPECT_FALSE(IsWindow(hSplash));

    CSplashController missing;
    // No picture is found for 999, yet the window is made, with width and height 0.
    missing.ShowResource(999, 2500, false);
    ASSERT_TRUE(IsWindow(missing.GetWindow()));
    RECT rect;
    CWnd::FromHandle(missing.GetWindow())->GetWindowRect(&rect);
    EXPECT_EQ(rect.Width(), 0);
    EXPECT_EQ(rect.Height(), 0);
    // Lets the empty splash paint, which has to work with neither a shape nor a picture.
    AdvanceAndPump(m_clock, 20);
}

} // namespace
} // namespace Zeq::Ng
