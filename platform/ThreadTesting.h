#pragma once
// For tests of threads' priorities.
#include <fstream>
#include <sstream>
#include <string>

#include <sys/types.h>

namespace Zeq::Platform {

// The kernel's priority of a thread of this process as it runs now, lent
// priority included (a real-time priority P shows as -1 - P): field 18 of
// its stat line.
inline int RunningPriority(pid_t iThread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(iThread) + "/stat");
    std::string sLine;
    std::getline(stat, sLine);
    // The fields after the name's closing parenthesis start with the third.
    std::istringstream fields(sLine.substr(sLine.rfind(')') + 2));
    std::string sField;
    for (int i = 3; i <= 18 && fields >> sField; ++i) {
    }
    return std::stoi(sField);
}

} // namespace Zeq::Platform
