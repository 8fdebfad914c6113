#pragma once
// For tests: the threads of this process that run under a name.
#include <dirent.h>
#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace Zeq::Platform {

// Every thread by its id, with its name (cut to 15 bytes by the system).
inline std::map<pid_t, std::string> AllThreads()
{
    std::map<pid_t, std::string> threads;
    if (DIR* pDir = opendir("/proc/self/task")) {
        while (const dirent* pEntry = readdir(pDir)) {
            if (pEntry->d_name[0] == '.')
                continue;
            std::string sComm;
            std::getline(std::ifstream(std::string("/proc/self/task/") + pEntry->d_name + "/comm"), sComm);
            threads[static_cast<pid_t>(std::stoi(pEntry->d_name))] = sComm;
        }
        closedir(pDir);
    }
    return threads;
}

// The names of the threads that run now and did not run at `before`.
inline std::multiset<std::string> NewThreadNames(const std::map<pid_t, std::string>& before)
{
    std::multiset<std::string> names;
    for (const auto& [tid, sName] : AllThreads()) {
        if (!before.count(tid))
            names.insert(sName);
    }
    return names;
}

// NewThreadNames once they are `expected`, else as they are after 5 s: a new
// thread takes its name only once it runs.
inline std::multiset<std::string> WaitForNewThreadNames(
    const std::map<pid_t, std::string>& before, const std::multiset<std::string>& expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::multiset<std::string> names = NewThreadNames(before);
    while (names != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        names = NewThreadNames(before);
    }
    return names;
}

inline std::set<pid_t> ThreadsNamed(const std::string& sName)
{
    std::set<pid_t> threads;
    for (const auto& [tid, sComm] : AllThreads()) {
        if (sComm == sName)
            threads.insert(tid);
    }
    return threads;
}

inline int CountThreadsNamed(const std::string& sName)
{
    return static_cast<int>(ThreadsNamed(sName).size());
}

} // namespace Zeq::Platform
