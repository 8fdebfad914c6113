/*
 * Checks the timer service in two ways. In the fixture, each test moves a test clock and turns the
 * service's loop itself through HandleWakeUp, and the fired calls land in a log in their order.
 * The lifecycle tests let the real thread fire timers on the real clock, and so give up the lock
 * before they wait for one.
 */
#include "framework/core/TimerService.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "framework/core/FrameworkLock.h"
#include "platform/TestThreads.h"
#include "platform/TickSource.h"

namespace Zeq {
namespace {

// Client number and key of each call, in firing order; several clients can share one log, so their
// order can be compared.
struct CLog
{
    std::vector<std::pair<int, uintptr_t>> calls;
};

struct CClient : ITimerItf
{
    CClient(CLog& log, int iId)
        : m_log(log)
        , m_iId(iId)
    {
    }
    void OnTimer(uintptr_t uiKey) override { m_log.calls.emplace_back(m_iId, uiKey); }

    CLog& m_log;
    int m_iId;
};

// The service's thread runs but cannot act while the test holds the
// framework lock; the test drives the loop by hand on a test clock.
class TimerService : public testing::Test
{
protected:
    // The members exist by now, so the test clock is installed and the lock held before the
    // service starts its clock and thread.
    TimerService() { service.Start(Ng::Synchronization::CSynchronization::GetMutex()); }
    ~TimerService() override { service.Stop(); }

    // Fires everything due at the clock's time; returns the next wait.
    uint32_t RunDue()
    {
        // Each turn fires at most one timer and returns 0 while another is due, hence the loop.
        uint32_t uiWait = service.HandleWakeUp(true);
        while (uiWait == 0)
            uiWait = service.HandleWakeUp(true);
        return uiWait;
    }

