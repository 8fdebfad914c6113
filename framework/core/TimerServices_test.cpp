// The behaviour the three callback timer services share, run against each.
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "framework/core/FrameworkLock.h"
#include "framework/core/TimerService.h"
#include "framework/core/Timers.h"
#include "framework/core/TimersV2.h"
#include "platform/TickSource.h"

namespace Zeq::Ng {
namespace {

using Platform::kInfinite;

// A client that records the clock at each call and may act from its call.
struct TRecorder
{
    Platform::CTestTickSource& clock;
    std::vector<uint64_t> calls;
    std::function<void()> onCall;

    void Record()
    {
        // The time is stored before onCall runs, so calls.size() read inside onCall already counts
        // the present call.
        calls.push_back(clock.GetMonotonicMilliseconds());
        if (onCall)
            onCall();
    }
};

class CTimersClient : public Timers::ITimers
{
public:
    explicit CTimersClient(Platform::CTestTickSource& clock)
        : recorder {clock, {}, {}}
    {
    }
    void Arm(uint32_t uiIntervalMs, bool bRepeat) { m_service.SetTimer(*this, Key(), uiIntervalMs, bRepeat); }
    void Kill() { m_service.KillTimer(Key()); }
    uint32_t Turn(bool bTimedOut) { return m_service.HandleWakeUp(bTimedOut); }
    void OnTimer(uintptr_t uiKey) override
    {
        EXPECT_EQ(uiKey, Key());
        recorder.Record();
    }

    TRecorder recorder;

private:
    // The client's own address is the key, so a client has one timer at most and a second Arm
    // re-arms it.
    uintptr_t Key() const { return reinterpret_cast<uintptr_t>(this); }
    Timers::CTimers m_service;
};

class CTimersV2Client : public TimersV2::ITimers
{
public:
    explicit CTimersV2Client(Platform::CTestTickSource& clock)
        : recorder {clock, {}, {}}
    {
    }
    void Arm(uint32_t uiIntervalMs, bool bRepeat)
    {
        // Each Arm puts a new handle into m_handle, so Kill reaches only the timer armed last.
        m_service.SetTimer(uiIntervalMs, bRepeat, *this, 77, m_handle);
    }
    void Kill() { m_service.KillTimer(m_handle); }
    uint32_t Turn(bool bTimedOut) { return m_service.HandleWakeUp(bTimedOut); }
    void OnTimer(TimersV2::TimerHandle handle, uintptr_t uiUserData) override
    {
        // Checked before Record, because onCall may arm again and so replace m_handle.
        EXPECT_EQ(handle, m_handle);
        EXPECT_EQ(uiUserData, 77u);
        recorder.Record();
    }

    TRecorder recorder;

private:
    TimersV2::_Private::TimersImplementation m_service;
    TimersV2::TimerHandle m_handle = 0;
};

// The service's own thread runs but cannot act: the test holds the lock
// object, the framework lock, throughout and drives the loop by hand.
class CTimerServiceClient : public ITimerItf
{
public:
    explicit CTimerServiceClient(Platform::CTestTickSource& clock)
        : recorder {clock, {}, {}}
    {
        // The framework lock is already held here: members are built before the constructor's body
        // runs, and m_lock is declared ahead of m_service.
        m_service.Start(Synchronization::CSynchronization::GetMutex());
    }
    ~CTimerServiceClient() { m_service.Stop(); }
    void Arm(uint32_t uiIntervalMs, bool bRepeat) { m_service.SetTimer(*this, 5, uiIntervalMs, bRepeat); }
    void Kill() { m_service.KillTimer(5); }
    uint32_t Turn(bool bTimedOut) { return m_service.HandleWakeUp(bTimedOut); }
    void OnTimer(uintptr_t uiKey) override
    {
        EXPECT_EQ(uiKey, 5u);
        recorder.Record();
    }

