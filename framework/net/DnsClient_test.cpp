/*
 * Runs the DNS service against small test servers on loopback addresses and checks both what the
 * caller is told and what the servers received. Each test sets up servers with a handler that
 * builds the reply, points the service at their port through UseServers, starts a query and waits
 * for the recorded callback. The callbacks may come from another thread, so the recorder guards
 * its list with its own mutex. Servers must be running before UseServers, since their port is
 * taken from them.
 */
#include "framework/net/DnsClient.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

#include "framework/core/FrameworkLock.h"
#include "framework/net/DnsClientTestServer.h"

namespace Zeq::Ng::Dns {
namespace {

using namespace Zeq::Ng::Testing;
using namespace std::chrono_literals;

// One callback as it arrived. A result leaves the error text empty and the code 0; an error leaves
// the results empty.
struct TReport
{
    uint32_t uiQuery;
    void* pUser;
    bool bResult;
    std::vector<std::string> results;
    std::string sErrorText;
    int iCode;
    // Taken inside the callback, so a test that is slow to wake up does not distort the measured
    // time.
    std::chrono::steady_clock::time_point at;
};

// Keeps the reports in order of arrival; Wait hands them out one by one and leaves them in the
// list.
class CRecordingDns : public IDns
{
public:
    void OnDnsResult(uint32_t uiQuery, void* pUser, const std::vector<std::string>& results) override
    {
        // A result must be delivered by a thread that holds the framework lock.
        EXPECT_TRUE(Synchronization::CSynchronization::GetMutex().IsHeldByCurrentThread());
        Add({uiQuery, pUser, true, results, {}, 0, std::chrono::steady_clock::now()});
    }
    void OnDnsError(uint32_t uiQuery, void* pUser, const std::string& sErrorText, int iCode) override
    {
        Add({uiQuery, pUser, false, {}, sErrorText, iCode, std::chrono::steady_clock::now()});
    }
    // Waits for the next report.
    TReport Wait()
    {
        std::unique_lock lock(m_mutex);
        // The condition also holds for a report that came before the wait began. The limit turns a
        // missing report into a failed test instead of a hang.
        EXPECT_TRUE(m_changed.wait_for(lock, 20s, [&] { return m_reports.size() > m_uiTaken; }));
        // After a failed wait an empty report goes back, so the test goes on to its own checks
        // without reading past the list.
        return m_reports.size() > m_uiTaken ? m_reports[m_uiTaken++] : TReport {};
    }
    // Counts all reports so far, including those Wait has handed out.
    size_t Count()
    {
        std::lock_guard lock(m_mutex);
        return m_reports.size();
    }

private:
    void Add(TReport report)
    {
        std::lock_guard lock(m_mutex);
        m_reports.push_back(std::move(report));
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<TReport> m_reports;
    size_t m_uiTaken = 0;
};

// The intervals of the tests of the time-outs.
constexpr uint32_t kIntervalMs = 60;
// Long enough that an answering server is never taken for a silent one on a
// loaded machine.
constexpr uint32_t kPatientMs = 10000;

class DnsClientTest : public ::testing::Test
{
protected:
    // Points the client at loopback servers on one port.
    void UseServers(std::vector<std::string> servers, uint16_t uiPort, uint32_t uiIntervalMs = kPatientMs)
    {
        m_service.SetSystemServers(std::move(servers));
        // The TCP limit is twice the UDP interval: 60 ms between servers gives 120 ms for TCP.
        m_service.SetTransportSettings({uiPort, uiIntervalMs, uiIntervalMs * 2});
    }

