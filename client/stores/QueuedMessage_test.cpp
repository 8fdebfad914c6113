/*
 * Checks the stored form of a queued message: the exact lines written, what comes back from them,
 * and how odd or missing lines are taken. The tests work on text in memory, either a
 * CHistoryWriter's content or a literal.
 */
#include "client/stores/QueuedMessage.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

// Expected times go through the same parser as the record's, so both agree whatever time zone it
// applies.
int64_t LocalTime(const char* pszText)
{
    int64_t iTime = -1;
    EXPECT_TRUE(ParseHistoryTime(pszText, iTime)) << pszText;
    return iTime;
}

TEST(QueuedMessageTest, WritesAndReadsItsLines)
{
    TQueuedMessage message;
    message.time = LocalTime("2024-3-5 14:7:9");
    message.sender = "anna";
    message.text = "a\r\nb\rc\nd<BR>e";
    message.read = true;
    CHistoryWriter writer;
    message.Write(writer);
    EXPECT_EQ(writer.GetContent(),
        "TIME=2024-3-5 14:7:9\r\nSENDER=anna\r\nMESSAGE=a<BR>b<BR>c<BR>d<BR>e\r\nREAD=YES\r\n----------\r\n");

    CHistoryReader reader(writer.GetContent());
    TQueuedMessage read;
    EXPECT_TRUE(read.Read(reader));
    EXPECT_EQ(read.time, message.time);
    EXPECT_EQ(read.sender, "anna");
    EXPECT_EQ(read.text, "a\nb\nc\nd\ne"); // the CR is not restored
    EXPECT_TRUE(read.read);
}

TEST(QueuedMessageTest, ASenderCannotForgeRecords)
{
    // Each CR or LF in the sender becomes one blank, so CR LF leaves two. Breaks in the text
    // become <BR>, so neither field can start a line of its own.
    TQueuedMessage message;
    message.sender = "eve\n----------\nTYPE=CALL\r\nNUMBER=1";
    message.text = "hi\n----------\nTYPE=CALL";
    CHistoryWriter writer;
    message.Write(writer);
    CHistoryReader reader(writer.GetContent());
    TQueuedMessage read;
    read.Read(reader);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(read.sender, "eve ---------- TYPE=CALL  NUMBER=1");
    EXPECT_EQ(read.text, "hi\n----------\nTYPE=CALL");
}

TEST(QueuedMessageTest, ReadsWhatLinesThereAre)
{
    struct Case
    {
        const char* pszLines;
        int64_t iTime;
        bool bRead;
        const char* pszText;
    };
    // Every case starts from time 5, so a 5 afterwards means the TIME line was missing or refused.
    // Keywords are matched by exact case, and the last of two READ or MESSAGE lines wins.
    const Case cases[] = {
        {"READ=yes\n", 5, false, ""},
        {"TIME=1970-1-1 0:0:0\n", LocalTime("1980-1-1 0:0:0"), false, ""},
        {"TIME=2024-3-5\n", 5, false, ""},
        {"TIME=2024-2-30 25:0:0\n", 5, false, ""}, // out of range: unchanged
        {"TIME=2024-0-5 1:2:3\n", 5, false, ""},
        {"MESSAGE=x<br>y\nREAD=YES\nREAD=NO\n", 5, false, "x<br>y"},
        {"MESSAGE=a\nMESSAGE=b<BR>\n", 5, false, "b\n"},
    };
    for (const Case& c : cases) {
        CHistoryReader reader(c.pszLines);
        TQueuedMessage message;
        message.time = 5;
        EXPECT_TRUE(message.Read(reader));
        EXPECT_EQ(message.time, c.iTime) << c.pszLines;
        EXPECT_EQ(message.read, c.bRead) << c.pszLines;
        EXPECT_EQ(message.text, c.pszText) << c.pszLines;
    }
}

} // namespace
} // namespace Zeq::Ng
