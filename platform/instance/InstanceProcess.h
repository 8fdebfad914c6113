#pragma once
// Processes of this program: ending an old instance named on the command
// line and starting a new copy of the running executable. Any thread may call.
#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Platform {

// Ends the process uiPid with SIGKILL, but only when it runs the same
// executable (by path, also when an update replaced the file since one of
// them started) as this process under this user (real and effective uid). The
// checks and the signal go through one process descriptor, so a number that
// was reused meanwhile is never hit. Refuses this process itself. False with
// the reason in sError.
bool TerminateInstanceProcess(uint32_t uiPid, std::string& sError);

// The running executable's path, read from /proc/self/exe: after an update
// replaced the file, the path of the new one.
bool GetOwnExecutablePath(std::string& sPath, std::string& sError);

// A link of /proc/<pid>/exe without the " (deleted)" the system adds when
// the file was removed or replaced.
std::string ExecutablePathFromLink(const std::string& sLink);

// Shell-style result codes of StartOwnProgram: above 32 means started.
inline constexpr int kShellStarted = 33;
inline constexpr int kShellFileNotFound = 2;
inline constexpr int kShellAccessDenied = 5;

// Starts the running executable again with the arguments (without the
// program's name), as an argument vector. bElevate asks for more rights,
// which this system does not grant: false with kShellAccessDenied. The
// result code goes to iShellResult in every case.
bool StartOwnProgram(const std::vector<std::string>& arguments, bool bElevate, int& iShellResult,
    std::string& sError);

} // namespace Zeq::Platform
