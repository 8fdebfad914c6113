#pragma once
// Usage counters of one statistics period, kept in the section "Stats" of
// the application registry key so that they add up over many runs: the
// start time "StatStartTime" (REG_QWORD, seconds since 1970 UTC, 0 or absent
// when no period has started) and one REG_DWORD value per counter. Registry
// failures are not reported: a counter that cannot be read starts at 0 and a
// failed write is lost.
// Called on the user-interface thread, and for crashes on the crashing one;
// no lock of its own.
#include <cstdint>
#include <functional>

namespace Zeq::Ng {

enum EUsageCounter : int32_t {
    eUsageStarts = 0,
    eUsageManStops = 1,
    eUsageCrashes = 2,
    eUsageAutoStops = 3,
    eUsageLogonOk = 4,
    eUsageLogonFail = 5,
    eUsageStartPSTN = 6,
    eUsageStartP2P = 7,
    eUsageConnPSTN = 8,
    eUsageConnP2P = 9,
    // 10 names no counter.
    eUsageStartClick2Call = 11,
    eUsageConnClick2Call = 12,
};

class CUsageStatistics
{
public:
    // Seconds since 1970-01-01 UTC.
    using TClock = std::function<int64_t()>;

    // The system clock unless another is given.
    explicit CUsageStatistics(TClock clock = nullptr);

    // Reads the start time and every counter and removes values that older
    // versions left in the section.
    void Load();
    // Adds one to a counter and writes it; starts the period first when none
    // has started. An id without a counter only starts the period.
    void Increment(int32_t iCounter);
    // Begins a new period now with every counter 0, all written.
    void Reset();
    // True when more than 6 whole days have passed since the start time: the
    // counters are then reported and Reset begins the next period.
    bool IsReportDue() const;

    int64_t GetStartTime() const { return m_iStartTime; }
    // 0 for an id without a counter.
    int32_t GetCounter(int32_t iCounter) const;
    // The value name of a counter; "Unknown" for an id without one.
    static const char* GetCounterName(int32_t iCounter);

private:
    static constexpr int32_t kCounterSlots = 13;
    static bool IsCounter(int32_t iCounter);
    void WriteStartTime();

    TClock m_clock;
    int64_t m_iStartTime = 0;
    int32_t m_counters[kCounterSlots] = {};
};

} // namespace Zeq::Ng