    Platform::CTestTickSource clock {0};
    Platform::CScopedTickSource installed {clock};
    Ng::Synchronization::CFrameworkLock lock;
    CLog log;
    CTimerService service;
};

TEST_F(TimerService, FiresAtMostTenMillisecondsEarly)
{
    CClient client(log, 1);
    service.SetTimer(client, 1, 100, false);
    // A signalled wake fires nothing and returns the full 100 ms; the early margin is not taken
    // off the wait.
    EXPECT_EQ(service.HandleWakeUp(false), 100u);
    clock.Set(89);
    EXPECT_EQ(service.HandleWakeUp(true), 11u);
    EXPECT_TRUE(log.calls.empty());
    clock.Set(90);
    service.HandleWakeUp(true);
    EXPECT_EQ(log.calls.size(), 1u);
}

// The keys fall while the arming order rises, so a tie decided by key would give 10, 20, 40
// instead.
TEST_F(TimerService, KillTimersOfLeavesTheOthersInTheirOrder)
{
    CClient a(log, 1), b(log, 2);
    // Same due time: fired in arming order, whatever the keys.
    service.SetTimer(a, 50, 100, false);
    service.SetTimer(b, 40, 100, false);
    service.SetTimer(a, 30, 100, false);
    service.SetTimer(b, 20, 100, false);
    service.SetTimer(b, 10, 100, false);
    service.KillTimersOf(a);
    EXPECT_FALSE(service.IsTimerSet(50));
    EXPECT_FALSE(service.IsTimerSet(30));
    clock.Set(100);
    RunDue();
    const std::vector<std::pair<int, uintptr_t>> expected {{2, 40}, {2, 20}, {2, 10}};
    EXPECT_EQ(log.calls, expected);
}

// A key belongs to one timer in the whole service, so b takes key 1 over from a. The timer moves
// behind key 2, which makes the log client 1 with key 2, then client 2 with key 1.
TEST_F(TimerService, ReArmingMovesTheTimerToTheNewClientAndBehindEarlierArmed)
{
    CClient a(log, 1), b(log, 2);
    service.SetTimer(a, 1, 100, false);
    service.SetTimer(a, 2, 100, false);
    service.SetTimer(b, 1, 100, false); // same due time, now armed last
    clock.Set(100);
    RunDue();
    const std::vector<std::pair<int, uintptr_t>> expected {{1, 2}, {2, 1}};
    EXPECT_EQ(log.calls, expected);
}

// Suspended at 30 with 70 ms left, resumed at 1000 and due at 1070. If the second resume were not
// ignored, it would add the clock again and the wait would not be 70.
TEST_F(TimerService, SuspendKeepsTheTimeLeftAndResumeUsesIt)
{
    CClient client(log, 1);
    service.SetTimer(client, 1, 100, false);
    clock.Set(30);
    service.SuspendTimer(1);
    EXPECT_TRUE(service.IsTimerSet(1));
    EXPECT_EQ(service.HandleWakeUp(false), Platform::kInfinite);
    clock.Set(1000);
    EXPECT_EQ(RunDue(), Platform::kInfinite);
    EXPECT_TRUE(log.calls.empty());
    service.ResumeTimer(1);
    service.ResumeTimer(1); // not suspended any more: unchanged
    EXPECT_EQ(service.HandleWakeUp(false), 70u);
    clock.Set(1070);
    RunDue();
    EXPECT_EQ(log.calls.size(), 1u);
}

TEST_F(TimerService, ARepeatingTimerSuspendedFromItsCallStaysSuspended)
{
    struct CSuspender : ITimerItf
    {
        CTimerService* pService;
        int iCalls = 0;
        void OnTimer(uintptr_t uiKey) override
        {
            ++iCalls;
            // During its call the timer is out of the due order but still in the table, so it can
            // be suspended; the service then finds the flag set and does not re-arm it. Here 100 -
            // 95 leaves 5 ms.
            pService->SuspendTimer(uiKey);
        }
    } client;
    client.pService = &service;
    service.SetTimer(client, 9, 100, true);
    clock.Set(95); // fired 5 ms early: at most that much is left
    EXPECT_EQ(RunDue(), Platform::kInfinite);
    EXPECT_EQ(client.iCalls, 1);
    EXPECT_TRUE(service.IsTimerSet(9));
    service.ResumeTimer(9);
    EXPECT_LE(service.HandleWakeUp(false), 10u);
}

TEST_F(TimerService, NumberAndReferenceClientsLeaveNoTimerBehind)
{
    struct CNumbers : CTimerNr
    {
        using CTimerNr::CTimerNr;
        std::vector<uint32_t> numbers;
        void OnTimerNr(uint32_t uiNumber) override { numbers.push_back(uiNumber); }
    };
    struct CRef : CTimerRef
    {
        using CTimerRef::CTimerRef;
        void OnTimer(uintptr_t) override { }
    };
    {
        CNumbers numbers(service);
        numbers.SetTimer(1, 100, false);
        numbers.SetTimer(2, 200, false);
        EXPECT_TRUE(numbers.IsTimerSet(1));
        clock.Set(100);
        RunDue();
        EXPECT_FALSE(numbers.IsTimerSet(1));
        EXPECT_TRUE(numbers.IsTimerSet(2));
        numbers.SetTimer(1, 50, false);
        clock.Set(200);
        // Timer 1 was armed again at 100 and is due at 150, ahead of timer 2 at 200: both fire in
        // this run, which gives 1, 1, 2 in all.
        RunDue();
        EXPECT_EQ(numbers.numbers, (std::vector<uint32_t> {1, 1, 2}));
        // Still armed at the end of the scope, like timer 77 below; the destructors have to remove
        // both, or the last wait would not be infinite.
        numbers.SetTimer(3, 1000, true);

        CRef ref(service);
        ref.SetTimer(77, 1000, true);
        EXPECT_TRUE(service.IsTimerSet(77));
    }
    EXPECT_FALSE(service.IsTimerSet(77));
    EXPECT_EQ(RunDue(), Platform::kInfinite);
}

TEST(TimerServiceLifecycle, NothingHappensBeforeStartAndNothingStaysAfterStop)
{
    CLog log;
    CClient client(log, 1);
    CTimerService service;
    // No lock object is kept yet, so the call returns at once, even for an interval of 0.
    service.SetTimer(client, 1, 0, false);
    EXPECT_FALSE(service.IsTimerSet(1));

    // Started for real: its own thread fires the timer under the lock.
    struct CSignal : ITimerItf
    {
        Platform::CEvent fired {Platform::EEventReset::Manual};
        void OnTimer(uintptr_t) override { fired.Set(); }
    } signal;
    Platform::CRecursiveMutex& lock = Ng::Synchronization::CSynchronization::GetMutex();
    ASSERT_TRUE(service.Start(lock));
    {
        Ng::Synchronization::CFrameworkLock held;
        service.SetTimer(signal, 2, 0, false);
        service.SetTimer(client, 3, 100000, true);
    }
    // Waited for without the lock, which the thread needs to call OnTimer.
    EXPECT_TRUE(signal.fired.Wait());
    {
        // Stop releases the lock while it waits for the thread.
        Ng::Synchronization::CFrameworkLock held;
        service.Stop();
        EXPECT_EQ(lock.GetHoldCount(), 1u);
    }
    EXPECT_FALSE(service.IsTimerSet(3));
}

// True once none of the threads started after `before` is the service's,
// within 10 s.
bool WaitUntilNoServiceThread(const std::map<pid_t, std::string>& before)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The thread ends by itself and signals nothing, so the list of threads is polled. The name
    // must match the one StartThread gives.
    while (Platform::NewThreadNames(before).count("CTimerService") != 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(TimerServiceLifecycle, TheThreadEndsWithNoTimerArmedAndArmingStartsItAgain)
{
    struct CSignal : ITimerItf
    {
        Platform::CEvent fired {Platform::EEventReset::Auto};
        void OnTimer(uintptr_t) override { fired.Set(); }
    } signal;
    const auto before = Platform::AllThreads();
    CTimerService service;
    // Shortens the idle wait from 5 s to 20 ms, so the thread is gone soon after each one-shot
    // timer.
    service.SetIdleEnd(20);
    ASSERT_TRUE(service.Start(Ng::Synchronization::CSynchronization::GetMutex()));
    // The second round arms its timer when the thread has already ended, so it fires only if
    // arming starts a new one.
    for (int iRound = 0; iRound < 2; ++iRound) {
        {
            Ng::Synchronization::CFrameworkLock held;
            service.SetTimer(signal, 1, 5, false);
        }
        EXPECT_TRUE(signal.fired.Wait(10000)) << "the timer of round " << iRound << " never fired";
        EXPECT_TRUE(WaitUntilNoServiceThread(before)) << "the thread idles on, round " << iRound;
    }
    // A repeating timer keeps it.
    {
        Ng::Synchronization::CFrameworkLock held;
        service.SetTimer(signal, 2, 5, true);
    }
    EXPECT_TRUE(signal.fired.Wait(10000));
    // The event resets itself, so two waits prove two firings. The thread does not reach the idle
    // wait while a timer is in the due order, and a repeating one goes back there after each call.
    EXPECT_TRUE(signal.fired.Wait(10000));
    EXPECT_EQ(Platform::NewThreadNames(before).count("CTimerService"), 1u);
    Ng::Synchronization::CFrameworkLock held;
    service.Stop();
}

} // namespace
} // namespace Zeq
