#include "ui/controls/FaderWnd.h"

#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "platform/TickSource.h"
#include "platform/ui/Dc.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "ui/controls/LayeredWindows.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Layered windows over Qt's widgets, recording every alpha set.
class CRecordingLayeredWindows : public ILayeredWindows
{
public:
    // Registered for as long as the object lives, so the fader's GetLayeredWindows calls arrive
    // here.
    CRecordingLayeredWindows() { SetLayeredWindows(this); }
    ~CRecordingLayeredWindows() override { SetLayeredWindows(nullptr); }

    bool HasCompositor() const override { return m_bCompositor; }
    bool Snapshot(const CWnd& wnd, CBitmap* pBitmap) override
    {
        // ARGB32 has four bytes a pixel and no padding between rows, which fits the 32-bit bitmap
        // created from it.
        const QImage image = WidgetOf(wnd)->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        return pBitmap->CreateBitmap(image.width(), image.height(), 1, 32, image.constBits());
    }
    bool SetAlpha(CWnd& wnd, BYTE alpha) override
    {
        // Start returns nothing, so this is how a test learns the fader's window.
        m_hFader = wnd.m_hWnd;
        m_alphas.push_back(alpha);
        WidgetOf(wnd)->setWindowOpacity(alpha / 255.0);
        return true;
    }

    bool m_bCompositor = true;
    HWND m_hFader = kNoWindow;
    std::vector<int> m_alphas;
};

// A window that paints a pattern of its own.
class CPatternWnd : public CWnd
{
protected:
    void OnPaint()
    {
        CPaintDC dc(this);
        // Fills the whole window, as kPlace is 200 by 120.
        dc.FillSolidRect(RECT {0, 0, 200, 120}, RGB(20, 90, 160));
        dc.FillSolidRect(RECT {30, 20, 110, 70}, RGB(240, 200, 40));
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPatternWnd, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

class FaderWndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_wnd.CreateEx(0, "ZdTestWindow", "", WS_POPUP | WS_VISIBLE, kPlace, nullptr, 0));
        PumpUntilIdle();
    }
    void TearDown() override
    {
        // Events are run before the count, so that a deletion still pending is not taken for a
        // leak.
        m_wnd.DestroyWindow();
        PumpUntilIdle();
        EXPECT_EQ(CFaderWnd::LiveCount(), 0);
    }

    static constexpr RECT kPlace {300, 200, 500, 320};
    // Members are built in this order and destroyed in reverse: the clock and the layered windows
    // are in place before the window and outlast it.
    CTestTickSource m_clock {5000};
    CScopedTickSource m_useClock {m_clock};
    CRecordingLayeredWindows m_layered;
    CPatternWnd m_wnd;
};

TEST_F(FaderWndTest, FromFullAlphaFiftyOneStepsThenDestroyedAtTheFiftySecondTick)
{
    CFaderWnd::Start(&m_wnd, 1500, 255);
    m_wnd.ShowWindow(SW_HIDE);
    ASSERT_EQ(CFaderWnd::LiveCount(), 1);
    const HWND hFader = m_layered.m_hFader;
    ASSERT_TRUE(IsWindow(hFader));
    EXPECT_EQ(m_layered.m_alphas, std::vector<int> {255});
    RECT rect;
    CWnd::FromHandle(hFader)->GetWindowRect(&rect);
    EXPECT_EQ(rect, kPlace);

    // 1500 / (255 / 5) = 29 ms a step.
    AdvanceAndPump(m_clock, 28);
    EXPECT_EQ(m_layered.m_alphas.size(), 1U);
    AdvanceAndPump(m_clock, 1);
    EXPECT_EQ(m_layered.m_alphas.back(), 250);
    // The first tick gave 250, and 50 more take it to 0. With the opening 255 that makes 52
    // recorded values.
    AdvanceAndPump(m_clock, 29 * 50);
    std::vector<int> expected;
    for (int iAlpha = 255; iAlpha >= 0; iAlpha -= 5)
        expected.push_back(iAlpha);
    EXPECT_EQ(m_layered.m_alphas, expected);
    // At alpha 0 the window still exists; the next tick finds less than one step left and destroys
    // it.
    EXPECT_TRUE(IsWindow(hFader));
    EXPECT_EQ(CFaderWnd::LiveCount(), 1);
    AdvanceAndPump(m_clock, 29);
    EXPECT_FALSE(IsWindow(hFader));
    EXPECT_EQ(CFaderWnd::LiveCount(), 0);
    // No further alpha after a long wait shows that the ticker's timer ended with the fader.
    AdvanceAndPump(m_clock, 200);
    EXPECT_EQ(m_layered.m_alphas.size(), 52U);
}

