/*
 * Checks the lock guards with real threads, and the usage threshold with an in-memory
 * configuration. The guard tests count holds and let a second thread compete for the lock. The
 * threshold tests change process-wide state, so their fixture ends the configuration watcher and
 * restores the default after each one.
 */
#include "framework/core/FrameworkLock.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

#include "framework/core/MemoryConfiguration.h"
#include "framework/core/SynchronizationConfig.h"
#include "platform/Event.h"

namespace Zeq::Ng::Synchronization {
namespace {

using Configuration::CConfigurationValue;
using Configuration::CMemoryConfiguration;
using Private::CSynchronizationConfig;

TEST(FrameworkLock, NestedGuardsReleaseAtTheOutermostAndAWaiterProceedsThen)
{
    std::atomic<bool> bWaiterIn {false};
    Platform::CEvent waiterStarted(Platform::EEventReset::Manual);
    std::thread waiter;
    {
        CFrameworkLock outer;
        {
            CFrameworkLock middle;
            CFrameworkLock inner;
            waiter = std::thread([&] {
                waiterStarted.Set();
                CFrameworkLock lock;
                bWaiterIn = true;
            });
            // The waiter is known to be running before the inner guards go, so it competes for the
            // lock while they are released.
            waiterStarted.Wait();
        }
        // Three holds less two leave one, which is enough to keep the waiter out.
        EXPECT_FALSE(bWaiterIn);
        EXPECT_EQ(CSynchronization::GetMutex().GetHoldCount(), 1u);
    }
    waiter.join();
    EXPECT_TRUE(bWaiterIn);
}

TEST(FrameworkLock, AGuardReleasesDuringUnwinding)
{
    try {
        CFrameworkLock lock;
        throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {
    }
    // The catch block is reached only after the guard's destructor has run.
    EXPECT_FALSE(CSynchronization::GetMutex().IsHeldByCurrentThread());
}

TEST(FrameworkLock, ReleaseScopeLetsAnotherFrameworkThreadFinish)
{
    CFrameworkLock outer;
    CFrameworkLock inner;
    std::thread other([] { CFrameworkLock lock; });
    {
        // The other thread needs the lock to end. With either of the two holds kept, join would
        // never return.
        CFrameworkLockRelease released;
        other.join();
    }
    EXPECT_EQ(CSynchronization::GetMutex().GetHoldCount(), 2u);
}

// The threshold is process-wide: each test leaves the default behind.
class FrameworkLockThreshold : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The watcher ends first, so no configuration change can overwrite the restored default.
        CSynchronizationConfig::GetInstance().Exit();
        CSynchronization::GetInstance().SetHighLockUsageThreshold(
            CSynchronization::kDefaultHighLockUsageThreshold);
    }
};

TEST_F(FrameworkLockThreshold, LowMarkFollowsTheThreshold)
{
    // The values 5 and 6 lie on either side of the point where the low mark leaves 0; 3 and 0
    // would wrap around if simply reduced by 5.
    const struct
    {
        uint32_t uiThreshold;
        uint32_t uiLowMark;
    } cases[] = {{3, 0}, {5, 0}, {6, 1}, {50, 45}, {0, 0}};
    CSynchronization& sync = CSynchronization::GetInstance();
    // Expects the untouched default, 50 - 5, and so depends on other tests having restored it.
    EXPECT_EQ(sync.GetLowMark(), 45u);
    for (const auto& c : cases) {
        sync.SetHighLockUsageThreshold(c.uiThreshold);
        EXPECT_EQ(sync.GetHighLockUsageThreshold(), c.uiThreshold);
        EXPECT_EQ(sync.GetLowMark(), c.uiLowMark) << c.uiThreshold;
    }
}

TEST_F(FrameworkLockThreshold, ComesFromTheConfigurationAndFollowsIt)
{
    CMemoryConfiguration configuration;
    CSynchronization& sync = CSynchronization::GetInstance();
    CSynchronizationConfig& watcher = CSynchronizationConfig::GetInstance();

    configuration.SetValue("NgFrameworkLockUsage", "HighLockUsageThreshold", CConfigurationValue(20u));
    // The one object serves as both the store and the push service, so a SetValue also notifies
    // the watcher.
    watcher.Start(configuration, configuration);
    EXPECT_EQ(sync.GetHighLockUsageThreshold(), 20u);

    // The lower-case names reach the same entry, and the change takes effect without another
    // Start.
    configuration.SetValue("ngframeworklockusage", "highlockusagethreshold", CConfigurationValue(3u));
    EXPECT_EQ(sync.GetHighLockUsageThreshold(), 3u);
    EXPECT_EQ(sync.GetLowMark(), 0u);

    // Deleting the entry brings back the default instead of keeping the last value, 3.
    configuration.DeleteValue("ngframeworklockusage", "highlockusagethreshold");
    EXPECT_EQ(sync.GetHighLockUsageThreshold(), 50u);
    EXPECT_EQ(sync.GetLowMark(), 45u);

    watcher.Exit();
    EXPECT_EQ(configuration.GetSubscriptionCount(), 0u);
    // With the subscription gone, 9 must not arrive.
    configuration.SetValue("ngframeworklockusage", "highlockusagethreshold", CConfigurationValue(9u));
    EXPECT_EQ(sync.GetHighLockUsageThreshold(), 50u);
}

TEST_F(FrameworkLockThreshold, AMissingConfigurationValueMeans50)
{
    CMemoryConfiguration configuration;
    // Set to 7 first, so the 50 below can only come from Start and not from the initial state.
    CSynchronization::GetInstance().SetHighLockUsageThreshold(7);
    CSynchronizationConfig::GetInstance().Start(configuration, configuration);
    EXPECT_EQ(CSynchronization::GetInstance().GetHighLockUsageThreshold(), 50u);
    CSynchronizationConfig::GetInstance().Exit();
}

} // namespace
} // namespace Zeq::Ng::Synchronization
