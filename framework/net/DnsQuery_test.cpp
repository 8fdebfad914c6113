/*
 * Drives a CDnsQuery against the scripted DNS library and, for web queries, a local HTTP server.
 * The fixture starts the resolver with a lock; a test sets answers, queues queries and then stops
 * the resolver, which finishes the queued work before the reports are read. Reports are checked in
 * the order of the queries, and the library's log shows what was asked on the way. Tests that need
 * a query in progress hold the library and release it before they stop the resolver.
 */
#include "framework/net/DnsQuery.h"

#include <gtest/gtest.h>
#include <chrono>
#include <mutex>
#include <thread>

#include "framework/net/DnsQueryTestLibrary.h"
#include "platform/TestThreads.h"
#include "platform/web/TestHttpServer.h"

namespace Zeq::Ng::DnsOld {
namespace {

using namespace Zeq::Ng::Testing;
using namespace Zeq::Ng::DnsApi;

// One callback of either kind, told apart by bFound: a failure leaves the three lists empty, a
// result leaves the error text empty and the code 0.
struct TDnsQueryReport
{
    uint32_t uiUser;
    bool bFound;
    CStringList addresses, names, texts;
    std::string sErrorText;
    uint32_t uiErrorCode;
};

// Both callbacks go into one vector, so the order between failures and results is kept. The mutex
// is needed because reports arrive on the worker while the test may be reading.
class CRecordingListener : public IDnsQuery
{
public:
    void OnDnsQueryFailed(uint32_t uiUser, const std::string& sErrorText, uint32_t uiErrorCode) override
    {
        Add({uiUser, false, {}, {}, {}, sErrorText, uiErrorCode});
    }
    void OnDnsQueryResult(uint32_t uiUser, const CStringList& addresses, const CStringList& names,
        const CStringList& texts) override
    {
        Add({uiUser, true, addresses, names, texts, {}, 0});
    }
    // Copies the reports and leaves them stored, so a later call returns them again together with
    // newer ones.
    std::vector<TDnsQueryReport> Take()
    {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }

private:
    void Add(TDnsQueryReport report)
    {
        std::lock_guard lock(m_mutex);
        m_reports.push_back(std::move(report));
    }
    std::mutex m_mutex;
    std::vector<TDnsQueryReport> m_reports;
};

// Gives an address in the form the library log keeps its servers in, so that the two compare
// directly.
uint32_t Ip(const char* pszText)
{
    uint32_t uiAddress = 0;
    ParseDottedIPv4(pszText, uiAddress);
    return uiAddress;
}

// Member order matters: the library is built before the resolver and destroyed after it. TearDown
// stops the resolver again after tests that already did, so Stop has to accept a second call.
class DnsQueryTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_resolver.Start(&m_lock)); }
    void TearDown() override { m_resolver.Stop(); }

    // Runs the queued requests and stops the worker.
    std::vector<TDnsQueryReport> Finish(CRecordingListener& listener)
    {
        // The stop comes first: read earlier, the list could lack reports the worker has yet to
        // make.
        m_resolver.Stop();
        return listener.Take();
    }

    CDnsQueryTestLibrary m_library;
    Platform::CRecursiveMutex m_lock;
    CDnsQuery m_resolver;
    CRecordingListener m_listener;
};

TEST_F(DnsQueryTest, DottedAddressAsksForThePointerOfItsReverseName)
{
    m_library.SetAnswer(
        "3.2.1.10.in-addr.arpa", {0, {CDnsQueryTestLibrary::Named(DNS_TYPE_PTR, "host.test")}});
    ASSERT_TRUE(m_resolver.QueryWithOptions("10.1.2.3", CDnsQuery::kTypeAddress, 0x40, &m_listener, 7));
    const auto reports = Finish(m_listener);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].bFound);
    EXPECT_EQ(reports[0].uiUser, 7u);
    EXPECT_EQ(reports[0].names, CStringList {"host.test"});
    const auto asked = m_library.GetAsked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].uiType, DNS_TYPE_PTR);
    // The caller's option 0x40 must survive next to the flag the resolver adds itself.
    EXPECT_EQ(asked[0].uiOptions, 0x40u | DNS_QUERY_NO_LOCAL_NAME);
}

