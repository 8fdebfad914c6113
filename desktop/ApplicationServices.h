#pragma once
// The application's shared functions that the windows below it call. The
// application object implements them and installs itself at start-up;
// until then there are none. User-interface thread only.
#include <string>

namespace Zeq::Ng {

class IApplicationServices
{
public:
    virtual ~IApplicationServices() = default;

    // Shows a web address: in the program's own browser window while the
    // client speaks to the service through its transport, else in the
    // desktop's browser.
    virtual void OpenUrl(const std::string& sUrl) = 0;
};

// The installed services; nullptr while none are.
IApplicationServices* GetApplicationServices();
// nullptr removes them.
void SetApplicationServices(IApplicationServices* pServices);

} // namespace Zeq::Ng
