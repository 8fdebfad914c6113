#pragma once
// The framework lock: one process-wide, re-entrant lock that serialises the
// framework's callbacks and the application's entry points. Take it with a
// CFrameworkLock guard; code that waits for another thread that may need it
// releases every hold with a CFrameworkLockRelease scope while it waits.
#include <atomic>
#include <cstdint>

#include "platform/RecursiveMutex.h"

namespace Zeq::Ng::Synchronization {

class CSynchronization
{
public:
    static constexpr uint32_t kDefaultHighLockUsageThreshold = 50;
    static constexpr uint32_t kHysteresis = 5;

    static CSynchronization& GetInstance();
    // The framework mutex; any thread.
    static Platform::CRecursiveMutex& GetMutex();

    // Low mark = threshold - hysteresis, or 0 below the hysteresis. Any thread.
    void SetHighLockUsageThreshold(uint32_t uiThreshold);
    uint32_t GetHighLockUsageThreshold() const { return m_uiHighLockUsageThreshold.load(); }
    uint32_t GetLowMark() const { return m_uiLowMark.load(); }

private:
    CSynchronization() = default;

    Platform::CRecursiveMutex m_mutex;
    std::atomic<uint32_t> m_uiHighLockUsageThreshold {kDefaultHighLockUsageThreshold};
    std::atomic<uint32_t> m_uiLowMark {kDefaultHighLockUsageThreshold - kHysteresis};
};

// Takes the framework lock without time-out for its scope. A lock left by a
// thread that ended while holding it counts as taken.
class CFrameworkLock
{
public:
    CFrameworkLock() { CSynchronization::GetMutex().Lock(); }
    ~CFrameworkLock() { CSynchronization::GetMutex().Unlock(); }
    CFrameworkLock(const CFrameworkLock&) = delete;
    CFrameworkLock& operator=(const CFrameworkLock&) = delete;
};

// Releases every hold of the calling thread on the framework lock for its
// scope and takes them all back at its end. Used around every wait for
// another framework thread, so that thread can take the lock and end.
class CFrameworkLockRelease
{
public:
    CFrameworkLockRelease()
        : m_released(CSynchronization::GetMutex())
    {
    }

private:
    Platform::CReleaseAllHolds m_released;
};

} // namespace Zeq::Ng::Synchronization
