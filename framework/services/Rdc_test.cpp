/*
 * Drives CRdc through loopback links, an in-memory configuration and timers fired by hand, so that
 * each test decides when things happen. Servers are added after Init, Pump moves the traffic, and
 * a server in eOnCue mode holds its answers until the test calls Answer. Results and server events
 * land as text in one list, which lets a test check their order as well as their content.
 */
#include "framework/services/Rdc.h"

#include "framework/core/FrameworkLock.h"
#include "framework/core/MemoryConfiguration.h"
#include "framework/services/MQTesting.h"
#include "testing/backends/FakeRdcServer.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::Rdc {
namespace {

using Synchronization::CFrameworkLock;
using Testing::CFakeRdcServer;
using TTimers = Connections::MQ::_Private::Testing::CManualTimers;
using TStatus = Connections::MQ::_Private::Testing::CRecordingStatusSender;

// Serves as query callback and as listener, so both kinds of event share one sequence. Server
// events appear only in tests that call AddListener.
class CRecordingQueries final : public IRdcQueryCallback, public IRdcListener
{
public:
    void OnResult(uint32_t uiOutcome, CRdcNgMessage& message, uintptr_t uiContext) override
    {
        const auto& field = message.endPointMessage.cEndPointMessage;
        // Builds outcome, context, id and text: "0 3 id 503 late c" is an answer for context 3
        // with requester id 503. A message without an end point part leaves the text empty, so the
        // line ends in a space.
        events.push_back(std::to_string(uiOutcome) + " " + std::to_string(uiContext) + " id "
            + (message.messageId.IsPresent() ? std::to_string(message.messageId.uiMessageId.Get()) : "none") + " "
            + (message.endPointMessage.IsPresent() ? std::string(field.GetData(), field.GetData() + field.GetLength())
                                                   : std::string()));
    }
    void OnServerConnected(Connections::TLinkHandle link, const std::string&, const std::string& sRemote, uint32_t) override
    {
        events.push_back("connected " + std::to_string(link) + " " + sRemote);
    }
    void OnServerGone(Connections::TLinkHandle link, const std::string&, const std::string&, uint32_t) override
    {
        events.push_back("gone " + std::to_string(link));
    }
    std::vector<std::string> events;
};

class RdcTest : public ::testing::Test
{
protected:
    RdcTest()
    {
        // Runs after client is constructed but before the test calls Init, which is when the
        // settings are read.
        configuration.SetValue("Rdc", "name", Configuration::CConfigurationValue(std::string("rdc")));
    }
    TRdcServices Services()
    {
        TRdcServices result;
        result.pLinks = &links;
        result.pStore = &configuration;
        result.pPush = &configuration;
        result.pTimers = &timers;
        result.pStatus = &status;
        result.sApplicationName = "client";
        return result;
    }
    // Derives the requester id from the context, so context 1 expects 501 back and a mix-up
    // between queries shows in the event text. The timeout is always 2000.
    bool Query(const std::string& sText, uintptr_t uiContext, bool bRequesterId = true)
    {
        return client.SendQuery(reinterpret_cast<const uint8_t*>(sText.data()), static_cast<uint32_t>(sText.size()),
            &queries, uiContext, bRequesterId, 500 + static_cast<uint32_t>(uiContext), 2000);
    }

