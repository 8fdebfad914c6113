#pragma once
// Where windows were last placed: the application profile's section
// "WindowPositions" holds, per window, its name prefix followed by "X",
// "Y", "DX" and "DY" (or names of its own). A restored window lies on the
// screen's work area.
// UI thread only.
#include <string>

#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

inline constexpr const char* kWindowPositionsSection = "WindowPositions";
// Sent to a window after it was placed, with both parameters 0.
inline constexpr Platform::UINT WM_WINDOW_PLACED = Platform::WM_USER + 2;

// The names of a window's four values in the section.
struct TWindowPositionNames
{
    std::string sX;
    std::string sY;
    std::string sWidth;
    std::string sHeight;
};
// The prefix followed by "X", "Y", "DX" and "DY".
TWindowPositionNames WindowPositionNames(const std::string& sPrefix);

void SaveWindowPosition(Platform::CWnd* pWnd, const std::string& sPrefix, bool bWithSize);
// The rectangle under the given names.
void SaveWindowPosition(const TWindowPositionNames& names, const Platform::RECT& rect, bool bWithSize);
// With bWithSize and a stored size, the size (at least *pMinimum when given);
// else the window's own size at the stored place. False when nothing was
// stored.
bool RestoreWindowPosition(
    Platform::CWnd* pWnd, const std::string& sPrefix, bool bWithSize, const Platform::SIZE* pMinimum = nullptr);
bool RestoreWindowPosition(Platform::CWnd* pWnd, const TWindowPositionNames& names, bool bWithSize,
    const Platform::SIZE* pMinimum = nullptr);
// Puts the window, at its size, in the middle of the screen's work area.
void CentreOnWorkArea(Platform::CWnd* pWnd);
// Puts the window at the top-left corner of the target, keeping its size.
void MoveWindowOnto(Platform::CWnd* pWnd, const Platform::CWnd* pTarget);

} // namespace Zeq::Ng
