/*
 * Turns key grabs on the X root window into WM_HOTKEY messages. Registering translates the virtual
 * key to a keysym and then a keycode, grabs it under each lock state and remembers it in m_keys; a
 * socket notifier on the connection then runs DeliverEvents, which matches key presses against
 * that list and posts to the windows. Grab errors come back through a global flag, set by an Xlib
 * error handler that is installed only around the grab and ungrab calls. Callers reach all this
 * through GetGlobalHotkeys, where a substitute can be installed.
 */
#include "platform/ui/session/GlobalHotkeys.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include <QSocketNotifier>

#include "platform/ui/session/XConnection.h"
#include "platform/winmsg/WindowMessages.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace Zeq::Platform {

namespace {

struct TKeyName
{
    UINT uiVirtualKey;
    unsigned long keysym;
};

// Only keys outside the runs that KeysymOfVirtualKey computes (letters, digits, keypad digits,
// function keys) need an entry here.
constexpr TKeyName kNamedKeys[] = {
    {0x08, XK_BackSpace}, {0x09, XK_Tab},       {0x0D, XK_Return},      {0x13, XK_Pause},
    {0x1B, XK_Escape},    {0x20, XK_space},     {0x21, XK_Prior},       {0x22, XK_Next},
    {0x23, XK_End},       {0x24, XK_Home},      {0x25, XK_Left},        {0x26, XK_Up},
    {0x27, XK_Right},     {0x28, XK_Down},      {0x2C, XK_Print},       {0x2D, XK_Insert},
    {0x2E, XK_Delete},    {0x6A, XK_KP_Multiply}, {0x6B, XK_KP_Add},    {0x6D, XK_KP_Subtract},
    {0x6E, XK_KP_Decimal}, {0x6F, XK_KP_Divide}, {0xBA, XK_semicolon},  {0xBB, XK_equal},
    {0xBC, XK_comma},     {0xBD, XK_minus},     {0xBE, XK_period},      {0xBF, XK_slash},
    {0xC0, XK_grave},     {0xDB, XK_bracketleft}, {0xDC, XK_backslash}, {0xDD, XK_bracketright},
    {0xDE, XK_apostrophe},
};

// NumLock and CapsLock must not change what a hot key is, so each
// combination is grabbed with every state of the two.
constexpr unsigned kLockMasks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

unsigned ModifierMask(UINT uiModifiers)
{
    return ((uiModifiers & MOD_ALT) != 0 ? Mod1Mask : 0) | ((uiModifiers & MOD_CONTROL) != 0 ? ControlMask : 0) |
           ((uiModifiers & MOD_SHIFT) != 0 ? ShiftMask : 0) | ((uiModifiers & MOD_WIN) != 0 ? Mod4Mask : 0);
}

// Another client's grab of the same key answers BadAccess; Xlib's own
// handler would end the program.
bool g_bGrabRefused = false;
// Errors add up over the grabs of one registration, so the caller clears the flag first. Xlib
// ignores the returned value.
int NoteGrabError(Display*, XErrorEvent* pError)
{
    g_bGrabRefused = g_bGrabRefused || pError->error_code == BadAccess || pError->error_code == BadValue;
    return 0;
}

class CXGlobalHotkeys : public IGlobalHotkeys
{
public:
    explicit CXGlobalHotkeys(const std::string& sDisplay) : m_x(sDisplay)
    {
        // Without a display there is no notifier, and m_keys stays empty because RegisterHotKey
        // refuses.
        if (!m_x.IsOpen())
            return;
        m_pNotifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_x.Get()), QSocketNotifier::Read);
        QObject::connect(m_pNotifier.get(), &QSocketNotifier::activated, [this] { DeliverEvents(); });
    }

    bool RegisterHotKey(HWND hWnd, int iId, UINT uiModifiers, UINT uiVirtualKey) override
    {
        if (!m_x.IsOpen() || Find(hWnd, iId) != m_keys.end())
            return false;
        const unsigned long keysym = KeysymOfVirtualKey(uiVirtualKey);
        // XKeysymToKeycode also gives 0 when no key of the present keyboard layout carries the
        // symbol, so a known virtual key can still be refused.
        const KeyCode keycode = keysym != 0 ? XKeysymToKeycode(m_x.Get(), keysym) : 0;
        if (keycode == 0)
            return false;
        const THotkey key{hWnd, iId, uiModifiers, uiVirtualKey, keycode, ModifierMask(uiModifiers)};
        // The handler belongs to the whole process, not to this connection, so the previous one
        // must be put back on every path.
        XErrorHandler previous = XSetErrorHandler(NoteGrabError);
        g_bGrabRefused = false;
        for (unsigned lockMask : kLockMasks)
            XGrabKey(m_x.Get(), keycode, key.mask | lockMask, DefaultRootWindow(m_x.Get()), False, GrabModeAsync,
                     GrabModeAsync);
        // XGrabKey has no reply, and a refusal arrives later as an error. The round trip brings it
        // in while NoteGrabError is still installed; without it the flag would be read too early.
        XSync(m_x.Get(), False);
        const bool bRefused = g_bGrabRefused;
        XSetErrorHandler(previous);
        if (bRefused) {
            // Some of the four lock variants may have been granted before another was refused;
            // none may stay grabbed for a hot key that is not registered.
            Ungrab(key);
            return false;
        }
        m_keys.push_back(key);
        // The XSync above may have moved key events from the socket into Xlib's queue, where the
        // notifier would not see them.
        DeliverEvents();
        return true;
    }

    bool UnregisterHotKey(HWND hWnd, int iId) override
    {
        const auto it = Find(hWnd, iId);
        if (it == m_keys.end())
            return false;
        // Copied because erase invalidates the iterator, and the key is still needed for the
        // comparison and the ungrab.
        const THotkey key = *it;
        m_keys.erase(it);
        // The server knows one grab per keycode and modifiers, however many windows registered it.
        // Releasing it while another entry uses it would silence that one too.
        const bool bShared = std::any_of(m_keys.begin(), m_keys.end(), [&](const THotkey& other) {
            return other.keycode == key.keycode && other.mask == key.mask;
        });
        if (!bShared)
            Ungrab(key);
        return true;
    }

