#include "framework/net/DnsResolver.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include "framework/core/FrameworkLock.h"
#include "framework/net/DnsQueryTestLibrary.h"
#include "framework/net/WebDns.h"
#include "platform/TestThreads.h"
#include "platform/WinError.h"
#include "platform/web/TestHttpServer.h"

namespace {

using namespace Zeq::Ng::Testing;
using namespace Zeq::Ng::DnsApi;
using namespace std::chrono_literals;

// The value goes unchanged into sin_addr.s_addr, so it is in network byte order. The parser's
// verdict is not looked at, so callers pass well-formed dotted text.
uint32_t DnsResolverIp(const char* pszText)
{
    uint32_t uiAddress = 0;
    ParseDottedIPv4(pszText, uiAddress);
    return uiAddress;
}

// The port is stored in network order and needs ntohs: without it 5060 (0x13C4) would read as
// 50195 (0xC413) on a little-endian machine.
std::string Text(const sockaddr_in& address)
{
    return FormatIPv4(address.sin_addr.s_addr) + ":" + std::to_string(ntohs(address.sin_port));
}

// Keeps the order of the input, so comparisons also check the order in which the resolver lists
// addresses and ports.
std::vector<std::string> Texts(const std::vector<sockaddr_in>& addresses)
{
    std::vector<std::string> texts;
    for (const sockaddr_in& address : addresses)
        texts.push_back(Text(address));
    return texts;
}

// Holds copies of the callback's arguments, so nothing here points into the resolver after the
// callback returns.
struct TResult
{
    std::string sName;
    int iFailed;
    std::string sAddress;
};

class DnsResolverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The override must be in place before a test can fall back to the web. The empty default
        // body holds no address, so an unplanned fallback finds none there.
        Zeq::Ng::WebDns::SetWebDnsBaseOverride(m_web.GetHost() + "/dnsserver.aspx");
        m_web.SetAnswer(200, "");
    }
    void TearDown() override
    {
        // m_mutex, m_changed and m_results are declared after m_resolver and so are destroyed
        // before it. Stopping here keeps a late report from reaching them.
        m_resolver.Stop();
        Zeq::Ng::WebDns::SetWebDnsBaseOverride("");
    }

    // Runs with the framework lock held and takes m_mutex inside it. WaitForResults takes m_mutex
    // alone, so the two locks are not taken in opposite orders.
    static void OnResult(void* pContext, const char* pszName, int iFailed, const sockaddr_in& address)
    {
        EXPECT_TRUE(Zeq::Ng::Synchronization::CSynchronization::GetMutex().IsHeldByCurrentThread());
        auto* pTest = static_cast<DnsResolverTest*>(pContext);
        std::lock_guard lock(pTest->m_mutex);
        pTest->m_results.push_back({pszName, iFailed, Text(address)});
        pTest->m_changed.notify_all();
    }
    // Counts from the start of the test, not from the last call: after one result, waiting for
    // three more means passing 4. On time-out it fails the test but still returns what has come,
    // so callers check the size before they index.
    std::vector<TResult> WaitForResults(size_t uiCount)
    {
        std::unique_lock lock(m_mutex);
        EXPECT_TRUE(m_changed.wait_for(lock, 20s, [&] { return m_results.size() >= uiCount; }));
        return m_results;
    }

    // The alias record comes first and the addresses follow. The port mode test relies on this
    // when it erases the first record to get an answer without an alias.
    static CDnsQueryTestLibrary::TAnswer Aliased(
        const std::string& sTarget, std::vector<const char*> addresses)
    {
        CDnsQueryTestLibrary::TAnswer answer;
        answer.records.push_back(CDnsQueryTestLibrary::Named(DNS_TYPE_CNAME, sTarget));
        for (const char* pszAddress : addresses)
            answer.records.push_back(CDnsQueryTestLibrary::A(pszAddress));
        return answer;
    }

    CDnsQueryTestLibrary m_library;
    Zeq::Platform::Testing::CTestHttpServer m_web {"127.0.0.51"};
    CDnsResolver m_resolver;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<TResult> m_results;
};

