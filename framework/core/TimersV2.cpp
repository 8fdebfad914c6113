/*
 * Keeps one record per handle in m_core, which holds the records by due time and runs the loop.
 * SetTimer gives out the next handle and adds a record; the reset and kill operations look the
 * handle up and do nothing when it is gone. The pool's thread and HandleWakeUp both reach the
 * client through Call.
 */
#include "framework/core/TimersV2.h"

#include "framework/core/ThreadPool.h"

namespace Zeq::Ng::TimersV2::_Private {
namespace {

// The record's type is deduced because TRecord is private to the class and cannot be named here.
void Call(TimerHandle handle, const auto& record)
{
    record.pCallback->OnTimer(handle, record.uiUserData);
}

} // namespace

TimersImplementation& TimersImplementation::GetInstance()
{
    static TimersImplementation instance;
    return instance;
}

bool TimersImplementation::Init(CThreadPool& pool)
{
    m_core.ClearStop();
    return m_core.Start(
        [this, &pool] { return pool.StartThread(ThreadProcedure, this, "TimersImplementation::Init"); });
}

void TimersImplementation::ThreadProcedure(void* pArgument)
{
    static_cast<TimersImplementation*>(pArgument)->m_core.Run(
        [](TimerHandle handle, const TRecord& record) { Call(handle, record); });
}

// Adds a timer on every call: if the handle variable already names an armed timer, that one stays
// armed.
void TimersImplementation::SetTimer(
    uint32_t uiIntervalMs, bool bRepeat, ITimers& callback, uintptr_t uiUserData, TimerHandle& handle)
{
    // Handles are never reused, so a stale one cannot reach a newer timer.
    handle = m_nextHandle++;
    const uint64_t uiDue = GetMonotonicTickCount() + uiIntervalMs;
    // The handle is also the order word. Handles rise with each arming, so of two timers due
    // together the one created first is called first.
    m_core.Add(handle, {&callback, uiUserData, uiIntervalMs, bRepeat, uiDue, handle});
}

void TimersImplementation::SetTimer(
    uint32_t uiIntervalMs, ITimers& callback, uintptr_t uiUserData, TimerHandle& handle)
{
    SetTimer(uiIntervalMs, false, callback, uiUserData, handle);
}

void TimersImplementation::ResetTimer(TimerHandle handle, uint32_t uiIntervalMs)
{
    if (TRecord* pRecord = m_core.Table().Find(handle)) {
        // Stored as well as used for the new due time, so that a repeating timer keeps the new
        // interval.
        pRecord->uiInterval = uiIntervalMs;
        m_core.Move(handle, *pRecord, GetMonotonicTickCount() + uiIntervalMs);
    }
}

void TimersImplementation::ResetTimer(TimerHandle handle)
{
    if (const TRecord* pRecord = m_core.Table().Find(handle))
        ResetTimer(handle, pRecord->uiInterval);
}

void TimersImplementation::KillTimer(TimerHandle handle)
{
    m_core.Remove(handle);
}

uint32_t TimersImplementation::HandleWakeUp(bool bTimedOut)
{
    return m_core.HandleWakeUp(
        bTimedOut, [](TimerHandle handle, const TRecord& record) { Call(handle, record); });
}

} // namespace Zeq::Ng::TimersV2::_Private
