/*
 * Drives real windows and the Qt widgets beneath them, and checks what the scroll bar and window
 * text calls report back. The first test measures how shown bars cut into the client area and
 * where they lie on the screen. Two helper classes stand in for program windows: one refuses some
 * texts in its WM_SETTEXT handler, the other records the WM_VSCROLL codes it receives and moves
 * its position when told to. The last test acts on the bar's Qt widget as a user would, then
 * compares the recorded codes with the bar's value and the window's position.
 */
#include "platform/ui/ScrollBars.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <QScrollBar>

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"

namespace Zeq::Platform {
namespace {

TEST(ScrollBarsTest, ShownBarsTakeTheirRoomFromTheClientAreaAtTheEdges)
{
    // The window is 300 wide and 200 high, so a vertical bar of 17 leaves a client width of 283
    // and the full height. The query succeeds before a bar was ever shown; the state says that it
    // is invisible.
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, "ZdTestPane", "", 0, RECT {100, 100, 400, 300}, nullptr, 0));
    SCROLLBARINFO info;
    ASSERT_TRUE(GetScrollBarInfo(window, OBJID_VSCROLL, &info));
    EXPECT_EQ(info.rgstate[0], STATE_SYSTEM_INVISIBLE);

    ASSERT_TRUE(ShowScrollBar(window, SB_VERT, true));
    RECT client;
    window.GetClientRect(&client);
    EXPECT_EQ(client, (RECT {0, 0, 300 - 17, 200}));
    ASSERT_TRUE(GetScrollBarInfo(window, OBJID_VSCROLL, &info));
    EXPECT_EQ(info.rgstate[0], 0u);
    RECT screen;
    window.GetWindowRect(&screen);
    EXPECT_EQ(info.rcScrollBar, (RECT {screen.right - 17, screen.top, screen.right, screen.bottom}));

    // Both: the vertical bar stops above the horizontal one; the bars
    // follow the window's size.
    ASSERT_TRUE(ShowScrollBar(window, SB_BOTH, true));
    // The new size of 350 by 250 leaves 333 by 233 once both bars have taken their 17.
    window.SetWindowPos(nullptr, 0, 0, 350, 250, SWP_NOMOVE | SWP_NOZORDER);
    window.GetClientRect(&client);
    EXPECT_EQ(client, (RECT {0, 0, 350 - 17, 250 - 17}));
    window.GetWindowRect(&screen);
    ASSERT_TRUE(GetScrollBarInfo(window, OBJID_VSCROLL, &info));
    EXPECT_EQ(info.rcScrollBar, (RECT {screen.right - 17, screen.top, screen.right, screen.bottom - 17}));
    ASSERT_TRUE(GetScrollBarInfo(window, OBJID_HSCROLL, &info));
    EXPECT_EQ(info.rcScrollBar, (RECT {screen.left, screen.bottom - 17, screen.right - 17, screen.bottom}));

    ASSERT_TRUE(ShowScrollBar(window, SB_BOTH, false));
    window.GetClientRect(&client);
    EXPECT_EQ(client, (RECT {0, 0, 350, 250}));
    EXPECT_FALSE(ShowScrollBar(window, 2, true));
    window.DestroyWindow();
    EXPECT_FALSE(ShowScrollBar(window, SB_VERT, true));
    EXPECT_FALSE(GetScrollBarInfo(window, OBJID_VSCROLL, &info));
    PumpUntilIdle();
}

