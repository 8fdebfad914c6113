/*
 * Tests the wrapper's fallback chain with real queries to two local DNS servers and a web session
 * that records requests and lets the test answer them. A handler passed to Serve decides how both
 * servers reply; a name error from each drives a lookup down the whole chain. The listener keeps
 * each report, so tests can check the outcome, how often it was reported, and which servers were
 * asked over which transport.
 */
#include "framework/net/DnsWrapper.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

#include "framework/core/FrameworkLock.h"
#include "framework/net/DnsClientTestServer.h"
#include "framework/net/WebDns.h"
#include "util/LabelSettings.h"

namespace Dns {
namespace {

using namespace Zeq::Ng::Testing;
using namespace std::chrono_literals;

// Registers itself as the process's web session for as long as it lives, so the wrapper finds it
// through GetWebRequestSession. m_pResult is not reset after an answer, so WaitForRequest is good
// for one request per session object.
class CTestWebSession : public Zeq::Ng::IWebRequestSession
{
public:
    CTestWebSession() { Zeq::Ng::SetWebRequestSession(this); }
    ~CTestWebSession() override { Zeq::Ng::SetWebRequestSession(nullptr); }

    bool StartRequest(
        const std::string& sUrl, Zeq::IWebRequestText* pResult, void* pUser, uint32_t& uiRequest) override
    {
        std::lock_guard lock(m_mutex);
        // A refusal records nothing and will not call back, which leaves the wrapper to report the
        // failure itself.
        if (m_bRefuse)
            return false;
        m_urls.push_back(sUrl);
        m_pResult = pResult;
        m_pUser = pUser;
        uiRequest = 77;
        m_changed.notify_all();
        return true;
    }
    void ReleaseRequest(uint32_t uiRequest) override
    {
        std::lock_guard lock(m_mutex);
        m_released.push_back(uiRequest);
    }

    // Waits for the web request and answers it with the lines.
    void Answer(const std::vector<std::string>& lines)
    {
        // The lock is free again once the wait returns, so the wrapper is called without it and
        // could call ReleaseRequest. Completion makes the wrapper delete itself, so pResult is not
        // used after it.
        Zeq::IWebRequestText* pResult = WaitForRequest();
        if (pResult == nullptr)
            return; // the wait failed the test already
        for (const std::string& sLine : lines)
            pResult->OnReplyLine(m_pUser, 77, sLine);
        pResult->OnRequestComplete(m_pUser, 77);
    }
    Zeq::IWebRequestText* WaitForRequest()
    {
        std::unique_lock lock(m_mutex);
        EXPECT_TRUE(m_changed.wait_for(lock, 20s, [&] { return m_pResult != nullptr; }));
        return m_pResult;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bRefuse = false;
    std::vector<std::string> m_urls;
    std::vector<uint32_t> m_released;
    Zeq::IWebRequestText* m_pResult = nullptr;
    void* m_pUser = nullptr;
};

struct TOutcome
{
    bool bResolved;
    std::vector<std::string> results;
    std::string sErrorText;
};

// Tests pass the listener as the user pointer too, which lets each report check that the pointer
// came through unchanged.
class CListener : public IDnsWrapper
{
public:
    void OnResolved(_Private::CDnsWrapper*, void* pUser, const std::vector<std::string>& results) override
    {
        EXPECT_EQ(pUser, this);
        Add({true, results, {}});
    }
    void OnFailed(_Private::CDnsWrapper*, void* pUser, const std::string& sErrorText) override
    {
        EXPECT_EQ(pUser, this);
        Add({false, {}, sErrorText});
    }
    // Returns the first report. On time-out it gives an empty, unresolved outcome, but the test
    // has failed by then. A second report would go unnoticed here, which is what Count is for.
    TOutcome Wait()
    {
        std::unique_lock lock(m_mutex);
        EXPECT_TRUE(m_changed.wait_for(lock, 20s, [&] { return !m_outcomes.empty(); }));
        return m_outcomes.empty() ? TOutcome {} : m_outcomes.front();
    }
    size_t Count()
    {
        std::lock_guard lock(m_mutex);
        return m_outcomes.size();
    }

private:
    void Add(TOutcome outcome)
    {
        std::lock_guard lock(m_mutex);
        m_outcomes.push_back(std::move(outcome));
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<TOutcome> m_outcomes;
};

// The system's server on 127.0.0.42 and the public one on 127.0.0.43, both
// over UDP and TCP on one port, answering with the handler.
class DnsWrapperTest : public ::testing::Test
{
protected:
    // Both servers share a port because the transport settings hold one port for all servers. The
    // ASSERT leaves just this function, so tests wrap the call in ASSERT_NO_FATAL_FAILURE to stop
    // as well. Calling it again replaces the servers.
    void Serve(CDnsTestServer::THandler handler)
    {
        auto servers = StartTestServersOnOnePort({"127.0.0.42", "127.0.0.43"}, handler, true);
        ASSERT_EQ(servers.size(), 2u);
        m_pSystem = std::move(servers[0]);
        m_pPublic = std::move(servers[1]);
        Zeq::Ng::Dns::GetDnsService().SetSystemServers(std::vector<std::string> {"127.0.0.42"});
        Zeq::Ng::Dns::GetDnsService().SetTransportSettings({m_pSystem->GetPort(), 2000, 2000});
        SetPublicDnsServer("127.0.0.43");
    }
    // (server, over TCP) of every query asked, in order.
    std::vector<std::pair<std::string, bool>> Asked()
    {
        // Lists the system server's queries first, then the public one's, so order in time shows
        // within one server but not between the two.
        std::vector<std::pair<std::string, bool>> asked;
        for (const auto& received : m_pSystem->GetReceived())
            asked.emplace_back("system", received.bTcp);
        for (const auto& received : m_pPublic->GetReceived())
            asked.emplace_back("public", received.bTcp);
        return asked;
    }

