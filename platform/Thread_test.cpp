#include "platform/Thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include "platform/Event.h"
#include "platform/LocalTime.h"

namespace Zeq::Platform {
namespace {

TEST(Thread, NameIsCutTo15BytesWithoutSplittingACharacter)
{
    const struct
    {
        const char* pszName;
        const char* pszKept;
    } cases[] = {
        {"Timer", "Timer"}, {"0123456789abcde", "0123456789abcde"}, {"0123456789abcdefgh", "0123456789abcde"},
        {"01234567890123\xC3\xA4", "01234567890123"}, // 'ä' would end at byte 16
    };
    for (const auto& c : cases)
        EXPECT_EQ(CThread::ShortenName(c.pszName), c.pszKept) << c.pszName;
}

TEST(Thread, RunsUnderItsNameAndJoins)
{
    CThread thread;
    std::string sSeenName;
    uint32_t uiThreadId = 0;
    std::string sError;
    ASSERT_TRUE(thread.Start(
        "ZeqWorkerThreadLongName",
        [&] {
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            sSeenName = name;
            uiThreadId = GetCurrentThreadId();
        },
        sError))
        << sError;
    EXPECT_TRUE(thread.IsJoinable());
    EXPECT_TRUE(thread.Join());
    EXPECT_FALSE(thread.IsJoinable());
    EXPECT_FALSE(thread.Join());
    EXPECT_EQ(sSeenName, "ZeqWorkerThread");
    EXPECT_NE(uiThreadId, 0u);
    EXPECT_NE(uiThreadId, GetCurrentThreadId());
}

TEST(Thread, TimedJoinWaitsOnlyAsLongAsAsked)
{
    CThread thread;
    CEvent release(EEventReset::Manual);
    std::string sError;
    ASSERT_TRUE(thread.Start(
        "Blocked", [&] { release.Wait(); }, sError));
    EXPECT_FALSE(thread.TimedJoin(2));
    EXPECT_TRUE(thread.IsJoinable());
    // A second start while the first thread lives is refused.
    EXPECT_FALSE(thread.Start(
        "Second", [] {}, sError));
    release.Set();
    EXPECT_TRUE(thread.TimedJoin(kInfinite));
    EXPECT_FALSE(thread.IsJoinable());
    ASSERT_TRUE(thread.Start(
        "Again", [] {}, sError))
        << sError;
}

TEST(Thread, LoweringToIdleFollowsTheSwitch)
{
    for (const bool bAllowed : {true, false}) {
        CThread::SetIdleClassAllowed(bAllowed);
        int iPolicy = -1;
        CThread thread;
        std::string sError;
        ASSERT_TRUE(thread.Start(
            "Background",
            [&] {
                CThread::LowerCurrentThreadToIdle();
                sched_param param {};
                pthread_getschedparam(pthread_self(), &iPolicy, &param);
            },
            sError))
            << sError;
        thread.Join();
        EXPECT_EQ(iPolicy, bAllowed ? SCHED_IDLE : SCHED_OTHER) << bAllowed;
    }
    CThread::SetIdleClassAllowed(true);
}

} // namespace
} // namespace Zeq::Platform
