#include "platform/RecursiveMutex.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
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

namespace {

// A real-time thread that waits for a mutex lends its priority to the
// holder, and while lifted the holder's processor time counts against the
// process's RLIMIT_RTTIME: a normal thread that computes under the lock
// longer than that bound (rtkit demands 200 ms) has the kernel kill the
// whole process. Under such a bound a real-time thread tries again and
// again instead, as it did before the locks lent their priority.
bool WaitWouldLendBoundedRealTime()
{
    const int iPolicy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    if (iPolicy != SCHED_FIFO && iPolicy != SCHED_RR)
        return false;
    rlimit limit {};
    return getrlimit(RLIMIT_RTTIME, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

int TryUntil(pthread_mutex_t& mutex, uint32_t uiTimeoutMs)
{
    constexpr auto kRetry = std::chrono::milliseconds(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(uiTimeoutMs);
    for (;;) {
        const int iResult = pthread_mutex_trylock(&mutex);
        if (iResult != EBUSY)
            return iResult;
        if (uiTimeoutMs != kInfinite && std::chrono::steady_clock::now() >= deadline)
            return ETIMEDOUT;
        std::this_thread::sleep_for(kRetry);
    }
}

int WaitFor(pthread_mutex_t& mutex, uint32_t uiTimeoutMs)
{
    if (uiTimeoutMs == kInfinite)
        return pthread_mutex_lock(&mutex);
    const timespec deadline = GetMonotonicDeadline(uiTimeoutMs);
    const int iResult = pthread_mutex_clocklock(&mutex, CLOCK_MONOTONIC, &deadline);
    // A kernel older than 5.14 waits on a priority-inheriting mutex only
    // against the wall clock.
    if (iResult != EINVAL)
        return iResult;
    timespec wall {};
    clock_gettime(CLOCK_REALTIME, &wall);
    wall.tv_sec += static_cast<time_t>(uiTimeoutMs / 1000);
    wall.tv_nsec += static_cast<long>(uiTimeoutMs % 1000) * 1000000L;
    if (wall.tv_nsec >= 1000000000L) {
        ++wall.tv_sec;
        wall.tv_nsec -= 1000000000L;
    }
    return pthread_mutex_timedlock(&mutex, &wall);
}

} // namespace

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
    // Free (or already this thread's) is taken without a look at the caller.
    int iResult = pthread_mutex_trylock(&m_mutex);
    if (iResult == EBUSY) {
        if (uiTimeoutMs == 0)
            iResult = ETIMEDOUT;
        else if (WaitWouldLendBoundedRealTime())
            iResult = TryUntil(m_mutex, uiTimeoutMs);
        else
            iResult = WaitFor(m_mutex, uiTimeoutMs);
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
