#include "client/stores/HistoryFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <malloc.h>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator keeps its own count; malloc's figures are not kept.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace Zeq::Ng {
namespace {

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
    CHistoryReader reader("a\r\n\r\nb\nc\r\r\nlast");
    std::vector<std::string> lines;
    for (std::string sLine; reader.ReadLine(sLine);)
        lines.push_back(sLine);
    EXPECT_EQ(lines, (std::vector<std::string> {"a", "", "b", "c\r", "last"}));
    EXPECT_TRUE(reader.AtEnd());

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
    EXPECT_LT(uiAfter > uiBefore ? uiAfter - uiBefore : 0, 2 * sContent.size());
    size_t uiLines = 0;
    for (std::string sLine; reader.ReadLine(sLine);)
        ++uiLines;
    EXPECT_EQ(uiLines, sContent.size());
}

TEST(HistoryFileTest, ReadsUnsignedFieldsUpToTheFirstNonDigit)
{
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