TEST_F(DnsQueryTest, AnswersFillTheListsByRecordType)
{
    m_library.SetAnswer("a.test",
        {0,
            {CDnsQueryTestLibrary::Named(DNS_TYPE_CNAME, "b.test"), CDnsQueryTestLibrary::A("10.0.0.1"),
                CDnsQueryTestLibrary::A("10.0.0.9", EDnsSection::Additional),
                CDnsQueryTestLibrary::Named(DNS_TYPE_MX, "mx.test")}});
    m_library.SetAnswer("t.test", {0, {CDnsQueryTestLibrary::Txt({"x", "y"})}});
    // A text record without strings succeeds with status 0 but yields nothing, so it must be
    // reported as a failure with code 0.
    m_library.SetAnswer("empty.test", {0, {CDnsQueryTestLibrary::Txt({})}});
    ASSERT_TRUE(m_resolver.Query("a.test", CDnsQuery::kTypeAddress, &m_listener, 1));
    ASSERT_TRUE(m_resolver.Query("t.test", CDnsQuery::kTypeText, &m_listener, 2));
    ASSERT_TRUE(m_resolver.Query("empty.test", CDnsQuery::kTypeText, &m_listener, 3));
    ASSERT_TRUE(m_resolver.Query("none.test", CDnsQuery::kTypeAddress, &m_listener, 4));
    const auto reports = Finish(m_listener);
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0].uiUser, 1u);
    EXPECT_EQ(reports[0].addresses, CStringList {"10.0.0.1"});
    EXPECT_EQ(reports[0].names, CStringList {"b.test"});
    EXPECT_EQ(reports[1].texts, (CStringList {"x", "y"}));
    EXPECT_FALSE(reports[2].bFound);
    EXPECT_EQ(reports[2].sErrorText, "{empty.test}The dns returned no address, cname or text");
    EXPECT_EQ(reports[2].uiErrorCode, 0u);
    EXPECT_FALSE(reports[3].bFound);
    EXPECT_EQ(reports[3].sErrorText, "{none.test}QueryDns returned status {9003}{DNS name does not exist.}");
    EXPECT_EQ(reports[3].uiErrorCode, DNS_ERROR_RCODE_NAME_ERROR);
    // Each request led to one library query here, so index 1 is the one for t.test.
    EXPECT_EQ(m_library.GetAsked()[1].uiType, DNS_TYPE_TXT);
}

TEST_F(DnsQueryTest, ServerGivenAsAddressOrName)
{
    // Set without a server, these answers also serve queries aimed at a particular server.
    m_library.SetAnswer("ns.test", {0, {CDnsQueryTestLibrary::A("10.9.9.9")}});
    m_library.SetAnswer("a.test", {0, {CDnsQueryTestLibrary::A("10.0.0.1")}});
    ASSERT_TRUE(m_resolver.QueryAtServer("a.test", "10.8.8.8", CDnsQuery::kTypeAddress, &m_listener, 1));
    ASSERT_TRUE(m_resolver.QueryAtServer("a.test", "ns.test", CDnsQuery::kTypeAddress, &m_listener, 2));
    ASSERT_TRUE(m_resolver.QueryAtServer("a.test", "nowhere.test", CDnsQuery::kTypeAddress, &m_listener, 3));
    const auto reports = Finish(m_listener);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_TRUE(reports[0].bFound);
    EXPECT_TRUE(reports[1].bFound);
    EXPECT_FALSE(reports[2].bFound);
    // The failure of the server's own lookup is nested in the message for the name asked.
    EXPECT_EQ(reports[2].sErrorText,
        "{a.test}The address of remote dns server nowhere.test could not be resolved "
        "({nowhere.test}QueryDns returned status {9003}{DNS name does not exist.})");
    const auto asked = m_library.GetAsked();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].servers, std::vector<uint32_t> {Ip("10.8.8.8")});
    EXPECT_EQ(asked[1].sName, "ns.test");
    EXPECT_TRUE(asked[1].servers.empty());
    EXPECT_EQ(asked[2].servers, std::vector<uint32_t> {Ip("10.9.9.9")});
}

TEST_F(DnsQueryTest, CancelDropsQueuedAndRunningReportsOfThatListenerOnly)
{
    // Lives in the test body, so the resolver must be stopped before the test ends and takes it
    // away.
    CRecordingListener other;
    m_library.SetAnswer("a.test", {0, {CDnsQueryTestLibrary::A("10.0.0.1")}});
    m_library.Hold();
    ASSERT_TRUE(m_resolver.Query("a.test", CDnsQuery::kTypeAddress, &m_listener, 1));
    // Makes sure that request 1 is already running, not just queued, when the cancel comes;
    // requests 2 and 3 then queue up behind it.
    m_library.WaitForQueries(1);
    ASSERT_TRUE(m_resolver.Query("a.test", CDnsQuery::kTypeAddress, &m_listener, 2));
    ASSERT_TRUE(m_resolver.Query("a.test", CDnsQuery::kTypeAddress, &other, 3));
    m_resolver.Cancel(&m_listener);
    // Made after the cancel, so this one must still be reported.
    ASSERT_TRUE(m_resolver.Query("a.test", CDnsQuery::kTypeAddress, &m_listener, 4));
    // Must precede the stop: a held query does not return, and the worker could not end.
    m_library.Release();
    m_resolver.Stop();
    const auto reports = m_listener.Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].uiUser, 4u);
    ASSERT_EQ(other.Take().size(), 1u);
}

