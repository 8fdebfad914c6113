/*
 * Checks the meter by its pixels, its level and its number of paints, then the slider by its style
 * and background. The first fixture draws the bar into a bitmap with DrawBar and reads single
 * pixels back. The second puts the meter into a shown window and counts WM_PAINT messages. Both
 * replace the tick source with a test clock, so a fall advances only as far as a test moves the
 * time.
 */
#include <gtest/gtest.h>

#include <QSlider>
#include <QTest>
#include <QWidget>

#include "platform/TickSource.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "ui/skin/SkinProgressCtrl.h"
#include "ui/skin/SkinSliderCtrl.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);

int Distance(COLORREF a, COLORREF b)
{
    // The largest difference of the three channels. The shading tests allow 12, because over 29
    // pixels blue to red changes a channel by about 255 / 29 = 8.8 per pixel and the outermost
    // pixels need not hit the pure colour.
    return std::max({std::abs(GetRValue(a) - GetRValue(b)), std::abs(GetGValue(a) - GetGValue(b)),
        std::abs(GetBValue(a) - GetBValue(b))});
}

// A meter of the callers' range, -70 to 0 with the threshold at -20, in a
// window of 100 x 10 (or 10 x 100 when vertical), blue to red on white.
class SkinProgressCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {20, 20, 220, 220}, nullptr, 0));
        const COLORREF colours[] = {kBlue, kRed};
        // SetColors copies the values, so the local array may go. Both setters work before the
        // window exists, since Repaint checks for a handle.
        m_meter.SetColors(&colours[0], &colours[1]);
        m_meter.SetBkColor(kWhite);
    }
    void TearDown() override
    {
        // Destroying the parent takes the child meter's window with it; pumping then works off
        // what is still queued before the next test.
        m_parent.DestroyWindow();
        PumpUntilIdle();
    }
    void CreateMeter(int iOrientation)
    {
        // The long side is 100 pixels either way, so the same pixel numbers hold for all
        // orientations.
        const bool bVertical = iOrientation == 3 || iOrientation == 4;
        const RECT place = bVertical ? RECT {0, 0, 10, 100} : RECT {0, 0, 100, 10};
        ASSERT_TRUE(m_meter.Create(CSkinProgressCtrl::kClassName, "", WS_CHILD | WS_VISIBLE, place, &m_parent, 5));
        m_meter.SetOrientation(iOrientation);
        ASSERT_TRUE(m_meter.SetRange(-70, 0, -20));
    }
    // The bar drawn into a bitmap of the client's size.
    void Draw()
    {
        RECT client;
        m_meter.GetClientRect(&client);
        // The DC goes before the bitmap, because GDI does not delete a bitmap that is still
        // selected into a DC.
        m_dc.DeleteDC();
        ASSERT_TRUE(m_dc.CreateCompatibleDC(nullptr));
        m_bitmap.DeleteObject();
        ASSERT_TRUE(m_bitmap.CreateCompatibleBitmap(&m_dc, client.Width(), client.Height()));
        m_dc.SelectObject(&m_bitmap);
        m_meter.DrawBar(&m_dc, client);
    }
    // Pixel i along the axis, counted from the left or top edge.
    COLORREF At(int i, bool bVertical = false) { return bVertical ? m_dc.GetPixel(5, i) : m_dc.GetPixel(i, 5); }

    // The clock comes before the object that refers to it, and both come before the windows.
    // Members are destroyed in reverse order, so the clock outlives its users.
    CTestTickSource m_clock {1000};
    CScopedTickSource m_useClock {m_clock};
    CWnd m_parent;
    CSkinProgressCtrl m_meter;
    CDC m_dc;
    CBitmap m_bitmap;
};

TEST_F(SkinProgressCtrlTest, AtTheThresholdSeventyOnePixelsTakeColourOne)
{
    // The level is 50 * 100 / 70 = 71.4, and the threshold lands on the same pixel 71. The shaded
    // part is therefore empty and the background starts at x 71.
    CreateMeter(1);
    m_meter.SetPos(-20);
    Draw();
    for (int x = 0; x < 71; ++x)
        ASSERT_EQ(At(x), kBlue) << x;
    for (int x = 71; x < 100; ++x)
        ASSERT_EQ(At(x), kWhite) << x;
}

