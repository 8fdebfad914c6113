#pragma once
// The transport's one-shot timers on a timer queue of their own: the queue's
// thread takes the framework mutex, takes one due timer out and calls its
// client with the timer's id. A timer is keyed by its id and its client, so
// ids only need to be unique per client. A timer killed under the mutex
// never fires afterwards.
//
// SetTimer and KillTimer are called under the framework mutex; Start and
// Stop by the transport's facade (Stop releases the framework lock while it
// waits for the queue's thread).
#include "framework/core/TimerQueue.h"
#include "platform/RecursiveMutex.h"
#include "vtp/OsInterfaces.h"

#include <atomic>

namespace Zav::Os {

class CApplicationTimers : public IOs_ApplicationTimers, private Zeq::Ng::ITimerQueueSink
{
public:
    CApplicationTimers() = default;
    ~CApplicationTimers() override;
    CApplicationTimers(const CApplicationTimers&) = delete;
    CApplicationTimers& operator=(const CApplicationTimers&) = delete;

    // Starts the queue's thread; clients are called holding the mutex. False
    // when the thread cannot be created.
    bool Start(Zeq::Platform::CRecursiveMutex& frameworkMutex);
    void Stop();

    void SetTimer(int iTimerId, unsigned uiIntervalMs, IApplicationTimers* pClient) override;
    void KillTimer(int iTimerId, IApplicationTimers* pClient) override;

private:
    void OnTimersDue() override;

    Zeq::Ng::CTimerQueue m_queue;
    std::atomic<Zeq::Platform::CRecursiveMutex*> m_pMutex {nullptr};
};

// The process-wide instance.
CApplicationTimers& GetApplicationTimers();

} // namespace Zav::Os
