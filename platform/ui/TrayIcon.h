#pragma once
// The program's icons in the desktop's notification area, each named by a
// window and an id as the shell names them. The real ones are Qt's tray
// icons; tests install a fake that answers the questions. GUI thread only.
#include <string_view>

#include "platform/ui/Gdi.h"
#include "platform/ui/UiTypes.h"

namespace Zeq::Platform {

class ITrayIcons
{
public:
    virtual ~ITrayIcons() = default;
    // Whether the desktop has a notification area at all.
    virtual bool IsAvailable() const = 0;
    // The icon's rectangle on the screen; false when there is no such icon
    // or the notification area does not tell where it is (a
    // StatusNotifierItem host, for one).
    virtual bool GetIconRect(HWND hWnd, UINT uiId, RECT* pRect) const = 0;
};

ITrayIcons& GetTrayIcons();
// nullptr restores Qt's; the fake must outlive its installation.
void SetTrayIcons(ITrayIcons* pIcons);

// Shows the icon (copied) with its tip, or changes a shown one; false
// without a notification area. With a callback message the icon's clicks
// are posted to the window as that message, wParam the id and lParam the
// mouse message: WM_LBUTTONDOWN for a click, WM_LBUTTONDBLCLK for a double
// click, WM_RBUTTONUP for the context click.
bool AddTrayIcon(HWND hWnd, UINT uiId, HICON hIcon, std::string_view sTip, UINT uiCallbackMsg = 0);
// The mouse message of a QSystemTrayIcon::ActivationReason; 0 for none.
LPARAM TrayClickMessage(int iReason);
bool RemoveTrayIcon(HWND hWnd, UINT uiId);

} // namespace Zeq::Platform
