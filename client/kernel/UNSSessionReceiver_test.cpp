/*
 * Exercises the notification session under a clock the tests set by hand. One test runs complete
 * and incomplete notifications through Receive, one follows the session statistics and timers
 * while three sessions live and end, and one lets a session expire unprocessed. The statistics are
 * read through static calls and outlast a single test, so they are compared with a baseline taken
 * first.
 */
#include "client/kernel/UNSSessionReceiver.h"

#include <gtest/gtest.h>

#include "platform/TickSource.h"

namespace Zeq::Ng {
namespace {

using EResult = CUserNotificationClientMessage::IEResult::EResult;

void Fill(CUserNotificationClientMessage& message, bool bId, bool bUserName, bool bSessionId)
{
    // The values are filled in even when an element is marked absent, so the cases also show that
    // the presence flag decides and not the value. They rely on Set leaving that flag as it was.
    message.m_cNotificationID.SetPresent(bId);
    message.m_cNotificationID.notificationID.Set(77);
    message.m_cUserName.SetPresent(bUserName);
    message.m_cUserName.userName.Set("alice");
    message.m_cSessionID.SetPresent(bSessionId);
    message.m_cSessionID.sessionID.Set(9);
}

class UNSSessionReceiverTest : public ::testing::Test
{
protected:
    // The order of these members matters: the clock exists before it is installed, and the timers
    // are built last and destroyed first, while the test clock is still in place.
    Platform::CTestTickSource m_clock;
    Platform::CScopedTickSource m_installed {m_clock};
    Timers::CTimers m_timers;
};

TEST_F(UNSSessionReceiverTest, FirstMissingElementWinsAndACompleteOneSucceeds)
{
    struct TCase
    {
        bool bId, bUserName, bSessionId;
        bool bSuccess;
        int32_t iResult;
        const char* pszText;
    };
    // The second row has a session id but neither id nor user name, and still expects the id to be
    // reported: the first gap wins, whatever follows it.
    const TCase cases[] = {
        {false, false, false, false, 0, "Missing IE Id"},
        {false, false, true, false, 0, "Missing IE Id"},
        {true, false, false, false, 0, "Missing IE UserName"},
        {true, true, false, false, 0, "Missing IE SessionInfo"},
        {true, true, true, true, 1, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszText);
        CUserNotificationClientMessage notification, outcome;
        Fill(notification, c.bId, c.bUserName, c.bSessionId);
        EXPECT_EQ(CUNSSessionReceiver::Receive(m_timers, notification, outcome), c.bSuccess);
        const auto& result = outcome.m_cResult;
        EXPECT_TRUE(result.IsPresent());
        EXPECT_EQ(result.success.Get(), c.bSuccess);
        EXPECT_EQ(result.result.GetValue(), c.iResult);
        EXPECT_EQ(result.description.Get(), c.pszText);
        // The answer keeps what the notification carried.
        EXPECT_EQ(outcome.m_cNotificationID.IsPresent(), c.bId);
    }
    // Each session ended with its processing, timer and all.
    EXPECT_EQ(m_timers.HandleWakeUp(false), Platform::kInfinite);
}

TEST_F(UNSSessionReceiverTest, StatisticsCountAddedAndPeakAndTimersEndWithTheirSession)
{
    // Sessions of earlier tests have already raised these figures, so the checks below use
    // differences from this baseline.
    CSessionBase::TStatistics before;
    CSessionBase::GetStatistics(before);
    CUserNotificationClientMessage outcomes[3];
    CUNSSessionReceiver* receivers[3];
    for (int i = 0; i < 3; ++i)
        receivers[i] = CUNSSessionReceiver::Create(m_timers, &outcomes[i]);
    CSessionBase::TStatistics during;
    CSessionBase::GetStatistics(during);
    EXPECT_EQ(during.uiCount, before.uiCount + 3);
    EXPECT_EQ(during.uiAdded, before.uiAdded + 3);
    // Only a lower bound holds here, since an earlier moment in the process may have had more
    // sessions alive at once.
    EXPECT_GE(during.uiPeak, before.uiCount + 3);
    // A session's timer is registered under the session's own address.
    EXPECT_TRUE(m_timers.IsTimerSet(reinterpret_cast<uintptr_t>(receivers[0])));

    CUserNotificationClientMessage complete;
    Fill(complete, true, true, true);
    for (CUNSSessionReceiver* pReceiver : receivers) {
        pReceiver->SetMessage(complete);
        // This ends the receiver, which leaves its entry in the array dangling; the later checks
        // read only the outcomes and the statistics.
        pReceiver->Process();
    }
    CSessionBase::TStatistics after;
    CSessionBase::GetStatistics(after);
    EXPECT_EQ(after.uiCount, before.uiCount);
    EXPECT_EQ(after.uiAdded, before.uiAdded + 3);
    // Ending sessions lowers the count but neither the total added nor the peak.
    EXPECT_EQ(after.uiPeak, during.uiPeak);
    for (const auto& outcome : outcomes)
        EXPECT_TRUE(outcome.m_cResult.success.Get());
    // No timer of an ended session is left to fire.
    EXPECT_EQ(m_timers.HandleWakeUp(false), Platform::kInfinite);
}

TEST_F(UNSSessionReceiverTest, ASessionNeverProcessedEndsWhenItsTimeIsUp)
{
    CSessionBase::TStatistics before;
    CSessionBase::GetStatistics(before);
    CUserNotificationClientMessage outcome;
    CUNSSessionReceiver::Create(m_timers, &outcome);
    m_clock.Set(CSessionBase::kLifetimeMs - 100);
    // The session has used all but 100 ms of its lifetime, so the next wake-up is due in exactly
    // 100 ms and the session still counts as alive.
    EXPECT_EQ(m_timers.HandleWakeUp(false), 100u);
    CSessionBase::TStatistics statistics;
    CSessionBase::GetStatistics(statistics);
    EXPECT_EQ(statistics.uiCount, before.uiCount + 1);

    m_clock.Set(CSessionBase::kLifetimeMs);
    // At the full lifetime this wake-up fires the session's timer, and the session ends without
    // Process having run.
    m_timers.HandleWakeUp(true);
    CSessionBase::GetStatistics(statistics);
    EXPECT_EQ(statistics.uiCount, before.uiCount);
    // Ended unprocessed: no outcome was recorded.
    EXPECT_FALSE(outcome.m_cResult.IsPresent());
}

} // namespace
} // namespace Zeq::Ng
