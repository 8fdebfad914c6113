#pragma once
// The hot-key field ("msctls_hotkey32"): takes one key combination as the
// user presses it and shows it by our own key names ("Ctrl + Shift + D"),
// which depend on neither the locale nor the keyboard map. A new
// combination replaces the last; a modifier alone records nothing;
// Backspace or Delete alone clears the field (code 0). Keys without a name
// in our table are not taken. Modifiers are in the field's own form
// (HOTKEYF_). GUI thread only.
#include <cstdint>
#include <string>

#include "platform/ui/Wnd.h"

namespace Zeq::Platform {

inline constexpr uint16_t HOTKEYF_SHIFT = 0x01;
inline constexpr uint16_t HOTKEYF_CONTROL = 0x02;
inline constexpr uint16_t HOTKEYF_ALT = 0x04;

class CHotKeyCtrl : public CWnd
{
public:
    // Code 0 clears the field.
    void SetHotKey(uint16_t uiVirtualKeyCode, uint16_t uiModifiers);
    void GetHotKey(uint16_t& uiVirtualKeyCode, uint16_t& uiModifiers) const;
    // "Ctrl + ", "Shift + ", "Alt + " as set, then the key's name; empty
    // while the field is clear.
    std::string GetHotKeyName() const;
    // "F12", "D", "Num 5", "Page Up"; empty for a key the table lacks.
    static std::string GetKeyName(UINT uiVirtualKey);
};

} // namespace Zeq::Platform
