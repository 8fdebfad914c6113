// The X adapters against a private Xvfb; skipped where Xvfb or xdotool is
// missing.
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/session/Compositor.h"
#include "platform/ui/session/GlobalHotkeys.h"
#include "platform/ui/session/IdleTime.h"
#include "platform/ui/session/XConnection.h"
#include "platform/ui/session/testing/ServerProcess.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/winmsg/WindowMessages.h"

#include <X11/Xlib.h>

namespace Zeq::Platform {
namespace {

class XSessionTest : public ::testing::Test
{
protected:
    // The first call starts the shared Xvfb through TestDisplay(). GTEST_SKIP in SetUp also keeps
    // the test body from running, so the tests below can use the display without asking again.
    void SetUp() override
    {
        if (TestDisplay().empty())
            GTEST_SKIP() << "Xvfb is missing";
    }

    // Waits for xdotool to end. A start that failed (-1) and a nonzero exit code both count as
    // false.
    static bool Xdotool(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, {{"DISPLAY", TestDisplay()}}) == 0;
    }
};

// A window that keeps the hot keys it is sent.
class CHotkeyWindow : public IWindowProc
{
public:
    CHotkeyWindow() : m_hWnd(CreateWindowHandle(*this)) {}
    ~CHotkeyWindow() override { DestroyWindowHandle(m_hWnd); }

    void WindowProc(HWND, UINT uiMsg, WPARAM wParam, LPARAM lParam, TPayloadPtr&) override
    {
        if (uiMsg == WM_HOTKEY)
            m_hotkeys.push_back({wParam, lParam});
    }

