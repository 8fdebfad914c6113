/*
 * Queues events from posting threads and delivers them from one worker thread that holds the
 * owner's lock during the callback. Init stores the lock, owner and callback before it starts the
 * worker, which reads them anew for each attempt. The destructor stops the queue, signals the stop
 * event and joins the worker.
 */
#include "voice/engine/CallbackEvents.h"
#include "voice/engine/base/VoiceTrace.h"

#include <chrono>
#include <string>
#include <thread>

namespace VoiceEngine {

CCallbackEvents::~CCallbackEvents()
{
    if (m_bStarted) {
        m_bStarted = false;
        StopThread();
    }
}

bool CCallbackEvents::Init(Zeq::Platform::CRecursiveMutex* pLock, void* pOwner, PFN_ENGINE_EVENT pfnEvent)
{
    m_pLock = pLock;
    m_pOwner = pOwner;
    m_pfnEvent = pfnEvent;
    if (!m_bStarted) {
        // A failed start leaves m_bStarted false, so the next Init tries again.
        if (!StartThread())
            return false;
        m_bStarted = true;
    }
    return true;
}

bool CCallbackEvents::StartThread()
{
    if (m_thread.IsJoinable())
        return true;
    if (!m_queue.Init(kQueueSlots)) {
        Trace::Message("CCallbackEvents::StartThread - Could not start thread [%s]", "ERROR_NOT_ENOUGH_MEMORY");
        return false;
    }
    m_stop.Reset();
    std::string sError;
    if (!m_thread.Start("VE callbacks", [this] { ThreadProc(); }, sError)) {
        Trace::Message("CCallbackEvents::StartThread - Could not start thread [%s]", sError.c_str());
        return false;
    }
    return true;
}

uint32_t CCallbackEvents::PostEvent(int32_t iEvent, int32_t iValue)
{
    return m_queue.Put(TEventItem {iEvent, iValue});
}

void CCallbackEvents::StopThread()
{
    if (!m_thread.IsJoinable())
        return;
    m_queue.Stop();
    m_stop.Set();
    // The worker uses this object's members, so it must have ended before they are destroyed.
    m_thread.Join();
}

void CCallbackEvents::ThreadProc()
{
    bool bDiscarding = false;
    TEventItem item;
    while (m_queue.Get(item, Zeq::Platform::kInfinite) == Zeq::Ng::eBQ_DONE) {
        // The stop event resets itself once a wait has seen it, so this flag has to remember the
        // stop while the remaining items are taken out and dropped.
        if (bDiscarding)
            continue;
        for (;;) {
            if (m_stop.Wait(0)) {
                bDiscarding = true;
                break;
            }
            Zeq::Platform::CRecursiveMutex* pLock = m_pLock;
            // A missing lock counts as a failed attempt: the event waits, polling, until Init
            // supplies a lock or the stop comes.
            const Zeq::Platform::ELockResult eLock = pLock ? pLock->Lock(0) : Zeq::Platform::ELockResult::Failed;
            if (eLock == Zeq::Platform::ELockResult::Acquired || eLock == Zeq::Platform::ELockResult::AcquiredAbandoned) {
                // Owner and callback are read only once the lock is held, so an event that waited
                // goes to the pair in force at delivery.
                void* pOwner = m_pOwner;
                PFN_ENGINE_EVENT pfnEvent = m_pfnEvent;
                if (pOwner && pfnEvent)
                    pfnEvent(pOwner, item.iEvent, item.iValue);
                // The local pointer releases the lock that was taken, even if Init has replaced
                // m_pLock meanwhile.
                pLock->Unlock();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kLockPollMs));
        }
    }
}

} // namespace VoiceEngine
