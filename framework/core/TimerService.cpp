/*
 * One thread sleeps until the first due time, takes the lock given to Start, fires at most one
 * timer and works out the next sleep. The arming methods change the table under the same lock and
 * wake the thread when the first due time changes. The thread waits by m_bHasNext and m_uiNextDue,
 * a copy of the table's first entry, so whatever alters that entry must refresh them. Keys are
 * shared by all clients of a service: CTimerRef passes its own through, while CTimerNr derives
 * them from its numbers.
 */
#include "framework/core/TimerService.h"

namespace Zeq {

CTimerService& CTimerService::GetInstance()
{
    static CTimerService instance;
    return instance;
}

CTimerService::CTimerService(Platform::CRecursiveMutex& lock)
{
    Start(lock);
}

CTimerService::~CTimerService()
{
    Stop();
}

// A thread that already runs is kept. If it sleeps towards a timer that was just cleared, it wakes
// at that time, finds m_bHasNext false and goes over to the idle wait.
bool CTimerService::Start(Platform::CRecursiveMutex& lock)
{
    m_pLock = &lock;
    m_table.Clear();
    m_clock.Restart();
    m_uiNextSequence = 0;
    m_bHasNext = false;
    m_bStop = false;
    m_wake.Reset();
    return m_bRunning || StartThread();
}

bool CTimerService::StartThread()
{
    // One that ended idle has let go of the lock: the join is immediate.
    if (m_thread.IsJoinable())
        m_thread.Join();
    std::string sError;
    m_bRunning = m_thread.Start("CTimerService", [this] { Run(); }, sError);
    return m_bRunning;
}

void CTimerService::Stop()
{
    // Set before the wake, so the woken thread sees it; it also keeps PublishFirst from starting a
    // thread while the lock is let go below.
    m_bStop = true;
    if (m_thread.IsJoinable()) {
        m_wake.Set();
        // The thread may be waiting for this lock or be inside OnTimer under it, so a join with
        // the lock held would never return. Leaving the block takes the holds back.
        Platform::CReleaseAllHolds released(*m_pLock);
        m_thread.Join();
    }
    m_bRunning = false;
    if (m_pLock) {
        m_pLock->Lock();
        m_table.Clear();
        m_bHasNext = false;
        m_pLock->Unlock();
    }
}

void CTimerService::PublishFirst()
{
    TFirst first {};
    m_bHasNext = m_table.GetFirst(first);
    m_uiNextDue = first.uiDue;
    if (m_bHasNext && !m_bRunning && !m_bStop)
        StartThread(); // a timer that cannot start it waits for the next arming
    m_wake.Set();
}

void CTimerService::Rearm(uintptr_t uiKey, TEntry& entry)
{
    TFirst before {};
    const bool bHadFirst = m_table.GetFirst(before);
    m_table.Unindex(uiKey, entry);
    entry.bSuspended = false;
    entry.uiDue = GetClock() + entry.uiInterval;
    entry.uiOrder = m_uiNextSequence++;
    m_table.Index(uiKey, entry);
    TFirst after {};
    m_table.GetFirst(after);
    // An equal due time needs no wake: the thread looks up the timer itself in the table when it
    // fires.
    if (!bHadFirst || after.uiDue != before.uiDue)
        PublishFirst();
}

void CTimerService::SetTimer(ITimerItf& callback, uintptr_t uiKey, uint32_t uiIntervalMs, bool bRepeat)
{
    if (!m_pLock)
        return;
    if (TEntry* pEntry = m_table.Find(uiKey)) {
        pEntry->uiInterval = uiIntervalMs;
        pEntry->bRepeat = bRepeat;
        pEntry->pCallback = &callback;
        Rearm(uiKey, *pEntry);
        return;
    }
    const TEntry entry {
        uiIntervalMs, bRepeat, false, GetClock() + uiIntervalMs, m_uiNextSequence++, &callback};
    TFirst first {};
    // On equal due times the new timer comes behind the older one, so only a strictly earlier one
    // shortens the wait.
    const bool bEarliest = !m_table.GetFirst(first) || entry.uiDue < first.uiDue;
    m_table.Insert(uiKey, entry);
    if (bEarliest)
        PublishFirst();
}

void CTimerService::KillTimer(uintptr_t uiKey)
{
    if (!m_pLock)
        return;
    const TEntry* pEntry = m_table.Find(uiKey);
    if (!pEntry)
        return;
    // Copied before Erase ends the entry. With timers due at 100 and 150, killing the first leaves
    // 150, and 100 < 150 publishes it. A suspended timer is left out, as its uiDue is a time left
    // and not a point in time.
    const uint64_t uiRemovedDue = pEntry->uiDue;
    const bool bWasIndexed = !pEntry->bSuspended;
    m_table.Erase(uiKey);
    TFirst first {};
    if (bWasIndexed && (!m_table.GetFirst(first) || uiRemovedDue < first.uiDue))
        PublishFirst();
}

void CTimerService::ResetTimer(uintptr_t uiKey)
{
    if (!m_pLock)
        return;
    if (TEntry* pEntry = m_table.Find(uiKey))
        Rearm(uiKey, *pEntry);
}

void CTimerService::SuspendTimer(uintptr_t uiKey)
{
    if (!m_pLock)
        return;
    TEntry* pEntry = m_table.Find(uiKey);
    if (!pEntry || pEntry->bSuspended)
        return;
    m_table.Unindex(uiKey, *pEntry);
    TFirst first {};
    // Compared while uiDue is still a point in time. Below it becomes the time left: 70 for a
    // timer due at 100 and suspended at 30, or 0 when overdue, where the unsigned difference would
    // wrap.
    if (!m_table.GetFirst(first) || pEntry->uiDue < first.uiDue)
        PublishFirst();
    const uint64_t uiNow = GetClock();
    pEntry->uiDue = pEntry->uiDue > uiNow ? pEntry->uiDue - uiNow : 0;
    pEntry->bSuspended = true;
}

void CTimerService::ResumeTimer(uintptr_t uiKey)
{
    if (!m_pLock)
        return;
    TEntry* pEntry = m_table.Find(uiKey);
    if (!pEntry || !pEntry->bSuspended)
        return;
    pEntry->uiDue += GetClock();
    pEntry->bSuspended = false;
    pEntry->uiOrder = m_uiNextSequence++;
    TFirst first {};
    const bool bEarliest = !m_table.GetFirst(first) || pEntry->uiDue < first.uiDue;
    m_table.Index(uiKey, *pEntry);
    if (bEarliest)
        PublishFirst();
}

bool CTimerService::IsTimerSet(uintptr_t uiKey)
{
    return m_pLock && m_table.Find(uiKey) != nullptr;
}

void CTimerService::KillTimersOf(const ITimerItf& callback)
{
    if (!m_pLock)
        return;
    // The keys are collected first, so KillTimer does not erase from the table while it is being
    // searched.
    for (uintptr_t uiKey :
        m_table.GetKeysWhere([&](const TEntry& entry) { return entry.pCallback == &callback; }))
        KillTimer(uiKey);
}

void CTimerService::KillAllTimers()
{
    if (!m_pLock || m_table.GetCount() == 0)
        return;
    m_table.Clear();
    PublishFirst();
}

void CTimerService::FireEarliest()
{
    TFirst first {};
    if (!m_table.GetFirst(first))
        return;
    // A copy, because OnTimer may change or erase the entry. A one-shot timer is erased before the
    // call so that OnTimer can arm its key anew; a repeating one stays in the table, out of the
    // due order, so that the call can still suspend or kill it.
    const TEntry called = *m_table.Find(first.key);
    if (called.bRepeat)
        m_table.Unindex(first.key, called);
    else
        m_table.Erase(first.key);
    called.pCallback->OnTimer(first.key);
    // Re-armed from its old due time, unless the call re-armed, suspended
    // or killed it.
    TEntry* pEntry = m_table.Find(first.key);
    if (called.bRepeat && pEntry && !pEntry->bSuspended && pEntry->uiDue == called.uiDue
        && pEntry->uiOrder == called.uiOrder) {
        // With an interval of 100, a timer due at 100 and fired at 90 is next due at 200, so early
        // or late firing does not add up.
        pEntry->uiDue += pEntry->uiInterval;
        m_table.Index(first.key, *pEntry);
    }
    m_bHasNext = m_table.GetFirst(first);
    m_uiNextDue = first.uiDue;
}

uint32_t CTimerService::HandleWakeUp(bool bTimedOut)
{
    // A signalled wake only recomputes the wait; a timer already due then yields 0, and the
    // time-out that follows fires it. Due at 100, a timer stays at 89 (99 < 100) and fires at 90.
    if (bTimedOut && m_bHasNext && GetClock() + kEarlyFireMs >= m_uiNextDue)
        FireEarliest();
    return m_bHasNext ? Ng::WaitUntil(m_uiNextDue, GetClock()) : Platform::kInfinite;
}

void CTimerService::Run()
{
    uint32_t uiWait = Platform::kInfinite;
    for (;;) {
        const bool bIdle = uiWait == Platform::kInfinite;
        const bool bSignalled = m_wake.Wait(bIdle ? m_uiIdleEndMs : uiWait);
        if (bSignalled && m_bStop)
            return;
        m_pLock->Lock();
        // m_bHasNext is read under the lock, as a timer may have been armed between the time-out
        // and the lock. Suspended timers do not keep the thread; resuming one starts it again
        // through PublishFirst.
        if (bIdle && !bSignalled && !m_bHasNext) {
            // Arming a timer now needs the lock and finds no thread.
            m_bRunning = false;
            m_pLock->Unlock();
            return;
        }
        uiWait = HandleWakeUp(!bSignalled);
        m_pLock->Unlock();
    }
}

// Runs after the derived part is gone, so the lock has to be held from the start of the
// destruction, or the thread could still call OnTimer.
CTimerRef::~CTimerRef()
{
    if (m_pService)
        m_pService->KillTimersOf(*this);
    m_pService = nullptr;
}

void CTimerRef::SetTimer(uintptr_t uiKey, uint32_t uiIntervalMs, bool bRepeat)
{
    if (m_pService)
        m_pService->SetTimer(*this, uiKey, uiIntervalMs, bRepeat);
}

void CTimerRef::KillTimer(uintptr_t uiKey)
{
    if (m_pService)
        m_pService->KillTimer(uiKey);
}

void CTimerRef::ResetTimer(uintptr_t uiKey)
{
    if (m_pService)
        m_pService->ResetTimer(uiKey);
}

void CTimerRef::SuspendTimer(uintptr_t uiKey)
{
    if (m_pService)
        m_pService->SuspendTimer(uiKey);
}

void CTimerRef::ResumeTimer(uintptr_t uiKey)
{
    if (m_pService)
        m_pService->ResumeTimer(uiKey);
}

CTimerNr::~CTimerNr()
{
    // Killed before the cells go, because the keys are the cells' addresses and a freed address
    // could come back as another key.
    if (m_pService)
        m_pService->KillTimersOf(*this);
    m_cells.clear();
    m_pService = nullptr;
}

// A cell is made on first use and stays until the object ends, so a number maps to the same key
// each time, and equal numbers in two objects get different keys.
uintptr_t CTimerNr::KeyOf(uint32_t uiNumber)
{
    auto& pCell = m_cells[uiNumber];
    if (!pCell)
        pCell = std::make_unique<uint32_t>(uiNumber);
    return reinterpret_cast<uintptr_t>(pCell.get());
}

void CTimerNr::OnTimer(uintptr_t uiKey)
{
    OnTimerNr(*reinterpret_cast<const uint32_t*>(uiKey));
}

void CTimerNr::SetTimer(uint32_t uiNumber, uint32_t uiIntervalMs, bool bRepeat)
{
    if (m_pService)
        m_pService->SetTimer(*this, KeyOf(uiNumber), uiIntervalMs, bRepeat);
}

void CTimerNr::KillTimer(uint32_t uiNumber)
{
    if (m_pService)
        m_pService->KillTimer(KeyOf(uiNumber));
}

void CTimerNr::ResetTimer(uint32_t uiNumber)
{
    if (m_pService)
        m_pService->ResetTimer(KeyOf(uiNumber));
}

void CTimerNr::SuspendTimer(uint32_t uiNumber)
{
    if (m_pService)
        m_pService->SuspendTimer(KeyOf(uiNumber));
}

void CTimerNr::ResumeTimer(uint32_t uiNumber)
{
    if (m_pService)
        m_pService->ResumeTimer(KeyOf(uiNumber));
}

bool CTimerNr::IsTimerSet(uint32_t uiNumber)
{
    return m_pService && m_pService->IsTimerSet(KeyOf(uiNumber));
}

} // namespace Zeq
