/*
 * Lets many embedded timer queues share one waiting thread. A queue keeps its timers in m_table,
 * which is touched only by the owner's calls, and publishes the earliest due time and its sink
 * under its own m_lock. The shared thread scans the published times, sleeps until the nearest one
 * and calls the owners of due queues, who drain their timers with GetExpiredTimer. Locks are taken
 * in one order, the thread's lock before a queue's, so a queue calls Wake only after leaving its
 * m_lock.
 */
#include "framework/core/TimerQueue.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng {

// The one thread that waits for the running queues' first timers and calls
// their owners. It starts with the first queue and ends with the last.
class CTimerQueueThread
{
public:
    static CTimerQueueThread& Get()
    {
        // Never destroyed: queues inside static objects stop after main.
        static CTimerQueueThread* pThread = new CTimerQueueThread;
        return *pThread;
    }

    bool Add(CTimerQueue& queue)
    {
        std::lock_guard lock(m_lock);
        // Entered before the thread starts, since Run ends as soon as it finds the list empty; a
        // failed start takes the entry out again.
        m_queues.push_back(&queue);
        m_bChanged = true;
        if (m_bRunning) {
            m_changed.notify_all();
            return true;
        }
        // A thread that ended with the last queue needs no lock to finish.
        if (m_thread.IsJoinable())
            m_thread.Join();
        std::string sError;
        m_bRunning = m_thread.Start(
            "CTimerQueue", [this] { Run(); }, sError);
        if (!m_bRunning)
            m_queues.pop_back();
        return m_bRunning;
    }

    // Returns once the thread is out of the queue's owner's call; the last
    // queue's removal also waits for the thread's end.
    void Remove(CTimerQueue& queue)
    {
        // The owner's call may be waiting for the framework lock; it is taken
        // again only after this lock is left.
        Synchronization::CFrameworkLockRelease released;
        std::unique_lock lock(m_lock);
        // The queue must be in the list, as erasing the end iterator is undefined; Stop ensures
        // this by checking m_bRunning first.
        m_queues.erase(std::find(m_queues.begin(), m_queues.end(), &queue));
        m_bChanged = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_pCalling != &queue; });
        // When an owner's callback stops the last queue, this runs on the shared thread, which
        // cannot wait for its own end. The thread then ends after the callback, and the next Add
        // joins it.
        if (m_queues.empty() && m_bRunning && std::this_thread::get_id() != m_threadId) {
            // Unless a queue started meanwhile, which keeps the thread.
            m_changed.wait(lock, [&] { return !m_bRunning || !m_queues.empty(); });
            if (!m_bRunning)
                m_thread.Join();
        }
    }

    void Wake()
    {
        std::lock_guard lock(m_lock);
        m_bChanged = true;
        m_changed.notify_all();
    }

private:
    void Run()
    {
        std::unique_lock lock(m_lock);
        m_threadId = std::this_thread::get_id();
        std::vector<CTimerQueue*> due;
        for (;;) {
            if (m_queues.empty()) {
                m_bRunning = false;
                m_changed.notify_all();
                return;
            }
            // As a queue's own thread would: a little late rather than early,
            // since the owner checks the clock again.
            uint32_t uiWait = Platform::kInfinite;
            due.clear();
            for (CTimerQueue* pQueue : m_queues) {
                uint32_t uiQueueWait = pQueue->WaitForFirst();
                // Due queues are collected first and called later, because the lock is dropped for
                // each call and m_queues may change meanwhile.
                if (uiQueueWait == 0)
                    due.push_back(pQueue);
                else if (uiQueueWait != Platform::kInfinite)
                    uiWait = std::min(uiWait, uiQueueWait < Platform::kInfinite - 17 ? uiQueueWait + 16 : uiQueueWait);
            }
            if (!due.empty()) {
                for (CTimerQueue* pQueue : due) {
                    // An earlier owner's call in this round may have given time for this queue to
                    // be removed and destroyed, so the pointer is looked up before it is used.
                    if (std::find(m_queues.begin(), m_queues.end(), pQueue) == m_queues.end())
                        continue;
                    m_pCalling = pQueue;
                    // The owner may arm timers or start another queue during the call, and both
                    // take this lock, which is not recursive.
                    lock.unlock();
                    pQueue->CallOwner();
                    lock.lock();
                    m_pCalling = nullptr;
                    m_changed.notify_all();
                }
                // Scans again, since the calls may have changed due times and the list. An owner
                // that leaves a due timer in its queue is called again at once.
                continue;
            }
            // No change is lost here: the lock is held from the scan until the wait gives it up,
            // so a later Wake sets the flag after this line.
            m_bChanged = false;
            const auto woken = [&] { return m_bChanged; };
            if (uiWait == Platform::kInfinite)
                m_changed.wait(lock, woken);
            else
                m_changed.wait_for(lock, std::chrono::milliseconds(uiWait), woken);
        }
    }

    std::mutex m_lock;
    // Serves both the thread's sleep and the waits in Remove, so notifications go to all waiters.
    std::condition_variable m_changed;
    std::vector<CTimerQueue*> m_queues;
    CTimerQueue* m_pCalling = nullptr;
    bool m_bChanged = false;
    bool m_bRunning = false;
    std::thread::id m_threadId;
    Platform::CThread m_thread;
};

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
    // A running queue keeps its present callback or sink; the new arguments are ignored.
    if (m_bRunning)
        return true;
    m_callback = callback;
    m_uiUserData = uiUserData;
    m_pDefaultSink = pSink;
    m_table.Clear();
    {
        std::lock_guard lock(m_lock);
        m_clock.Restart();
        // Clears what an earlier run published, so the thread does not act on a due time from the
        // old clock.
        m_bHasNext = false;
        m_pCurrentSink = nullptr;
    }
    m_uiNextSequence = 0;
    m_bRunning = CTimerQueueThread::Get().Add(*this);
    return m_bRunning;
}

