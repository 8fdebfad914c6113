/*
 * Runs the request calls against real loopback servers, each started by the test that needs it
 * with a canned or raw answer. A test then compares what the caller got with what the server or
 * proxy recorded, so both directions are covered. Recording sinks show which calls a stream makes
 * and when. Two fixtures layer the setup: the first clears the proxy variables, and the second
 * adds a certificate authority for https. Timing tests use servers that hold back part of an
 * answer.
 */
#include "platform/web/WebRequest.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "platform/TestEnvironment.h"
#include "platform/TestFolder.h"
#include "platform/WinError.h"
#include "platform/tls/TestCertificates.h"
#include "platform/web/HttpBody.h"
#include "platform/web/TestHttpServer.h"
#include "platform/web/TestTlsLayer.h"
#include "platform/web/TestTunnelProxy.h"

namespace Zeq::Platform {
namespace {

// A 404 is still an answer: WebGet returns true and leaves the status to the caller. The request
// line also shows that path and query arrive unchanged.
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
    // Asserted before the index below, which would read past the end had no request arrived.
    ASSERT_EQ(server.GetRequestLines().size(), 1u);
    EXPECT_EQ(server.GetRequestLines()[0], "GET /dnsserver.aspx?dnsrequest=a.b HTTP/1.1");
}

TEST(WebRequest, PostSendsItsWholeBodyAndReturnsTheAnswer)
{
    Testing::CTestHttpServer server;
    server.SetAnswer(200, "OK");
    // Several packets long.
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
    // The body arrives byte for byte: its line breaks stay, and "%41" is neither decoded nor
    // escaped again.
    EXPECT_EQ(requests[0].sBody, sBody);
}

TEST(WebRequest, FailuresCarryAWindowsCodeAndText)
{
    // Two stages of failure: the first case gets as far as connecting, while the others are turned
    // down when the URL is parsed, before any connection.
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

// 5000 bytes against a cap of 1000. The response must come back empty, not holding the first 1000
// bytes, because a failed request clears it.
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

// What a streamed request handed to its sink.
class CRecordingSink final : public IWebStreamSink
{
public:
    // Appends rather than overwrites, so a test can tell that just one head was delivered and
    // which one.
    bool OnHead(const THttpHead& head) override
    {
        statuses.push_back(head.uiStatus);
        return true;
    }
    bool OnBody(std::string_view sBytes) override
    {
        sBody += sBytes;
        return true;
    }
    bool KeepGoing() override
    {
        // Counted even when the reply is false, so a test can check that the first refusal ends
        // the transfer without a second question.
        ++iAsked;
        return bKeepGoing;
    }

    std::vector<uint32_t> statuses;
    std::string sBody;
    int iAsked = 0;
    bool bKeepGoing = true;
};

// No proxy from the machine's environment reaches the tests' loopback servers.
class WebRequestTest : public ::testing::Test
{
protected:
    // Both spellings of each variable are cleared; a test that wants a proxy sets it afterwards
    // through the same member.
    void SetUp() override
    {
        for (const char* pszName : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                 "ALL_PROXY", "no_proxy", "NO_PROXY"})
            m_environment.Unset(pszName);
    }
    CTestEnvironment m_environment;
};

// Each raw answer goes through WebGet and through WebStream, so the collecting sink and a caller's
// own must agree on status and body.
TEST_F(WebRequestTest, ChunkedLengthAndCloseFramedBodiesAfterInterimAnswers)
{
    struct TCase
    {
        std::string sAnswer;
        uint32_t uiStatus;
        std::string sBody;
    };
    // Chunk sizes are hexadecimal: D is 13, which covers "in", four line-break bytes and
    // "chunks.". The ";x=y" extension and the trailer must not show up in the body. The HTTP/1.0
    // answer has no length and ends at the close, and the 204 has no body at all.
    const TCase cases[] = {
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n6;x=y\r\npedia "
         "\r\nD\r\nin\r\n\r\nchunks.\r\n"
         "0\r\nTrailer: t\r\n\r\n",
            200, "Wikipedia in\r\n\r\nchunks."},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
         "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok",
            201, "ok"},
        {"HTTP/1.0 200 OK\r\n\r\nread to the end", 200, "read to the end"},
        {"HTTP/1.1 204 No Content\r\n\r\n", 204, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sAnswer);
        Testing::CTestHttpServer server;
        server.SetRawAnswer(c.sAnswer);
        TWebResponse response;
        TWebError error;
        ASSERT_TRUE(WebGet("http://" + server.GetHost() + "/", {}, response, error)) << error.sText;
        EXPECT_EQ(response.uiStatus, c.uiStatus);
        EXPECT_EQ(response.sBody, c.sBody);
        CRecordingSink sink;
        EXPECT_EQ(
            WebStream("http://" + server.GetHost() + "/", nullptr, {}, sink, error), EWebStreamEnd::Complete);
        // Exactly one status: the 100 and 103 heads never reach the sink.
        EXPECT_EQ(sink.statuses, std::vector<uint32_t> {c.uiStatus});
        EXPECT_EQ(sink.sBody, c.sBody);
    }
}

