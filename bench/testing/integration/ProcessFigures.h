#pragma once
// Benchmarks: what /proc tells of a running process.
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace Zeq::Testing {

// User and system time of the process's every thread so far, in seconds.
inline double CpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string sLine;
    std::getline(stat, sLine);
    // The fields after the command's closing parenthesis: state is the
    // first, user time the 12th, system time the 13th.
    const size_t uiAfter = sLine.rfind(')');
    if (uiAfter == std::string::npos)
        return 0;
    std::vector<std::string> fields;
    size_t uiAt = uiAfter + 2;
    while (uiAt < sLine.size() && fields.size() < 13) {
        const size_t uiEnd = sLine.find(' ', uiAt);
        fields.push_back(sLine.substr(uiAt, uiEnd - uiAt));
        uiAt = uiEnd == std::string::npos ? sLine.size() : uiEnd + 1;
    }
    if (fields.size() < 13)
        return 0;
    return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct TThreadCpu
{
    std::string sName;
    double dSeconds = 0;
};

// Each thread's name and user and system time so far, by thread id; a
// thread that ends while it is read is left out.
inline std::map<pid_t, TThreadCpu> ThreadCpuSeconds(pid_t pid)
{
    std::map<pid_t, TThreadCpu> threads;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream stat(task.path() / "stat");
        std::string sLine;
        std::getline(stat, sLine);
        // The name may hold blanks: the fields are counted after its
        // closing parenthesis, as in CpuSeconds.
        const size_t uiOpen = sLine.find('(');
        const size_t uiAfter = sLine.rfind(')');
        if (uiOpen == std::string::npos || uiAfter == std::string::npos || uiAfter < uiOpen)
            continue;
        std::istringstream fields(sLine.substr(uiAfter + 2));
        std::string sField;
        double dUser = 0;
        double dSystem = 0;
        for (int i = 1; i <= 13 && fields >> sField; ++i) {
            if (i == 12)
                dUser = std::stod(sField);
            else if (i == 13)
                dSystem = std::stod(sField);
        }
        threads[static_cast<pid_t>(std::stol(task.path().filename().string()))]
            = {sLine.substr(uiOpen + 1, uiAfter - uiOpen - 1), (dUser + dSystem) / static_cast<double>(::sysconf(_SC_CLK_TCK))};
    }
    return threads;
}

// The threads of the process, by name: "name xN, ...", and their count.
inline std::string ThreadNames(pid_t pid, int& iCount)
{
    std::map<std::string, int> names;
    iCount = 0;
    const std::string sTasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(sTasks, error)) {
        std::ifstream comm(task.path() / "comm");
        std::string sName;
        std::getline(comm, sName);
        ++names[sName];
        ++iCount;
    }
    std::string sNames;
    for (const auto& [sName, iTimes] : names)
        sNames += (sNames.empty() ? "" : ", ") + sName + (iTimes > 1 ? " x" + std::to_string(iTimes) : "");
    return sNames;
}

// The resident set, in MiB.
inline double ResidentMiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string sLine; std::getline(status, sLine);) {
        if (sLine.rfind("VmRSS:", 0) == 0)
            return std::stod(sLine.substr(6)) / 1024.0;
    }
    return 0;
}

// The shared objects the process has mapped now, loaded at start or later.
inline int MappedSharedObjects(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> objects;
    for (std::string sLine; std::getline(maps, sLine);) {
        const size_t uiPath = sLine.find('/');
        if (uiPath != std::string::npos && sLine.find(".so", uiPath) != std::string::npos)
            objects.insert(sLine.substr(uiPath));
    }
    return static_cast<int>(objects.size());
}

} // namespace Zeq::Testing
