#pragma once
// A window's own scroll bars (the window system's WS_VSCROLL and WS_HSCROLL
// bars): along its right and bottom edges, outside its client area, which
// shrinks while one shows. Only their showing is kept, no range. Free of
// any toolkit; GUI thread only.
#include "platform/ui/Wnd.h"

namespace Zeq::Platform {

inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;
inline constexpr int SB_BOTH = 3;

inline constexpr LONG OBJID_HSCROLL = -6;
inline constexpr LONG OBJID_VSCROLL = -5;
inline constexpr DWORD STATE_SYSTEM_UNAVAILABLE = 0x00000001;
inline constexpr DWORD STATE_SYSTEM_INVISIBLE = 0x00008000;

struct SCROLLBARINFO
{
    RECT rcScrollBar;
    // [0]: the bar's state (STATE_SYSTEM_ flags).
    DWORD rgstate[6] = {};
};

bool ShowScrollBar(CWnd& wnd, int iBar, bool bShow);
// What the shown bars take from the window: the vertical bar's width and
// the horizontal bar's height (0 for a bar that does not show).
SIZE ScrollBarRoom(const CWnd& wnd);
// The bar's rectangle in screen coordinates and its state; false for a
// window that does not exist.
bool GetScrollBarInfo(const CWnd& wnd, LONG idObject, SCROLLBARINFO* pInfo);

} // namespace Zeq::Platform
