/*
 * Tests the SNTP client and CUtcTime against a small UDP server on the loopback address, which
 * runs on its own thread and sends the answer a test has set. The system clock is replaced by
 * g_i64WallMs and the monotonic clock by a test tick source, so the expected times are exact. Only
 * the waits for fetch threads use real time.
 */
#include "vtp/UtcTime.h"

#include "platform/Files.h"
#include "platform/TestThreads.h"
#include "platform/TickSource.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace Zav::Os {
namespace {

using sntp::TNtpTimestamp;

// Global because FakeWallClock is a plain function without state of its own, and atomic because a
// fetch thread may read it while the test runs.
std::atomic<int64_t> g_i64WallMs {0};
int64_t FakeWallClock()
{
    return g_i64WallMs.load();
}

// An SNTP server on 127.0.0.1 whose answers the test shapes.
class CFakeSntpServer
{
public:
    // The tests fill this by position, as in {0x24, 2, 48, true, false, time}, so the order of the
    // fields matters.
    struct TAnswer
    {
        uint8_t btFirst = 0x24; // leap 0, version 4, mode 4
        uint8_t btStratum = 2;
        size_t uiLength = 48;
        bool bEcho = true;
        bool bSilent = false;
        TNtpTimestamp transmit;
    };

    CFakeSntpServer()
        : m_socket(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        socklen_t uiLength = sizeof(address);
        // The address was bound with port 0, which lets the system choose a free one; this reads
        // back which it was.
        getsockname(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), &uiLength);
        m_uiPort = ntohs(address.sin_port);
        // Started last, when the socket is bound and the port is known.
        m_thread = std::thread([this] { Run(); });
    }
    ~CFakeSntpServer()
    {
        // The loop polls for at most 20 ms at a time, so it soon sees the flag. The join has to
        // come before the members are destroyed, since the thread uses the socket and the lock.
        m_bStop = true;
        m_thread.join();
    }

    std::string Address() const { return "127.0.0.1:" + std::to_string(m_uiPort); }
    void SetAnswer(const TAnswer& answer)
    {
        std::lock_guard lock(m_lock);
        m_answer = answer;
    }
    int Requests() const { return m_iRequests.load(); }

private:
    void Run()
    {
        while (!m_bStop) {
            pollfd wait {m_socket.Get(), POLLIN, 0};
            if (poll(&wait, 1, 20) <= 0) {
                continue;
            }
            uint8_t request[68] = {};
            sockaddr_in from {};
            socklen_t uiFrom = sizeof(from);
            const ssize_t iRead
                = recvfrom(m_socket.Get(), request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&from), &uiFrom);
            // The buffer is longer than a request, so one that is too long is seen as such and not
            // cut down to a valid 48 bytes.
            if (iRead != 48) {
                continue;
            }
            // Counted before the silent check, so a request that gets no reply counts as well.
            ++m_iRequests;
            TAnswer answer;
            {
                std::lock_guard lock(m_lock);
                answer = m_answer;
            }
            if (answer.bSilent) {
                continue;
            }
            uint8_t reply[128] = {};
            reply[0] = answer.btFirst;
            reply[1] = answer.btStratum;
            if (answer.bEcho) {
                // Bytes 40 to 47 of a request hold the client's transmit time. A proper server
                // returns them as the originate time in bytes 24 to 31, by which the client ties
                // the reply to its request.
                std::copy(request + 40, request + 48, reply + 24);
            }
            for (int i = 0; i < 4; ++i) {
                // Highest byte first: the shift goes 24, 16, 8, 0.
                reply[40 + i] = static_cast<uint8_t>(answer.transmit.uiSeconds >> (24 - 8 * i));
                reply[44 + i] = static_cast<uint8_t>(answer.transmit.uiFraction >> (24 - 8 * i));
            }
            // uiLength may be at most 128, the size of reply. Whatever was not filled in above
            // goes out as zero.
            sendto(m_socket.Get(), reply, answer.uiLength, 0, reinterpret_cast<sockaddr*>(&from), uiFrom);
        }
    }

    Zeq::Platform::CFileDescriptor m_socket;
    uint16_t m_uiPort = 0;
    std::mutex m_lock;
    TAnswer m_answer;
    std::atomic<int> m_iRequests {0};
    std::atomic<bool> m_bStop {false};
    std::thread m_thread;
};

