#pragma once
// Which programs the command service serves: a connection is served only
// once the user approved the executable behind it (its peer's
// /proc/<pid>/exe, read when the connection is accepted). The main window
// implements the gate; the service consults it on its message thread before
// every Discover and command of a connection not yet approved.
#include <cstddef>
#include <string>
#include <sys/types.h>

namespace Zeq::Ng::VoipApi {

// A longer executable path is not read: that program is refused, unasked.
inline constexpr size_t kMaxClientExecutableBytes = 1024;

// What an unapproved client gets instead of its command's reply.
inline constexpr const char* kNotApprovedReply = "ERROR 68 Access denied";

class IVoipApiClientGate
{
public:
    virtual ~IVoipApiClientGate() = default;
    // True once the user approved the executable.
    virtual bool IsApproved(const std::string& sExecutable) = 0;
    // Puts the question to the user and returns at once; a Yes counts from
    // the client's next command.
    virtual void AskApproval(const std::string& sExecutable) = 0;
};

// The target of a symbolic link; false when it cannot be read, is longer
// than uiCap bytes or holds a control character.
bool ReadLinkCapped(const std::string& sLink, size_t uiCap, std::string& sTarget);
// The executable a process runs, at most kMaxClientExecutableBytes long.
bool GetProcessExecutable(pid_t pid, std::string& sPath);

} // namespace Zeq::Ng::VoipApi
