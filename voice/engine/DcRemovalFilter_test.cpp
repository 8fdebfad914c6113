#include "voice/engine/DcRemovalFilter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace VoiceEngine {
namespace {

TEST(DcRemovalFilter, AnOffsetDecaysWithTimeConstant32768Over3)
{
    CDcRemovalFilter filter;
    std::vector<int16_t> v(20000, 1000);
    filter.Process(v.data(), static_cast<int>(v.size()));
    EXPECT_EQ(1000, v[0]);
    // After one time constant 1/e of the offset is left, after ten steps
    // of it far less.
    const int iTau = 32768 / 3;
    EXPECT_NEAR(1000 / M_E, v[iTau], 2);
    EXPECT_NEAR(1000 * std::exp(-0.5), v[iTau / 2], 2);
    EXPECT_LT(std::abs(v.back()), 200);
}

TEST(DcRemovalFilter, AStepIsClippedAt31000WhileTheStateKeepsItsValue)
{
    CDcRemovalFilter filter;
    std::vector<int16_t> v = { 0, 0, 32767, 32767, 32767, -32768 };
    std::vector<int32_t> out(v.size());
    filter.ProcessToInt(v.data(), out.data(), static_cast<int>(v.size()));
    EXPECT_EQ(0, out[1]);
    EXPECT_EQ(31000, out[2]);
    // A state clipped to 31000 would have decayed to 30997 already.
    EXPECT_EQ(31000, out[3]);
    EXPECT_EQ(-31000, out[5]);
    EXPECT_EQ(32767, v[2]);

    // In place the same, and the state runs on across calls.
    CDcRemovalFilter inPlace;
    std::vector<int16_t> w = { 0, 0, 32767 };
    inPlace.Process(w.data(), 3);
    std::vector<int16_t> w2 = { 32767, 32767, -32768 };
    inPlace.Process(w2.data(), 3);
    EXPECT_EQ(31000, w[2]);
    EXPECT_EQ((std::vector<int16_t> { 31000, static_cast<int16_t>(out[4]), -31000 }), w2);
}

} // namespace
} // namespace VoiceEngine