TEST(Sntp, TimestampVectors)
{
    // NTP counts from 1900, which is 2208988800 seconds before 1970, and its fraction is in units
    // of 2^-32 second, so 500 ms is 0x80000000. -500 ms becomes the second before plus a half. In
    // the last case 2085978496 + 2208988800 is exactly 2^32, which leaves 0.
    const struct {
        int64_t i64Ms;
        TNtpTimestamp ntp;
    } cases[] = {
        {0, {2208988800u, 0}},
        {500, {2208988800u, 0x80000000u}},
        {250, {2208988800u, 0x40000000u}},
        {-500, {2208988799u, 0x80000000u}},
        {1700000000000, {3908988800u, 0}},
        // 2036-02-07 06:28:16 UTC: the seconds wrap.
        {2085978496000, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sntp::NtpFromUnixMilliseconds(c.i64Ms), c.ntp) << c.i64Ms;
    }
    int64_t i64Ms = -1;
    ASSERT_TRUE(sntp::UnixMillisecondsFromNtp({2208988800u, 0x80000000u}, i64Ms));
    EXPECT_EQ(i64Ms, 500);
    // The largest fraction is just short of a full second and is rounded to 1000 ms, so the result
    // is the next second.
    ASSERT_TRUE(sntp::UnixMillisecondsFromNtp({3908988800u, 0xFFFFFFFFu}, i64Ms));
    EXPECT_EQ(i64Ms, 1700000001000);
    // One second before 1970 is refused, and so is {0, 0}, although the conversion the other way
    // yields it for 2036.
    EXPECT_FALSE(sntp::UnixMillisecondsFromNtp({2208988799u, 0}, i64Ms));
    EXPECT_FALSE(sntp::UnixMillisecondsFromNtp({0, 0}, i64Ms));
}

TEST(Sntp, OnlyAProperAnswerCounts)
{
    CFakeSntpServer server;
    g_i64WallMs = 1700000000000;
    // This is 1700000100.5 in Unix seconds, 100.5 s ahead of the fake wall clock, so the server's
    // time cannot be mistaken for the client's own.
    const TNtpTimestamp time {3908988900u, 0x80000000u};
    // The first byte holds leap (2 bits), version (3) and mode (3). 0x1C is 00 011 100, version 3
    // and mode 4; 0x23 ends in 011, the client's mode 3; 0x64 starts with 01, leap 1; 0xE4 starts
    // with 11, the mark of an unsynchronised clock.
    const struct {
        const char* pszWhat;
        CFakeSntpServer::TAnswer answer;
        bool bAccepted;
    } cases[] = {
        {"version 4", {0x24, 2, 48, true, false, time}, true},
        {"version 3, stratum 15, 68 bytes", {0x1C, 15, 68, true, false, time}, true},
        {"128 bytes, more than the client reads", {0x24, 2, 128, true, false, time}, true},
        {"leap second pending", {0x64, 1, 48, true, false, time}, true},
        {"client mode", {0x23, 2, 48, true, false, time}, false},
        {"version 2", {0x14, 2, 48, true, false, time}, false},
        {"version 5", {0x2C, 2, 48, true, false, time}, false},
        {"stratum 0", {0x24, 0, 48, true, false, time}, false},
        {"stratum 16", {0x24, 16, 48, true, false, time}, false},
        {"unsynchronised", {0xE4, 2, 48, true, false, time}, false},
        {"47 bytes", {0x24, 2, 47, true, false, time}, false},
        {"not echoed", {0x24, 2, 48, false, false, time}, false},
        {"zeroed", {0x00, 0, 48, false, false, {}}, false},
        {"silent", {0x24, 2, 48, true, true, time}, false},
    };
    for (const auto& c : cases) {
        server.SetAnswer(c.answer);
        // Only the silent case has to run into its time-out, so it gets 50 ms; the others get 10
        // s, so that a slow machine does not turn an accepted answer into a failure.
        const sntp::CSNTPClient client(c.answer.bSilent ? 50 : 10000, &FakeWallClock);
        sntp::TNtpServerResult result;
        std::string sError;
        EXPECT_EQ(client.GetServerTime(server.Address(), result, sError), c.bAccepted) << c.pszWhat << ": " << sError;
        if (c.bAccepted) {
            EXPECT_EQ(result.transmit, time);
            EXPECT_EQ(result.originate, sntp::NtpFromUnixMilliseconds(1700000000000));
            EXPECT_EQ(result.iStratum, c.answer.btStratum);
        }
    }
    const sntp::CSNTPClient client(10000, &FakeWallClock);
    sntp::TNtpServerResult result;
    std::string sError;
    EXPECT_FALSE(client.GetServerTime("127.0.0.1:0", result, sError));
    EXPECT_FALSE(client.GetServerTime("127.0.0.1:x", result, sError));
}

class UtcTimeTest : public ::testing::Test
{
protected:
    UtcTimeTest() { g_i64WallMs = 1600000000123; }

    Zeq::Platform::CTestTickSource ticks {1000};
    Zeq::Platform::CScopedTickSource installed {ticks};
    CFakeSntpServer server;
    // Declared last and so destroyed first: its destructor joins a fetch that may still use the
    // server and the tick source. The server list is empty until a test sets one.
    CUtcTime utc {{}, &FakeWallClock};
};

