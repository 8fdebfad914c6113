#include "util/VersionServerCheck.h"

#include "framework/net/TestLoopback.h"
#include "util/FileVersion.h"
#include "util/HexText.h"
#include "util/Ping.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Zeq::Ng {
namespace {

// Answers every echo test with the value given at construction and sends nothing. The value is
// never written afterwards, so worker threads may call it at the same time without a lock.
class CFakePing : public IPing
{
public:
    explicit CFakePing(bool bAnswer)
        : m_bAnswer(bAnswer)
    {
    }
    bool Ping(const std::string&) override { return m_bAnswer; }

private:
    bool m_bAnswer;
};

enum class EReply {
    Silent, // reads the request and never answers
    Code, // answers the whole 8 bytes at once
    Split, // answers 4 bytes, the rest only after the client gave up
};

struct TPlan
{
    // Has no default, so a plan must name its reply; the code alone may be left out and is then 0.
    EReply eReply;
    int32_t iCode = 0;
};

// A loopback version server that treats its n-th connection by the n-th
// plan (the last plan for every later one) and keeps what it received.
class CVersionServerStandIn
{
public:
    explicit CVersionServerStandIn(std::vector<TPlan> plans)
        : m_plans(std::move(plans))
    {
        // The socket listens before the thread starts, so the port is known when the constructor
        // returns, and a client that connects before the first accept waits in the queue.
        uint16_t uiPort = 0;
        m_iListen = Net::Test::ListenLoopback(uiPort);
        m_iPort = uiPort;
        m_thread = std::thread([this] { Serve(); });
    }
    ~CVersionServerStandIn()
    {
        // The order matters: shutdown makes the blocked accept4 fail, which ends Serve and lets
        // the join return. The descriptor is closed only after that, so the thread cannot accept
        // on a number that has been given to another file. The join also means that m_silent can
        // be read without a lock.
        shutdown(m_iListen, SHUT_RDWR);
        m_thread.join();
        close(m_iListen);
        // Ends the workers still waiting for an answer.
        for (int iFd : m_silent)
            close(iFd);
    }

    int Port() const { return m_iPort; }
    std::vector<std::string> Received()
    {
        // Gives a copy, because the server thread may append to the list as soon as the lock is
        // released.
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_received;
    }
    // The client returns once it has sent; this thread may not have taken
    // the last request yet.
    std::vector<std::string> ReceivedAtLeast(size_t uiCount)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Gives up after ten seconds and returns what has come so far, so a missing connection
        // shows as a wrong count and not as a hanging test. A count of 0 is met at once.
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_received.size() >= uiCount; });
        return m_received;
    }

private:
    void Serve()
    {
        for (size_t uiIndex = 0;; ++uiIndex) {
            // Connections are served strictly one by one, so uiIndex is the number of the
            // connection, counted from 0.
            const int iFd = accept4(m_iListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (iFd < 0)
                return;
            // 198 bytes are the 4-byte length and the 194-byte request.
            const std::string sMessage = Net::Test::ReceiveExactly(iFd, 198);
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                // Kept before any reply goes out: a client that holds its reply can rely on the
                // request being in the list already.
                m_received.push_back(sMessage);
            }
            m_changed.notify_all();
            // The index stops at the last plan: with one plan, connections 0 and 1 both use plan
            // 0. The list must not be empty, since size() - 1 would then wrap around.
            const TPlan& plan = m_plans[std::min(uiIndex, m_plans.size() - 1)];
            const uint32_t uiCode = static_cast<uint32_t>(plan.iCode);
            // The code stands big-endian in the last four bytes, so 9 ends the reply with 00 00 00
            // 09. The first four bytes are non-zero, so a client that read its code from there
            // would not get the expected value.
            const uint8_t reply[8] = {0x11, 0x22, 0x33, 0x44, uint8_t(uiCode >> 24), uint8_t(uiCode >> 16),
                uint8_t(uiCode >> 8), uint8_t(uiCode)};
            if (plan.eReply == EReply::Silent) {
                // The socket stays open, because closing it would tell the client at once that no
                // answer comes; this way it has to wait out its time-out.
                m_silent.push_back(iFd);
                continue;
            }
            if (plan.eReply == EReply::Code) {
                send(iFd, reply, sizeof(reply), MSG_NOSIGNAL);
            } else {
                send(iFd, reply, 4, MSG_NOSIGNAL);
                char c;
                // Returns when the client has closed its end or the connection fails, so the
                // second half cannot join the first in one receive. MSG_NOSIGNAL keeps the late
                // send from ending the test program with SIGPIPE.
                while (recv(iFd, &c, 1, 0) > 0) { }
                send(iFd, reply + 4, 4, MSG_NOSIGNAL);
            }
            close(iFd);
        }
    }

    std::vector<TPlan> m_plans;
    int m_iListen = -1;
    int m_iPort = 0;
    // Started in the constructor's body, when the mutex, the condition variable and the lists
    // declared below it already exist.
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_received;
    // Used by the server thread alone until it is joined, then by the destructor.
    std::vector<int> m_silent;
};

