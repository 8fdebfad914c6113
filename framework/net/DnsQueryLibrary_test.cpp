/*
 * Checks the system library against a DNS server on a loopback address, and the decoder and text
 * helpers on fixed input. The server tests each build their own CSystemDnsQueryLibrary and point
 * it at the test server's port, so the process-wide library keeps its settings. Malformed messages
 * go straight to ParseDnsAnswer as handmade bytes, which needs no server.
 */
#include "framework/net/DnsQueryLibrary.h"

#include <gtest/gtest.h>

#include "framework/net/DnsClientTestServer.h"
#include "platform/WinError.h"

namespace Zeq::Ng::DnsApi {
namespace {

using namespace Zeq::Ng::Testing;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; a bad text fails
// the test and gives 0.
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
    // A single try of one second: a repeated question would upset the count of received queries
    // below.
    library.SetTimeout(1, 1);
    // Passed with the call, while the other server tests use SetServers and a null list, so both
    // ways are covered.
    const std::vector<uint32_t> servers {server.GetAddress()};
    CDnsRecordList records;
    ASSERT_EQ(library.Query("sip.example.test", DNS_TYPE_A, DNS_QUERY_STANDARD, &servers, records), 0u);
    // The question and the three answer records; the checks by index below rely on this count.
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
    // With a null list in Query, this setting chooses the server.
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
    // Code 0 without records must not pass as success, so it has a status of its own.
    const TCase cases[] = {
        {0, DNS_INFO_NO_RECORDS},
        {2, DNS_ERROR_RCODE_SERVER_FAILURE},
        {3, DNS_ERROR_RCODE_NAME_ERROR},
        {5, DNS_ERROR_RCODE_REFUSED},
    };
    for (const TCase& c : cases) {
        // A new server for each case; its handler refers to c, which outlives it within the loop.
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
    // The twelve bytes are a complete header, so what fails is the answer count of 1 in bytes 6
    // and 7. The list must come back empty.
    EXPECT_FALSE(ParseDnsAnswer(answer, sizeof answer, records, uiRcode));
    EXPECT_TRUE(records.empty());
}

TEST(DnsQueryLibrary, NamesInRecordDataStayInsideTheirRecord)
{
    // One answer, no question: a PTR, CNAME or MX whose name runs on past its
    // record data, followed by a record of type 0 that holds the rest.
    const auto Answer = [](uint8_t uiType, std::vector<uint8_t> data, uint8_t uiDataLength) {
        // The header takes bytes 0 to 11, the owner 12 to 14, type and class 15 to 18, the TTL 19
        // to 22 and the data length 23 and 24.
        std::vector<uint8_t> answer {0x12, 0x34, 0x81, 0x80, 0, 0, 0, 2, 0, 0, 0, 0,
            // owner "a", type, class IN, TTL 60, data length
            1, 'a', 0, 0, uiType, 0, 1, 0, 0, 0, 60, 0, uiDataLength};
        answer.insert(answer.end(), data.begin(), data.end());
        // the record behind: the name's last byte is its root owner, then
        // type 0, class 0, TTL 0, no data
        answer.insert(answer.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        return answer;
    };
    // Each length is one short, leaving the name's closing zero outside the record. The PTR name
    // uses 3 bytes where 2 are declared; the MX name has 2 left after its preference and also
    // needs 3.
    const struct
    {
        const char* pszWhat;
        std::vector<uint8_t> answer;
    } cases[] = {
        {"PTR", Answer(12, {1, 'x', 0}, 2)},
        {"CNAME", Answer(5, {1, 'x', 0}, 2)},
        {"MX", Answer(15, {0, 10, 1, 'x', 0}, 4)},
    };
    for (const auto& c : cases) {
        CDnsRecordList records;
        uint32_t uiRcode = 0;
        EXPECT_FALSE(ParseDnsAnswer(c.answer.data(), c.answer.size(), records, uiRcode)) << c.pszWhat;
        // The same record with its data length right is read.
        std::vector<uint8_t> right = c.answer;
        // Byte 24 is the low byte of the data length; one more takes in the name's closing zero.
        ++right[24];
        // That zero was also the root owner of the record behind, which needs a new one. All its
        // bytes are zero, so adding one at the end does it.
        right.push_back(0);
        EXPECT_TRUE(ParseDnsAnswer(right.data(), right.size(), records, uiRcode)) << c.pszWhat;
    }
}

TEST(DnsQueryLibrary, AddressTexts)
{
    uint32_t uiAddress = 0;
    ASSERT_TRUE(ParseDottedIPv4("10.1.2.3", uiAddress));
    EXPECT_EQ(ReverseLookupName(uiAddress), "3.2.1.10.in-addr.arpa");
    EXPECT_EQ(FormatIPv4(uiAddress), "10.1.2.3");
    // Too few parts, a part over 255, letters, a final dot and an empty text: none may pass as an
    // address.
    for (const char* pszBad : {"10.1.2", "10.1.2.256", "a.b.c.d", "10.1.2.3.", ""})
        EXPECT_FALSE(ParseDottedIPv4(pszBad, uiAddress)) << pszBad;
    EXPECT_EQ(FormatDnsStatus(DNS_ERROR_RCODE_NAME_ERROR), "DNS name does not exist.");
    // A number with no known text comes back as its digits.
    EXPECT_EQ(FormatDnsStatus(424242), "424242");
}

} // namespace
} // namespace Zeq::Ng::DnsApi