TEST_F(SkinProgressCtrlTest, AtTheMaximumTheRestShadesFromColourOneToColourTwo)
{
    CreateMeter(1);
    m_meter.SetPos(0);
    Draw();
    for (int x = 0; x < 71; ++x)
        ASSERT_EQ(At(x), kBlue) << x;
    // The shading covers x 71 to 99. Its red channel may only grow from blue to red, which the
    // loop checks pixel by pixel.
    EXPECT_LE(Distance(At(71), kBlue), 12);
    EXPECT_LE(Distance(At(99), kRed), 12);
    for (int x = 72; x < 100; ++x)
        ASSERT_GE(GetRValue(At(x)), GetRValue(At(x - 1))) << x;
}

TEST_F(SkinProgressCtrlTest, OneColourFillsTheWholeBarFlat)
{
    CreateMeter(1);
    // Without a second colour the count is 1, and GradientFillStops takes its flat branch beyond
    // the threshold.
    m_meter.SetColors(&kRed);
    m_meter.SetPos(0);
    Draw();
    for (int x = 0; x < 100; ++x)
        ASSERT_EQ(At(x), kRed) << x;
}

TEST_F(SkinProgressCtrlTest, AFallSinksTenPixelsEveryTenMillisecondsAndStopsAfterTenTicks)
{
    CreateMeter(1);
    m_meter.SetPos(0);
    ASSERT_DOUBLE_EQ(m_meter.GetLevel(), 100.0);
    m_meter.SetPos(-70);
    // SetPos only prepares the fall; the first tick moves the level.
    EXPECT_DOUBLE_EQ(m_meter.GetLevel(), 100.0);
    for (int iTick = 1; iTick <= 10; ++iTick) {
        AdvanceAndPump(m_clock, 10);
        // The level comes from repeated subtraction, so it is compared with a small tolerance.
        ASSERT_NEAR(m_meter.GetLevel(), 100.0 - 10 * iTick, 1e-9) << iTick;
    }
    EXPECT_FALSE(m_meter.IsFalling());
    // The timer is stopped after the tenth tick, so 50 ms more must not take the level below 0.
    AdvanceAndPump(m_clock, 50);
    EXPECT_NEAR(m_meter.GetLevel(), 0.0, 1e-9);
    Draw();
    EXPECT_EQ(At(0), kWhite);
}

TEST_F(SkinProgressCtrlTest, ARiseDuringAFallJumpsAtOnceAndEndsTheFall)
{
    CreateMeter(1);
    m_meter.SetPos(0);
    m_meter.SetPos(-70);
    // Three ticks of 10 pixels bring the level from 100 to 70.
    AdvanceAndPump(m_clock, 30);
    ASSERT_NEAR(m_meter.GetLevel(), 70.0, 1e-9);
    // -10 stands at 60 * 100 / 70 = 85.7 pixels. That is above the 70 reached, so it counts as a
    // rise although it is below the level the fall began at.
    m_meter.SetPos(-10);
    EXPECT_NEAR(m_meter.GetLevel(), 60.0 * 100 / 70, 1e-9);
    EXPECT_FALSE(m_meter.IsFalling());
    AdvanceAndPump(m_clock, 100);
    EXPECT_NEAR(m_meter.GetLevel(), 60.0 * 100 / 70, 1e-9);
}

TEST_F(SkinProgressCtrlTest, BelowTheMinimumTheBarFallsTowardANegativeTargetAndShowsNoFill)
{
    CreateMeter(1);
    m_meter.SetPos(0);
    m_meter.SetPos(-80);
    AdvanceAndPump(m_clock, 100);
    // The target is -14.3 pixels, so each tick takes 11.4 and the bar is already empty at the
    // ninth. The negative level is kept as it is, and drawing must turn it into plain background.
    EXPECT_NEAR(m_meter.GetLevel(), -10.0 * 100 / 70, 1e-9);
    Draw();
    for (int x = 0; x < 100; ++x)
        ASSERT_EQ(At(x), kWhite) << x;
}

TEST_F(SkinProgressCtrlTest, BottomToTopGrowsFromTheBottomWithTheColoursReversed)
{
    CreateMeter(4);
    m_meter.SetPos(-20);
    Draw();
    // 71 pixels counted from the bottom of 100 leave y 0 to 28 as background.
    for (int y = 0; y < 29; ++y)
        ASSERT_EQ(At(y, true), kWhite) << y;
    for (int y = 29; y < 100; ++y)
        ASSERT_EQ(At(y, true), kBlue) << y;
    m_meter.SetPos(0);
    Draw();
    // The far end is now the top, so red is expected at y 0 and blue at y 28, next to the
    // threshold.
    EXPECT_LE(Distance(At(0, true), kRed), 12);
    EXPECT_LE(Distance(At(28, true), kBlue), 12);
}

