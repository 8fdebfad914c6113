/*
 * Checks that a window hears of display changes with the current size while a
 * CDisplayChangeMessages lives, and no longer once it is gone. Qt's signals are emitted by hand,
 * and the fake screen supplies the sizes.
 */
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <vector>

#include "platform/ui/testing/FakeScreen.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Platform {
namespace {

struct CDisplayRecorder : IWindowProc
{
    void WindowProc(HWND, UINT uiMsg, WPARAM, LPARAM lParam, TPayloadPtr&) override
    {
        if (uiMsg == WM_DISPLAYCHANGE)
            sizes.push_back(lParam);
    }
    std::vector<LPARAM> sizes;
};

// Qt's screen signals stand in for the display server's changes; only the
// watcher's lifetime decides who hears them.
TEST(DisplayChangeTest, AChangedScreenIsToldWithTheNewSizeWhileWatched)
{
    CScopedFakeScreen screen;
    CDisplayRecorder recorder;
    const HWND hRecorder = CreateWindowHandle(recorder);
    QScreen* pPrimary = QGuiApplication::primaryScreen();
    ASSERT_NE(pPrimary, nullptr);
    {
        CDisplayChangeMessages watch(hRecorder);
        // Set before the signal, since the size is read from the screen when the signal arrives;
        // the signal's own rectangle is ignored.
        screen.m_screen = RECT {0, 0, 1024, 768};
        emit pPrimary->geometryChanged(QRect(0, 0, 1024, 768));
        screen.m_screen = RECT {0, 0, 1920, 1080};
        emit qApp->primaryScreenChanged(pPrimary);
        EXPECT_EQ(recorder.sizes, (std::vector<LPARAM> {MAKELPARAM(1024, 768), MAKELPARAM(1920, 1080)}));
    }
    emit pPrimary->geometryChanged(QRect(0, 0, 800, 600));
    // Lets a message still under way arrive, so that the unchanged count proves none was sent.
    PumpUntilIdle();
    EXPECT_EQ(recorder.sizes.size(), 2u);
    DestroyWindowHandle(hRecorder);
}

} // namespace
} // namespace Zeq::Platform
