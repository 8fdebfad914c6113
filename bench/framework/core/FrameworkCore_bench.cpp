// Timer arming and killing with 10,000 live timers, and the hand-off of
// items between two threads, each beside a plain standard-library baseline.
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "framework/core/FrameworkLock.h"
#include "framework/core/TimerQueue.h"
#include "framework/core/TimerService.h"
#include "framework/core/Timers.h"
#include "framework/messaging/BufferQueue.h"

namespace {

// Measures arming and killing in three timer classes, and the passing of items from a writer
// thread to the benchmark's own thread. Each timer benchmark first arms kLiveTimers timers; a step
// then arms the next key and kills the oldest, so the number of live timers stays level however
// long the run is. The heap and the mutex-guarded deque do comparable work with the standard
// library alone.
constexpr uint32_t kLiveTimers = 10000;

// Serves as the client for both CTimers and CTimerService and does nothing when called.
struct CNoCall : Zeq::Ng::Timers::ITimers, Zeq::ITimerItf
{
    void OnTimer(uintptr_t) override { }
};

void BM_CTimers_SetKill(benchmark::State& state)
{
    // Taken once ahead of the loop, so this acquisition is not part of a step. It is released only
    // after timers and client are destroyed.
    Zeq::Ng::Synchronization::CFrameworkLock lock;
    Zeq::Ng::Timers::CTimers timers;
    CNoCall client;
    // The delays run from 1000 to 5999, each given to two of the 10000 timers.
    for (uint32_t i = 0; i < kLiveTimers; ++i)
        timers.SetTimer(client, i, 1000 + i % 5000, false);
    uintptr_t uiKey = kLiveTimers;
    for (auto _ : state) {
        timers.SetTimer(client, uiKey, 1000 + uiKey % 5000, false);
        // The first step arms key 10000 and kills key 0, the next arms 10001 and kills 1.
        timers.KillTimer(uiKey - kLiveTimers);
        ++uiKey;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CTimers_SetKill);

void BM_CTimerService_SetKill(benchmark::State& state)
{
    Zeq::Platform::CRecursiveMutex& mutex = Zeq::Ng::Synchronization::CSynchronization::GetMutex();
    Zeq::CTimerService service(mutex);
    {
        Zeq::Ng::Synchronization::CFrameworkLock lock;
        CNoCall client;
        for (uint32_t i = 0; i < kLiveTimers; ++i)
            service.SetTimer(client, i, 1000000 + i % 5000, false);
        uintptr_t uiKey = kLiveTimers;
        for (auto _ : state) {
            service.SetTimer(client, uiKey, 1000000 + uiKey % 5000, false);
            service.KillTimer(uiKey - kLiveTimers);
            ++uiKey;
        }
        // client ends with this block, so the timers that refer to it have to be gone before.
        service.KillAllTimers();
    }
    // Runs after the block has released the mutex the service was given, so whatever in the
    // service needs that mutex can still get it while stopping.
    service.Stop();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CTimerService_SetKill);

void BM_CTimerQueue_SetKill(benchmark::State& state)
{
    Zeq::Ng::CTimerQueue queue;
    for (uint32_t i = 0; i < kLiveTimers; ++i)
        queue.SetTimer(i, 0, 0, 0, 1000 + i % 5000, false);
    uint32_t uiKey = kLiveTimers;
    for (auto _ : state) {
        queue.SetTimer(uiKey, 0, 0, 0, 1000 + uiKey % 5000, false);
        // Names the timer by the same four leading values that SetTimer was given.
        queue.KillTimer(uiKey - kLiveTimers, 0, 0, 0);
        ++uiKey;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CTimerQueue_SetKill);

// Baseline: a binary heap with the same number of live entries, one push and
// one pop per step (it cannot kill an arbitrary timer at all).
void BM_Baseline_PriorityQueue_PushPop(benchmark::State& state)
{
    // std::greater puts the smallest pair on top: the earliest time, and the lower key among equal
    // times.
    std::priority_queue<std::pair<uint64_t, uintptr_t>, std::vector<std::pair<uint64_t, uintptr_t>>,
        std::greater<>>
        heap;
    for (uint32_t i = 0; i < kLiveTimers; ++i)
        heap.emplace(1000 + i % 5000, i);
    uintptr_t uiKey = kLiveTimers;
    for (auto _ : state) {
        // Adding uiKey moves the times forward as a clock would. The first pushed is 1000 + 0 +
        // 10000 = 11000, behind all the initial entries, which end at 5999.
        heap.emplace(1000 + uiKey % 5000 + uiKey, uiKey);
        heap.pop();
        ++uiKey;
    }
    benchmark::DoNotOptimize(heap.top());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Baseline_PriorityQueue_PushPop);

struct TItem
{
    uint64_t uiValue;
    void* pPayload;
};

void BM_BufferQueue_HandOff(benchmark::State& state)
{
    Zeq::Ng::CBufferQueue<TItem> queue;
    queue.Init(static_cast<uint32_t>(state.range(0)));
    // The number of times the loop below will run, so the writer puts in exactly as many items as
    // the reader takes. With one fewer, Get would wait for good.
    const int64_t iItems = state.max_iterations;
    std::thread writer([&] {
        for (int64_t i = 0; i < iItems; ++i)
            queue.Put({static_cast<uint64_t>(i), nullptr});
    });
    TItem item {};
    for (auto _ : state)
        queue.Get(item, Zeq::Platform::kInfinite);
    writer.join();
    benchmark::DoNotOptimize(item);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BufferQueue_HandOff)->Arg(20)->Arg(1000)->UseRealTime();

void BM_Baseline_MutexDeque_HandOff(benchmark::State& state)
{
    std::mutex mutex;
    std::condition_variable available;
    std::deque<TItem> items;
    const int64_t iItems = state.max_iterations;
    // The deque has no size limit, so this writer never waits for room.
    std::thread writer([&] {
        for (int64_t i = 0; i < iItems; ++i) {
            {
                std::lock_guard lock(mutex);
                items.push_back({static_cast<uint64_t>(i), nullptr});
            }
            available.notify_one();
        }
    });
    TItem item {};
    for (auto _ : state) {
        std::unique_lock lock(mutex);
        // The condition is tested before sleeping, so an item whose notification came before the
        // wait is not missed.
        available.wait(lock, [&] { return !items.empty(); });
        item = items.front();
        items.pop_front();
    }
    writer.join();
    benchmark::DoNotOptimize(item);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Baseline_MutexDeque_HandOff)->UseRealTime();

} // namespace