TEST_F(SkinProgressCtrlTest, RightToLeftMirrorsTheBar)
{
    CreateMeter(2);
    m_meter.SetPos(-20);
    Draw();
    // The mirror image of left to right: the 71 pixels lie at x 29 to 99.
    for (int x = 0; x < 29; ++x)
        ASSERT_EQ(At(x), kWhite) << x;
    for (int x = 29; x < 100; ++x)
        ASSERT_EQ(At(x), kBlue) << x;
    m_meter.SetPos(0);
    Draw();
    EXPECT_LE(Distance(At(0), kRed), 12);
    EXPECT_LE(Distance(At(28), kBlue), 12);
}

TEST_F(SkinProgressCtrlTest, AnEmptyRangeIsRefusedAndPositionsBeforeARangeAreIgnored)
{
    ASSERT_TRUE(m_meter.Create(CSkinProgressCtrl::kClassName, "", WS_CHILD | WS_VISIBLE, RECT {0, 0, 100, 10},
        &m_parent, 5));
    // No range has been set yet, so the level stays 0.
    m_meter.SetPos(0);
    EXPECT_EQ(m_meter.GetLevel(), 0.0);
    // The refusal must also leave the meter without a range. Otherwise the next SetPos would be
    // taken.
    EXPECT_FALSE(m_meter.SetRange(5, 5, 5));
    m_meter.SetPos(0);
    EXPECT_EQ(m_meter.GetLevel(), 0.0);
    // Without a range DrawBar paints the background alone.
    Draw();
    EXPECT_EQ(At(0), kWhite);
}

// A window that counts its paints.
template <class TBase>
class CPaintCounting : public TBase
{
public:
    int m_iPaints = 0;

protected:
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override
    {
        // Counted on arrival and then passed on, so the base class still paints.
        if (uiMsg == WM_PAINT)
            ++m_iPaints;
        return TBase::WindowProc(uiMsg, wParam, lParam);
    }
};

// The meter as the active-calls pane has it: over a static control of the
// pane's template, in a window that paints.
class SkinProgressPaintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {20, 20, 220, 220}, nullptr, 0));
        ASSERT_TRUE(m_template.Create("Static", "", WS_CHILD | WS_VISIBLE, RECT {10, 10, 110, 20}, &m_parent, 7));
        // Unsubclassing gives the window back alive, and the meter then takes over the same
        // handle.
        const HWND hTemplate = m_template.UnsubclassWindow();
        ASSERT_TRUE(m_meter.SubclassWindow(hTemplate));
        ASSERT_TRUE(m_meter.SetRange(-70, 0, -20));
        // Waiting for exposure and pumping lets the window's first paints pass before a test
        // starts to count.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_parent)));
        PumpUntilIdle();
    }
    void TearDown() override
    {
        m_parent.DestroyWindow();
        PumpUntilIdle();
    }
    // The meter's and the window's paints since the last call.
    std::pair<int, int> Paints()
    {
        // Reading resets both counters, so each check sees only the paints since the one before.
        const std::pair<int, int> paints {m_meter.m_iPaints, m_parent.m_iPaints};
        m_meter.m_iPaints = m_parent.m_iPaints = 0;
        return paints;
    }

    CTestTickSource m_clock {1000};
    CScopedTickSource m_useClock {m_clock};
    CPaintCounting<CWnd> m_parent;
    CWnd m_template;
    CPaintCounting<CSkinProgressCtrl> m_meter;
};

