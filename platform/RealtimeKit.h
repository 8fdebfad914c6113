#pragma once
// Real-time priority through the desktop's RealtimeKit service (rtkit) on
// the system bus, for a process that may not take it itself (no capability,
// no RLIMIT_RTPRIO), as desktop sound servers do.
#include <string>
#include <sys/types.h>

namespace Zeq::Platform {

// Asks rtkit to move the thread iThreadId of this process to SCHED_FIFO at
// iPriority, lowered to the most rtkit grants. rtkit serves only processes
// whose RLIMIT_RTTIME is within its own maximum, so the limit is lowered to
// that first (a real-time thread that runs that long without blocking gets
// stopped). True with the priority granted in iGranted; false with the
// reason in sWhy (no bus, no rtkit, refused), the thread left as it was.
bool AskRealtimeKit(pid_t iThreadId, int iPriority, int& iGranted, std::string& sWhy);

} // namespace Zeq::Platform
