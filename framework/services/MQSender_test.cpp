/*
 * Drives a sender of its own for each fixture test, with a scripted run time, hand-fired timers
 * and recorded reports in place of the real services. Entries reach it through the configuration
 * store before Start, through the push service, or by direct calls of its callbacks. The checks
 * then look at the configurations, their groups and the waiting messages. The fixture's TearDown
 * stops the sender and drains what is left, so a test may end with messages still queued.
 */
#include "framework/services/MQSender.h"

#include "framework/config/ConfigurationStore.h"
#include "framework/config/ConfigurationTesting.h"
#include "framework/config/PushService.h"
#include "framework/services/MQTesting.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::Connections::MQ::_Private {
namespace {

using Configuration::CConfigurationStore;
using Configuration::CConfigurationValue;
using Synchronization::CFrameworkLock;
using namespace Testing;

const std::string kSystem = "\\machines\\pc\\app\\0\\system\\";
// Entry appends the entry's own name to this path. The "flushall" value belongs to the same key,
// written without the trailing separator.
const std::string kSection = kSystem + "connections\\msmq\\";

class MQSenderTest : public Configuration::CConfigurationFixture
{
protected:
    void SetUp() override
    {
        CThreadPool::GetInstance().Init();
        CFrameworkLock lock;
        // These three parts give the "\machines\pc\app\0\" that kSystem starts with.
        CConfigurationStore::GetInstance().SetRoot("pc", "app", "0");
    }
    void TearDown() override
    {
        {
            // The block releases the lock before the waits below, because finishing groups need it
            // on their own threads.
            CFrameworkLock lock;
            sender.Stop();
        }
        // Groups backing off finish when their timer fires.
        while (test.timers.FireOldest()) {
        }
        sender.WaitStopped();
        sender.Unsubscribe();
        EXPECT_EQ(sender.GetConfigurationCount(), 0u);
        // The pool stops only after WaitStopped, as the groups need its threads to finish.
        CThreadPool::GetInstance().StopAll();
        Configuration::CConfigurationFixture::TearDown();
    }
    // Writes straight to the store, so the tests call it before Start, which reads the entries. An
    // empty group name is not written at all, which leaves the value to its default.
    static void Entry(const std::string& sEntry, const std::string& sName, const std::string& sGroup,
        const std::string& sQueue, const std::string& sAddress, int32_t iDisable = 0)
    {
        CFrameworkLock lock;
        CConfigurationStore& store = CConfigurationStore::GetInstance();
        store.SetValue(kSection + sEntry, "name", CConfigurationValue(sName));
        if (!sGroup.empty()) {
            store.SetValue(kSection + sEntry, "loadbalancegroup", CConfigurationValue(sGroup));
        }
        store.SetValue(kSection + sEntry, "remotequeue", CConfigurationValue(sQueue));
        store.SetValue(kSection + sEntry, "remoteaddress", CConfigurationValue(sAddress));
        store.SetValue(kSection + sEntry, "disable", CConfigurationValue(iDisable));
    }
    // Builds a finished record for direct calls of the callbacks. The address is fixed to "pc", so
    // queue "q1" appears in keys and reports as "q1@pc".
    static CMQConfigItem Item(
        const std::string& sName, const std::string& sGroup, const std::string& sQueue, int32_t iDisable = 0)
    {
        CMQConfigItem item;
        item.Reset();
        item.SetString("name", sName);
        item.SetString("loadbalancegroup", sGroup);
        item.SetString("remotequeue", sQueue);
        item.SetString("remoteaddress", "pc");
        item.SetInteger("disable", iDisable);
        EXPECT_TRUE(item.Finish(kSection + sQueue));
        return item;
    }
    void Change(const CMQConfigItem* pOld, const CMQConfigItem& item)
    {
        sender.IPushServiceSetChange(0, kSection, pOld, item);
    }
    void FlushAll(int32_t iValue)
    {
        // The mixed case also checks that the value name is compared without regard to case.
        sender.OnPushValue(kSection, "FlushAll", CConfigurationValue(iValue), false);
    }
    size_t Waiting(const std::string& sName, const std::string& sGroup)
    {
        CFrameworkLock lock;
        // A group that does not exist makes at() throw, which fails the test instead of counting
        // as zero.
        return sender.FindConfiguration(sName)->GetNamedGroups().at(sGroup)->GetWaitingCount();
    }