// Ten levels a second in a call: the bar repaints itself alone, and only
// for a step that moves its end by a pixel.
TEST_F(SkinProgressPaintTest, ALevelRepaintsTheBarAloneAndOnlyWhenItsEndMoves)
{
    // Drops the paints of the setup.
    Paints();
    m_meter.SetPos(0);
    PumpUntilIdle();
    EXPECT_EQ(Paints(), (std::pair {1, 0}));
    // 100 pixels for 70 dB: half a dB sinks 0.71 pixels in ten ticks, one
    // of which leaves pixel 100.
    m_meter.SetPos(-0.5);
    // The first tick gives 99.93, which is cut to 99. The last gives 99.29, still 99, so nine of
    // the ten ticks ask for no paint.
    for (int iTick = 0; iTick < CSkinProgressCtrl::kFallTicks; ++iTick)
        AdvanceAndPump(m_clock, CSkinProgressCtrl::kFallIntervalMs);
    EXPECT_FALSE(m_meter.IsFalling());
    EXPECT_EQ(Paints(), (std::pair {1, 0}));
    // The fall lands on the target, so the same level again is no fall.
    EXPECT_EQ(m_meter.GetLevel(), (-0.5 - -70) * (100 / 70.0));
    m_meter.SetPos(-0.5);
    EXPECT_FALSE(m_meter.IsFalling());
    AdvanceAndPump(m_clock, 100);
    EXPECT_EQ(Paints(), (std::pair {0, 0}));
}

TEST(SkinProgressColorsTest, InterpolateColorStepsFromTheSecondTowardTheFirst)
{
    struct TRow
    {
        COLORREF c1, c2;
        int iSteps, iStep;
        COLORREF expected;
    };
    // The fourth row shows the cut toward zero on a falling channel: red is 10 + (-10) / 3 = 10 -
    // 3 = 7 while green is 100 / 3 = 33. Step 1 gives 10 - 6 = 4 and 66.
    const TRow rows[] = {
        {RGB(255, 0, 0), RGB(0, 0, 255), 4, 0, RGB(63, 0, 192)},
        {RGB(255, 0, 0), RGB(0, 0, 255), 4, 1, RGB(127, 0, 128)},
        {RGB(255, 0, 0), RGB(0, 0, 255), 4, 3, RGB(255, 0, 0)},
        {RGB(0, 100, 7), RGB(10, 0, 7), 3, 0, RGB(7, 33, 7)},
        {RGB(0, 100, 7), RGB(10, 0, 7), 3, 1, RGB(4, 66, 7)},
        {RGB(1, 2, 3), RGB(1, 2, 3), 1, 0, RGB(1, 2, 3)},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(InterpolateColor(row.c1, row.c2, row.iSteps, row.iStep), row.expected) << row.iStep;
}

class SkinSliderCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {20, 20, 220, 220}, nullptr, 0));
        ASSERT_TRUE(m_slider.Create("msctls_trackbar32", "", WS_CHILD | WS_VISIBLE, RECT {10, 10, 150, 40},
            &m_parent, 6));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_parent)));
    }
    void TearDown() override
    {
        m_parent.DestroyWindow();
        PumpUntilIdle();
    }
    CWnd m_parent;
    CSkinSliderCtrl m_slider;
};

TEST_F(SkinSliderCtrlTest, BottomToTopIsVerticalAtOnceAndTheOtherTwoAreRefused)
{
    // The cast gives null if the widget behind the track bar is no QSlider, and the next line
    // stops the test before it is used.
    auto* pSlider = qobject_cast<QSlider*>(WidgetOf(m_slider));
    ASSERT_NE(pSlider, nullptr);
    ASSERT_EQ(pSlider->orientation(), Qt::Horizontal);
    EXPECT_TRUE(m_slider.SetOrientation(4));
    // Read without pumping in between: the style change has to reach the widget within the call.
    EXPECT_EQ(pSlider->orientation(), Qt::Vertical);
    EXPECT_NE(m_slider.GetStyle() & TBS_VERT, 0u);
    // After a refusal both the stored orientation and the widget stay at the vertical setting made
    // above.
    for (int iOrientation : {2, 3}) {
        EXPECT_FALSE(m_slider.SetOrientation(iOrientation));
        EXPECT_EQ(m_slider.GetOrientation(), 4);
        EXPECT_EQ(pSlider->orientation(), Qt::Vertical);
    }
    EXPECT_TRUE(m_slider.SetOrientation(1));
    EXPECT_EQ(pSlider->orientation(), Qt::Horizontal);
}

TEST_F(SkinSliderCtrlTest, TheSkinColourLiesUnderTheSystemsDrawing)
{
    m_slider.SetBkColor(RGB(10, 200, 30));
    const QImage image = WidgetOf(m_slider)->grab().toImage();
    // Two opposite corners must show the colour, since the handler fills the whole client and not
    // just the channel.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(10, 200, 30));
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1), QColor(10, 200, 30));
}

} // namespace
} // namespace Zeq::Ng
