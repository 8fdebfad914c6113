#include "platform/RecursiveMutex.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "platform/Event.h"

namespace Zeq::Platform {
namespace {

TEST(RecursiveMutex, NestedHoldsReleaseOnlyAtTheOutermostAndTheWaiterProceedsThen)
{
    CRecursiveMutex mutex;
    std::atomic<bool> bWaiterHasIt {false};
    CEvent waiterStarted(EEventReset::Manual);

    ASSERT_EQ(mutex.Lock(), ELockResult::Acquired);
    ASSERT_EQ(mutex.Lock(), ELockResult::Acquired);
    ASSERT_EQ(mutex.Lock(), ELockResult::Acquired);
    EXPECT_EQ(mutex.GetHoldCount(), 3u);

    std::thread waiter([&] {
        waiterStarted.Set();
        EXPECT_EQ(mutex.Lock(), ELockResult::Acquired);
        bWaiterHasIt = true;
        EXPECT_EQ(mutex.GetHoldCount(), 1u);
        EXPECT_TRUE(mutex.Unlock());
    });
    waiterStarted.Wait();

    EXPECT_TRUE(mutex.Unlock());
    EXPECT_TRUE(mutex.Unlock());
    // Still held once: the waiter cannot have it.
    EXPECT_FALSE(bWaiterHasIt);
    EXPECT_TRUE(mutex.IsHeldByCurrentThread());
    EXPECT_TRUE(mutex.Unlock());
    waiter.join();
    EXPECT_TRUE(bWaiterHasIt);
    EXPECT_EQ(mutex.GetHoldCount(), 0u);
}

TEST(RecursiveMutex, ReleaseByANonOwnerIsRefused)
{
    CRecursiveMutex mutex;
    EXPECT_FALSE(mutex.Unlock());
    ASSERT_EQ(mutex.Lock(), ELockResult::Acquired);
    std::thread other([&] {
        EXPECT_FALSE(mutex.Unlock());
        EXPECT_EQ(mutex.GetHoldCount(), 0u);
    });
    other.join();
    EXPECT_EQ(mutex.GetHoldCount(), 1u);
    EXPECT_TRUE(mutex.Unlock());
    EXPECT_FALSE(mutex.Unlock());
}

TEST(RecursiveMutex, TimedLockGivesUpWhileAnotherThreadHoldsIt)
{
    CRecursiveMutex mutex;
    ASSERT_EQ(mutex.Lock(), ELockResult::Acquired);
    std::thread other([&] {
        EXPECT_EQ(mutex.Lock(1), ELockResult::TimedOut);
        EXPECT_FALSE(mutex.IsHeldByCurrentThread());
    });
    other.join();
    EXPECT_TRUE(mutex.Unlock());
}

TEST(RecursiveMutex, AThreadThatEndsHoldingItLeavesItAcquirableAndReportedOnce)
{
    CRecursiveMutex mutex;
    std::thread owner([&] {
        mutex.Lock();
        mutex.Lock();
    });
    owner.join();

    EXPECT_EQ(mutex.Lock(), ELockResult::AcquiredAbandoned);
    // The dead owner's two holds are gone: one release frees it.
    EXPECT_EQ(mutex.GetHoldCount(), 1u);
    EXPECT_TRUE(mutex.Unlock());

    std::thread next([&] {
        EXPECT_EQ(mutex.Lock(), ELockResult::Acquired);
        EXPECT_TRUE(mutex.Unlock());
    });
    next.join();
}

TEST(RecursiveMutex, ReleaseAllLetsAnotherThreadInAndRestoresTheCount)
{
    CRecursiveMutex mutex;
    mutex.Lock();
    mutex.Lock();
    {
        CReleaseAllHolds released(mutex);
        EXPECT_EQ(released.GetReleasedHolds(), 2u);
        EXPECT_FALSE(mutex.IsHeldByCurrentThread());
        std::thread other([&] {
            EXPECT_EQ(mutex.Lock(kInfinite), ELockResult::Acquired);
            EXPECT_TRUE(mutex.Unlock());
        });
        other.join();
    }
    EXPECT_EQ(mutex.GetHoldCount(), 2u);
    EXPECT_TRUE(mutex.Unlock());
    EXPECT_TRUE(mutex.Unlock());
    EXPECT_FALSE(mutex.Unlock());
}

TEST(RecursiveMutex, ReleaseAllWithoutAHoldChangesNothing)
{
    CRecursiveMutex mutex;
    {
        CReleaseAllHolds released(mutex);
        EXPECT_EQ(released.GetReleasedHolds(), 0u);
    }
    EXPECT_FALSE(mutex.IsHeldByCurrentThread());
}

} // namespace
} // namespace Zeq::Platform
