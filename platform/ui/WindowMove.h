#pragma once
// Moving a top-level window with the pointer, as a press on its caption
// does (the class library's WM_SYSCOMMAND SC_MOVE + 2). Free of any
// toolkit; GUI thread only.
#include "platform/ui/UiTypes.h"

namespace Zeq::Platform {

inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr WPARAM SC_DRAGMOVE = 0xF012;

// The window system takes over until the button is released; false where
// it cannot (no such window, or a platform without window moves).
bool StartSystemMove(HWND hWnd);

} // namespace Zeq::Platform
