#pragma once
// Moving a top-level window with the pointer, as a press on its caption
// does (the class library's WM_SYSCOMMAND SC_MOVE + 2). Free of any
// toolkit; GUI thread only.
#include <functional>

#include "platform/ui/UiTypes.h"

namespace Zeq::Platform {

inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr WPARAM SC_DRAGMOVE = 0xF012;

// The window system takes over until the button is released; false where
// it cannot (no such window, or a platform without window moves) and when
// the left button is up already: a move asked for after the release (a
// press handled through a posted message) would leave the window following
// the pointer until the next click.
bool StartSystemMove(HWND hWnd);
// The same for a resize from the bottom-right corner (bResize).
bool StartSystemMoveOrResize(HWND hWnd, bool bResize);

// For tests: runs instead of the window system's move or resize, once the
// button was found down; nullptr restores it.
using TSystemMoveRunner = std::function<bool(HWND hWnd, bool bResize)>;
void SetSystemMoveRunner(TSystemMoveRunner runner);

} // namespace Zeq::Platform
