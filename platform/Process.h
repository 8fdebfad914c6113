#pragma once
// Starting other programs. The program and its arguments go to the new
// process as a vector, never through a shell, so no argument can change what
// runs. Any thread may call.
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Zeq::Platform {

// Starts argv[0] (looked up in PATH when it has no '/') with the arguments
// argv[1..]. False, with the reason in sError, when it cannot start.
bool StartProcess(const std::vector<std::string>& argv, pid_t& pid, std::string& sError);

// Waits for a started process to end; false when it did not end normally.
bool WaitForProcess(pid_t pid, int& iExitCode);

// Runs a program to its end and gives back what it wrote to its standard
// output, at most uiMaxBytes (the rest is read and dropped, so the program
// never blocks on a full pipe). False when it cannot start or does not end
// normally; iExitCode is its exit status.
bool RunProcessForOutput(const std::vector<std::string>& argv, size_t uiMaxBytes, std::string& sOutput,
    int& iExitCode, std::string& sError);
// Opens a file or an address with the desktop's program for it (xdg-open);
// the helper process is reaped in the background.
bool OpenWithDesktop(const std::string& sTarget, std::string& sError);

// High priority (nice -5) for every thread of the process, e.g. while a test
// call runs. True when the process runs at it or higher now; false, with the
// reason in sError, when the system refuses (no right to raise it: the
// priority stays as it was). A process already at -5 or higher is left alone.
bool RaiseProcessPriority(std::string& sError);
// Undoes the last raise; nothing when RaiseProcessPriority changed nothing.
void RestoreProcessPriority();

} // namespace Zeq::Platform
