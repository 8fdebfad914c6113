#pragma once
// A stopwatch on the engine's millisecond clock. Every timer, and every copy
// of one, reads a clock of its own. One object is used by one thread at a time.
#include "platform/MillisecondClock.h"

#include <cstdint>

namespace VoiceEngine {

class CElapsedTimer
{
public:
    CElapsedTimer();
    CElapsedTimer(const CElapsedTimer& other);
    CElapsedTimer& operator=(const CElapsedTimer& other);

    void Restart();
    uint64_t ElapsedMs();
    uint64_t ElapsedUs() { return ElapsedMs() * 1000u; }
    uint64_t ElapsedSeconds() { return ElapsedMs() / 1000u; }
    uint32_t ElapsedSeconds32() { return static_cast<uint32_t>(ElapsedMs()) / 1000u; }
    // The time since the last restart; the reading becomes the new mark.
    uint64_t RestartMs();
    uint64_t RestartUs() { return RestartMs() * 1000u; }
    uint32_t RestartMs32() { return static_cast<uint32_t>(RestartMs()); }
    uint32_t RestartUs32() { return static_cast<uint32_t>(RestartUs()); }

private:
    int64_t m_iMark;
    Zeq::Platform::CMillisecondClock m_clock;
};

} // namespace VoiceEngine
