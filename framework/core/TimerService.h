#pragma once
// The timer service of the client's own objects (calls, click-to-call and
// peer-to-peer sessions). A client implements ITimerItf and arms timers under
// pointer-sized keys; the service's own thread calls OnTimer with the key
// while it holds the lock object given to Start (the framework lock), firing
// a timer up to 10 ms before it is due. The thread ends once no timer was
// armed for kIdleEndMs, and arming one starts it again. Every operation is
// called with that lock held and does nothing before Start. Stop waits for
// the thread, so it is never called from OnTimer.
#include <cstdint>
#include <map>
#include <memory>

#include "framework/core/TickCounter.h"
#include "framework/core/TimerTable.h"
#include "platform/Event.h"
#include "platform/RecursiveMutex.h"
#include "platform/Thread.h"

namespace Zeq {

class ITimerItf
{
public:
    virtual void OnTimer(uintptr_t uiKey) = 0;

protected:
    ~ITimerItf() = default;
};

class CTimerService
{
public:
    static constexpr uint32_t kEarlyFireMs = 10;
    static constexpr uint32_t kIdleEndMs = 5000;

    static CTimerService& GetInstance();

    CTimerService() = default;
    explicit CTimerService(Platform::CRecursiveMutex& lock);
    ~CTimerService();
    CTimerService(const CTimerService&) = delete;
    CTimerService& operator=(const CTimerService&) = delete;

    // Keeps the lock object, starts the thread unless there is one, discards
    // every timer and restarts the clock. False when the thread cannot start.
    bool Start(Platform::CRecursiveMutex& lock);
    // Ends the thread and removes every timer; releases every hold of the
    // lock object while it waits for the thread.
    void Stop();
    // Tests shorten it; before Start.
    void SetIdleEnd(uint32_t uiMs) { m_uiIdleEndMs = uiMs; }

    // Arms the timer of the key, or re-arms it from now with the new
    // interval, repeat flag and callback.
    void SetTimer(ITimerItf& callback, uintptr_t uiKey, uint32_t uiIntervalMs, bool bRepeat);
    void KillTimer(uintptr_t uiKey);
    // Re-arms from now with the timer's own interval.
    void ResetTimer(uintptr_t uiKey);
    // Takes the timer out of the due order, keeping the time left.
    void SuspendTimer(uintptr_t uiKey);
    // Puts a suspended timer back with the time that was left; a timer that
    // is not suspended is left as it is.
    void ResumeTimer(uintptr_t uiKey);
    bool IsTimerSet(uintptr_t uiKey);
    // Removes every timer of one client, leaving the others' order.
    void KillTimersOf(const ITimerItf& callback);
    void KillAllTimers();

    // One turn of the thread's loop after a wait, with the lock object held:
    // after a time-out, fires the earliest timer when it is due within
    // kEarlyFireMs; returns the next wait.
    uint32_t HandleWakeUp(bool bTimedOut);

    // The service's clock: milliseconds since Start.
    uint64_t GetClock() { return m_clock.Read(); }

private:
    struct TEntry
    {
        uint32_t uiInterval;
        bool bRepeat;
        bool bSuspended;
        uint64_t uiDue; // while suspended: the time that was left
        uint64_t uiOrder; // arming sequence
        ITimerItf* pCallback;
    };
    using TFirst = Ng::CTimerTable<uintptr_t, TEntry>::TFirst;

    void Rearm(uintptr_t uiKey, TEntry& entry);
    void PublishFirst();
    void FireEarliest();
    bool StartThread();
    void Run();

    Platform::CRecursiveMutex* m_pLock = nullptr;
    Ng::CTickCounter m_clock;
    uint64_t m_uiNextSequence = 0;
    Ng::CTimerTable<uintptr_t, TEntry> m_table;
    bool m_bHasNext = false;
    uint64_t m_uiNextDue = 0;
    Platform::CEvent m_wake {Platform::EEventReset::Auto};
    std::atomic<bool> m_bStop {false};
    // The thread runs and has not decided to end (changed under the lock).
    std::atomic<bool> m_bRunning {false};
    uint32_t m_uiIdleEndMs = kIdleEndMs;
    Platform::CThread m_thread;
};

// Makes an object a timer client with keys of its own choosing. Its timers
// end with it.
class CTimerRef : public ITimerItf
{
public:
    CTimerRef() = default;
    explicit CTimerRef(CTimerService& service)
        : m_pService(&service)
    {
    }
    ~CTimerRef();
    CTimerRef(const CTimerRef&) = delete;
    CTimerRef& operator=(const CTimerRef&) = delete;

    void SetTimerService(CTimerService* pService) { m_pService = pService; }

    void SetTimer(uintptr_t uiKey, uint32_t uiIntervalMs, bool bRepeat);
    void KillTimer(uintptr_t uiKey);
    void ResetTimer(uintptr_t uiKey);
    void SuspendTimer(uintptr_t uiKey);
    void ResumeTimer(uintptr_t uiKey);

private:
    CTimerService* m_pService = nullptr;
};

// Makes an object a timer client with small timer numbers; OnTimerNr gets the
// number. Its timers end with it.
class CTimerNr : public ITimerItf
{
public:
    CTimerNr() = default;
    explicit CTimerNr(CTimerService& service)
        : m_pService(&service)
    {
    }
    ~CTimerNr();
    CTimerNr(const CTimerNr&) = delete;
    CTimerNr& operator=(const CTimerNr&) = delete;

    void SetTimerService(CTimerService* pService) { m_pService = pService; }

    void OnTimer(uintptr_t uiKey) final;
    virtual void OnTimerNr(uint32_t uiNumber) = 0;

    void SetTimer(uint32_t uiNumber, uint32_t uiIntervalMs, bool bRepeat);
    void KillTimer(uint32_t uiNumber);
    void ResetTimer(uint32_t uiNumber);
    void SuspendTimer(uint32_t uiNumber);
    void ResumeTimer(uint32_t uiNumber);
    bool IsTimerSet(uint32_t uiNumber);

private:
    // Each number's key is the address of a cell holding the number.
    uintptr_t KeyOf(uint32_t uiNumber);

    CTimerService* m_pService = nullptr;
    std::map<uint32_t, std::unique_ptr<uint32_t>> m_cells;
};

} // namespace Zeq