    TRecorder recorder;

private:
    Synchronization::CFrameworkLock m_lock;
    CTimerService m_service;
};

// Plays the part of the service's thread for one client type. m_uiWait holds the wait the last
// turn asked for and m_uiWakeAt the clock time at which it ends, so time passes only when the
// clock is set and no test sleeps.
template<typename TClient> class TimerServices : public testing::Test
{
protected:
    // Runs the thread's loop without delays until the clock reaches uiUntil.
    void RunUntil(uint64_t uiUntil)
    {
        // A turn makes at most one call. When more are overdue it asks for a wait of 0, m_uiWakeAt
        // stays at the present time, and the loop turns again without moving the clock. With an
        // infinite wait m_uiWakeAt has no meaning, hence the first condition.
        while (m_uiWait != kInfinite && m_uiWakeAt <= uiUntil) {
            clock.Set(m_uiWakeAt);
            Turn(true);
        }
        clock.Set(uiUntil);
    }
    void Turn(bool bTimedOut)
    {
        m_uiWait = client.Turn(bTimedOut);
        m_uiWakeAt = clock.GetMonotonicMilliseconds() + m_uiWait;
    }
    // The wake-up that follows arming.
    void Signalled() { Turn(false); }

    // The order of these members matters: the clock is installed before the client is built and,
    // as members are destroyed in reverse, stays installed until the client is gone.
    Platform::CTestTickSource clock {0};
    Platform::CScopedTickSource installed {clock};
    TClient client {clock};
    uint32_t m_uiWait = kInfinite;
    uint64_t m_uiWakeAt = 0;
};

using TClients = testing::Types<CTimersClient, CTimersV2Client, CTimerServiceClient>;
TYPED_TEST_SUITE(TimerServices, TClients);

TYPED_TEST(TimerServices, ARepeatingTimerHeldUpCatchesUpThenKeepsItsBeat)
{
    this->client.Arm(1000, true);
    this->Signalled();
    EXPECT_EQ(this->m_uiWait, 1000u);
    // The thread is held up until 3500 ms: the due times 1000, 2000 and 3000
    // are called in a row.
    this->clock.Set(3500);
    // This turn makes only the call due at 1000 and asks for a wait of 0; RunUntil then makes
    // those due at 2000 and 3000 with the clock still at 3500.
    this->Turn(true);
    this->RunUntil(3999);
    EXPECT_EQ(this->client.recorder.calls, (std::vector<uint64_t> {3500, 3500, 3500}));
    // Due times count from the arming, not from the late calls: 4000 - 3500 = 500.
    EXPECT_EQ(this->m_uiWait, 500u);
    this->RunUntil(5000);
    EXPECT_EQ(this->client.recorder.calls, (std::vector<uint64_t> {3500, 3500, 3500, 4000, 5000}));
}

TYPED_TEST(TimerServices, AOneShotThatReArmsItselfRunsAgain)
{
    auto& client = this->client;
    int iRuns = 0;
    client.recorder.onCall = [&] {
        // Runs 1 and 2 arm again and run 3 does not, which gives 100, 100 + 300 = 400 and 400 +
        // 300 = 700.
        if (++iRuns < 3)
            client.Arm(300, false);
    };
    client.Arm(100, false);
    this->Signalled();
    this->RunUntil(2000);
    EXPECT_EQ(client.recorder.calls, (std::vector<uint64_t> {100, 400, 700}));
    EXPECT_EQ(this->m_uiWait, kInfinite);
}

TYPED_TEST(TimerServices, ARepeatingTimerThatKillsItselfStops)
{
    auto& client = this->client;
    client.recorder.onCall = [&] {
        // The kill comes from within the second call, so the service must not arm the timer for
        // 300 once that call returns.
        if (client.recorder.calls.size() == 2)
            client.Kill();
    };
    client.Arm(100, true);
    this->Signalled();
    this->RunUntil(1000);
    EXPECT_EQ(client.recorder.calls, (std::vector<uint64_t> {100, 200}));
    EXPECT_EQ(this->m_uiWait, kInfinite);
}

TYPED_TEST(TimerServices, AOneShotOfIntervalZeroRunsAtTheNextTurn)
{
    this->client.Arm(0, false);
    this->Signalled();
    // The timer is due at once, yet the turn that follows arming calls nothing and only asks for a
    // wait of 0.
    EXPECT_EQ(this->m_uiWait, 0u);
    this->Turn(true);
    EXPECT_EQ(this->client.recorder.calls, (std::vector<uint64_t> {0}));
    EXPECT_EQ(this->m_uiWait, kInfinite);
}

TYPED_TEST(TimerServices, AWakeUpByTheEventCallsNothing)
{
    this->client.Arm(100, false);
    this->Signalled();
    this->clock.Set(150);
    // The timer was due at 100 and the clock shows 150, so the wait is 0, but only a turn after a
    // timed-out wait may call it.
    EXPECT_EQ(this->client.Turn(false), 0u);
    EXPECT_TRUE(this->client.recorder.calls.empty());
    this->client.Turn(true);
    EXPECT_EQ(this->client.recorder.calls.size(), 1u);
}

} // namespace
} // namespace Zeq::Ng
