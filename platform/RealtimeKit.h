#pragma once
// The desktop's real-time broker (rtkit, on the system bus), which raises a
// thread of a user who may not raise it himself, within the broker's limits.
#include <cstdint>
#include <string>

#include <sys/types.h>

namespace Zeq::Platform {

// Bound on one request: a sound thread asks before its first pass.
inline constexpr uint32_t kRealtimeKitTimeoutMs = 500;

// Asks for the thread iThreadId (a kernel thread id of this process) to run
// in the real-time class at iPriority, lowered to the broker's highest. The
// process's RLIMIT_RTTIME is first cut to the broker's bound, which it
// demands. Once the bus or the broker was missing or silent, later requests
// are refused at once. Requests wait for each other. True when the broker
// granted it, with the priority in iGot; else the reason is in sError.
bool AskRealtimeKit(pid_t iThreadId, int iPriority, uint32_t uiTimeoutMs, int& iGot, std::string& sError);

// What CThread::RaiseCurrentThreadToRealTime says of a request granted as
// asked, without a limit's or the broker's cut.
std::string RealTimeAsAsked(int iPriority);

} // namespace Zeq::Platform
