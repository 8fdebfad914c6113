/*
 * Sets up the process from its command line before the peer runs: options with defaults, private
 * data folders and the loopback service. UseDataFolder has to come before any code that reads the
 * XDG variables.
 */
#include "testing/peer/PeerLoopback.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "client/kernel/CommandLine.h"
#include "ui/app/base/LoopbackService.h"

namespace Zeq::Testing {

std::string CommandLineOption(const char* pszName, const std::string& sDefault)
{
    std::string sValue;
    return Ng::GetCommandLineOption(pszName, sValue) ? sValue : sDefault;
}

// The data folder holds the account's data, settings and traces.
bool UseDataFolder(const std::string& sFolder)
{
    if (sFolder.empty())
        return true;
    ::mkdir(sFolder.c_str(), 0700);
    for (const auto& [pszVariable, pszSub] : {std::pair {"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", "/config"},
             {"XDG_STATE_HOME", "/state"}, {"XDG_RUNTIME_DIR", "/runtime"}}) {
        const std::string sPath = sFolder + pszSub;
        // A folder left by an earlier run is used again. The result for the parent folder is not
        // checked above, because without it this call fails too. With "/tmp/a", XDG_DATA_HOME
        // becomes "/tmp/a/data".
        if (::mkdir(sPath.c_str(), 0700) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "-data: %s cannot be made\n", sPath.c_str());
            return false;
        }
        setenv(pszVariable, sPath.c_str(), 1);
    }
    return true;
}

bool PointAtLoopbackService()
{
    std::string sError;
    if (Ng::PointAtLoopbackService("127.0.0.21", sError))
        return true;
    std::fprintf(stderr, "%s\n", sError.c_str());
    return false;
}

void SetTransportProxy()
{
    Ng::SetLoopbackTransportProxy();
}

} // namespace Zeq::Testing