    // Declared before the sender, which keeps a reference to test.services and must be destroyed
    // first.
    TMQTestServices test;
    CMQSender sender {test.services};
};

TEST_F(MQSenderTest, StartBuildsConfigurationsFromTheEntries)
{
    // The first two entries differ only in case and share one configuration with one group of two
    // destinations. The third has disable 2, which is not 1, and is taken; the fourth is skipped.
    // That leaves two configurations.
    Entry("e1", "billing", "lb", "q1", "pc1");
    Entry("e2", "Billing", "LB", "q2", "pc2");
    Entry("e3", "audit", "", "q3", "pc3", 2);
    Entry("e4", "skipped", "", "q4", "pc4", 1);
    {
        CFrameworkLock lock;
        CConfigurationStore::GetInstance().SetValue(kSystem + "connections\\msmq", "flushall", CConfigurationValue(1));
    }
    sender.Start();
    CFrameworkLock lock;
    EXPECT_TRUE(sender.IsFlushAllSet());
    ASSERT_EQ(sender.GetConfigurationCount(), 2u);
    const CMQNamedConfiguration* pBilling = sender.FindConfiguration("BILLING");
    ASSERT_NE(pBilling, nullptr);
    // A new configuration starts with a pending group, and the first destination has taken it
    // over.
    EXPECT_EQ(pBilling->GetPendingGroup(), nullptr);
    ASSERT_EQ(pBilling->GetNamedGroups().size(), 1u);
    EXPECT_EQ(pBilling->GetNamedGroups().at("lb")->GetDestinationCount(), 2u);
    const CMQNamedConfiguration* pAudit = sender.FindConfiguration("audit");
    ASSERT_NE(pAudit, nullptr);
    EXPECT_EQ(pAudit->GetSingleQueueGroups().count("q3@pc3"), 1u);
    EXPECT_EQ(sender.FindConfiguration("skipped"), nullptr);
}

TEST_F(MQSenderTest, EntriesPushedLaterAreAdded)
{
    sender.Start();
    Configuration::CPushService& pushService = Configuration::CPushService::GetInstance();
    {
        CFrameworkLock lock;
        const std::string sKey = kSection + "e9";
        const CConfigurationValue none;
        // The three values arrive one by one. The next-to-last flag is set on the first call and
        // the last flag on the final one, and together they yield a single new entry.
        pushService.ConfigurationChanged(sKey, "name", false, none, CConfigurationValue(std::string("late")),
            false, true, false);
        pushService.ConfigurationChanged(
            sKey, "remotequeue", false, none, CConfigurationValue(std::string("q9")), false, false, false);
        pushService.ConfigurationChanged(
            sKey, "remoteaddress", false, none, CConfigurationValue(std::string("pc9")), false, false, true);
    }
    CFrameworkLock lock;
    const CMQNamedConfiguration* pLate = sender.FindConfiguration("late");
    ASSERT_NE(pLate, nullptr);
    EXPECT_EQ(pLate->GetSingleQueueGroups().count("q9@pc9"), 1u);
}

TEST_F(MQSenderTest, FirstEntryIsTakenByThePendingGroupWhateverItNames)
{
    sender.Start();
    CFrameworkLock lock;
    // The first destination turns the pending group into "lb" and the second joins it. The third
    // names no group and gets one of its own, and the fourth is disabled and ignored.
    Change(nullptr, Item("billing", "lb", "q1"));
    Change(nullptr, Item("billing", "lb", "q2"));
    Change(nullptr, Item("billing", "", "q3", 2));
    Change(nullptr, Item("billing", "", "q4", 1));
    const CMQNamedConfiguration* pBilling = sender.FindConfiguration("billing");
    ASSERT_NE(pBilling, nullptr);
    EXPECT_EQ(pBilling->GetNamedGroups().at("lb")->GetDestinationCount(), 2u);
    ASSERT_EQ(pBilling->GetSingleQueueGroups().size(), 1u);
    EXPECT_EQ(pBilling->GetSingleQueueGroups().begin()->first, "q3@pc");
}

TEST_F(MQSenderTest, DuplicateIsReportedOnceAndResolved)
{
    sender.Start();
    const CMQConfigItem first = Item("billing", "", "q1");
    const CMQConfigItem second = Item("billing", "", "q1");
    {
        CFrameworkLock lock;
        Change(nullptr, first);
        Change(nullptr, second);
        // This record equals the others except for being disabled. Were it not ignored, it would
        // resolve the duplicate here and the later report would be missing.
        sender.IPushServiceSetDelete(0, kSection, Item("billing", "", "q1", 1)); // disabled: ignored
    }
    // Take empties the list, so the comparison after the next deletion sees only the report that
    // deletion caused.
    std::vector<std::string> reports = test.status.Take();
    EXPECT_EQ(reports.back(),
        "Error 1482: 1490=Duplicate configuration for MQ q1@pc destination for this process 1602=billing");
    {
        CFrameworkLock lock;
        sender.IPushServiceSetDelete(0, kSection, second);
        EXPECT_EQ(test.status.reports,
            std::vector<std::string> {"Ok 1482: 1490=Duplicate configuration resolved 1602=billing"});
        // One of the two equal entries is still there, so the group stays.
        EXPECT_EQ(sender.FindConfiguration("billing")->GetSingleQueueGroups().size(), 1u);
        sender.IPushServiceSetDelete(0, kSection, first);
    }
    // The group stops and, being empty, finishes with its configuration.
    for (int i = 0; i < 10000 && sender.GetConfigurationCount() != 0; ++i) {
        usleep(1000);
    }
    EXPECT_EQ(sender.GetConfigurationCount(), 0u);
}

TEST_F(MQSenderTest, FlushAllDiscardsOnlyWhenItTurnsOn)
{
    sender.Start();
    {
        CFrameworkLock lock;
        Change(nullptr, Item("billing", "lb", "q1"));
    }
    // The first send fails, so the message waits for the retry timer.
    test.runtime.ScriptSend(0xC00E0051);
    {
        CFrameworkLock lock;
        sender.FindConfiguration("billing")->GetNamedGroups().at("lb")->GetQueue().Put(NewMessage("a"));
    }
    // Once the timer is armed, the failed send is over and "a" is waiting again.
    ASSERT_TRUE(test.timers.armed.Wait(kWaitMs));
    const auto put = [this](const char* pszBody) {
        CFrameworkLock lock;
        sender.FindConfiguration("billing")->GetNamedGroups().at("lb")->GetQueue().Put(NewMessage(pszBody));
    };
    EXPECT_EQ(Waiting("billing", "lb"), 1u);
    // With the flag off, 0 changes nothing and 1 discards "a". "b" survives the 5 because the flag
    // is already on.
    FlushAll(0);
    EXPECT_EQ(Waiting("billing", "lb"), 1u);
    FlushAll(1);
    EXPECT_EQ(Waiting("billing", "lb"), 0u);
    put("b");
    FlushAll(5);
    EXPECT_EQ(Waiting("billing", "lb"), 1u);
    // Another value name must leave the flag alone. The 0 then clears it without a flush, so the
    // following 1 discards "b".
    sender.OnPushValue(kSection, "other", CConfigurationValue(0), false);
    FlushAll(0);
    EXPECT_EQ(Waiting("billing", "lb"), 1u);
    FlushAll(1);
    EXPECT_EQ(Waiting("billing", "lb"), 0u);
    put("c");
    // A deleted value counts as off, so the 2 after it is again a step to on and discards "c".
    sender.OnPushValue(kSection, "flushall", CConfigurationValue(), true);
    FlushAll(2);
    EXPECT_EQ(Waiting("billing", "lb"), 0u);
}

TEST_F(MQSenderTest, StopWithoutConfigurationsIsDoneAtOnce)
{
    sender.Start();
    {
        CFrameworkLock lock;
        // With no configuration there is nobody to report back, so Stop sets the event itself. The
        // wait below uses that signal up, and the Stop in TearDown sets it again.
        sender.Stop();
    }
    sender.WaitStopped();
    // The fixture stops again: a second stop must not wait either.
}

TEST_F(MQSenderTest, StopWaitsUntilEveryGroupDeliveredItsMessages)
{
    sender.Start();
    // Holding the sends ensures that the messages of "billing" are undelivered when Stop is
    // called.
    test.runtime.HoldSends(true);
    {
        CFrameworkLock lock;
        Change(nullptr, Item("billing", "lb", "q1"));
        Change(nullptr, Item("audit", "", "q2"));
        sender.FindConfiguration("billing")->GetNamedGroups().at("lb")->GetQueue().Put(NewMessage("a"));
        sender.FindConfiguration("billing")->GetNamedGroups().at("lb")->GetQueue().Put(NewMessage("b"));
        sender.Stop();
        // Stop empties the map at once, although the configurations live on until they finish.
        EXPECT_EQ(sender.GetConfigurationCount(), 0u);
    }
    test.runtime.HoldSends(false);
    sender.WaitStopped();
    // Both sends must already have happened by now, since WaitStopped returns only after "billing"
    // has finished.
    EXPECT_TRUE(test.runtime.WaitForSends(2));
}

TEST(MQNamedConfiguration, AConfigurationWithOnlyItsPendingGroupIsFreedAtStop)
{
    // This test does not use the fixture, so it starts and stops the pool itself.
    CThreadPool::GetInstance().Init();
    class COwner final : public IMQNamedConfiguration
    {
    public:
        void OnConfigurationFinished(CMQNamedConfiguration* pConfiguration) override
        {
            // The owner frees the configuration, as the sender does through m_owned. The event is
            // set afterwards, so the waiting test knows that the deletion is done.
            delete pConfiguration;
            finished.Set();
        }
        Platform::CEvent finished {Platform::EEventReset::Auto};
    } owner;
    TMQTestServices test;
    {
        CFrameworkLock lock;
        auto* pConfiguration = new CMQNamedConfiguration(test.services, "billing", owner);
        EXPECT_NE(pConfiguration->GetPendingGroup(), nullptr);
        // No destination was ever added, so the pending group alone has to lead to the finish
        // report.
        pConfiguration->Stop();
    }
    EXPECT_TRUE(owner.finished.Wait(kWaitMs));
    CThreadPool::GetInstance().StopAll();
}

} // namespace
} // namespace Zeq::Ng::Connections::MQ::_Private
