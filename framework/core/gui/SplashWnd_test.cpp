/*
 * Drives the splash through the framework's global splash functions and checks the resulting
 * window on a fake screen. Time comes from a test clock, so the closing delay is stepped through
 * rather than waited for. The window is one static object shared by the tests, which is why the
 * fixture destroys it after each of them.
 */
#include "framework/core/gui/SplashThread.h"

#include <gtest/gtest.h>

#include <thread>

#include <QTest>

#include "framework/core/FrameworkOptions.h"
#include "platform/TickSource.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/FakeScreen.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"

namespace Zeq::Ng::Gui::_Internal::SplashScreen::_Private {
namespace {

using namespace Zeq::Platform;

// Saves the global splash option and puts it back, since other tests in the process read it too.
class SplashWndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_bSplash = GetFrameworkOptions().bSplash;
        GetFrameworkOptions().bSplash = true;
        SetFrameworkSplash(&CSplashThread::GetInstance());
    }
    void TearDown() override
    {
        // Destroys the window directly, past the closing block, and then pumps so that no message
        // or timer is left for the next test.
        CSplashWnd& wnd = CSplashWnd::GetInstance();
        if (wnd.IsReady())
            wnd.DestroyWindow();
        PumpUntilIdle();
        SetFrameworkSplash(nullptr);
        GetFrameworkOptions().bSplash = m_bSplash;
    }
    CScopedFakeScreen m_screen;
    CTestTickSource m_clock {1000};
    // Declared after m_clock because it is built from it, and members are constructed in order of
    // declaration.
    CScopedTickSource m_useClock {m_clock};
    bool m_bSplash = true;
};

TEST_F(SplashWndTest, TheStartUpLinesShowUnderTheTitleAndTheWindowClosesTwoSecondsAfterClose)
{
    CSplashWnd& wnd = CSplashWnd::GetInstance();
    // Texts given before the window exists wait in it.
    SetFrameworkSplashTitle("%s[%s]", "zdclient", "0");
    // There is no window yet, so title and line are stored in the object and Create picks them up.
    AddFrameworkSplashLine("Initializing legacy");
    ShowFrameworkSplash();
    ASSERT_TRUE(wnd.IsReady());
    EXPECT_EQ(CSplashThread::GetInstance().GetMainWnd(), &wnd);
    EXPECT_EQ(wnd.GetWindowText(), "zdclient[0]");
    RECT rect;
    wnd.GetWindowRect(&rect);
    EXPECT_EQ(rect.right - rect.left, 400);
    EXPECT_EQ(rect.bottom - rect.top, 300);

    AddFrameworkSplashLine("Getting environment...");
    AppendFrameworkSplashLine("production");
    // Another thread's line arrives through the window's queue.
    std::thread worker([] { AddFrameworkSplashLine("Init storage..."); });
    worker.join();
    // The worker's line was only queued, so the messages have to be pumped before the third line
    // appears. The append that follows needs it as the last line.
    ASSERT_TRUE(PumpUntil([&] { return wnd.GetLines().size() == 3; }));
    AppendFrameworkSplashLine("done");
    EXPECT_EQ(wnd.GetLines(),
        (std::vector<std::string> {"Initializing legacy", "Getting environment...production", "Init storage...done"}));

    CWnd* pLogButton = wnd.GetDlgItem(CSplashWnd::kShowLogfile);
    ASSERT_NE(pLogButton, nullptr);
    EXPECT_FALSE(pLogButton->IsWindowEnabled());
    EnableFrameworkSplashButtons();
    // No pumping is needed: a message sent from the window's own thread is handled before the call
    // returns.
    EXPECT_TRUE(pLogButton->IsWindowEnabled());
    EXPECT_FALSE(wnd.GetDlgItem(CSplashWnd::kCancel)->IsWindowVisible());

    QWidget* pWidget = CWindowRecord::Find(wnd.m_hWnd)->m_pWidget;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pWidget));
    EXPECT_TRUE(MatchesGolden(pWidget->grab().toImage(), "framework-splash", {24, 60}));

    // Closing by hand waits for Close's delay.
    wnd.SendMessage(WM_CLOSE);
    // The window survives because its closing block is still set.
    EXPECT_TRUE(wnd.IsReady());
    CloseFrameworkSplash();
    // One millisecond short of the delay, at 1999, the window must still stand; the next step
    // reaches 2000 and fires the timer.
    AdvanceAndPump(m_clock, CSplashWnd::kCloseDelayMs - 1);
    EXPECT_TRUE(wnd.IsReady());
    AdvanceAndPump(m_clock, 1);
    // The timer only posts WM_CLOSE, so the queue is emptied before the window can be gone.
    PumpUntilIdle();
    EXPECT_FALSE(wnd.IsReady());
}

// With the option off, the call to show the splash must not reach Create at all.
TEST_F(SplashWndTest, NothingShowsWhileTheOptionsSwitchTheSplashOff)
{
    GetFrameworkOptions().bSplash = false;
    ShowFrameworkSplash();
    EXPECT_FALSE(CSplashWnd::GetInstance().IsReady());
}

} // namespace
} // namespace Zeq::Ng::Gui::_Internal::SplashScreen::_Private
