/*
 * Runs the timers on a real queue thread and checks which ids reach a client that records them.
 * Both tests set their timers in one hold of the mutex, wait for the last id they expect, stop the
 * queue and then compare the lists. The expected order rests on the gaps between the intervals.
 */
#include "vtp/ApplicationTimers.h"

#include "platform/Event.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace Zav::Os {
namespace {

// Only a failing run waits this long; a passing one goes on as soon as the last timer fires.
constexpr uint32_t kPatienceMs = 10000;

class CClient : public IApplicationTimers
{
public:
    explicit CClient(Zeq::Platform::CRecursiveMutex& mutex)
        : m_mutex(mutex)
    {
    }
    void OnTimer(int iTimerId) override
    {
        EXPECT_TRUE(m_mutex.IsHeldByCurrentThread());
        std::lock_guard lock(m_lock);
        fired.push_back(iTimerId);
        if (iTimerId == iLast) {
            done.Set();
        }
    }
    std::vector<int> Fired()
    {
        std::lock_guard lock(m_lock);
        return fired;
    }
    int iLast = 0;
    Zeq::Platform::CEvent done {Zeq::Platform::EEventReset::Manual};

private:
    Zeq::Platform::CRecursiveMutex& m_mutex;
    std::mutex m_lock;
    std::vector<int> fired;
};

TEST(ApplicationTimers, TimersFireOnceUnderTheMutexByIdAndClient)
{
    Zeq::Platform::CRecursiveMutex mutex;
    CApplicationTimers timers;
    ASSERT_TRUE(timers.Start(mutex));
    CClient first(mutex);
    CClient second(mutex);
    first.iLast = 3;
    second.iLast = -7;
    {
        // One hold covers all the calls, so timer 2 cannot fire between being set and being
        // killed.
        const Zeq::Platform::CRecursiveMutexGuard guard(mutex);
        timers.SetTimer(-7, 10, &first);
        timers.SetTimer(-7, 20, &second);
        timers.SetTimer(2, 20, &first);
        timers.KillTimer(2, &first);
        // Due after the killed one would have been.
        timers.SetTimer(3, 80, &first);
    }
    ASSERT_TRUE(first.done.Wait(kPatienceMs));
    ASSERT_TRUE(second.done.Wait(kPatienceMs));
    timers.Stop();
    EXPECT_EQ(first.Fired(), (std::vector<int> {-7, 3}));
    EXPECT_EQ(second.Fired(), std::vector<int> {-7});
}

TEST(ApplicationTimers, SettingAgainReplacesTheDueTime)
{
    Zeq::Platform::CRecursiveMutex mutex;
    CApplicationTimers timers;
    ASSERT_TRUE(timers.Start(mutex));
    CClient client(mutex);
    client.iLast = 2;
    {
        const Zeq::Platform::CRecursiveMutexGuard guard(mutex);
        timers.SetTimer(1, 10, &client);
        // Were the first due time kept, 1 would fire after 10 ms, ahead of 2 at 100 ms, and the
        // list would be {1, 2}.
        timers.SetTimer(1, 60000, &client);
        timers.SetTimer(2, 100, &client);
    }
    ASSERT_TRUE(client.done.Wait(kPatienceMs));
    {
        const Zeq::Platform::CRecursiveMutexGuard guard(mutex);
        timers.KillTimer(1, &client);
    }
    timers.Stop();
    EXPECT_EQ(client.Fired(), std::vector<int> {2});
}

} // namespace
} // namespace Zav::Os