TEST_F(WebRequestTest, AnAnswerCutShortIsTruncated)
{
    // The first answer announces 10 bytes and sends 4; the second ends inside a 6-byte chunk,
    // after "ef".
    for (const char* pszAnswer : {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd",
             "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n6\r\nef"}) {
        SCOPED_TRACE(pszAnswer);
        Testing::CTestHttpServer server;
        server.SetRawAnswer(pszAnswer);
        CRecordingSink sink;
        TWebError error;
        EXPECT_EQ(WebStream("http://" + server.GetHost() + "/", nullptr, {}, sink, error),
            EWebStreamEnd::Truncated);
        // Only the first four bytes are compared, as the second answer may also have passed on
        // part of its unfinished chunk.
        EXPECT_EQ(sink.sBody.substr(0, 4), "abcd");
        TWebResponse response;
        EXPECT_FALSE(WebGet("http://" + server.GetHost() + "/", {}, response, error));
        // A stream reports the cut as its own outcome, while a whole request turns it into an
        // error code and drops the partial body.
        EXPECT_EQ(error.uiCode, ERROR_WINHTTP_CONNECTION_ERROR);
    }
}

TEST_F(WebRequestTest, RedirectsAreFollowedUpToFiveAndOnlyToHttp)
{
    // A posted form is posted again only after 307 and 308.
    for (const uint32_t uiStatus : {301u, 302u, 303u, 307u, 308u}) {
        SCOPED_TRACE(uiStatus);
        Testing::CTestHttpServer target("127.0.0.8");
        target.SetAnswer(200, "moved here");
        Testing::CTestHttpServer server;
        // The redirect carries a body of its own, "skip", which must not end up in the final
        // response.
        server.SetRawAnswer("HTTP/1.1 " + std::to_string(uiStatus) + " X\r\nLocation: http://"
            + target.GetHost() + "/new?x=1\r\nContent-Length: 4\r\n\r\nskip");
        TWebResponse response;
        TWebError error;
        ASSERT_TRUE(WebPost("http://" + server.GetHost() + "/old", "a=b", {}, response, error))
            << error.sText;
        EXPECT_EQ(response.uiStatus, 200u);
        EXPECT_EQ(response.sBody, "moved here");
        const auto requests = target.GetRequests();
        ASSERT_EQ(requests.size(), 1u);
        // 307 and 308 keep the method and the body; the other three turn the POST into a GET
        // without a body.
        const bool bPostedAgain = uiStatus == 307 || uiStatus == 308;
        EXPECT_EQ(requests[0].sLine, std::string(bPostedAgain ? "POST" : "GET") + " /new?x=1 HTTP/1.1");
        EXPECT_EQ(requests[0].sBody, bPostedAgain ? "a=b" : "");
    }
    // Redirects to itself with a relative Location, so every hop after the first asks for "/again"
    // on the same host.
    Testing::CTestHttpServer loop;
    loop.SetRawAnswer("HTTP/1.1 302 Found\r\nLocation: /again\r\n\r\n");
    TWebResponse response;
    TWebError error;
    EXPECT_FALSE(WebGet("http://" + loop.GetHost() + "/", {}, response, error));
    // The first request plus five followed redirects; the sixth answer redirects again and ends
    // the exchange.
    EXPECT_EQ(loop.GetRequestLines().size(), 6u);
    EXPECT_EQ(loop.GetRequestLines().back(), "GET /again HTTP/1.1");
    CRecordingSink sink;
    EXPECT_EQ(WebStream("http://" + loop.GetHost() + "/", nullptr, {}, sink, error), EWebStreamEnd::Failed);
    // Redirect heads are not shown to the sink, so a chain that never reaches a final answer
    // leaves it without a call to OnHead.
    EXPECT_TRUE(sink.statuses.empty());

    // The target is refused while the Location is resolved, so no file is ever opened.
    Testing::CTestHttpServer toFile;
    toFile.SetRawAnswer("HTTP/1.1 301 Moved\r\nLocation: file:///etc/passwd\r\n\r\n");
    EXPECT_FALSE(WebGet("http://" + toFile.GetHost() + "/", {}, response, error));
    EXPECT_EQ(error.uiCode, ERROR_WINHTTP_INVALID_URL);
}

