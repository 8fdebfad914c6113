#include "platform/Thread.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <dbus/dbus.h>
#include <thread>
#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sched.h>

#include "platform/DetachedThread.h"
#include "platform/Event.h"
#include "platform/LocalTime.h"
#include "platform/TestChild.h"

#include <sys/resource.h>
#include <sys/stat.h>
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
// priority 10, with the system bus at sBus. The child's exit code is what
// it got: 0 the normal class, 100 + the priority of the real-time class, 1
// a mismatch of answer (pszGot is its start) and class, 3 a limit the
// machine does not let the test raise to (a container without the resource
// capability), a case then left unchecked.
struct TRealTimeCase
{
    bool bPrivileged;
    rlim_t uiLimit;
    int iExit;
    const char* pszGot;
};

int AskRealTimeInAChild(const TRealTimeCase& c, const std::string& sBus)
{
    CTestChild child([&c, &sBus] {
        const rlimit limit {c.uiLimit, c.uiLimit};
        if (setrlimit(RLIMIT_RTPRIO, &limit) != 0)
            return 3;
        if (!c.bPrivileged && setuid(65534) != 0)
            return 2;
        setenv("DBUS_SYSTEM_BUS_ADDRESS", sBus.c_str(), 1);
        std::string sGot;
        const bool bRaised = CThread::RaiseCurrentThreadToRealTime(10, sGot) == 0;
        int iPolicy = -1;
        sched_param param {};
        pthread_getschedparam(pthread_self(), &iPolicy, &param);
        iPolicy &= ~SCHED_RESET_ON_FORK;
        if (sGot.rfind(c.pszGot, 0) != 0 || bRaised != (iPolicy == SCHED_FIFO)) {
            std::fprintf(stderr, "got \"%s\"\n", sGot.c_str());
            return 1;
        }
        return bRaised ? 100 + param.sched_priority : 0;
    });
    if (!child.Go())
        return -1;
    return child.Wait();
}

TEST(Thread, RealTimeRequestTakesWhatTheLimitAllowsAndFallsBackWhenRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving up privileges needs root";
    const TRealTimeCase cases[] = {
        {true, 0, 110, "real-time priority 10"},
        {false, 20, 110, "real-time priority 10"},
        {false, 3, 103, "real-time priority 3"},
        // Without a system bus there is no rtkit to ask either.
        {false, 0, 0, "normal priority, real-time refused: Operation not permitted; rtkit: no system bus: "},
    };
    for (const auto& c : cases) {
        const int iExit = AskRealTimeInAChild(c, "unix:path=/nonexistent/zd-no-bus");
        if (iExit == 3) {
            std::printf("not checked here: a real-time limit of %u\n", static_cast<unsigned>(c.uiLimit));
            continue;
        }
        EXPECT_EQ(iExit, c.iExit) << c.bPrivileged << " " << c.uiLimit << " " << c.pszGot;
    }
}

// A system bus of the test's own (any user may connect).
class CTestSystemBus
{
public:
    CTestSystemBus()
    {
        char szFolder[] = "/tmp/zd-bus-XXXXXX";
        if (!mkdtemp(szFolder))
            return;
        m_sFolder = szFolder;
        chmod(szFolder, 0755);
        const std::string sConfig = m_sFolder + "/bus.conf";
        FILE* pConfig = std::fopen(sConfig.c_str(), "w");
        if (!pConfig)
            return;
        std::fprintf(pConfig,
            "<busconfig><type>system</type><listen>unix:path=%s/socket</listen><auth>EXTERNAL</auth>"
            "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
            "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n",
            m_sFolder.c_str());
        std::fclose(pConfig);
        // It prints its address once it listens, then its process id.
        m_pDaemon = popen(("dbus-daemon --nofork --print-address=1 --print-pid=1 --config-file=" + sConfig).c_str(), "r");
        char szLine[512] = {};
        if (!m_pDaemon || !std::fgets(szLine, sizeof szLine, m_pDaemon))
            return;
        m_sAddress = szLine;
        m_sAddress.erase(m_sAddress.find_last_not_of("\n") + 1);
        if (std::fgets(szLine, sizeof szLine, m_pDaemon))
            m_pid = static_cast<pid_t>(std::atoi(szLine));
    }
    ~CTestSystemBus()
    {
        if (m_pid > 0)
            kill(m_pid, SIGTERM);
        if (m_pDaemon)
            pclose(m_pDaemon);
        if (!m_sFolder.empty())
            std::system(("rm -rf " + m_sFolder).c_str());
    }
    CTestSystemBus(const CTestSystemBus&) = delete;
    CTestSystemBus& operator=(const CTestSystemBus&) = delete;

    const std::string& GetAddress() const { return m_sAddress; }

private:
    std::string m_sFolder;
    std::string m_sAddress;
    FILE* m_pDaemon = nullptr;
    pid_t m_pid = 0;
};

// rtkit as far as a client sees it, on the test's bus: it grants at most
// priority 7, and only to a thread whose process holds RLIMIT_RTTIME within
// 200 ms; it moves the thread itself (the test runs as root).
class CFakeRealtimeKit
{
public:
    static constexpr int kMaxPriority = 7;
    static constexpr int64_t kMaxRunUs = 200000;

    explicit CFakeRealtimeKit(const std::string& sAddress)
    {
        DBusError error;
        dbus_error_init(&error);
        m_pBus = dbus_connection_open_private(sAddress.c_str(), &error);
        if (!m_pBus || !dbus_bus_register(m_pBus, &error)
            || dbus_bus_request_name(m_pBus, "org.freedesktop.RealtimeKit1", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error)
                != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
            dbus_error_free(&error);
            return;
        }
        m_bServing = true;
        m_thread = std::thread([this] { Serve(); });
    }
    ~CFakeRealtimeKit()
    {
        m_bStop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_pBus) {
            dbus_connection_close(m_pBus);
            dbus_connection_unref(m_pBus);
        }
    }
    CFakeRealtimeKit(const CFakeRealtimeKit&) = delete;
    CFakeRealtimeKit& operator=(const CFakeRealtimeKit&) = delete;

    bool IsServing() const { return m_bServing; }

