#pragma once
// The program's clocks: a 32-bit millisecond tick count that wraps after
// 49.7 days (the service's timers and protocols count in it) and a 64-bit
// monotonic millisecond clock. Both read one process-wide tick source that a
// test replaces with CTestTickSource to drive time by hand.
// All functions may be called from any thread.
#include <atomic>
#include <cstdint>
#include <ctime>

namespace Zeq::Platform {

// A time-out that never ends.
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

class ITickSource
{
public:
    virtual ~ITickSource() = default;
    // Milliseconds since boot, suspend included; its low 32 bits are the tick count.
    virtual uint64_t GetBootMilliseconds() const = 0;
    // Milliseconds of a clock that never goes back and stops while suspended.
    virtual uint64_t GetMonotonicMilliseconds() const = 0;
};

// CLOCK_BOOTTIME and CLOCK_MONOTONIC.
ITickSource& GetSystemTickSource();

// The source in use: the system source unless a test installed another.
ITickSource& GetTickSource();

// Installs a source for the whole process; nullptr restores the system source.
// The source must outlive its installation.
void SetTickSource(ITickSource* pSource);

// The 32-bit millisecond tick count of the source in use.
uint32_t GetTickCount();

// The 64-bit monotonic milliseconds of the source in use.
uint64_t GetMonotonicMilliseconds();

// The CLOCK_MONOTONIC moment uiTimeoutMs from now, for the system's timed
// waits (these always run on the system clock).
timespec GetMonotonicDeadline(uint32_t uiTimeoutMs);

// A hand-driven clock: both readings come from one counter, so the 32-bit
// tick is the counter's low half and wraps where the counter crosses 2^32.
class CTestTickSource : public ITickSource
{
public:
    explicit CTestTickSource(uint64_t uiStartMs = 0)
        : m_uiNowMs(uiStartMs)
    {
    }
    uint64_t GetBootMilliseconds() const override { return m_uiNowMs.load(); }
    uint64_t GetMonotonicMilliseconds() const override { return m_uiNowMs.load(); }
    void Set(uint64_t uiNowMs) { m_uiNowMs.store(uiNowMs); }
    void Advance(uint64_t uiMs) { m_uiNowMs.fetch_add(uiMs); }

private:
    std::atomic<uint64_t> m_uiNowMs;
};

// Installs a source for one scope and restores the previous one after it.
class CScopedTickSource
{
public:
    explicit CScopedTickSource(ITickSource& source);
    ~CScopedTickSource();
    CScopedTickSource(const CScopedTickSource&) = delete;
    CScopedTickSource& operator=(const CScopedTickSource&) = delete;

private:
    ITickSource* m_pPrevious;
};

} // namespace Zeq::Platform
