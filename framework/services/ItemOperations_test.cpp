/*
 * Drives CItemOperations against loopback links, an in-memory configuration, hand-fired timers and
 * a recording status sender. A test first calls Init, then fills the client's message and sends it
 * through Request, and fake operators answer over the links. Traffic moves when links.Pump() runs,
 * so checks on what an operator received or a callback got follow a Pump. Results and failures
 * arrive as text lines in the recording callback, where both content and order can be compared.
 */
#include "framework/services/ItemOperations.h"

#include "framework/core/FrameworkLock.h"
#include "framework/core/MemoryConfiguration.h"
#include "framework/services/MQTesting.h"
#include "testing/backends/FakeItemOperator.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::ItemOperations {
namespace {

using Synchronization::CFrameworkLock;
using Testing::CFakeItemOperator;
using TMsg = CItemOperatorMessage;
using TTimers = Connections::MQ::_Private::Testing::CManualTimers;
using TStatus = Connections::MQ::_Private::Testing::CRecordingStatusSender;

// Turns each callback into one line of text, so that a single vector comparison checks which
// callbacks came, with what values and in which order.
class CRecordingCallback final : public IItemOperationsCallback
{
public:
    // The order is expected operation, item id, context, data: "result 9 watched 5 9" is expected
    // 9, context 5 and data 9.
    void OnResult(int32_t iExpected, const std::string& sItemId, uintptr_t uiContext, uint32_t uiData) override
    {
        events.push_back("result " + std::to_string(iExpected) + " " + sItemId + " " + std::to_string(uiContext) + " "
            + std::to_string(uiData));
    }
    // Leaves out the fourth value, so an answer without data can be told from one whose data is 0.
    void OnResultWithoutData(int32_t iExpected, const std::string& sItemId, uintptr_t uiContext) override
    {
        events.push_back("result " + std::to_string(iExpected) + " " + sItemId + " " + std::to_string(uiContext));
    }
    void OnFailure(int32_t iOperation, const std::string& sItemId, uintptr_t uiContext, const std::string& sText) override
    {
        events.push_back("failure " + std::to_string(iOperation) + " " + sItemId + " " + std::to_string(uiContext)
            + " " + sText);
    }
    std::vector<std::string> events;
};

class ItemOperationsTest : public ::testing::Test
{
protected:
    // This body runs after all members, client included, are constructed. The values are still in
    // time, because the tests call Init later.
    ItemOperationsTest()
    {
        configuration.SetValue("itemoperator", "name", Configuration::CConfigurationValue(std::string("items")));
        configuration.SetValue("itemoperator", "maxdistributionnr", Configuration::CConfigurationValue(0));
    }
    // Also runs as the initializer of the services member, so it may only use members declared
    // before that one. The configuration object is both store and push service, which lets a
    // SetValue in a test reach an initialised client as a pushed change.
    TItemOperationsServices Services()
    {
        TItemOperationsServices result;
        result.pLinks = &links;
        result.pStore = &configuration;
        result.pPush = &configuration;
        result.pTimers = &timers;
        result.pStatus = &status;
        result.sApplicationName = "client";
        result.bManagementService = true;
        return result;
    }
    // Writes into the message that the client itself owns and reuses between requests. Clear comes
    // first so that parts of the previous request, such as its subscribe block, don't go out with
    // this one.
    void Fill(int32_t iOperation, const std::string& sItemId, uint32_t uiQueryId, bool bPeriodic = false)
    {
        TMsg& message = client.GetMessage();
        message.Clear();
        message.operation.SetPresent(true);
        message.operation.eOperation.Set(iOperation);
        message.itemId.SetPresent(true);
        message.itemId.sItemId.Set(sItemId);
        message.queryId.SetPresent(true);
        message.queryId.uiQueryId.Set(uiQueryId);
        if (iOperation == TMsg::oSubscribe) {
            message.subscribe.SetPresent(true);
            message.subscribe.eSubscribeType.Set(bPeriodic ? TMsg::eSubscribePeriodic : TMsg::eSubscribeOnChange);
            message.subscribe.uiPeriod.Set(bPeriodic ? 30 : 0);
        }
    }
    // Fill must come before SendRequest, which gets only the item id, the callback and the
    // context; operation and query id travel in the client's message.
    bool Request(int32_t iOperation, const std::string& sItemId, uint32_t uiQueryId, uintptr_t uiContext = 1)
    {
        Fill(iOperation, sItemId, uiQueryId);
        return client.SendRequest(sItemId, &callback, uiContext);
    }

