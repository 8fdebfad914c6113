#pragma once
// Window classes the program registers for its own controls: a dialog
// template places them by name, and windows of the class get its cursor,
// its background and its double-click behaviour. Names compare without
// regard to case. Free of any toolkit.
#include <string>
#include <string_view>

#include "platform/ui/Gdi.h"

namespace Zeq::Platform {

inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
// Without it, a second press in quick succession stays a press.
inline constexpr UINT CS_DBLCLKS = 0x0008;

struct WNDCLASS
{
    UINT style = 0;
    // The pointer over the window while no WM_SETCURSOR handler sets one;
    // nullptr leaves the widget's own.
    HCURSOR hCursor = nullptr;
    // Fills the client area before it paints; nullptr fills nothing.
    HBRUSH hbrBackground = nullptr;
    std::string lpszClassName;
};

// False for an empty name or one registered already (or a standard
// control's).
bool RegisterClass(const WNDCLASS& windowClass);
bool GetClassInfo(std::string_view sClassName, WNDCLASS* pClass);
bool UnregisterClass(std::string_view sClassName);

} // namespace Zeq::Platform
