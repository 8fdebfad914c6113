#include "framework/net/DnsQueryLibrary.h"

#include <gtest/gtest.h>

#include "framework/net/DnsClientTestServer.h"
#include "platform/WinError.h"

namespace Zeq::Ng::DnsApi {
namespace {

using namespace Zeq::Ng::Testing;

uint32_t Address(const char* pszText)
{
    uint32_t uiAddress = 0;
    EXPECT_TRUE(ParseDottedIPv4(pszText, uiAddress));
    return uiAddress;
}

TEST(DnsQueryLibrary, ReadsEverySectionOfAnAnswerFromTheGivenServer)
{
    CDnsTestServer server("127.0.0.3", [](const CBytes& query) {
        return BuildTestAnswer(query,
            {NameRecord(DNS_TYPE_CNAME, "p5060p5062.sip.example.test"), ARecord("10.0.0.1"),
                TxtRecord({"one", "two"})});
    });
    CSystemDnsQueryLibrary library;
    library.SetPort(server.GetPort());
    library.SetTimeout(1, 1);
    const std::vector<uint32_t> servers {server.GetAddress()};
    CDnsRecordList records;
    ASSERT_EQ(library.Query("sip.example.test", DNS_TYPE_A, DNS_QUERY_STANDARD, &servers, records), 0u);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].eSection, EDnsSection::Question);
    EXPECT_EQ(records[1].uiType, DNS_TYPE_CNAME);
    EXPECT_EQ(records[1].sTarget, "p5060p5062.sip.example.test");
    EXPECT_EQ(records[2].uiAddress, Address("10.0.0.1"));
    EXPECT_EQ(records[2].eSection, EDnsSection::Answer);
    EXPECT_EQ(records[3].texts, (std::vector<std::string> {"one", "two"}));
    ASSERT_EQ(server.GetReceived().size(), 1u);
    EXPECT_FALSE(server.GetReceived()[0].bTcp);
}

TEST(DnsQueryLibrary, TcpOnlyAsksOverTcp)
{
    CDnsTestServer server(
        "127.0.0.3", [](const CBytes& query) { return BuildTestAnswer(query, {ARecord("10.0.0.2")}); }, true);
    CSystemDnsQueryLibrary library;
    library.SetPort(server.GetPort());
    library.SetServers({server.GetAddress()});
    CDnsRecordList records;
    ASSERT_EQ(library.Query("a.test", DNS_TYPE_A, DNS_QUERY_USE_TCP_ONLY, nullptr, records), 0u);
    ASSERT_EQ(server.GetReceived().size(), 1u);
    EXPECT_TRUE(server.GetReceived()[0].bTcp);
}

TEST(DnsQueryLibrary, ResponseCodesAndEmptyAnswersBecomeStatuses)
{
    struct TCase
    {
        uint8_t uiRcode;
        uint32_t uiStatus;
    };
    const TCase cases[] = {
        {0, DNS_INFO_NO_RECORDS},
        {2, DNS_ERROR_RCODE_SERVER_FAILURE},
        {3, DNS_ERROR_RCODE_NAME_ERROR},
        {5, DNS_ERROR_RCODE_REFUSED},
    };
    for (const TCase& c : cases) {
        CDnsTestServer server(
            "127.0.0.3", [&](const CBytes& query) { return BuildTestAnswer(query, {}, c.uiRcode); });
        CSystemDnsQueryLibrary library;
        library.SetPort(server.GetPort());
        library.SetServers({server.GetAddress()});
        library.SetTimeout(1, 1);
        CDnsRecordList records;
        EXPECT_EQ(library.Query("a.test", DNS_TYPE_A, 0, nullptr, records), c.uiStatus) << int(c.uiRcode);
        EXPECT_TRUE(records.empty());
    }
}

TEST(DnsQueryLibrary, MalformedAnswerIsRejected)
{
    // The header promises one answer record that is missing.
    const uint8_t answer[] = {0x12, 0x34, 0x81, 0x80, 0, 0, 0, 1, 0, 0, 0, 0};
    CDnsRecordList records;
    uint32_t uiRcode = 0;
    EXPECT_FALSE(ParseDnsAnswer(answer, sizeof answer, records, uiRcode));
    EXPECT_TRUE(records.empty());
}

TEST(DnsQueryLibrary, AddressTexts)
{
    uint32_t uiAddress = 0;
    ASSERT_TRUE(ParseDottedIPv4("10.1.2.3", uiAddress));
    EXPECT_EQ(ReverseLookupName(uiAddress), "3.2.1.10.in-addr.arpa");
    EXPECT_EQ(FormatIPv4(uiAddress), "10.1.2.3");
    for (const char* pszBad : {"10.1.2", "10.1.2.256", "a.b.c.d", "10.1.2.3.", ""})
        EXPECT_FALSE(ParseDottedIPv4(pszBad, uiAddress)) << pszBad;
    EXPECT_EQ(FormatDnsStatus(DNS_ERROR_RCODE_NAME_ERROR), "DNS name does not exist.");
    EXPECT_EQ(FormatDnsStatus(424242), "424242");
}

} // namespace
} // namespace Zeq::Ng::DnsApi
