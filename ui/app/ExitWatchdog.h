#pragma once
// The exit's last resort: once started, a thread ends the process after the
// given time unless the exit finished first and stopped it. It waits the
// time less the last five seconds, then those five, then ends the process at
// once with kExitCode, so a hung exit never leaves a client behind that
// holds the instance lock. It touches no shared state. Start and Stop
// belong to the UI thread.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Event.h"
#include "platform/Thread.h"

namespace Zeq::Ng {

// How the watchdog waits and ends the process; tests give their own.
class IExitWatchdogHooks
{
public:
    virtual ~IExitWatchdogHooks() = default;
    // Waits uiMs unless stop is set first; true when it was set.
    virtual bool Wait(Platform::CEvent& stop, uint32_t uiMs) = 0;
    // Ends the process at once, without exit handlers.
    virtual void EndProcess(int iCode) = 0;
};

class CExitWatchdog
{
public:
    // A hung exit is a failure, not a clean end.
    static constexpr int kExitCode = 3;
    static constexpr uint32_t kLastWaitMs = 5000;

    // nullptr: the system's timed wait and _exit.
    explicit CExitWatchdog(IExitWatchdogHooks* pHooks = nullptr);
    // Stops the watchdog.
    ~CExitWatchdog();
    CExitWatchdog(const CExitWatchdog&) = delete;
    CExitWatchdog& operator=(const CExitWatchdog&) = delete;

    // False, with the reason, when it runs already or the system gives no
    // thread.
    bool Start(uint32_t uiMs, std::string& sError);
    // The process goes on; waits for the thread's end.
    void Stop();
    bool IsRunning() const { return m_thread.IsJoinable(); }

private:
    IExitWatchdogHooks& m_hooks;
    Platform::CEvent m_stop {Platform::EEventReset::Manual};
    Platform::CThread m_thread;
};

} // namespace Zeq::Ng