    CFrameworkLock lock;
    Testing::CLoopbackLinks links;
    Configuration::CMemoryConfiguration configuration;
    TTimers timers;
    TStatus status;
    CRecordingQueries queries;
    // Declared last because Services() hands out addresses of the members above. It is also
    // destroyed first, so its Exit still finds links, configuration and timers alive, with the
    // lock held.
    CRdc client {Services()};
};

TEST_F(RdcTest, SetUpOnConnectAndAnswersMatchedByMessageId)
{
    ASSERT_TRUE(client.Init());
    EXPECT_FALSE(client.Init());
    client.AddListener(queries);
    CFakeRdcServer first;
    CFakeRdcServer second;
    // Only the first server waits for its cue; the second keeps the default mode and answers by
    // itself.
    first.SetMode(CFakeRdcServer::EMode::eOnCue);
    const Connections::TLinkHandle firstLink = links.AddLink("rdc", first);
    links.AddLink("rdc", second);
    links.Pump();
    EXPECT_EQ(first.received, std::vector<std::string> {"setup client"});
    ASSERT_TRUE(Query("a", 1));
    ASSERT_TRUE(Query("b", 2, false));
    // Turns go first, second, first, so a and c wait at the first server while b is answered with
    // "re: b".
    ASSERT_TRUE(Query("c", 3));
    links.Pump();
    // The second server answers at once; the first answers its two later, the last first.
    ASSERT_EQ(first.queryIds.size(), 2u);
    // Answered in reverse order to show that matching goes by id and not by order of sending.
    first.Answer(links, firstLink, first.queryIds[1], "late c");
    first.Answer(links, firstLink, first.queryIds[0], "late a");
    // No pending query has id 999, so this must add no event.
    first.Answer(links, firstLink, 999, "unknown");
    links.Pump();
    const std::vector<std::string> expected = {"connected 1 127.0.0.1", "connected 2 127.0.0.1",
        "0 2 id none re: b", "0 3 id 503 late c", "0 1 id 501 late a"};
    EXPECT_EQ(queries.events, expected);
    EXPECT_EQ(client.GetConnections()[0].uiAnswers, 2u);
    // Each answer has killed its query's timer.
    EXPECT_EQ(timers.Count(), 0u);
}

TEST_F(RdcTest, UnansweredQueryTimesOutWithItsReport)
{
    ASSERT_TRUE(client.Init());
    CFakeRdcServer silent;
    silent.SetMode(CFakeRdcServer::EMode::eOnCue);
    const Connections::TLinkHandle link = links.AddLink("rdc", silent, "127.0.0.1", 4100);
    links.Pump();
    ASSERT_TRUE(Query("q", 7));
    links.Pump();
    EXPECT_EQ(timers.OldestInterval(), 2000u);
    EXPECT_TRUE(timers.FireOldest());
    // Outcome 1 is eTimeout. The text is empty because the message is cleared first, and the
    // requester id is still restored.
    EXPECT_EQ(queries.events, std::vector<std::string> {"1 7 id 507 "});
    ASSERT_EQ(status.reports.size(), 1u);
    EXPECT_EQ(status.reports[0].rfind("Unattended 1135:", 0), 0u) << status.reports[0];
    // The link is still up, so the report can name its remote address.
    EXPECT_NE(status.reports[0].find("1003=127.0.0.1"), std::string::npos) << status.reports[0];
    EXPECT_EQ(client.GetConnections()[0].uiTimeouts, 1u);
    // A late answer finds nothing.
    silent.Answer(links, link, silent.queryIds[0], "late");
    links.Pump();
    EXPECT_EQ(queries.events.size(), 1u);
}

TEST_F(RdcTest, QueriesFollowTheirServerNotItsPlace)
{
    ASSERT_TRUE(client.Init());
    client.AddListener(queries);
    CFakeRdcServer first;
    CFakeRdcServer second;
    second.SetMode(CFakeRdcServer::EMode::eOnCue);
    links.AddLink("rdc", first);
    const Connections::TLinkHandle secondLink = links.AddLink("rdc", second);
    links.Pump();
    // Set before x is sent; in its default mode this server would answer x at once and leave
    // nothing to cancel below.
    first.SetMode(CFakeRdcServer::EMode::eOnCue);
    ASSERT_TRUE(Query("x", 1));
    ASSERT_TRUE(Query("y", 2));
    links.Pump();
    // Query y went to link 2 at place 1. Once link 1 goes, only place 0 exists, so a stored index
    // would miss the server, while the stored link still finds it.
    links.CloseLink(1); // the second server moves to place 0
    links.Pump();
    second.Answer(links, secondLink, second.queryIds[0], "from second");
    links.Pump();
    ASSERT_EQ(client.GetConnections().size(), 1u);
    EXPECT_EQ(client.GetConnections()[0].uiAnswers, 1u);
    EXPECT_EQ(queries.events.back(), "0 2 id 502 from second");
    // Cancelling by context drops the other query without a call.
    const uintptr_t uiContext = 1;
    client.CancelQueries(nullptr, &uiContext);
    EXPECT_EQ(client.GetQueryCount(), 0u);
    EXPECT_EQ(timers.Count(), 0u);
}

TEST_F(RdcTest, ConfigurationFollowsPushesAndExitEndsEverything)
{
    ASSERT_TRUE(client.Init());
    EXPECT_EQ(client.GetLoadBalance(), 1);
    configuration.SetValue("Rdc", "loadbalance", Configuration::CConfigurationValue(3));
    EXPECT_EQ(client.GetLoadBalance(), 3);
    configuration.DeleteValue("Rdc", "loadbalance");
    EXPECT_EQ(client.GetLoadBalance(), 1);
    // No link was ever added, so there is no server to take the query.
    EXPECT_FALSE(Query("nobody", 1));
    EXPECT_EQ(links.GetClientCount(), 1u);
    client.Exit();
    EXPECT_EQ(links.GetClientCount(), 0u);
    configuration.SetValue("Rdc", "loadbalance", Configuration::CConfigurationValue(4));
    // The push registration ended with Exit, so the new value 4 does not arrive.
    EXPECT_EQ(client.GetLoadBalance(), 1);
    // Exit clears the initialised flag, which makes a second start possible.
    EXPECT_TRUE(client.Init());
}

} // namespace
} // namespace Zeq::Ng::Rdc
