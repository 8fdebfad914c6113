#pragma once
// Where the program's own icon sits in the desktop's notification area, so
// a balloon can point at it. A short-lived local: construct, set the icon,
// ask. User-interface thread only.
#include "platform/ui/UiTypes.h"

namespace Zeq::Ng {

class CTrayIconPosition
{
public:
    virtual ~CTrayIconPosition() = default;

    void SetIcon(Platform::HWND hWnd, int32_t iIconId);
    // -1 without a window or icon id (point untouched); 0 without a
    // notification area (point untouched); 1 with the point 4 right of and
    // 6 below the icon's top-left corner, or, when the area does not tell
    // where the icon is, of the bottom-right corner of the primary screen
    // (40 x 20 pixels).
    int GetPosition(Platform::POINT& point) const;

private:
    Platform::HWND m_hWnd = Platform::kNoWindow;
    int32_t m_iIconId = -1;
};

} // namespace Zeq::Ng
