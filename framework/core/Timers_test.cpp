/*
 * Tests the two callback timer services where they differ, by key and by handle, and then both of
 * them on a real thread pool. The first four tests set a test clock and call HandleWakeUp by hand,
 * first with false to get the wait and then with true to let a due timer call. The last two start
 * the services on a pool, arm under the framework lock and wait for an event that the callback
 * sets. CKeyLog is the client in all of them and records which timer called.
 */
#include "framework/core/Timers.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "framework/core/ThreadPool.h"
#include "framework/core/TimersV2.h"
#include "platform/Event.h"
#include "platform/TickSource.h"

namespace Zeq::Ng {
namespace {

// Serves both services through two OnTimer overloads that fill the same list, with the key or the
// handle as the entry.
struct CKeyLog : Timers::ITimers, TimersV2::ITimers
{
    std::vector<uintptr_t> calls;
    // Manual reset keeps the event set, so a Wait that begins after the call still succeeds.
    Platform::CEvent called {Platform::EEventReset::Manual};
    void OnTimer(uintptr_t uiKey) override
    {
        calls.push_back(uiKey);
        called.Set();
    }
    void OnTimer(TimersV2::TimerHandle handle, uintptr_t) override
    {
        calls.push_back(static_cast<uintptr_t>(handle));
        called.Set();
    }
};

TEST(Timers, ReArmingAKeyTakesTheNewCallbackIntervalAndRepeat)
{
    Platform::CTestTickSource clock;
    Platform::CScopedTickSource installed(clock);
    Timers::CTimers timers;
    CKeyLog first, second;
    timers.SetTimer(first, 1, 100, true);
    clock.Set(50);
    timers.SetTimer(second, 1, 200, false);
    EXPECT_TRUE(timers.IsTimerSet(1));
    // The due time is 50 + 200 = 250, so the wait from 50 is 200. Had the first arming's row
    // stayed in the due index, the wait would be shorter.
    EXPECT_EQ(timers.HandleWakeUp(false), 200u);
    clock.Set(250);
    timers.HandleWakeUp(true);
    EXPECT_TRUE(first.calls.empty());
    EXPECT_EQ(second.calls, (std::vector<uintptr_t> {1}));
    // The second arming was a one-shot, so its call removes the key although the first arming was
    // a repeating one.
    EXPECT_FALSE(timers.IsTimerSet(1));
}

TEST(Timers, TimersDueTogetherAreCalledInKeyOrder)
{
    Platform::CTestTickSource clock;
    Platform::CScopedTickSource installed(clock);
    Timers::CTimers timers;
    CKeyLog log;
    // Armed out of order on purpose: the call order must come from the keys, not from the arming.
    for (uintptr_t uiKey : {30u, 10u, 20u})
        timers.SetTimer(log, uiKey, 100, false);
    timers.HandleWakeUp(false);
    clock.Set(100);
    uint32_t uiWait = timers.HandleWakeUp(true);
    // Each turn calls one timer and returns 0 while another is due; after the third call none is
    // armed and the wait is no longer 0.
    while (uiWait == 0)
        uiWait = timers.HandleWakeUp(true);
    EXPECT_EQ(log.calls, (std::vector<uintptr_t> {10, 20, 30}));
    timers.KillTimer(99); // no timer: nothing happens
}

TEST(TimersV2, UnknownAndFiredHandlesAreIgnored)
{
    Platform::CTestTickSource clock;
    Platform::CScopedTickSource installed(clock);
    TimersV2::_Private::TimersImplementation timers;
    CKeyLog log;
    TimersV2::TimerHandle oneShot = 0, other = 0;
    timers.SetTimer(100, log, 0, oneShot);
    timers.SetTimer(500, true, log, 0, other);
    EXPECT_NE(oneShot, other);
    timers.HandleWakeUp(false);
    clock.Set(100);
    timers.HandleWakeUp(true);
    EXPECT_EQ(log.calls, (std::vector<uintptr_t> {static_cast<uintptr_t>(oneShot)}));
    EXPECT_FALSE(timers.IsTimerSet(oneShot));

    // The fired one-shot's handle and a made-up one touch nothing.
    timers.ResetTimer(oneShot, 10);
    timers.ResetTimer(oneShot);
    timers.KillTimer(oneShot);
    timers.KillTimer(12345);
    EXPECT_FALSE(timers.IsTimerSet(oneShot));
    EXPECT_TRUE(timers.IsTimerSet(other));
    // The repeating timer kept its due time of 500 through all these calls: 500 - 100 = 400.
    EXPECT_EQ(timers.HandleWakeUp(false), 400u);
}

TEST(TimersV2, ResetRestartsFromNowWithTheOwnOrANewInterval)
{
    Platform::CTestTickSource clock;
    Platform::CScopedTickSource installed(clock);
    TimersV2::_Private::TimersImplementation timers;
    CKeyLog log;
    TimersV2::TimerHandle handle = 0;
    timers.SetTimer(300, true, log, 0, handle);
    clock.Set(200);
    timers.ResetTimer(handle);
    // A restart at 200 makes the timer due at 500, a wait of 300; without it only 100 would be
    // left.
    EXPECT_EQ(timers.HandleWakeUp(false), 300u);
    timers.ResetTimer(handle, 50);
    EXPECT_EQ(timers.HandleWakeUp(false), 50u);
    clock.Set(250);
    timers.HandleWakeUp(true);
    EXPECT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(timers.HandleWakeUp(false), 50u); // repeats with the new interval
}

TEST(Timers, BothServicesRunOnThePoolStopAndStartAgain)
{
    CThreadPool pool;
    Timers::CTimers timers;
    TimersV2::_Private::TimersImplementation timersV2;
    // The second round is the framework started again in the same process.
    for (int iRound = 1; iRound <= 2; ++iRound) {
        pool.Init();
        ASSERT_TRUE(timers.Init(pool));
        ASSERT_TRUE(timersV2.Init(pool));
        CKeyLog log, logV2;
        TimersV2::TimerHandle handle = 0;
        {
            // The lock is held for the arming alone. It must be released before the waits below,
            // since the services call OnTimer with the same lock held.
            Synchronization::CFrameworkLock lock;
            timers.SetTimer(log, 7, 0, false);
            timersV2.SetTimer(0, logV2, 0, handle);
        }
        EXPECT_TRUE(log.called.Wait(20000)) << iRound;
        EXPECT_TRUE(logV2.called.Wait(20000)) << iRound;
        // Stop only leaves a request, which Init clears in the second round; without that the
        // restarted threads would find it still set.
        timers.Stop();
        timersV2.Stop();
        pool.StopAll();
        // Read only after both services and the pool are stopped, since the list has no lock of
        // its own and is filled on another thread.
        EXPECT_EQ(log.calls, (std::vector<uintptr_t> {7}));
        EXPECT_EQ(logV2.calls.size(), 1u);
    }
}

TEST(Timers, BothServicesEndTheirThreadWithNoTimerArmedAndArmingStartsItAgain)
{
    CThreadPool pool;
    pool.SetIdleEnd(20);
    Timers::CTimers timers;
    TimersV2::_Private::TimersImplementation timersV2;
    timers.SetIdleEnd(20);
    timersV2.SetIdleEnd(20);
    pool.Init();
    {
        Synchronization::CFrameworkLock lock;
        ASSERT_TRUE(timers.Init(pool));
        ASSERT_TRUE(timersV2.Init(pool));
    }
    // True once the pool has no worker left, within 10 s: both loops ended
    // and their workers ended idle.
    const auto noWorkers = [&pool] {
        for (int i = 0; i < 1000 && pool.GetWorkerCount() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return pool.GetWorkerCount() == 0;
    };
    for (int iRound = 0; iRound < 2; ++iRound) {
        // Round 0 finds services that have never had a timer, round 1 services whose one-shots
        // have fired. In both cases the arming below needs a new thread.
        EXPECT_TRUE(noWorkers()) << "a timer thread idles on, round " << iRound;
        CKeyLog log, logV2;
        TimersV2::TimerHandle handle = 0;
        {
            Synchronization::CFrameworkLock lock;
            timers.SetTimer(log, 7, 5, false);
            timersV2.SetTimer(5, logV2, 0, handle);
        }
        EXPECT_TRUE(log.called.Wait(10000)) << "round " << iRound;
        EXPECT_TRUE(logV2.called.Wait(10000)) << "round " << iRound;
    }
    timers.Stop();
    timersV2.Stop();
    pool.StopAll();
}

} // namespace
} // namespace Zeq::Ng
