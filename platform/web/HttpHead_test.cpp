/*
 * Tests the head reader and the line splitter, mostly from tables of input and expected result.
 * Both have to give the same answer wherever a piece of input ends, so the tables of valid input
 * are replayed in different cuts. Further tests pass the size caps and let a sink refuse lines,
 * and check what the objects report afterwards.
 */
#include "platform/web/HttpHead.h"

#include <gtest/gtest.h>

#include "platform/web/LineSplitter.h"

namespace Zeq::Platform {
namespace {

// The head's text, then the values GetHead must give for it.
struct THeadCase
{
    const char* pszHead;
    uint32_t uiStatus;
    bool bLengthKnown;
    uint64_t uiLength;
    const char* pszLocation;
    bool bChunked;
};

// Read whole and one byte at a time: the same head, and the bytes after it untouched.
TEST(HttpHead, ReadsStatusLengthLocationAndFramingInAnyCut)
{
    // A malformed status gives 0 but the head still completes. The length is reported even beside
    // "chunked", since choosing between them is left to the body reader. A length too large for 64
    // bits is held at UINT64_MAX.
    const THeadCase cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 42\r\n\r\n", 200, true, 42, "", false},
        {"HTTP/1.0 299 X\ncontent-length:7\n\n", 299, true, 7, "", false},
        {"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/b \r\nContent-Length: 0\r\n\r\n", 302, true, 0,
            "http://127.0.0.1/b", false},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", 200, false, 0, "", true},
        {"HTTP/1.1 200 OK\r\ntransfer-encoding: gzip, CHUNKED\r\nContent-Length: 5\r\n\r\n", 200, true, 5, "",
            true},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n", 200, false, 0, "", false},
        {"HTTP/1.1 200 OK\r\nContent-Length:   \r\n\r\n", 200, false, 0, "", false},
        {"HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n", 200, true, 12, "", false},
        {"HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n", 200, true, 0, "", false},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", 200, true, UINT64_MAX, "",
            false},
        {"HTTP/1.1 2000 OK\r\n\r\n", 0, false, 0, "", false},
        {"HTTP/1.1 20x OK\r\n\r\n", 0, false, 0, "", false},
        {"ICY 200 OK\r\n\r\n", 0, false, 0, "", false},
        {"HTTP/1.1 204\r\n\r\n", 204, false, 0, "", false},
        {"HTTP/1.1 204\n\n", 204, false, 0, "", false},
    };
    for (const THeadCase& c : cases) {
        SCOPED_TRACE(c.pszHead);
        // The added text shows that the reader stops right after the blank line and leaves the
        // rest to its caller.
        const std::string sBytes = std::string(c.pszHead) + "body";
        for (const size_t uiCut : {sBytes.size(), size_t {1}}) {
            CHttpHeadReader reader;
            size_t uiOffset = 0;
            CHttpHeadReader::EFeed eFeed = CHttpHeadReader::EFeed::NeedMore;
            while (eFeed == CHttpHeadReader::EFeed::NeedMore && uiOffset < sBytes.size()) {
                size_t uiUsed = 0;
                eFeed = reader.Feed(std::string_view(sBytes).substr(uiOffset, uiCut), uiUsed);
                // Moves on by the bytes used, not by uiCut: in the uncut run the reader takes the
                // head and leaves the 4 bytes of "body".
                uiOffset += uiUsed;
            }
            // The checks below make sense only for a complete head, so a failure here ends the
            // test.
            ASSERT_EQ(eFeed, CHttpHeadReader::EFeed::HeadComplete);
            EXPECT_EQ(sBytes.substr(uiOffset), "body");
            EXPECT_EQ(reader.GetHead().uiStatus, c.uiStatus);
            EXPECT_EQ(reader.GetHead().bLengthKnown, c.bLengthKnown);
            EXPECT_EQ(reader.GetHead().uiLength, c.uiLength);
            EXPECT_EQ(reader.GetHead().sLocation, c.pszLocation);
            EXPECT_EQ(reader.GetHead().bChunked, c.bChunked);
        }
    }
}

TEST(HttpHead, AHeadBeyondItsLimitStopsTheReader)
{
    CHttpHeadReader reader;
    size_t uiUsed = 0;
    EXPECT_EQ(reader.Feed("HTTP/1.1 200 OK\r\n", uiUsed), CHttpHeadReader::EFeed::NeedMore);
    // The filler alone is as long as the cap, so the name and line end already push this header
    // past it, apart from the status line counted before.
    const std::string sHeader = "X: " + std::string(CHttpHeadReader::kMaxHeadBytes, 'a') + "\r\n";
    EXPECT_EQ(reader.Feed(sHeader, uiUsed), CHttpHeadReader::EFeed::TooLong);
}