TEST_F(FaderWndTest, StepIntervalsDivideTheTimeByAlphaOverFive)
{
    EXPECT_EQ(CFaderWnd::StepInterval(1500, 255), 29U);
    EXPECT_EQ(CFaderWnd::StepInterval(500, 255), 9U);
    // Alpha 5 is a single step, so the whole time becomes one interval.
    EXPECT_EQ(CFaderWnd::StepInterval(500, 5), 500U);
    // The window timer serves 9 ms as 10 ms: 52 ticks later it is gone.
    CFaderWnd::Start(&m_wnd, 500, 255);
    AdvanceAndPump(m_clock, 10 * 51);
    EXPECT_EQ(CFaderWnd::LiveCount(), 1);
    AdvanceAndPump(m_clock, 10);
    EXPECT_EQ(CFaderWnd::LiveCount(), 0);
}

TEST_F(FaderWndTest, ALowStartAlphaOrNoCompositorShowsNothing)
{
    // 4 / 5 is 0 in whole numbers, so Open refuses before it takes a picture or sets an alpha.
    CFaderWnd::Start(&m_wnd, 500, 4);
    EXPECT_EQ(CFaderWnd::LiveCount(), 0);
    m_layered.m_bCompositor = false;
    CFaderWnd::Start(&m_wnd, 500, 255);
    EXPECT_EQ(CFaderWnd::LiveCount(), 0);
    EXPECT_TRUE(m_layered.m_alphas.empty());
    // Nor without any layered windows at all.
    SetLayeredWindows(nullptr);
    CFaderWnd::Start(&m_wnd, 500, 255);
    EXPECT_EQ(CFaderWnd::LiveCount(), 0);
    SetLayeredWindows(&m_layered);
}

TEST_F(FaderWndTest, ItsPictureIsTheFadedWindowsAndItTakesNeitherInputNorFocus)
{
    CWnd edit;
    ASSERT_TRUE(edit.CreateEx(0, "Edit", "", WS_CHILD | WS_VISIBLE, RECT {10, 90, 100, 110}, &m_wnd, 7));
    edit.SetFocus();
    PumpUntilIdle();
    // Taken before the fade starts, with the edit control in it. RGB32 ignores alpha, so only
    // colours are compared.
    const QImage before = WidgetOf(m_wnd)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    CWnd* pFocus = CWnd::GetFocus();

    CFaderWnd::Start(&m_wnd, 1500, 255);
    PumpUntilIdle();
    CWnd* pFader = CWnd::FromHandle(m_layered.m_hFader);
    ASSERT_NE(pFader, nullptr);
    EXPECT_EQ(WidgetOf(*pFader)->grab().toImage().convertToFormat(QImage::Format_RGB32), before);
    // Click-through: the layer makes it transparent for input.
    EXPECT_TRUE((pFader->GetExStyle() & WS_EX_TRANSPARENT) != 0);
    EXPECT_TRUE(WidgetOf(*pFader)->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE((pFader->GetExStyle() & WS_EX_TOPMOST) != 0);
    EXPECT_EQ(CWnd::GetFocus(), pFocus);
    // Focus sent to it goes straight back.
    pFader->SendMessage(WM_SETFOCUS, static_cast<WPARAM>(edit.m_hWnd));
    PumpUntilIdle();
    EXPECT_EQ(CWnd::GetFocus(), pFocus);
    // 51 steps down to 0 and one tick to destroy it, 1508 ms in all.
    AdvanceAndPump(m_clock, 29 * 52);
    EXPECT_EQ(CFaderWnd::LiveCount(), 0);
    // The edit object is local, so its window is destroyed here and not left for the parent's
    // destruction in TearDown, when the object is already gone.
    edit.DestroyWindow();
}

} // namespace
} // namespace Zeq::Ng
