#pragma once
// What the two framework timer services share: their tables, their thread
// loop (wait for the wake event or the computed time-out, take the framework
// lock, end when asked to, otherwise handle the wake-up and compute the next
// wait) and the wake-up rules of arming and killing. Everything but Wake and
// RequestStop runs under the framework lock.
#include <atomic>
#include <cstdint>

#include "framework/core/FrameworkLock.h"
#include "framework/core/TickCounter.h"
#include "framework/core/TimerTable.h"
#include "platform/Event.h"

namespace Zeq::Ng {

// TEntry has uiDue, uiOrder, uiInterval and bRepeat.
template<typename TKey, typename TEntry> class CFrameworkTimerCore
{
public:
    CTimerTable<TKey, TEntry>& Table() { return m_table; }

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
            const bool bSignalled = m_wake.Wait(uiWait);
            Synchronization::CFrameworkLock lock;
            if (m_bStop)
                return;
            uiWait = HandleWakeUp(!bSignalled, call);
        }
    }

    // Adds a new timer; wakes the thread when it is the earliest.
    void Add(const TKey& key, const TEntry& entry)
    {
        typename CTimerTable<TKey, TEntry>::TFirst first {};
        const bool bHadFirst = m_table.GetFirst(first);
        m_table.Insert(key, entry);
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
    bool m_bAwaiting = false;
    uint64_t m_uiAwaitedDue = 0;
};

} // namespace Zeq::Ng
