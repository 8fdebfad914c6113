/*
 * Works out where a balloon should point: SetIcon keeps the window and id that name the icon, and
 * GetPosition asks the notification area for its rectangle, falling back to the screen's corner.
 */
#include "desktop/shell/TrayIconPosition.h"

#include "platform/ui/SysColors.h"
#include "platform/ui/TrayIcon.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr int32_t kAreaWidth = 40;
constexpr int32_t kAreaHeight = 20;
constexpr POINT kOffset {4, 6};

} // namespace

void CTrayIconPosition::SetIcon(HWND hWnd, int32_t iIconId)
{
    m_hWnd = hWnd;
    m_iIconId = iIconId;
}

int CTrayIconPosition::GetPosition(POINT& point) const
{
    if (m_hWnd == kNoWindow || m_iIconId == -1)
        return -1;
    const ITrayIcons& icons = GetTrayIcons();
    if (!icons.IsAvailable())
        return 0;
    RECT icon;
    if (!icons.GetIconRect(m_hWnd, static_cast<UINT>(m_iIconId), &icon)) {
        // Measures the whole screen, not the work area: 1280 x 800 gives a corner at 1240, 780 and
        // the point 1244, 786.
        const int32_t iWidth = GetSystemMetrics(SM_CXSCREEN);
        const int32_t iHeight = GetSystemMetrics(SM_CYSCREEN);
        icon = RECT {iWidth - kAreaWidth, iHeight - kAreaHeight, iWidth, iHeight};
    }
    point = POINT {icon.left + kOffset.x, icon.top + kOffset.y};
    return 1;
}

} // namespace Zeq::Ng
