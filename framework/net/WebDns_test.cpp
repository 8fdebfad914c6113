/*
 * Checks the web DNS code from single lines up to whole requests. The parsing and URL tests work
 * on fixed strings; the request test runs against a local HTTP server, so no outside network is
 * needed. The base test changes settings shared by the process and has to put them back.
 */
#include "framework/net/WebDns.h"

#include <gtest/gtest.h>

#include "platform/web/TestHttpServer.h"

namespace Zeq::Ng::WebDns {
namespace {

// Pairs each kind of line with its expected value, including lines that nearly match.
TEST(WebDns, ClassifiesLinesWithoutRegardToCase)
{
    struct TCase
    {
        const char* pszLine;
        EWebDnsLine eLine;
        const char* pszValue;
    };
    // "text=v=spf1 -all" keeps its second "=", as only the prefix is cut off. "ADDRESS" lacks the
    // "=", and "XNAME=a" contains a known prefix but does not start with it, so both are Other
    // with an empty value.
    const TCase cases[] = {
        {"ADDRESS=10.0.0.1", EWebDnsLine::Address, "10.0.0.1"},
        {"address=10.0.0.1", EWebDnsLine::Address, "10.0.0.1"},
        {"Name=host.test", EWebDnsLine::Name, "host.test"},
        {"CNAME=alias.test", EWebDnsLine::CName, "alias.test"},
        {"text=v=spf1 -all", EWebDnsLine::Text, "v=spf1 -all"},
        {"ERRORCODE=9003", EWebDnsLine::ErrorCode, "9003"},
        {"errormessage=no such name", EWebDnsLine::ErrorMessage, "no such name"},
        {"ADDRESS", EWebDnsLine::Other, ""},
        {"XNAME=a", EWebDnsLine::Other, ""},
    };
    for (const TCase& c : cases) {
        std::string_view sValue;
        EXPECT_EQ(ClassifyLine(c.pszLine, sValue), c.eLine) << c.pszLine;
        EXPECT_EQ(sValue, c.pszValue) << c.pszLine;
    }
}

// The body mixes CRLF and LF endings and leaves the last line without one, so the splitting is
// covered too.
TEST(WebDns, ReadsEntriesInLineOrderAndKeepsOnlyValidAddresses)
{
    const TWebDnsAnswer answer = ReadWebDnsAnswer("ADDRESS=10.0.0.1\r\n"
                                                  "junk\r\n"
                                                  "NAME=host.test\r\n"
                                                  "address=10.0.0.300\r\n"
                                                  "ADDRESS=10.0.0.1; rm -rf\r\n"
                                                  "cname=alias.test\n"
                                                  "TEXT=hello\n"
                                                  "ERRORCODE=12abc\n"
                                                  "ERRORCODE=7\n"
                                                  "ERRORMESSAGE=first\n"
                                                  "ERRORMESSAGE=second");
    // Of eleven lines four become entries: the junk line and the two malformed addresses are
    // dropped, and the four error lines go to fields of their own.
    ASSERT_EQ(answer.entries.size(), 4u);
    EXPECT_EQ(answer.entries[0].eLine, EWebDnsLine::Address);
    EXPECT_EQ(answer.entries[0].sValue, "10.0.0.1");
    EXPECT_EQ(answer.entries[1].eLine, EWebDnsLine::Name);
    EXPECT_EQ(answer.entries[2].eLine, EWebDnsLine::CName);
    EXPECT_EQ(answer.entries[2].sValue, "alias.test");
    EXPECT_EQ(answer.entries[3].sValue, "hello");
    EXPECT_TRUE(answer.bHasErrorCode);
    // The later line wins: "12abc" first gives 12, then "7" replaces it.
    EXPECT_EQ(answer.uiErrorCode, 7u);
    EXPECT_EQ(answer.sErrorMessage, "second");
}

TEST(WebDns, UrlGetsASchemeOnlyWhenItHasNoneAndTheNameIsEncoded)
{
    EXPECT_EQ(BuildWebDnsUrl("webdns.example.test/dnsserver.aspx", "a.b"),
        "http://webdns.example.test/dnsserver.aspx?dnsrequest=a.b");
    // The scheme is recognised in capitals and kept as written, with no second one put in front.
    EXPECT_EQ(BuildWebDnsUrl("HTTP://h/dnsserver.aspx", "a"), "HTTP://h/dnsserver.aspx?dnsrequest=a");
    // "&" becomes %26, "=" becomes %3D and a space becomes %20 rather than "+".
    EXPECT_EQ(BuildWebDnsUrl("https://h/dnsserver.aspx", "a&x=1 b"),
        "https://h/dnsserver.aspx?dnsrequest=a%26x%3D1%20b");
}

TEST(WebDns, BaseOfTheServiceHostIsHttpsUnlessSet)
{
    EXPECT_EQ(GetWebDnsBase("example.test"), "https://webdns.example.test/dnsserver.aspx");
    SetWebDnsHostLabel("dns", "http://");
    EXPECT_EQ(GetWebDnsBase("example.test"), "http://dns.example.test/dnsserver.aspx");
    // The label and scheme set above are still in place, so this shows that the override goes
    // before both and ignores the domain.
    SetWebDnsBaseOverride("http://127.0.0.1:1/dnsserver.aspx");
    EXPECT_EQ(GetWebDnsBase("example.test"), "http://127.0.0.1:1/dnsserver.aspx");
    // Restores the defaults, because the settings outlive this test and would change the result of
    // any later call to GetWebDnsBase.
    SetWebDnsBaseOverride("");
    SetWebDnsHostLabel("webdns", "https://");
}

// Takes one request through each outcome: a 200 that is read, a 404, and an exchange that gets no
// response.
TEST(WebDns, RequestOutcomes)
{
    Platform::Testing::CTestHttpServer server("127.0.0.9");
    const std::string sUrl = BuildWebDnsUrl(server.GetHost() + "/dnsserver.aspx", "sip.example.test");

    server.SetAnswer(200, "ADDRESS=10.0.0.1\r\n");
    TWebDnsResult result = RequestWebDns(sUrl, "dns query");
    EXPECT_EQ(result.eOutcome, EWebDnsOutcome::Answered);
    ASSERT_EQ(result.answer.entries.size(), 1u);
    EXPECT_EQ(server.GetRequestLines().back(), "GET /dnsserver.aspx?dnsrequest=sip.example.test HTTP/1.1");

    // The body is the same valid one as before, so the empty entries below show that the status
    // alone decides whether it is read.
    server.SetAnswer(404, "ADDRESS=10.0.0.1\r\n");
    result = RequestWebDns(sUrl, "dns query");
    EXPECT_EQ(result.eOutcome, EWebDnsOutcome::HttpError);
    EXPECT_EQ(result.uiCode, 404u);
    EXPECT_TRUE(result.answer.entries.empty());

    // Relies on nothing listening on port 1 of the loopback address, so the connection fails and
    // uiCode carries the transport's error instead of an HTTP status.
    result = RequestWebDns("http://127.0.0.1:1/dnsserver.aspx?dnsrequest=a", "dns query");
    EXPECT_EQ(result.eOutcome, EWebDnsOutcome::NotFetched);
    EXPECT_NE(result.uiCode, 0u);
}

} // namespace
} // namespace Zeq::Ng::WebDns
