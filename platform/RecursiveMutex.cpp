#include "platform/RecursiveMutex.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

#include "platform/LocalTime.h"

namespace Zeq::Platform {

const char* GetLockResultName(ELockResult eResult)
{
    switch (eResult) {
    case ELockResult::Acquired:
        return "Acquired";
    case ELockResult::AcquiredAbandoned:
        return "AcquiredAbandoned";
    case ELockResult::TimedOut:
        return "TimedOut";
    case ELockResult::Failed:
        return "Failed";
    }
    return "Unknown";
}

CRecursiveMutex::CRecursiveMutex()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    // A thread waiting for it lends its priority to the holder: a sound
    // thread in the real-time class waiting on a lock a normal thread holds
    // would otherwise wait as long as that thread is kept from running.
    pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

CRecursiveMutex::~CRecursiveMutex()
{
    pthread_mutex_destroy(&m_mutex);
}

ELockResult CRecursiveMutex::Lock(uint32_t uiTimeoutMs)
{
    int iResult;
    if (uiTimeoutMs == kInfinite) {
        iResult = pthread_mutex_lock(&m_mutex);
    } else {
        const timespec deadline = GetMonotonicDeadline(uiTimeoutMs);
        iResult = pthread_mutex_clocklock(&m_mutex, CLOCK_MONOTONIC, &deadline);
        // A kernel older than 5.14 waits on a priority-inheriting mutex only
        // against the wall clock.
        if (iResult == EINVAL) {
            timespec wall {};
            clock_gettime(CLOCK_REALTIME, &wall);
            wall.tv_sec += static_cast<time_t>(uiTimeoutMs / 1000);
            wall.tv_nsec += static_cast<long>(uiTimeoutMs % 1000) * 1000000L;
            if (wall.tv_nsec >= 1000000000L) {
                ++wall.tv_sec;
                wall.tv_nsec -= 1000000000L;
            }
            iResult = pthread_mutex_timedlock(&m_mutex, &wall);
        }
    }

    const pid_t self = static_cast<pid_t>(GetCurrentThreadId());
    switch (iResult) {
    case 0:
        if (m_owner.load(std::memory_order_relaxed) == self) {
            ++m_uiHolds;
        } else {
            m_owner.store(self, std::memory_order_relaxed);
            m_uiHolds = 1;
        }
        return ELockResult::Acquired;
    case EOWNERDEAD:
        // The dead owner's holds died with it: this thread holds it once.
        pthread_mutex_consistent(&m_mutex);
        m_owner.store(self, std::memory_order_relaxed);
        m_uiHolds = 1;
        return ELockResult::AcquiredAbandoned;
    case ETIMEDOUT:
        return ELockResult::TimedOut;
    default:
        return ELockResult::Failed;
    }
}

bool CRecursiveMutex::Unlock()
{
    if (!IsHeldByCurrentThread())
        return false;
    if (--m_uiHolds == 0)
        m_owner.store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&m_mutex);
    return true;
}

bool CRecursiveMutex::IsHeldByCurrentThread() const
{
    return m_owner.load(std::memory_order_relaxed) == static_cast<pid_t>(GetCurrentThreadId());
}

uint32_t CRecursiveMutex::GetHoldCount() const
{
    return IsHeldByCurrentThread() ? m_uiHolds : 0;
}

CReleaseAllHolds::CReleaseAllHolds(CRecursiveMutex& mutex)
    : m_mutex(mutex)
    , m_uiReleased(mutex.GetHoldCount())
{
    for (uint32_t i = 0; i < m_uiReleased; ++i)
        m_mutex.Unlock();
}

CReleaseAllHolds::~CReleaseAllHolds()
{
    for (uint32_t i = 0; i < m_uiReleased; ++i)
        m_mutex.Lock();
}

} // namespace Zeq::Platform
