#pragma once
// The framework mutex: recursive (the owner may take it again; every take is
// matched by a release) and robust (when its owner ends while holding it, the
// next taker gets it and is told so once). Only the owner can release it.
// Any thread may call every operation.
#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <sys/types.h>

#include "platform/TickSource.h"

namespace Zeq::Platform {

enum class ELockResult {
    Acquired,
    // Acquired from a thread that ended while holding it; what it guarded may
    // be half-changed. Only the first taker after the owner's end sees this.
    AcquiredAbandoned,
    TimedOut,
    Failed,
};

const char* GetLockResultName(ELockResult eResult);

class CRecursiveMutex
{
public:
    CRecursiveMutex();
    ~CRecursiveMutex();
    CRecursiveMutex(const CRecursiveMutex&) = delete;
    CRecursiveMutex& operator=(const CRecursiveMutex&) = delete;

    // Waits at most uiTimeoutMs (kInfinite: without end).
    ELockResult Lock(uint32_t uiTimeoutMs = kInfinite);
    // Refused (false, nothing changes) when the calling thread does not hold it.
    bool Unlock();

    bool IsHeldByCurrentThread() const;
    // Number of holds of the calling thread; 0 when another thread owns it.
    uint32_t GetHoldCount() const;

private:
    pthread_mutex_t m_mutex;
    std::atomic<pid_t> m_owner {0};
    uint32_t m_uiHolds = 0; // changed only by the owner
};

// Holds a mutex for a scope.
class CRecursiveMutexGuard
{
public:
    explicit CRecursiveMutexGuard(CRecursiveMutex& mutex)
        : m_mutex(mutex)
    {
        m_mutex.Lock();
    }
    ~CRecursiveMutexGuard() { m_mutex.Unlock(); }
    CRecursiveMutexGuard(const CRecursiveMutexGuard&) = delete;
    CRecursiveMutexGuard& operator=(const CRecursiveMutexGuard&) = delete;

private:
    CRecursiveMutex& m_mutex;
};

// Releases every hold the calling thread has on a mutex and takes them all
// back when it ends, so that the thread can wait for another thread that
// needs the mutex. Does nothing when the calling thread holds no lock.
class CReleaseAllHolds
{
public:
    explicit CReleaseAllHolds(CRecursiveMutex& mutex);
    ~CReleaseAllHolds();
    CReleaseAllHolds(const CReleaseAllHolds&) = delete;
    CReleaseAllHolds& operator=(const CReleaseAllHolds&) = delete;

    uint32_t GetReleasedHolds() const { return m_uiReleased; }

private:
    CRecursiveMutex& m_mutex;
    uint32_t m_uiReleased = 0;
};

} // namespace Zeq::Platform
