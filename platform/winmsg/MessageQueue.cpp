#include "platform/winmsg/MessageQueue.h"

#include <algorithm>
#include <chrono>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/TickSource.h"
#include "platform/winmsg/WindowRegistry.h"

namespace Zeq::Platform {
namespace {

thread_local CMessageQueue* t_pCurrent = nullptr;

constexpr uint32_t kMinTimerMs = 10;
constexpr uint64_t kNoLimit = UINT64_MAX;

} // namespace

CMessageQueue& CMessageQueue::ForCurrentThread()
{
    // The registry first, so it exists for as long as any queue.
    CWindowRegistry::Get();
    thread_local CMessageQueue queue;
    return queue;
}

CMessageQueue* CMessageQueue::Current()
{
    return t_pCurrent;
}

CMessageQueue::CMessageQueue()
    : m_fdWake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    t_pCurrent = this;
}

CMessageQueue::~CMessageQueue()
{
    t_pCurrent = nullptr;
    CWindowRegistry::Get().DestroyAll(*this);
    // No message can arrive any more; the payloads go outside the lock.
    std::deque<TMessage> orphans = TakeMessages(kNoWindow);
    orphans.clear();
    if (m_fdWake >= 0)
        close(m_fdWake);
}

void CMessageQueue::UpdateWakeLocked()
{
    const bool bWork = !m_sent.empty() || !m_posted.empty() || m_bQuit;
    if (bWork == m_bWakeSignalled || !m_bWakeWatched)
        return;
    uint64_t uiValue = 1;
    // Non-blocking: the counter holds at most 1, so neither call can block.
    if (bWork)
        (void)!write(m_fdWake, &uiValue, sizeof uiValue);
    else
        (void)!read(m_fdWake, &uiValue, sizeof uiValue);
    m_bWakeSignalled = bWork;
}

int CMessageQueue::WakeFd()
{
    std::lock_guard lock(m_mutex);
    m_bWakeWatched = m_fdWake >= 0;
    UpdateWakeLocked();
    return m_fdWake;
}

void CMessageQueue::PushSent(TMessage message)
{
    std::unique_lock lock(m_mutex);
    m_sent.push_back(std::move(message));
    WakeAfterPushLocked(lock);
}

void CMessageQueue::PushPosted(TMessage message)
{
    std::unique_lock lock(m_mutex);
    message.uiNumber = m_uiNextPostedNumber++;
    m_posted.push_back(std::move(message));
    WakeAfterPushLocked(lock);
}

void CMessageQueue::WakeAfterPushLocked(std::unique_lock<std::mutex>& lock)
{
    UpdateWakeLocked();
    const bool bWaiting = m_bWaiting;
    // The waiter would only block on the lock again; the caller's registry
    // lock keeps the queue alive until the notification is out.
    lock.unlock();
    if (bWaiting)
        m_work.notify_one();
}

void CMessageQueue::PostQuit(int iExitCode)
{
    // Notified under the lock: once it is let go the loop may end and its
    // thread with the queue.
    std::lock_guard lock(m_mutex);
    m_bQuit = true;
    m_iExitCode = iExitCode;
    UpdateWakeLocked();
    m_work.notify_one();
}

std::deque<CMessageQueue::TMessage> CMessageQueue::TakeMessages(HWND hWnd)
{
    std::deque<TMessage> taken;
    std::lock_guard lock(m_mutex);
    const auto take = [&](std::deque<TMessage>& lane) {
        for (auto it = lane.begin(); it != lane.end();) {
            if (hWnd != kNoWindow && it->hWnd != hWnd) {
                ++it;
                continue;
            }
            taken.push_back(std::move(*it));
            it = lane.erase(it);
        }
    };
    take(m_sent);
    take(m_posted);
    UpdateWakeLocked();
    return taken;
}

void CMessageQueue::SetTimer(HWND hWnd, uintptr_t uiIdEvent, uint32_t uiElapseMs)
{
    uiElapseMs = std::max(uiElapseMs, kMinTimerMs);
    const uint64_t uiDueMs = GetMonotonicMilliseconds() + uiElapseMs;
    const auto same = std::find_if(m_timers.begin(), m_timers.end(),
        [&](const TTimer& timer) { return timer.hWnd == hWnd && timer.uiIdEvent == uiIdEvent; });
    if (same != m_timers.end())
        *same = {hWnd, uiIdEvent, uiElapseMs, uiDueMs};
    else
        m_timers.push_back({hWnd, uiIdEvent, uiElapseMs, uiDueMs});
    if (m_onTimerSet)
        m_onTimerSet();
}

