#include <gtest/gtest.h>

#include "platform/ui/Menu.h"
#include "platform/ui/testing/MenuInput.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/panes/Dashboard.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

using MainWindowDashboardTest = KernelEventsTest;

// A person opens the dashboard from the View menu, which marks the command
// while the dashboard is open; choosing it again opens no second one.
TEST_F(MainWindowDashboardTest, TheViewMenuOpensTheDashboard)
{
    pWindow->ShowWindow(SW_SHOW);
    CDashboard& dashboard = pWindow->GetDashboard();
    EXPECT_FALSE(dashboard.IsOpen());
    ASSERT_TRUE(ChooseMenuBarCommand(*pWindow, CZeriDarevoDlg::kDashboardCommand));
    PumpUntilIdle();
    ASSERT_TRUE(dashboard.IsOpen());
    const HWND hDashboard = dashboard.GetSafeHwnd();
    ASSERT_TRUE(ChooseMenuBarCommand(*pWindow, CZeriDarevoDlg::kDashboardCommand));
    PumpUntilIdle();
    EXPECT_EQ(dashboard.GetSafeHwnd(), hDashboard);

    CMenu* pView = pWindow->GetMenuBar().GetSubMenu(2);
    ASSERT_NE(pView, nullptr);
    auto marked = [&] {
        pWindow->SendMessage(WM_INITMENUPOPUP, static_cast<WPARAM>(pView->GetSafeHmenu()), 2);
        return (pView->GetMenuState(CZeriDarevoDlg::kDashboardCommand, MF_BYCOMMAND) & MF_CHECKED) != 0;
    };
    EXPECT_TRUE(marked());
    dashboard.SendMessage(WM_CLOSE, 0, 0);
    PumpUntilIdle();
    EXPECT_FALSE(dashboard.IsOpen());
    EXPECT_FALSE(marked());
}

} // namespace
} // namespace Zeq::Ng
