#pragma once
// A 64-bit millisecond clock on the 32-bit tick count: every wrap of the tick
// that the clock sees adds 2^32 to its readings. A wrap is seen when the
// previous reading was in the upper half and the new one is in the lower
// half, so a clock read at least once every 24.8 days never misses one. The
// tick comes from the process-wide tick source (TickSource.h), which tests
// drive by hand. The transport and the voice engine share it.
//
// One object is read by one thread at a time; Now updates the last reading.
#include <cstdint>

namespace Zeq::Platform {

class CMillisecondClock
{
public:
    CMillisecondClock();

    uint64_t Now();
    uint64_t Now100ns() { return Now() * 10000u; }
    uint64_t NowUs() { return Now() * 1000u; }
    uint64_t NowNs() { return Now() * 1000000u; }

private:
    uint32_t m_uiLastReading;
    uint64_t m_uiOffset = 0;
};

} // namespace Zeq::Platform
