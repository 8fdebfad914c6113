/*
 * Drives a load-balance group against a scripted run time and timers fired by hand, to check the
 * choice of remote queue, the order of sends, retry, removal and stopping. Messages pass through
 * the group's own queue and store thread, so HoldSends and the wait calls pin down where that
 * thread stands before a test goes on. TearDown stops a group that a test left running; a test
 * whose group has already finished must set pGroup to null.
 */
#include "framework/services/MQLoadbalanceGroup.h"

#include "framework/services/MQTesting.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::Connections::MQ::_Private {
namespace {

using Synchronization::CFrameworkLock;
using namespace Testing;

// The format names under which the test run time knows the queue "orders" at the addresses "first"
// and "second"; backlogs and expected calls must be spelled this way.
const std::string kFirst = "DIRECT=OS:first\\Private$\\orders";
const std::string kSecond = "DIRECT=OS:second\\Private$\\orders";

// Deletes a finished group, as the named configuration does.
class CDeletingOwner final : public IMQLoadbalanceGroup
{
public:
    void OnGroupFinished(CMQLoadbalanceGroup* pGroup) override
    {
        delete pGroup;
        ++uiFinished;
        // The event comes last, so that a waiting test finds the group gone and the count raised.
        finished.Set();
    }
    Platform::CEvent finished {Platform::EEventReset::Auto};
    uint32_t uiFinished = 0;
};

class MQLoadbalanceGroupTest : public ::testing::Test
{
protected:
    void SetUp() override { CThreadPool::GetInstance().Init(); }
    void TearDown() override
    {
        {
            CFrameworkLock lock;
            if (pGroup != nullptr) {
                pGroup->Stop(owner);
            }
        }
        // The wait is outside the lock, because the group can only finish with the lock held by
        // another thread.
        if (pGroup != nullptr) {
            // An empty group that waits for a read finishes from its queue's worker.
            EXPECT_TRUE(owner.finished.Wait(kWaitMs));
        }
        CThreadPool::GetInstance().StopAll();
    }
    CMQLoadbalanceGroup* NewGroup(const std::string& sGroupName)
    {
        CFrameworkLock lock;
        pGroup = new CMQLoadbalanceGroup(test.services, "billing", sGroupName);
        return pGroup;
    }
    void Put(const std::string& sBody)
    {
        CFrameworkLock lock;
        pGroup->GetQueue().Put(NewMessage(sBody));
    }
    std::vector<std::string> Sends()
    {
        std::vector<std::string> sends;
        for (const std::string& sCall : test.runtime.Calls()) {
            if (sCall.rfind("send ", 0) == 0) {
                sends.push_back(sCall);
            }
        }
        return sends;
    }

    TMQTestServices test;
    CDeletingOwner owner;
    CMQLoadbalanceGroup* pGroup = nullptr;
};

TEST_F(MQLoadbalanceGroupTest, BacklogsOfFiveAndTwoSendThreeToTheSecondThenAlternate)
{
    NewGroup("lb");
    CFrameworkLock lock;
    pGroup->AddDestination("orders", "first");
    pGroup->AddDestination("orders", "second");
    for (size_t i = 0; i < 2; ++i) {
        pGroup->GetDestination(i)->Open();
    }
    test.runtime.SetBacklog(kFirst, 5);
    test.runtime.SetBacklog(kSecond, 2);
    // These 1000 picks run on estimates that started at 0. The next one reads the backlogs 5 and
    // 2: three picks raise the second to 5, the tie goes to index 0 (now 6), then index 1 (now 6),
    // and so on in turn.
    for (uint32_t i = 0; i < CMQLoadbalanceGroup::kRefreshAfter; ++i) {
        pGroup->PickDestination();
    }
    std::vector<size_t> picks;
    for (int i = 0; i < 7; ++i) {
        picks.push_back(pGroup->PickDestination());
    }
    EXPECT_EQ(picks, (std::vector<size_t> {1, 1, 1, 0, 1, 0, 1}));
}

TEST_F(MQLoadbalanceGroupTest, AnUnreadableBacklogIsChosenLast)
{
    NewGroup("lb");
    CFrameworkLock lock;
    pGroup->AddDestination("orders", "first");
    pGroup->AddDestination("orders", "second");
    pGroup->GetDestination(1)->Open();
    test.runtime.SetBacklog(kSecond, 3);
    // The bound is inclusive, so the last of the 1001 picks reads the backlogs. The first queue
    // was not opened and has no readable one; the second goes from 3 to 4 and stays the smallest
    // through the five picks below.
    for (uint32_t i = 0; i <= CMQLoadbalanceGroup::kRefreshAfter; ++i) {
        pGroup->PickDestination();
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pGroup->PickDestination(), 1u);
    }
}

TEST_F(MQLoadbalanceGroupTest, AGroupWithoutANameKeepsItsOneQueue)
{
    NewGroup("");
    CFrameworkLock lock;
    pGroup->AddDestination("orders", "first");
    pGroup->AddDestination("orders", "second");
    EXPECT_EQ(pGroup->GetDestinationCount(), 1u);
    EXPECT_EQ(pGroup->GetDestinationKey(), "orders@first");
    EXPECT_FALSE(pGroup->RemoveDestination("orders", "second"));
    // Queue names are compared with letter case, so "Orders" does not match "orders".
    EXPECT_FALSE(pGroup->RemoveDestination("Orders", "first"));
}