TEST_F(DnsQueryTest, QueriesAreRefusedWhileNoWorkerRuns)
{
    m_resolver.Stop();
    EXPECT_FALSE(m_resolver.Query("a.test", CDnsQuery::kTypeAddress, &m_listener, 1));
    EXPECT_EQ(m_resolver.GetErrorText(), "The class is not inited");
    CDnsQuery withoutLock;
    // Starting without a lock succeeds, yet queries are refused afterwards.
    EXPECT_TRUE(withoutLock.Start(nullptr));
    EXPECT_FALSE(withoutLock.Query("a.test", CDnsQuery::kTypeAddress, &m_listener, 1));
    EXPECT_TRUE(m_listener.Take().empty());
}

// The worker runs only while there is something to ask: it starts with a
// query, ends after its idle time, and the next query starts it again.
TEST_F(DnsQueryTest, TheWorkerStartsWithAQueryAndEndsWhenIdle)
{
    // The fixture's resolver uses the same thread name, so it is stopped to keep it out of the
    // counts.
    m_resolver.Stop();
    // An idle time of 20 ms keeps the wait for the worker's end short.
    CDnsQuery resolver(20);
    ASSERT_TRUE(resolver.Start(&m_lock));
    EXPECT_EQ(Platform::CountThreadsNamed("DnsQuery"), 0);
    m_library.SetAnswer("a.test", {0, {CDnsQueryTestLibrary::A("10.0.0.1")}});
    // Held, the query keeps the worker alive while it is counted; otherwise it could have gone
    // idle and ended before that.
    m_library.Hold();
    ASSERT_TRUE(resolver.Query("a.test", CDnsQuery::kTypeAddress, &m_listener, 1));
    m_library.WaitForQueries(1);
    EXPECT_EQ(Platform::CountThreadsNamed("DnsQuery"), 1);
    m_library.Release();
    // Polls for at most 500 times 10 ms, about five seconds, so a slow machine does not fail the
    // test.
    for (int i = 0; i < 500 && Platform::CountThreadsNamed("DnsQuery") > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Platform::CountThreadsNamed("DnsQuery"), 0);
    ASSERT_TRUE(resolver.Query("a.test", CDnsQuery::kTypeAddress, &m_listener, 2));
    resolver.Stop();
    const auto reports = m_listener.Take();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].uiUser, 1u);
    EXPECT_EQ(reports[1].uiUser, 2u);
    EXPECT_TRUE(reports[1].bFound);
    EXPECT_FALSE(resolver.Query("a.test", CDnsQuery::kTypeAddress, &m_listener, 3));
}

TEST_F(DnsQueryTest, WebQueriesReadEveryKindOfLine)
{
    Platform::Testing::CTestHttpServer server("127.0.0.11");
    const std::string sUrl = server.GetHost() + "/dnsserver.aspx";
    server.SetAnswer(200, "ADDRESS=10.0.0.1\r\nCNAME=alias.test\r\nNAME=host.test\r\nTEXT=t\r\n");
    ASSERT_TRUE(m_resolver.QueryWeb("a.test", sUrl, CDnsQuery::kTypeAddress, &m_listener, 1));
    // Stopping lets the request finish with this answer before the server is given the next one;
    // the resolver is then started again.
    m_resolver.Stop();
    // The HTTP status is 200, but the error lines in the body must make it a failure, with the
    // server's message passed on unchanged.
    server.SetAnswer(200, "ERRORCODE=9003\r\nERRORMESSAGE=no such name\r\n");
    ASSERT_TRUE(m_resolver.Start(&m_lock));
    ASSERT_TRUE(m_resolver.QueryWeb("a.test", sUrl, CDnsQuery::kTypeAddress, &m_listener, 2));
    m_resolver.Stop();
    server.SetAnswer(404, "");
    ASSERT_TRUE(m_resolver.Start(&m_lock));
    ASSERT_TRUE(m_resolver.QueryWeb("a.test", sUrl, CDnsQuery::kTypeAddress, &m_listener, 3));
    ASSERT_TRUE(m_resolver.QueryWeb("a.test", "", CDnsQuery::kTypeAddress, &m_listener, 4));
    const auto reports = Finish(m_listener);
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0].addresses, CStringList {"10.0.0.1"});
    // CNAME and NAME lines both end up in the names, in line order.
    EXPECT_EQ(reports[0].names, (CStringList {"alias.test", "host.test"}));
    EXPECT_EQ(reports[0].texts, CStringList {"t"});
    EXPECT_EQ(reports[1].sErrorText, "no such name");
    EXPECT_EQ(reports[1].uiErrorCode, 9003u);
    EXPECT_EQ(reports[2].sErrorText, "{a.test}QueryInfoStatusCode returned http error code 404");
    EXPECT_EQ(reports[2].uiErrorCode, 404u);
    EXPECT_EQ(reports[3].sErrorText, "{a.test}No http dns server specified");
    // The name asked for travels in the dnsrequest parameter of the URL.
    EXPECT_EQ(server.GetRequestLines()[0], "GET /dnsserver.aspx?dnsrequest=a.test HTTP/1.1");
}

} // namespace
} // namespace Zeq::Ng::DnsOld