TEST_F(UtcTimeTest, FollowsTheSystemClockUntilAFetchAndTheTickAfterIt)
{
    EXPECT_FALSE(utc.IsInternetTimeValid());
    EXPECT_EQ(utc.GetUtcTime(), 1600000000u);
    // The 999 ms are cut off, so the result is 1600000100 and not 1600000101.
    g_i64WallMs = 1600000100999;
    EXPECT_EQ(utc.GetUtcTime(), 1600000100u);

    server.SetAnswer({0x24, 2, 48, true, false, sntp::NtpFromUnixMilliseconds(1700000000400)});
    ASSERT_TRUE(utc.FetchFrom(server.Address()));
    EXPECT_TRUE(utc.IsInternetTimeValid());
    EXPECT_EQ(utc.GetUtcTime(), 1700000000u);
    // After a fetch the wall clock no longer matters, even when it jumps back to 1970.
    g_i64WallMs = 1;
    EXPECT_EQ(utc.GetUtcTime(), 1700000000u);
    // The fetched time ended in 400 ms, so 600 more reach the next full second; the 5000 below
    // then make it 1700000006.
    ticks.Advance(600);
    EXPECT_EQ(utc.GetUtcTime(), 1700000001u);
    ticks.Advance(5000);
    EXPECT_EQ(utc.GetUtcTime(), 1700000006u);
}

TEST_F(UtcTimeTest, AnAnswerBefore1970IsIgnored)
{
    // 1000 seconds after 1900 lies before 1970, so the time is refused and the wall clock stays in
    // use.
    server.SetAnswer({0x24, 2, 48, true, false, {1000, 0}});
    EXPECT_FALSE(utc.FetchFrom(server.Address()));
    EXPECT_FALSE(utc.IsInternetTimeValid());
    EXPECT_EQ(utc.GetUtcTime(), 1600000000u);
}

TEST_F(UtcTimeTest, HoldersPauseFetching)
{
    EXPECT_EQ(utc.SuspendInternetTime(), 1);
    EXPECT_EQ(utc.SuspendInternetTime(), 2);
    EXPECT_TRUE(utc.IsSuspended());
    EXPECT_EQ(utc.ResumeInternetTime(), 1);
    EXPECT_TRUE(utc.IsSuspended());
    EXPECT_EQ(utc.ResumeInternetTime(), 0);
    EXPECT_FALSE(utc.IsSuspended());
    // One Resume more than there were holders leaves the count at 0.
    EXPECT_EQ(utc.ResumeInternetTime(), 0);
    EXPECT_FALSE(utc.IsSuspended());
}

// True once no fetch thread runs, within 10 s.
bool WaitUntilNoFetchThread()
{
    for (int i = 0; i < 1000 && Zeq::Platform::CountThreadsNamed("Vtp utc time") != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Counted once more, so a thread that ended during the last sleep is not reported as running.
    return Zeq::Platform::CountThreadsNamed("Vtp utc time") == 0;
}

TEST_F(UtcTimeTest, AFetchRunsAtOnceAndAtEachRoundOnAThreadThatEndsWithIt)
{
    server.SetAnswer({0x24, 2, 48, true, false, sntp::NtpFromUnixMilliseconds(1700000000000)});
    utc.SetServers({server.Address()});
    // Suspended beforehand to show that Start lifts it; otherwise FetchOnce would skip the server.
    utc.SuspendInternetTime();
    std::string sError;
    ASSERT_TRUE(utc.Start(sError)) << sError;
    EXPECT_FALSE(utc.IsSuspended());
    for (int i = 0; i < 1000 && !utc.IsInternetTimeValid(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(utc.IsInternetTimeValid());
    // Exact even after a slow fetch, because the tick source stands still unless a test advances
    // it.
    EXPECT_EQ(utc.GetUtcTime(), 1700000000u);
    // This wait is also needed for the next round: the time becomes valid shortly before the fetch
    // is marked as ended, and until then OnFetchDue would start nothing.
    EXPECT_TRUE(WaitUntilNoFetchThread()) << "the fetch thread idles after its fetch";
    EXPECT_EQ(server.Requests(), 1);

    // The next round fetches again, on a new thread that ends as well.
    server.SetAnswer({0x24, 2, 48, true, false, sntp::NtpFromUnixMilliseconds(1700000600000)});
    // Called directly in place of waiting ten minutes for the timer.
    utc.OnFetchDue();
    for (int i = 0; i < 1000 && utc.GetUtcTime() < 1700000600u; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(utc.GetUtcTime(), 1700000600u);
    EXPECT_TRUE(WaitUntilNoFetchThread()) << "the second fetch's thread idles after it";
    utc.Stop();
    EXPECT_EQ(server.Requests(), 2);
}

TEST_F(UtcTimeTest, AfterAStopNoRoundFetches)
{
    server.SetAnswer({0x24, 2, 48, true, false, sntp::NtpFromUnixMilliseconds(1700000000000)});
    utc.SetServers({server.Address()});
    std::string sError;
    ASSERT_TRUE(utc.Start(sError)) << sError;
    // Stop joins the first fetch, so its request has been counted by now.
    utc.Stop();
    // The stop mark is still set, so StartFetch returns before it starts a thread, and the count
    // stays at 1.
    utc.OnFetchDue();
    utc.Stop();
    EXPECT_EQ(server.Requests(), 1);
}

} // namespace
} // namespace Zav::Os
