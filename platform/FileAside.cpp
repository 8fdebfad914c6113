#include "platform/FileAside.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace Zeq::Platform {

bool KeepFileAside(const std::string& sPath, bool bKeepOriginal, std::string& sAside)
{
    sAside.clear();
    for (int i = 0; i < 100; ++i) {
        const std::string sName = sPath + ".damaged" + (i == 0 ? std::string() : "." + std::to_string(i));
        const int iResult = bKeepOriginal
            ? ::linkat(AT_FDCWD, sPath.c_str(), AT_FDCWD, sName.c_str(), 0)
            : ::renameat2(AT_FDCWD, sPath.c_str(), AT_FDCWD, sName.c_str(), RENAME_NOREPLACE);
        if (iResult == 0) {
            sAside = sName;
            return true;
        }
        if (errno == ENOENT)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace Zeq::Platform
