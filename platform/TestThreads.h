#pragma once
// For tests: the threads of this process that run under a name.
#include <dirent.h>
#include <sys/types.h>

#include <fstream>
#include <set>
#include <string>

namespace Zeq::Platform {

inline std::set<pid_t> ThreadsNamed(const std::string& sName)
{
    std::set<pid_t> threads;
    if (DIR* pDir = opendir("/proc/self/task")) {
        while (const dirent* pEntry = readdir(pDir)) {
            if (pEntry->d_name[0] == '.')
                continue;
            std::string sComm;
            std::getline(std::ifstream(std::string("/proc/self/task/") + pEntry->d_name + "/comm"), sComm);
            if (sComm == sName)
                threads.insert(static_cast<pid_t>(std::stoi(pEntry->d_name)));
        }
        closedir(pDir);
    }
    return threads;
}

inline int CountThreadsNamed(const std::string& sName)
{
    return static_cast<int>(ThreadsNamed(sName).size());
}

} // namespace Zeq::Platform
