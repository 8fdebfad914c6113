#pragma once
// The framework options: set by the application before it starts the
// framework, they switch whole framework services on or off. Written on the
// user-interface thread before start-up and only read afterwards.
#include <string>

namespace Zeq::Ng {

struct TFrameworkOptions
{
    bool bSplash = true;
    bool bManagementService = true;
    bool bStatusMessages = true;
    bool bNoDuplicateInstanceGuard = false;
    bool bNoVersionServer = false;
    bool bVersionCheck = true;
    bool bWaitForVersionCheck = false;
    std::string sVersionAppSpecificInfo;
};

// The process-wide options.
TFrameworkOptions& GetFrameworkOptions();

} // namespace Zeq::Ng
