/*
 * Extends the 32-bit tick count to 64 bits by adding up the steps between readings.
 */
#include "framework/core/TickCounter.h"

#include <mutex>

#include "platform/TickSource.h"

namespace Zeq::Ng {

void CTickCounter::Restart()
{
    m_uiLastTick = Platform::GetTickCount();
    m_uiElapsed = 0;
}

uint64_t CTickCounter::Read()
{
    const uint32_t uiTick = Platform::GetTickCount();
    // Unsigned subtraction survives the wrap: from 0xFFFFFFF0 to 0x10 gives 0x20.
    const uint32_t uiStep = uiTick - m_uiLastTick;
    if (uiStep < 0x80000000u)
        m_uiElapsed += uiStep;
    m_uiLastTick = uiTick;
    return m_uiElapsed;
}

uint64_t GetMonotonicTickCount()
{
    static std::mutex lock;
    static CTickCounter counter;
    std::lock_guard guard(lock);
    return counter.Read();
}

} // namespace Zeq::Ng
