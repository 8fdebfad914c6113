#include "platform/TickSource.h"

#include <cstdlib>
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

// A thread or exit handler that outlives the statics made after it (an
// engine's timer stopping in a process-wide destructor) still reads a clock.
TEST(TickSource, TheSystemClockOutlivesTheStaticsOfTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a new process whose clock is not made yet
    EXPECT_EXIT(
        {
            // Registered before the clock exists, so it runs after the
            // clock's destructor would have.
            std::atexit([] {
                (void)GetTickCount();
                std::_Exit(GetMonotonicMilliseconds() != 0 ? 0 : 2);
            });
            (void)GetTickCount();
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Zeq::Platform
