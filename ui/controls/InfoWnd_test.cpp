/*
 * Drives the pop-up with a hand-moved clock and a fake pointer position, so that delays, unroll
 * steps and hover checks can be tested to the millisecond. The fixture swaps in a text of known
 * size with one known link, which turns the expected window rectangles into plain arithmetic, and
 * a log shared with that text tells which links were opened. Each test makes its pop-up on the
 * stack over the fixture's anchor window, so the pop-up is gone before TearDown destroys the
 * anchor.
 */
#include "ui/controls/InfoWnd.h"

#include <vector>

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "platform/TickSource.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/FakeScreen.h"
#include "platform/ui/testing/TestWindows.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "ui/controls/FaderWnd.h"
#include "ui/controls/HtmlText.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// A text of fixed size with one link, recording what it draws and opens.
struct TRenderLog
{
    int iDraws = 0;
    std::vector<std::string> opened;
};

class CFakeHtmlText : public IHtmlText
{
public:
    explicit CFakeHtmlText(TRenderLog& log) : m_log(log) { }
    void DrawHtml(CDC&, std::string_view, RECT* pRect, UINT uiFormat) override
    {
        // A measuring call sets the rectangle's size and draws nothing; the window sizes expected
        // below follow from it.
        if ((uiFormat & DT_CALCRECT) != 0) {
            pRect->right = pRect->left + kWidth;
            pRect->bottom = pRect->top + kHeight;
        } else {
            ++m_log.iDraws;
        }
    }
    bool HitTestCursor(CWnd&, std::string*) override { return false; }
    bool ClickLink(POINT point, bool bOpen) override
    {
        // Right and bottom edges are outside: x = 59 hits the link, x = 60 misses. A hit is
        // reported even when nothing is to be opened, but then it isn't logged.
        const bool bOnLink = point.x >= kLink.left && point.x < kLink.right && point.y >= kLink.top
            && point.y < kLink.bottom;
        if (bOnLink && bOpen)
            m_log.opened.push_back("https://example.invalid/more");
        return bOnLink;
    }

    static constexpr int32_t kWidth = 200;
    static constexpr int32_t kHeight = 100;
    static constexpr RECT kLink {10, 10, 60, 25};

private:
    TRenderLog& m_log;
};

// Counts WM_PAINT in WindowProc, ahead of the message map, so a test can tell a Show that repaints
// from one that changes nothing.
class CPaintCountingInfoWnd : public CInfoWnd
{
public:
    int m_iPaints = 0;

protected:
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override
    {
        m_iPaints += uiMsg == WM_PAINT ? 1 : 0;
        return CInfoWnd::WindowProc(uiMsg, wParam, lParam);
    }
};

class InfoWndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must be in place before a test makes its pop-up. The lambda holds the fixture's this, so
        // TearDown has to clear it again.
        SetHtmlTextFactory([this] { return std::make_unique<CFakeHtmlText>(m_log); });
        ASSERT_TRUE(m_anchor.CreateEx(0, "ZdTestWindow", "", WS_POPUP | WS_VISIBLE, kAnchor, nullptr, 0));
        PumpUntilIdle();
        // Off the anchor at the start: a test that needs the pointer over it says so.
        m_screen.m_cursor = kOff;
    }
    void TearDown() override
    {
        SetHtmlTextFactory({});
        m_anchor.DestroyWindow();
        PumpUntilIdle();
        // The test's own pop-ups are destroyed by now, so a fader still alive here would have been
        // left behind by one of them.
        EXPECT_EQ(CFaderWnd::LiveCount(), 0);
    }

    static constexpr RECT kAnchor {100, 100, 400, 300};
    static constexpr POINT kOver {200, 200};
    static constexpr POINT kOff {700, 600};
    // The text plus four border widths; with a border of 1 that is 204 by 104.
    static inline const int32_t kFullWidth = CFakeHtmlText::kWidth + 4 * GetSystemMetrics(SM_CXBORDER);
    static inline const int32_t kFullHeight = CFakeHtmlText::kHeight + 4 * GetSystemMetrics(SM_CYBORDER);

    // Declared ahead of the scope object that refers to it, so it is destroyed after that object.
    CTestTickSource m_clock {5000};
    CScopedTickSource m_useClock {m_clock};
    CScopedFakeScreen m_screen;
    TRenderLog m_log;
    CWnd m_anchor;
};

