/*
 * Tests destinations and the error reporter with a runtime that records its calls as text and a
 * sender that records status reports. Failures are scripted beforehand and used up one per call,
 * after which calls succeed again. One test uses the real CMQRuntime instead, to check what
 * callers see when Message Queuing can't be loaded.
 */
#include "framework/services/MQDestination.h"

#include "framework/services/MQTesting.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::Connections::MQ::_Private {
namespace {

using Synchronization::CFrameworkLock;
using namespace Testing;

TEST(MQDestination, FormatNames)
{
    // The last row has only three numbers, so it must be treated as a computer name and not as an
    // address.
    const std::pair<const char*, const char*> cases[] = {
        {"10.0.0.5", "DIRECT=TCP:10.0.0.5\\Private$\\orders"},
        {"server1", "DIRECT=OS:server1\\Private$\\orders"},
        {"10.0.5", "DIRECT=OS:10.0.5\\Private$\\orders"},
    };
    for (const auto& [pszAddress, pszFormatName] : cases) {
        EXPECT_EQ(CMQDestination::BuildFormatName(pszAddress, "orders"), pszFormatName);
    }
}

class MQDestinationTest : public ::testing::Test
{
protected:
    // Declared before destination, which keeps references to the runtime and reporter and closes
    // its queue through that runtime when destroyed.
    TMQTestServices test;
    CMQDestination destination {test.runtime, test.reporter, "billing", "orders", "10.0.0.5"};
};

TEST_F(MQDestinationTest, FailedSendAbortsClosesAndOpensAgainNextTime)
{
    // Asking a closed queue for its length must neither open it nor call the runtime at all.
    EXPECT_EQ(destination.GetQueueLength(), CMQDestination::kNoLength);
    EXPECT_TRUE(test.runtime.Calls().empty());

    // One failure is scripted, so the first Send fails and the second succeeds with the same
    // message.
    test.runtime.ScriptSend(0xC00E0051);
    std::unique_ptr<CMQMessage> pMessage(NewMessage("m1"));
    std::string sError;
    EXPECT_FALSE(destination.Send(*pMessage, sError));
    EXPECT_EQ(sError, "MQ: Unable to send message to MQ:DIRECT=TCP:10.0.0.5\\Private$\\orders (error:0xc00e0051)");
    EXPECT_EQ(destination.GetSentCount(), 0u);
    EXPECT_FALSE(destination.IsOpen());
    ASSERT_TRUE(destination.Send(*pMessage, sError));
    EXPECT_EQ(destination.GetSentCount(), 1u);
    const std::string sQueue = "DIRECT=TCP:10.0.0.5\\Private$\\orders";
    // The order matters: the transaction is aborted before its queue is closed, and the second
    // attempt starts with a new open.
    const std::vector<std::string> expected = {"open " + sQueue, "send m1 to " + sQueue + " failed", "abort",
        "close " + sQueue, "open " + sQueue, "send m1 to " + sQueue, "commit"};
    EXPECT_EQ(test.runtime.Calls(), expected);

    // The backlog can be read now because the second Send left the queue open.
    test.runtime.SetBacklog(sQueue, 7);
    EXPECT_EQ(destination.GetQueueLength(), 7u);
}

TEST_F(MQDestinationTest, OpenFailuresAreReportedOncePerChange)
{
    // The two scripted failures are used by the direct Open and by the one inside Send; the third
    // open succeeds.
    test.runtime.ScriptOpen(0xC00E0003);
    test.runtime.ScriptOpen(0xC00E0003);
    EXPECT_EQ(destination.Open(), 0xC00E0003);
    std::string sError;
    EXPECT_FALSE(destination.Send(CMQMessage(), sError));
    EXPECT_EQ(sError, "MQ: Unable to send message, MQ:DIRECT=TCP:10.0.0.5\\Private$\\orders is not open "
                      "(error:0xc00e0003");
    EXPECT_EQ(destination.Open(), kMqOk);
    // Three opens give two reports, since the second failure changes nothing. The text lists
    // fields by ascending number, not in the order in which the reporter adds them.
    const std::vector<std::string> expected = {
        "Error 1482: 1441=10.0.0.5 1489=orders 1490=Unable to open the MQ 1602=billing",
        "Ok 1482: 1441=10.0.0.5 1489=orders 1490=Unable to open the MQ 1602=billing",
    };
    EXPECT_EQ(test.status.Take(), expected);
}

// Every call must return the error code instead of crashing when no library is loaded. The
// expectations hold only where Load fails, which the first check makes sure of.
TEST(MQRuntime, WithoutARunTimeEveryCallReportsTheServiceMissing)
{
    CMQRuntime& runtime = CMQRuntime::GetInstance();
    EXPECT_FALSE(runtime.Load());
    TQueueHandle queue = 0;
    EXPECT_EQ(runtime.OpenQueue("DIRECT=OS:pc\\Private$\\q", kMqSendAccess, kMqDenyNone, queue),
        kMqErrorServiceNotAvailable);
    TTransaction transaction = 0;
    EXPECT_EQ(runtime.BeginTransaction(transaction), kMqErrorServiceNotAvailable);
    uint32_t uiCount = 0;
    EXPECT_EQ(runtime.MgmtGetInfo("QUEUE=x", uiCount), kMqErrorServiceNotAvailable);

    CRecordingStatusSender status;
    CMQErrorReporter reporter(status);
    CMQDestination destination(runtime, reporter, "billing", "orders", "server1");
    std::string sError;
    // The runtime's error passes through Open into the text, where kMqErrorServiceNotAvailable
    // appears as 0xc00e000b.
    EXPECT_FALSE(destination.Send(CMQMessage(), sError));
    EXPECT_EQ(sError, "MQ: Unable to send message, MQ:DIRECT=OS:server1\\Private$\\orders is not open "
                      "(error:0xc00e000b");
}

TEST(MQErrorReporter, DuplicateTextsAndMissingConfiguration)
{
    CRecordingStatusSender status;
    CMQErrorReporter reporter(status);
    CFrameworkLock lock;
    // The first report of a name is sent even though nothing is wrong; the repeat is swallowed,
    // and the change to true sends the error. With the duplicate reports below, six calls give
    // four messages.
    reporter.ReportMissingConfiguration(false, "billing");
    reporter.ReportMissingConfiguration(false, "billing");
    reporter.ReportMissingConfiguration(true, "billing");
    reporter.ReportDuplicate(true, "billing", "orders@pc");
    reporter.ReportDuplicate(true, "billing", "orders@pc");
    reporter.ReportDuplicate(false, "billing", "orders@pc");
    const std::vector<std::string> expected = {
        "Ok 1482: 1490=Missing configuration for MQ destination for this process 1602=billing",
        "Error 1482: 1490=Missing configuration for MQ destination for this process 1602=billing",
        "Error 1482: 1490=Duplicate configuration for MQ orders@pc destination for this process 1602=billing",
        "Ok 1482: 1490=Duplicate configuration resolved 1602=billing",
    };
    EXPECT_EQ(status.reports, expected);
}

} // namespace
} // namespace Zeq::Ng::Connections::MQ::_Private