void CTimerQueue::Stop()
{
    if (!m_bRunning)
        return;
    CTimerQueueThread::Get().Remove(*this);
    m_bRunning = false;
}

uint64_t CTimerQueue::GetClock()
{
    // Reading also updates the counter, and the shared thread reads it too in WaitForFirst, so
    // even a read needs the lock.
    std::lock_guard lock(m_lock);
    return m_clock.Read();
}

void CTimerQueue::Publish(const TEntry& entry)
{
    {
        // The new due time is stored before Wake, so the scan that Wake causes is sure to see it.
        std::lock_guard lock(m_lock);
        m_uiNextDue = entry.uiDue;
        m_bHasNext = true;
        m_pCurrentSink = entry.pSink ? entry.pSink : m_pDefaultSink;
    }
    CTimerQueueThread::Get().Wake();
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
        CTimerQueueThread::Get().Wake();
}

void CTimerQueue::SetTimer(
    uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3, uint32_t uiIntervalMs, bool bRepeat)
{
    SetTimer(k0, k1, k2, k3, uiIntervalMs, nullptr, bRepeat);
}

// The entry leaves the index with its old due time and returns with the new one. The thread is
// woken only when the earliest due time moves: with timers due at 500 and 800, re-arming the first
// at 300 for 1000 ms makes it due at 1300, and 800 is published. A suspended timer becomes active
// again.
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
    // The thread may call the owner before Insert below has run; the owner's own serialising holds
    // that callback back until the timer is in the table.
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
    // Copied now because pEntry points into the table and is not valid after Erase.
    const uint64_t uiRemovedDue = pEntry->uiDue;
    const bool bWasIndexed = !pEntry->bSuspended;
    m_table.Erase(key);
    TFirst first {};
    // A suspended timer is not waited for, and its uiDue is a remaining time that cannot be
    // compared with a due time.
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
    // Compared while uiDue is still a point on the clock; below it turns into the time left.
    if (!m_table.GetFirst(first) || pEntry->uiDue < first.uiDue)
        PublishFirst(true);
    const uint64_t uiNow = GetClock();
    // Due at 1000 and suspended at 400, it keeps 600; an overdue timer keeps 0 rather than an
    // underflowed difference.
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
    // The time left becomes a due time again: 600 left and resumed at 2000 gives 2600.
    pEntry->uiDue += GetClock();
    pEntry->bSuspended = false;
    TFirst first {};
    if (!m_table.GetFirst(first) || pEntry->uiDue < first.uiDue)
        Publish(*pEntry);
    pEntry->uiOrder = m_uiNextSequence++;
    m_table.Index(key, *pEntry);
    return true;
}

// Suspended timers count as set, since they stay in the table under their key.
bool CTimerQueue::IsTimerSet(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3)
{
    return m_table.Find({k0, k1, k2, k3}) != nullptr;
}

void CTimerQueue::KillAllTimers()
{
    if (m_table.GetCount() == 0)
        return;
    m_table.Clear();
    // With the table empty this withdraws the published due time and wakes the thread, which would
    // otherwise sleep towards a timer that is gone.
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
        // With an interval of 100, first due at 100 and the clock at 350, successive calls hand
        // the timer out for 100, 200 and 300; then it is due at 400 and the next call returns
        // false.
        entry.uiDue += entry.uiInterval;
        m_table.Index(first.key, entry);
    } else {
        m_table.Erase(first.key);
    }
    // No wake is needed: the earliest due time does not move forward here, so the thread at worst
    // wakes too early and scans again.
    PublishFirst(false);
    return true;
}

uint32_t CTimerQueue::WaitForFirst()
{
    std::lock_guard lock(m_lock);
    return m_bHasNext ? WaitUntil(m_uiNextDue, m_clock.Read()) : Platform::kInfinite;
}

void CTimerQueue::CallOwner()
{
    ITimerQueueSink* pSink;
    {
        std::lock_guard lock(m_lock);
        // Copied so that the owner is called without m_lock, which its calls on this queue would
        // otherwise hold while waking the thread.
        pSink = m_pCurrentSink;
    }
    // A queue started with a callback uses it for every timer; sinks given to SetTimer count only
    // in a queue started with a sink.
    if (m_callback)
        m_callback(m_uiUserData);
    else if (pSink)
        pSink->OnTimersDue();
}

} // namespace Zeq::Ng
