#pragma once
// The wall clock that the stores read (offline times, history entries),
// behind an interface so that tests set the time by hand. Any thread.
#include <atomic>
#include <cstdint>

namespace Zeq::Ng {

class IWallClock
{
public:
    virtual ~IWallClock() = default;
    // Seconds since 1970-01-01 UTC.
    virtual int64_t GetCurrentTime() const = 0;
};

// The system's real-time clock.
const IWallClock& GetSystemWallClock();

// A clock that stands still until a test moves it.
class CTestWallClock : public IWallClock
{
public:
    explicit CTestWallClock(int64_t iNow = 0)
        : m_iNow(iNow)
    {
    }
    int64_t GetCurrentTime() const override { return m_iNow.load(); }
    void Set(int64_t iNow) { m_iNow.store(iNow); }
    void Advance(int64_t iSeconds) { m_iNow.fetch_add(iSeconds); }

private:
    std::atomic<int64_t> m_iNow;
};

} // namespace Zeq::Ng
