/*
 * Drives the trace switch subscriptions from the configuration store to the answers of the trace
 * singleton. Entries made before Start go straight into the store, so the initial read has to find
 * them. Later changes go through helpers that update the store first and then report the change to
 * the fixture's own push service, which carries it to the subscriptions.
 */
#include "framework/config/TraceSwitchSubscriptions.h"

#include "framework/config/ConfigurationStore.h"
#include "framework/config/ConfigurationTesting.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/LogTraceTesting.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::Configuration {
namespace {

const std::string kTraceSwitchSubscriptionsRoot = "\\machines\\pc\\app\\1\\system\\";
const std::string kActivity = kTraceSwitchSubscriptionsRoot + "storage\\trace\\activities\\activity\\";
const std::string kPart = kTraceSwitchSubscriptionsRoot + "storage\\trace\\activities\\applicationpart\\";

class TraceSwitchSubscriptionsTest : public LogTrace::LogTraceTest
{
protected:
    void SetUp() override
    {
        LogTraceTest::SetUp();
        store.SetRoot("PC", "App", "1");
    }
    void TearDown() override
    {
        LogTraceTest::TearDown();
        // The switch entries written here must not reach a later test's tree.
        CConfigurationTesting::Reset();
    }

    // The old value is read before it is overwritten, because the push service is given both;
    // bHasOld tells it whether there was one.
    void Set(const std::string& sKey, const std::string& sName, int32_t iValue)
    {
        CConfigurationValue old;
        const bool bHasOld = store.GetValue(sKey, sName, old);
        store.SetValue(sKey, sName, CConfigurationValue(iValue));
        pushService.ConfigurationChanged(
            sKey, sName, bHasOld, old, CConfigurationValue(iValue), false, true, true);
    }
    // There is no new value to report, so the old one fills that place too; the first of the three
    // flags, false in Set, marks the removal.
    void Delete(const std::string& sKey, const std::string& sName)
    {
        CConfigurationValue old;
        const bool bHasOld = store.GetValue(sKey, sName, old);
        store.RemoveValue(sKey, sName);
        pushService.ConfigurationChanged(sKey, sName, bHasOld, old, old, true, true, true);
    }
    // Writes to the store without telling the push service, so it suits entries that must exist
    // before Start. A negative iActivity leaves that item out, as in application part entries.
    void SetEntry(const std::string& sKey, int32_t iPart, int32_t iActivity, int32_t iEnable)
    {
        store.SetValue(sKey, "applicationpart", CConfigurationValue(iPart));
        if (iActivity >= 0) {
            store.SetValue(sKey, "activity", CConfigurationValue(iActivity));
        }
        store.SetValue(sKey, "enable", CConfigurationValue(iEnable));
    }

    Synchronization::CFrameworkLock lock;
    CConfigurationStore& store = CConfigurationStore::GetInstance();
    CPushService pushService;
};

TEST_F(TraceSwitchSubscriptionsTest, SwitchesFollowTheConfiguration)
{
    SetEntry(kActivity + "one", 2, 9, 1);
    SetEntry(kPart + "two", 2, -1, 0);
    // Lacks both activity and enable, so the initial read has to pass over it.
    store.SetValue(kActivity + "incomplete", "applicationpart", CConfigurationValue(3));
    CTraceSwitchSubscriptions subscriptions;
    subscriptions.Start(store, pushService);
    LogTrace::CTrace& trace = LogTrace::CTrace::GetInstance();
    // Activity 9 is on through its own entry although part 2 is off; activity 5 has no entry and
    // follows the part; part 1 has no entry and is traced.
    EXPECT_TRUE(trace.IsActivityTraced(2, 9));
    EXPECT_FALSE(trace.IsActivityTraced(2, 5));
    EXPECT_TRUE(trace.IsActivityTraced(1, 5));

    Set(kActivity + "one", "enable", 0);
    EXPECT_FALSE(trace.IsActivityTraced(2, 9));
    // The items arrive one at a time. Until enable is written the entry is incomplete and part 2's
    // off switch still decides for activity 4.
    Set(kActivity + "three", "applicationpart", 2);
    Set(kActivity + "three", "activity", 4);
    EXPECT_FALSE(trace.IsActivityTraced(2, 4));
    Set(kActivity + "three", "enable", 1);
    EXPECT_TRUE(trace.IsActivityTraced(2, 4));
    // Losing one item makes the entry incomplete again, so activity 4 falls back to the setting of
    // part 2.
    Delete(kActivity + "three", "activity");
    EXPECT_FALSE(trace.IsActivityTraced(2, 4));

    // Deleting the part's entry switches the part on again.
    Delete(kPart + "two", "enable");
    EXPECT_TRUE(trace.IsActivityTraced(2, 5));
    Set(kPart + "four", "applicationpart", 1);
    Set(kPart + "four", "enable", 0);
    EXPECT_FALSE(trace.IsActivityTraced(1, 5));

    // The switch sets live inside the local subscriptions object, which is gone before the
    // fixture's push service, so no registration may outlast Exit.
    subscriptions.Exit();
    std::string sKey;
    std::string sValueName;
    EXPECT_FALSE(pushService.GetFirstRegistration(sKey, sValueName));
}

} // namespace
} // namespace Zeq::Ng::Configuration
