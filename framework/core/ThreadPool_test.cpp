/*
 * Checks how the pool reuses, ends and stops its workers, using real threads. Each test hands
 * TJob::Run to a pool of its own and steers the job through events: started tells that it runs,
 * release lets it go on, done tells that it is finished. The recorded thread id then shows which
 * worker ran the job. Jobs are mostly declared after the pool and so are destroyed before it,
 * which is why the tests stop the pool before they return.
 */
#include "framework/core/ThreadPool.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

#include "framework/core/FrameworkLock.h"
#include "platform/LocalTime.h"

namespace Zeq::Ng {
namespace {

struct TJob
{
    // Manual reset keeps an event set once it fires, so a release given before the job starts is
    // not lost and done can be waited for repeatedly.
    Platform::CEvent release {Platform::EEventReset::Manual};
    Platform::CEvent started {Platform::EEventReset::Manual};
    Platform::CEvent done {Platform::EEventReset::Manual};
    std::atomic<uint32_t> uiThreadId {0};
    std::atomic<bool> bTookFrameworkLock {false};
    bool bTakeFrameworkLock = false;

    static void Run(void* pArgument)
    {
        auto& job = *static_cast<TJob*>(pArgument);
        // Stored before started is set, so a test that waited for started reads the final id.
        job.uiThreadId = Platform::GetCurrentThreadId();
        job.started.Set();
        job.release.Wait();
        if (job.bTakeFrameworkLock) {
            Synchronization::CFrameworkLock lock;
            job.bTookFrameworkLock = true;
        }
        job.done.Set();
    }
};

// Waits until a worker that finished its job is idle again.
void WaitForIdle(CThreadPool& pool, size_t uiIdle)
{
    // The job sets done before its worker passes through the framework lock and joins the idle
    // list, so done alone does not prove that the worker can be reused.
    while (pool.GetIdleCount() < uiIdle)
        std::this_thread::yield();
}

TEST(ThreadPool, AJobAfterAnotherFinishedRunsOnTheSameThread)
{
    CThreadPool pool;
    pool.Init();
    TJob first, second;
    first.release.Set();
    second.release.Set();
    ASSERT_TRUE(pool.StartThread(TJob::Run, &first, "job %d", 1));
    first.done.Wait();
    WaitForIdle(pool, 1);
    ASSERT_TRUE(pool.StartThread(TJob::Run, &second, "job %d", 2));
    second.done.Wait();
    EXPECT_EQ(first.uiThreadId, second.uiThreadId);
    EXPECT_EQ(pool.GetWorkerCount(), 1u);
    pool.StopAll();
}

TEST(ThreadPool, AWorkerWithNoJobForTheIdleTimeEndsAndTheNextJobGetsANewOne)
{
    CThreadPool pool;
    // Set before the first job, because a worker reads the idle time anew at the start of each
    // wait.
    pool.SetIdleEnd(20);
    pool.Init();
    TJob first, second;
    first.release.Set();
    ASSERT_TRUE(pool.StartThread(TJob::Run, &first, "job %d", 1));
    first.done.Wait();
    // Polls for at least 10 seconds (1000 times 10 ms) before giving up, far beyond the 20 ms idle
    // time, so a slow machine does not fail the test.
    for (int i = 0; i < 1000 && pool.GetWorkerCount() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(pool.GetWorkerCount(), 0u) << "the idle worker stays";
    EXPECT_EQ(pool.GetIdleCount(), 0u);
    // Counted while its job runs: once done, the new worker may end as well.
    ASSERT_TRUE(pool.StartThread(TJob::Run, &second, "job %d", 2));
    EXPECT_TRUE(second.started.Wait(10000));
    EXPECT_EQ(pool.GetWorkerCount(), 1u);
    second.release.Set();
    EXPECT_TRUE(second.done.Wait(10000));
    pool.StopAll();
}

TEST(ThreadPool, ConcurrentJobsGetThreadsOfTheirOwn)
{
    CThreadPool pool;
    pool.Init();
    TJob jobs[3];
    // Nothing is released until all three have started, so no worker can become idle and take a
    // second job.
    for (TJob& job : jobs)
        ASSERT_TRUE(pool.StartThread(TJob::Run, &job, "concurrent"));
    std::set<uint32_t> threads;
    for (TJob& job : jobs) {
        job.started.Wait();
        threads.insert(job.uiThreadId);
    }
    EXPECT_EQ(threads.size(), 3u);
    EXPECT_EQ(pool.GetWorkerCount(), 3u);
    for (TJob& job : jobs)
        job.release.Set();
    pool.StopAll();
}

// New jobs take the front of the idle list and finished workers join its back. Here b finishes
// first, so the list is b, a; c gets b's thread and d gets a's. Should c finish before d is handed
// over, b's thread goes behind a and the result is the same.
TEST(ThreadPool, IdleWorkersAreReusedInTheOrderTheyFinished)
{
    CThreadPool pool;
    pool.Init();
    TJob a, b;
    ASSERT_TRUE(pool.StartThread(TJob::Run, &a, "a"));
    ASSERT_TRUE(pool.StartThread(TJob::Run, &b, "b"));
    b.release.Set();
    b.done.Wait();
    WaitForIdle(pool, 1);
    a.release.Set();
    a.done.Wait();
    WaitForIdle(pool, 2);
    TJob c, d;
    c.release.Set();
    d.release.Set();
    ASSERT_TRUE(pool.StartThread(TJob::Run, &c, "c"));
    ASSERT_TRUE(pool.StartThread(TJob::Run, &d, "d"));
    c.done.Wait();
    d.done.Wait();
    EXPECT_EQ(c.uiThreadId, b.uiThreadId);
    EXPECT_EQ(d.uiThreadId, a.uiThreadId);
    pool.StopAll();
}

TEST(ThreadPool, StopAllWhileAJobRunsLetsThatJobTakeTheFrameworkLock)
{
    CThreadPool pool;
    pool.Init();
    TJob job;
    job.bTakeFrameworkLock = true;
    // Two nested holds: StopAll must give up both for the job to get the lock, and must restore
    // both, hence the count of 2 afterwards.
    Synchronization::CFrameworkLock outer;
    Synchronization::CFrameworkLock inner;
    ASSERT_TRUE(pool.StartThread(TJob::Run, &job, "needs lock"));
    job.started.Wait();
    job.release.Set();
    pool.StopAll();
    EXPECT_TRUE(job.bTookFrameworkLock);
    EXPECT_EQ(Synchronization::CSynchronization::GetMutex().GetHoldCount(), 2u);
    EXPECT_EQ(pool.GetWorkerCount(), 0u);
}

TEST(ThreadPool, NoJobIsAcceptedAfterStopAllUntilInitAgain)
{
    CThreadPool pool;
    pool.Init();
    pool.StopAll();
    TJob job;
    EXPECT_FALSE(pool.StartThread(TJob::Run, &job, "late"));
    // A wait of 0 only polls the event; the refused job must not have run.
    EXPECT_FALSE(job.started.Wait(0));

    pool.Init(); // the framework started again in the same process
    job.release.Set();
    ASSERT_TRUE(pool.StartThread(TJob::Run, &job, "restarted"));
    job.done.Wait();
    pool.StopAll();
}

// StopAll returns before it sets the stopped flag when Init has not run, so the pool goes on
// accepting jobs.
TEST(ThreadPool, StopAllOnAPoolNeverMarkedRunningDoesNothing)
{
    CThreadPool pool;
    pool.StopAll();
    TJob job;
    job.release.Set();
    ASSERT_TRUE(pool.StartThread(TJob::Run, &job, "still accepted"));
    job.done.Wait();
    // Marks the pool running so that the StopAll below really joins the worker while job still
    // exists.
    pool.Init();
    pool.StopAll();
}

// A job handed to an idle worker just before the pool goes: the worker
// still reads the job and its name, so the pool waits for it whole.
TEST(ThreadPool, DestroyingThePoolWaitsForAJobJustHandedOver)
{
    // Repeated because the order in which the worker wakes and the destructor asks it to stop
    // varies from run to run.
    for (int i = 0; i < 20; ++i) {
        auto pPool = std::make_unique<CThreadPool>();
        pPool->Init();
        TJob first, last;
        first.release.Set();
        last.release.Set();
        ASSERT_TRUE(pPool->StartThread(TJob::Run, &first, "first job"));
        first.done.Wait();
        WaitForIdle(*pPool, 1);
        ASSERT_TRUE(pPool->StartThread(TJob::Run, &last, "a job whose name needs memory of its own %d", i));
        pPool.reset();
        // The destructor has joined the worker, so done must already be set and no waiting is
        // allowed.
        EXPECT_TRUE(last.done.Wait(0));
    }
}

} // namespace
} // namespace Zeq::Ng
