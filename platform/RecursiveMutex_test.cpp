#include "platform/RecursiveMutex.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/Event.h"
#include "platform/TestChild.h"
#include "platform/ThreadTesting.h"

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

constexpr int kWaiterPriority = 10;

// A thread raised to the real-time class that waits for the mutex as the
// sound threads do, a time-out at each try, and lets it go once it has it.
class CRealTimeWaiter
{
public:
    explicit CRealTimeWaiter(CRecursiveMutex& mutex)
        : m_thread([this, &mutex] {
            sched_param param {};
            param.sched_priority = kWaiterPriority;
            m_iRaised = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
            if (m_iRaised != 0)
                return;
            for (auto eResult = ELockResult::TimedOut; eResult == ELockResult::TimedOut;)
                eResult = mutex.Lock(5);
            m_bGot = true;
            mutex.Unlock();
        })
    {
    }
    // Waits for the raise; false when the process may not have it.
    bool Raised() const
    {
        while (m_iRaised == -1)
            std::this_thread::yield();
        return m_iRaised == 0;
    }
    bool Got() const { return m_bGot; }
    void Join() { m_thread.join(); }

private:
    std::atomic<int> m_iRaised {-1};
    std::atomic<bool> m_bGot {false};
    std::thread m_thread;
};

// A real-time thread that waits for the mutex, with a time-out as the sound
// threads do, lifts the normal thread that holds it to its priority until
// it is let go: a busy machine keeps the holder from running no longer than
// it keeps the waiter.
TEST(RecursiveMutex, ARealTimeWaiterLendsItsPriorityToTheHolder)
{
    constexpr int kPriority = kWaiterPriority;
    CRecursiveMutex mutex;
    ASSERT_EQ(mutex.Lock(), ELockResult::Acquired);
    const pid_t iHolder = gettid();
    const int iBefore = RunningPriority(iHolder);
    CRealTimeWaiter waiter(mutex);
    if (!waiter.Raised()) {
        mutex.Unlock();
        waiter.Join();
        GTEST_SKIP() << "this process may not ask for real-time priority";
    }
    // Lifted while the waiter waits (between its time-outs it may not be).
    int iLifted = iBefore;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         iLifted != -1 - kPriority && std::chrono::steady_clock::now() < until;)
        iLifted = RunningPriority(iHolder);
    EXPECT_EQ(iLifted, -1 - kPriority) << "before: " << iBefore;
    EXPECT_FALSE(waiter.Got());
    EXPECT_TRUE(mutex.Unlock());
    waiter.Join();
    EXPECT_TRUE(waiter.Got());
    EXPECT_EQ(RunningPriority(iHolder), iBefore);
}

// Under a bound on the real-time processor time a thread may take without
// a pause (rtkit demands one), a lifted holder that computes longer than the
// bound has the kernel kill the whole process: there a real-time waiter
// lends nothing, and the holder computes on at its own priority.
TEST(RecursiveMutex, UnderABoundOnRealTimeAWaiterLeavesTheHolderUnlifted)
{
    static constexpr rlim_t kBoundUs = 100000;
    static constexpr int kNoRealTime = 4;
    CTestChild child([] {
        const rlimit bound {kBoundUs, kBoundUs};
        if (setrlimit(RLIMIT_RTTIME, &bound) != 0)
            return 2;
        CRecursiveMutex mutex;
        if (mutex.Lock() != ELockResult::Acquired)
            return 3;
        CRealTimeWaiter waiter(mutex);
        if (!waiter.Raised()) {
            mutex.Unlock();
            waiter.Join();
            return kNoRealTime;
        }
        // Ten times the bound without a pause.
        const auto until = std::chrono::steady_clock::now() + 10 * std::chrono::microseconds(kBoundUs);
        while (std::chrono::steady_clock::now() < until) {
        }
        mutex.Unlock();
        waiter.Join();
        return 0;
    });
    ASSERT_TRUE(child.Go());
    const int iExit = child.Wait();
    if (iExit == kNoRealTime)
        GTEST_SKIP() << "this process may not ask for real-time priority";
    EXPECT_EQ(iExit, 0) << "128 + 9: the kernel killed it";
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
