/*
 * Checks the queue's order, result codes and state changes, largely on one thread and with
 * capacities small enough to push items onto the overflow list. Three tests add threads and wait
 * without limit; their expected outcome is the same whichever thread runs first.
 */
#include "framework/messaging/BufferQueue.h"

#include <gtest/gtest.h>
#include <thread>

namespace Zeq::Ng {
namespace {

struct TRequest
{
    uint32_t uiId;
    char szText[12];
};

// The parameter is Init's bNoLock. The tests of this suite stay on one thread, which is what a
// queue without a lock requires.
class BufferQueueModes : public testing::TestWithParam<bool>
{
};

TEST_P(BufferQueueModes, ItemsBeyondTheSlotsWaitInOrder)
{
    const bool bNoLock = GetParam();
    // With capacity 2, items 0 and 1 fill the slots and 2 to 4 overflow; taking 0 moves 2 into the
    // freed slot, and 5 joins the overflow behind 4. With capacity 5 nothing overflows, and 5
    // wraps round into slot 0.
    for (uint32_t uiCapacity : {1u, 2u, 5u}) {
        CBufferQueue<TRequest> queue;
        ASSERT_TRUE(queue.Init(uiCapacity, bNoLock));
        for (uint32_t i = 0; i < 5; ++i)
            ASSERT_EQ(queue.Put({i, "abc"}), eBQ_DONE);
        EXPECT_EQ(queue.GetCount(), 5u);
        // Interleave puts and gets so items cross from overflow into slots.
        TRequest out {};
        ASSERT_EQ(queue.Get(out, 0), eBQ_DONE);
        EXPECT_EQ(out.uiId, 0u);
        ASSERT_EQ(queue.Put({5, "def"}), eBQ_DONE);
        for (uint32_t i = 1; i <= 5; ++i) {
            ASSERT_EQ(queue.Get(out, 0), eBQ_DONE) << uiCapacity;
            EXPECT_EQ(out.uiId, i) << uiCapacity;
        }
        // A value that was never queued shows that a Get without an item leaves out alone.
        out.uiId = 99;
        EXPECT_EQ(queue.Get(out, 0), eBQ_EMPTY);
        EXPECT_EQ(out.uiId, 99u);
        EXPECT_EQ(queue.GetCount(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(LockAndNoLock, BufferQueueModes, testing::Bool());

TEST(BufferQueue, CapacityOneWithThreeItems)
{
    CBufferQueue<char> queue;
    ASSERT_TRUE(queue.Init(1));
    EXPECT_EQ(queue.Put('A'), eBQ_DONE);
    EXPECT_EQ(queue.Put('B'), eBQ_DONE);
    EXPECT_EQ(queue.Put('C'), eBQ_DONE);
    EXPECT_EQ(queue.GetCount(), 3u);
    // B and C both pass through the single slot: each Get frees it and pulls in the front of the
    // overflow list.
    for (char expected : {'A', 'B', 'C'}) {
        char out = 0;
        ASSERT_EQ(queue.Get(out, 0), eBQ_DONE);
        EXPECT_EQ(out, expected);
    }
}

TEST(BufferQueue, ABlockedGetIsReleasedByStop)
{
    CBufferQueue<int> queue;
    ASSERT_TRUE(queue.Init(4));
    int out = 7;
    std::thread stopper([&] {
        // Stop may come before or after the reader starts waiting.
        queue.Stop();
    });
    // If Stop ran first, Get sees the stopping flag under the lock and does not wait; otherwise
    // the event that Stop sets ends the wait.
    EXPECT_EQ(queue.Get(out, Platform::kInfinite), eBQ_STOPPING);
    stopper.join();
    EXPECT_EQ(out, 7);
}

TEST(BufferQueue, ABlockedGetReceivesAWritersItem)
{
    CBufferQueue<int> queue;
    ASSERT_TRUE(queue.Init(4));
    // A Put that comes first is taken without waiting; a later one raises the count from 0 to 1
    // while the reader is marked as waiting, and so sets the event.
    std::thread writer([&] { EXPECT_EQ(queue.Put(42), eBQ_DONE); });
    int out = 0;
    EXPECT_EQ(queue.Get(out, Platform::kInfinite), eBQ_DONE);
    EXPECT_EQ(out, 42);
    writer.join();
}

TEST(BufferQueue, TimedGetOnAnEmptyQueueTimesOut)
{
    CBufferQueue<int> queue;
    ASSERT_TRUE(queue.Init(4));
    int out = 0;
    EXPECT_EQ(queue.Get(out, 50), eBQ_EMPTY);
    // The reader is no longer waiting: a later item does not leave a stale
    // wake-up behind, and the next timed Get still finds it at once.
    EXPECT_EQ(queue.Put(1), eBQ_DONE);
    EXPECT_EQ(queue.Get(out, 50), eBQ_DONE);
    EXPECT_EQ(out, 1);
}

TEST(BufferQueue, StopRefusesNewItemsButHandsOutQueuedOnes)
{
    CBufferQueue<int> queue;
    // One slot puts item 2 on the overflow list, so both storage places must survive Stop.
    ASSERT_TRUE(queue.Init(1));
    queue.Put(1);
    queue.Put(2);
    EXPECT_EQ(queue.Stop(), eBQ_DONE);
    EXPECT_EQ(queue.Put(3), eBQ_STOPPING);
    EXPECT_EQ(queue.GetCount(), 2u);
    int out = 0;
    EXPECT_EQ(queue.Get(out, 1000), eBQ_DONE);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(queue.Get(out, 1000), eBQ_DONE);
    EXPECT_EQ(out, 2);
    // Empty and stopping: at once, whatever the time-out.
    EXPECT_EQ(queue.Get(out, Platform::kInfinite), eBQ_STOPPING);

    EXPECT_EQ(queue.Reset(), eBQ_DONE);
    EXPECT_EQ(queue.Put(4), eBQ_DONE);
    EXPECT_EQ(queue.GetCount(), 1u);
}

TEST(BufferQueue, SecondInitKeepsCapacityAndItemsAndReopens)
{
    CBufferQueue<int> queue;
    ASSERT_TRUE(queue.Init(2));
    queue.Put(1);
    queue.Stop();
    // This call only clears the stopping flag, which is why item 1 is still counted and the next
    // Put is accepted.
    EXPECT_TRUE(queue.Init(10));
    EXPECT_EQ(queue.GetCount(), 1u);
    EXPECT_EQ(queue.Put(2), eBQ_DONE);
}

TEST(BufferQueue, UninitialisedQueueRefusesEverything)
{
    CBufferQueue<int> queue;
    int out = 0;
    EXPECT_EQ(queue.Put(1), eBQ_NOT_INITIALISED);
    EXPECT_EQ(queue.Get(out, 0), eBQ_NOT_INITIALISED);
    EXPECT_EQ(queue.Stop(), eBQ_NOT_INITIALISED);
    EXPECT_EQ(queue.Reset(), eBQ_NOT_INITIALISED);
    EXPECT_EQ(queue.GetCount(), 0u);
    // A refused Init leaves the queue uninitialised, so the Put after it gets the same answer as
    // before.
    EXPECT_FALSE(queue.Init(0));
    EXPECT_EQ(queue.Put(1), eBQ_NOT_INITIALISED);
}

TEST(BufferQueue, ManyWritersLoseNothingAndKeepEachWritersOrder)
{
    constexpr uint32_t kWriters = 4;
    constexpr uint32_t kItems = 2000;
    CBufferQueue<uint32_t> queue;
    ASSERT_TRUE(queue.Init(8));
    std::thread writers[kWriters];
    for (uint32_t w = 0; w < kWriters; ++w) {
        writers[w] = std::thread([&, w] {
            // The writer goes in the high 16 bits and its running number, below 2000, in the low
            // ones: writer 2, item 5 is 0x20005.
            for (uint32_t i = 0; i < kItems; ++i)
                ASSERT_EQ(queue.Put(w << 16 | i), eBQ_DONE);
        });
    }
    uint32_t next[kWriters] = {};
    for (uint32_t n = 0; n < kWriters * kItems; ++n) {
        uint32_t uiItem = 0;
        ASSERT_EQ(queue.Get(uiItem, Platform::kInfinite), eBQ_DONE);
        const uint32_t w = uiItem >> 16;
        ASSERT_LT(w, kWriters);
        // Writers may interleave in any way; only the sequence within one writer is fixed, so each
        // has its own expected number.
        EXPECT_EQ(uiItem & 0xFFFF, next[w]++);
    }
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(queue.GetCount(), 0u);
}

} // namespace
} // namespace Zeq::Ng