private:
    void Serve()
    {
        while (!m_bStop && dbus_connection_read_write(m_pBus, 100)) {
            while (DBusMessage* pCall = dbus_connection_pop_message(m_pBus)) {
                if (DBusMessage* pReply = Answer(pCall)) {
                    dbus_connection_send(m_pBus, pReply, nullptr);
                    dbus_message_unref(pReply);
                }
                dbus_message_unref(pCall);
            }
        }
    }
    // The thread's hard RLIMIT_RTTIME, as rtkit reads it; -1 for unlimited.
    static int64_t RealTimeHardLimitUs(pid_t iThread)
    {
        std::ifstream limits("/proc/" + std::to_string(iThread) + "/limits");
        std::string sLine;
        while (std::getline(limits, sLine)) {
            if (sLine.rfind("Max realtime timeout", 0) != 0)
                continue;
            std::istringstream fields(sLine.substr(std::strlen("Max realtime timeout")));
            std::string sSoft;
            std::string sHard;
            fields >> sSoft >> sHard;
            return sHard == "unlimited" ? -1 : std::stoll(sHard);
        }
        return -1;
    }
    static DBusMessage* Answer(DBusMessage* pCall)
    {
        if (dbus_message_is_method_call(pCall, "org.freedesktop.DBus.Properties", "Get")) {
            const char* pszInterface = nullptr;
            const char* pszName = nullptr;
            dbus_message_get_args(pCall, nullptr, DBUS_TYPE_STRING, &pszInterface, DBUS_TYPE_STRING, &pszName,
                DBUS_TYPE_INVALID);
            DBusMessage* pReply = dbus_message_new_method_return(pCall);
            DBusMessageIter reply;
            DBusMessageIter variant;
            dbus_message_iter_init_append(pReply, &reply);
            if (pszName && std::string(pszName) == "MaxRealtimePriority") {
                const dbus_int32_t i = kMaxPriority;
                dbus_message_iter_open_container(&reply, DBUS_TYPE_VARIANT, "i", &variant);
                dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &i);
            } else {
                const dbus_int64_t i = kMaxRunUs;
                dbus_message_iter_open_container(&reply, DBUS_TYPE_VARIANT, "x", &variant);
                dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT64, &i);
            }
            dbus_message_iter_close_container(&reply, &variant);
            return pReply;
        }
        if (!dbus_message_is_method_call(pCall, "org.freedesktop.RealtimeKit1", "MakeThreadRealtime"))
            return nullptr;
        dbus_uint64_t uiThread = 0;
        dbus_uint32_t uiPriority = 0;
        dbus_message_get_args(pCall, nullptr, DBUS_TYPE_UINT64, &uiThread, DBUS_TYPE_UINT32, &uiPriority,
            DBUS_TYPE_INVALID);
        const pid_t iThread = static_cast<pid_t>(uiThread);
        sched_param param {};
        param.sched_priority = static_cast<int>(uiPriority);
        const int64_t iHardLimit = RealTimeHardLimitUs(iThread);
        if (uiPriority > kMaxPriority || iHardLimit < 0 || iHardLimit > kMaxRunUs
            || sched_setscheduler(iThread, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) != 0)
            return dbus_message_new_error(pCall, DBUS_ERROR_ACCESS_DENIED, "refused");
        return dbus_message_new_method_return(pCall);
    }

    DBusConnection* m_pBus = nullptr;
    bool m_bServing = false;
    std::atomic<bool> m_bStop {false};
    std::thread m_thread;
};

// A desktop user with neither the capability nor a real-time limit gets
// the priority from rtkit, as high as rtkit grants, once the process's
// RLIMIT_RTTIME is within rtkit's maximum.
TEST(Thread, RealTimeRequestAsksRealtimeKitWhenTheLimitRefuses)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving up privileges needs root";
    if (std::system("command -v dbus-daemon >/dev/null") != 0)
        GTEST_SKIP() << "no dbus-daemon";
    const CTestSystemBus bus;
    ASSERT_FALSE(bus.GetAddress().empty()) << "the test's bus did not start";
    const CFakeRealtimeKit rtkit(bus.GetAddress());
    ASSERT_TRUE(rtkit.IsServing());
    const TRealTimeCase granted {false, 0, 100 + CFakeRealtimeKit::kMaxPriority, "real-time priority 7 through rtkit"};
    EXPECT_EQ(AskRealTimeInAChild(granted, bus.GetAddress()), granted.iExit);
}

// A desktop whose system bus has no rtkit: the request is refused at once
// and the thread runs on at normal priority.
TEST(Thread, RealTimeRequestFallsBackWhenTheBusHasNoRealtimeKit)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving up privileges needs root";
    if (std::system("command -v dbus-daemon >/dev/null") != 0)
        GTEST_SKIP() << "no dbus-daemon";
    const CTestSystemBus bus;
    ASSERT_FALSE(bus.GetAddress().empty()) << "the test's bus did not start";
    const TRealTimeCase refused {false, 0, 0,
        "normal priority, real-time refused: Operation not permitted; rtkit: The name org.freedesktop.RealtimeKit1 "
        "was not provided by any .service files"};
    EXPECT_EQ(AskRealTimeInAChild(refused, bus.GetAddress()), 0);
}

} // namespace
} // namespace Zeq::Platform