TEST_F(WebRequestTest, PlainRequestsGoThroughTheEnvironmentsProxyUnlessNoProxyNamesTheHost)
{
    Testing::CTestHttpServer proxy("127.0.0.9");
    proxy.SetAnswer(200, "via proxy");
    Testing::CTestHttpServer server;
    server.SetAnswer(200, "direct");
    // The escaped colon belongs to the password: only the first plain colon splits user from
    // password, and the header below encodes "zd:s:cret".
    m_environment.Set("http_proxy", "http://zd:s%3Acret@" + proxy.GetHost());
    TWebResponse response;
    TWebError error;
    ASSERT_TRUE(WebGet("http://" + server.GetHost() + "/a?b=c", {}, response, error)) << error.sText;
    EXPECT_EQ(response.sBody, "via proxy");
    ASSERT_EQ(proxy.GetRequests().size(), 1u);
    // A proxy needs the absolute URL to know where to forward the request; a server asked directly
    // gets the path alone.
    EXPECT_EQ(proxy.GetRequests()[0].sLine, "GET http://" + server.GetHost() + "/a?b=c HTTP/1.1");
    EXPECT_NE(proxy.GetRequests()[0].sHeaders.find("\r\nProxy-Authorization: Basic emQ6czpjcmV0\r\n"),
        std::string::npos)
        << proxy.GetRequests()[0].sHeaders;

    // The proxy variable stays set, so only the address range can send this request straight to
    // the server.
    m_environment.Set("no_proxy", "localhost,127.0.0.0/8");
    ASSERT_TRUE(WebGet("http://" + server.GetHost() + "/", {}, response, error)) << error.sText;
    EXPECT_EQ(response.sBody, "direct");
    // Still the one request from before: the second never touched the proxy.
    EXPECT_EQ(proxy.GetRequests().size(), 1u);
}

class WebTlsTest : public WebRequestTest
{
protected:
    // Issues three certificates from one authority. "expired" names the right host, so nothing but
    // its dates can fail it.
    WebTlsTest()
        : m_authority(m_folder.Path())
    {
        m_authority.Issue("right", "127.0.0.1");
        m_authority.Issue("other", "127.0.0.2");
        m_authority.Issue("expired", "127.0.0.1", -7200, -3600);
        m_options.sCaFile = m_authority.CaFile();
    }
    // Declared before the authority, which is built with this folder's path and must not outlive
    // it.
    CTestFolder m_folder;
    Tls::Test::CTestAuthority m_authority;
    TWebStreamOptions m_options;
};

TEST_F(WebTlsTest, TheCertificateMustChainToTheIssuersAndNameTheHost)
{
    CTestFolder strangerFolder;
    // A second authority that m_options.sCaFile does not contain. Its certificate names the right
    // host, so only the issuer can be at fault.
    Tls::Test::CTestAuthority stranger(strangerFolder.Path(), "Stranger CA");
    stranger.Issue("stranger", "127.0.0.1");
    struct TCase
    {
        std::string sCertificate;
        bool bPasses;
    };
    // Each failing case breaks one rule alone: the wrong host, a past validity, or an unknown
    // issuer.
    const TCase cases[] = {
        {m_authority.Path("right"), true},
        {m_authority.Path("other"), false},
        {m_authority.Path("expired"), false},
        {stranger.Path("stranger"), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sCertificate);
        Testing::CTestTlsLayer tls(c.sCertificate + ".crt", c.sCertificate + ".key");
        Testing::CTestHttpServer server("127.0.0.1", &tls);
        server.SetAnswer(200, "secure");
        CRecordingSink sink;
        TWebError error;
        EXPECT_EQ(WebStream("https://" + server.GetHost() + "/", nullptr, m_options, sink, error),
            c.bPasses ? EWebStreamEnd::Complete : EWebStreamEnd::Failed);
        // No body may reach the sink when the certificate fails, since the request is sent only
        // after the handshake.
        EXPECT_EQ(sink.sBody, c.bPasses ? "secure" : "");
        if (!c.bPasses) {
            EXPECT_NE(error.sText.find("127.0.0.1"), std::string::npos) << error.sText;
        }
    }
    // WebGet trusts the system's issuers only.
    Testing::CTestTlsLayer tls(m_authority.Path("right.crt"), m_authority.Path("right.key"));
    Testing::CTestHttpServer server("127.0.0.1", &tls);
    TWebResponse response;
    TWebError error;
    // The certificate that passed above fails here, because a whole request takes no CA file and
    // the test authority is not among the system's issuers.
    EXPECT_FALSE(WebGet("https://" + server.GetHost() + "/", {}, response, error));
}

