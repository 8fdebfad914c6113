#include "platform/TickSource.h"

#include <gtest/gtest.h>

namespace Zeq::Platform {
namespace {

TEST(TickSource, TestClockDrivesThe32BitTickAcrossItsWrap)
{
    CTestTickSource clock(0xFFFFFFF0ull);
    CScopedTickSource installed(clock);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    const uint32_t uiBefore = GetTickCount();
    clock.Advance(0x20);
    EXPECT_EQ(GetTickCount(), 0x10u);
    // Unsigned differences stay right across the wrap; the 64-bit clock
    // simply goes on.
    EXPECT_EQ(GetTickCount() - uiBefore, 0x20u);
    EXPECT_EQ(GetMonotonicMilliseconds(), 0x100000010ull);
}

TEST(TickSource, ScopesRestoreThePreviousSource)
{
    CTestTickSource outer(100);
    CTestTickSource inner(200);
    {
        CScopedTickSource installOuter(outer);
        {
            CScopedTickSource installInner(inner);
            EXPECT_EQ(GetMonotonicMilliseconds(), 200u);
        }
        EXPECT_EQ(GetMonotonicMilliseconds(), 100u);
    }
    EXPECT_EQ(&GetTickSource(), &GetSystemTickSource());
}

TEST(TickSource, SystemClocksAdvanceAndTheTickIsTheBootClock)
{
    ITickSource& system = GetSystemTickSource();
    const uint64_t uiMono = system.GetMonotonicMilliseconds();
    const uint64_t uiBoot = system.GetBootMilliseconds();
    EXPECT_LE(uiMono, system.GetMonotonicMilliseconds());
    EXPECT_GE(uiBoot, uiMono); // boot time also counts suspended time
    const uint32_t uiTick = GetTickCount();
    EXPECT_LE(static_cast<uint32_t>(uiTick - static_cast<uint32_t>(uiBoot)), 1000u);
}

} // namespace
} // namespace Zeq::Platform
