#include "desktop/VoipApiHandle.h"

#include <gtest/gtest.h>

#include <string>

namespace Zeq::Ng::VoipApi {
namespace {

struct Row
{
    const char* pszFrom;
    const char* pszTo;
};

std::string Encoded(std::string s)
{
    EncodeHandle(s);
    return s;
}

std::string Decoded(std::string s)
{
    DecodeHandle(s);
    return s;
}

std::string AsRead(std::string s)
{
    HandleToUtf8(s);
    return s;
}

// The program's UTF-8 handles and their wire bytes; each reads back as it
// was, whatever its script.
TEST(VoipApiHandleTest, HandlesTravelInUtf8WithBlanksAsAmpersands)
{
    const Row rows[] = {
        {"plain_name", "plain_name"},
        {"", ""},
        // "Zoë Doe"
        {"Zo\xC3\xAB Doe", "Zo\xC3\xAB&Doe"},
        // "Борис Ж"
        {"\xD0\x91\xD0\xBE\xD1\x80\xD0\xB8\xD1\x81 \xD0\x96", "\xD0\x91\xD0\xBE\xD1\x80\xD0\xB8\xD1\x81&\xD0\x96"},
        // "Ч" and "§" end in A7, the byte programs once sent for "€".
        {"\xD0\xA7 \xC2\xA7", "\xD0\xA7&\xC2\xA7"},
        // "中文 名"
        {"\xE4\xB8\xAD\xE6\x96\x87 \xE5\x90\x8D", "\xE4\xB8\xAD\xE6\x96\x87&\xE5\x90\x8D"},
        // "😀 ok"
        {"\xF0\x9F\x98\x80 ok", "\xF0\x9F\x98\x80&ok"},
        // "€ 5", "ƒ", "¢", "¥"
        {"\xE2\x82\xAC 5", "\xE2\x82\xAC&5"},
        {"\xC6\x92\xC2\xA2\xC2\xA5", "\xC6\x92\xC2\xA2\xC2\xA5"},
        // A double-encoded "é" is a name like any other.
        {"\xC3\x83\xC2\xA9", "\xC3\x83\xC2\xA9"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Encoded(row.pszFrom), row.pszTo) << row.pszFrom;
        EXPECT_EQ(Decoded(row.pszTo), row.pszFrom) << row.pszTo;
        // Read without the blanks, "&" stays.
        EXPECT_EQ(AsRead(row.pszTo), row.pszTo) << row.pszTo;
    }
    // "&" goes out as it is and comes back as a blank, as it always did.
    EXPECT_EQ(Encoded("a&b c"), "a&b&c");
    EXPECT_EQ(Decoded("a&b&c"), "a b c");
    // A byte that is no UTF-8 does not go out as it is.
    EXPECT_EQ(Encoded("Ren\xE9 X"), "Ren?&X");
}

// A handle that is not UTF-8 comes from a program written for
// Windows-1252: its accented letters as UTF-8 among single bytes, "€" as
// A7 or as its own byte 80.
TEST(VoipApiHandleTest, HandlesOfWindows1252ProgramsReadAsTheyMeantThem)
{
    const Row rows[] = {
        {"\xA7", "\xE2\x82\xAC"},
        {"\x80", "\xE2\x82\xAC"},
        {"Ren\xE9&X", "Ren\xC3\xA9 X"},
        {"Ren\xC3\xA9&Stra\xDF" "e", "Ren\xC3\xA9 Stra\xC3\x9F" "e"},
        {"\xA7&5", "\xE2\x82\xAC 5"},
        // Double-encoded "é" among single bytes.
        {"\xC3\x83\xC2\xA9\xDF", "\xC3\xA9\xC3\x9F"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Decoded(row.pszFrom), row.pszTo) << row.pszFrom;
    EXPECT_EQ(AsRead("Ren\xE9&X"), "Ren\xC3\xA9&X");
}

// The rows such programs used, each beside a Windows-1252 "ß" (DF) that
// makes the text no UTF-8: every row reads as its letter.
TEST(VoipApiHandleTest, EveryRowOfTheWindows1252FormReadsAsItsLetter)
{
    const Row rows[] = {
        {"\xC3\x83\xC2", "\xC3\x83"}, {"\xC3\xAB", "\xC3\xAB"}, {"\xC3\xA9", "\xC3\xA9"},
        {"\xC3\xA2", "\xC3\xA2"}, {"\xC3\xA4", "\xC3\xA4"}, {"\xC3\xA0", "\xC3\xA0"},
        {"\xC3\xA5", "\xC3\xA5"}, {"\xC3\xA7", "\xC3\xA7"}, {"\xC3\xAA", "\xC3\xAA"},
        {"\xC3\xA8", "\xC3\xA8"}, {"\xC3\xAF", "\xC3\xAF"}, {"\xC3\xAE", "\xC3\xAE"},
        {"\xC3\xAC", "\xC3\xAC"}, {"\xC3\x84", "\xC3\x84"}, {"\xC3\x85", "\xC3\x85"},
        {"\xC3\x89", "\xC3\x89"}, {"\xC3\xA6", "\xC3\xA6"}, {"\xC3\x86", "\xC3\x86"},
        {"\xC3\xB4", "\xC3\xB4"}, {"\xC3\xB6", "\xC3\xB6"}, {"\xC3\xB2", "\xC3\xB2"},
        {"\xC3\xBB", "\xC3\xBB"}, {"\xC3\xB9", "\xC3\xB9"}, {"\xC3\xBF", "\xC3\xBF"},
        {"\xC3\x96", "\xC3\x96"}, {"\xC3\x9C", "\xC3\x9C"}, {"\xC2\xA2", "\xC2\xA2"},
        {"\xC2\xA3", "\xC2\xA3"}, {"\xC2\xA5", "\xC2\xA5"}, {"\xC6\x92", "\xC6\x92"},
        {"\xC3\xA1", "\xC3\xA1"}, {"\xC3\xBC", "\xC3\xBC"}, {"\xC3\x87", "\xC3\x87"},
        {"\xA7", "\xE2\x82\xAC"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Decoded(std::string("\xDF&") + row.pszFrom), std::string("\xC3\x9F ") + row.pszTo) << row.pszFrom;
}

} // namespace
} // namespace Zeq::Ng::VoipApi
