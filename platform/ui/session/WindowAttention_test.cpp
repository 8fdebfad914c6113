/*
 * Runs the Qt implementation on two real pop-up windows. Activation arrives through the event
 * loop, so the tests pump until the expected foreground window shows before they go on.
 * CActivationMessages is checked with a window handle that records what it is sent.
 */
#include "platform/ui/session/WindowAttention.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <vector>

#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"

namespace Zeq::Platform {
namespace {

class WindowAttentionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both are visible top-level windows of the same size and place, so one can cover the
        // other.
        for (CWnd* pWnd : {&m_first, &m_second})
            ASSERT_TRUE(pWnd->CreateEx(0, "ZdTestWindow", "", WS_POPUP | WS_VISIBLE, RECT{0, 0, 80, 40}, nullptr, 0));
        PumpUntilIdle();
    }
    void TearDown() override
    {
        m_first.DestroyWindow();
        m_second.DestroyWindow();
        PumpUntilIdle();
    }

    CWnd m_first;
    CWnd m_second;
};

TEST_F(WindowAttentionTest, AMinimizedOrHiddenWindowComesBackActiveAndIsTheForegroundOne)
{
    IWindowAttention& attention = GetWindowAttention();
    struct Case
    {
        const char* pszName;
        void (*hide)(QWidget*);
    };
    // The last case changes nothing about the window: there, raising and activating alone must be
    // enough.
    const Case cases[] = {
        {"minimized", [](QWidget* p) { p->showMinimized(); }},
        {"hidden", [](QWidget* p) { p->hide(); }},
        {"behind another", [](QWidget*) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The other window is made the foreground one first; otherwise m_first might still be
        // active from the previous case and the check below would prove nothing.
        ASSERT_TRUE(attention.BringToAttention(m_second));
        ASSERT_TRUE(PumpUntil([&] { return attention.GetForegroundWindow() == m_second.m_hWnd; }));
        c.hide(WidgetOf(m_first));
        PumpUntilIdle();
        ASSERT_TRUE(attention.BringToAttention(m_first));
        EXPECT_TRUE(PumpUntil([&] { return attention.GetForegroundWindow() == m_first.m_hWnd; }));
        EXPECT_TRUE(WidgetOf(m_first)->isVisible());
        EXPECT_FALSE(WidgetOf(m_first)->isMinimized());
    }
}

TEST_F(WindowAttentionTest, NoWindowOfTheProgramActiveIsNoForegroundWindow)
{
    IWindowAttention& attention = GetWindowAttention();
    ASSERT_TRUE(attention.BringToAttention(m_first));
    ASSERT_TRUE(PumpUntil([&] { return attention.GetForegroundWindow() == m_first.m_hWnd; }));
    m_first.DestroyWindow();
    m_second.DestroyWindow();
    EXPECT_TRUE(PumpUntil([&] { return attention.GetForegroundWindow() == kNoWindow; }));
    // With the window destroyed there is no widget behind the CWnd, and both calls must report
    // that.
    EXPECT_FALSE(attention.BringToAttention(m_first));
    EXPECT_FALSE(attention.Flash(m_first));
}

TEST_F(WindowAttentionTest, AFlashLeavesTheWindowWhereItIs)
{
    IWindowAttention& attention = GetWindowAttention();
    ASSERT_TRUE(attention.BringToAttention(m_second));
    ASSERT_TRUE(PumpUntil([&] { return attention.GetForegroundWindow() == m_second.m_hWnd; }));
    EXPECT_TRUE(attention.Flash(m_first));
    // Lets pending events run, so an activation wrongly caused by the flash would show in the
    // check.
    PumpUntilIdle();
    EXPECT_EQ(attention.GetForegroundWindow(), m_second.m_hWnd);
}

// The program's active state as WM_ACTIVATEAPP: one message per change,
// none once the watch is gone.
TEST_F(WindowAttentionTest, TheProgramLosingAndGainingTheActiveStateIsTold)
{
    struct CRecorder : IWindowProc
    {
        void WindowProc(HWND, UINT uiMsg, WPARAM wParam, LPARAM, TPayloadPtr&) override
        {
            // wParam is 1 for active and 0 for inactive, so the list reads as the history of the
            // state.
            if (uiMsg == WM_ACTIVATEAPP)
                states.push_back(static_cast<int>(wParam));
        }
        std::vector<int> states;
    } recorder;
    const HWND hRecorder = CreateWindowHandle(recorder);
    IWindowAttention& attention = GetWindowAttention();
    ASSERT_TRUE(attention.BringToAttention(m_first));
    // The watch takes its starting state from the active window, so the program has to be active
    // before it is created; the first change is then the loss.
    ASSERT_TRUE(PumpUntil([&] { return attention.GetForegroundWindow() == m_first.m_hWnd; }));
    {
        CActivationMessages watch(hRecorder);
        WidgetOf(m_first)->hide();
        // Hiding the first window may hand the active state to the second, so both are hidden. The
        // whole list is compared: a stray 1 in between would fail.
        WidgetOf(m_second)->hide();
        ASSERT_TRUE(PumpUntil([&] { return recorder.states == std::vector<int> {0}; }));
        ASSERT_TRUE(attention.BringToAttention(m_second));
        ASSERT_TRUE(PumpUntil([&] { return recorder.states == std::vector<int> {0, 1}; }));
    }
    // The program loses the active state once more, now without a watch; the pumping gives a
    // message that should not exist the time to arrive.
    WidgetOf(m_second)->hide();
    PumpUntil([&] { return attention.GetForegroundWindow() == kNoWindow; });
    PumpUntilIdle();
    EXPECT_EQ(recorder.states, (std::vector<int> {0, 1}));
    // After the last pumping, since the recorder is a local object that the handle still points
    // to.
    DestroyWindowHandle(hRecorder);
}

} // namespace
} // namespace Zeq::Platform