// Checks both ends of the tunnel: the proxy sees only a CONNECT line, and the server sees an
// ordinary request with a short target.
TEST_F(WebTlsTest, HttpsGoesThroughTheProxysTunnel)
{
    Testing::CTestTlsLayer tls(m_authority.Path("right.crt"), m_authority.Path("right.key"));
    Testing::CTestHttpServer server("127.0.0.1", &tls);
    server.SetAnswer(200, "tunnelled");
    Testing::CTestTunnelProxy proxy;
    m_environment.Set("https_proxy", proxy.GetHost());
    CRecordingSink sink;
    TWebError error;
    ASSERT_EQ(WebStream("https://" + server.GetHost() + "/t", nullptr, m_options, sink, error),
        EWebStreamEnd::Complete)
        << error.sText;
    EXPECT_EQ(sink.sBody, "tunnelled");
    EXPECT_EQ(
        proxy.GetConnectLines(), std::vector<std::string> {"CONNECT " + server.GetHost() + " HTTP/1.1"});
    EXPECT_EQ(server.GetRequestLines(), std::vector<std::string> {"GET /t HTTP/1.1"});

    // A proxy that refuses the tunnel.
    Testing::CTestHttpServer refusing("127.0.0.9");
    // Any status outside 200 to 299 refuses the tunnel. The status goes into the error text, which
    // is how a user learns that the proxy wants credentials.
    refusing.SetRawAnswer("HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n");
    m_environment.Set("https_proxy", "http://" + refusing.GetHost());
    EXPECT_EQ(WebStream("https://" + server.GetHost() + "/t", nullptr, m_options, sink, error),
        EWebStreamEnd::Failed);
    EXPECT_NE(error.sText.find("407"), std::string::npos) << error.sText;
}

TEST_F(WebRequestTest, WhatTheServerSendsPastACapFailsTheRequest)
{
    const std::string sChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string sInterims;
    // Each interim answer is only 25 bytes, far from too long by itself; together they pass the
    // cap, which proves that the count runs across heads.
    while (sInterims.size() <= CHttpHeadReader::kMaxHeadBytes)
        sInterims += "HTTP/1.1 100 Continue\r\n\r\n";
    // One answer for each cap: a single long head, many short heads, a long chunk-size line and a
    // long trailer. The prefixes "X: " and "1;" push each line past its limit.
    const std::string answers[] = {
        "HTTP/1.1 200 OK\r\nX: " + std::string(CHttpHeadReader::kMaxHeadBytes, 'h') + "\r\n\r\n",
        sInterims + "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
        sChunked + "1;" + std::string(CHttpBodyReader::kMaxChunkLineBytes, 'e') + "\r\nz\r\n0\r\n\r\n",
        sChunked + "0\r\nX: " + std::string(CHttpBodyReader::kMaxTrailerBytes, 't') + "\r\n\r\n",
    };
    for (const std::string& sAnswer : answers) {
        // Shortened, as the full answers would flood the log.
        SCOPED_TRACE(sAnswer.substr(0, 60));
        Testing::CTestHttpServer server;
        server.SetRawAnswer(sAnswer);
        TWebResponse response;
        TWebError error;
        EXPECT_FALSE(WebGet("http://" + server.GetHost() + "/", {}, response, error));
        EXPECT_EQ(error.uiCode, ERROR_WINHTTP_INVALID_SERVER_RESPONSE) << error.sText;
    }
    // The body's cap holds for chunks too.
    Testing::CTestHttpServer server;
    // 400 in hexadecimal is 1024 bytes, one more than the first cap below and exactly the second.
    // A chunked answer announces no total, so the cap must hold while the body is being read.
    server.SetRawAnswer(sChunked + "400\r\n" + std::string(1024, 'x') + "\r\n0\r\n\r\n");
    TWebGetOptions options;
    options.uiMaxBodyBytes = 1023;
    TWebResponse response;
    TWebError error;
    EXPECT_FALSE(WebGet("http://" + server.GetHost() + "/", options, response, error));
    // The caller's own limit has a code of its own, unlike the malformed or oversized answers
    // above.
    EXPECT_EQ(error.uiCode, ERROR_INSUFFICIENT_BUFFER);
    options.uiMaxBodyBytes = 1024;
    EXPECT_TRUE(WebGet("http://" + server.GetHost() + "/", options, response, error));
    EXPECT_EQ(response.sBody.size(), 1024u);
}