struct TCheckCase
{
    const char* pszName;
    std::vector<TPlan> plans;
    bool bPingAnswers;
    int32_t iExpected;
    // How many attempts must reach the server; 0 means that the check ended before connecting.
    size_t uiExpectedConnections;
};

// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const TCheckCase& testCase, std::ostream* pStream)
{
    *pStream << testCase.pszName;
}

class VersionServerCheckTest : public testing::TestWithParam<TCheckCase>
{
};

// Long enough for an answering stand-in on a loaded machine; the silent
// cases wait it out once per server.
constexpr uint32_t kTimeoutMs = 1000;

TEST_P(VersionServerCheckTest, ResultAndAttempts)
{
    const TCheckCase& testCase = GetParam();
    CVersionServerStandIn server(testCase.plans);
    CFileVersion reader;
    // Both table entries are the same server, so the random choice of the first host does not
    // matter: the first attempt always meets plan 0 and the second plan 1. The empty version text
    // makes the request take the reader's version.
    const int32_t iResult = CheckVersionServer(reader, "text", "App", 7, "", {"127.0.0.1", "127.0.0.1"},
        server.Port(), kTimeoutMs, std::make_shared<CFakePing>(testCase.bPingAnswers));
    EXPECT_EQ(testCase.iExpected, iResult) << GetVersionCheckResultName(iResult);
    EXPECT_EQ(testCase.uiExpectedConnections, server.ReceivedAtLeast(testCase.uiExpectedConnections).size());
}

// Only a missing answer, code 1 and code 6 lead to the second attempt here, while code 2 ends the
// check after one connection. The result is that of the last attempt made: codes 6 and then 4 give
// 4.
INSTANTIATE_TEST_SUITE_P(Servers, VersionServerCheckTest,
    testing::Values(TCheckCase {"FirstSilentSecondOk", {{EReply::Silent}, {EReply::Code, 0}}, true, 0, 2},
        TCheckCase {"BothSilent", {{EReply::Silent}}, true, kVersionCheckNoLink, 2},
        TCheckCase {"ParameterErrorEndsCheck", {{EReply::Code, 2}, {EReply::Code, 0}}, true, 2, 1},
        TCheckCase {"UnknownErrorTriesOther", {{EReply::Code, 6}, {EReply::Code, 4}}, true, 4, 2},
        TCheckCase {"NoLinkAnswerTriesOther", {{EReply::Code, 1}, {EReply::Code, 9}}, true, 9, 2},
        TCheckCase {"ReplyInTwoPiecesIsNoReply", {{EReply::Split, 0}}, true, kVersionCheckNoLink, 2},
        TCheckCase {"NoEchoNoExchange", {{EReply::Code, 0}}, false, kVersionCheckNoLink, 0}),
    [](const testing::TestParamInfo<TCheckCase>& info) { return info.param.pszName; });

TEST(VersionServerCheck, RequestLayout)
{
    TVersionRequest request;
    // Filled with a non-zero byte first, so that any padding byte left unwritten would show up as
    // ee in the text below.
    request.fill(0xEE);
    FillVersionRequest(request, 2, "ABCDEFGHIJKLMNO", "Zeri Phone", "channel", 0x01020304, 5, 1, 23);
    std::string sHex;
    AppendHex(sHex, request.data(), request.size());
    // The fields start at byte 0 (request version), 2 (computer name), 52 (application), 152
    // (text), 184 (number), 188 (major), 190 (minor) and 192 (build). The build number 23 is the
    // closing 0017.
    EXPECT_EQ("00024142434445464748494a4b4c4d4e4f000000000000000000000000000000"
              "00000000000000000000000000000000000000005a6572692050686f6e650000"
              "0000000000000000000000000000000000000000000000000000000000000000"
              "0000000000000000000000000000000000000000000000000000000000000000"
              "0000000000000000000000000000000000000000000000006368616e6e656c00"
              "0000000000000000000000000000000000000000000000000102030400050001"
              "0017",
        sHex);
}

TEST(VersionServerCheck, LongTextsAreCutAndZeroTerminated)
{
    TVersionRequest request;
    // Each text is longer than its field of 50, 100 or 32 bytes, so one byte less is kept and the
    // last one must be the zero. The array is not initialised, so these zeros have to be written
    // by the function.
    FillVersionRequest(
        request, 2, std::string(60, 'c'), std::string(120, 'a'), std::string(40, 't'), 0, 0, 0, 0);
    EXPECT_EQ(std::string(49, 'c'), std::string(request.begin() + 2, request.begin() + 51));
    EXPECT_EQ(0, request[51]);
    EXPECT_EQ(std::string(99, 'a'), std::string(request.begin() + 52, request.begin() + 151));
    EXPECT_EQ(0, request[151]);
    EXPECT_EQ(std::string(31, 't'), std::string(request.begin() + 152, request.begin() + 183));
    EXPECT_EQ(0, request[183]);
}

