/*
 * Keeps one entry per key in m_core, which holds the entries by due time and runs the loop.
 * SetTimer changes the entry of a known key or adds a new one, and KillTimer removes it. The
 * pool's thread and a turn made through HandleWakeUp both end in the OnTimer of the entry's
 * callback.
 */
#include "framework/core/Timers.h"

#include "framework/core/ThreadPool.h"

namespace Zeq::Ng::Timers {

CTimers& CTimers::GetInstance()
{
    static CTimers instance;
    return instance;
}

bool CTimers::Init(CThreadPool& pool)
{
    // A stop requested earlier would otherwise still stand for the new thread.
    m_core.ClearStop();
    return m_core.Start([this, &pool] { return pool.StartThread(ThreadProcedure, this, "CTimers::Init"); });
}

void CTimers::ThreadProcedure(void* pArgument)
{
    auto& timers = *static_cast<CTimers*>(pArgument);
    timers.m_core.Run([](uintptr_t uiKey, const TEntry& entry) { entry.pCallback->OnTimer(uiKey); });
}

void CTimers::SetTimer(ITimers& callback, uintptr_t uiKey, uint32_t uiIntervalMs, bool bRepeat)
{
    const uint64_t uiDue = GetMonotonicTickCount() + uiIntervalMs;
    if (TEntry* pEntry = m_core.Table().Find(uiKey)) {
        // A re-armed key takes the new callback: keys are object addresses,
        // and the old object may be gone.
        pEntry->pCallback = &callback;
        pEntry->uiInterval = uiIntervalMs;
        pEntry->bRepeat = bRepeat;
        // The entry still holds its old uiDue here, because its row in the due index can be found
        // only by that time.
        m_core.Move(uiKey, *pEntry, uiDue);
        return;
    }
    m_core.Add(uiKey, {&callback, uiIntervalMs, bRepeat, uiDue, uiKey});
}

void CTimers::KillTimer(uintptr_t uiKey)
{
    m_core.Remove(uiKey);
}

uint32_t CTimers::HandleWakeUp(bool bTimedOut)
{
    return m_core.HandleWakeUp(
        bTimedOut, [](uintptr_t uiKey, const TEntry& entry) { entry.pCallback->OnTimer(uiKey); });
}

} // namespace Zeq::Ng::Timers
