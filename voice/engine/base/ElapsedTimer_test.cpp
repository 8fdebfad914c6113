/*
 * Drives the stopwatch from a tick source the tests advance by hand, so expected times are exact.
 * The source is installed before a timer is constructed, because the constructor already reads the
 * clock for its mark.
 */
#include "voice/engine/base/ElapsedTimer.h"

#include "platform/TickSource.h"

#include <gtest/gtest.h>

namespace VoiceEngine {
namespace {

using Zeq::Platform::CScopedTickSource;
using Zeq::Platform::CTestTickSource;

TEST(ElapsedTimer, MeasuresAndRestartsOnTheTestClock)
{
    CTestTickSource ticks(1000);
    CScopedTickSource installed(ticks);
    CElapsedTimer timer;
    ticks.Advance(2500);
    EXPECT_EQ(timer.ElapsedMs(), 2500u);
    EXPECT_EQ(timer.ElapsedUs(), 2500000u);
    // Whole seconds are truncated: 2500 / 1000 gives 2.
    EXPECT_EQ(timer.ElapsedSeconds(), 2u);
    EXPECT_EQ(timer.ElapsedSeconds32(), 2u);

    EXPECT_EQ(timer.RestartMs(), 2500u);
    EXPECT_EQ(timer.ElapsedMs(), 0u);
    ticks.Advance(40);
    // Counts from the RestartMs above, not from construction: 40 ms are 40000 us.
    EXPECT_EQ(timer.RestartUs(), 40000u);
    ticks.Advance(7);
    timer.Restart();
    EXPECT_EQ(timer.ElapsedMs(), 0u);
}

TEST(ElapsedTimer, ThirtyTwoBitVariantsKeepTheLowHalf)
{
    constexpr uint64_t kElapsed = 5000000000u;
    CTestTickSource ticks(0);
    CScopedTickSource installed(ticks);
    CElapsedTimer timer;
    // Past 2^32 ms, read once in the upper half on the way.
    ticks.Advance(3000000000u);
    EXPECT_EQ(timer.ElapsedMs(), 3000000000u);
    ticks.Advance(kElapsed - 3000000000u);
    EXPECT_EQ(timer.ElapsedSeconds(), kElapsed / 1000u);
    // Here the cut to 32 bits comes before the division: 5000000000 - 2^32 = 705032704, which
    // gives 705032 s and not 5000000.
    EXPECT_EQ(timer.ElapsedSeconds32(), static_cast<uint32_t>(kElapsed) / 1000u);
    EXPECT_EQ(timer.RestartMs32(), static_cast<uint32_t>(kElapsed));
    ticks.Advance(5000000u);
    EXPECT_EQ(timer.RestartUs32(), static_cast<uint32_t>(uint64_t {5000000} * 1000u));
}

TEST(ElapsedTimer, ACopyKeepsTheMarkAndCountsAcrossAWrap)
{
    constexpr uint64_t k2To32 = uint64_t {1} << 32;
    // The clock starts 100 ms below 2^32 and ends 50 ms above it.
    CTestTickSource ticks(k2To32 - 100);
    CScopedTickSource installed(ticks);
    CElapsedTimer timer;
    ticks.Advance(50);
    CElapsedTimer copy(timer);
    ticks.Advance(100);
    EXPECT_EQ(copy.ElapsedMs(), 150u);
    EXPECT_EQ(timer.ElapsedMs(), 150u);
}

} // namespace
} // namespace VoiceEngine