TEST(LineSplitter, CutsLinesWhereverThePiecesEnd)
{
    struct TCase
    {
        const char* pszBody;
        std::vector<std::string> lines;
    };
    // An empty line between two line ends is delivered, but an empty body gives no line at all.
    // "last" has no line end, so it must still arrive once the input is finished.
    const TCase cases[] = {
        {"YES\r\nNO\r\n", {"YES", "NO"}},
        {"YES\nNO\n", {"YES", "NO"}},
        {"a\r\n\r\nlast", {"a", "", "last"}},
        // Only one CR goes; a lone CR inside a line stays.
        {"a\r\r\nb\rc\n", {"a\r", "b\rc"}},
        {"", {}},
        {"\n", {""}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszBody);
        const std::string sBody = c.pszBody;
        // Runs one past the body's length so that the empty body gets a round too: its size is 0
        // and uiCut starts at 1.
        for (size_t uiCut = 1; uiCut <= sBody.size() + 1; ++uiCut) {
            CLineSplitter splitter;
            std::vector<std::string> lines;
            const auto sink = [&](std::string_view sLine) {
                lines.emplace_back(sLine);
                return true;
            };
            for (size_t i = 0; i < sBody.size(); i += uiCut)
                ASSERT_TRUE(splitter.Feed(std::string_view(sBody).substr(i, uiCut), sink));
            // Finish comes before the comparison because it is what tells the splitter that no
            // more bytes will complete the last line.
            ASSERT_TRUE(splitter.Finish(sink));
            EXPECT_EQ(lines, c.lines) << "cut " << uiCut;
        }
    }
}

// Caps of 4 bytes a line and 10 a body.
TEST(LineSplitter, ALineOrABodyPastItsCapStopsIt)
{
    using ELimit = CLineSplitter::ELimit;
    struct TCase
    {
        // The pieces are fed in order; bAccepted is the answer expected for the last one, and
        // lines are those delivered up to then.
        std::vector<std::string> pieces;
        bool bAccepted;
        ELimit eLimit;
        std::vector<std::string> lines;
    };
    // The line cap leaves out LF but counts CR: "abcd" with LF passes at 4, while "abcd" with CR
    // LF is refused. The body cap counts line ends too: five digits with their LF make exactly 10
    // bytes, and "6" is the eleventh. Lines completed before a cap is passed are still delivered,
    // as "ab" is.
    const TCase cases[] = {
        {{"abcd\n"}, true, ELimit::None, {"abcd"}},
        {{"ab", "cd"}, true, ELimit::None, {"abcd"}},
        {{"abc\r\n"}, true, ELimit::None, {"abc"}},
        {{"abcde"}, false, ELimit::Line, {}},
        {{"ab", "c", "de"}, false, ELimit::Line, {}},
        {{"ab\nabcd\r\n"}, false, ELimit::Line, {"ab"}},
        {{"1\n2\n3\n4\n5\n"}, true, ELimit::None, {"1", "2", "3", "4", "5"}},
        {{"1\n2\n3\n4\n5\n", "6"}, false, ELimit::Body, {"1", "2", "3", "4", "5"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pieces.front());
        CLineSplitter splitter(4, 10);
        std::vector<std::string> lines;
        const auto sink = [&](std::string_view sLine) {
            lines.emplace_back(sLine);
            return true;
        };
        bool bAccepted = true;
        // Only the last answer is kept, which is enough because in each refused case it is the
        // last piece that passes the cap.
        for (const std::string& sPiece : c.pieces)
            bAccepted = splitter.Feed(sPiece, sink);
        EXPECT_EQ(bAccepted, c.bAccepted);
        EXPECT_EQ(splitter.GetLimitPassed(), c.eLimit);
        // After a passed cap Finish must fail as well, so a caller that checks only the end still
        // learns of it.
        EXPECT_EQ(splitter.Finish(sink), c.bAccepted);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(LineSplitter, AStoppingSinkGetsNothingMore)
{
    CLineSplitter splitter;
    std::vector<std::string> lines;
    const auto sink = [&](std::string_view sLine) {
        lines.emplace_back(sLine);
        // True after "1" and false after "2", so the refusal falls in the middle of a piece.
        return lines.size() < 2;
    };
    EXPECT_FALSE(splitter.Feed("1\n2\n3\n4", sink));
    // The refusal lasts: later calls answer false too, and neither the rest of the first piece nor
    // "5" reaches the sink.
    EXPECT_FALSE(splitter.Feed("5\n", sink));
    EXPECT_FALSE(splitter.Finish(sink));
    EXPECT_EQ(lines, (std::vector<std::string> {"1", "2"}));
}

} // namespace
} // namespace Zeq::Platform
