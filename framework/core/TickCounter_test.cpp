#include "framework/core/TickCounter.h"

#include <gtest/gtest.h>

#include "platform/TickSource.h"

namespace Zeq::Ng {
namespace {

TEST(TickCounter, RunsOnAcrossTheWrapOfTheTickCount)
{
    Platform::CTestTickSource clock(0xFFFFFF00u);
    Platform::CScopedTickSource installed(clock);
    // The clock is process-wide: an earlier reading (another test) sets where it starts.
    const uint64_t uiStart = GetMonotonicTickCount();
    clock.Advance(0xFF);
    EXPECT_EQ(GetMonotonicTickCount() - uiStart, 0xFFu); // tick 0xFFFFFFFF
    clock.Advance(0x102);
    EXPECT_EQ(GetMonotonicTickCount() - uiStart, 0x201u); // tick 0x101, after the wrap
}

TEST(TickCounter, AStepOfHalfTheRangeOrMoreAddsNothing)
{
    Platform::CTestTickSource clock(1000);
    Platform::CScopedTickSource installed(clock);
    CTickCounter counter;
    clock.Advance(500);
    EXPECT_EQ(counter.Read(), 500u);
    clock.Set(400); // the tick count went back
    EXPECT_EQ(counter.Read(), 500u);
    clock.Advance(0x7FFFFFFFu);
    EXPECT_EQ(counter.Read(), 500u + 0x7FFFFFFFu);
    counter.Restart();
    EXPECT_EQ(counter.Read(), 0u);
}

} // namespace
} // namespace Zeq::Ng