TEST_F(WebRequestTest, ASilentServerTimesOut)
{
    // Each server holds its one answer back until it ends.
    const auto stalling = [] {
        auto pServer = std::make_unique<Testing::CTestHttpServer>();
        // Announces 10 bytes but sends 3, so the client waits for the other 7 and only a limit or
        // the sink can end the wait.
        pServer->SetRawAnswer("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", "defghij");
        return pServer;
    };
    const auto pWhole = stalling();
    TWebGetOptions getOptions;
    // Bounds the whole request, unlike the low-speed time below, which starts to matter only when
    // bytes stop coming.
    getOptions.uiTimeoutMs = 300;
    TWebResponse response;
    TWebError error;
    EXPECT_FALSE(WebGet("http://" + pWhole->GetHost() + "/", getOptions, response, error));
    EXPECT_EQ(error.uiCode, ERROR_WINHTTP_TIMEOUT) << error.sText;

    // Streamed: when no byte comes for the low-speed time; the sink is asked meanwhile.
    const auto pSlow = stalling();
    TWebStreamOptions streamOptions;
    // Two seconds leave room for at least one question to the sink, which comes about once a
    // second.
    streamOptions.uiLowSpeedSeconds = 2;
    CRecordingSink sink;
    EXPECT_EQ(WebStream("http://" + pSlow->GetHost() + "/", nullptr, streamOptions, sink, error),
        EWebStreamEnd::Failed);
    EXPECT_EQ(error.uiCode, ERROR_WINHTTP_TIMEOUT) << error.sText;
    // Bytes received before the timeout were already handed over; a stream, unlike a whole
    // request, cannot take them back.
    EXPECT_EQ(sink.sBody, "abc");
    EXPECT_GE(sink.iAsked, 1);

    // A sink that says stop ends the wait.
    const auto pStopped = stalling();
    CRecordingSink stopping;
    stopping.bKeepGoing = false;
    // Far longer than the test may take, so the end can only come from the sink's refusal.
    streamOptions.uiLowSpeedSeconds = 600;
    EXPECT_EQ(WebStream("http://" + pStopped->GetHost() + "/", nullptr, streamOptions, stopping, error),
        EWebStreamEnd::Stopped);
    EXPECT_EQ(stopping.iAsked, 1);
    EXPECT_EQ(stopping.sBody, "abc");
}

// The whole body is in the socket's buffer after the first piece: no read
// has to wait, and the sink is asked all the same.
TEST_F(WebRequestTest, TheSinkIsAskedWhileBytesFlowToo)
{
    // Larger than one piece, so there is more to read after the first call to OnBody.
    Testing::CTestHttpServer server;
    server.SetAnswer(200, std::string(64 * 1024, 'b'));
    class CSlowSink final : public IWebStreamSink
    {
    public:
        bool OnHead(const THttpHead&) override { return true; }
        bool OnBody(std::string_view) override
        {
            // Sleeps past the one-second interval, once, so a question is due as soon as the
            // transfer goes on.
            if (++iPieces == 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            return true;
        }
        // Refuses at the first question. If the sink were asked only during a wait, the buffered
        // body would run through and the result would be Complete.
        bool KeepGoing() override { return false; }
        int iPieces = 0;
    } sink;
    TWebError error;
    EXPECT_EQ(WebStream("http://" + server.GetHost() + "/", nullptr, {}, sink, error), EWebStreamEnd::Stopped);
}

TEST_F(WebTlsTest, AServerThatNeverEndsTheHandshakeMeetsTheConnectTimeout)
{
    // Plain TCP: it waits for a request head that a TLS hello never completes.
    Testing::CTestHttpServer server;
    // The low-speed time keeps its default of 60 seconds, so a timeout this early shows that the
    // handshake counts as part of connecting.
    m_options.uiConnectTimeoutMs = 300;
    CRecordingSink sink;
    TWebError error;
    EXPECT_EQ(WebStream("https://" + server.GetHost() + "/", nullptr, m_options, sink, error),
        EWebStreamEnd::Failed);
    EXPECT_EQ(error.uiCode, ERROR_WINHTTP_TIMEOUT) << error.sText;
}

// Mixes both endings in one text. The two line feeds in a row give an empty third line, and the
// last line counts without an ending.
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
    // A space becomes %20 and not "+", the percent sign itself is escaped, and a two-byte UTF-8
    // character gives two escapes, one for each byte.
    EXPECT_EQ(UrlEncode("a&b=c d/%\xC3\xA9"), "a%26b%3Dc%20d%2F%25%C3%A9");
}

} // namespace
} // namespace Zeq::Platform