TEST_F(MQLoadbalanceGroupTest, MessagesGoInOrderAndAFailedOneGoesBehindTheNewerOnes)
{
    NewGroup("");
    {
        CFrameworkLock lock;
        pGroup->AddDestination("orders", "first");
    }
    // The top bit is set, so the first send fails. Holding it until b and c are put makes the
    // queue b, c, a when a goes back to the tail; otherwise a could be waiting there before them.
    test.runtime.ScriptSend(0xC00E0051);
    test.runtime.HoldSends(true);
    Put("a");
    ASSERT_TRUE(test.runtime.WaitForSendsEntered(1));
    Put("b");
    Put("c");
    test.runtime.HoldSends(false);
    ASSERT_TRUE(test.timers.armed.Wait(kWaitMs)); // the failed send backs off
    EXPECT_EQ(test.timers.OldestInterval(), CMQLoadbalanceGroup::kRetryMs);
    ASSERT_TRUE(test.timers.FireOldest());
    ASSERT_TRUE(test.runtime.WaitForSends(4));
    const std::vector<std::string> expected = {"send a to " + kFirst + " failed", "send b to " + kFirst,
        "send c to " + kFirst, "send a to " + kFirst};
    EXPECT_EQ(Sends(), expected);
    std::vector<std::string> reports = test.status.Take();
    ASSERT_GE(reports.size(), 5u);
    reports.resize(5);
    // Each attempt first clears the send failure of its queue.
    const std::vector<std::string> expectedReports = {
        "Ok 1482: 1490=Missing configuration for MQ destination for this process 1602=billing",
        "Ok 1482: 1441=first 1489=orders 1490=Unable to send message 1602=billing",
        "Ok 1482: 1441=first 1489=orders 1490=Unable to open the MQ 1602=billing",
        "Error 1482: 1441=first 1489=orders 1490=Unable to send message 1602=billing",
        "Ok 1482: 1441=first 1489=orders 1490=Unable to send message 1602=billing",
    };
    EXPECT_EQ(reports, expectedReports);
}

TEST_F(MQLoadbalanceGroupTest, RemovingTheQueueInUseDeletesItAfterTheSend)
{
    NewGroup("lb");
    {
        CFrameworkLock lock;
        pGroup->AddDestination("orders", "first");
    }
    test.runtime.HoldSends(true);
    Put("a");
    ASSERT_TRUE(test.runtime.WaitForSendsEntered(1));
    {
        CFrameworkLock lock;
        ASSERT_TRUE(pGroup->RemoveDestination("orders", "first"));
        EXPECT_EQ(pGroup->GetDestinationCount(), 0u);
    }
    test.runtime.HoldSends(false);
    ASSERT_TRUE(test.runtime.WaitForSends(1));
    // The send is recorded before the store thread deletes the destination, which closes the
    // queue. The close is therefore polled for, in up to 10000 steps of 1 ms, about ten seconds.
    for (int i = 0; i < 10000 && test.runtime.Calls().back() != "close " + kFirst; ++i) {
        usleep(1000);
    }
    const std::vector<std::string> expected
        = {"open " + kFirst, "send a to " + kFirst, "commit", "close " + kFirst};
    EXPECT_EQ(test.runtime.Calls(), expected);
}

TEST_F(MQLoadbalanceGroupTest, StoppedGroupWithoutQueuesDropsItsMessagesAndFinishes)
{
    NewGroup("lb");
    Put("a");
    ASSERT_TRUE(test.timers.armed.Wait(kWaitMs)); // no queue: the message waits
    {
        CFrameworkLock lock;
        EXPECT_EQ(pGroup->GetWaitingCount(), 1u);
        pGroup->Stop(owner);
        EXPECT_EQ(pGroup->GetWaitingCount(), 0u);
    }
    // Stop has made the 3000 ms retry due at once; firing it runs OnTimer, which finishes the
    // group, and the owner deletes it.
    EXPECT_EQ(test.timers.OldestInterval(), 0u);
    ASSERT_TRUE(test.timers.FireOldest());
    EXPECT_EQ(owner.uiFinished, 1u);
    pGroup = nullptr;
    EXPECT_TRUE(Sends().empty());
    const std::vector<std::string> reports = test.status.Take();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], "Error 1482: 1490=Missing configuration for MQ destination for this process 1602=billing");
}

TEST_F(MQLoadbalanceGroupTest, StoppedGroupDeliversWhatItHoldsThenFinishes)
{
    NewGroup("");
    {
        CFrameworkLock lock;
        pGroup->AddDestination("orders", "first");
    }
    test.runtime.HoldSends(true);
    Put("a");
    Put("b");
    {
        // Stop may come while a is being sent or before it is even read; either way both messages
        // must go out, in order.
        CFrameworkLock lock;
        pGroup->Stop(owner);
    }
    test.runtime.HoldSends(false);
    ASSERT_TRUE(owner.finished.Wait(kWaitMs));
    pGroup = nullptr;
    EXPECT_EQ(Sends(), (std::vector<std::string> {"send a to " + kFirst, "send b to " + kFirst}));
}

} // namespace
} // namespace Zeq::Ng::Connections::MQ::_Private
