#include "voice/engine/G711.h"

#include <gtest/gtest.h>

extern "C" {
#include <spandsp.h>
}

namespace VoiceEngine {
namespace {

// spandsp's G.711 is the second opinion: every sample and every code, both laws.
TEST(G711Test, AgreesWithSpandsp)
{
    for (int i = -32768; i <= 32767; ++i) {
        const auto s = static_cast<int16_t>(i);
        ASSERT_EQ(LinearToALaw(s), linear_to_alaw(s)) << i;
        ASSERT_EQ(LinearToULaw(s), linear_to_ulaw(s)) << i;
    }
    for (int c = 0; c < 256; ++c) {
        const auto code = static_cast<uint8_t>(c);
        ASSERT_EQ(ALawToLinear(code), alaw_to_linear(code)) << c;
        ASSERT_EQ(ULawToLinear(code), ulaw_to_linear(code)) << c;
    }
}

TEST(G711Test, KnownCodes)
{
    // Silence and full scale, as the standard's tables give them.
    EXPECT_EQ(LinearToALaw(0), 0xD5);
    EXPECT_EQ(LinearToULaw(0), 0xFF);
    EXPECT_EQ(LinearToALaw(32767), 0xAA);
    EXPECT_EQ(LinearToULaw(32767), 0x80);
    EXPECT_EQ(LinearToALaw(-32768), 0x2A);
    EXPECT_EQ(LinearToULaw(-32768), 0x00);
    EXPECT_EQ(ULawToLinear(0x80), 32124);
    EXPECT_EQ(ALawToLinear(0xAA), 32256);
}

} // namespace
} // namespace VoiceEngine