// Texts go through the window procedure, so a class may watch or refuse a
// change.
class CGuardedStatic : public CStatic
{
protected:
    LRESULT OnSetText(WPARAM, LPARAM lParam)
    {
        const std::string sText = reinterpret_cast<const char*>(lParam);
        // Answering 0 without calling Default() leaves the old text in place, because the default
        // processing is what stores the new one.
        return sText.starts_with("no") ? 0 : Default();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CGuardedStatic, CStatic)
ON_MESSAGE(WM_SETTEXT, OnSetText)
END_MESSAGE_MAP()

TEST(WindowTextTest, SetWindowTextSendsWmSetText)
{
    CGuardedStatic label;
    ASSERT_TRUE(label.Create("Static", "first", 0, RECT {0, 0, 50, 20}, nullptr, 0));
    label.SetWindowText("second");
    EXPECT_EQ(label.GetWindowText(), "second");
    label.SetWindowText("not this");
    EXPECT_EQ(label.GetWindowText(), "second");
    EXPECT_EQ(label.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("third")), 1);
    EXPECT_EQ(label.GetWindowText(), "third");
    label.DestroyWindow();
    PumpUntilIdle();
}

// Keeps the scroll codes it hears; moves the position only when told to.
class CScrolledWindow : public CWnd
{
public:
    std::vector<std::pair<UINT, int>> m_codes;
    bool m_bFollow = false;

protected:
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override
    {
        if (uiMsg == WM_VSCROLL) {
            const UINT uiCode = LOWORD(static_cast<uintptr_t>(wParam));
            // The high word holds the thumb position, so this log sees 16 bits of it.
            m_codes.emplace_back(uiCode, static_cast<int>(HIWORD(static_cast<uintptr_t>(wParam))));
            if (m_bFollow && uiCode == SB_LINEDOWN)
                SetScrollPos(*this, SB_VERT, GetScrollPos(*this, SB_VERT) + 1);
            return 0;
        }
        return CWnd::WindowProc(uiMsg, wParam, lParam);
    }
};

TEST(ScrollBarsTest, TheWindowKeepsTheRangeAndPositionAndHearsTheUsersMoves)
{
    CScrolledWindow window;
    ASSERT_TRUE(window.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {0, 0, 200, 100}, nullptr, 0));
    RECT client;
    window.GetClientRect(&client);
    EXPECT_EQ(client.right, 200);

    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMax = 9;
    info.nPage = 4;
    // The highest position is 9 - 4 + 1 = 6, so the 20 asked for becomes 6, and the next
    // SetScrollPos returns that 6 as the previous position.
    info.nPos = 20;
    // The position stays within the range less the page.
    EXPECT_EQ(SetScrollInfo(window, SB_VERT, &info), 6);
    EXPECT_EQ(SetScrollPos(window, SB_VERT, 2), 6);
    SCROLLINFO read;
    read.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(window, SB_VERT, &read));
    EXPECT_EQ(read.nMax, 9);
    EXPECT_EQ(read.nPage, 4U);
    EXPECT_EQ(read.nPos, 2);

    // The bar takes its width from the client area.
    auto* pBar = CWindowRecord::Find(window.m_hWnd)->m_pWidget->findChild<QScrollBar*>("zdWindowVScroll");
    ASSERT_NE(pBar, nullptr);
    window.GetClientRect(&client);
    EXPECT_EQ(client.right, 200 - pBar->width());
    EXPECT_GT(pBar->width(), 0);

    // One step is heard as two codes, the step and its end. The window does not follow yet, so the
    // bar has to stand at 2 again afterwards.
    pBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ASSERT_EQ(window.m_codes.size(), 2U);
    EXPECT_EQ(window.m_codes[0].first, SB_LINEDOWN);
    EXPECT_EQ(window.m_codes[1].first, SB_ENDSCROLL);
    EXPECT_EQ(pBar->value(), 2);
    EXPECT_EQ(GetScrollPos(window, SB_VERT), 2);

    window.m_bFollow = true;
    pBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(pBar->value(), 3);
    EXPECT_EQ(GetScrollPos(window, SB_VERT), 3);

    // Qt treats a new slider position as a drag only while the slider is down, so the press has to
    // come first.
    pBar->setSliderDown(true);
    pBar->setSliderPosition(5);
    EXPECT_EQ(window.m_codes.back(), (std::pair<UINT, int> {SB_THUMBTRACK, 5}));
    window.DestroyWindow();
    PumpUntilIdle();
}

} // namespace
} // namespace Zeq::Platform
