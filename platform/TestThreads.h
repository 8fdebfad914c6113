#pragma once
// For tests: the threads of this process that run under a name.
#include <dirent.h>
#include <fstream>
#include <string>

namespace Zeq::Platform {

inline int CountThreadsNamed(const std::string& sName)
{
    int iCount = 0;
    if (DIR* pDir = opendir("/proc/self/task")) {
        while (const dirent* pEntry = readdir(pDir)) {
            if (pEntry->d_name[0] == '.')
                continue;
            std::string sComm;
            std::getline(std::ifstream(std::string("/proc/self/task/") + pEntry->d_name + "/comm"), sComm);
            iCount += sComm == sName ? 1 : 0;
        }
        closedir(pDir);
    }
    return iCount;
}

} // namespace Zeq::Platform
