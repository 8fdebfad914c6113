#include "platform/ui/ScrollBars.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/testing/UiTest.h"

namespace Zeq::Platform {
namespace {

TEST(ScrollBarsTest, ShownBarsTakeTheirRoomFromTheClientAreaAtTheEdges)
{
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

} // namespace
} // namespace Zeq::Platform
