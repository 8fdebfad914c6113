#pragma once
// A timer queue that an owner embeds. The owner arms timers under keys of
// four 32-bit words; one thread, shared by every running queue of the
// process, sleeps until the earliest is due and then calls the owner, who
// takes the due timers out one at a time with GetExpiredTimer and acts on
// their keys under its own lock. The queue never runs a timer's work itself.
// Owners' calls come one at a time: a callback returns without waiting for
// another queue's owner to be called.
//
// The owner serialises every call on one queue, its calls from the callback
// included; Stop waits until the thread is out of this queue's callback, so
// it is never called from that callback (it releases the framework lock
// while it waits).
#include <array>
#include <cstdint>
#include <mutex>

#include "framework/core/TickCounter.h"
#include "framework/core/TimerTable.h"
#include "platform/Event.h"
#include "platform/Thread.h"

namespace Zeq::Ng {

// Told, on the queue's thread, that a timer may be due.
class ITimerQueueSink
{
public:
    virtual void OnTimersDue() = 0;

protected:
    ~ITimerQueueSink() = default;
};

class CTimerQueue
{
public:
    using TCallback = void (*)(uintptr_t uiUserData);
    using TKey = std::array<uint32_t, 4>;

    CTimerQueue() = default;
    // Construct and start.
    CTimerQueue(TCallback callback, uintptr_t uiUserData);
    explicit CTimerQueue(ITimerQueueSink& sink);
    ~CTimerQueue();
    CTimerQueue(const CTimerQueue&) = delete;
    CTimerQueue& operator=(const CTimerQueue&) = delete;

    // Discards every timer, restarts the clock at 0 and starts the thread;
    // nothing when running. False when the thread cannot be created.
    bool Start(TCallback callback, uintptr_t uiUserData);
    bool Start(ITimerQueueSink& sink);
    // Ends the thread; the timers stay until the next Start.
    void Stop();

    // Arms the timer of the key, or re-arms it from now with the new interval
    // and repeat flag (keeping its sink).
    void SetTimer(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3, uint32_t uiIntervalMs, bool bRepeat);
    void SetTimer(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3, uint32_t uiIntervalMs,
        ITimerQueueSink* pSink, bool bRepeat);
    bool KillTimer(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3);
    // Re-arms from now with the timer's own interval.
    void ResetTimer(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3);
    // Takes the timer out of the due order, keeping the time left.
    bool SuspendTimer(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3);
    // Puts a suspended timer back with the time that was left; a timer that
    // is not suspended is left as it is.
    bool ResumeTimer(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3);
    bool IsTimerSet(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3);
    void KillAllTimers();

    // Hands out the earliest timer when it is due (a repeating one is
    // re-armed from its old due time); false, outputs untouched, otherwise.
    bool GetExpiredTimer(uint32_t& k0, uint32_t& k1, uint32_t& k2, uint32_t& k3);

    // The queue's clock: milliseconds since Start.
    uint64_t GetClock();

private:
    struct TEntry
    {
        uint32_t uiInterval;
        bool bRepeat;
        bool bSuspended;
        uint64_t uiDue; // while suspended: the time that was left
        uint64_t uiOrder; // arming sequence
        ITimerQueueSink* pSink;
    };
    using TFirst = CTimerTable<TKey, TEntry>::TFirst;

    friend class CTimerQueueThread;

    bool StartThread(TCallback callback, uintptr_t uiUserData, ITimerQueueSink* pSink);
    void Rearm(const TKey& key, TEntry& entry, uint32_t uiIntervalMs, bool bRepeat);
    void PublishFirst(bool bSignal);
    void Publish(const TEntry& entry);
    // For the shared thread: the wait until the first timer is due
    // (Platform::kInfinite for none), and the owner's call.
    uint32_t WaitForFirst();
    void CallOwner();

    TCallback m_callback = nullptr;
    uintptr_t m_uiUserData = 0;
    ITimerQueueSink* m_pDefaultSink = nullptr;
    bool m_bRunning = false;
    uint64_t m_uiNextSequence = 0;
    CTimerTable<TKey, TEntry> m_table;

    // Guards the clock and what the thread waits for.
    std::recursive_mutex m_lock;
    CTickCounter m_clock;
    bool m_bHasNext = false;
    uint64_t m_uiNextDue = 0;
    ITimerQueueSink* m_pCurrentSink = nullptr;
};

} // namespace Zeq::Ng