// The second label of the alias can carry ports. Mode 0 uses the caller's port and ignores the
// label, mode 1 adds the "po" numbers to the caller's port, and mode 2 takes the "p" numbers as
// the ports themselves. QueryAddresses returns true even where the list comes out empty, so the
// list has to be checked as well.
TEST_F(DnsResolverTest, PortModesFromTheAliasLabel)
{
    ASSERT_TRUE(m_resolver.Start("Example.Test", nullptr, nullptr));
    struct TCase
    {
        const char* pszTarget; // nullptr: no alias
        uint32_t uiMode;
        uint32_t uiPort;
        std::vector<std::string> expected;
    };
    // With port 5060, "po0po1" gives 5060+0 and 5060+1 for each address, so two addresses make
    // four entries, grouped by address. In mode 2 the caller's 1 is replaced by 5060 and 5062.
    // Mode 3 yields nothing, and so does an alias whose first label is not the service "sip".
    // Without an alias, mode 1 falls back to the plain port and mode 2 to port 0.
    const TCase cases[] = {
        {"sip.po0po1.example.test", 1, 5060,
            {"10.0.0.1:5060", "10.0.0.1:5061", "10.0.0.2:5060", "10.0.0.2:5061"}},
        {"sip.p5060p5062.example.test", 2, 1,
            {"10.0.0.1:5060", "10.0.0.1:5062", "10.0.0.2:5060", "10.0.0.2:5062"}},
        {"sip.p5060p5062.example.test", 0, 443, {"10.0.0.1:443", "10.0.0.2:443"}},
        {"sip.p5060p5062.example.test", 3, 443, {}},
        {"other.p5060.example.test", 2, 1, {}},
        {nullptr, 1, 5060, {"10.0.0.1:5060", "10.0.0.2:5060"}},
        {nullptr, 2, 5060, {"10.0.0.1:0", "10.0.0.2:0"}},
    };
    for (const TCase& c : cases) {
        CDnsQueryTestLibrary::TAnswer answer
            = Aliased(c.pszTarget ? c.pszTarget : "", {"10.0.0.1", "10.0.0.2"});
        // Aliased was given an empty target here; its record has to go, or the answer would still
        // contain an alias.
        if (!c.pszTarget)
            answer.records.erase(answer.records.begin());
        m_library.SetAnswer("sip.example.test", answer);
        std::vector<sockaddr_in> addresses;
        EXPECT_TRUE(m_resolver.QueryAddresses(
            "sip.example.test", "sip", c.uiMode, c.uiPort, false, false, addresses));
        EXPECT_EQ(Texts(addresses), c.expected)
            << (c.pszTarget ? c.pszTarget : "no alias") << " mode " << c.uiMode;
    }
    // The helpers count and index the entries of one label. Indexes start at 0, so index 1 of
    // "po0po2" is 2, and index 2 of a list of two is past the end and gives 0. A label without a
    // known prefix counts as 0 ports.
    EXPECT_EQ(CDnsResolver::CountPorts("po0po2"), 2u);
    EXPECT_EQ(CDnsResolver::CountPorts("p5060p5062"), 2u);
    EXPECT_EQ(CDnsResolver::CountPorts("x5060"), 0u);
    EXPECT_EQ(CDnsResolver::PortFromPoList("po0po2", 1), 2u);
    EXPECT_EQ(CDnsResolver::PortFromPList("p5060p5062", 2), 0u);
}

TEST_F(DnsResolverTest, TheQuestionOfAnAnswerIsNoAddress)
{
    ASSERT_TRUE(m_resolver.Start("Example.Test", nullptr, nullptr));
    // As the system's library lists an answer: its question (type A, no
    // address) first. Taken for an address, 0.0.0.0 would be picked at random.
    CDnsQueryTestLibrary::TAnswer answer;
    // Both records have type A, so the type alone cannot tell the question from the address; the
    // section has to.
    TDnsRecord question;
    question.eSection = EDnsSection::Question;
    question.uiType = DNS_TYPE_A;
    question.sOwner = "sip.example.test";
    answer.records = {question, CDnsQueryTestLibrary::A("10.0.0.1")};
    m_library.SetAnswer("sip.example.test", answer);
    std::vector<sockaddr_in> addresses;
    EXPECT_TRUE(m_resolver.QueryAddresses("sip.example.test", "sip", 0, 5060, false, false, addresses));
    EXPECT_EQ(Texts(addresses), std::vector<std::string> {"10.0.0.1:5060"});
}

