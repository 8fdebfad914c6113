/*
 * Tests the datagram's bytes, the port test and the rate test. Most cases run on one thread with a
 * fake connector and fake timers that record what is sent, closed and armed, while the test plays
 * the proxy by calling OnData and lets time run out by calling OnTimer. The last case runs both
 * contexts against an echo server with the Os timers and connector. Its results can come from
 * other threads, which is why CResults has a lock and a wait.
 */
#include "vtp/UdpRateTestContext.h"
#include "vtp/UdpTestContext.h"
#include "vtp/UdpTestDatagram.h"

#include "framework/core/FrameworkLock.h"
#include "platform/TestBytes.h"
#include "testing/service/FakeUdpEcho.h"
#include "vtp/ApplicationTimers.h"
#include "vtp/TestConfiguration.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace Zav {
namespace {

using Zeq::Platform::Testing::Bytes;
using Zeq::Platform::Testing::Hex;

// Records the armed timers by id and never fires them. Arming an id again overwrites its interval,
// and the listener is ignored, so two contexts that use the same id would share one entry.
class CUdpTestsFakeTimers : public IOs_ApplicationTimers
{
public:
    void SetTimer(int iTimerId, unsigned uiIntervalMs, IApplicationTimers*) override { armed[iTimerId] = uiIntervalMs; }
    void KillTimer(int iTimerId, IApplicationTimers*) override { armed.erase(iTimerId); }
    std::map<int, unsigned> armed;
};

// One SendTo call as the fake connector saw it, with the payload already decoded.
struct TSent
{
    int iHandle;
    std::string sAddress;
    int iPort;
    TUdpTestDatagram datagram;
};

// Each Open succeeds and reports OnOpened before it returns, so the context is tested in the state
// where its record is not in the table yet. Handles count up from 1 and are not reused, so closed
// can hold those of several attempts.
class CFakeUdpConnector : public IOs_UdpConnector
{
public:
    bool Open(void* pUserValue, int* piHandle, std::string*, IUdpConnector* pListener, uint32_t, int) override
    {
        *piHandle = ++iLastHandle;
        pListener->OnOpened(*piHandle, pUserValue);
        return true;
    }
    bool SendTo(int iHandle, const std::string& sAddress, int iPort, const void* pData, int iLength,
        std::string*) override
    {
        TSent sent {iHandle, sAddress, iPort, {}};
        EXPECT_EQ(iLength, 23);
        EXPECT_TRUE(sent.datagram.Decode(static_cast<const uint8_t*>(pData), static_cast<size_t>(iLength)));
        sends.push_back(sent);
        return true;
    }
    void Close(int iHandle) override { closed.insert(iHandle); }
    int iLastHandle = 0;
    std::vector<TSent> sends;
    std::set<int> closed;
};

// Turns each result into one line of text, so that a test can compare the kind, the numbers and
// the order of the results together.
class CResults : public IUdpPortTest, public IUdpRateTest
{
public:
    void UdpPortTestFailed(const std::string& sReason) override { Add("port failed " + sReason); }
    void UdpPortTestSuccess(int iPort) override { Add("port " + std::to_string(iPort)); }
    void UdpRateTestFailed(const std::string& sReason) override { Add("rate failed " + sReason); }
    void UdpRateTestSuccess(int iSent, int iLost, int iOutOfSequence, int iAverage) override
    {
        Add("rate " + std::to_string(iSent) + " " + std::to_string(iLost) + " " + std::to_string(iOutOfSequence)
            + " " + std::to_string(iAverage));
    }
    // Counts all lines since the object was made, not just new ones: the second result is awaited
    // with 2. False after 20 seconds.
    bool WaitFor(size_t uiCount)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return lines.size() >= uiCount; });
    }
    // Returns a copy, so the caller can read it while further results are added.
    std::vector<std::string> Lines()
    {
        std::lock_guard lock(m_lock);
        return lines;
    }

private:
    void Add(const std::string& sLine)
    {
        std::lock_guard lock(m_lock);
        lines.push_back(sLine);
        m_changed.notify_all();
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> lines;
};