    CDnsService m_service;
    CRecordingDns m_callback;
    // Only its address matters: it goes in as the user pointer and must come back unchanged.
    int m_iUser = 0;
};

TEST_F(DnsClientTest, AddressOverUdp)
{
    CDnsTestServer server("127.0.0.2", [](const CBytes& query) {
        // The alias record (type 5, CNAME) comes first and must not show up among the addresses.
        return BuildTestAnswer(query, {NameRecord(5, "b.test"), ARecord("10.0.0.1"), ARecord("10.0.0.2")});
    });
    UseServers({"127.0.0.2"}, server.GetPort());
    uint32_t uiQuery = 0;
    m_service.StartQuery(false, kQueryAddress, "a.test", &m_callback, &m_iUser, uiQuery);
    EXPECT_NE(uiQuery, 0u);
    const TReport report = m_callback.Wait();
    EXPECT_TRUE(report.bResult) << report.sErrorText;
    EXPECT_EQ(report.uiQuery, uiQuery);
    EXPECT_EQ(report.pUser, &m_iUser);
    EXPECT_EQ(report.results, (std::vector<std::string> {"10.0.0.1", "10.0.0.2"}));
    ASSERT_EQ(server.GetReceived().size(), 1u);
    EXPECT_FALSE(server.GetReceived()[0].bTcp);
}

TEST_F(DnsClientTest, ReverseLookupAsksForThePointerOfTheReverseName)
{
    // The name lies between the 12-byte header and the last four bytes, which hold type and class.
    // Length bytes within it are at most 63, below the lower-case letters, so toupper leaves them
    // as they are.
    CDnsTestServer server("127.0.0.2", [](CBytes query) {
        // The question's name comes back in capitals; it still matches.
        for (size_t i = 12; i < query.size() - 4; ++i)
            query[i] = static_cast<uint8_t>(toupper(query[i]));
        return BuildTestAnswer(query, {NameRecord(12, "host.example.test")});
    });
    // The system list is empty, so an answer can only come from the server named in the call.
    UseServers({}, server.GetPort());
    uint32_t uiQuery = 0;
    m_service.StartQueryAtServer(
        false, kQueryReverse, "10.1.2.3", "127.0.0.2", &m_callback, nullptr, uiQuery);
    const TReport report = m_callback.Wait();
    EXPECT_TRUE(report.bResult) << report.sErrorText;
    EXPECT_EQ(report.results, std::vector<std::string> {"host.example.test"});
    ASSERT_EQ(server.GetReceived().size(), 1u);
    const CBytes expectedQuestion = EncodeTestName("3.2.1.10.in-addr.arpa");
    const CBytes query = server.GetReceived()[0].query;
    EXPECT_EQ(CBytes(query.begin() + 12, query.end() - 4), expectedQuestion);
    // The type takes the fourth and third bytes from the end; its low byte is 12, the number of
    // PTR.
    EXPECT_EQ(query[query.size() - 3], 12);
}

TEST_F(DnsClientTest, UdpAsksEachSilentServerInTurnThenTimesOut)
{
    const auto silent = [](const CBytes&) { return CBytes {}; };
    // The settings hold a single port for all servers, so the three must share one.
    const auto servers = StartTestServersOnOnePort({"127.0.0.21", "127.0.0.22", "127.0.0.23"}, silent);
    // Fatal on purpose: the next line indexes the list.
    ASSERT_EQ(servers.size(), 3u);
    UseServers({"127.0.0.21", "127.0.0.22", "127.0.0.23"}, servers[0]->GetPort(), kIntervalMs);
    const auto start = std::chrono::steady_clock::now();
    uint32_t uiQuery = 0;
    m_service.StartQuery(false, kQueryAddress, "a.test", &m_callback, nullptr, uiQuery);
    const TReport report = m_callback.Wait();
    EXPECT_FALSE(report.bResult);
    EXPECT_EQ(report.sErrorText, "Timeout");
    // A time-out has no code of its own, and the caller sees -1.
    EXPECT_EQ(report.iCode, -1);
    // One datagram each, an interval apart, and the time-out one interval
    // after the last.
    for (size_t i = 0; i < servers.size(); ++i) {
        const auto received = servers[i]->GetReceived();
        ASSERT_EQ(received.size(), 1u) << i;
        // With 60 ms the queries are due at 0, 60 and 120 and the time-out at 180. Only lower
        // bounds are checked, so a loaded machine cannot break them by being late.
        EXPECT_GE(received[0].at - start, std::chrono::milliseconds(kIntervalMs * i) - 5ms) << i;
    }
    EXPECT_GE(report.at - start, std::chrono::milliseconds(kIntervalMs * 3));
}

TEST_F(DnsClientTest, AnswerWithAnotherIdIsIgnored)
{
    CDnsTestServer server("127.0.0.2", [](CBytes query) {
        // Flipping all bits of the first id byte makes the id differ whatever it was, 0x12
        // becoming 0xED. The reply must then be passed over until the interval runs out, hence the
        // short one.
        query[0] ^= 0xFF;
        return BuildTestAnswer(query, {ARecord("10.6.6.6")});
    });
    UseServers({"127.0.0.2"}, server.GetPort(), kIntervalMs);
    uint32_t uiQuery = 0;
    m_service.StartQuery(false, kQueryAddress, "a.test", &m_callback, nullptr, uiQuery);
    EXPECT_EQ(m_callback.Wait().sErrorText, "Timeout");
}

TEST_F(DnsClientTest, TruncatedUdpAnswerIsAskedAgainOverTcp)
{
    CDnsTestServer server(
        "127.0.0.2",
        [](const CBytes& query) {
            CBytes answer = BuildTestAnswer(query, {ARecord("10.0.0.1")});
            if (answer.size() > 2)
                answer[2] |= 0x02;
            return answer;
        },
        true);
    UseServers({"127.0.0.2"}, server.GetPort());
    uint32_t uiQuery = 0;
    m_service.StartQuery(false, kQueryAddress, "a.test", &m_callback, nullptr, uiQuery);
    const TReport report = m_callback.Wait();
    const auto received = server.GetReceived();
    // The same server must see the question twice, first as a datagram and then over TCP.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_FALSE(received[0].bTcp);
    EXPECT_TRUE(received[1].bTcp);
    // The TCP answer carries the same flag; it is read all the same.
    EXPECT_TRUE(report.bResult) << report.sErrorText;
}

TEST_F(DnsClientTest, TcpMovesPastARefusingServerAndReassemblesASplitAnswer)
{
    CDnsTestServer answering(
        "127.0.0.32",
        [](const CBytes& query) {
            return BuildTestAnswer(query, {TxtRecord({"v=1", "x"})});
        },
        true);
    // Small pieces make the client join several reads before the answer is complete.
    answering.SetTcpPieceSize(3);
    // Nothing listens for TCP on the first server.
    UseServers({"127.0.0.31", "127.0.0.32"}, answering.GetPort());
    uint32_t uiQuery = 0;
    // The first argument is false as in the UDP tests, yet the server must see TCP: text queries
    // are expected to go that way from the start.
    m_service.StartQuery(false, kQueryText, "_config.a.test", &m_callback, nullptr, uiQuery);
    const TReport report = m_callback.Wait();
    EXPECT_TRUE(report.bResult) << report.sErrorText;
    EXPECT_EQ(report.results, (std::vector<std::string> {"v=1", "x"}));
    ASSERT_EQ(answering.GetReceived().size(), 1u);
    EXPECT_TRUE(answering.GetReceived()[0].bTcp);
}

TEST_F(DnsClientTest, TcpFailures)
{
    // Lives through all the cases, and its port also serves for the addresses on which nothing
    // listens.
    CDnsTestServer silent(
        "127.0.0.33", [](const CBytes&) { return CBytes {}; }, true);
    struct TCase
    {
        std::vector<std::string> servers;
        const char* pszText;
    };
    // The first server accepts and stays silent, which ends the query after 120 ms. The next two
    // refuse the connection and are passed over until the list is used up. The last case has
    // nobody to ask.
    const TCase cases[] = {
        {{"127.0.0.33"}, "DNS timeout"},
        {{"127.0.0.34", "127.0.0.35"}, "No response received"},
        {{}, "No dns servers found"},
    };
    for (const TCase& c : cases) {
        UseServers(c.servers, silent.GetPort(), kIntervalMs);
        uint32_t uiQuery = 0;
        // Here true asks for TCP from the start, although this is an address query.
        m_service.StartQuery(true, kQueryAddress, "a.test", &m_callback, nullptr, uiQuery);
        const TReport report = m_callback.Wait();
        EXPECT_FALSE(report.bResult);
        EXPECT_EQ(report.sErrorText, c.pszText);
    }
}

TEST_F(DnsClientTest, AnswersThatAreNoUsableAnswer)
{
    struct TCase
    {
        std::function<CBytes(const CBytes&)> handler;
        const char* pszText;
    };
    // All three replies carry the right id and come from the server that was asked, so the
    // transport accepts them; the errors arise when the content is read. They are an error code in
    // the reply, an alias without any address, and a question that differs from ours.
    const TCase cases[] = {
        {[](const CBytes& query) { return BuildTestAnswer(query, {}, 3); },
            "The dns server returned error code 3"},
        {[](const CBytes& query) { return BuildTestAnswer(query, {NameRecord(5, "b.test")}); },
            "Result could not be decoded"},
        {[](CBytes query) {
             // Byte 12 is the length of the first label, so 13 is its first letter.
             query[13] = 'z'; // a.test becomes z.test
             return BuildTestAnswer(query, {ARecord("10.0.0.1")});
         },
            "Udp answer received that is not an answer to our question"},
    };
    for (const TCase& c : cases) {
        // A new server for each case may get another port, so the service is pointed at it again.
        CDnsTestServer server("127.0.0.2", c.handler);
        UseServers({"127.0.0.2"}, server.GetPort());
        uint32_t uiQuery = 0;
        m_service.StartQuery(false, kQueryAddress, "a.test", &m_callback, nullptr, uiQuery);
        EXPECT_EQ(m_callback.Wait().sErrorText, c.pszText);
    }
}

TEST_F(DnsClientTest, LocalhostAnswersWithoutAsking)
{
    CDnsTestServer server("127.0.0.2", [](const CBytes&) { return CBytes {}; });
    UseServers({"127.0.0.2"}, server.GetPort());
    uint32_t uiQuery = 0;
    // The mixed case shows that the name is matched without regard to case.
    m_service.StartQuery(false, kQueryAddress, "LocalHost", &m_callback, nullptr, uiQuery);
    const TReport report = m_callback.Wait();
    EXPECT_EQ(report.results, std::vector<std::string> {"127.0.0.1"});
    EXPECT_TRUE(server.GetReceived().empty());
}

TEST_F(DnsClientTest, CancelBeforeTheReportSilencesItAndAfterItDoesNothing)
{
    CDnsTestServer server(
        "127.0.0.2", [](const CBytes& query) { return BuildTestAnswer(query, {ARecord("10.0.0.1")}); });
    UseServers({"127.0.0.2"}, server.GetPort());
    uint32_t uiCancelled = 0;
    {
        // Holding the lock over both calls keeps the report from slipping in between them, since
        // it is delivered under the same lock.
        Synchronization::CFrameworkLock lock;
        m_service.StartQuery(false, kQueryAddress, "a.test", &m_callback, nullptr, uiCancelled);
        m_service.CancelQuery(uiCancelled);
    }
    uint32_t uiQuery = 0;
    m_service.StartQuery(false, kQueryAddress, "a.test", &m_callback, nullptr, uiQuery);
    const TReport report = m_callback.Wait();
    // If the cancelled query had still reported, its number could turn up here instead.
    EXPECT_EQ(report.uiQuery, uiQuery);
    m_service.CancelQuery(uiQuery);
    m_service.CancelQuery(uiCancelled);
    // One report in all, although two queries were started and both were cancelled at some point.
    EXPECT_EQ(m_callback.Count(), 1u);
}

} // namespace
} // namespace Zeq::Ng::Dns