TEST_F(InfoWndTest, ADelayedHintShowsOnlyOverTheAnchorOrWhenIndependent)
{
    CInfoWnd info;
    ASSERT_TRUE(info.Create(&m_anchor));
    EXPECT_FALSE(info.IsWindowVisible());
    info.ShowFormattedAtPoint(100, 300, 100, "Please enter a value between %d and %d", 1, 9);
    AdvanceAndPump(m_clock, 100);
    EXPECT_FALSE(info.IsWindowVisible()); // the pointer was elsewhere: dropped

    // The same text again goes on while the pop-up is hidden.
    info.ShowFormattedAtPoint(100, 300, 100, "Please enter a value between %d and %d", 1, 9);
    AdvanceAndPump(m_clock, 50);
    // The pointer arrives halfway through the delay and the hint still shows at 100 ms: what
    // counts is where it is when the delay ends, not when the show was asked for.
    m_screen.m_cursor = kOver;
    AdvanceAndPump(m_clock, 49);
    EXPECT_FALSE(info.IsWindowVisible());
    AdvanceAndPump(m_clock, 1);
    EXPECT_TRUE(info.IsWindowVisible());
    EXPECT_EQ(WindowRect(info).left, 100);
    EXPECT_EQ(WindowRect(info).top, 300);
    // Leaving the anchor fades it at the next check.
    m_screen.m_cursor = kOff;
    AdvanceAndPump(m_clock, 100);
    EXPECT_FALSE(info.IsWindowVisible());

    CInfoWnd independent;
    ASSERT_TRUE(independent.Create(&m_anchor));
    independent.SetCloseAlways(true);
    independent.ShowFormatted(&m_anchor, 100, "%s", "Text");
    AdvanceAndPump(m_clock, 100);
    EXPECT_TRUE(independent.IsWindowVisible());
    EXPECT_EQ(WindowRect(independent).left, kAnchor.left);
    EXPECT_EQ(WindowRect(independent).top, kAnchor.bottom);
    // Five watch intervals with the pointer off the anchor; a dependent pop-up would have faded at
    // the first.
    AdvanceAndPump(m_clock, 500);
    EXPECT_TRUE(independent.IsWindowVisible());
}

TEST_F(InfoWndTest, ItUnrollsInTenthsTwentyFiveMillisecondsApart)
{
    CInfoWnd info;
    ASSERT_TRUE(info.Create(&m_anchor));
    info.SetCloseAlways(true);
    info.Show(POINT {150, 320}, 0, "Hint");
    ASSERT_TRUE(info.IsWindowVisible());
    for (int iStep = 1; iStep <= 10; ++iStep) {
        // Checking at 24 ms and again at 25 pins each step to its own tick. Heights are rounded
        // down from the full height each time: with 104, step 3 gives 312 / 10 = 31.
        AdvanceAndPump(m_clock, 24);
        const RECT before = WindowRect(info);
        AdvanceAndPump(m_clock, 1);
        const RECT rect = WindowRect(info);
        EXPECT_EQ(rect.Width(), kFullWidth);
        EXPECT_EQ(rect.Height(), iStep * kFullHeight / 10) << "step " << iStep;
        EXPECT_EQ(rect.left, 150);
        EXPECT_EQ(rect.top, 320);
        if (iStep > 1) {
            EXPECT_LT(before.Height(), rect.Height());
        }
    }
    // Four more intervals must not grow it past the full height.
    AdvanceAndPump(m_clock, 100);
    EXPECT_EQ(WindowRect(info).Height(), kFullHeight);
}

TEST_F(InfoWndTest, TheSameTextChangesNothingANewOneRepaintsInPlace)
{
    CPaintCountingInfoWnd info;
    ASSERT_TRUE(info.Create(&m_anchor));
    info.SetCloseAlways(true);
    info.Show(POINT {150, 320}, 0, "First");
    // Ten steps of 25 ms end at 250, so at 300 the window is at rest and later paints come from
    // Show alone.
    AdvanceAndPump(m_clock, 300);
    const RECT full = WindowRect(info);
    const int iPaints = info.m_iPaints;
    info.Show(POINT {10, 10}, 0, "First");
    AdvanceAndPump(m_clock, 50);
    EXPECT_EQ(info.m_iPaints, iPaints);
    EXPECT_EQ(WindowRect(info), full);
    // The new point is ignored while the pop-up is visible. The size stays too, because the fake
    // measures every text alike.
    info.Show(POINT {10, 10}, 0, "Second, a longer text");
    EXPECT_TRUE(PumpUntil([&] { return info.m_iPaints > iPaints; }));
    EXPECT_EQ(WindowRect(info), full);
}

