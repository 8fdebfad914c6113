/*
 * Checks the transcript through its public methods: where headers and line breaks go, and what is
 * left once the text passes its cap. The fixture fixes the time zone, because headers show local
 * time and the expected texts spell out the hour. One test compares whole transcripts from a table
 * of cases; the other adds enough text to force trimming.
 */
#include "ui/panes/ChatTranscript.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "platform/TestEnvironment.h"

namespace Zeq::Ng {
namespace {

// 2024-03-05 14:07:00 UTC.
constexpr time_t kMinute = 1709647620;

class ChatTranscriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before tzset, which reads TZ from the environment.
        m_environment.Set("TZ", "UTC");
        ::tzset();
    }
    Platform::CTestEnvironment m_environment;
};

TEST_F(ChatTranscriptTest, StartsAHeaderForEachSenderAndMinute)
{
    struct TLine
    {
        // Offset from kMinute, which is a whole minute: 59 still falls in 14:07, 60 in 14:08.
        int iSeconds;
        const char* pszUser;
        const char* pszText;
    };
    const struct
    {
        const char* pszName;
        std::vector<TLine> lines;
        const char* pszTranscript;
    } cases[] = {
        {"first line", {{0, "anna", "hi"}}, "Anna B (14:07):\r\nhi"},
        {"same sender, same minute", {{0, "anna", "hi"}, {59, "anna", "there"}}, "Anna B (14:07):\r\nhi\r\nthere"},
        {":59 then :00", {{59, "anna", "hi"}, {60, "anna", "there"}},
            "Anna B (14:07):\r\nhi\r\n\r\nAnna B (14:08):\r\nthere"},
        {"senders alternate", {{0, "anna", "hi"}, {1, "me", "yo"}, {2, "anna", "ok"}},
            "Anna B (14:07):\r\nhi\r\n\r\nMe (14:07):\r\nyo\r\n\r\nAnna B (14:07):\r\nok"},
        {"name in another case", {{0, "anna", "hi"}, {1, "Anna", "again"}},
            "Anna B (14:07):\r\nhi\r\n\r\nAnna B (14:07):\r\nagain"},
        {"a line with its own breaks", {{0, "me", "a\r\nb"}}, "Me (14:07):\r\na\r\nb"},
    };
    for (const auto& c : cases) {
        CChatTranscript transcript;
        for (const TLine& line : c.lines) {
            // Starts as true so that the check below proves AddLine wrote false.
            bool bTrimmed = true;
            // "anna" and "Anna" share one shown name, so a new header between them can only come
            // from comparing user names.
            const std::string sShown = std::string(line.pszUser) == "me" ? "Me" : "Anna B";
            const std::string sBefore = transcript.GetText();
            const std::string sAdded = transcript.AddLine(kMinute + line.iSeconds, line.pszUser, sShown, line.pszText,
                bTrimmed);
            EXPECT_FALSE(bTrimmed) << c.pszName;
            // The returned text must be exactly what was appended, since a caller may append it to
            // a control instead of rewriting the whole text.
            EXPECT_EQ(sBefore + sAdded, transcript.GetText()) << c.pszName;
        }
        EXPECT_EQ(transcript.GetText(), c.pszTranscript) << c.pszName;
    }
}

// Past the cap the oldest blocks go; what stays starts with a header and
// ends with the newest line.
TEST_F(ChatTranscriptTest, KeepsTheNewestTextWithinTheCap)
{
    CChatTranscript transcript;
    const std::string sLine(500, 'x');
    bool bTrimmed = false;
    int iTrims = 0;
    // About 512 bytes a line with its share of the header, so roughly 600 KB in all against a cap
    // of 262144 bytes.
    for (int i = 0; i < 1200; ++i) {
        // A new header every other line.
        transcript.AddLine(kMinute + 60 * (i / 2), i % 4 < 2 ? "anna" : "me", "N", sLine + std::to_string(i), bTrimmed);
        iTrims += bTrimmed ? 1 : 0;
        ASSERT_LE(transcript.GetText().size(), kMaxChatTranscriptBytes);
    }
    // Trimmed now and then, not on every line once full.
    EXPECT_GT(iTrims, 0);
    // Each trim frees about 64 KB, or some 128 lines, so about six trims are expected; trimming on
    // every line past the cap would give hundreds.
    EXPECT_LT(iTrims, 10);
    EXPECT_EQ(transcript.GetText().rfind("N (", 0), 0u);
    EXPECT_TRUE(transcript.GetText().ends_with(sLine + "1199"));

    // One line longer than the cap keeps its end, cut between characters.
    CChatTranscript longLine;
    // Three-byte characters up to 262146 bytes, just over the cap. With the 12-byte header that
    // makes 262158, and the trim leaves 196608 bytes, or 65536 whole characters, without the
    // header.
    std::string sHuge;
    while (sHuge.size() <= kMaxChatTranscriptBytes)
        sHuge += "\xE2\x82\xAC";
    longLine.AddLine(kMinute, "anna", "N", sHuge, bTrimmed);
    EXPECT_TRUE(bTrimmed);
    ASSERT_LE(longLine.GetText().size(), kMaxChatTranscriptBytes);
    EXPECT_EQ(longLine.GetText().substr(0, 3), "\xE2\x82\xAC");
    EXPECT_TRUE(longLine.GetText().ends_with("\xE2\x82\xAC"));
}

} // namespace
} // namespace Zeq::Ng