TEST(UdpTestDatagram, ByteForByte)
{
    TUdpTestDatagram datagram;
    datagram.btType = 2;
    datagram.btSequence = 7;
    datagram.uiSendTime = 0x01020304;
    datagram.uiPort = 443;
    const auto bytes = datagram.Encode();
    // 443 is 0x01BB, so the port's four big-endian bytes are 00 00 01 BB. The 00 after the type is
    // the attempt, left at its default.
    EXPECT_EQ(Hex(bytes.data(), bytes.size()),
        Hex(Bytes("71 6F 72 76 71 6F 72 76 71 6F 72 76 | 02 00 07 | 01 02 03 04 | 00 00 01 BB")));

    TUdpTestDatagram decoded;
    // 24 bytes are accepted and 22 refused, one byte on either side of the exact size.
    auto longer = Bytes(Hex(bytes.data(), bytes.size()) + " FF");
    ASSERT_TRUE(decoded.Decode(longer.data(), longer.size()));
    EXPECT_EQ(decoded.btSequence, 7);
    EXPECT_EQ(decoded.uiPort, 443u);
    EXPECT_FALSE(decoded.Decode(bytes.data(), 22));
    auto bad = longer;
    bad[0] = 'Q';
    EXPECT_FALSE(decoded.Decode(bad.data(), bad.size()));
    bad = longer;
    bad[12] = 3;
    EXPECT_FALSE(decoded.Decode(bad.data(), bad.size()));
}

class UdpPortTestTest : public ::testing::Test
{
protected:
    void SetUp()
    {
        test.Configure(&clock, &timers, &connector);
        test.SetListener(&results);
    }
    // Plays the proxy's echo of a sent datagram, with another type or sender port on request; a
    // negative iFromPort keeps the port it was sent to. The user value can be null because OnData
    // finds its record by the handle.
    void Answer(const TSent& sent, uint8_t btType, int iFromPort = -1)
    {
        TUdpTestDatagram answer = sent.datagram;
        answer.btType = btType;
        const auto bytes = answer.Encode();
        test.OnData(sent.iHandle, nullptr, sent.sAddress, iFromPort < 0 ? sent.iPort : iFromPort, bytes.data(), 23);
    }

    Testing::CTestConfiguration clock;
    CUdpTestsFakeTimers timers;
    CFakeUdpConnector connector;
    CResults results;
    // Declared last and so destroyed first: its destructor calls Stop, which may still use the
    // timers and the connector above.
    CUdpTestContext test;
};

TEST_F(UdpPortTestTest, TenSocketsTryEveryPortOnceStartingWith443)
{
    test.Start("127.0.0.2", true);
    ASSERT_EQ(connector.sends.size(), 10u);
    EXPECT_EQ(connector.sends[0].iPort, 443);
    std::set<int> ports;
    for (const TSent& sent : connector.sends) {
        ports.insert(sent.iPort);
        EXPECT_EQ(sent.datagram.uiPort, static_cast<uint32_t>(sent.iPort));
        EXPECT_EQ(sent.datagram.btType, 1);
        EXPECT_EQ(sent.datagram.btAttempt, 0);
        EXPECT_EQ(sent.sAddress, "127.0.0.2");
    }
    EXPECT_EQ(ports, (std::set<int> {995, 443, 143, 110, 389, 201, 636, 52, 37, 22}));
    EXPECT_EQ(timers.armed.at(0), 1000u);

    Answer(connector.sends[3], 2); // a rate answer does not end it
    Answer(connector.sends[4], 1, 9999); // nor one from another port
    EXPECT_TRUE(results.Lines().empty());
    Answer(connector.sends[5], 1);
    // The answer before this one stopped the test and emptied its table, so this handle is no
    // longer found and no second line appears.
    Answer(connector.sends[6], 1);
    EXPECT_EQ(results.Lines(), std::vector<std::string> {"port " + std::to_string(connector.sends[5].iPort)});
    EXPECT_EQ(test.GetResultPort(), connector.sends[5].iPort);
    EXPECT_EQ(connector.closed.size(), 10u);
    EXPECT_TRUE(timers.armed.empty());
}

TEST_F(UdpPortTestTest, ASecondAttemptAfterTheTimer)
{
    test.Start("127.0.0.2", true);
    test.OnTimer(0);
    EXPECT_EQ(results.Lines(), std::vector<std::string> {"port failed Test Timer Fired"});
    test.Start("127.0.0.2", false);
    EXPECT_EQ(test.GetAttempts(), 2);
    ASSERT_EQ(connector.sends.size(), 20u);
    // Ten sockets move the port index through a full round back to 0, so the second attempt also
    // begins with entry 1, 443.
    EXPECT_EQ(connector.sends[10].iPort, 443);
    EXPECT_EQ(connector.sends[10].datagram.btAttempt, 1);
    // A first attempt sets the count back to 0 before raising it, hence 1 and not 3.
    test.Start("127.0.0.2", true);
    EXPECT_EQ(test.GetAttempts(), 1);
}

