#pragma once
// For tests: the threads of this process that run under a name.
#include <dirent.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace Zeq::Platform {

// Whether a thread is ending: a join returns while the ending thread may
// still be listed for a moment (longer on a busy machine), with the system's
// "exiting" flag (4) in the ninth field of its stat line.
inline bool IsEnding(const std::string& sTask)
{
    std::string sStat;
    std::getline(std::ifstream(sTask + "/stat"), sStat);
    const size_t uiNameEnd = sStat.rfind(')');
    if (uiNameEnd == std::string::npos)
        return true; // gone meanwhile
    std::istringstream fields(sStat.substr(uiNameEnd + 1));
    // The fields after the name start at the third.
    std::string sField;
    for (int i = 3; i <= 9 && fields >> sField; ++i) {
    }
    constexpr unsigned long kExiting = 4;
    return (std::strtoul(sField.c_str(), nullptr, 10) & kExiting) != 0;
}

// Every thread by its id, with its name (cut to 15 bytes by the system).
inline std::map<pid_t, std::string> AllThreads()
{
    std::map<pid_t, std::string> threads;
    if (DIR* pDir = opendir("/proc/self/task")) {
        while (const dirent* pEntry = readdir(pDir)) {
            if (pEntry->d_name[0] == '.')
                continue;
            const std::string sTask = std::string("/proc/self/task/") + pEntry->d_name;
            std::string sComm;
            std::getline(std::ifstream(sTask + "/comm"), sComm);
            if (!IsEnding(sTask))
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

// CountThreadsNamed once it is `iExpected`, else as it is after 5 s: a
// thread of an earlier test may still be on its way out.
inline int WaitForThreadsNamed(const std::string& sName, int iExpected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int iCount = CountThreadsNamed(sName);
    while (iCount != iExpected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        iCount = CountThreadsNamed(sName);
    }
    return iCount;
}

} // namespace Zeq::Platform
