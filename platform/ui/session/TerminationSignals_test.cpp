/*
 * Raises real signals in the test process and checks that a burst, and a signal after it, end in a
 * single callback.
 */
#include "platform/ui/session/TerminationSignals.h"

#include <csignal>

#include <gtest/gtest.h>

#include "platform/ui/testing/UiTest.h"

namespace Zeq::Platform {
namespace {

TEST(TerminationSignalsTest, TheFirstTermOrHangupEndsTheSessionOnce)
{
    for (int iSignal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(iSignal);
        int iEnds = 0;
        CTerminationSignals signals([&] { ++iEnds; });
        ASSERT_TRUE(signals.IsWatching());
        raise(iSignal);
        // Both signals come before the event loop runs, so one wake-up drains both bytes.
        raise(SIGTERM);
        EXPECT_TRUE(PumpUntil([&] { return iEnds > 0; }));
        raise(SIGHUP);
        PumpUntilIdle();
        EXPECT_EQ(iEnds, 1);
    }
}

} // namespace
} // namespace Zeq::Platform
