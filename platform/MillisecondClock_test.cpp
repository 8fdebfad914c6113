/*
 * Drives the clock by hand over the 32-bit wrap and over a backward step, then once with the
 * system tick. The test source is installed before the clock is made, because the constructor
 * already takes a reading.
 */
#include "platform/MillisecondClock.h"

#include "platform/TickSource.h"

#include <gtest/gtest.h>

namespace Zeq::Platform {
namespace {

constexpr uint64_t k2To32 = uint64_t {1} << 32;

TEST(MillisecondClock, CountsOneWrapFromTheUpperToTheLowerHalf)
{
    CTestTickSource ticks(k2To32 - 16);
    CScopedTickSource installed(ticks);
    CMillisecondClock clock;
    EXPECT_EQ(clock.Now(), k2To32 - 16);
    ticks.Set(k2To32 + 16);
    // The 32-bit tick is only 16 here; the rest comes from the offset.
    EXPECT_EQ(clock.Now(), k2To32 + 16);
    ticks.Set(k2To32 + 32);
    // A second reading in the lower half must not add another wrap.
    EXPECT_EQ(clock.Now(), k2To32 + 32);
    EXPECT_EQ(clock.NowUs(), (k2To32 + 32) * 1000u);
    EXPECT_EQ(clock.Now100ns(), (k2To32 + 32) * 10000u);
    EXPECT_EQ(clock.NowNs(), (k2To32 + 32) * 1000000u);
}

TEST(MillisecondClock, ABackwardStepFromTheLowerHalfIsNoWrap)
{
    CTestTickSource ticks((uint64_t {1} << 31) - 16);
    CScopedTickSource installed(ticks);
    CMillisecondClock clock;
    EXPECT_EQ(clock.Now(), (uint64_t {1} << 31) - 16);
    ticks.Set(16);
    EXPECT_EQ(clock.Now(), 16u);
}

TEST(MillisecondClock, FollowsTheSystemTick)
{
    CMillisecondClock clock;
    const uint64_t uiFirst = clock.Now();
    EXPECT_LE(uiFirst, clock.Now());
    // The unsigned 32-bit difference stays right even if the tick wraps between the two readings.
    EXPECT_LE(static_cast<uint32_t>(GetTickCount() - static_cast<uint32_t>(uiFirst)), 1000u);
}

} // namespace
} // namespace Zeq::Platform
