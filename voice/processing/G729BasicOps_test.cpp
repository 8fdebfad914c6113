/*
 * Pins the fixed-point operators to exact values, mostly at the edges where clamping, rounding or
 * sign handling changes the result. The cases run from 16-bit operators and shifts to 32-bit
 * arithmetic, normalisation, division and hi/lo pairs. The overflow flag outlives a call, so the
 * fixture resets it around each test.
 */
#include "voice/processing/G729BasicOps.h"

#include <gtest/gtest.h>

namespace VoiceEngine::G729 {
namespace {

// Clears the flag on both sides, so a test neither inherits an overflow nor leaves one to later
// tests on the same thread.
class G729BasicOpsTest : public ::testing::Test
{
protected:
    void SetUp() override { g_bOverflow = false; }
    void TearDown() override { g_bOverflow = false; }
};

TEST_F(G729BasicOpsTest, SixteenBitOperatorsSaturate)
{
    EXPECT_EQ(add(32000, 1000), 32767);
    EXPECT_TRUE(g_bOverflow);
    // Cleared by hand because the operators only ever set it.
    g_bOverflow = false;
    EXPECT_EQ(add(-32000, 1000), -31000);
    EXPECT_EQ(sub(-32000, 1000), -32768);
    EXPECT_EQ(abs_s(-32768), 32767);
    EXPECT_EQ(negate(-32768), 32767);
    EXPECT_EQ(mult(-32768, -32768), 32767);
    EXPECT_EQ(mult(16384, 16384), 8192);
    // The product is shifted down, not rounded: -1 x 1 gives -1.
    EXPECT_EQ(mult(-1, 1), -1);
    EXPECT_EQ(mult_r(-1, 1), 0);
    EXPECT_EQ(mult_r(16384, 3), 2);
    EXPECT_EQ(extract_h(0x12345678), 0x1234);
    EXPECT_EQ(extract_l(0x12348765), static_cast<int16_t>(0x8765));
    EXPECT_EQ(round_s(0x12348000), 0x1235);
    // The rounding add would pass kMax32, so it clamps instead of wrapping.
    EXPECT_EQ(round_s(0x7FFF8000), 32767);
}

TEST_F(G729BasicOpsTest, ShiftsFollowTheStandard)
{
    EXPECT_EQ(shl(0x4000, 1), 32767);
    // -0x4000 doubles to exactly -32768 without clamping, while -0x4001 on the next line reaches
    // the same value by saturation.
    EXPECT_EQ(shl(-0x4000, 1), -32768);
    EXPECT_EQ(shl(-0x4001, 1), -32768);
    EXPECT_EQ(shl(3, 2), 12);
    // Zero survives a count beyond the word size; any other value saturates.
    EXPECT_EQ(shl(0, 20), 0);
    EXPECT_EQ(shl(1, 20), 32767);
    // A negative count reverses the direction, here and in shr.
    EXPECT_EQ(shl(12, -2), 3);
    EXPECT_EQ(shr(-5, 1), -3);
    EXPECT_EQ(shr(-5, 15), -1);
    EXPECT_EQ(shr(5, 15), 0);
    EXPECT_EQ(shr(3, -2), 12);
    EXPECT_EQ(shr_r(5, 1), 3);
    // -2.5 rounds up to -2, whereas the plain shift gives -3.
    EXPECT_EQ(shr_r(-5, 1), -2);
    EXPECT_EQ(shr_r(7, 16), 0);
    EXPECT_EQ(L_shl(0x40000000, 1), kMax32);
    EXPECT_EQ(L_shl(static_cast<int32_t>(0xC0000000u), 1), kMin32);
    EXPECT_EQ(L_shl(static_cast<int32_t>(0xBFFFFFFFu), 1), kMin32);
    EXPECT_EQ(L_shl(3, 4), 48);
    EXPECT_EQ(L_shr(-5, 1), -3);
    EXPECT_EQ(L_shr(-5, 40), -1);
    EXPECT_EQ(L_shr(48, -4), 768);
    EXPECT_EQ(L_shr_r(5, 1), 3);
    EXPECT_EQ(L_shr_r(-5, 1), -2);
}

TEST_F(G729BasicOpsTest, ThirtyTwoBitOperatorsSaturate)
{
    EXPECT_EQ(L_mult(-32768, -32768), kMax32);
    // SetUp cleared the flag, so it can only come from the product above.
    EXPECT_TRUE(g_bOverflow);
    EXPECT_EQ(L_mult(3, -4), -24);
    EXPECT_EQ(L_add(kMax32, 1), kMax32);
    EXPECT_EQ(L_sub(kMin32, 1), kMin32);
    EXPECT_EQ(L_mac(10, 3, 4), 34);
    EXPECT_EQ(L_msu(10, 3, 4), -14);
    EXPECT_EQ(L_negate(kMin32), kMax32);
    EXPECT_EQ(L_abs(kMin32), kMax32);
    EXPECT_EQ(L_deposit_h(-2), static_cast<int32_t>(0xFFFE0000u));
    EXPECT_EQ(L_deposit_l(-2), -2);
}

TEST_F(G729BasicOpsTest, NormalisationAndDivision)
{
    EXPECT_EQ(norm_s(0), 0);
    EXPECT_EQ(norm_s(-1), 15);
    EXPECT_EQ(norm_s(1), 14);
    EXPECT_EQ(norm_s(0x4000), 0);
    EXPECT_EQ(norm_s(-32768), 0);
    // One shift gives -32768, which still fits, while +0x4000 is already normalised.
    EXPECT_EQ(norm_s(-16384), 1);
    EXPECT_EQ(norm_l(0), 0);
    EXPECT_EQ(norm_l(-1), 31);
    EXPECT_EQ(norm_l(1), 30);
    EXPECT_EQ(norm_l(kMin32), 0);
    EXPECT_EQ(div_s(1, 2), 16384);
    // The exact quotient is 10922.67; the division truncates.
    EXPECT_EQ(div_s(1, 3), 10922);
    EXPECT_EQ(div_s(7, 7), 32767);
    EXPECT_EQ(div_s(0, 7), 0);
}

TEST_F(G729BasicOpsTest, DoublePrecisionNumbers)
{
    int16_t hi = 0;
    int16_t lo = 0;
    L_Extract(0x12345678, hi, lo);
    EXPECT_EQ(hi, 0x1234);
    EXPECT_EQ(lo, 0x5678 >> 1);
    // The round trip is exact because the lowest bit of the value is zero.
    EXPECT_EQ(L_Comp(hi, lo), 0x12345678);
    // 0.5 x 0.5 = 0.25 in Q31.
    L_Extract(0x40000000, hi, lo);
    EXPECT_EQ(Mpy_32(hi, lo, hi, lo), 0x20000000);
    EXPECT_EQ(Mpy_32_16(hi, lo, 16384), 0x20000000);
}

} // namespace
} // namespace VoiceEngine::G729