class UdpRateTestTest : public UdpPortTestTest
{
protected:
    // The base SetUp is not called, so the inherited port test has no timers or connector. That is
    // harmless at its end, since Stop uses them only with an active timer or an open socket.
    void SetUp() override
    {
        rate.Configure(&clock, &timers, &connector);
        rate.SetListener(&results);
    }
    // Sends the whole burst through the pacing timer.
    void SendBurst()
    {
        ASSERT_TRUE(rate.Start("127.0.0.2", 443));
        // Each turn takes pacing timer 1 out of the map before firing it, so the loop goes on only
        // if OnTimer armed it again, and ends once the context has nothing left to pace.
        while (timers.armed.count(1) != 0) {
            timers.armed.erase(1);
            clock.uiMilliseconds += 20;
            rate.OnTimer(1);
        }
        // Counts everything in sends, so a test that sends a second burst has to clear the list
        // first. A failed assertion leaves only this method; the calling test goes on.
        ASSERT_EQ(connector.sends.size(), 20u);
    }
    // The sequence number doubles as the index into sends, which holds only while the list
    // contains a single burst in the order sent. The answer arrives on the handle opened last.
    void AnswerRate(uint8_t btSequence, const std::string& sFrom = "127.0.0.2")
    {
        TUdpTestDatagram answer = connector.sends.at(btSequence).datagram;
        const auto bytes = answer.Encode();
        rate.OnData(connector.iLastHandle, nullptr, sFrom, 443, bytes.data(), 23);
    }

    CUdpRateTestContext rate;
};

TEST_F(UdpRateTestTest, ABurstOfTwentyAtTwentyMilliseconds)
{
    SendBurst();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(connector.sends[static_cast<size_t>(i)].datagram.btSequence, i);
        EXPECT_EQ(connector.sends[static_cast<size_t>(i)].datagram.btType, 2);
    }
    // The run timer, id 0, is still armed when the pacing timer has finished.
    EXPECT_EQ(timers.armed.at(0), 5000u);
}

TEST_F(UdpRateTestTest, OutOfSequenceAnswersAndTheRunTimer)
{
    // A result line gives sent, lost, out of sequence and average round trip. In the first case 4
    // of 20 are answered, so 16 are lost, and 1 after 2 is the one answer out of sequence. In the
    // second the repeated 1 counts once, which leaves 18 lost. Without answers the average is 0.
    const struct {
        std::vector<uint8_t> answers;
        const char* pszResult;
    } cases[] = {
        {{0, 2, 1, 3}, "rate 20 16 1 30"},
        {{0, 1, 1}, "rate 20 18 0 30"}, // a repeat is not a second answer
        {{}, "rate 20 20 0 0"},
    };
    for (const auto& c : cases) {
        // SendBurst expects exactly 20 entries and AnswerRate indexes from the first, so the
        // previous case's datagrams have to go.
        connector.sends.clear();
        SendBurst();
        // Every answer comes 30 ms after its datagram left.
        for (const uint8_t btSequence : c.answers) {
            // The clock is set from the datagram's own send time, so it goes back when 1 is
            // answered after 2, and each round trip stays 30 ms.
            clock.uiMilliseconds = connector.sends.at(btSequence).datagram.uiSendTime + 30u;
            AnswerRate(btSequence);
        }
        AnswerRate(5, "127.0.0.66"); // not from the proxy
        rate.OnTimer(0);
        ASSERT_FALSE(results.Lines().empty());
        EXPECT_EQ(results.Lines().back(), c.pszResult);
    }
}

TEST_F(UdpRateTestTest, ForgedAnswersNeitherOverflowNorMakeTheLossNegative)
{
    // The far end echoes the send time and the sequence number: it can claim
    // any round trip, repeat an answer, or answer a datagram not yet sent.
    const uint32_t uiNow = 100000;
    // uiNow - 0x7FFFFFFF wraps round and claims a round trip of 2147483647 ms, which the expected
    // average holds at 5000. Three echoes of sequence 0 count once: 1 sent, 0 lost, 40 ms.
    // Sequences 7 and 19 have not been sent yet and 200 lies beyond the burst of twenty, so in the
    // last case the one datagram stays lost.
    const struct {
        std::vector<std::pair<uint8_t, uint32_t>> answers; // sequence, echoed send time
        const char* pszResult;
    } cases[] = {
        {{{0, uiNow + 1u}, {0, uiNow - 0x7FFFFFFFu}}, "rate 1 0 0 5000"},
        {{{0, uiNow - 0x7FFFFFFFu}}, "rate 1 0 0 5000"},
        {{{0, uiNow - 40u}, {0, uiNow - 40u}, {0, uiNow - 40u}}, "rate 1 0 0 40"},
        {{{7, uiNow - 40u}, {19, uiNow - 40u}, {200, uiNow - 40u}}, "rate 1 1 0 0"},
    };
    for (const auto& c : cases) {
        clock.uiMilliseconds = uiNow;
        ASSERT_TRUE(rate.Start("127.0.0.2", 443)); // one datagram is out, the pacing timer holds the rest
        for (const auto& [btSequence, uiSendTime] : c.answers) {
            // back() is this case's datagram, since sends still holds those of the cases before.
            TUdpTestDatagram answer = connector.sends.back().datagram;
            answer.btSequence = btSequence;
            answer.uiSendTime = uiSendTime;
            const auto bytes = answer.Encode();
            rate.OnData(connector.iLastHandle, nullptr, "127.0.0.2", 443, bytes.data(), 23);
        }
        rate.OnTimer(0);
        ASSERT_FALSE(results.Lines().empty());
        EXPECT_EQ(results.Lines().back(), c.pszResult);
    }
}