TEST_F(DnsResolverTest, FallbackOrder)
{
    struct TCase
    {
        const char* pszWhat;
        uint32_t uiSystemStatus;
        bool bRequireAlias;
        bool bServiceServerAnswers;
        const char* pszWebBody;
        std::vector<std::string> asked;
        std::string sExpected;
    };
    const TCase cases[] = {
        {"time-out goes straight to the web", Zeq::Platform::ERROR_TIMEOUT, false, true,
            "ADDRESS=10.0.0.7\r\n", {"sip.example.test"}, "10.0.0.7:5060"},
        {"name error asks the service's server", DNS_ERROR_RCODE_NAME_ERROR, false, true, "",
            {"sip.example.test", "ns.example.test", "sip.example.test@10.9.9.9"}, "10.0.0.8:5060"},
        {"answer without the required alias asks the service's server", 0, true, true, "",
            {"sip.example.test", "ns.example.test", "sip.example.test@10.9.9.9"}, "10.0.0.8:5060"},
        {"answer without alias is taken when none is required", 0, false, true, "", {"sip.example.test"},
            "10.0.0.1:5060"},
        {"service's server fails: web", DNS_ERROR_RCODE_NAME_ERROR, false, false, "address=10.0.0.7\r\n",
            {"sip.example.test", "ns.example.test", "sip.example.test@10.9.9.9"}, "10.0.0.7:5060"},
        {"web without addresses: system lookup", DNS_ERROR_RCODE_NAME_ERROR, false, false, "NAME=x.test\r\n",
            {"sip.example.test", "ns.example.test", "sip.example.test@10.9.9.9"}, "10.0.0.99:5060"},
    };
    for (const TCase& c : cases) {
        // A new library and resolver for each case, so that the questions recorded and anything
        // the resolver keeps do not carry over from the case before.
        CDnsQueryTestLibrary library;
        library.SetAnswer("sip.example.test", {c.uiSystemStatus, {CDnsQueryTestLibrary::A("10.0.0.1")}});
        library.SetAnswer("ns.example.test", {0, {CDnsQueryTestLibrary::A("10.9.9.9")}});
        if (c.bServiceServerAnswers)
            library.SetAnswer("sip.example.test", {0, {CDnsQueryTestLibrary::A("10.0.0.8")}}, DnsResolverIp("10.9.9.9"));
        else
            library.SetAnswer("sip.example.test", {DNS_ERROR_RCODE_SERVER_FAILURE, {}}, DnsResolverIp("10.9.9.9"));
        library.SetAddress("sip.example.test", DnsResolverIp("10.0.0.99"));
        m_web.SetAnswer(200, c.pszWebBody);
        CDnsResolver resolver;
        ASSERT_TRUE(resolver.Start("example.test", nullptr, nullptr));
        sockaddr_in address {};
        // "SIP" is asked for as "sip.example.test": the name is put in lower case and the domain
        // from Start is added.
        EXPECT_TRUE(resolver.Resolve("SIP", 0, 5060, address, false, c.bRequireAlias)) << c.pszWhat;
        EXPECT_EQ(Text(address), c.sExpected) << c.pszWhat;
        std::vector<std::string> asked;
        // A query sent to a chosen server is written as "name@server", which tells the two
        // questions for the same name apart.
        for (const auto& query : library.GetAsked())
            asked.push_back(query.sName + (query.servers.empty() ? "" : "@" + FormatIPv4(query.servers[0])));
        EXPECT_EQ(asked, c.asked) << c.pszWhat;
        resolver.Stop();
    }
}

