/*
 * Holds the one framework mutex and the usage marks, which are stored one after the other, not as
 * a pair.
 */
#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng::Synchronization {

CSynchronization& CSynchronization::GetInstance()
{
    static CSynchronization instance;
    return instance;
}

Platform::CRecursiveMutex& CSynchronization::GetMutex()
{
    static Platform::CRecursiveMutex& mutex = GetInstance().m_mutex;
    return mutex;
}

void CSynchronization::SetHighLockUsageThreshold(uint32_t uiThreshold)
{
    m_uiHighLockUsageThreshold.store(uiThreshold);
    // The test avoids unsigned wrap-around: 6 gives 1, 3 gives 0.
    m_uiLowMark.store(uiThreshold >= kHysteresis ? uiThreshold - kHysteresis : 0);
}

} // namespace Zeq::Ng::Synchronization