    CFrameworkLock lock; // every call of these tests is made with it, as the framework does
    // Members are destroyed in reverse order, so client goes first, while the callback and the
    // fakes that services points to still exist and the lock is still held. Keep client last and
    // lock first.
    Testing::CLoopbackLinks links;
    Configuration::CMemoryConfiguration configuration;
    TTimers timers;
    TStatus status;
    TItemOperationsServices services {Services()};
    CRecordingCallback callback;
    CItemOperations client {services};
};

// The results stay within 0 to the maximum. They agree with reading the first four MD5 bytes as a
// little-endian number modulo maximum + 1: "abc" gives 0x98500190 = 2555380112, which is 2 modulo
// 10 and 0 modulo 16.
TEST_F(ItemOperationsTest, DistributionNumbersFromTheItemIdsMd5)
{
    struct TCase
    {
        const char* pszItem;
        int32_t iMax;
        uint32_t uiNumber;
    };
    const TCase cases[] = {{"abc", 9, 2}, {"abc", 15, 0}, {"item-42", 3, 2}, {"abc", 0, 0}};
    // Init runs once, before the loop, so each row's maximum has to take effect as a change while
    // the client is running.
    ASSERT_TRUE(client.Init());
    for (const TCase& row : cases) {
        configuration.SetValue("itemoperator", "maxdistributionnr", Configuration::CConfigurationValue(row.iMax));
        EXPECT_EQ(client.GetDistributionNr(row.pszItem), row.uiNumber) << row.pszItem << " " << row.iMax;
    }
    configuration.DeleteValue("itemoperator", "maxdistributionnr");
    EXPECT_EQ(client.GetMaxDistributionNr(), 0u);
}

// A client without the management service still reports a successful Init, but registers for no
// links and refuses requests. The fixture's own client is never initialised here, so the link
// client count of 0 speaks for the inert one.
TEST_F(ItemOperationsTest, InertWithoutTheManagementService)
{
    services.bManagementService = false;
    CItemOperations inert(services);
    EXPECT_TRUE(inert.Init());
    EXPECT_EQ(links.GetClientCount(), 0u);
    EXPECT_FALSE(inert.SendRequest("abc", nullptr, 0));
}

TEST_F(ItemOperationsTest, AnnouncedNumberFiveCreatesSlotsZeroToFive)
{
    // The configured 9 differs from the announced 5 on purpose: six slots afterwards show that the
    // announced number decides how many are created, not the configured maximum.
    configuration.SetValue("itemoperator", "maxdistributionnr", Configuration::CConfigurationValue(9));
    ASSERT_TRUE(client.Init());
    CFakeItemOperator operator5(5);
    links.AddLink("items", operator5);
    links.Pump();
    EXPECT_EQ(operator5.received, std::vector<std::string> {"logon client"});
    ASSERT_EQ(client.GetSlotCount(), 6u);
    // Slots below the announced number exist without links; only slot 5 gets the connection.
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(client.GetConnectionCount(i), 0u);
    }
    EXPECT_EQ(client.GetConnectionCount(5), 1u);
}

TEST_F(ItemOperationsTest, SubscriptionWaitsForItsOperatorThenAlternates)
{
    ASSERT_TRUE(client.Init());
    ASSERT_TRUE(Request(TMsg::oSubscribe, "early", 11));
    // The item id decides here: a new query id, 12 instead of 11, doesn't make it a new
    // subscription.
    EXPECT_FALSE(Request(TMsg::oSubscribe, "early", 12)); // already subscribed
    CFakeItemOperator first(0);
    CFakeItemOperator second(0);
    links.AddLink("items", first);
    links.Pump();
    // Sent at log-on with the query id it was made with.
    EXPECT_EQ(first.received, (std::vector<std::string> {"logon client", "subscribe early 11"}));
    links.AddLink("items", second);
    links.Pump();
    for (uint32_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(Request(TMsg::oSubscribe, "item" + std::to_string(i), 20 + i));
    }
    links.Pump();
    // Seven messages in all: two log-ons and five subscriptions. The first operator has its
    // log-on, "early" and two of the four new items, the second its log-on and the other two.
    EXPECT_EQ(first.received.size(), 4u);
    EXPECT_EQ(second.received.size(), 3u);
    // Closing the last link of a distribution keeps its subscriptions, without links.
    links.CloseLink(1);
    links.CloseLink(2);
    links.Pump();
    EXPECT_TRUE(client.HasSubscription("early"));
    EXPECT_EQ(client.GetSubscriptionLinkCount("early"), 0u);
}

