#include "desktop/VoipApiClientGate.h"

#include <unistd.h>
#include <vector>

namespace Zeq::Ng::VoipApi {

bool ReadLinkCapped(const std::string& sLink, size_t uiCap, std::string& sTarget)
{
    sTarget.clear();
    // One byte more than the cap tells a cut target from one that fits.
    std::vector<char> buffer(uiCap + 1);
    const ssize_t nRead = readlink(sLink.c_str(), buffer.data(), buffer.size());
    if (nRead <= 0 || static_cast<size_t>(nRead) > uiCap)
        return false;
    // The path is shown to the user, who must not be shown other lines.
    for (ssize_t i = 0; i < nRead; ++i) {
        if (static_cast<unsigned char>(buffer[static_cast<size_t>(i)]) < 0x20 || buffer[static_cast<size_t>(i)] == 0x7F)
            return false;
    }
    sTarget.assign(buffer.data(), static_cast<size_t>(nRead));
    return true;
}

bool GetProcessExecutable(pid_t pid, std::string& sPath)
{
    if (pid <= 0) {
        sPath.clear();
        return false;
    }
    return ReadLinkCapped("/proc/" + std::to_string(pid) + "/exe", kMaxClientExecutableBytes, sPath);
}

} // namespace Zeq::Ng::VoipApi
