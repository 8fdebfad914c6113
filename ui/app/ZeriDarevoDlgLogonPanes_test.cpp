/*
 * Drives the main window with the messages a user or the kernel would cause and checks when the
 * log-on pane appears, when the log-on starts at once and what a failure or an exit does while the
 * pane is open. The stored password decides the first two: an empty one opens the pane, any other
 * logs on directly. The fixture's links stand in for the outside and write their calls to a log,
 * which the tests empty before each action and compare after it.
 */
#include <gtest/gtest.h>

#include "client/kernel/KernelNotifications.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/panes/ChildDlgLogon.h"
#include "ui/panes/ChildDlgStarting.h"
#include "util/Registry.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

constexpr UINT kSignInCommand = 32790;

TEST_F(KernelEventsTest, SignInWithoutAStoredPasswordOpensTheLogonPane)
{
    struct TCase
    {
        const char* pszPassword;
        bool bPane;
        std::vector<std::string> log;
    };
    const TCase cases[] = {
        {"", true, {}},
        {"secret", false, {"Logon"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszPassword);
        links.sPassword = c.pszPassword;
        log.clear();
        pWindow->SendMessage(WM_COMMAND, kSignInCommand, 0);
        PumpUntilIdle();
        // The pane is built on first use, so a null pointer counts as not shown.
        EXPECT_EQ(pWindow->GetLogonPane() != nullptr && pWindow->GetLogonPane()->IsWindowVisible(), c.bPane);
        EXPECT_EQ(log, c.log);
        // Hidden again, or the "secret" case would find the pane of the case before it still
        // visible.
        if (CChildDlgLogon* pPane = pWindow->GetLogonPane())
            pPane->ShowWindow(SW_HIDE);
    }
}

// While the log-on text covers the window a click goes on line as the
// status menus do: the log-on pane asks when no password is stored (after
// "Sign out and forget password"). Once on line the body drags the window.
TEST_F(KernelEventsTest, AClickOnTheWindowGoesOnLineOrDragsIt)
{
    ASSERT_FALSE(pWindow->IsOnline());
    const LPARAM click = MAKELPARAM(200, 300);
    struct TCase
    {
        const char* pszPassword;
        bool bPane;
        std::vector<std::string> log;
    };
    const TCase cases[] = {
        {"", true, {}},
        {"secret", false, {"Logon"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszPassword);
        links.sPassword = c.pszPassword;
        log.clear();
        pWindow->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, click);
        PumpUntilIdle();
        EXPECT_EQ(pWindow->GetLogonPane() != nullptr && pWindow->GetLogonPane()->IsWindowVisible(), c.bPane);
        EXPECT_EQ(log, c.log);
        if (CChildDlgLogon* pPane = pWindow->GetLogonPane())
            pPane->ShowWindow(SW_HIDE);
    }

    // From here the same click must start a drag: HTCAPTION is 2, so the log reads "drag 2
    // 200,300".
    pWindow->GoOnline();
    log.clear();
    pWindow->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, click);
    PumpUntilIdle();
    EXPECT_EQ(log, std::vector<std::string> {"drag " + std::to_string(HTCAPTION) + " 200,300"});
}

TEST_F(KernelEventsTest, AFailedLogonFromThePaneReturnsThereWithTheReason)
{
    links.kernelUi.bInitialized = true;
    links.sPassword = "";
    pWindow->SendMessage(WM_COMMAND, kSignInCommand, 0);
    ASSERT_NE(pWindow->GetLogonPane(), nullptr);
    // The kernel connects: the progress pane takes over.
    pWindow->GetLogonPane()->SendMessage(CChildDlgLogon::kStateMsg, 2, 0);
    ASSERT_TRUE(pWindow->GetProgressPane()->IsWindowVisible());
    log.clear();
    // Reason 3 must reach the pane as its error text, the one about an invalid username or
    // password.
    Send(msgLOGON_FAIL, 0, Failure(3));
    PumpUntilIdle();
    EXPECT_TRUE(pWindow->GetLogonPane()->IsWindowVisible());
    EXPECT_FALSE(pWindow->GetProgressPane()->IsWindowVisible());
    EXPECT_TRUE(pWindow->GetLogonPane()->IsErrorShown());
    EXPECT_EQ(pWindow->GetLogonPane()->GetDlgItem(CChildDlgLogon::kErrorId)->GetWindowText(),
        "The username/password is invalid.");
    // Neither a message box nor the log-on dialog.
    for (const std::string& sEntry : log)
        EXPECT_EQ(sEntry.find("MessageBox"), std::string::npos) << sEntry;
    EXPECT_EQ(std::count(log.begin(), log.end(), "ShowLogonDialog"), 0);
}

// Runs the exit once without the pane and once with it. Only the first may write the window's
// position; with the pane open nothing is written, so a position saved earlier would stay.
TEST_F(KernelEventsTest, LeavingFromTheLogonPaneKeepsTheWindowsPlacement)
{
    for (const bool bPane : {false, true}) {
        SCOPED_TRACE(bPane);
        CRegKey app;
        ASSERT_TRUE(OpenAppRegistryKey(app));
        // Cleared before each round, so a value found afterwards can only come from that round.
        RegDeleteKeyRecursive(app, "WindowPositions");
        SetUp();
        if (bPane) {
            links.sPassword = "";
            pWindow->SendMessage(WM_COMMAND, kSignInCommand, 0);
        }
        pWindow->ExitApplication(CChildDlgLogon::kExitCode, CChildDlgLogon::kExitReason, false);
        int32_t iX = 0;
        // The read succeeds only if the value exists: expected true without the pane and false
        // with it.
        EXPECT_EQ(AppRegReadInt("WindowPositions", "MainWindowX", iX), !bPane);
        TearDown();
    }
}

} // namespace
} // namespace Zeq::Ng
