#include "platform/TextCodec.h"

#include <gtest/gtest.h>

namespace Zeq::Platform {
namespace {

// The system code page is UTF-8: text goes out as it is, a malformed byte
// as '?', and a limit never cuts a character.
TEST(TextCodec, AnsiIsTheUtf8CodePage)
{
    struct Case {
        std::string utf8;
        size_t maxBytes;
        std::string ansi;
    };
    const Case cases[] = {
        {"abc", kNoLimit, "abc"},
        {"\xE2\x82\xAC", kNoLimit, "\xE2\x82\xAC"},                 // euro sign
        {"\xC5\x82\xC3\xB3" "d\xC5\xBA", kNoLimit, "\xC5\x82\xC3\xB3" "d\xC5\xBA"}, // Polish
        {"\xD0\x9F\xD1\x80\xD0\xB8", kNoLimit, "\xD0\x9F\xD1\x80\xD0\xB8"}, // Cyrillic
        {"\xCE\xB1\xCE\xB2", kNoLimit, "\xCE\xB1\xCE\xB2"},         // Greek
        {"\xE4\xB8\xAD\xE6\x96\x87", kNoLimit, "\xE4\xB8\xAD\xE6\x96\x87"}, // CJK
        {"\xF0\x9F\x98\x80", kNoLimit, "\xF0\x9F\x98\x80"},         // emoji
        {"\xEF\xBF\xBD", kNoLimit, "\xEF\xBF\xBD"},                 // U+FFFD itself
        {"a\xFF" "b", kNoLimit, "a?b"},                             // malformed byte
        {"\xC3", kNoLimit, "?"},                                    // cut sequence
        {"\xC0\xAF", kNoLimit, "??"},                               // overlong encoding
        {"\xED\xA0\x80", kNoLimit, "???"},                          // surrogate
        {"abcdefghijk", 4, "abcd"},
        {"abc", 0, ""},
        {"a\xD0\x96\xD0\x96", 4, "a\xD0\x96"},                      // a limit inside the second letter
        {"a\xD0\x96\xD0\x96", 5, "a\xD0\x96\xD0\x96"},
        {"\xF0\x9F\x98\x80" "a", 3, ""},
        {"\xE2\x82\xAC\xFF", 4, "\xE2\x82\xAC?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToAnsi(c.utf8, c.maxBytes), c.ansi) << c.utf8 << " " << c.maxBytes;
    }
}

// Reading is tolerant: UTF-8 stays, any other text is Windows-1252 as a
// whole, so a peer or file of that code page still reads as before.
TEST(TextCodec, AnsiReadsUtf8OrElseWindows1252)
{
    struct Case {
        std::string ansi;
        std::string utf8;
    };
    const Case cases[] = {
        {"abc", "abc"},
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x82\xAC", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\x80", "\xE2\x82\xAC"},                              // euro in 1252
        {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},                    // été in 1252
        {"\xC3\xA9 \xE9", "\xC3\x83\xC2\xA9 \xC3\xA9"},        // one byte that is not UTF-8 makes the whole 1252
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"}, // undefined in 1252: kept as C1
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                      // overlong: not UTF-8
        {"\xF0\x9F\x98", "\xC3\xB0\xC5\xB8\xCB\x9C"},          // a cut emoji
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8) << c.ansi;
        std::string sReused = "an earlier, longer value that the text replaces";
        AssignAnsiAsUtf8(sReused, c.ansi);
        EXPECT_EQ(sReused, c.utf8) << c.ansi;
        EXPECT_EQ(IsValidUtf8(c.ansi), c.ansi == c.utf8) << c.ansi;
    }
}

// Every byte of Windows-1252 that is not ASCII, with the five it leaves
// undefined as C1 controls.
TEST(TextCodec, Cp1252ReadsEveryByte)
{
    std::string sHigh;
    for (int b = 0x80; b < 0xA0; ++b) {
        sHigh += static_cast<char>(b);
    }
    EXPECT_EQ(Cp1252ToUtf8(sHigh),
        "\xE2\x82\xAC\xC2\x81\xE2\x80\x9A\xC6\x92\xE2\x80\x9E\xE2\x80\xA6\xE2\x80\xA0\xE2\x80\xA1"
        "\xCB\x86\xE2\x80\xB0\xC5\xA0\xE2\x80\xB9\xC5\x92\xC2\x8D\xC5\xBD\xC2\x8F"
        "\xC2\x90\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\xA2\xE2\x80\x93\xE2\x80\x94"
        "\xCB\x9C\xE2\x84\xA2\xC5\xA1\xE2\x80\xBA\xC5\x93\xC2\x9D\xC5\xBE\xC5\xB8");
    EXPECT_EQ(Cp1252ToUtf8("\x01\x7F\xA0\xBF\xC0\xE9\xFF"), "\x01\x7F\xC2\xA0\xC2\xBF\xC3\x80\xC3\xA9\xC3\xBF");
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
        EXPECT_EQ(Cp1252ToUtf8(sAnsi), sUtf8) << i;
        std::string sQuestion = sAscii;
        sQuestion[i] = '?';
        EXPECT_EQ(Utf8ToAnsi(sAnsi), sQuestion) << i;
        EXPECT_EQ(Utf8ToAnsi(sUtf8), sUtf8) << i;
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
