#pragma once
// Carries the engine's events (inserted sound started, finished, ended or
// discarded; DTMF digit) from the real-time threads to the owner. Posters
// only queue an (event, value) pair; one thread of the leg takes the pairs
// out in posting order and calls the owner's callback while it holds the
// owner's lock. That thread never blocks on the lock: it tries it every
// 5 ms and watches its stop event in between, so an owner holding the lock
// can destroy the object; events still queued then are dropped.
#include "framework/messaging/BufferQueue.h"
#include "platform/Event.h"
#include "platform/RecursiveMutex.h"
#include "platform/Thread.h"

#include <atomic>
#include <cstdint>

namespace VoiceEngine {

using PFN_ENGINE_EVENT = void (*)(void* pOwner, int32_t iEvent, int32_t iValue);

// One queued event.
struct TEventItem
{
    int32_t iEvent = 0;
    int32_t iValue = 0;
};

class CCallbackEvents
{
public:
    CCallbackEvents() = default;
    ~CCallbackEvents();
    CCallbackEvents(const CCallbackEvents&) = delete;
    CCallbackEvents& operator=(const CCallbackEvents&) = delete;

    // Owner's thread. Stores the three and starts the thread once; a later
    // call only replaces them. False when the thread cannot be started.
    bool Init(Zeq::Platform::CRecursiveMutex* pLock, void* pOwner, PFN_ENGINE_EVENT pfnEvent);
    // Any thread. The queue's code: 0 queued, 2 stopping, 3 failed, 4 the
    // thread was never started (the pair is lost).
    uint32_t PostEvent(int32_t iEvent, int32_t iValue);
    void* GetOwner() const { return m_pOwner; }
    PFN_ENGINE_EVENT GetCallback() const { return m_pfnEvent; }

private:
    static constexpr uint32_t kQueueSlots = 10;
    static constexpr uint32_t kLockPollMs = 5;

    bool StartThread();
    void StopThread();
    void ThreadProc();

    bool m_bStarted = false;
    // Replaced by a later Init while the thread runs.
    std::atomic<Zeq::Platform::CRecursiveMutex*> m_pLock {nullptr};
    Zeq::Platform::CEvent m_stop {Zeq::Platform::EEventReset::Auto};
    Zeq::Platform::CThread m_thread;
    std::atomic<PFN_ENGINE_EVENT> m_pfnEvent {nullptr};
    std::atomic<void*> m_pOwner {nullptr};
    Zeq::Ng::CBufferQueue<TEventItem> m_queue;
};

} // namespace VoiceEngine
