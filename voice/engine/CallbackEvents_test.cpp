/*
 * Runs the real worker thread against a recursive lock that the tests take and release themselves
 * to decide when delivery can happen. CEventLog acts as the owner: its callback records each pair
 * and wakes a waiting test. The tests cover order, destruction under the lock, null and replaced
 * owners, and posting without a thread.
 */
#include "voice/engine/CallbackEvents.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace VoiceEngine {
namespace {

using namespace std::chrono_literals;

class CEventLog
{
public:
    static void Callback(void* pOwner, int32_t iEvent, int32_t iValue)
    {
        auto* pLog = static_cast<CEventLog*>(pOwner);
        // Runs on the worker thread, so this proves that the worker itself holds the owner's lock
        // during the call.
        EXPECT_TRUE(pLog->m_pLock->IsHeldByCurrentThread());
        // A separate mutex guards the list because the tests read it without necessarily holding
        // the owner's lock.
        std::lock_guard lock(pLog->m_mutex);
        pLog->m_events.emplace_back(iEvent, iValue);
        pLog->m_changed.notify_all();
    }
    bool WaitFor(size_t uiCount)
    {
        std::unique_lock lock(m_mutex);
        // The predicate is checked before waiting, so events that arrived earlier are not missed.
        // The ten seconds only bound a failing run.
        return m_changed.wait_for(lock, 10s, [&] { return m_events.size() >= uiCount; });
    }
    std::vector<std::pair<int32_t, int32_t>> Events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    Zeq::Platform::CRecursiveMutex* m_pLock = nullptr;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<int32_t, int32_t>> m_events;
};

class CallbackEventsTest : public ::testing::Test
{
protected:
    // The callback dereferences this pointer, so it must be set before a test posts an event.
    void SetUp() override { m_log.m_pLock = &m_lock; }
    Zeq::Platform::CRecursiveMutex m_lock;
    CEventLog m_log;
};

TEST_F(CallbackEventsTest, EventsPostedUnderTheLockArriveInOrderOnceItIsFree)
{
    CCallbackEvents events;
    ASSERT_TRUE(events.Init(&m_lock, &m_log, &CEventLog::Callback));
    // While this thread holds the lock nothing can be delivered, which makes the check for an
    // empty log below reliable however the threads are scheduled.
    m_lock.Lock();
    // Ten fill the slots, fifteen go to the overflow list.
    for (int32_t i = 0; i < 25; ++i)
        EXPECT_EQ(events.PostEvent(i % 6, 100 + i), 0u);
    EXPECT_TRUE(m_log.Events().empty());
    m_lock.Unlock();
    ASSERT_TRUE(m_log.WaitFor(25));
    const auto delivered = m_log.Events();
    ASSERT_EQ(delivered.size(), 25u);
    // The values 100 to 124 are unique, so a lost, doubled or swapped event shows up even though
    // the event codes repeat every six.
    for (int32_t i = 0; i < 25; ++i)
        EXPECT_EQ(delivered[static_cast<size_t>(i)], std::make_pair(i % 6, 100 + i));
}

TEST_F(CallbackEventsTest, DestroyingWhileTheOwnerHoldsTheLockDropsQueuedEvents)
{
    auto pEvents = std::make_unique<CCallbackEvents>();
    ASSERT_TRUE(pEvents->Init(&m_lock, &m_log, &CEventLog::Callback));
    m_lock.Lock();
    // Twelve is more than the ten slots, so events beyond the slots must be dropped too.
    for (int32_t i = 0; i < 12; ++i)
        pEvents->PostEvent(3, '0' + i);
    const auto start = std::chrono::steady_clock::now();
    // The destructor joins the worker while this thread still owns the lock; it can return only
    // because the worker gives up trying.
    pEvents.reset();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    m_lock.Unlock();
    // A handful of 5 ms polls; the bound only catches a thread that waits for the lock.
    EXPECT_LT(elapsed, 2s);
    EXPECT_TRUE(m_log.Events().empty());
}

TEST_F(CallbackEventsTest, NullOwnerTakesTheLockPerEventAndCallsNothing)
{
    {
        // The inner scope ends the worker before the checks, so neither the log nor the lock can
        // still change under them.
        CCallbackEvents events;
        ASSERT_TRUE(events.Init(&m_lock, nullptr, &CEventLog::Callback));
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_EQ(events.PostEvent(2, i), 0u);
        // Give the thread the chance to pass some of them before it stops.
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(m_log.Events().empty());
    // Every hold was released again by the thread that took it.
    EXPECT_EQ(m_lock.Lock(0), Zeq::Platform::ELockResult::Acquired);
    m_lock.Unlock();
}

TEST_F(CallbackEventsTest, LaterInitReplacesTheOwner)
{
    CCallbackEvents events;
    ASSERT_TRUE(events.Init(&m_lock, nullptr, nullptr));
    // The worker already runs with a null owner; the event posted afterwards must reach the new
    // one without a restart.
    ASSERT_TRUE(events.Init(&m_lock, &m_log, &CEventLog::Callback));
    EXPECT_EQ(events.GetOwner(), &m_log);
    EXPECT_EQ(events.PostEvent(0, 77), 0u);
    ASSERT_TRUE(m_log.WaitFor(1));
    EXPECT_EQ(m_log.Events()[0], std::make_pair(0, 77));
}

TEST_F(CallbackEventsTest, PostBeforeTheThreadStartedIsLost)
{
    CCallbackEvents events;
    // Without Init the queue has no storage, and the caller learns this from the code returned.
    EXPECT_EQ(events.PostEvent(3, '5'), static_cast<uint32_t>(Zeq::Ng::eBQ_NOT_INITIALISED));
    EXPECT_EQ(events.GetCallback(), nullptr);
}

} // namespace
} // namespace VoiceEngine