TEST(VersionServerCheck, RequestGoesAfterItsLength)
{
    CVersionServerStandIn server({{EReply::Code, 0}});
    CFileVersion reader;
    TVersionRequest request;
    ASSERT_TRUE(BuildVersionRequest(reader, request, "App", "text", 7, ""));
    // Starts at a value the server does not send, so the 0 below must come from the reply.
    int32_t iResult = -1;
    ASSERT_TRUE(SendVersionRequest(request, "127.0.0.1", server.Port(), iResult));
    EXPECT_EQ(0, iResult);
    // No waiting is needed: the reply has arrived, and the server stores the request before it
    // answers.
    const std::vector<std::string> received = server.Received();
    ASSERT_EQ(1u, received.size());
    // The length 4 is given explicitly because the text begins with zero bytes. 0xc2 is 194, so
    // the prefix does not count its own four bytes.
    EXPECT_EQ(std::string("\0\0\0\xc2", 4) + std::string(request.begin(), request.end()), received[0]);
}

TEST(VersionServerCheck, RefusedConnectionLeavesResult)
{
    int iPort;
    {
        // Lives only in this block: its destructor closes the listening socket, which leaves a
        // port number where nobody listens.
        CVersionServerStandIn server({{EReply::Code, 0}});
        iPort = server.Port();
    }
    TVersionRequest request {};
    // A value that is no result code, to show that a failed exchange leaves the variable alone.
    int32_t iResult = 42;
    EXPECT_FALSE(SendVersionRequest(request, "127.0.0.1", iPort, iResult));
    EXPECT_EQ(42, iResult);
}

struct TBuildCase
{
    const char* pszApplication;
    const char* pszVersion;
    std::string sExpectedApplication;
    int iMajor, iMinor, iBuild;
};

// Covers the three sources: everything from the reader, everything given by the caller, and an
// unreadable version text that falls back to the reader while the given application name stays.
TEST(VersionServerCheck, BuildTakesNamesAndVersions)
{
    // The test program's version block: "Test Product", "5.1 Build 23".
    const TBuildCase cases[] = {
        {"", "", "Test Product", 5, 1, 23},
        {"Other", "7.2 Build 9", "Other", 7, 2, 9},
        {"Other", "not a version", "Other", 5, 1, 23},
    };
    for (const TBuildCase& testCase : cases) {
        SCOPED_TRACE(testCase.pszVersion);
        CFileVersion reader;
        TVersionRequest request;
        ASSERT_TRUE(
            BuildVersionRequest(reader, request, testCase.pszApplication, "t", 1, testCase.pszVersion));
        // The low byte of the big-endian request version.
        EXPECT_EQ(2, request[1]);
        std::string sComputer;
        ASSERT_TRUE(GetVersionRequestComputerName(sComputer));
        // Reads up to the terminating zero, so this also relies on the name field being
        // terminated.
        EXPECT_EQ(sComputer, std::string(reinterpret_cast<const char*>(&request[2])));
        EXPECT_EQ(testCase.sExpectedApplication, std::string(reinterpret_cast<const char*>(&request[52])));
        EXPECT_EQ(testCase.iMajor, request[188] << 8 | request[189]);
        EXPECT_EQ(testCase.iMinor, request[190] << 8 | request[191]);
        EXPECT_EQ(testCase.iBuild, request[192] << 8 | request[193]);
    }
}

TEST(VersionServerCheck, NoVersionNoRequest)
{
    CFileVersion reader("/nonexistent/program");
    TVersionRequest request;
    EXPECT_FALSE(BuildVersionRequest(reader, request, "App", "t", 1, ""));
    // UnknownError and not NoLink shows that the check stops at the missing version, before an
    // attempt on port 1 could fail.
    EXPECT_EQ(kVersionCheckUnknownError,
        CheckVersionServer(
            reader, "t", "App", 1, "", {"127.0.0.1", "127.0.0.1"}, 1, 10, std::make_shared<CFakePing>(true)));
}

TEST(VersionServerCheck, ResultNames)
{
    // Besides the codes 0 to 10, the values -1 and 11 test both sides just outside the table.
    const std::pair<int32_t, const char*> names[]
        = {{0, "OK"}, {1, "NOLINK"}, {2, "PARAMETERERROR"}, {3, "REQUIREDVERSION"}, {4, "WRONGVERSION"},
            {5, "UNKNOWNAPPLICATION"}, {6, "UNKNOWNERROR"}, {7, "GETSERVERERROR"}, {8, "GETHOSTERROR"},
            {9, "NEWERVERSION"}, {10, "UNKNOWN"}, {-1, "UNKNOWN"}, {11, "UNKNOWN"}};
    for (const auto& [iCode, pszName] : names)
        EXPECT_STREQ(pszName, GetVersionCheckResultName(iCode)) << iCode;
}

} // namespace
} // namespace Zeq::Ng
