#pragma once
// The system's sleep and shutdown as the program sees them. The real one
// speaks to logind: it always holds a "delay" inhibitor for sleep and
// shutdown, so the program can log off first, and while calls exist a
// "block" sleep inhibitor and the screen saver's inhibit. Tests install a
// fake. GUI thread only.
#include <memory>
#include <string>

#include "platform/ui/UiTypes.h"

namespace Zeq::Platform {

// What the program's windows are told of power and the session's end.
inline constexpr UINT WM_QUERYENDSESSION = 0x0011;
inline constexpr UINT WM_ENDSESSION = 0x0016;
inline constexpr UINT WM_POWER = 0x0048;
inline constexpr UINT WM_POWERBROADCAST = 0x0218;
inline constexpr WPARAM PBT_APMQUERYSUSPEND = 0;
inline constexpr WPARAM PBT_APMSUSPEND = 4;
inline constexpr WPARAM PBT_APMRESUMECRITICAL = 6;
inline constexpr WPARAM PBT_APMRESUMESUSPEND = 7;
inline constexpr WPARAM PBT_APMBATTERYLOW = 9;
inline constexpr WPARAM PBT_APMPOWERSTATUSCHANGE = 10;
inline constexpr WPARAM PBT_APMRESUMEAUTOMATIC = 18;
inline constexpr LRESULT BROADCAST_QUERY_DENY = 0x424D5144;
inline constexpr WPARAM PWR_SUSPENDREQUEST = 1;
inline constexpr LRESULT PWR_OK = 1;
inline constexpr LRESULT PWR_FAIL = -1;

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
