#include "platform/Thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sched.h>

#include "platform/DetachedThread.h"
#include "platform/Event.h"
#include "platform/LocalTime.h"
#include "platform/TestChild.h"

#include <sys/resource.h>
#include <unistd.h>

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

// Each case runs in a child that gives up root's privileges (unless the
// case keeps them) under the real-time limit of the case, then asks for
// priority 10. The child's exit code is what it got: 0 the normal class,
// 100 + the priority of the real-time class, 1 a mismatch of answer and
// class, 3 a limit the machine does not let the test raise to (a container
// without the resource capability), a case then left unchecked.
TEST(Thread, RealTimeRequestTakesWhatTheLimitAllowsAndFallsBackWhenRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving up privileges needs root";
    const struct
    {
        bool bPrivileged;
        rlim_t uiLimit;
        int iExit;
        const char* pszGot;
    } cases[] = {
        {true, 0, 110, "real-time priority 10"},
        {false, 20, 110, "real-time priority 10"},
        {false, 3, 103, "real-time priority 3"},
        {false, 0, 0, "normal priority, real-time refused: Operation not permitted; rtkit: no system bus"},
    };
    for (const auto& c : cases) {
        CTestChild child([&c] {
            setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
            const rlimit limit {c.uiLimit, c.uiLimit};
            if (setrlimit(RLIMIT_RTPRIO, &limit) != 0)
                return 3;
            if (!c.bPrivileged && setuid(65534) != 0)
                return 2;
            std::string sGot;
            const bool bRaised = CThread::RaiseCurrentThreadToRealTime(10, sGot) == 0;
            int iPolicy = -1;
            sched_param param {};
            pthread_getschedparam(pthread_self(), &iPolicy, &param);
            iPolicy &= ~SCHED_RESET_ON_FORK;
            if (sGot.rfind(c.pszGot, 0) != 0 || bRaised != (iPolicy == SCHED_FIFO))
                return 1;
            return bRaised ? 100 + param.sched_priority : 0;
        });
        ASSERT_TRUE(child.Go());
        const int iExit = child.Wait();
        if (iExit == 3) {
            std::printf("not checked here: a real-time limit of %u\n", static_cast<unsigned>(c.uiLimit));
            continue;
        }
        EXPECT_EQ(iExit, c.iExit) << c.bPrivileged << " " << c.uiLimit << " " << c.pszGot;
    }
}

} // namespace
} // namespace Zeq::Platform