    // Response code 3 is a proper reply that reports an error, so the chain moves on at once
    // without waiting for a time-out.
    static CBytes NameError(const CBytes& query) { return BuildTestAnswer(query, {}, 3); }

    std::unique_ptr<CDnsTestServer> m_pSystem;
    std::unique_ptr<CDnsTestServer> m_pPublic;
    CTestWebSession m_web;
    CListener m_listener;
    // Dangles as soon as the listener has had its report; it may be released only before that.
    _Private::CDnsWrapper* m_pWrapper = nullptr;
};

TEST_F(DnsWrapperTest, FirstAnswerEndsTheChain)
{
    ASSERT_NO_FATAL_FAILURE(
        Serve([](const CBytes& query) { return BuildTestAnswer(query, {ARecord("10.0.0.1")}); }));
    CreateDnsWrapper("a.test", 0, &m_listener, &m_listener, m_pWrapper);
    const TOutcome outcome = m_listener.Wait();
    EXPECT_TRUE(outcome.bResolved);
    EXPECT_EQ(outcome.results, std::vector<std::string> {"10.0.0.1"});
    // One question in all, so neither the public server nor TCP was tried after the first answer.
    EXPECT_EQ(Asked().size(), 1u);
    EXPECT_TRUE(m_web.m_urls.empty());
}

TEST_F(DnsWrapperTest, AddressQueryTriesFourDnsWaysThenTheWeb)
{
    ASSERT_NO_FATAL_FAILURE(Serve(NameError));
    CreateDnsWrapper("a.test", 0, &m_listener, &m_listener, m_pWrapper);
    // Keys are matched in either case, the name line is passed over for an address lookup, and
    // "bogus" is dropped because it is not an address.
    m_web.Answer({"ADDRESS=10.0.0.1", "NAME=host.test", "address=10.0.0.2", "ADDRESS=bogus"});
    const TOutcome outcome = m_listener.Wait();
    EXPECT_TRUE(outcome.bResolved);
    EXPECT_EQ(outcome.results, (std::vector<std::string> {"10.0.0.1", "10.0.0.2"}));
    // Grouped by server as Asked lists them. In time the chain goes system UDP, public UDP, system
    // TCP, public TCP.
    const std::vector<std::pair<std::string, bool>> expected {
        {"system", false}, {"system", true}, {"public", false}, {"public", true}};
    EXPECT_EQ(Asked(), expected);
    ASSERT_EQ(m_web.m_urls.size(), 1u);
    EXPECT_EQ(m_web.m_urls[0],
        Zeq::Ng::WebDns::BuildWebDnsUrl(
            Zeq::Ng::WebDns::GetWebDnsBase(Zeq::Ng::GetProductDomain()), "a.test"));
}

TEST_F(DnsWrapperTest, WebAnswerWithoutUsableLinesFails)
{
    ASSERT_NO_FATAL_FAILURE(Serve(NameError));
    CreateDnsWrapper("a.test", 0, &m_listener, &m_listener, m_pWrapper);
    // A name is of no use to an address lookup, so the request completes with nothing collected
    // and fails with an empty text.
    m_web.Answer({"NAME=host.test"});
    const TOutcome outcome = m_listener.Wait();
    EXPECT_FALSE(outcome.bResolved);
    EXPECT_EQ(outcome.sErrorText, "");
}

TEST_F(DnsWrapperTest, ReverseQueryTakesNameLinesFromTheWeb)
{
    ASSERT_NO_FATAL_FAILURE(Serve(NameError));
    // Type 2 is the reverse lookup: the same kind of web reply now yields the name and passes over
    // the address.
    CreateDnsWrapper("10.1.2.3", 2, &m_listener, &m_listener, m_pWrapper);
    m_web.Answer({"ADDRESS=10.0.0.1", "NAME=host.test"});
    EXPECT_EQ(m_listener.Wait().results, std::vector<std::string> {"host.test"});
}

TEST_F(DnsWrapperTest, TextQueryAsksTwiceOverTcpAndNeverTheWeb)
{
    ASSERT_NO_FATAL_FAILURE(Serve(NameError));
    CreateDnsWrapper("_q.a.test", 3, &m_listener, &m_listener, m_pWrapper);
    const TOutcome outcome = m_listener.Wait();
    EXPECT_FALSE(outcome.bResolved);
    // The text comes from the last DNS attempt, since no web request follows to replace it.
    EXPECT_EQ(outcome.sErrorText, "The dns server returned error code 3");
    const std::vector<std::pair<std::string, bool>> expected {{"system", true}, {"public", true}};
    EXPECT_EQ(Asked(), expected);
    EXPECT_TRUE(m_web.m_urls.empty());
}

// Covers both ways the web step can fail: a request that starts and then reports a failure, and
// one that the session refuses to start.
TEST_F(DnsWrapperTest, FailedOrRefusedWebRequestFailsOnce)
{
    ASSERT_NO_FATAL_FAILURE(Serve(NameError));
    CreateDnsWrapper("a.test", 0, &m_listener, &m_listener, m_pWrapper);
    m_web.WaitForRequest()->OnRequestFailed(m_web.m_pUser, 77, "Cannot connect");
    EXPECT_EQ(m_listener.Wait().sErrorText, "Cannot connect");

    CListener refused;
    m_web.m_bRefuse = true;
    CreateDnsWrapper("a.test", 0, &refused, &refused, m_pWrapper);
    EXPECT_FALSE(refused.Wait().bResolved);
    // Checks that the refusal is reported once, and not a second time as the wrapper ends.
    EXPECT_EQ(refused.Count(), 1u);
}

TEST_F(DnsWrapperTest, ReleaseEndsWithoutAReport)
{
    ASSERT_NO_FATAL_FAILURE(Serve(NameError));
    CreateDnsWrapper("a.test", 0, &m_listener, &m_listener, m_pWrapper);
    // Brings the wrapper to its web request, so that the release has to go to the web session with
    // id 77 and not to the DNS service. The test itself makes this session's reports, so none can
    // be in progress.
    m_web.WaitForRequest();
    ReleaseDnsWrapper(m_pWrapper);
    EXPECT_EQ(m_web.m_released, std::vector<uint32_t> {77});

    ASSERT_NO_FATAL_FAILURE(Serve([](const CBytes&) { return CBytes {}; }));
    {
        // Release needs that no report is in progress. DNS reports come with the framework lock
        // held, so holding it across both calls keeps them out, and this time the release cancels
        // a DNS query.
        Zeq::Ng::Synchronization::CFrameworkLock lock;
        CreateDnsWrapper("a.test", 0, &m_listener, &m_listener, m_pWrapper);
        ReleaseDnsWrapper(m_pWrapper);
    }
    // Covers both halves, as they share the listener: neither the web release nor the DNS one led
    // to a report.
    EXPECT_EQ(m_listener.Count(), 0u);
}

} // namespace
} // namespace Dns
