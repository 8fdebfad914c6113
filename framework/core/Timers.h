#pragma once
// The framework's first timer service. A client arms timers under keys of
// its own (the address of the client or of one of its members, unique in the
// process); the service's thread calls OnTimer with the key when a timer is
// due, with the framework lock held. Every caller of SetTimer, KillTimer and
// IsTimerSet holds the framework lock.
#include <cstdint>

#include "framework/core/FrameworkTimerCore.h"

namespace Zeq::Ng {
class CThreadPool;
}

namespace Zeq::Ng::Timers {

class ITimers
{
public:
    virtual void OnTimer(uintptr_t uiKey) = 0;

protected:
    ~ITimers() = default;
};

class CTimers
{
public:
    static CTimers& GetInstance();

    CTimers() = default;
    CTimers(const CTimers&) = delete;
    CTimers& operator=(const CTimers&) = delete;

    // Starts the service's thread on the pool; false when the pool refuses.
    // The thread ends while no timer is armed, and arming one starts it on
    // the pool again.
    bool Init(CThreadPool& pool);
    // Asks the thread to end at its next wake-up; does not wait.
    void Stop() { m_core.RequestStop(); }
    // Tests shorten the idle time after which the thread ends.
    void SetIdleEnd(uint32_t uiMs) { m_core.SetIdleEnd(uiMs); }

    // Arms the timer of the key, or re-arms it from now with the new
    // interval, repeat flag and callback.
    void SetTimer(ITimers& callback, uintptr_t uiKey, uint32_t uiIntervalMs, bool bRepeat);
    void KillTimer(uintptr_t uiKey);
    bool IsTimerSet(uintptr_t uiKey) { return m_core.Table().Find(uiKey) != nullptr; }

    // One turn of the thread's loop after a wait, under the framework lock:
    // when the wait timed out for the earliest timer, calls it (at most one
    // per turn); returns the next wait.
    uint32_t HandleWakeUp(bool bTimedOut);

private:
    struct TEntry
    {
        ITimers* pCallback;
        uint32_t uiInterval;
        bool bRepeat;
        uint64_t uiDue;
        uint64_t uiOrder; // the key: timers due together are called in key order
    };

    static void ThreadProcedure(void* pArgument);

    CFrameworkTimerCore<uintptr_t, TEntry> m_core;
};

} // namespace Zeq::Ng::Timers
