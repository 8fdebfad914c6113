#pragma once
// Milliseconds counted on the 32-bit tick count (Platform::GetTickCount) and
// carried across its wrap after 49.7 days. A step of 2^31 ms or more between
// two readings (a tick count that went backwards) adds nothing.
#include <cstdint>

namespace Zeq::Ng {

// One counter; its owner serialises the calls.
class CTickCounter
{
public:
    // Counts from now.
    CTickCounter() { Restart(); }
    void Restart();
    uint64_t Read();

private:
    uint32_t m_uiLastTick = 0;
    uint64_t m_uiElapsed = 0;
};

// The process-wide 64-bit millisecond clock: milliseconds since its first
// call. Any thread.
uint64_t GetMonotonicTickCount();

} // namespace Zeq::Ng
