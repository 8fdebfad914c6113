/*
 * Exercises CUsageStatistics against a test registry and a clock that the tests set by hand. The
 * fixture hands the object a lambda over m_iNow, so a test moves time by changing that member.
 * Results are checked twice over, through the getters for the state in memory and through the
 * AppReg functions or the value count for what was stored. The last test needs no fixture, because
 * the counter names come from a static method.
 */
#include "util/UsageStatistics.h"

#include "util/LabelSettings.h"
#include "util/RegistryKey.h"
#include "util/RegistryTesting.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

using namespace Platform;
using namespace Platform::Registry;

constexpr int64_t kDay = 86400;
// Id 10 is left out because it names no counter, which leaves twelve ids.
constexpr int32_t kAllCounters[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12};

class UsageStatisticsTest : public ::testing::Test
{
protected:
    std::string StatsPath() { return "SOFTWARE\\" + GetCompanyName() + "\\" + GetProductName() + "\\Stats"; }
    uint32_t ValueCount()
    {
        CRegistryKey key;
        // A section that cannot be opened counts as 0 values, so a test that needs to tell a
        // missing section from an empty one also asks KeyExists.
        return key.Open(m_registry.CurrentUser(), StatsPath()) ? key.GetValueCount() : 0;
    }

    CTestRegistry m_registry;
    int64_t m_iNow = 1'700'000'000;
    // The lambda reads m_iNow at the moment of the call, so later changes to the member are seen.
    // Members are destroyed in reverse order, so the clock value and the registry outlive this
    // object.
    CUsageStatistics m_stats {[this] { return m_iNow; }};
};

TEST_F(UsageStatisticsTest, LoadOnAnEmptyStoreCreatesTheSectionAndNothingElse)
{
    m_stats.Load();
    EXPECT_TRUE(m_registry.KeyExists(StatsPath()));
    // Load takes the current time as start time in memory but stores nothing, so merely loading
    // does not begin a period.
    EXPECT_EQ(ValueCount(), 0u);
    EXPECT_EQ(m_stats.GetStartTime(), m_iNow);
    for (const int32_t iCounter : kAllCounters)
        EXPECT_EQ(m_stats.GetCounter(iCounter), 0);

    m_iNow += 100;
    // Id 10 has no counter, so the one value found afterwards is the start time. It carries the
    // time of this call, 100 seconds after Load.
    m_stats.Increment(10);
    EXPECT_EQ(AppRegGetQword("Stats", "StatStartTime", 0), static_cast<uint64_t>(m_iNow));
    EXPECT_EQ(ValueCount(), 1u);
    m_stats.Increment(eUsageConnClick2Call);
    m_stats.Increment(eUsageConnClick2Call);
    EXPECT_EQ(AppRegGetInt("Stats", "ConnClick2Call", 0), 2);
    EXPECT_EQ(AppRegGetQword("Stats", "StatStartTime", 0), static_cast<uint64_t>(m_iNow));
}

TEST_F(UsageStatisticsTest, CountsAddUpAcrossLoads)
{
    ASSERT_TRUE(AppRegWriteQword("Stats", "StatStartTime", 1000));
    ASSERT_TRUE(AppRegWriteDword("Stats", "Crashes", 4));
    m_stats.Load();
    EXPECT_EQ(m_stats.GetStartTime(), 1000);
    m_stats.Increment(eUsageCrashes);
    // A second object shares no memory with the first, so the 5 it reads, 4 preset plus 1 counted,
    // must have come through the registry.
    CUsageStatistics next([this] { return m_iNow; });
    next.Load();
    EXPECT_EQ(next.GetCounter(eUsageCrashes), 5);
    EXPECT_EQ(next.GetStartTime(), 1000);
}

TEST_F(UsageStatisticsTest, ResetZeroesAllTwelveCounters)
{
    for (const int32_t iCounter : kAllCounters)
        m_stats.Increment(iCounter);
    m_iNow += 5 * kDay;
    m_stats.Reset();
    EXPECT_EQ(m_stats.GetStartTime(), m_iNow);
    EXPECT_EQ(AppRegGetQword("Stats", "StatStartTime", 0), static_cast<uint64_t>(m_iNow));
    for (const int32_t iCounter : kAllCounters) {
        SCOPED_TRACE(CUsageStatistics::GetCounterName(iCounter));
        EXPECT_EQ(m_stats.GetCounter(iCounter), 0);
        // The default of -1 tells a counter stored as 0 from one that is missing.
        EXPECT_EQ(AppRegGetInt("Stats", CUsageStatistics::GetCounterName(iCounter), -1), 0);
    }
    // Twelve counters and the start time.
    EXPECT_EQ(ValueCount(), 13u);
}

TEST_F(UsageStatisticsTest, ReportIsDueAfterSevenWholeDays)
{
    struct TCase
    {
        int64_t iElapsed;
        bool bDue;
    };
    // Part days are dropped: 7 * 86400 - 1 seconds is still 6 whole days and not due, while one
    // second more makes 7.
    const TCase cases[] = {{0, false}, {6 * kDay + 23 * 3600, false}, {7 * kDay - 1, false}, {7 * kDay, true},
        {30 * kDay, true}};
    m_stats.Reset();
    const int64_t iStart = m_iNow;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.iElapsed);
        m_iNow = iStart + c.iElapsed;
        EXPECT_EQ(m_stats.IsReportDue(), c.bDue);
    }
    // The clock stands 30 days after the first start here, so the report stops being due because
    // Reset moves the start time up to now.
    m_stats.Reset();
    EXPECT_FALSE(m_stats.IsReportDue());
}

TEST_F(UsageStatisticsTest, LoadRemovesTheObsoletePingValues)
{
    const char* const names[] = {"PingAvgWan0", "PingAvgWan1", "PingAvgWan2", "PingBestWan0", "PingBestWan1",
        "PingBestWan2", "PingMinWan0", "PingMinWan1", "PingMinWan2", "PingMaxWan0", "PingMaxWan1",
        "PingMaxWan2", "PingCountWan"};
    for (const char* pszName : names)
        ASSERT_TRUE(AppRegWriteDword("Stats", pszName, 1));
    ASSERT_TRUE(AppRegWriteDword("Stats", "Starts", 3));
    m_stats.Load();
    // Of the 14 values written above, the 13 ping values are gone and "Starts" is left with its
    // count.
    EXPECT_EQ(ValueCount(), 1u);
    EXPECT_EQ(m_stats.GetCounter(eUsageStarts), 3);
}

TEST(UsageCounterNameTest, NamesEveryCounterAndNoOther)
{
    // Besides the gap at 10, the ids just outside the range, -1 and 13, must give the fallback
    // name.
    const std::pair<int32_t, const char*> cases[]
        = {{0, "Starts"}, {1, "ManStops"}, {2, "Crashes"}, {3, "AutoStops"}, {4, "LogonOk"}, {5, "LogonFail"},
            {6, "StartPSTN"}, {7, "StartP2P"}, {8, "ConnPSTN"}, {9, "ConnP2P"}, {10, "Unknown"},
            {11, "StartClick2Call"}, {12, "ConnClick2Call"}, {13, "Unknown"}, {-1, "Unknown"}};
    for (const auto& [iCounter, pszName] : cases)
        EXPECT_STREQ(CUsageStatistics::GetCounterName(iCounter), pszName) << iCounter;
}

} // namespace
} // namespace Zeq::Ng
