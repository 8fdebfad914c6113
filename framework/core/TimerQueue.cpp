#include "framework/core/TimerQueue.h"

#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng {

CTimerQueue::CTimerQueue(TCallback callback, uintptr_t uiUserData)
{
    Start(callback, uiUserData);
}

CTimerQueue::CTimerQueue(ITimerQueueSink& sink)
{
    Start(sink);
}

CTimerQueue::~CTimerQueue()
{
    Stop();
}

bool CTimerQueue::Start(TCallback callback, uintptr_t uiUserData)
{
    return StartThread(callback, uiUserData, nullptr);
}

bool CTimerQueue::Start(ITimerQueueSink& sink)
{
    return StartThread(nullptr, 0, &sink);
}

bool CTimerQueue::StartThread(TCallback callback, uintptr_t uiUserData, ITimerQueueSink* pSink)
{
    if (m_bRunning)
        return true;
    m_callback = callback;
    m_uiUserData = uiUserData;
    m_pDefaultSink = pSink;
    m_table.Clear();
    {
        std::lock_guard lock(m_lock);
        m_clock.Restart();
        m_bHasNext = false;
        m_pCurrentSink = nullptr;
    }
    m_uiNextSequence = 0;
    m_bStop = false;
    m_wake.Reset();
    std::string sError;
    m_bRunning = m_thread.Start(
        "CTimerQueue", [this] { Run(); }, sError);
    return m_bRunning;
}

void CTimerQueue::Stop()
{
    if (!m_bRunning)
        return;
    m_bStop = true;
    m_wake.Set();
    {
        // The callback may be waiting for the framework lock.
        Synchronization::CFrameworkLockRelease released;
        m_thread.Join();
    }
    m_bRunning = false;
}

uint64_t CTimerQueue::GetClock()
{
    std::lock_guard lock(m_lock);
    return m_clock.Read();
}

void CTimerQueue::Publish(const TEntry& entry)
{
    {
        std::lock_guard lock(m_lock);
        m_uiNextDue = entry.uiDue;
        m_bHasNext = true;
        m_pCurrentSink = entry.pSink ? entry.pSink : m_pDefaultSink;
    }
    m_wake.Set();
}

// Sets what the thread waits for from the first entry ("empty" when none).
void CTimerQueue::PublishFirst(bool bSignal)
{
    TFirst first {};
    if (m_table.GetFirst(first)) {
        const TEntry& entry = *m_table.Find(first.key);
        if (bSignal) {
            Publish(entry);
            return;
        }
        std::lock_guard lock(m_lock);
        m_uiNextDue = entry.uiDue;
        m_bHasNext = true;
        m_pCurrentSink = entry.pSink ? entry.pSink : m_pDefaultSink;
        return;
    }
    {
        std::lock_guard lock(m_lock);
        m_bHasNext = false;
    }
    if (bSignal)
        m_wake.Set();
}

void CTimerQueue::SetTimer(
    uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3, uint32_t uiIntervalMs, bool bRepeat)
{
    SetTimer(k0, k1, k2, k3, uiIntervalMs, nullptr, bRepeat);
}

void CTimerQueue::Rearm(const TKey& key, TEntry& entry, uint32_t uiIntervalMs, bool bRepeat)
{
    TFirst before {};
    const bool bHadFirst = m_table.GetFirst(before);
    m_table.Unindex(key, entry);
    entry.uiInterval = uiIntervalMs;
    entry.bRepeat = bRepeat;
    entry.bSuspended = false;
    entry.uiDue = GetClock() + uiIntervalMs;
    entry.uiOrder = m_uiNextSequence++;
    m_table.Index(key, entry);
    TFirst after {};
    m_table.GetFirst(after);
    if (!bHadFirst || after.uiDue != before.uiDue)
        PublishFirst(true);
}

void CTimerQueue::SetTimer(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3, uint32_t uiIntervalMs,
    ITimerQueueSink* pSink, bool bRepeat)
{
    const TKey key {k0, k1, k2, k3};
    if (TEntry* pEntry = m_table.Find(key)) {
        Rearm(key, *pEntry, uiIntervalMs, bRepeat);
        return;
    }
    const TEntry entry {uiIntervalMs, bRepeat, false, GetClock() + uiIntervalMs, m_uiNextSequence++, pSink};
    TFirst first {};
    if (!m_table.GetFirst(first) || entry.uiDue < first.uiDue)
        Publish(entry);
    m_table.Insert(key, entry);
}

