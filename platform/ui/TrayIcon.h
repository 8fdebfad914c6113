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
// without a notification area.
bool AddTrayIcon(HWND hWnd, UINT uiId, HICON hIcon, std::string_view sTip);
bool RemoveTrayIcon(HWND hWnd, UINT uiId);

} // namespace Zeq::Platform