// An address read before an error line still counts: the second case succeeds and reports code 5
// as well. With no record the call fails with the reply's own code, and on an HTTP error the body
// is ignored and the HTTP status becomes the code.
TEST_F(DnsResolverTest, WebDnsRecordsAndErrors)
{
    struct TCase
    {
        uint32_t uiStatus;
        const char* pszBody;
        bool bMade;
        std::vector<uint16_t> types;
        uint32_t uiErrorCode;
        const char* pszErrorMessage;
    };
    const TCase cases[] = {
        {200, "ADDRESS=10.0.0.1\r\nNAME=host.test\r\n", true, {DNS_TYPE_A, DNS_TYPE_CNAME}, 0, ""},
        {200, "ADDRESS=10.0.0.1\r\nERRORCODE=5\r\nERRORMESSAGE=late\r\n", true, {DNS_TYPE_A}, 5, "late"},
        {200, "ERRORCODE=9003\r\nERRORMESSAGE=no such name\r\n", false, {}, 9003, "no such name"},
        {404, "ADDRESS=10.0.0.1\r\n", false, {}, 404, "QueryInfoStatusCode returned a http error"},
    };
    const std::string sBase = m_web.GetHost() + "/dnsserver.aspx";
    for (const TCase& c : cases) {
        m_web.SetAnswer(c.uiStatus, c.pszBody);
        CDnsRecordList records;
        // Starts from values no case expects, so the test notices if a success leaves the outputs
        // untouched instead of setting 0 and an empty text.
        uint32_t uiErrorCode = 1;
        std::string sErrorMessage = "x";
        EXPECT_EQ(CDnsResolver::QueryWebDns(sBase, "sip.example.test", records, &uiErrorCode, &sErrorMessage),
            c.bMade)
            << c.pszBody;
        std::vector<uint16_t> types;
        for (const TDnsRecord& record : records)
            types.push_back(record.uiType);
        EXPECT_EQ(types, c.types) << c.pszBody;
        EXPECT_EQ(uiErrorCode, c.uiErrorCode) << c.pszBody;
        EXPECT_EQ(sErrorMessage, c.pszErrorMessage) << c.pszBody;
    }
    EXPECT_EQ(m_web.GetRequestLines().back(), "GET /dnsserver.aspx?dnsrequest=sip.example.test HTTP/1.1");
}

// Dotted text wins over the other arguments: port mode 1 and the required alias would both call
// for a DNS answer, yet the address comes back with the given port and neither the DNS library nor
// the web server is asked.
TEST_F(DnsResolverTest, AddressLiteralIsReturnedWithoutAQuery)
{
    ASSERT_TRUE(m_resolver.Start("example.test", nullptr, nullptr));
    sockaddr_in address {};
    ASSERT_TRUE(m_resolver.Resolve("10.1.2.3", 1, 5060, address, false, true));
    EXPECT_EQ(Text(address), "10.1.2.3:5060");
    EXPECT_TRUE(m_library.GetAsked().empty());
    EXPECT_TRUE(m_web.GetRequestLines().empty());
}

TEST_F(DnsResolverTest, PickAvoidsThePreviousFarmAndPort)
{
    ASSERT_TRUE(m_resolver.Start("example.test", nullptr, nullptr));
    m_library.SetAnswer(
        "sip.example.test", {0, {CDnsQueryTestLibrary::A("10.0.0.1"), CDnsQueryTestLibrary::A("10.0.1.2")}});
    // The pick is random, so one round would prove little: if both addresses were equally likely,
    // 16 rounds would all land on the right one by luck once in 65536. The previous address is set
    // again each time because Resolve overwrites it.
    for (int i = 0; i < 16; ++i) {
        sockaddr_in address {};
        address.sin_port = htons(5060);
        address.sin_addr.s_addr = DnsResolverIp("10.0.0.200");
        ASSERT_TRUE(m_resolver.Resolve("sip", 0, 5060, address, false, false));
        EXPECT_EQ(Text(address), "10.0.1.2:5060");
    }
    // Avoiding the previous address is a preference, not a condition: when it is the sole
    // candidate it is returned again.
    m_library.SetAnswer("one.example.test", {0, {CDnsQueryTestLibrary::A("10.0.0.1")}});
    sockaddr_in address {};
    address.sin_port = htons(5060);
    address.sin_addr.s_addr = DnsResolverIp("10.0.0.1");
    ASSERT_TRUE(m_resolver.Resolve("one", 0, 5060, address, false, false));
    EXPECT_EQ(Text(address), "10.0.0.1:5060");
}