bool CTimerQueue::KillTimer(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3)
{
    const TKey key {k0, k1, k2, k3};
    const TEntry* pEntry = m_table.Find(key);
    if (!pEntry)
        return false;
    const uint64_t uiRemovedDue = pEntry->uiDue;
    const bool bWasIndexed = !pEntry->bSuspended;
    m_table.Erase(key);
    TFirst first {};
    if (bWasIndexed && (!m_table.GetFirst(first) || uiRemovedDue < first.uiDue))
        PublishFirst(true);
    return true;
}

void CTimerQueue::ResetTimer(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3)
{
    const TKey key {k0, k1, k2, k3};
    if (TEntry* pEntry = m_table.Find(key))
        Rearm(key, *pEntry, pEntry->uiInterval, pEntry->bRepeat);
}

bool CTimerQueue::SuspendTimer(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3)
{
    const TKey key {k0, k1, k2, k3};
    TEntry* pEntry = m_table.Find(key);
    if (!pEntry)
        return false;
    if (pEntry->bSuspended)
        return true;
    m_table.Unindex(key, *pEntry);
    TFirst first {};
    if (!m_table.GetFirst(first) || pEntry->uiDue < first.uiDue)
        PublishFirst(true);
    const uint64_t uiNow = GetClock();
    pEntry->uiDue = pEntry->uiDue > uiNow ? pEntry->uiDue - uiNow : 0;
    pEntry->bSuspended = true;
    return true;
}

bool CTimerQueue::ResumeTimer(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3)
{
    const TKey key {k0, k1, k2, k3};
    TEntry* pEntry = m_table.Find(key);
    if (!pEntry)
        return false;
    if (!pEntry->bSuspended)
        return true;
    pEntry->uiDue += GetClock();
    pEntry->bSuspended = false;
    TFirst first {};
    if (!m_table.GetFirst(first) || pEntry->uiDue < first.uiDue)
        Publish(*pEntry);
    pEntry->uiOrder = m_uiNextSequence++;
    m_table.Index(key, *pEntry);
    return true;
}

bool CTimerQueue::IsTimerSet(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3)
{
    return m_table.Find({k0, k1, k2, k3}) != nullptr;
}

void CTimerQueue::KillAllTimers()
{
    if (m_table.GetCount() == 0)
        return;
    m_table.Clear();
    PublishFirst(true);
}

bool CTimerQueue::GetExpiredTimer(uint32_t& k0, uint32_t& k1, uint32_t& k2, uint32_t& k3)
{
    TFirst first {};
    if (!m_table.GetFirst(first) || GetClock() < first.uiDue)
        return false;
    k0 = first.key[0];
    k1 = first.key[1];
    k2 = first.key[2];
    k3 = first.key[3];
    TEntry& entry = *m_table.Find(first.key);
    if (entry.bRepeat) {
        // From the old due time: a timer that fell behind comes out once per
        // missed interval.
        m_table.Unindex(first.key, entry);
        entry.uiDue += entry.uiInterval;
        m_table.Index(first.key, entry);
    } else {
        m_table.Erase(first.key);
    }
    PublishFirst(false);
    return true;
}

void CTimerQueue::Run()
{
    uint32_t uiWait = Platform::kInfinite;
    for (;;) {
        // A little late rather than early: the owner checks the clock again.
        if (uiWait != Platform::kInfinite && uiWait != 0)
            uiWait += uiWait < Platform::kInfinite - 17 ? 16 : 0;
        if (!m_wake.Wait(uiWait)) {
            ITimerQueueSink* pSink;
            {
                std::lock_guard lock(m_lock);
                pSink = m_pCurrentSink;
            }
            if (m_callback)
                m_callback(m_uiUserData);
            else if (pSink)
                pSink->OnTimersDue();
        } else if (m_bStop) {
            return;
        }
        std::lock_guard lock(m_lock);
        uiWait = m_bHasNext ? WaitUntil(m_uiNextDue, m_clock.Read()) : Platform::kInfinite;
    }
}

} // namespace Zeq::Ng
