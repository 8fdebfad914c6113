#include "platform/TextCodec.h"

#include <gtest/gtest.h>

namespace Zeq::Platform {
namespace {

TEST(TextCodec, AnsiRoundTripsEveryByte)
{
    std::string all;
    for (int b = 1; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
}

TEST(TextCodec, AnsiConversionTable)
{
    struct Case {
        std::string utf8;
        std::string ansi;
    };
    const Case cases[] = {
        {"abc", "abc"},
        {"\xE2\x82\xAC", "\x80"},           // euro sign
        {"\xC3\xA9t\xC3\xA9", "\xE9t\xE9"}, // été
        {"\xD0\x96", "?"},                  // Cyrillic Zhe is not in 1252
        {"\xF0\x9F\x98\x80", "?"},          // emoji
        {"a\xFF" "b", "a?b"},               // malformed byte
        {"\xC3", "?"},                      // cut sequence
        {"\xC0\xAF", "??"},                 // overlong encoding
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
    }
}

TEST(TextCodec, AnsiLimitCountsCharacters)
{
    EXPECT_EQ(Utf8ToAnsi("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xE9\xE9");
    EXPECT_EQ(Utf8ToAnsi("abc", 0), "");
    EXPECT_EQ(Utf8ToAnsi("abcdefghijk", 4), "abcd");
}

// ASCII texts take a shorter way: a byte above 0x7F anywhere, inside the
// first eight bytes, past them or in the tail, must still be converted.
TEST(TextCodec, HighByteAnywhereIsConverted)
{
    const std::string sAscii = "0123456789abcdefghi";
    for (size_t i = 0; i <= sAscii.size(); ++i) {
        EXPECT_TRUE(IsAscii(std::string_view(sAscii).substr(0, i))) << i;
    }
    for (size_t i = 0; i < sAscii.size(); ++i) {
        std::string sAnsi = sAscii;
        sAnsi[i] = '\xE9';
        std::string sUtf8 = sAscii;
        sUtf8.replace(i, 1, "\xC3\xA9");
        EXPECT_FALSE(IsAscii(sAnsi)) << i;
        EXPECT_EQ(AnsiToUtf8(sAnsi), sUtf8) << i;
        EXPECT_EQ(Utf8ToAnsi(sUtf8), sAnsi) << i;
        std::string sReused = "an earlier, longer value that the text replaces";
        AssignAnsiAsUtf8(sReused, sAnsi);
        EXPECT_EQ(sReused, sUtf8) << i;
    }
    std::string sReused = "an earlier, longer value";
    AssignAnsiAsUtf8(sReused, "plain");
    EXPECT_EQ(sReused, "plain");
}

TEST(TextCodec, Utf16KeepsSurrogatePairsWhole)
{
    const std::string smile = "\xF0\x9F\x98\x80";
    EXPECT_EQ(Utf8ToUtf16("a" + smile), (std::u16string{u'a', 0xD83D, 0xDE00}));
    EXPECT_EQ(Utf8ToUtf16("a" + smile, 2), u"a");
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("x" + smile + "\xC3\xA9")), "x" + smile + "\xC3\xA9");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800, u'a'}), "\xEF\xBF\xBD" "a");
}

TEST(TextCodec, Utf16LittleEndianBytes)
{
    const std::string bytes("A\0\xAC\x20", 4);
    EXPECT_EQ(Utf16FromLeBytes(bytes), (std::u16string{u'A', 0x20AC}));
    EXPECT_EQ(Utf16ToLeBytes(u"A\u20AC"), bytes);
    EXPECT_EQ(Utf16FromLeBytes(std::string("A\0B", 3)), u"A");
}

TEST(TextCodec, Utf8PrefixNeverCutsACharacter)
{
    const std::string text = "a\xC3\xA9\xE2\x82\xAC";
    EXPECT_EQ(Utf8Prefix(text, 1), "a");
    EXPECT_EQ(Utf8Prefix(text, 2), "a");
    EXPECT_EQ(Utf8Prefix(text, 3), "a\xC3\xA9");
    EXPECT_EQ(Utf8Prefix(text, 5), "a\xC3\xA9");
    EXPECT_EQ(Utf8Prefix(text, 6), text);
}

} // namespace
} // namespace Zeq::Platform