    const HWND m_hWnd;
    std::vector<std::pair<WPARAM, LPARAM>> m_hotkeys;
};

TEST_F(XSessionTest, IdleTimeGrowsAndResetsWhenThePointerMoves)
{
    if (FindProgram("xdotool").empty())
        GTEST_SKIP() << "xdotool is missing";
    // The bus address points at a socket that does not exist, so no answer can come from a message
    // bus and the reading has to come from the X display.
    const auto pIdle = CreateDesktopIdleTime(TestDisplay(), "unix:path=/nonexistent");
    uint64_t idleMs = 0;
    // Waiting for at least 300 ms leaves the reading after the move clear room to be smaller.
    ASSERT_TRUE(PumpUntil([&] { return pIdle->GetIdleMilliseconds(&idleMs) && idleMs >= 300; }));
    // Static, so a repeated run in the same process moves the pointer to another place: x is 11 on
    // the first run and 12 on the second. Moving to where the pointer already stands would be no
    // motion and would not end the idle time.
    static int iStep = 0;
    ASSERT_TRUE(Xdotool({"mousemove", std::to_string(10 + ++iStep % 100), "20"}));
    uint64_t afterMs = 0;
    ASSERT_TRUE(pIdle->GetIdleMilliseconds(&afterMs));
    EXPECT_LT(afterMs, idleMs);
}

TEST_F(XSessionTest, WithoutAnyDisplayOrLogindIdleTimeIsUnknown)
{
    const auto pIdle = CreateDesktopIdleTime(":-1", "unix:path=/nonexistent");
    uint64_t idleMs = 0;
    EXPECT_FALSE(pIdle->GetIdleMilliseconds(&idleMs));
}

TEST_F(XSessionTest, ACompositorRunsWhileItsSelectionHasAnOwner)
{
    const CCompositor compositor(TestDisplay());
    EXPECT_FALSE(compositor.IsRunning());
    {
        // Plays the compositing manager on a connection of its own. Closing it at the end of this
        // scope makes the X server destroy the window and drop its selection, which is what the
        // check after the scope relies on.
        const CXConnection manager(TestDisplay());
        ASSERT_TRUE(manager.IsOpen());
        Display* pDisplay = manager.Get();
        const Window window = XCreateSimpleWindow(pDisplay, DefaultRootWindow(pDisplay), 0, 0, 1, 1, 0, 0, 0);
        // The selection is named per screen: _NET_WM_CM_S0 for screen 0.
        const std::string sName = "_NET_WM_CM_S" + std::to_string(DefaultScreen(pDisplay));
        XSetSelectionOwner(pDisplay, XInternAtom(pDisplay, sName.c_str(), False), window, CurrentTime);
        // Xlib buffers requests. Without this round trip the compositor object, asking on another
        // connection, could be answered before the server has seen the new owner.
        XSync(pDisplay, False);
        EXPECT_TRUE(compositor.IsRunning());
    }
    EXPECT_FALSE(compositor.IsRunning());
    EXPECT_FALSE(CCompositor(":-1").IsRunning());
}

TEST_F(XSessionTest, AGrabbedKeyPostsItsHotkeyAlsoWithNumLock)
{
    if (FindProgram("xdotool").empty())
        GTEST_SKIP() << "xdotool is missing";
    const auto pHotkeys = CreateXGlobalHotkeys(TestDisplay());
    CHotkeyWindow window;
    ASSERT_TRUE(pHotkeys->RegisterHotKey(window.m_hWnd, 7, MOD_CONTROL | MOD_SHIFT, 'D'));
    // WM_HOTKEY carries the virtual key in the high word of lParam and the modifiers in the low
    // word. With the Win32 values this is 0x44 << 16 | 2 | 4 = 0x440006.
    const LPARAM expected = ('D' << 16) | MOD_CONTROL | MOD_SHIFT;

    // Keys pressed around the hot key. Lock state stays in the server, so a lock key is pressed
    // once to turn it on and once more to turn it off for the next case.
    struct Case
    {
        const char* pszName;
        std::vector<std::string> before;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"plain", {}, {}},
        {"NumLock on", {"key", "Num_Lock"}, {"key", "Num_Lock"}},
        {"CapsLock on", {"key", "Caps_Lock"}, {"key", "Caps_Lock"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        window.m_hotkeys.clear();
        if (!c.before.empty()) {
            ASSERT_TRUE(Xdotool(c.before));
        }
        ASSERT_TRUE(Xdotool({"key", "ctrl+shift+d"}));
        // An EXPECT, not an ASSERT: a hot key that never arrives must not return before the lock
        // key is pressed again below.
        EXPECT_TRUE(PumpUntil([&] { return !window.m_hotkeys.empty(); }));
        if (!c.after.empty()) {
            ASSERT_TRUE(Xdotool(c.after));
        }
        // Exactly one message, so a key press reported twice fails too. The ASSERT also guards the
        // index in the next line.
        ASSERT_EQ(window.m_hotkeys.size(), 1u);
        EXPECT_EQ(window.m_hotkeys[0], std::make_pair(WPARAM{7}, expected));
    }
    EXPECT_TRUE(pHotkeys->UnregisterHotKey(window.m_hWnd, 7));
    // The first call removed the id, so a second one finds nothing to remove.
    EXPECT_FALSE(pHotkeys->UnregisterHotKey(window.m_hWnd, 7));
}

TEST_F(XSessionTest, ACombinationAnotherProgramHoldsOrWithoutXKeyIsRefused)
{
    // Two objects on one display stand in for two programs competing for the same key.
    const auto pOther = CreateXGlobalHotkeys(TestDisplay());
    const auto pHotkeys = CreateXGlobalHotkeys(TestDisplay());
    CHotkeyWindow window;
    ASSERT_TRUE(pOther->RegisterHotKey(window.m_hWnd, 1, MOD_ALT, VK_F1 + 5));
    EXPECT_FALSE(pHotkeys->RegisterHotKey(window.m_hWnd, 2, MOD_ALT, VK_F1 + 5));
    // The key differs but the id is the one already registered for this window, so it is the id
    // that causes the refusal.
    EXPECT_FALSE(pOther->RegisterHotKey(window.m_hWnd, 1, MOD_ALT, 'Q')) << "the id is in use";
    EXPECT_FALSE(pHotkeys->RegisterHotKey(window.m_hWnd, 3, MOD_ALT, 0xFF)) << "no X key";
    EXPECT_TRUE(pOther->UnregisterHotKey(window.m_hWnd, 1));
    // The combination refused above is accepted once its holder has released it.
    EXPECT_TRUE(pHotkeys->RegisterHotKey(window.m_hWnd, 2, MOD_ALT, VK_F1 + 5));
    EXPECT_FALSE(CreateXGlobalHotkeys(":-1")->RegisterHotKey(window.m_hWnd, 4, MOD_ALT, 'A'));
}

// A plain TEST without the fixture: the mapping needs no X server, so it runs where Xvfb is
// missing.
TEST(GlobalHotkeysTest, VirtualKeysMapToTheirXKeys)
{
    struct Case
    {
        UINT uiVirtualKey;
        // 0 where the virtual key has no X key, as for 0xFF, which the registration test above
        // expects to be refused.
        unsigned long keysym;
    };
    // Virtual-key codes as the desktop's hot-key settings store them.
    const Case cases[] = {
        {0x41, 0x61},   {0x5A, 0x7A},   {0x30, 0x30},   {0x39, 0x39},   {0x60, 0xFFB0}, {0x69, 0xFFB9},
        {0x70, 0xFFBE}, {0x87, 0xFFD5}, {0x20, 0x20},   {0x0D, 0xFF0D}, {0x1B, 0xFF1B}, {0x2E, 0xFFFF},
        {0x24, 0xFF50}, {0x21, 0xFF55}, {0x6B, 0xFFAB}, {0xBD, 0x2D},   {0xDE, 0x27},   {0xC0, 0x60},
        {0x88, 0},      {0x5B, 0},      {0xFF, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeysymOfVirtualKey(c.uiVirtualKey), c.keysym) << "virtual key " << c.uiVirtualKey;
}

} // namespace
} // namespace Zeq::Platform
