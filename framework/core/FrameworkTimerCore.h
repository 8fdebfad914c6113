#pragma once
// What the two framework timer services share: their tables, their thread
// loop (wait for the wake event or the computed time-out, take the framework
// lock, end when asked to, otherwise handle the wake-up and compute the next
// wait) and the wake-up rules of arming and killing. The loop also ends once
// no timer was armed for kIdleEndMs; arming one then starts a thread again
// through the starter. Everything but Wake and RequestStop runs under the
// framework lock.
#include <atomic>
#include <cstdint>
#include <functional>

#include "framework/core/FrameworkLock.h"
#include "framework/core/TickCounter.h"
#include "framework/core/TimerTable.h"
#include "platform/Event.h"

namespace Zeq::Ng {

// TEntry has uiDue, uiOrder, uiInterval and bRepeat.
template<typename TKey, typename TEntry> class CFrameworkTimerCore
{
public:
    static constexpr uint32_t kIdleEndMs = 5000;

    CTimerTable<TKey, TEntry>& Table() { return m_table; }

    // Starts a thread that runs the loop; true when it runs. Called under
    // the framework lock.
    bool Start(std::function<bool()> starter)
    {
        m_starter = std::move(starter);
        m_bRunning = m_starter();
        return m_bRunning;
    }
    // Tests shorten it.
    void SetIdleEnd(uint32_t uiMs) { m_uiIdleEndMs = uiMs; }

    // Does not wait; the loop ends at its next wake-up.
    void RequestStop()
    {
        m_bStop = true;
        m_wake.Set();
    }
    // Before a thread runs the loop again after a stop (the framework
    // started again in the same process); the last loop has ended.
    void ClearStop() { m_bStop = false; }

    // The thread procedure's body; call(key, entry) runs under the framework lock.
    template<typename TCall> void Run(TCall call)
    {
        uint32_t uiWait = Platform::kInfinite;
        for (;;) {
            const bool bIdle = uiWait == Platform::kInfinite;
            const bool bSignalled = m_wake.Wait(bIdle ? m_uiIdleEndMs : uiWait);
            Synchronization::CFrameworkLock lock;
            if (m_bStop || (bIdle && !bSignalled && m_table.GetCount() == 0)) {
                // Arming a timer now needs the lock and finds no thread.
                m_bRunning = false;
                return;
            }
            uiWait = HandleWakeUp(!bSignalled, call);
        }
    }

    // Adds a new timer; wakes the thread when it is the earliest.
    void Add(const TKey& key, const TEntry& entry)
    {
        typename CTimerTable<TKey, TEntry>::TFirst first {};
        const bool bHadFirst = m_table.GetFirst(first);
        m_table.Insert(key, entry);
        if (!m_bRunning && !m_bStop && m_starter) {
            // The wake event may still be set from before: the new loop then
            // just computes its wait.
            m_bRunning = m_starter(); // a timer that cannot start it waits for the next
        }
        if (!bHadFirst || entry.uiDue < first.uiDue)
            m_wake.Set();
    }

    // Moves an armed timer to a new due time; wakes the thread when the
    // earliest due time changed.
    void Move(const TKey& key, TEntry& entry, uint64_t uiDue)
    {
        typename CTimerTable<TKey, TEntry>::TFirst before {}, after {};
        m_table.GetFirst(before);
        m_table.Unindex(key, entry);
        entry.uiDue = uiDue;
        m_table.Index(key, entry);
        m_table.GetFirst(after);
        if (after.uiDue != before.uiDue)
            m_wake.Set();
    }

    // Removes a timer; wakes the thread when it waited for it.
    void Remove(const TKey& key)
    {
        const TEntry* pEntry = m_table.Find(key);
        if (!pEntry)
            return;
        const uint64_t uiRemovedDue = pEntry->uiDue;
        m_table.Erase(key);
        typename CTimerTable<TKey, TEntry>::TFirst first {};
        if (!m_table.GetFirst(first) || uiRemovedDue < first.uiDue)
            m_wake.Set();
    }

    // One turn of the loop after a wait: when the wait timed out for the
    // earliest timer, re-arms it from its old due time (repeating) or removes
    // it (one-shot) and then calls it, so the call may arm or kill its own
    // timer. At most one call per turn. Returns the next wait.
    template<typename TCall> uint32_t HandleWakeUp(bool bTimedOut, TCall call)
    {
        typename CTimerTable<TKey, TEntry>::TFirst first {};
        if (bTimedOut && m_bAwaiting && m_table.GetFirst(first) && first.uiDue == m_uiAwaitedDue) {
            TEntry* pEntry = m_table.Find(first.key);
            const TEntry called = *pEntry;
            if (pEntry->bRepeat) {
                m_table.Unindex(first.key, *pEntry);
                pEntry->uiDue += pEntry->uiInterval;
                m_table.Index(first.key, *pEntry);
            } else {
                m_table.Erase(first.key);
            }
            call(first.key, called);
        }
        m_bAwaiting = m_table.GetFirst(first);
        if (!m_bAwaiting)
            return Platform::kInfinite;
        m_uiAwaitedDue = first.uiDue;
        return WaitUntil(first.uiDue, GetMonotonicTickCount());
    }

private:
    CTimerTable<TKey, TEntry> m_table;
    Platform::CEvent m_wake {Platform::EEventReset::Auto};
    std::atomic<bool> m_bStop {false};
    bool m_bRunning = false;
    uint32_t m_uiIdleEndMs = kIdleEndMs;
    std::function<bool()> m_starter;
    bool m_bAwaiting = false;
    uint64_t m_uiAwaitedDue = 0;
};

} // namespace Zeq::Ng