private:
    struct THotkey
    {
        HWND hWnd;
        int iId;
        UINT uiModifiers;
        UINT uiVirtualKey;
        KeyCode keycode;
        unsigned mask;
    };

    std::vector<THotkey>::iterator Find(HWND hWnd, int iId)
    {
        return std::find_if(m_keys.begin(), m_keys.end(),
                            [&](const THotkey& key) { return key.hWnd == hWnd && key.iId == iId; });
    }

    void Ungrab(const THotkey& key)
    {
        XErrorHandler previous = XSetErrorHandler(NoteGrabError);
        for (unsigned lockMask : kLockMasks)
            XUngrabKey(m_x.Get(), key.keycode, key.mask | lockMask, DefaultRootWindow(m_x.Get()));
        XSync(m_x.Get(), False);
        XSetErrorHandler(previous);
    }

    // Xlib may have read events into its queue during any call, so the
    // queue is emptied whole, not only when the socket has data.
    void DeliverEvents()
    {
        constexpr unsigned kModifierMasks = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
        while (XPending(m_x.Get()) > 0) {
            XEvent event{};
            XNextEvent(m_x.Get(), &event);
            if (event.type != KeyPress)
                continue;
            // Drops NumLock, CapsLock and mouse button bits from the state, so that it equals the
            // mask stored without lock bits.
            const unsigned mask = event.xkey.state & kModifierMasks;
            for (const THotkey& key : m_keys) {
                // No break after a match: several windows may hold the same combination, and each
                // gets its message. Ctrl+A, with MOD_CONTROL 0x0002 and virtual key 0x41, is
                // posted with lParam 0x00410002.
                if (key.keycode == event.xkey.keycode && key.mask == mask)
                    PostMessage(key.hWnd, WM_HOTKEY, static_cast<WPARAM>(key.iId),
                                static_cast<LPARAM>((key.uiVirtualKey << 16) | (key.uiModifiers & 0xFFFF)));
            }
        }
    }

    // Declared before the notifier, so that it is destroyed after it: the notifier watches this
    // connection's socket.
    CXConnection m_x;
    std::unique_ptr<QSocketNotifier> m_pNotifier;
    std::vector<THotkey> m_keys;
};

IGlobalHotkeys* g_pHotkeys = nullptr;

} // namespace

// Runs that are contiguous in both numberings are mapped by offset: 0x74 is 4 past 0x70 and gives
// XK_F1 + 4, which is XK_F5. Letters give the lower-case symbols.
unsigned long KeysymOfVirtualKey(UINT uiVirtualKey)
{
    if (uiVirtualKey >= 'A' && uiVirtualKey <= 'Z')
        return XK_a + (uiVirtualKey - 'A');
    if (uiVirtualKey >= '0' && uiVirtualKey <= '9')
        return XK_0 + (uiVirtualKey - '0');
    if (uiVirtualKey >= 0x60 && uiVirtualKey <= 0x69)
        return XK_KP_0 + (uiVirtualKey - 0x60);
    if (uiVirtualKey >= 0x70 && uiVirtualKey <= 0x87)
        return XK_F1 + (uiVirtualKey - 0x70);
    const auto it = std::find_if(std::begin(kNamedKeys), std::end(kNamedKeys),
                                 [&](const TKeyName& key) { return key.uiVirtualKey == uiVirtualKey; });
    return it != std::end(kNamedKeys) ? it->keysym : 0;
}

std::unique_ptr<IGlobalHotkeys> CreateXGlobalHotkeys(const std::string& sDisplay)
{
    return std::make_unique<CXGlobalHotkeys>(sDisplay);
}

IGlobalHotkeys& GetGlobalHotkeys()
{
    // Built on the first call even when a substitute is installed, and kept until the program
    // ends.
    static const std::unique_ptr<IGlobalHotkeys> pX = CreateXGlobalHotkeys({});
    return g_pHotkeys != nullptr ? *g_pHotkeys : *pX;
}

void SetGlobalHotkeys(IGlobalHotkeys* pHotkeys)
{
    g_pHotkeys = pHotkeys;
}

} // namespace Zeq::Platform
