/*
 * Checks the history file's line reader and its number and time parsers against literal input. The
 * reader tests compare the lines returned, the moves of the read position and the memory taken.
 * The time tests depend on the time zone of the whole process, which they set for their run, so
 * nothing else may rely on local time meanwhile. One of them takes its expected values from
 * mktime, the other from fixed seconds in UTC.
 */
#include "client/stores/HistoryFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <malloc.h>
#include <string>
#include <vector>

#include "util/TimeZoneTesting.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator keeps its own count; malloc's figures are not kept.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace Zeq::Ng {
namespace {

// The difference between two calls shows what the code between them kept allocated. Blocks that
// malloc maps on their own are not part of uordblks, so hblkhd is added; a buffer of a megabyte
// could otherwise be missed.
size_t AllocatedBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

TEST(HistoryReaderTest, ReadsLinesWithEitherLineEnd)
{
    // Only one CR before the LF belongs to the line end, so "c\r\r\n" keeps its first CR. The last
    // line counts although no line end follows it.
    CHistoryReader reader("a\r\n\r\nb\nc\r\r\nlast");
    std::vector<std::string> lines;
    for (std::string sLine; reader.ReadLine(sLine);)
        lines.push_back(sLine);
    EXPECT_EQ(lines, (std::vector<std::string> {"a", "", "b", "c\r", "last"}));
    EXPECT_TRUE(reader.AtEnd());

    // The final LF ends the empty second line and does not open a third one.
    CHistoryReader ended("x\n\n");
    std::string sLine;
    ASSERT_TRUE(ended.ReadLine(sLine));
    ASSERT_TRUE(ended.ReadLine(sLine));
    EXPECT_EQ(sLine, "");
    EXPECT_FALSE(ended.ReadLine(sLine));
}

// Lines are UTF-8; a line of an older file in Windows-1252 reads as before.
TEST(HistoryReaderTest, ReadsUtf8LinesAndWindows1252LinesOfOlderFiles)
{
    // The bytes E9 and 80 of the second line are not valid UTF-8 where they stand, so that line is
    // converted: E9 becomes C3 A9 and 80 becomes E2 82 AC. The lines around it are valid UTF-8 and
    // must come back unchanged, which shows that each line is judged by itself.
    CHistoryReader reader("OTHERPARTYNAME=\xD0\x9F\xCE\xB1\xE4\xB8\xAD\xF0\x9F\x98\x80\r\n"
                          "OTHERPARTYNAME=Ren\xE9 \x80\r\n"
                          "MESSAGE=\xC5\x82\xE2\x82\xAC\r\n");
    std::vector<std::string> lines;
    for (std::string sLine; reader.ReadLine(sLine);)
        lines.push_back(sLine);
    EXPECT_EQ(lines, (std::vector<std::string> {"OTHERPARTYNAME=\xD0\x9F\xCE\xB1\xE4\xB8\xAD\xF0\x9F\x98\x80",
                         "OTHERPARTYNAME=Ren\xC3\xA9 \xE2\x82\xAC", "MESSAGE=\xC5\x82\xE2\x82\xAC"}));
}

TEST(HistoryReaderTest, TellsWhetherTheLinesPassedHeldAnything)
{
    CHistoryReader reader("\r\n\nNUMBER=1\n\n");
    std::string sLine;
    const size_t uiStart = reader.GetPosition();
    reader.ReadLine(sLine);
    reader.ReadLine(sLine);
    EXPECT_FALSE(reader.ConsumedContent(uiStart));
    const size_t uiBeforeNumber = reader.GetPosition();
    reader.ReadLine(sLine);
    EXPECT_EQ(sLine, "NUMBER=1");
    EXPECT_TRUE(reader.ConsumedContent(uiStart));
    // Going back to a remembered position must give the same line again; the history store relies
    // on this when it looks through a record a second time.
    reader.SetPosition(uiBeforeNumber);
    ASSERT_TRUE(reader.ReadLine(sLine));
    EXPECT_EQ(sLine, "NUMBER=1");
}

// A file of nothing but line feeds is the most lines per byte a file holds.
TEST(HistoryReaderTest, MemoryStaysNearTheSizeOfTheFile)
{
    const std::string sContent(1 << 20, '\n');
    const size_t uiBefore = AllocatedBytes();
    CHistoryReader reader(sContent);
    const size_t uiAfter = AllocatedBytes();
    // The reader's own copy takes about 1 MiB of the 2 MiB allowed. An index of eight bytes for
    // each line would already take 8 MiB. The comparison before the subtraction keeps the unsigned
    // difference from wrapping.
    EXPECT_LT(uiAfter > uiBefore ? uiAfter - uiBefore : 0, 2 * sContent.size());
    size_t uiLines = 0;
    for (std::string sLine; reader.ReadLine(sLine);)
        ++uiLines;
    EXPECT_EQ(uiLines, sContent.size());
}

// Local times around both clock changes of a year, on the same days one
// after another, and after the zone changed: each as mktime reads it, and
// an hour that comes twice as either of its two times.
TEST(HistoryFileTest, ReadsLocalTimesAsMktimeAroundTheClockChanges)
{
    const char* pszOldZone = std::getenv("TZ");
    // Copied, because the setenv calls below may invalidate the pointer from getenv.
    const std::string sOldZone = pszOldZone ? pszOldZone : "";
    // The first zone comes again at the end, so anything remembered from the zones in between
    // would show as a wrong time.
    const char* zones[] = {"CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "UTC0", "CET-1CEST,M3.5.0,M10.5.0/3"};
    const char* texts[] = {"2026-3-29 0:30:0", "2026-3-29 1:59:59", "2026-3-29 2:30:0", "2026-3-29 3:0:0",
        "2026-3-29 23:59:59", "2026-3-8 1:0:0", "2026-3-8 2:30:0", "2026-3-8 12:0:0", "2026-10-25 0:0:0",
        "2026-10-25 2:30:0", "2026-10-25 4:0:0", "2026-11-1 1:30:0", "2026-11-1 3:0:0", "2026-11-31 10:0:0",
        "2026-11-31 11:0:0", "2026-12-1 10:0:0"};
    for (const char* pszZone : zones) {
        ::setenv("TZ", pszZone, 1);
        ::tzset();
        for (const char* pszText : texts) {
            SCOPED_TRACE(std::string(pszZone) + " " + pszText);
            int iYear, iMonth, iDay, iHour, iMinute, iSecond;
            ASSERT_EQ(std::sscanf(pszText, "%d-%d-%d %d:%d:%d", &iYear, &iMonth, &iDay, &iHour, &iMinute, &iSecond), 6);
            struct tm local {};
            local.tm_year = iYear - 1900;
            local.tm_mon = iMonth - 1;
            local.tm_mday = iDay;
            local.tm_hour = iHour;
            local.tm_min = iMinute;
            local.tm_sec = iSecond;
            // -1 leaves it to mktime to find out whether summer time applies.
            local.tm_isdst = -1;
            const time_t expected = std::mktime(&local);
            int64_t iTime = 0;
            ASSERT_TRUE(ParseHistoryTime(pszText, iTime));
            const auto tTime = static_cast<time_t>(iTime);
            struct tm back {};
            ASSERT_NE(localtime_r(&tTime, &back), nullptr);
            // On 2026-10-25 in the first zone, 2:30 comes twice, 3600 seconds apart, and either is
            // accepted. The time must also convert back to the same clock reading. The skipped
            // 2:30 of 2026-3-29 cannot do that, so there only mktime's own answer passes.
            const bool bTwice = back.tm_hour == iHour && back.tm_min == iMinute && back.tm_mday == iDay
                && (iTime == int64_t(expected) + 3600 || iTime == int64_t(expected) - 3600);
            EXPECT_TRUE(iTime == int64_t(expected) || bTwice) << iTime << " against " << expected;
        }
    }
    if (pszOldZone != nullptr)
        ::setenv("TZ", sOldZone.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// The written form and the others sscanf takes (blanks before a number,
// signs, numbers of more digits, anything after the seconds) give the same
// time; a text of fewer numbers or other separators gives none.
TEST(HistoryFileTest, ReadsTimesInEveryFormSscanfTakes)
{
    const Testing::CScopedTimeZone zone("UTC0");
    // 315532800 is the start of 1980 in UTC, the result for a year below it. Blanks may stand
    // before a number but not before a separator, which is why "2026 -3-9" fails while "23: 0:" is
    // read.
    const struct {
        const char* pszText;
        bool bRead;
        int64_t iTime;
    } cases[] = {
        {"2026-3-9 23:0:0", true, 1773097200},
        {"2026-03-09 23:00:00", true, 1773097200},
        {"2026-3-9 23:0:7 and more", true, 1773097207},
        {"2026-3-9 23:0:07x", true, 1773097207},
        {"2026-3-9 23:0:0000000000007", true, 1773097207},
        {"000000002026-3-9 23:0:7", true, 1773097207},
        {" 2026-3-9 23:0:7", true, 1773097207},
        {"2026-3-9  23: 0:\t7", true, 1773097207},
        {"2026-3-9\t23:0:7", true, 1773097207},
        {"+2026-3-9 23:0:+7", true, 1773097207},
        {"1975-1-1 0:0:0", true, 315532800},
        {"2026-12-31 23:59:59", true, 1798761599},
        {"2026-3-9T23:0:0", false, 0},
        {"2026-3-9 23:0", false, 0},
        {"2026-3-9 23:0:", false, 0},
        {"2026 -3-9 23:0:0", false, 0},
        {"2026-13-1 0:0:0", false, 0},
        {"2026-3-9 23:0:-1", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        // A value that no case expects, so that a failed parse which still writes to iTime is
        // noticed.
        int64_t iTime = -5;
        EXPECT_EQ(ParseHistoryTime(c.pszText, iTime), c.bRead) << c.pszText;
        EXPECT_EQ(iTime, c.bRead ? c.iTime : -5) << c.pszText;
    }
}

TEST(HistoryFileTest, ReadsUnsignedFieldsUpToTheFirstNonDigit)
{
    // 4294967295 is the largest value of 32 bits. The longest text exceeds 64 bits as well, so the
    // limit has to hold while the digits are read, not just at the end.
    const struct {
        const char* pszText;
        uint32_t uiValue;
    } cases[] = {
        {"5", 5},
        {"42x", 42},
        {"-3", 0},
        {"+7", 0},
        {" 7", 0},
        {"", 0},
        {"4294967295", 4294967295u},
        {"4294967296", std::numeric_limits<uint32_t>::max()},
        {"99999999999999999999999", std::numeric_limits<uint32_t>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseLeadingDigits(c.pszText), c.uiValue) << c.pszText;
}

} // namespace
} // namespace Zeq::Ng
