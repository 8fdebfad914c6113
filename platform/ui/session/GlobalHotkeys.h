#pragma once
// Keys that reach the program whatever window has the focus: a registered
// combination posts WM_HOTKEY (wParam the id, lParam the modifiers in the
// low word and the virtual key in the high word) to its window. The real
// one grabs the key on the X server's root window; without X registration
// fails. GUI thread only.
#include <memory>
#include <string>

#include "platform/ui/UiTypes.h"

namespace Zeq::Platform {

inline constexpr UINT WM_HOTKEY = 0x0312;
inline constexpr UINT MOD_ALT = 0x0001;
inline constexpr UINT MOD_CONTROL = 0x0002;
inline constexpr UINT MOD_SHIFT = 0x0004;
inline constexpr UINT MOD_WIN = 0x0008;

class IGlobalHotkeys
{
public:
    virtual ~IGlobalHotkeys() = default;
    // False when the key has no X key, another program holds the
    // combination, or the window already has a hot key with this id.
    virtual bool RegisterHotKey(HWND hWnd, int iId, UINT uiModifiers, UINT uiVirtualKey) = 0;
    virtual bool UnregisterHotKey(HWND hWnd, int iId) = 0;
};

// Over the X server named (empty: $DISPLAY).
std::unique_ptr<IGlobalHotkeys> CreateXGlobalHotkeys(const std::string& sDisplay);

// The X key symbol of a virtual key; 0 for a key X has no symbol for.
unsigned long KeysymOfVirtualKey(UINT uiVirtualKey);

IGlobalHotkeys& GetGlobalHotkeys();
// nullptr restores the X one; the one installed must outlive it.
void SetGlobalHotkeys(IGlobalHotkeys* pHotkeys);

} // namespace Zeq::Platform
