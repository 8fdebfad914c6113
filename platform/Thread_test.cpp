#include "platform/Thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <csignal>
#include <memory>
#include <sched.h>

#include "platform/DetachedThread.h"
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

// What a thread of ours sees of its signal stack: its own, of our size, so a
// stack overflow reaches the crash handler.
struct TSignalStackSeen
{
    bool bOwn = false;
    std::string sName;
    void Look()
    {
        stack_t current {};
        bOwn = sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0
            && current.ss_size == kSignalStackSize;
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        sName = name;
    }
};

TEST(Thread, JoinedAndDetachedThreadsHaveTheirNameAndOwnSignalStack)
{
    TSignalStackSeen joined;
    CThread thread;
    std::string sError;
    ASSERT_TRUE(thread.Start("Joined", [&] { joined.Look(); }, sError)) << sError;
    thread.Join();
    EXPECT_TRUE(joined.bOwn);
    EXPECT_EQ(joined.sName, "Joined");

    // Shared: the thread may still be inside Set when the wait returns.
    auto pSeen = std::make_shared<TSignalStackSeen>();
    auto pEnded = std::make_shared<CEvent>(EEventReset::Manual);
    ASSERT_TRUE(StartDetachedThread("DetachedWorkerLongName", [pSeen, pEnded] {
        pSeen->Look();
        pEnded->Set();
    }, sError)) << sError;
    ASSERT_TRUE(pEnded->Wait(20000));
    EXPECT_TRUE(pSeen->bOwn);
    EXPECT_EQ(pSeen->sName, "DetachedWorkerL");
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