void CMessageQueue::SetTimerSetHook(std::function<void()> onTimerSet)
{
    m_onTimerSet = std::move(onTimerSet);
}

bool CMessageQueue::KillTimer(HWND hWnd, uintptr_t uiIdEvent)
{
    return std::erase_if(m_timers, [&](const TTimer& timer) {
               return timer.hWnd == hWnd && timer.uiIdEvent == uiIdEvent;
           }) != 0;
}

void CMessageQueue::KillTimers(HWND hWnd)
{
    std::erase_if(m_timers, [&](const TTimer& timer) { return timer.hWnd == hWnd; });
}

uint32_t CMessageQueue::GetTimerWaitMs() const
{
    if (m_timers.empty())
        return kInfinite;
    const auto earliest = std::min_element(m_timers.begin(), m_timers.end(),
                                           [](const TTimer& a, const TTimer& b) { return a.uiDueMs < b.uiDueMs; });
    const uint64_t uiNowMs = GetMonotonicMilliseconds();
    if (earliest->uiDueMs <= uiNowMs)
        return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(earliest->uiDueMs - uiNowMs, kInfinite - 1));
}

void CMessageQueue::Dispatch(TMessage& message)
{
    // A window that ended had its messages taken out, so this only guards.
    if (IWindowProc* pProc = CWindowRegistry::Get().FindProc(message.hWnd, *this))
        pProc->WindowProc(message.hWnd, message.uiMsg, message.wParam, message.lParam, message.pPayload);
}

CMessageQueue::EServed CMessageQueue::ServeOne(uint64_t uiPostedEnd, uint64_t uiTimersDueBy)
{
    TMessage message;
    {
        std::lock_guard lock(m_mutex);
        if (!m_sent.empty()) {
            message = std::move(m_sent.front());
            m_sent.pop_front();
        } else if (!m_posted.empty() && m_posted.front().uiNumber < uiPostedEnd) {
            message = std::move(m_posted.front());
            m_posted.pop_front();
        }
        UpdateWakeLocked();
    }
    if (message.hWnd != kNoWindow) {
        Dispatch(message);
        return EServed::Message;
    }

    const uint64_t uiNowMs = std::min(GetMonotonicMilliseconds(), uiTimersDueBy);
    auto due = m_timers.end();
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->uiDueMs <= uiNowMs && (due == m_timers.end() || it->uiDueMs < due->uiDueMs))
            due = it;
    }
    if (due != m_timers.end()) {
        const HWND hWnd = due->hWnd;
        const uintptr_t uiIdEvent = due->uiIdEvent;
        due->uiDueMs = GetMonotonicMilliseconds() + due->uiElapseMs;
        TMessage tick {hWnd, WM_TIMER, uiIdEvent, 0, nullptr};
        Dispatch(tick);
        return EServed::Timer;
    }

    std::lock_guard lock(m_mutex);
    return m_bQuit && m_posted.empty() && m_sent.empty() ? EServed::Quit : EServed::Nothing;
}

bool CMessageQueue::PumpOne(bool bWait)
{
    for (;;) {
        const EServed eServed = ServeOne(kNoLimit, kNoLimit);
        if (eServed == EServed::Message || eServed == EServed::Timer)
            return true;
        if (eServed == EServed::Quit || !bWait)
            return false;
        const uint32_t uiTimerWaitMs = GetTimerWaitMs();
        std::unique_lock lock(m_mutex);
        const auto ready = [&] { return !m_sent.empty() || !m_posted.empty() || m_bQuit; };
        m_bWaiting = true;
        if (uiTimerWaitMs == kInfinite)
            m_work.wait(lock, ready);
        else
            m_work.wait_for(lock, std::chrono::milliseconds(uiTimerWaitMs), ready);
        m_bWaiting = false;
    }
}

size_t CMessageQueue::PumpPending()
{
    uint64_t uiPostedEnd;
    {
        std::lock_guard lock(m_mutex);
        uiPostedEnd = m_uiNextPostedNumber;
    }
    const uint64_t uiStartMs = GetMonotonicMilliseconds();
    size_t uiServed = 0;
    for (;;) {
        const EServed eServed = ServeOne(uiPostedEnd, uiStartMs);
        if (eServed != EServed::Message && eServed != EServed::Timer)
            break;
        ++uiServed;
    }
    return uiServed;
}

int CMessageQueue::RunUntilQuit()
{
    while (PumpOne(true)) {
    }
    std::lock_guard lock(m_mutex);
    m_bQuit = false;
    UpdateWakeLocked();
    return m_iExitCode;
}

} // namespace Zeq::Platform
