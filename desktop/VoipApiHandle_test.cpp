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

TEST(VoipApiHandleTest, DecodesEveryUtf8Row)
{
    const Row rows[] = {
        {"\xC3\x83\xC2", "\xC3"}, {"\xC3\xAB", "\xEB"}, {"\xC3\xA9", "\xE9"},
        {"\xC3\xA2", "\xE2"}, {"\xC3\xA4", "\xE4"}, {"\xC3\xA0", "\xE0"},
        {"\xC3\xA5", "\xE5"}, {"\xC3\xA7", "\xE7"}, {"\xC3\xAA", "\xEA"},
        {"\xC3\xA8", "\xE8"}, {"\xC3\xAF", "\xEF"}, {"\xC3\xAE", "\xEE"},
        {"\xC3\xAC", "\xEC"}, {"\xC3\x84", "\xC4"}, {"\xC3\x85", "\xC5"},
        {"\xC3\x89", "\xC9"}, {"\xC3\xA6", "\xE6"}, {"\xC3\x86", "\xC6"},
        {"\xC3\xB4", "\xF4"}, {"\xC3\xB6", "\xF6"}, {"\xC3\xB2", "\xF2"},
        {"\xC3\xBB", "\xFB"}, {"\xC3\xB9", "\xF9"}, {"\xC3\xBF", "\xFF"},
        {"\xC3\x96", "\xD6"}, {"\xC3\x9C", "\xDC"}, {"\xC2\xA2", "\xA2"},
        {"\xC2\xA3", "\xA3"}, {"\xC2\xA5", "\xA5"}, {"\xC6\x92", "\x83"},
        {"\xC3\xA1", "\xE1"}, {"\xC3\xBC", "\xFC"}, {"\xC3\x87", "\xC7"},
        {"\xA7", "\x80"},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(Decoded(row.pszFrom), row.pszTo) << row.pszFrom;
        // Inside a text too, with the blank written as "&".
        EXPECT_EQ(Decoded(std::string("a&") + row.pszFrom + "&b"), std::string("a ") + row.pszTo + " b");
    }
}

TEST(VoipApiHandleTest, EncodesEverySingleByteRow)
{
    const Row rows[] = {
        {"\xE9", "\xC3\xA9"}, {"\xE2", "\xC3\xA2"}, {"\xE4", "\xC3\xA4"},
        {"\xE0", "\xC3\xA0"}, {"\xE5", "\xC3\xA5"}, {"\xE7", "\xC3\xA7"},
        {"\xEA", "\xC3\xAA"}, {"\xEB", "\xC3\xAB"}, {"\xE8", "\xC3\xA8"},
        {"\xEF", "\xC3\xAF"}, {"\xEE", "\xC3\xAE"}, {"\xEC", "\xC3\xAC"},
        {"\xC4", "\xC3\x84"}, {"\xC5", "\xC3\x85"}, {"\xC9", "\xC3\x89"},
        {"\xE6", "\xC3\xA6"}, {"\xC6", "\xC3\x86"}, {"\xF4", "\xC3\xB4"},
        {"\xF6", "\xC3\xB6"}, {"\xF2", "\xC3\xB2"}, {"\xFB", "\xC3\xBB"},
        {"\xF9", "\xC3\xB9"}, {"\xFF", "\xC3\xBF"}, {"\xD6", "\xC3\x96"},
        {"\xDC", "\xC3\x9C"}, {"\xA3", "\xC2\xA3"}, {"\xE1", "\xC3\xA1"},
        {"\xFC", "\xC3\xBC"}, {"\xC7", "\xC3\x87"}, {"\x80", "\xA7"},
        {"\x83", "\xC6\x92"},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(Encoded(row.pszFrom), row.pszTo) << row.pszFrom;
        EXPECT_EQ(Encoded(std::string("a ") + row.pszFrom + " b"), std::string("a&") + row.pszTo + "&b");
    }
}

TEST(VoipApiHandleTest, HandlesGoingOutAndComingIn)
{
    // "Zoë Doe" as the program keeps it, in Windows-1252.
    EXPECT_EQ(Encoded("Zo\xEB Doe"), "\x5A\x6F\xC3\xAB\x26\x44\x6F\x65");
    EXPECT_EQ(Decoded("Ren\xC3\xA9&X"), "Ren\xE9 X");
    EXPECT_EQ(Decoded("plain_name"), "plain_name");
    EXPECT_EQ(Encoded(""), "");
    // The first row leaves a sequence that a later row turns into one byte.
    EXPECT_EQ(Decoded("\xC3\x83\xC2\xA9"), "\xE9");
}

TEST(VoipApiHandleTest, CentAndYenDoNotRoundTrip)
{
    EXPECT_EQ(Decoded("\xC2\xA2"), "\xA2");
    EXPECT_EQ(Encoded("\xA2"), "\xA2");
    EXPECT_EQ(Decoded("\xC2\xA5"), "\xA5");
    EXPECT_EQ(Encoded("\xA5"), "\xA5");
    // The pound sign has a row in both tables.
    EXPECT_EQ(Encoded(Decoded("\xC2\xA3")), "\xC2\xA3");
}

} // namespace
} // namespace Zeq::Ng::VoipApi