TEST_F(ItemOperationsTest, AnswersReachTheCallback)
{
    ASSERT_TRUE(client.Init());
    // Gets made while no operator is there wait for their answer by query id.
    ASSERT_TRUE(Request(TMsg::oGet, "read", 2, 6));
    ASSERT_TRUE(Request(TMsg::oGet, "counted", 3, 7));
    EXPECT_FALSE(Request(TMsg::oGet, "other", 3, 8)); // query id 3 is waiting
    CFakeItemOperator itemOperator(0);
    const Connections::TLinkHandle link = links.AddLink("items", itemOperator);
    links.Pump();
    ASSERT_TRUE(Request(TMsg::oSubscribe, "watched", 1, 5));
    itemOperator.AnswerSubscription(links, link, 1, "watched", 9);
    // An empty optional is an answer without data and must arrive through OnResultWithoutData,
    // hence no fourth value in "result 6 read 6".
    itemOperator.AnswerGet(links, link, 2, std::nullopt);
    itemOperator.AnswerGet(links, link, 3, 44);
    itemOperator.AnswerGet(links, link, 3, 45); // the query is gone
    links.Pump();
    const std::vector<std::string> expected
        = {"result 9 watched 5 9", "result 6 read 6", "result 6 counted 7 44"};
    EXPECT_EQ(callback.events, expected);
    // An answer also ends the time-out of its get; a timer left behind could later report a
    // failure for a query that was answered.
    EXPECT_EQ(timers.Count(), 0u);
    // Unlike a get, a subscription outlives its first answer and stays until Unsubscribe.
    EXPECT_TRUE(client.HasSubscription("watched"));
    EXPECT_TRUE(client.Unsubscribe("watched"));
    links.Pump();
    EXPECT_EQ(itemOperator.received.back(), "unsubscribe watched");
    EXPECT_FALSE(client.HasSubscription("watched"));
}

TEST_F(ItemOperationsTest, UnansweredRequestTimesOutOnce)
{
    ASSERT_TRUE(client.Init());
    ASSERT_TRUE(Request(TMsg::oGet, "nowhere", 4, 3));
    EXPECT_EQ(timers.OldestInterval(), CItemOperations::kQueryTimeoutMs);
    EXPECT_TRUE(timers.FireOldest());
    // The recorder writes the operation first, so the leading 4 is the operation, although the
    // query id is 4 too; the 3 is the context.
    EXPECT_EQ(callback.events, std::vector<std::string> {"failure 4 nowhere 3 Query Timeout"});
    ASSERT_EQ(status.reports.size(), 1u);
    // rfind with position 0 can match only at the start, so this checks the type and status code
    // and leaves the fields after them open.
    EXPECT_EQ(status.reports[0].rfind("Unattended 1135:", 0), 0u) << status.reports[0];
    EXPECT_EQ(client.GetQueryCount(), 0u);
}

TEST_F(ItemOperationsTest, ExitDropsEverythingAndEndsItsRegistrations)
{
    ASSERT_TRUE(client.Init());
    ASSERT_TRUE(Request(TMsg::oGet, "nowhere", 4));
    ASSERT_TRUE(Request(TMsg::oSubscribe, "later", 5));
    client.Exit();
    EXPECT_EQ(timers.Count(), 0u);
    EXPECT_EQ(client.GetQueryCount(), 0u);
    EXPECT_EQ(links.GetClientCount(), 0u);
    // A value pushed after Exit must no longer reach the client, so the maximum stays 0 instead of
    // becoming 7.
    configuration.SetValue("itemoperator", "maxdistributionnr", Configuration::CConfigurationValue(7));
    EXPECT_EQ(client.GetMaxDistributionNr(), 0u);
    // Exit drops waiting requests silently: their callbacks get neither a result nor a failure.
    EXPECT_TRUE(callback.events.empty());
}

} // namespace
} // namespace Zeq::Ng::ItemOperations
