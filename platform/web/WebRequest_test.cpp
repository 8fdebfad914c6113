#include "platform/web/WebRequest.h"

#include <gtest/gtest.h>

#include "platform/WinError.h"
#include "platform/web/TestHttpServer.h"

namespace Zeq::Platform {
namespace {

TEST(WebRequest, GetReturnsStatusAndBodyAndSendsNoCacheRequest)
{
    Testing::CTestHttpServer server("127.0.0.7");
    server.SetAnswer(404, "missing\r\n");
    TWebResponse response;
    TWebError error;
    ASSERT_TRUE(WebGet(
        "http://" + server.GetHost() + "/dnsserver.aspx?dnsrequest=a.b", {"dns query"}, response, error));
    EXPECT_EQ(response.uiStatus, 404u);
    EXPECT_EQ(response.sBody, "missing\r\n");
    ASSERT_EQ(server.GetRequestLines().size(), 1u);
    EXPECT_EQ(server.GetRequestLines()[0], "GET /dnsserver.aspx?dnsrequest=a.b HTTP/1.1");
}

TEST(WebRequest, PostSendsItsWholeBodyAndReturnsTheAnswer)
{
    Testing::CTestHttpServer server;
    server.SetAnswer(200, "OK");
    // Longer than curl's threshold for waiting on a 100 Continue.
    const std::string sBody = "line1\r\nline2&x=%41" + std::string(3000, 'b');
    TWebResponse response;
    TWebError error;
    ASSERT_TRUE(WebPost(
        "http://" + server.GetHost() + "/MailTextV2.aspx?subject=a", sBody, {"report"}, response, error))
        << error.sText;
    EXPECT_EQ(response.uiStatus, 200u);
    EXPECT_EQ(response.sBody, "OK");
    const std::vector<Testing::CTestHttpServer::TRequest> requests = server.GetRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].sLine, "POST /MailTextV2.aspx?subject=a HTTP/1.1");
    EXPECT_EQ(requests[0].sBody, sBody);
}

TEST(WebRequest, FailuresCarryAWindowsCodeAndText)
{
    struct TCase
    {
        std::string sUrl;
        uint32_t uiCode;
    };
    // A closed loopback port, and schemes other than http and https.
    const TCase cases[] = {
        {"http://127.0.0.1:1/", ERROR_WINHTTP_CANNOT_CONNECT},
        {"file:///etc/passwd", ERROR_WINHTTP_INVALID_URL},
        {"ftp://127.0.0.1/", ERROR_WINHTTP_INVALID_URL},
    };
    for (const TCase& c : cases) {
        TWebResponse response;
        TWebError error;
        EXPECT_FALSE(WebGet(c.sUrl, {}, response, error)) << c.sUrl;
        EXPECT_EQ(error.uiCode, c.uiCode) << c.sUrl;
        EXPECT_FALSE(error.sText.empty()) << c.sUrl;
    }
}

TEST(WebRequest, BodyBeyondTheLimitFails)
{
    Testing::CTestHttpServer server;
    server.SetAnswer(200, std::string(5000, 'x'));
    TWebGetOptions options;
    options.uiMaxBodyBytes = 1000;
    TWebResponse response;
    TWebError error;
    EXPECT_FALSE(WebGet("http://" + server.GetHost() + "/", options, response, error));
    EXPECT_TRUE(response.sBody.empty());
}

TEST(WebRequest, SplitBodyLinesHandlesBothEndings)
{
    const auto lines = SplitBodyLines("A=1\r\nB=2\n\nC=3");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "A=1");
    EXPECT_EQ(lines[1], "B=2");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "C=3");
    EXPECT_TRUE(SplitBodyLines("").empty());
}

TEST(WebRequest, UrlEncodeKeepsOnlyUnreservedBytes)
{
    EXPECT_EQ(UrlEncode("sip.zeri-darevo.com"), "sip.zeri-darevo.com");
    EXPECT_EQ(UrlEncode("a&b=c d/%\xC3\xA9"), "a%26b%3Dc%20d%2F%25%C3%A9");
}

} // namespace
} // namespace Zeq::Platform
