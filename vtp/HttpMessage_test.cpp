/*
 * Runs the message reader, the request-line parser and the head rewriting on literal HTTP texts
 * and compares the outcome with tables. The reader tests feed bytes in one or several pieces and
 * check the state, the kept body and, for pipelined requests, the count of bytes taken. The parser
 * tests need no reader, as they start from a finished line. The rewrite test joins the three steps
 * in their working order: feed a request, parse its first line, then rewrite its head with the
 * parsed result.
 */
#include "vtp/HttpMessage.h"

#include <gtest/gtest.h>

namespace Zav::InternetExplorerProxy {
namespace {

using EState = THttpMessageReader::EState;

// Feeds the pieces in turn; the state at the end and the bytes taken.
struct TFed
{
    EState eState;
    size_t uiConsumed;
};

// Offers each piece once, whatever Feed returns for it. Bytes that Feed leaves over are not
// offered again, so the pieces should hold a single message.
TFed FeedPieces(THttpMessageReader& reader, const std::vector<std::string>& pieces)
{
    size_t uiConsumed = 0;
    for (const std::string& sPiece : pieces) {
        uiConsumed += reader.Feed(reinterpret_cast<const uint8_t*>(sPiece.data()), sPiece.size());
    }
    return {reader.GetState(), uiConsumed};
}

// Covers where a request ends and which framings are refused. A length that is negative, has text
// after it, comes twice with different values or stands beside chunked must end in Invalid,
// because two readers could otherwise disagree on where the next request begins.
TEST(HttpMessageReader, RequestFramingTable)
{
    const struct {
        const char* pszWhat;
        // Each string is one read, so a split tests what the reader remembers between calls. In
        // "chunked over reads" the cuts fall inside the 4-byte chunk (ab, cd) and between the CR
        // and LF after the last chunk's 0.
        std::vector<std::string> pieces;
        EState eState;
        // The raw bytes after the head, framing included. Chunk sizes are hexadecimal: 1a is 1 *
        // 16 + 10 = 26, hence the 26 letters in the extension row. The bad size row still expects
        // its line in the body, although the state is Invalid.
        std::string sBody;
    } cases[] = {
        {"length 5 at once", {"POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"}, EState::Complete, "hello"},
        {"length 10 in two reads", {"POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123", "456789"}, EState::Complete,
            "0123456789"},
        {"no length: no body", {"GET / HTTP/1.1\r\nHost: a\r\n\r\n"}, EState::Complete, ""},
        {"chunked over reads", {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nab", "cd\r\n0\r", "\n\r\n"},
            EState::Complete, "4\r\nabcd\r\n0\r\n\r\n"},
        {"chunked waits for the trailer's end", {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n"},
            EState::Trailer, "0\r\n"},
        {"chunk extension", {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1a;name=value\r\n",
                                std::string(26, 'x') + "\r\n0\r\n\r\n"},
            EState::Complete, "1a;name=value\r\n" + std::string(26, 'x') + "\r\n0\r\n\r\n"},
        {"Chunked in another case", {"POST / HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n0\r\n\r\n"},
            EState::Complete, "0\r\n\r\n"},
        {"header over two reads", {"GET / HTTP/1.1\r\nHo", "st: a\r", "\n\r\n"}, EState::Complete, ""},
        {"negative length", {"POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n"}, EState::Invalid, ""},
        {"length with text", {"POST / HTTP/1.1\r\nContent-Length: 5x\r\n\r\n"}, EState::Invalid, ""},
        {"two lengths", {"POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n"}, EState::Invalid, ""},
        {"chunked and a length", {"POST / HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"},
            EState::Invalid, ""},
        {"another coding", {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n"}, EState::Invalid, ""},
        {"bad chunk size", {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"}, EState::Invalid, "zz\r\n"},
        {"folded header", {"GET / HTTP/1.1\r\nA: 1\r\n 2\r\n\r\n"}, EState::Invalid, ""},
        {"blank in a name", {"GET / HTTP/1.1\r\nA b: 1\r\n\r\n"}, EState::Invalid, ""},
    };
    for (const auto& c : cases) {
        // A new reader for each row, so an Invalid or Complete state cannot carry over into the
        // next one.
        THttpMessageReader reader(true);
        const TFed fed = FeedPieces(reader, c.pieces);
        EXPECT_EQ(fed.eState, c.eState) << c.pszWhat;
        EXPECT_EQ(reader.GetBody(), c.sBody) << c.pszWhat;
    }
}

TEST(HttpMessageReader, PipelinedRequestsStayApart)
{
    // The first request is 28 bytes and has no body; the second is 50 bytes, its last two being
    // the body.
    const std::string sFirst = "GET /1 HTTP/1.1\r\nHost: a\r\n\r\n";
    const std::string sSecond = "POST /2 HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\n\r\nok";
    const std::string sBoth = sFirst + sSecond;
    THttpMessageReader reader(true);
    // All 78 bytes are offered, but Feed must stop at 28. Taking more would swallow the start of
    // the second request.
    const size_t uiFirst = reader.Feed(reinterpret_cast<const uint8_t*>(sBoth.data()), sBoth.size());
    ASSERT_TRUE(reader.IsComplete());
    EXPECT_EQ(uiFirst, sFirst.size());
    EXPECT_EQ(reader.GetHeaders().sFirstLine, "GET /1 HTTP/1.1");
    // The finished reader has to be reset before it can take the next message; the caller keeps
    // the offset and passes the rest again.
    reader.Reset();
    const size_t uiSecond
        = reader.Feed(reinterpret_cast<const uint8_t*>(sBoth.data()) + uiFirst, sBoth.size() - uiFirst);
    ASSERT_TRUE(reader.IsComplete());
    EXPECT_EQ(uiSecond, sSecond.size());
    EXPECT_EQ(reader.GetBody(), "ok");
}

// The head is there before the body; the body is taken as it comes.
TEST(HttpMessageReader, TheHeadComesFirstAndTheBodyIsTakenPieceByPiece)
{
    THttpMessageReader reader(true);
    // The length is above the 32-bit range, so the remaining count must be held in 64 bits. It
    // also rules out waiting for the whole body before handing it on.
    const std::string sHead = "POST / HTTP/1.1\r\nContent-Length: 1000000000000\r\n\r\n";
    EXPECT_EQ(reader.Feed(reinterpret_cast<const uint8_t*>(sHead.data()), sHead.size()), sHead.size());
    EXPECT_TRUE(reader.HasHeader());
    EXPECT_FALSE(reader.IsComplete());
    const std::string sPiece(4096, 'b');
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reader.Feed(reinterpret_cast<const uint8_t*>(sPiece.data()), sPiece.size()), sPiece.size());
        // Taking the body must empty the buffer, or the next round would return 8192 bytes instead
        // of 4096.
        EXPECT_EQ(reader.TakeBody(), sPiece);
        EXPECT_TRUE(reader.GetBody().empty());
    }
    // Only 12288 bytes of the announced body have come, so the message is still open even though
    // each piece was taken out.
    EXPECT_EQ(reader.GetState(), EState::ReadingBody);
    THttpMessageReader partial(true);
    // Without its last byte, the LF of the blank line, the head is not finished and must not be
    // reported as read.
    partial.Feed(reinterpret_cast<const uint8_t*>(sHead.data()), sHead.size() - 1);
    EXPECT_FALSE(partial.HasHeader());
}

TEST(HttpMessageReader, ResponsesAndLimits)
{
    THttpMessageReader response(false);
    // The same missing length that completes a request leaves a response open until the connection
    // closes. Its body bytes are followed but not kept, so GetBody stays empty.
    FeedPieces(response, {"HTTP/1.1 200 OK\r\nServer: x\r\n\r\nbody"});
    EXPECT_EQ(response.GetState(), EState::UntilClose);
    EXPECT_TRUE(response.GetBody().empty());

    THttpMessageReader huge(true);
    // The value alone fills the cap of 65536 bytes, and the first line and "X: " add 19 more. No
    // blank line follows, so the reader has to refuse on size without waiting for the block to
    // end.
    const std::string sStart = "GET / HTTP/1.1\r\nX: " + std::string(THttpMessageReader::kMaxHeaderBytes, 'a');
    FeedPieces(huge, {sStart});
    EXPECT_TRUE(huge.IsInvalid());
}

TEST(HttpRequestLine, HostNameLengths)
{
    const std::string sLabel63(63, 'a');
    // Three labels of 63, three dots and a last label of 61 give 189 + 3 + 61 = 253. One more b
    // makes that label 62, still allowed, so the refusal below can only come from the total
    // length.
    const std::string sName253 = sLabel63 + "." + sLabel63 + "." + sLabel63 + "." + std::string(61, 'b');
    ASSERT_EQ(sName253.size(), 253u);
    EXPECT_TRUE(IsValidHostName(sLabel63 + ".example"));
    // The first label is 64 letters here while the whole name is only 72, so it is the label limit
    // that refuses it.
    EXPECT_FALSE(IsValidHostName(sLabel63 + "a.example"));
    EXPECT_TRUE(IsValidHostName(sName253));
    EXPECT_FALSE(IsValidHostName(sName253 + "b"));
}

// Accepts absolute, authority and origin targets. An unknown method such as BREW is valid and maps
// to 0, and the version word may be in lower case. Ports 0 and 70000 are refused, being outside 1
// to 65535.
TEST(HttpRequestLine, ParserTable)
{
    const struct {
        const char* pszLine;
        bool bValid;
        int iMethod;
        // Empty for an origin-form target such as "/x", which names no host; the port then stays
        // at 80.
        const char* pszHost;
        int iPort;
        // "/" when the target has no path of its own, as with CONNECT.
        const char* pszPath;
        int iVersion;
    } cases[] = {
        {"GET http://10.1.2.3:8080/a?b HTTP/1.0", true, 1, "10.1.2.3", 8080, "/a?b", 0},
        {"CONNECT host.example:443 HTTP/1.1", true, 2, "host.example", 443, "/", 1},
        {"POST http://h/ http/1.1", true, 3, "h", 80, "/", 1},
        {"PROPFIND /x HTTP/1.1", true, 6, "", 80, "/x", 1},
        {"BREW http://pot/ HTTP/1.1", true, 0, "pot", 80, "/", 1},
        {"GET / HTTP/2.0", false, 0, "", 0, "", 0},
        {"GET http://h:0/ HTTP/1.1", false, 0, "", 0, "", 0},
        {"GET http://h:70000/ HTTP/1.1", false, 0, "", 0, "", 0},
        {"GET http://:80/ HTTP/1.1", false, 0, "", 0, "", 0},
        {"GETX", false, 0, "", 0, "", 0},
        {"GET http://h/", false, 0, "", 0, "", 0},
        // Only host names and IPv4 addresses go on to the TCP proxy.
        {"GET http://a-b.c_d.example/ HTTP/1.1", true, 1, "a-b.c_d.example", 80, "/", 1},
        {"GET http://<script>x/ HTTP/1.1", false, 0, "", 0, "", 0},
        {"GET http://x\"y/ HTTP/1.1", false, 0, "", 0, "", 0},
        {"CONNECT a..b:443 HTTP/1.1", false, 0, "", 0, "", 0},
        {"CONNECT -a.b:443 HTTP/1.1", false, 0, "", 0, "", 0},
        {"GET http://a.b./ HTTP/1.1", false, 0, "", 0, "", 0},
        {"GET http://h\xC3\xA9/ HTTP/1.1", false, 0, "", 0, "", 0},
    };
    for (const auto& c : cases) {
        // Built anew for each row, so a default such as port 80 is not hidden by the previous
        // row's values.
        THttpRequest request;
        ASSERT_EQ(ParseRequestLine(c.pszLine, request), c.bValid) << c.pszLine;
        // For a refused line only the return value counts; the row's other columns are fillers and
        // the request is not looked at.
        if (!c.bValid) {
            continue;
        }
        EXPECT_EQ(request.eMethod, c.iMethod) << c.pszLine;
        EXPECT_EQ(request.sHost, c.pszHost) << c.pszLine;
        EXPECT_EQ(request.iPort, c.iPort) << c.pszLine;
        EXPECT_EQ(request.sPath, c.pszPath) << c.pszLine;
        EXPECT_EQ(request.iVersion, c.iVersion) << c.pszLine;
    }
}

// Headers come out by name in byte order, while repeated ones keep their arrival order: X-B 1, x-a
// 2, X-B 3 becomes x-a 2, x-b 1, x-b 3. A missing host header is added from the request line, with
// the port only when it is not 80: "h" but "h:81". X-Drop goes because Connection lists it.
TEST(HttpRequestRewrite, OriginFormInHeaderOrderWithoutHopByHopHeaders)
{
    const struct {
        std::string sRequest;
        // False for the row whose host header leaves out the 8080 of its request line.
        bool bRewritten;
        std::string sForward;
    } cases[] = {
        {"GET http://10.1.2.3:8080/a?b HTTP/1.0\r\nHost: 10.1.2.3:8080\r\n\r\n", true,
            "GET /a?b HTTP/1.1\r\nhost: 10.1.2.3:8080\r\n\r\n"},
        {"GET http://10.1.2.3:8080/a?b HTTP/1.0\r\nHost: 10.1.2.3\r\n\r\n", false, ""},
        {"GET http://h/ HTTP/1.1\r\nX-B: 1\r\nx-a: 2\r\nX-B: 3\r\n\r\n", true,
            "GET / HTTP/1.1\r\nhost: h\r\nx-a: 2\r\nx-b: 1\r\nx-b: 3\r\n\r\n"},
        {"POST http://h:81/p HTTP/1.1\r\nProxy-Authorization: Basic x\r\nConnection: close, X-Drop\r\n"
         "X-Drop: 1\r\nKeep-Alive: 5\r\nContent-Length: 2\r\n\r\nok",
            true, "POST /p HTTP/1.1\r\ncontent-length: 2\r\nhost: h:81\r\n\r\n"},
    };
    for (const auto& c : cases) {
        THttpMessageReader reader(true);
        reader.Feed(reinterpret_cast<const uint8_t*>(c.sRequest.data()), c.sRequest.size());
        ASSERT_TRUE(reader.IsComplete()) << c.sRequest;
        THttpRequest request;
        // The rewrite works on the parsed request, so this has to succeed first; a failure ends
        // the test.
        ASSERT_TRUE(ParseRequestLine(reader.GetHeaders().sFirstLine, request));
        EXPECT_EQ(RewriteRequest(reader, request), c.bRewritten) << c.sRequest;
        // Holds the head only, so the "ok" of the last row is absent. For a refused request it
        // must stay empty.
        EXPECT_EQ(request.forward, c.sForward);
    }
}

} // namespace
} // namespace Zav::InternetExplorerProxy
