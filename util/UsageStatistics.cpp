#include "util/UsageStatistics.h"

#include "util/Registry.h"
#include "util/RegistryKey.h"

#include <ctime>

namespace Zeq::Ng {

namespace {

constexpr const char* kSection = "Stats";
constexpr const char* kStartTimeName = "StatStartTime";
constexpr int64_t kSecondsPerDay = 86400;

// The order in which the counters are read and written.
constexpr int32_t kCounterOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 11, 8, 9, 12};

constexpr const char* kObsoleteValues[] = {"PingAvgWan0", "PingAvgWan1", "PingAvgWan2", "PingBestWan0",
    "PingBestWan1", "PingBestWan2", "PingMinWan0", "PingMinWan1", "PingMinWan2", "PingMaxWan0", "PingMaxWan1",
    "PingMaxWan2", "PingCountWan"};

} // namespace

CUsageStatistics::CUsageStatistics(TClock clock)
    : m_clock(clock ? std::move(clock) : TClock([] { return static_cast<int64_t>(std::time(nullptr)); }))
{
}

bool CUsageStatistics::IsCounter(int32_t iCounter)
{
    return iCounter >= 0 && iCounter < kCounterSlots && iCounter != 10;
}

const char* CUsageStatistics::GetCounterName(int32_t iCounter)
{
    static constexpr const char* kNames[kCounterSlots]
        = {"Starts", "ManStops", "Crashes", "AutoStops", "LogonOk", "LogonFail", "StartPSTN", "StartP2P",
            "ConnPSTN", "ConnP2P", "Unknown", "StartClick2Call", "ConnClick2Call"};
    return IsCounter(iCounter) ? kNames[iCounter] : "Unknown";
}

int32_t CUsageStatistics::GetCounter(int32_t iCounter) const
{
    return IsCounter(iCounter) ? m_counters[iCounter] : 0;
}

void CUsageStatistics::WriteStartTime()
{
    AppRegWriteQword(kSection, kStartTimeName, static_cast<uint64_t>(m_iStartTime));
}

void CUsageStatistics::Load()
{
    const auto iStored = static_cast<int64_t>(AppRegGetQword(kSection, kStartTimeName, 0));
    m_iStartTime = iStored != 0 ? iStored : m_clock();
    for (const int32_t iCounter : kCounterOrder)
        m_counters[iCounter] = AppRegGetInt(kSection, GetCounterName(iCounter), 0);

    CRegistryKey section;
    if (section.OpenAppSubKey(kSection, true)) {
        for (const char* pszName : kObsoleteValues)
            section.DeleteValue(pszName);
    }
}

void CUsageStatistics::Increment(int32_t iCounter)
{
    if (AppRegGetQword(kSection, kStartTimeName, 0) == 0) {
        m_iStartTime = m_clock();
        WriteStartTime();
    }
    if (!IsCounter(iCounter))
        return;
    ++m_counters[iCounter];
    AppRegWriteDword(kSection, GetCounterName(iCounter), static_cast<uint32_t>(m_counters[iCounter]));
}

void CUsageStatistics::Reset()
{
    m_iStartTime = m_clock();
    WriteStartTime();
    for (const int32_t iCounter : kCounterOrder) {
        m_counters[iCounter] = 0;
        AppRegWriteDword(kSection, GetCounterName(iCounter), 0);
    }
}

bool CUsageStatistics::IsReportDue() const
{
    return (m_clock() - m_iStartTime) / kSecondsPerDay > 6;
}

} // namespace Zeq::Ng
