/*
 * Checks what a thread gets when it asks for real-time priority as a plain desktop user, first
 * with no usable bus, then with a fake broker that grants the request. Each case runs in a child
 * process, since dropping root, cutting limits and remembering a dead bus all last for the life of
 * a process. The child reports through its exit code: 2 when its setup failed, 10 and up for the
 * check that failed, 0 when all held. The broker runs in the parent, which can then compare the
 * request it received with the outcome in the child.
 */
#include "platform/RealtimeKit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/TestChild.h"
#include "platform/TestFolder.h"
#include "platform/Thread.h"
#include "testing/rtkit/FakeRealtimeKit.h"

namespace Zeq::Platform {
namespace {

constexpr int kWaitMs = 20000;
constexpr const char* kRefused = "normal priority, real-time refused: Operation not permitted; rtkit: ";

// In a child: no real-time limit and no root, as a desktop user runs.
bool BecomeDesktopUser(const std::string& sBusAddress)
{
    // With a limit of 0 and no root the kernel refuses SCHED_FIFO with EPERM, which forces the
    // request through the broker.
    const rlimit none {0, 0};
    setenv("DBUS_SYSTEM_BUS_ADDRESS", sBusAddress.c_str(), 1);
    return setrlimit(RLIMIT_RTPRIO, &none) == 0 && setuid(65534) == 0;
}

// If the query fails, the policy stays -1, which matches no real-time class, and the answer is
// false.
bool IsRealTime(int& iPriority)
{
    int iPolicy = -1;
    sched_param param {};
    pthread_getschedparam(pthread_self(), &iPolicy, &param);
    iPriority = param.sched_priority;
    // The reset-on-fork flag can be or-ed into the policy, so it is masked out before the
    // comparison.
    return (iPolicy & ~SCHED_RESET_ON_FORK) == SCHED_FIFO;
}

// A socket that takes connections and never answers, in a folder anyone may use.
int ListenSilently(const std::string& sPath)
{
    // Non-blocking, so that CountConnections ends at an empty queue instead of hanging in accept.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    sPath.copy(address.sun_path, sizeof(address.sun_path) - 1);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0
        || listen(fd, 8) != 0)
        return -1;
    // Connecting to a socket file needs write permission, which the umask may have withheld from
    // the user the child becomes.
    chmod(sPath.c_str(), 0777);
    return fd;
}

// Connections complete in the kernel's queue without an accept, so they can be counted afterwards.
// Counting drains the queue.
int CountConnections(int fdListening)
{
    int iCount = 0;
    for (int fd = accept(fdListening, nullptr, nullptr); fd >= 0;
         fd = accept(fdListening, nullptr, nullptr)) {
        close(fd);
        ++iCount;
    }
    return iCount;
}

// Without a bus, or with one that never answers, the thread goes on at
// normal priority; the bus is tried once per process, not per thread.
TEST(RealtimeKit, WithoutAnAnsweringBusTheThreadRunsAtNormalPriorityAndTheBusIsTriedOnce)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving up privileges needs root";
    CTestFolder folder;
    // The child gives up root and must still be able to reach the socket inside the folder.
    chmod(folder.Path().c_str(), 0755);
    const struct
    {
        const char* pszCase;
        bool bListening;
        const char* pszFirst;
    } cases[] = {
        {"no-socket", false, "no system bus: "},
        {"silent-socket", true, "system bus: "},
    };
    for (const auto& c : cases) {
        const std::string sSocket = folder / c.pszCase;
        CTestChild child([&c, &sSocket] {
            // The socket is made while the child is still root: with mode 0755 the later user
            // could not create it in the folder.
            const int fdListening = c.bListening ? ListenSilently(sSocket) : -1;
            if ((c.bListening && fdListening < 0) || !BecomeDesktopUser("unix:path=" + sSocket))
                return 2;
            std::string sFirst;
            std::string sSecond;
            int iPriority = 0;
            if (CThread::RaiseCurrentThreadToRealTime(10, sFirst) != EPERM || IsRealTime(iPriority))
                return 10;
            // Compares the beginning only; the rest of the reason is left open.
            if (sFirst.rfind(std::string(kRefused) + c.pszFirst, 0) != 0)
                return 11;
            // The second reason must match in full: it comes from the remembered failure, not from
            // another attempt.
            if (CThread::RaiseCurrentThreadToRealTime(10, sSecond) != EPERM
                || sSecond != std::string(kRefused) + "not reachable")
                return 12;
            if (c.bListening && CountConnections(fdListening) != 1)
                return 13;
            return 0;
        });
        ASSERT_TRUE(child.Go());
        EXPECT_EQ(child.Wait(), 0) << c.pszCase;
    }
}

