#pragma once
// The message queue of one thread: the windows that thread created receive
// their messages here. Two lanes: messages sent from other threads
// (SendNotifyMessage) are served before posted ones on every pump, nested
// pumps included; due timers come after both. A headless thread runs
// RunUntilQuit; a toolkit's event loop watches WakeFd and calls PumpPending
// when it becomes readable, and arms a timer of its own with GetTimerWaitMs.
//
// The queue lives as long as its thread: when the thread ends its windows
// end and the payloads of their queued messages are freed.
//
// Every operation belongs to the queue's own thread, except PostQuit.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Platform {

class CWindowRegistry;

class CMessageQueue
{
public:
    // The calling thread's queue, created on first use.
    static CMessageQueue& ForCurrentThread();

    CMessageQueue(const CMessageQueue&) = delete;
    CMessageQueue& operator=(const CMessageQueue&) = delete;

    // An eventfd that is readable exactly while a sent or posted message or a
    // quit request waits; due timers do not make it readable. The queue keeps
    // it current from the first call on (a headless loop never pays for it).
    // -1 when the system refused one.
    int WakeFd();

    // Serves one message or due timer. With bWait it waits until there is
    // one, or until a quit request waits (left for RunUntilQuit). True when
    // something was served.
    bool PumpOne(bool bWait);

    // Serves what waits now without waiting: every sent message (also those
    // arriving meanwhile), the posted messages queued before the call and
    // the timers due at its start. Returns how many were served.
    size_t PumpPending();

    // Serves messages and timers until a quit request is reached after the
    // messages queued before it, and returns its code.
    int RunUntilQuit();

    // May be called from any thread while the queue's thread lives.
    void PostQuit(int iExitCode);

    // Milliseconds of the process tick source until the next timer is due:
    // 0 when one is due, kInfinite without timers.
    uint32_t GetTimerWaitMs() const;

    // Called on the queue's thread whenever a timer is set, so a toolkit's
    // loop re-arms its own timer from GetTimerWaitMs even while a handler
    // runs a nested loop; empty for none.
    void SetTimerSetHook(std::function<void()> onTimerSet);

private:
    friend class CWindowRegistry;

    struct TMessage
    {
        HWND hWnd = kNoWindow;
        UINT uiMsg = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        TPayloadPtr pPayload;
        // Posted messages are numbered in the order they arrive.
        uint64_t uiNumber = 0;
    };
    struct TTimer
    {
        HWND hWnd;
        uintptr_t uiIdEvent;
        uint32_t uiElapseMs;
        uint64_t uiDueMs;
    };
    enum class EServed { Message, Timer, Quit, Nothing };

    CMessageQueue();
    ~CMessageQueue();

    // The calling thread's queue when it has one, without creating it.
    static CMessageQueue* Current();

    // Under the registry's lock, so a window cannot end in between.
    void PushSent(TMessage message);
    void PushPosted(TMessage message);
    // Takes the messages of one window (kNoWindow: all) out of both lanes;
    // the caller frees them outside every lock.
    std::deque<TMessage> TakeMessages(HWND hWnd);

    void SetTimer(HWND hWnd, uintptr_t uiIdEvent, uint32_t uiElapseMs);
    bool KillTimer(HWND hWnd, uintptr_t uiIdEvent);
    void KillTimers(HWND hWnd);

    // Serves posted messages numbered below uiPostedEnd and timers due by
    // uiTimersDueBy.
    EServed ServeOne(uint64_t uiPostedEnd, uint64_t uiTimersDueBy);
    void Dispatch(TMessage& message);
    void UpdateWakeLocked();
    // After a push: the eventfd, then a waiting PumpOne outside the lock.
    void WakeAfterPushLocked(std::unique_lock<std::mutex>& lock);

    int m_fdWake;
    mutable std::mutex m_mutex;
    std::condition_variable m_work;
    std::deque<TMessage> m_sent;
    std::deque<TMessage> m_posted;
    uint64_t m_uiNextPostedNumber = 0;
    bool m_bQuit = false;
    int m_iExitCode = 0;
    bool m_bWakeWatched = false;
    bool m_bWakeSignalled = false;
    // The own thread waits in PumpOne; pushes only then need to wake it.
    bool m_bWaiting = false;
    // Touched by the own thread only.
    std::vector<TTimer> m_timers;
    std::function<void()> m_onTimerSet;
};

} // namespace Zeq::Platform
