/*
 * Compares scaled buffers byte by byte with expected ones, for integer and float samples, then
 * checks text cutting and the random identifiers. The gain cases run through one table and one
 * loop, so a new case needs only a new row.
 */
#include "platform/audio/AudioTypes.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace Zeq::Platform::Audio {
namespace {

TEST(ApplyGain, ScalesEverySampleWidthAndSaturates)
{
    // The formats are mono, so a frame is one sample and each row can be read as a plain list of
    // little-endian samples.
    const struct
    {
        TAudioFormat format;
        std::vector<uint8_t> in;
        float fGain;
        std::vector<uint8_t> out;
    } kCases[] = {
        // 16-bit: 1000 and -32768 halved; 30000 doubled saturates.
        { MakeIntegerFormat(1, 8000, 16), { 0xE8, 0x03, 0x00, 0x80 }, 0.5f, { 0xF4, 0x01, 0x00, 0xC0 } },
        { MakeIntegerFormat(1, 8000, 16), { 0x30, 0x75 }, 2.0f, { 0xFF, 0x7F } },
        // 24-bit packed: -2 halved, 0x400000 doubled saturates.
        { MakeIntegerFormat(1, 8000, 24), { 0xFE, 0xFF, 0xFF, 0x00, 0x00, 0x40 }, 0.5f,
            { 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x20 } },
        { MakeIntegerFormat(1, 8000, 24), { 0x00, 0x00, 0x40 }, 2.0f, { 0xFF, 0xFF, 0x7F } },
        // 32-bit: 0x40000000 halved.
        { MakeIntegerFormat(1, 8000, 32), { 0x00, 0x00, 0x00, 0x40 }, 0.5f, { 0x00, 0x00, 0x00, 0x20 } },
        // Float 1.0 halved, and any sample muted.
        { MakeFloatFormat(1, 8000), { 0x00, 0x00, 0x80, 0x3F }, 0.5f, { 0x00, 0x00, 0x00, 0x3F } },
        { MakeFloatFormat(1, 8000), { 0x00, 0x00, 0x80, 0x3F }, 0.0f, { 0, 0, 0, 0 } },
        // Unity gain leaves the bytes alone, also a NaN's.
        { MakeFloatFormat(1, 8000), { 0x01, 0x00, 0xC0, 0x7F }, 1.0f, { 0x01, 0x00, 0xC0, 0x7F } },
    };
    for (const auto& c : kCases) {
        // ApplyGain writes in place, so it gets a copy and the table row stays as it is.
        std::vector<uint8_t> v = c.in;
        // The frame count follows from the buffer: six bytes of 24-bit mono make two frames.
        ApplyGain(c.format, v.data(), static_cast<uint32_t>(v.size() / c.format.BlockAlign()), c.fGain);
        EXPECT_EQ(c.out, v) << c.format.iBits << " bits, gain " << c.fGain;
    }
}

TEST(CutCharacters, CutsBetweenCharacters)
{
    EXPECT_EQ("Spea", CutCharacters("Speakers", 4));
    EXPECT_EQ("Speakers", CutCharacters("Speakers", 31));
    // The "ö" takes two bytes, so these nine characters are ten bytes; counting bytes would lose
    // the final "r".
    EXPECT_EQ("Kopfhörer", CutCharacters("Kopfhörer (USB)", 9));
    EXPECT_EQ("", CutCharacters("Speakers", 0));
}

TEST(Guid, FreshIdentifiersDifferAndPrintAsText)
{
    const TGuid a = NewGuid();
    EXPECT_NE(a, NewGuid());
    // 32 hex digits and four hyphens, without the terminator.
    EXPECT_EQ(36u, GuidToString(a).size());
}

} // namespace
} // namespace Zeq::Platform::Audio
