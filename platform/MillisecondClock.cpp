/*
 * Widens the 32-bit tick to 64 bits by keeping an offset that grows at each detected wrap.
 */
#include "platform/MillisecondClock.h"

#include "platform/TickSource.h"

namespace Zeq::Platform {

CMillisecondClock::CMillisecondClock()
    : m_uiLastReading(GetTickCount())
{
}

uint64_t CMillisecondClock::Now()
{
    constexpr uint32_t kHalf = 0x80000000u;
    const uint32_t uiTick = GetTickCount();
    // From 0xFFFFFFF0 to 0x10 is a wrap; from 0x7FFFFFF0 to 0x10 is not, and the result steps back
    // with the tick.
    if (m_uiLastReading > uiTick && m_uiLastReading > kHalf && uiTick < kHalf) {
        m_uiOffset += uint64_t {1} << 32;
    }
    m_uiLastReading = uiTick;
    return m_uiOffset + uiTick;
}

} // namespace Zeq::Platform
