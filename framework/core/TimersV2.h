#pragma once
// The framework's second timer service: a timer is named by a handle that the
// service returns, and each call hands back the user data given when arming.
// The thread calls OnTimer with the framework lock held; every caller of the
// operations holds the framework lock. A one-shot timer's handle ends when
// its OnTimer call begins; a handle that has ended, or was never given, is
// ignored by ResetTimer and KillTimer.
#include <cstdint>

#include "framework/core/FrameworkTimerCore.h"

namespace Zeq::Ng {
class CThreadPool;
}

namespace Zeq::Ng::TimersV2 {

// 0 is never a timer's handle.
using TimerHandle = uint64_t;

class ITimers
{
public:
    virtual void OnTimer(TimerHandle handle, uintptr_t uiUserData) = 0;

protected:
    ~ITimers() = default;
};

class Timers
{
public:
    virtual void SetTimer(
        uint32_t uiIntervalMs, bool bRepeat, ITimers& callback, uintptr_t uiUserData, TimerHandle& handle)
        = 0;
    // A one-shot timer.
    virtual void SetTimer(uint32_t uiIntervalMs, ITimers& callback, uintptr_t uiUserData, TimerHandle& handle)
        = 0;
    // Re-arms from now with a new interval, or with the timer's own.
    virtual void ResetTimer(TimerHandle handle, uint32_t uiIntervalMs) = 0;
    virtual void ResetTimer(TimerHandle handle) = 0;
    virtual void KillTimer(TimerHandle handle) = 0;

protected:
    ~Timers() = default;
};

namespace _Private {

class TimersImplementation : public Timers
{
public:
    static TimersImplementation& GetInstance();

    TimersImplementation() = default;
    TimersImplementation(const TimersImplementation&) = delete;
    TimersImplementation& operator=(const TimersImplementation&) = delete;

    // Starts the service's thread on the pool; false when the pool refuses.
    // The thread ends while no timer is armed, and arming one starts it on
    // the pool again.
    bool Init(CThreadPool& pool);
    // Asks the thread to end at its next wake-up; does not wait.
    void Stop() { m_core.RequestStop(); }
    // Tests shorten the idle time after which the thread ends.
    void SetIdleEnd(uint32_t uiMs) { m_core.SetIdleEnd(uiMs); }

    void SetTimer(uint32_t uiIntervalMs, bool bRepeat, ITimers& callback, uintptr_t uiUserData,
        TimerHandle& handle) override;
    void SetTimer(
        uint32_t uiIntervalMs, ITimers& callback, uintptr_t uiUserData, TimerHandle& handle) override;
    void ResetTimer(TimerHandle handle, uint32_t uiIntervalMs) override;
    void ResetTimer(TimerHandle handle) override;
    void KillTimer(TimerHandle handle) override;

    bool IsTimerSet(TimerHandle handle) { return m_core.Table().Find(handle) != nullptr; }

    // One turn of the thread's loop after a wait, under the framework lock:
    // when the wait timed out for the earliest timer, calls it (at most one
    // per turn); returns the next wait.
    uint32_t HandleWakeUp(bool bTimedOut);

private:
    struct TRecord
    {
        ITimers* pCallback;
        uintptr_t uiUserData;
        uint32_t uiInterval;
        bool bRepeat;
        uint64_t uiDue;
        uint64_t uiOrder; // the handle
    };

    static void ThreadProcedure(void* pArgument);

    CFrameworkTimerCore<TimerHandle, TRecord> m_core;
    TimerHandle m_nextHandle = 1;
};

} // namespace _Private
} // namespace Zeq::Ng::TimersV2
