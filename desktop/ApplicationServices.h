#pragma once
// The application's shared functions that the windows below it call. The
// application object implements them and installs itself at start-up;
// until then there are none. User-interface thread only.
#include <string>

namespace Zeq::Platform {
class CWnd;
} // namespace Zeq::Platform

namespace Zeq::Ng {

class IApplicationServices
{
public:
    virtual ~IApplicationServices() = default;

    // Shows a web address: in the program's own browser window while the
    // client speaks to the service through its transport, else in the
    // desktop's browser.
    virtual void OpenUrl(const std::string& sUrl) = 0;
    // The separator of lists in the user's locale: ";" where the decimal
    // separator is ",", else ",".
    virtual std::string GetLocaleListSeparator() const = 0;
    // Remembered under the prefix in the profile's window positions.
    virtual void SaveWindowPosition(Platform::CWnd* pWnd, const std::string& sPrefix, bool bWithSize) = 0;
    // False when nothing was stored.
    virtual bool RestoreWindowPosition(Platform::CWnd* pWnd, const std::string& sPrefix, bool bWithSize) = 0;
    // The program's icons, as the hidden owner dialog holds them.
    virtual void SetDialogIcons(Platform::CWnd& dialog) = 0;
};

// The installed services; nullptr while none are.
IApplicationServices* GetApplicationServices();
// nullptr removes them.
void SetApplicationServices(IApplicationServices* pServices);

} // namespace Zeq::Ng
