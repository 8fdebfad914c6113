/*
 * Drives a queue of ints with a real worker from the thread pool and checks which calls a
 * recording reader gets, and in what order. The tests change the queue under the framework lock
 * and then leave the lock so that the worker can run. Where a call is expected, they wait for the
 * reader's event before looking at the result. The last two cases destroy the queue, once on the
 * worker and once from the test thread.
 */
#include "framework/services/MemQueue.h"

#include "framework/core/FrameworkLock.h"
#include "framework/core/ThreadPool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Zeq::Ng::MemQueue::_Private {
namespace {

using Synchronization::CFrameworkLock;
using TQueue = CMemQueueInstance<int>;
// Upper bound for one wait; the event ends it sooner, so only a missing call costs the full time.
constexpr uint32_t kWaitMs = 10000;

// Records what the worker hands out; every call comes under the framework lock.
class CRecordingReader final : public IReader<int>
{
public:
    void OnRead(TAsyncReaderBase*, void* pCookie, int iItem) override
    {
        events.push_back(Name(pCookie) + " read " + std::to_string(iItem));
        called.Set();
    }
    void OnClosed(TAsyncReaderBase*, void* pCookie) override
    {
        events.push_back(Name(pCookie) + " closed");
        if (bDeleteQueueOnClose) {
            delete pQueueToDelete;
            pQueueToDelete = nullptr;
        }
        // Set after the delete, so the waiting test finds the pointer already null.
        called.Set();
    }
    // Waits for the next call without the framework lock.
    bool Wait() { return called.Wait(kWaitMs); }
    std::vector<std::string> Events()
    {
        CFrameworkLock lock;
        return events;
    }

    // One wait uses up one signal, and two signals before a wait count as one, so the tests wait
    // after each expected call.
    Platform::CEvent called {Platform::EEventReset::Auto};
    std::vector<std::string> events;
    bool bDeleteQueueOnClose = false;
    TQueue* pQueueToDelete = nullptr;

private:
    static std::string Name(void* pCookie) { return static_cast<const char*>(pCookie); }
};

char g_first[] = "first";
char g_second[] = "second";

class MemQueueTest : public ::testing::Test
{
protected:
    void SetUp() override { CThreadPool::GetInstance().Init(); }
    void TearDown() override { CThreadPool::GetInstance().StopAll(); }

    CRecordingReader reader;
};

TEST_F(MemQueueTest, ReadsTakeItemsInOrderAndTheOlderReaderFirst)
{
    TQueue queue;
    {
        CFrameworkLock lock;
        queue.Put(1);
        queue.Put(2);
        EXPECT_EQ(queue.GetCount(), 2u); // no reader: nothing moves
        queue.BeginRead(reader, g_first);
    }
    ASSERT_TRUE(reader.Wait());
    {
        CFrameworkLock lock;
        EXPECT_EQ(queue.GetCount(), 1u);
        int iItem = 0;
        EXPECT_EQ(queue.TryGet(iItem), 0u);
        EXPECT_EQ(iItem, 2);
        // An empty running queue gives 1 and leaves iItem at its old value.
        EXPECT_EQ(queue.TryGet(iItem), 1u);
        EXPECT_EQ(iItem, 2);
        queue.BeginRead(reader, g_first);
        // Two reads now wait for one item: 3 goes to the first, and the second stays registered
        // until 4 is put.
        queue.BeginRead(reader, g_second);
        queue.Put(3);
    }
    ASSERT_TRUE(reader.Wait());
    {
        CFrameworkLock lock;
        queue.Put(4);
    }
    ASSERT_TRUE(reader.Wait());
    const std::vector<std::string> expected = {"first read 1", "first read 3", "second read 4"};
    EXPECT_EQ(reader.Events(), expected);
}

TEST_F(MemQueueTest, StopHandsOutWhatIsLeftThenClosesReaders)
{
    TQueue queue;
    {
        CFrameworkLock lock;
        queue.Put(1);
        queue.Put(2);
        queue.BeginRead(reader, g_first);
        queue.Stop();
    }
    // Item 2 is still queued after this call, and readers are closed only once no item is left.
    ASSERT_TRUE(reader.Wait());
    {
        CFrameworkLock lock;
        int iItem = 0;
        EXPECT_EQ(queue.TryGet(iItem), 0u);
        EXPECT_EQ(iItem, 2);
        EXPECT_EQ(queue.TryGet(iItem), 2u);
        queue.BeginRead(reader, g_second);
    }
    ASSERT_TRUE(reader.Wait());
    // A read after the close is closed as well.
    {
        CFrameworkLock lock;
        queue.BeginRead(reader, g_first);
    }
    ASSERT_TRUE(reader.Wait());
    const std::vector<std::string> expected = {"first read 1", "second closed", "first closed"};
    EXPECT_EQ(reader.Events(), expected);
}

TEST_F(MemQueueTest, QueueMayBeDestroyedInsideOnClosed)
{
    {
        CFrameworkLock lock;
        // The delete will run on the worker, where the destructor skips the wait for the worker's
        // own end.
        reader.pQueueToDelete = new TQueue;
        reader.bDeleteQueueOnClose = true;
        reader.pQueueToDelete->BeginRead(reader, g_first);
        reader.pQueueToDelete->Stop();
    }
    ASSERT_TRUE(reader.Wait());
    CFrameworkLock lock;
    EXPECT_EQ(reader.pQueueToDelete, nullptr);
    EXPECT_EQ(reader.events, std::vector<std::string> {"first closed"});
}

TEST_F(MemQueueTest, DestroyingAWaitingQueueEndsItsWorker)
{
    auto pQueue = std::make_unique<TQueue>();
    {
        CFrameworkLock lock;
        pQueue->BeginRead(reader, g_first);
        pQueue.reset(); // waits for the worker with the lock released
    }
    // No call came: the worker sees the destroyed flag before it touches the queue or its readers.
    EXPECT_TRUE(reader.Events().empty());
}

} // namespace
} // namespace Zeq::Ng::MemQueue::_Private
