/*
 * Checks the event's timeouts, its two reset kinds and its use across threads. The single-threaded
 * cases mostly poll with a zero timeout and so read the state without sleeping. The threaded ones
 * wait without end, so a lost wake-up shows as a hang, not as a failed check.
 */
#include "platform/Event.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace Zeq::Platform {
namespace {

TEST(Event, TimedWaitReturnsFalseAfterItsTimeOut)
{
    for (EEventReset eReset : {EEventReset::Auto, EEventReset::Manual}) {
        CEvent event(eReset);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(event.Wait(5));
        // Only the lower bound is checked, since a busy machine may wake the thread late.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));
    }
}

TEST(Event, AutoResetLetsOneWaitThroughPerSet)
{
    CEvent event(EEventReset::Auto, true);
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    // Sets are not counted: the second finds the event already set, so one wait passes.
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, ManualResetStaysSetUntilReset)
{
    CEvent event(EEventReset::Manual);
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(kInfinite));
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, SetFromAnotherThreadReleasesAnEndlessWait)
{
    CEvent event(EEventReset::Auto);
    std::thread setter([&] { event.Set(); });
    EXPECT_TRUE(event.Wait());
    setter.join();
}

TEST(Event, ManualSetReleasesEveryWaiter)
{
    CEvent event(EEventReset::Manual);
    std::thread waiters[3];
    for (auto& waiter : waiters)
        waiter = std::thread([&] { EXPECT_TRUE(event.Wait()); });
    // May run before some waiters wait; the event stays set, so they pass too.
    event.Set();
    for (auto& waiter : waiters)
        waiter.join();
}

TEST(Event, WaiterMayDestroyTheEventAsSoonAsItsWaitReturns)
{
    // "Signal my completion as my last act; the owner then destroys me":
    // Set must not touch the event once the waiter can see it set.
    for (EEventReset eReset : {EEventReset::Auto, EEventReset::Manual}) {
        for (int i = 0; i < 500; ++i) {
            auto* pEvent = new CEvent(eReset);
            std::thread setter([pEvent] { pEvent->Set(); });
            EXPECT_TRUE(pEvent->Wait());
            delete pEvent;
            // Joined after the delete, since joining first would hide the race under test.
            setter.join();
        }
    }
}

} // namespace
} // namespace Zeq::Platform