TEST_F(UdpRateTestTest, TwentyAnswersFinishAtOnceAndAFailedSocketFails)
{
    SendBurst();
    for (uint8_t i = 0; i < 20; ++i) {
        // The even numbers come from a wrong address, so only the ten odd ones count and the run
        // is not finished yet.
        AnswerRate(i, i % 2 == 0 ? "127.0.0.66" : "127.0.0.2");
    }
    EXPECT_TRUE(results.Lines().empty());
    for (uint8_t i = 0; i < 20; ++i) {
        AnswerRate(i);
    }
    ASSERT_EQ(results.Lines().size(), 1u);
    // The second pass adds the ten even numbers, 0 to 18, all after 19 has been seen, which makes
    // 10 out of sequence; the odd ones are repeats. Only the start of the line is compared, as the
    // average depends on the pacing.
    EXPECT_EQ(results.Lines()[0].rfind("rate 20 0 10 ", 0), 0u) << results.Lines()[0];
    EXPECT_TRUE(timers.armed.empty());

    ASSERT_TRUE(rate.Start("127.0.0.2", 443));
    rate.OnClosed(connector.iLastHandle, nullptr, 10049, "cannot bind");
    EXPECT_EQ(results.Lines().back(), "rate failed UdpDown from UdpConnector while test running, reason:[cannot bind]");
}

TEST(UdpTests, AgainstTheStandInsEcho)
{
    Zeq::Testing::CFakeUdpEcho echo;
    std::string sError;
    // The ports are read back from the echo once it runs. This avoids kDefaultPorts, which all lie
    // below 1024, where binding often needs extra rights.
    ASSERT_TRUE(echo.Start("127.0.0.2", std::vector<uint16_t>(10, 0), sError)) << sError;
    const std::vector<uint16_t> echoPorts = echo.GetPorts();
    std::array<int, CUdpTestContext::kSockets> ports {};
    std::copy(echoPorts.begin(), echoPorts.end(), ports.begin());

    Zeq::Platform::CRecursiveMutex& mutex = Zeq::Ng::Synchronization::CSynchronization::GetMutex();
    Os::CApplicationTimers timers;
    ASSERT_TRUE(timers.Start(mutex));
    Os::CUdpConnector connector;
    connector.SetMutex(mutex);
    Testing::CTestConfiguration clock;
    CResults results;
    // Both contexts are declared after the timers, the connector and the results, so they are
    // destroyed before the objects they point to.
    CUdpTestContext portTest;
    portTest.Configure(&clock, &timers, &connector);
    portTest.SetPorts(ports);
    portTest.SetListener(&results);
    CUdpRateTestContext rateTest;
    rateTest.Configure(&clock, &timers, &connector);
    rateTest.SetListener(&results);
    {
        // Start has to run under the framework lock. The guard ends before WaitFor, because the
        // callbacks that bring the result need the same mutex and could not run while this thread
        // waited with it.
        const Zeq::Platform::CRecursiveMutexGuard guard(mutex);
        portTest.Start("127.0.0.2", true);
    }
    ASSERT_TRUE(results.WaitFor(1));
    const std::string sPort = results.Lines()[0];
    // Which echo arrives first is open, so only the kind of result is checked and not the port.
    ASSERT_EQ(sPort.rfind("port ", 0), 0u) << sPort;
    {
        const Zeq::Platform::CRecursiveMutexGuard guard(mutex);
        ASSERT_TRUE(rateTest.Start("127.0.0.2", portTest.GetResultPort()));
    }
    ASSERT_TRUE(results.WaitFor(2));
    // Nothing moves the test's clock here, so the average is 0 however long the echoes really
    // take.
    EXPECT_EQ(results.Lines()[1], "rate 20 0 0 0");
    timers.Stop();
    echo.Stop();
}

} // namespace
} // namespace Zav
