#pragma once
// The system's sleep and shutdown as the program sees them. The real one
// speaks to logind: it always holds a "delay" inhibitor for sleep and
// shutdown, so the program can log off first, and while calls exist a
// "block" sleep inhibitor and the screen saver's inhibit. Tests install a
// fake. GUI thread only.
#include <memory>
#include <string>

namespace Zeq::Platform {

class IPowerEvents
{
public:
    virtual ~IPowerEvents() = default;
    // The system is about to sleep (true) or has woken up (false). Sleep
    // goes on once this returns.
    virtual void OnPrepareForSleep(bool bSleeping) = 0;
    // The system is about to shut down; it waits for ReleaseShutdownDelay,
    // or logind's delay runs out.
    virtual void OnPrepareForShutdown() = 0;
};

class IPowerSession
{
public:
    virtual ~IPowerSession() = default;
    // Reports to events from now on (the object must outlive the session);
    // false when logind cannot be reached.
    virtual bool Start(IPowerEvents& events) = 0;
    virtual void SetCallsActive(bool bActive) = 0;
    // The program is ready for the shutdown.
    virtual void ReleaseShutdownDelay() = 0;
};

// logind on the system bus and the screen saver on the session bus; tests
// name buses of their own (empty: the desktop's).
std::unique_ptr<IPowerSession> CreateLogindPowerSession(const std::string& sSystemBus, const std::string& sSessionBus);

} // namespace Zeq::Platform