// The broker is asked for the calling thread at the priority wanted, lowered
// to its highest, after the process bound its real-time CPU time to the
// broker's limit (or kept a lower bound it had).
TEST(RealtimeKit, TheBrokerRaisesTheThreadWithinItsLimits)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving up privileges needs root";
    // Each case asks for priority 10 under a broker bound of 200000 microseconds. A highest
    // priority of 5 lowers it to 5, one of 20 leaves it at 10. Limits of 50000 and 100000 are
    // already below the bound and stay, while 300000 and unlimited both become 200000.
    const struct
    {
        int iMaxPriority;
        rlim_t uiSoftBefore;
        rlim_t uiHardBefore;
        int iGot;
        rlim_t uiSoftAfter;
        rlim_t uiHardAfter;
    } cases[] = {
        {5, RLIM_INFINITY, RLIM_INFINITY, 5, 200000, 200000},
        {20, 50000, 100000, 10, 50000, 100000},
        {20, 300000, RLIM_INFINITY, 10, 200000, 200000},
    };
    for (const auto& c : cases) {
        CTestFolder folder;
        // Made before the broker's thread starts.
        CTestChild child([&c, &folder] {
            // Set before root is given up, because an ordinary user may not raise a hard limit.
            const rlimit before {c.uiSoftBefore, c.uiHardBefore};
            if (setrlimit(RLIMIT_RTTIME, &before) != 0
                || !BecomeDesktopUser(Testing::CFakeRealtimeKit::AddressIn(folder.Path())))
                return 2;
            std::string sGot;
            int iPriority = 0;
            if (CThread::RaiseCurrentThreadToRealTime(10, sGot) != 0)
                return 10;
            if (sGot != "real-time priority " + std::to_string(c.iGot) + " from rtkit")
                return 11;
            if (!IsRealTime(iPriority) || iPriority != c.iGot)
                return 12;
            rlimit after {};
            getrlimit(RLIMIT_RTTIME, &after);
            return after.rlim_cur == c.uiSoftAfter && after.rlim_max == c.uiHardAfter ? 0 : 13;
        });
        Testing::CFakeRealtimeKit broker(folder.Path(), c.iMaxPriority, 200000);
        if (!broker.IsServing())
            GTEST_SKIP() << "dbus-daemon is missing or did not start";
        ASSERT_TRUE(child.Go());
        EXPECT_EQ(child.Wait(), 0) << c.iMaxPriority << " " << c.uiSoftBefore;
        const auto requests = broker.WaitForRequests(1, kWaitMs);
        ASSERT_EQ(requests.size(), 1u) << "the broker was not asked";
        // A process's main thread has the process id as its kernel thread id, so the child's pid
        // names the thread that asked.
        EXPECT_EQ(requests[0].uiThread, static_cast<uint64_t>(child.Pid()));
        EXPECT_EQ(requests[0].uiPriority, static_cast<uint32_t>(c.iGot));
        // The limit seen with the request is already the lowered one, which shows that the cut
        // came before the request.
        EXPECT_EQ(requests[0].iRealTimeLimit, static_cast<int64_t>(c.uiSoftAfter));
    }
}

} // namespace
} // namespace Zeq::Platform
