#pragma once
// Benchmarks of whole programs: the CPU time a child process and each of
// its threads have spent so far, read from /proc.
#include <sys/types.h>

#include <map>
#include <string>

namespace Zeq::Testing {

// User and system time of the process's every thread so far, in seconds.
double ProcessCpuSeconds(pid_t pid);

struct TThreadCpu
{
    std::string sName;
    double dSeconds = 0;
};

// Each thread's name and time so far, by thread id; a thread that ends
// while it is read is left out.
std::map<pid_t, TThreadCpu> ThreadCpuSeconds(pid_t pid);

// The threads of the process, by name: "name xN, ...", and their count.
std::string ThreadNames(pid_t pid, int& iCount);

} // namespace Zeq::Testing