TEST_F(InfoWndTest, AHoverTipWaitsForTheRestingPointerAndGoesWhenItMoves)
{
    CInfoWnd tip;
    // 50 ms counts as 100: a wait check every 50 ms, then a rest of 100.
    ASSERT_TRUE(tip.CreateHoverTip(&m_anchor, 50, "Connection quality"));
    m_screen.m_cursor = kOver;
    // 50 ms until the wait check sees the pointer, then 100 ms of rest: still hidden at 149, shown
    // at 150.
    AdvanceAndPump(m_clock, 149);
    EXPECT_FALSE(tip.IsWindowVisible());
    AdvanceAndPump(m_clock, 1);
    ASSERT_TRUE(tip.IsWindowVisible());
    EXPECT_EQ(WindowRect(tip).left, kOver.x);
    EXPECT_EQ(WindowRect(tip).top, kOver.y);
    AdvanceAndPump(m_clock, 200);
    EXPECT_TRUE(tip.IsWindowVisible());
    // One pixel left, still over the anchor: gone at the next check.
    m_screen.m_cursor = POINT {kOver.x - 1, kOver.y};
    AdvanceAndPump(m_clock, 50);
    EXPECT_FALSE(tip.IsWindowVisible());
    // Resting there brings it back.
    AdvanceAndPump(m_clock, 200);
    EXPECT_TRUE(tip.IsWindowVisible());
    EXPECT_EQ(WindowRect(tip).left, kOver.x - 1);
}

TEST_F(InfoWndTest, AClickOffTheLinksFadesItALinkClickOpensIt)
{
    CInfoWnd info;
    ASSERT_TRUE(info.Create(&m_anchor));
    info.SetCloseAlways(true);
    info.Show(POINT {150, 320}, 0, "Hint with a link");
    AdvanceAndPump(m_clock, 300);
    // Window coordinates; (150, 80) lies outside the link, while (20, 15) below lies inside it.
    QTest::mousePress(WidgetOf(info), Qt::LeftButton, Qt::NoModifier, QPoint(150, 80));
    PumpUntilIdle();
    EXPECT_FALSE(info.IsWindowVisible());
    EXPECT_TRUE(m_log.opened.empty());

    info.Show(POINT {150, 320}, 0, "Another hint");
    AdvanceAndPump(m_clock, 300);
    QTest::mousePress(WidgetOf(info), Qt::LeftButton, Qt::NoModifier, QPoint(20, 15));
    PumpUntilIdle();
    // A press on the link neither fades nor opens; both happen on the release.
    EXPECT_TRUE(info.IsWindowVisible());
    QTest::mouseRelease(WidgetOf(info), Qt::LeftButton, Qt::NoModifier, QPoint(20, 15));
    PumpUntilIdle();
    EXPECT_EQ(m_log.opened, std::vector<std::string> {"https://example.invalid/more"});
    EXPECT_FALSE(info.IsWindowVisible());
}

TEST_F(InfoWndTest, ALongPlainTextWrapsAtTheMeasureWidth)
{
    // Drops the fake so that the size comes from the text itself.
    SetHtmlTextFactory({});
    CInfoWnd info;
    ASSERT_TRUE(info.Create(&m_anchor));
    info.SetCloseAlways(true);
    info.Show(POINT {150, 320}, 0,
        "The phone number is not in the correct format. Please use an international format, "
        "for example +49 123-456789, with the country code first.");
    AdvanceAndPump(m_clock, 300);
    const RECT rect = WindowRect(info);
    // Between 125 and 250 pixels plus the borders: wrapped, neither run on in one line nor
    // squeezed.
    EXPECT_LE(rect.Width(), CInfoWnd::kMeasureWidth + 4 * GetSystemMetrics(SM_CXBORDER));
    EXPECT_GT(rect.Width(), CInfoWnd::kMeasureWidth / 2);
    EXPECT_GT(rect.Height(), 3 * 13);
}

} // namespace
} // namespace Zeq::Ng

namespace Zeq::Ng {
namespace {

TEST_F(InfoWndTest, AFadeWhileUnrollingStaysFaded)
{
    CInfoWnd info;
    ASSERT_TRUE(info.Create(&m_anchor));
    info.SetCloseAlways(true);
    info.Show(POINT {150, 320}, 0, "Hint");
    // Two of the ten steps are done, so the unroll timer still has work when the fade comes.
    AdvanceAndPump(m_clock, 50);
    info.FadeOut();
    EXPECT_FALSE(info.IsWindowVisible());
    // Longer than the 200 ms the unrolling had left; a tick that survived the fade could bring the
    // window back.
    AdvanceAndPump(m_clock, 300);
    EXPECT_FALSE(info.IsWindowVisible());
}

} // namespace
} // namespace Zeq::Ng
