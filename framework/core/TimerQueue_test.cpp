/*
 * Checks a timer queue in two ways: by hand on a test clock, and with the thread that calls its
 * owner. In the first, a test arms timers, moves the clock and drains what is due, so each
 * expectation rests on exact milliseconds. In the second, a callback signals an event from the
 * thread, and the test waits on that event before it checks the outcome.
 */
#include "framework/core/TimerQueue.h"

#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/core/FrameworkLock.h"
#include "platform/TickSource.h"

namespace Zeq::Ng {
namespace {

using TKey = CTimerQueue::TKey;

// Takes out every timer due now.
std::vector<TKey> TakeDue(CTimerQueue& queue)
{
    std::vector<TKey> due;
    TKey key {};
    // One call hands out one expiry, so a repeating timer that missed several periods fills
    // several places in the result.
    while (queue.GetExpiredTimer(key[0], key[1], key[2], key[3]))
        due.push_back(key);
    return due;
}

// The queue's logic on a test clock, without its thread.
class TimerQueue : public testing::Test
{
protected:
    Platform::CTestTickSource clock {0};
    // Installed before the queue is built, so the queue counts from tick 0 of the test clock;
    // destruction runs in reverse, so the clock outlasts the queue.
    Platform::CScopedTickSource installed {clock};
    CTimerQueue queue;
};

// Each expiry moves the due time on by one interval from the old due time, not from the moment of
// serving. At 350 the expiries of 100, 200 and 300 come out and the next is due at 400; counting
// from 350 would make it 450 and leave the check at 400 empty.
TEST_F(TimerQueue, ARepeatingTimerNotServedFor350msComesOutThreeTimesThenEvery100)
{
    queue.SetTimer(1, 0, 0, 0, 100, true);
    clock.Set(350);
    EXPECT_EQ(TakeDue(queue).size(), 3u);
    clock.Set(399);
    EXPECT_TRUE(TakeDue(queue).empty());
    clock.Set(400);
    EXPECT_EQ(TakeDue(queue).size(), 1u);
    clock.Set(500);
    EXPECT_EQ(TakeDue(queue).size(), 1u);
}

// Arming 9 again replaces its timer and moves it behind 1 and 5, so four armings give three keys.
// With its first place kept, 9 would lead the result.
TEST_F(TimerQueue, TimersDueTogetherComeOutInArmingOrder)
{
    queue.SetTimer(9, 0, 0, 0, 100, false);
    queue.SetTimer(1, 0, 0, 0, 100, false);
    queue.SetTimer(5, 0, 0, 0, 100, false);
    queue.SetTimer(9, 0, 0, 0, 100, false); // re-armed: now last
    clock.Set(100);
    const std::vector<TKey> expected {{1, 0, 0, 0}, {5, 0, 0, 0}, {9, 0, 0, 0}};
    EXPECT_EQ(TakeDue(queue), expected);
}

TEST_F(TimerQueue, GetExpiredTimerBeforeTheDueTimeLeavesItsOutputsAlone)
{
    queue.SetTimer(1, 2, 3, 4, 100, false);
    clock.Set(99);
    uint32_t k[4] = {7, 7, 7, 7};
    EXPECT_FALSE(queue.GetExpiredTimer(k[0], k[1], k[2], k[3]));
    EXPECT_EQ(k[0] + k[1] + k[2] + k[3], 28u);
    // The due time itself counts as expired: 99 is too early, 100 is not. Handing out a one-shot
    // timer removes it, so it is no longer set afterwards.
    clock.Set(100);
    EXPECT_TRUE(queue.GetExpiredTimer(k[0], k[1], k[2], k[3]));
    EXPECT_EQ(k[3], 4u);
    EXPECT_FALSE(queue.IsTimerSet(1, 2, 3, 4));
}

TEST_F(TimerQueue, SuspendedTimersKeepTheirTimeLeftAndAreNeverHandedOut)
{
    queue.SetTimer(1, 0, 0, 0, 100, false);
    queue.SetTimer(2, 0, 0, 0, 100, false);
    // Timer 1 is due at 100 and stops at 40 with 60 ms left. Resumed at 150, it is due at 210,
    // hence the empty result at 209.
    clock.Set(40);
    EXPECT_TRUE(queue.SuspendTimer(1, 0, 0, 0));
    clock.Set(150);
    EXPECT_TRUE(queue.SuspendTimer(2, 0, 0, 0)); // overdue: 0 left
    EXPECT_TRUE(queue.IsTimerSet(1, 0, 0, 0));
    EXPECT_TRUE(TakeDue(queue).empty());
    // With 0 ms left, timer 2 is due at the very moment it is resumed and comes out without the
    // clock moving.
    EXPECT_TRUE(queue.ResumeTimer(2, 0, 0, 0));
    EXPECT_EQ(TakeDue(queue), (std::vector<TKey> {{2, 0, 0, 0}}));
    EXPECT_TRUE(queue.ResumeTimer(1, 0, 0, 0));
    clock.Set(209);
    EXPECT_TRUE(TakeDue(queue).empty());
    clock.Set(210);
    EXPECT_EQ(TakeDue(queue), (std::vector<TKey> {{1, 0, 0, 0}}));
    EXPECT_FALSE(queue.SuspendTimer(3, 0, 0, 0));
    EXPECT_FALSE(queue.ResumeTimer(3, 0, 0, 0));
    EXPECT_FALSE(queue.KillTimer(3, 0, 0, 0));
}

TEST_F(TimerQueue, OperationsOnASuspendedTimer)
{
    queue.SetTimer(1, 0, 0, 0, 100, false);
    queue.SuspendTimer(1, 0, 0, 0);
    queue.ResetTimer(1, 0, 0, 0); // re-armed from now
    clock.Set(100);
    EXPECT_EQ(TakeDue(queue).size(), 1u);

    queue.SetTimer(2, 0, 0, 0, 100, false);
    queue.SuspendTimer(2, 0, 0, 0);
    EXPECT_TRUE(queue.KillTimer(2, 0, 0, 0));
    EXPECT_FALSE(queue.IsTimerSet(2, 0, 0, 0));

    queue.SetTimer(3, 0, 0, 0, 100, true);
    queue.SetTimer(4, 0, 0, 0, 100, true);
    queue.KillAllTimers();
    clock.Set(1000);
    EXPECT_TRUE(TakeDue(queue).empty());
    EXPECT_FALSE(queue.IsTimerSet(3, 0, 0, 0));
}

// The tick starts 16 ms before the 32-bit count wraps and the timer runs 32 ms, so its due time
// lies past the wrap. The queue's clock counts on from its construction: it reads 0x1F after the
// first step, one short of the due time, although the raw tick has dropped to 0x0F.
TEST(TimerQueueClock, RunsOnAcrossTheTickCountWrap)
{
    Platform::CTestTickSource clock(0xFFFFFFF0u);
    Platform::CScopedTickSource installed(clock);
    CTimerQueue queue;
    queue.SetTimer(1, 0, 0, 0, 0x20, false);
    clock.Advance(0x1F); // tick 0x0F, after the wrap
    EXPECT_EQ(queue.GetClock(), 0x1Fu);
    EXPECT_TRUE(TakeDue(queue).empty());
    clock.Advance(1);
    EXPECT_EQ(TakeDue(queue).size(), 1u);
}

// Runs on the real clock. The owner is declared before the queue and so outlives it, which matters
// because the queue is running again when the test ends.
TEST(TimerQueueThread, CallsTheOwnerWhenATimerIsDueAndRestartsEmpty)
{
    struct TOwner
    {
        CTimerQueue* pQueue = nullptr;
        std::vector<TKey> handedOut;
        Platform::CEvent done {Platform::EEventReset::Manual};
        static void OnDue(uintptr_t uiUserData)
        {
            auto& owner = *reinterpret_cast<TOwner*>(uiUserData);
            TKey key {};
            while (owner.pQueue->GetExpiredTimer(key[0], key[1], key[2], key[3]))
                owner.handedOut.push_back(key);
            if (!owner.handedOut.empty())
                owner.done.Set();
        }
    } owner;
    CTimerQueue queue;
    owner.pQueue = &queue;
    ASSERT_TRUE(queue.Start(TOwner::OnDue, reinterpret_cast<uintptr_t>(&owner)));
    // The user data 0 shows that this Start is ignored: OnDue turns the value into a reference to
    // the owner and could not work with it.
    EXPECT_TRUE(queue.Start(TOwner::OnDue, 0)); // running: nothing changes
    queue.SetTimer(4, 3, 2, 1, 0, false);
    EXPECT_TRUE(owner.done.Wait());
    queue.Stop();
    queue.Stop();
    EXPECT_EQ(owner.handedOut, (std::vector<TKey> {{4, 3, 2, 1}}));

    // Armed while the queue is stopped; the next Start drops it, so its key is not set afterwards.
    queue.SetTimer(5, 0, 0, 0, 100000, false);
    ASSERT_TRUE(queue.Start(TOwner::OnDue, reinterpret_cast<uintptr_t>(&owner)));
    EXPECT_FALSE(queue.IsTimerSet(5, 0, 0, 0));
    EXPECT_EQ(queue.GetClock() < 1000, true);
}

TEST(TimerQueueThread, ASinkHearsOfDueTimers)
{
    struct CSink : ITimerQueueSink
    {
        Platform::CEvent due {Platform::EEventReset::Manual};
        void OnTimersDue() override { due.Set(); }
    } sink;
    CTimerQueue queue(sink);
    queue.SetTimer(1, 0, 0, 0, 0, false);
    EXPECT_TRUE(sink.due.Wait());
}

// The thread waits for the first timer on the real clock; each case ends in
// a timer that is due on the test clock, which the thread hands out at once
// only if it was woken to wait for it. Without that wake it would sleep for
// the 100 s it waits for the earlier first timer.
TEST(TimerQueueThread, WakesForANewFirstTimer)
{
    struct TOwner
    {
        CTimerQueue* pQueue = nullptr;
        std::mutex mutex;
        std::vector<TKey> handedOut;
        // Auto reset: each successful wait uses up one signal, so the second wait below needs a
        // new call that took a timer.
        Platform::CEvent took {Platform::EEventReset::Auto};
        static void OnDue(uintptr_t uiUserData)
        {
            auto& owner = *reinterpret_cast<TOwner*>(uiUserData);
            TKey key {};
            bool bTook = false;
            while (owner.pQueue->GetExpiredTimer(key[0], key[1], key[2], key[3])) {
                std::lock_guard lock(owner.mutex);
                owner.handedOut.push_back(key);
                bTook = true;
            }
            if (bTook)
                owner.took.Set();
        }
        std::vector<TKey> HandedOut()
        {
            std::lock_guard lock(mutex);
            return handedOut;
        }
    } owner;
    Platform::CTestTickSource clock {0};
    Platform::CScopedTickSource installed {clock};
    CTimerQueue queue;
    owner.pQueue = &queue;
    ASSERT_TRUE(queue.Start(TOwner::OnDue, reinterpret_cast<uintptr_t>(&owner)));

    // A timer earlier than the first one.
    queue.SetTimer(1, 0, 0, 0, 100000, false);
    queue.SetTimer(2, 0, 0, 0, 0, false);
    // Five seconds is far below the 100 s sleep, so a missed wake fails here and does not merely
    // slow the test.
    ASSERT_TRUE(owner.took.Wait(5000));
    EXPECT_EQ(owner.HandedOut(), (std::vector<TKey> {{2, 0, 0, 0}}));

    // Killing the first timer makes the next one, already due, the first.
    queue.SetTimer(3, 0, 0, 0, 200000, false);
    clock.Set(250000); // both are due now, which the waiting thread cannot know
    queue.KillTimer(1, 0, 0, 0);
    ASSERT_TRUE(owner.took.Wait(5000));
    EXPECT_EQ(owner.HandedOut(), (std::vector<TKey> {{2, 0, 0, 0}, {3, 0, 0, 0}}));
    queue.Stop();
}

// Every running queue's owner is called on one thread. An owner may stop
// another queue from its call, and a queue stopped while its owner waits for
// the framework lock that the stopping thread holds stops once the call ends.
TEST(TimerQueueThread, QueuesShareOneThreadAndStopWhileAnotherOwnerIsCalled)
{
    struct TOwner
    {
        CTimerQueue queue;
        CTimerQueue* pStop = nullptr;
        bool bLock = false;
        std::mutex mutex;
        std::vector<std::thread::id> calls;
        Platform::CEvent entered {Platform::EEventReset::Auto};
        Platform::CEvent called {Platform::EEventReset::Auto};
        static void OnDue(uintptr_t uiUserData)
        {
            auto& owner = *reinterpret_cast<TOwner*>(uiUserData);
            // Set before the lock is requested, so a test that holds the lock can tell that the
            // call has begun.
            owner.entered.Set();
            std::unique_ptr<Synchronization::CFrameworkLock> pLock;
            if (owner.bLock)
                pLock = std::make_unique<Synchronization::CFrameworkLock>();
            TKey key {};
            bool bTook = false;
            while (owner.queue.GetExpiredTimer(key[0], key[1], key[2], key[3]))
                bTook = true;
            // Calls that found nothing due are not recorded, so the counts below are those of
            // calls that took a timer.
            if (!bTook)
                return;
            if (owner.pStop)
                owner.pStop->Stop();
            {
                std::lock_guard lock(owner.mutex);
                owner.calls.push_back(std::this_thread::get_id());
            }
            owner.called.Set();
        }
        std::vector<std::thread::id> Calls()
        {
            std::lock_guard lock(mutex);
            return calls;
        }
    } first, second;
    first.pStop = &second.queue;
    ASSERT_TRUE(first.queue.Start(TOwner::OnDue, reinterpret_cast<uintptr_t>(&first)));
    ASSERT_TRUE(second.queue.Start(TOwner::OnDue, reinterpret_cast<uintptr_t>(&second)));
    second.queue.SetTimer(1, 0, 0, 0, 0, false);
    ASSERT_TRUE(second.called.Wait(5000));
    second.queue.SetTimer(2, 0, 0, 0, 100000, false);
    first.queue.SetTimer(1, 0, 0, 0, 0, false);
    ASSERT_TRUE(first.called.Wait(5000));
    ASSERT_EQ(first.Calls().size(), 1u);
    ASSERT_EQ(second.Calls().size(), 1u);
    EXPECT_EQ(first.Calls()[0], second.Calls()[0]);
    EXPECT_NE(first.Calls()[0], std::this_thread::get_id());

    // Stopped by a thread that holds the framework lock its owner waits for.
    second.bLock = true;
    ASSERT_TRUE(second.queue.Start(TOwner::OnDue, reinterpret_cast<uintptr_t>(&second)));
    {
        Synchronization::CFrameworkLock lock;
        // The first call left this event set, as nothing waited on it; without the reset the wait
        // below would end before the new call.
        second.entered.Reset();
        second.queue.SetTimer(3, 0, 0, 0, 0, false);
        ASSERT_TRUE(second.entered.Wait(5000));
        // The owner is now waiting for the lock held here, so Stop can finish only if the lock is
        // let go meanwhile. The call then takes timer 3 and records itself, which makes the count
        // 2.
        second.queue.Stop();
    }
    EXPECT_EQ(second.Calls().size(), 2u);
    // Stopped before the scope ends, where second is destroyed ahead of first while first still
    // points to its queue.
    first.queue.Stop();
}

} // namespace
} // namespace Zeq::Ng
