/*
 * Checks the body reader with heads parsed by the real head reader, so framing is tested from
 * header text to body bytes. One table runs each case through FeedInPieces twice, in one piece and
 * byte by byte, and expects the same end and body. A second test covers a sink that refuses data.
 */
#include "platform/web/HttpBody.h"

#include <gtest/gtest.h>

namespace Zeq::Platform {
namespace {

using EFeed = CHttpBodyReader::EFeed;

// Expects the text to be one complete head. A failure prints it but does not stop the test, and
// the head as read so far is returned.
THttpHead Head(const char* pszHead)
{
    CHttpHeadReader reader;
    size_t uiUsed = 0;
    EXPECT_EQ(reader.Feed(pszHead, uiUsed), CHttpHeadReader::EFeed::HeadComplete) << pszHead;
    return reader.GetHead();
}

struct TFed
{
    EFeed eEnd = EFeed::NeedMore;
    std::string sBody;
};

// Feeds until the reader answers something other than NeedMore, so eEnd is its last answer. substr
// shortens the last piece when fewer than uiCut bytes remain.
TFed FeedInPieces(const THttpHead& head, std::string_view sBytes, size_t uiCut)
{
    CHttpBodyReader reader(head);
    TFed fed;
    for (size_t i = 0; i < sBytes.size() && fed.eEnd == EFeed::NeedMore; i += uiCut) {
        fed.eEnd = reader.Feed(sBytes.substr(i, uiCut), [&](std::string_view sPart) {
            fed.sBody += sPart;
            return true;
        });
    }
    return fed;
}

// Whole and one byte at a time: the same body and the same end.
TEST(HttpBody, ReadsEachFramingInAnyCut)
{
    struct TCase
    {
        // The head goes through Head; sBytes is what follows it on the connection, and may run on
        // past the body.
        const char* pszHead;
        std::string sBytes;
        EFeed eEnd;
        std::string sBody;
    };
    // "1;" and CR LF take 4 bytes and the filler the rest, so the line is exactly
    // kMaxChunkLineBytes long.
    const std::string sLongLine = "1;" + std::string(CHttpBodyReader::kMaxChunkLineBytes - 4, 'e') + "\r\n";
    // "X: " and CR LF take 5 bytes; the other 2 of the 7 are left for the empty line that closes
    // the trailer.
    const std::string sLongTrailer = "X: " + std::string(CHttpBodyReader::kMaxTrailerBytes - 7, 't') + "\r\n";
    // Data goes to the sink before its chunk's end is checked, so the last case delivers "ab" and
    // only then fails at "c", where a line end belongs. The size of 17 hex digits is 2 to the
    // power of 64, one more than fits.
    const TCase cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", "hello, and more", EFeed::Complete, "hello"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n", "hello", EFeed::NeedMore, "hello"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "x", EFeed::Complete, ""},
        {"HTTP/1.1 204 No\r\nContent-Length: 5\r\n\r\n", "hello", EFeed::Complete, ""},
        {"HTTP/1.1 304 Same\r\n\r\n", "hello", EFeed::Complete, ""},
        {"HTTP/1.0 200 OK\r\n\r\n", "up to the end", EFeed::NeedMore, "up to the end"},
        // Another last coding: the length does not frame it.
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nContent-Length: 2\r\n\r\n", "up to the end",
            EFeed::NeedMore, "up to the end"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n",
            "5\r\nhello\r\n7;name=value\r\n, world\r\n0\r\n\r\nafter", EFeed::Complete, "hello, world"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "A \n0123456789\n0\nTrailer: x\n\n",
            EFeed::Complete, "0123456789"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "3\r\nabc\r\n", EFeed::NeedMore, "abc"},
        // Just within the caps: a chunk-size line, and a trailer with its empty line, as long as allowed.
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
            sLongLine + "z\r\n0\r\n" + sLongTrailer + "\r\n", EFeed::Complete, "z"},
        // One byte beyond each.
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "1;e" + sLongLine, EFeed::TooLong, ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "0\r\nX" + sLongTrailer + "\r\n",
            EFeed::TooLong, ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", std::string(20000, '1'), EFeed::TooLong,
            ""},
        // A size beyond 64 bits, no size, a bad size, and data longer than its size.
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "10000000000000000\r\n", EFeed::Malformed,
            ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "\r\n", EFeed::Malformed, ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "-1\r\n", EFeed::Malformed, ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "2x\r\n", EFeed::Malformed, ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "2\r\nabc\r\n", EFeed::Malformed, "ab"},
    };
    for (const TCase& c : cases) {
        // Cut to 40 bytes so that the cases with very long lines do not flood the output.
        SCOPED_TRACE(c.pszHead + c.sBytes.substr(0, 40));
        const THttpHead head = Head(c.pszHead);
        for (const size_t uiCut : {c.sBytes.size(), size_t {1}}) {
            const TFed fed = FeedInPieces(head, c.sBytes, uiCut);
            EXPECT_EQ(fed.eEnd, c.eEnd) << "cut " << uiCut;
            EXPECT_EQ(fed.sBody, c.sBody) << "cut " << uiCut;
        }
        // The body text doubles as a mark: a new case that runs to the connection's end must use
        // "up to the end", and others must not.
        EXPECT_EQ(CHttpBodyReader(head).EndsAtClose(), c.sBody == "up to the end");
    }
}

TEST(HttpBody, AStoppingSinkEndsTheBody)
{
    CHttpBodyReader reader(Head("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"));
    int iCalls = 0;
    // Accepts the first call and refuses the second.
    const auto sink = [&](std::string_view) { return ++iCalls < 2; };
    EXPECT_EQ(reader.Feed("1\r\na\r\n", sink), EFeed::NeedMore);
    // "b" is refused, so the chunk with "c" in the same piece never reaches the sink and the count
    // stays at 2.
    EXPECT_EQ(reader.Feed("1\r\nb\r\n1\r\nc\r\n", sink), EFeed::Stopped);
    EXPECT_EQ(iCalls, 2);
}

} // namespace
} // namespace Zeq::Platform
