/*
 * Runs window fades on a test X display and checks that they start only under a compositing
 * manager. The fixture installs the layered-window object for the fader to use and opens one
 * popup; a test that wants a manager opens a second X connection which claims the compositing
 * selection. Time comes from a test clock, so every fade step is advanced by hand.
 */
#include "ui/controls/DesktopLayeredWindows.h"

#include <cmath>

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "platform/TickSource.h"
#include "platform/ui/session/XConnection.h"
#include "platform/ui/session/testing/ServerProcess.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/controls/FaderWnd.h"

#include <X11/Xlib.h>

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// The top-level windows whose alpha is now alpha.
int WindowsWithAlpha(int iAlpha)
{
    // Qt gives the opacity as a fraction from 0 to 1; scaling by 255 and rounding recovers the
    // integer alpha.
    int iCount = 0;
    for (const QWidget* pWidget : QApplication::topLevelWidgets())
        iCount += pWidget->isVisible() && std::lround(pWidget->windowOpacity() * 255) == iAlpha ? 1 : 0;
    return iCount;
}

// Fades under a private X server, with a stand-in compositing manager that
// owns the compositor's selection while the test wants one.
class DesktopLayeredWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (TestDisplay().empty())
            GTEST_SKIP() << "Xvfb is missing";
        m_pLayered = std::make_unique<CDesktopLayeredWindows>(TestDisplay());
        SetLayeredWindows(m_pLayered.get());
        ASSERT_TRUE(m_wnd.CreateEx(0, "ZdTestWindow", "", WS_POPUP | WS_VISIBLE, RECT{10, 10, 110, 60}, nullptr, 0));
        PumpUntilIdle();
    }
    void TearDown() override
    {
        m_wnd.DestroyWindow();
        // Uninstalled while m_pLayered still owns the object, so the installed pointer does not
        // outlive it.
        SetLayeredWindows(nullptr);
        PumpUntilIdle();
    }

    void RunCompositor()
    {
        m_pManager = std::make_unique<CXConnection>(TestDisplay());
        Display* pDisplay = m_pManager->Get();
        // A selection needs a window as its owner; this one is never mapped. The selection name
        // ends in the screen number, such as _NET_WM_CM_S0 for screen 0.
        const Window window = XCreateSimpleWindow(pDisplay, DefaultRootWindow(pDisplay), 0, 0, 1, 1, 0, 0, 0);
        const std::string sName = "_NET_WM_CM_S" + std::to_string(DefaultScreen(pDisplay));
        XSetSelectionOwner(pDisplay, XInternAtom(pDisplay, sName.c_str(), False), window, CurrentTime);
        // Waits until the server has handled the claim, so that a query from another connection
        // sees the owner.
        XSync(pDisplay, False);
    }

    CTestTickSource m_clock{5000};
    // Refers to m_clock, so it must be declared after it and is destroyed before it.
    CScopedTickSource m_useClock{m_clock};
    std::unique_ptr<CDesktopLayeredWindows> m_pLayered;
    std::unique_ptr<CXConnection> m_pManager;
    CWnd m_wnd;
};

TEST_F(DesktopLayeredWindowsTest, UnderACompositorTheFadersStepsReachTheWindow)
{
    RunCompositor();
    ASSERT_TRUE(m_pLayered->HasCompositor());
    CFaderWnd::Start(&m_wnd, 1500, 255);
    m_wnd.ShowWindow(SW_HIDE);
    ASSERT_EQ(CFaderWnd::LiveCount(), 1);
    // Alpha falls by 5 for each 29 ms, starting from 255.
    for (int iAlpha : {250, 245, 240}) {
        AdvanceAndPump(m_clock, 29);
        EXPECT_EQ(WindowsWithAlpha(iAlpha), 1) << iAlpha;
    }
    // From 240, 48 more steps of 5 reach 0, so 50 intervals are enough for the fader to finish.
    AdvanceAndPump(m_clock, 29 * 50);
    EXPECT_EQ(CFaderWnd::LiveCount(), 0);
}

TEST_F(DesktopLayeredWindowsTest, WithoutACompositorNothingFades)
{
    ASSERT_FALSE(m_pLayered->HasCompositor());
    CFaderWnd::Start(&m_wnd, 1500, 255);
    EXPECT_EQ(CFaderWnd::LiveCount(), 0);
}

} // namespace
} // namespace Zeq::Ng
