#pragma once
// A window's own scroll bars (the window system's WS_VSCROLL and WS_HSCROLL
// bars): along its right and bottom edges, outside its client area, which
// shrinks while one shows. The vertical bar may carry a range and a
// position that the window keeps (the bar moves when the window sets it);
// the user's moves on it arrive as WM_VSCROLL (wParam: the SB_ code, and
// the tracked position for SB_THUMBTRACK and SB_THUMBPOSITION; lParam 0).
// Free of any toolkit; GUI thread only.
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

inline constexpr UINT SB_LINEUP = 0;
inline constexpr UINT SB_LINEDOWN = 1;
inline constexpr UINT SB_PAGEUP = 2;
inline constexpr UINT SB_PAGEDOWN = 3;
inline constexpr UINT SB_THUMBPOSITION = 4;
inline constexpr UINT SB_THUMBTRACK = 5;
inline constexpr UINT SB_TOP = 6;
inline constexpr UINT SB_BOTTOM = 7;
inline constexpr UINT SB_ENDSCROLL = 8;

inline constexpr UINT SIF_RANGE = 0x0001;
inline constexpr UINT SIF_PAGE = 0x0002;
inline constexpr UINT SIF_POS = 0x0004;
inline constexpr UINT SIF_TRACKPOS = 0x0010;
inline constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

inline constexpr UINT ESB_ENABLE_BOTH = 0;
inline constexpr UINT ESB_DISABLE_BOTH = 3;

struct SCROLLINFO
{
    UINT cbSize = sizeof(SCROLLINFO);
    UINT fMask = 0;
    int nMin = 0;
    int nMax = 0;
    UINT nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
};

// SB_VERT only; shows the bar. The position stays within nMin to
// nMax - nPage + 1. The position after the call; 0 for no window.
int SetScrollInfo(CWnd& wnd, int iBar, const SCROLLINFO* pInfo, bool bRedraw = true);
// False before the first SetScrollInfo.
bool GetScrollInfo(const CWnd& wnd, int iBar, SCROLLINFO* pInfo);
// The previous position.
int SetScrollPos(CWnd& wnd, int iBar, int iPos, bool bRedraw = true);
int GetScrollPos(const CWnd& wnd, int iBar);
bool EnableScrollBar(CWnd& wnd, int iBar, UINT uiArrows);
// Moves the client area's pixels by dx, dy; what comes into view is
// repainted.
bool ScrollWindow(CWnd& wnd, int dx, int dy);

} // namespace Zeq::Platform