// A queued Resolve returns false and leaves the caller's address alone; the outcome comes through
// the callback.
TEST_F(DnsResolverTest, QueuedRequestsReportThroughTheCallbackAndCancelDropsEarlierOnes)
{
    ASSERT_TRUE(m_resolver.Start("example.test", OnResult, this));
    m_library.SetAnswer("sip.example.test", {0, {CDnsQueryTestLibrary::A("10.0.0.1")}});
    m_library.Hold();
    sockaddr_in address {};
    address.sin_addr.s_addr = DnsResolverIp("10.5.5.5");
    EXPECT_FALSE(m_resolver.Resolve("sip", CDnsResolver::kQueued, 5060, address, false, false));
    EXPECT_EQ(FormatIPv4(address.sin_addr.s_addr), "10.5.5.5");
    // Waits until the first request is being worked on, so that Cancel meets both one in progress
    // and one still queued.
    m_library.WaitForQueries(1);
    EXPECT_FALSE(m_resolver.Resolve("sip", CDnsResolver::kQueued, 5060, address, false, false));
    m_resolver.Cancel();
    // Longer than a queued name may be. It is reported as failed, with the name cut to 127
    // characters and the address the caller passed in, whose port was 0.
    const std::string sLong(130, 'x');
    EXPECT_FALSE(m_resolver.Resolve(sLong, CDnsResolver::kQueued, 5060, address, false, false));
    EXPECT_FALSE(m_resolver.Resolve("SIP", CDnsResolver::kQueued, 5060, address, false, false));
    m_library.Release();
    const auto results = WaitForResults(2);
    // Four valid or overlong requests were queued and two came before Cancel, so two reports
    // remain, in the order they were queued.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].sName, std::string(127, 'x'));
    EXPECT_EQ(results[0].iFailed, 1);
    EXPECT_EQ(results[0].sAddress, "10.5.5.5:0");
    EXPECT_EQ(results[1].sName, "sip");
    EXPECT_EQ(results[1].iFailed, 0);
    EXPECT_EQ(results[1].sAddress, "10.0.0.1:5060");
}

// The worker ends once it has been idle for its time and the next queued
// request starts another; nothing queued is lost to the change.
TEST_F(DnsResolverTest, AnIdleWorkerEndsAndTheNextRequestStartsOne)
{
    // Compared with a count taken beforehand and not with zero, so other threads of that name do
    // not disturb the test.
    const int iBefore = Zeq::Platform::CountThreadsNamed("DnsResolver");
    CDnsResolver resolver(20);
    ASSERT_TRUE(resolver.Start("example.test", OnResult, this));
    m_library.SetAnswer("sip.example.test", {0, {CDnsQueryTestLibrary::A("10.0.0.1")}});
    sockaddr_in address {};
    EXPECT_FALSE(resolver.Resolve("sip", CDnsResolver::kQueued, 5060, address, false, false));
    ASSERT_EQ(WaitForResults(1).size(), 1u);
    // Polls for at most 500 times 10 ms, about 5 seconds, and goes on as soon as the worker is
    // gone.
    for (int i = 0; i < 500 && Zeq::Platform::CountThreadsNamed("DnsResolver") > iBefore; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(Zeq::Platform::CountThreadsNamed("DnsResolver"), iBefore);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(resolver.Resolve("SIP", CDnsResolver::kQueued, 5060, address, false, false));
    // One earlier result plus three new ones. The three requests are for the same name and each
    // still gets its own report.
    const auto results = WaitForResults(4);
    resolver.Stop();
    ASSERT_EQ(results.size(), 4u);
    for (const auto& result : results)
        EXPECT_EQ(result.sAddress, "10.0.0.1:5060");
}

} // namespace
