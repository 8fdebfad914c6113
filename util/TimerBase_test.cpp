/*
 * Runs timers on a service whose clock the test sets by hand. RunTo moves the clock and lets the
 * service handle what is due, and OnTimer records the names in the order of firing, so order and
 * due times can be checked without waiting.
 */
#include "util/TimerBase.h"

#include "framework/core/FrameworkLock.h"
#include "platform/TickSource.h"

#include <gtest/gtest.h>

#include <vector>

namespace Zeq::Ng {
namespace {

// Two timers, named by their interval fields, as a call keeps them.
class CTwoTimers : public CTimerBase
{
public:
    explicit CTwoTimers(CTimerService& service)
        : CTimerBase(service)
    {
    }
    void OnTimer(uintptr_t uiKey) override { fired.push_back(GetTimerName(uiKey)); }
    std::string GetTimerName(uintptr_t uiKey) const override
    {
        return uiKey == KeyOf(&uiRing) ? "Ring" : uiKey == KeyOf(&uiAnswer) ? "Answer" : "Unknown";
    }

    uint32_t uiRing = 0;
    uint32_t uiAnswer = 0;
    std::vector<std::string> fired;
};

// The service's thread cannot act while the test holds the framework lock;
// the test drives it on a test clock.
class TimerBaseTest : public ::testing::Test
{
protected:
    TimerBaseTest() { service.Start(Synchronization::CSynchronization::GetMutex()); }
    ~TimerBaseTest() override { service.Stop(); }

    // Handles wake-ups until the result is no longer 0, so the checks that follow see all the work
    // done for this time.
    void RunTo(uint64_t uiNow)
    {
        clock.Set(uiNow);
        while (service.HandleWakeUp(true) == 0) { }
    }

    // The order matters: the test clock is installed and the lock taken before the service is
    // built, and they go only after it.
    Platform::CTestTickSource clock {0};
    Platform::CScopedTickSource installed {clock};
    Synchronization::CFrameworkLock lock;
    CTimerService service;
};

TEST_F(TimerBaseTest, TimersAreKnownByTheirIntervalFields)
{
    CTwoTimers timers(service);
    timers.uiRing = 100;
    timers.uiAnswer = 250;
    timers.SetTimer(&timers.uiRing, true);
    timers.SetTimer(&timers.uiAnswer, false);
    EXPECT_TRUE(timers.IsTimerSet(&timers.uiRing));
    RunTo(100);
    RunTo(200);
    RunTo(250);
    EXPECT_EQ(timers.fired, (std::vector<std::string> {"Ring", "Ring", "Answer"}));
    EXPECT_FALSE(timers.IsTimerSet(&timers.uiAnswer));
    // The repeating timer is still armed, and its owner ends with this test before the fixture
    // stops the service.
    timers.KillTimer(&timers.uiRing);
    EXPECT_FALSE(timers.IsTimerSet(&timers.uiRing));
}

TEST_F(TimerBaseTest, PausedTimerKeepsItsRemainingTime)
{
    CTwoTimers timers(service);
    timers.uiAnswer = 100;
    timers.SetTimer(&timers.uiAnswer, false);
    // 40 of 100 ms are used up, so 60 remain; resumed at 500, the timer is due at 560.
    RunTo(40);
    timers.PauseTimer(&timers.uiAnswer);
    RunTo(500);
    EXPECT_TRUE(timers.fired.empty());
    EXPECT_TRUE(timers.IsTimerSet(&timers.uiAnswer));
    timers.ResumeTimer(&timers.uiAnswer);
    RunTo(549);
    EXPECT_TRUE(timers.fired.empty());
    RunTo(560);
    EXPECT_EQ(timers.fired.size(), 1u);

    // Armed at 560 it would be due at 660; the restart at 620 moves that to 720, so nothing fires
    // by 709.
    timers.SetTimer(&timers.uiAnswer, false);
    RunTo(620);
    timers.RestartTimer(&timers.uiAnswer);
    RunTo(709);
    EXPECT_EQ(timers.fired.size(), 1u);
    RunTo(720);
    EXPECT_EQ(timers.fired.size(), 2u);
}

} // namespace
} // namespace Zeq::Ng
