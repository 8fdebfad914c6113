#include "platform/ui/UiLoop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/winmsg/WindowMessages.h"

// Window timers on the real clock, served only by Qt's own loop: nothing
// here pumps the queue by hand, as in the running program.
namespace Zeq::Platform {
namespace {

const TDialogTemplate kUiLoopDialogs[] = {
    {600, WS_POPUP | WS_CAPTION, 0, 0, 0, 100, 40, "Modal", "", "MS Shell Dlg", 8, 0, nullptr, 0}};
const TResourceTables kUiLoopTables = {nullptr, 0, kUiLoopDialogs, 1, nullptr, 0};

// Long enough never to end a healthy test; it only ends a stuck one.
constexpr int kStuckMs = 5000;
constexpr INT_PTR kStuck = -2;

// Calls its hook at each timer and each posted WM_APP.
class CHookWnd : public CWnd
{
public:
    std::function<void(UINT_PTR)> m_onTimer;
    std::function<void()> m_onApp;

protected:
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override
    {
        if (uiMsg == WM_TIMER && m_onTimer)
            m_onTimer(wParam);
        else if (uiMsg == WM_APP && m_onApp)
            m_onApp();
        return CWnd::WindowProc(uiMsg, wParam, lParam);
    }
};

// Sets a window timer of its own at opening when asked; the timer ends it
// with 7. A stuck loop ends it with kStuck.
class CTimedDialog : public CDialog
{
public:
    explicit CTimedDialog(bool bOwnTimer)
        : CDialog(600)
        , m_bOwnTimer(bOwnTimer)
    {
    }
    INT_PTR RunGuarded()
    {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [this] { EndDialog(static_cast<int>(kStuck)); });
        guard.start(kStuckMs);
        return DoModal();
    }

protected:
    bool OnInitDialog() override
    {
        if (m_bOwnTimer)
            SetTimer(1, 10);
        return CDialog::OnInitDialog();
    }
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override
    {
        if (uiMsg == WM_TIMER && wParam == 1) {
            KillTimer(1);
            EndDialog(7);
            return 0;
        }
        return CDialog::WindowProc(uiMsg, wParam, lParam);
    }

private:
    bool m_bOwnTimer;
};

class UiLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetResourceTables(&kUiLoopTables);
        ASSERT_TRUE(AttachUiLoop());
        ASSERT_TRUE(m_wnd.CreateEx(0, "ZdTestWindow", "", 0, {0, 0, 50, 50}, nullptr, 0));
        // Nothing waits, so only the window timer itself can wake the loop.
        PumpUntilIdle();
    }
    void TearDown() override
    {
        m_wnd.DestroyWindow();
        SetResourceTables(nullptr);
        PumpUntilIdle();
    }
    // Runs Qt's loop until quit, or until it is plainly stuck.
    static void RunLoop(QEventLoop& loop)
    {
        QTimer::singleShot(kStuckMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    CHookWnd m_wnd;
};

// Set with the queue's own call, as windows without a CWnd do.
TEST_F(UiLoopTest, ATimerSetFromAQtEventFiresWithNothingElseWaking)
{
    QEventLoop loop;
    bool bFired = false;
    m_wnd.m_onTimer = [&](UINT_PTR) {
        bFired = true;
        m_wnd.KillTimer(1);
        loop.quit();
    };
    QTimer::singleShot(0, [&] { Platform::SetTimer(m_wnd.m_hWnd, 1, 10); });
    RunLoop(loop);
    EXPECT_TRUE(bFired);
}

TEST_F(UiLoopTest, AModalDialogOpenedByAServedMessageIsEndedByItsOwnTimer)
{
    QEventLoop loop;
    INT_PTR iResult = 0;
    m_wnd.m_onApp = [&] {
        CTimedDialog dialog(true);
        iResult = dialog.RunGuarded();
        loop.quit();
    };
    m_wnd.PostMessage(WM_APP);
    RunLoop(loop);
    EXPECT_EQ(iResult, 7);
}

TEST_F(UiLoopTest, ANestedLoopOpenedByATimerStillGetsTheOtherTimers)
{
    // Timer 2 is due after timer 1, whose handler runs a loop of Qt's own
    // (as a desktop file dialog does), which makes no window of ours;
    // timer 2 ends it.
    QEventLoop loop;
    QEventLoop nested;
    bool bEndedByTimer = false;
    m_wnd.m_onTimer = [&](UINT_PTR uiIdEvent) {
        m_wnd.KillTimer(uiIdEvent);
        if (uiIdEvent == 1) {
            RunLoop(nested);
            loop.quit();
        } else {
            bEndedByTimer = true;
            nested.quit();
        }
    };
    m_wnd.SetTimer(1, 10);
    m_wnd.SetTimer(2, 40);
    RunLoop(loop);
    EXPECT_TRUE(bEndedByTimer);
}

// A worker of Qt's global pool (image scaling) ends soon after its job
// rather than idling for half a minute.
TEST(UiLoop, AnIdlePoolWorkerEnds)
{
    LetIdlePoolWorkersEnd();
    // Not waitForDone, which would end the pool's workers itself.
    std::atomic<pid_t> worker = 0;
    QThreadPool::globalInstance()->start([&worker] { worker = ::gettid(); });
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStuckMs);
    while (worker.load() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(worker.load(), 0) << "the pool ran no job";
    const std::string sTask = "/proc/self/task/" + std::to_string(worker.load());
    end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    struct stat info {};
    while (::stat(sTask.c_str(), &info) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(::stat(sTask.c_str(), &info), 0) << "the pool's worker still idles after 10 s";
}

} // namespace
} // namespace Zeq::Platform
