/*
 * Tests CBandwidthTest from outside, against a loopback server, a scripted DNS library and a local
 * web server. The test's callback collects its reports in CReports; a case starts a run, waits for
 * a certain report and then compares the whole sequence. Time as the code under test sees it comes
 * from a clock that moves just when a test moves it, so speeds and the deadline are exact and cost
 * no waiting. Runs in the fixture have to be back in Null before it is torn down.
 */
#include "ui/dialogs/BandwidthTest.h"

#include <array>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include "framework/core/FrameworkLock.h"
#include "framework/net/DnsQueryTestLibrary.h"
#include "framework/net/TestLoopback.h"
#include "platform/TestBytes.h"
#include "platform/TickSource.h"
#include "platform/web/TestHttpServer.h"
#include "testing/service/BandwidthTestServer.h"

namespace Zeq::Ng {
namespace {

using EFailure = Zeq::Testing::CBandwidthTestServer::EFailure;
using Net::Test::AcceptLoopback;
using Net::Test::ListenLoopback;
using Net::Test::ReceiveExactly;
using Net::Test::SendAll;
using Net::Test::WaitForClose;
using Platform::Testing::Hex;

// Measured on the test clock, so letting it pass takes no real time.
constexpr uint32_t kDeadlineMs = 60000;
// Real time, and only an upper bound: a wait returns as soon as its report is there, and runs this
// long just when the report is missing.
constexpr int kWaitMs = 10000;

// Spaces and bars in the text merely separate the parts of a frame for the reader.
std::string FromHex(std::string_view sHex)
{
    const std::vector<uint8_t> bytes = Platform::Testing::Bytes(sHex);
    return std::string(bytes.begin(), bytes.end());
}

// Wire data is compared as hex text, so that a failed check prints readable bytes instead of raw
// ones.
std::string HexOf(const std::string& s)
{
    return Hex(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// One report in a form that can be compared and printed. Either the values or the text are filled
// and the rest stays zero or empty, so the defaulted comparison also catches stray data.
struct TBandwidthTestReport
{
    uint32_t uiType;
    std::array<int32_t, 4> values {};
    std::string sText {};
    bool operator==(const TBandwidthTestReport&) const = default;
};

// Lets a failed comparison print each report by name and values instead of as raw memory.
std::ostream& operator<<(std::ostream& out, const TBandwidthTestReport& report)
{
    return out << CBandwidthTest::GetResultTypeName(report.uiType) << " {" << report.values[0] << ", "
               << report.values[1] << ", " << report.values[2] << ", " << report.values[3] << "} \"" << report.sText
               << "\"";
}

// Every report of the test, in order. With a clock, each report moves it
// on by kReportMs, so that the speeds are known.
class CReports
{
public:
    static constexpr uint64_t kReportMs = 5;

    static void Callback(void* pUser, CBandwidthTest::EResultType eType, CBandwidthTest::TResult result)
    {
        auto& self = *static_cast<CReports*>(pUser);
        // The type decides which part of the result is valid: the text for Connected, the four
        // values otherwise.
        TBandwidthTestReport report {eType};
        if (eType == CBandwidthTest::Connected)
            report.sText.assign(result.szText, strnlen(result.szText, sizeof(result.szText)));
        else
            std::copy(std::begin(result.aiValues), std::end(result.aiValues), report.values.begin());
        std::lock_guard lock(self.m_mutex);
        self.m_reports.push_back(report);
        // Moved after the report was made, so its own speed is not affected, but the next report
        // is seen 5 ms later.
        if (self.m_pClock)
            self.m_pClock->Advance(kReportMs);
        self.m_changed.notify_all();
    }

    // Looks at all reports since the last Clear, so one that came before the call ends the wait at
    // once. It returns false after kWaitMs without a match.
    bool WaitFor(uint32_t uiType)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] {
            return std::any_of(
                m_reports.begin(), m_reports.end(), [&](const TBandwidthTestReport& report) { return report.uiType == uiType; });
        });
    }
    std::vector<TBandwidthTestReport> Get()
    {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }
    // The types without the progress reports.
    std::vector<uint32_t> Steps()
    {
        // Leaves out progress because its number varies with the block counts and the moment of a
        // Stop, while the other reports have a fixed order.
        std::vector<uint32_t> steps;
        for (const TBandwidthTestReport& report : Get())
            if (report.uiType != CBandwidthTest::UploadProgress && report.uiType != CBandwidthTest::DownloadProgress)
                steps.push_back(report.uiType);
        return steps;
    }
    void Clear()
    {
        // Needed between runs in one test: an old report of the same type would satisfy the next
        // WaitFor too early.
        std::lock_guard lock(m_mutex);
        m_reports.clear();
    }
    void SetClock(Platform::CTestTickSource* pClock)
    {
        std::lock_guard lock(m_mutex);
        m_pClock = pClock;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<TBandwidthTestReport> m_reports;
    Platform::CTestTickSource* m_pClock = nullptr;
};

class BandwidthTestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Timers and resolver are given the framework mutex, the same lock that serialises the
        // events of the test.
        m_timers.Start(Synchronization::CSynchronization::GetMutex());
        ASSERT_TRUE(m_resolver.Start(&Synchronization::CSynchronization::GetMutex()));
        StartEngine(CZeqAsyncSocket::kDefaultKeepAliveMs);
        CBandwidthTest::TSettings settings;
        settings.sNameServer = "127.0.0.2";
        settings.sWebDnsAfterFailure = m_web.GetHost() + "/failed/dnsserver.aspx";
        settings.sWebDnsAfterEmptyAnswer = "http://" + m_web.GetHost() + "/answered/dnsserver.aspx";
        settings.uiDeadlineMs = kDeadlineMs;
        m_test.SetSettings(settings);
        ASSERT_TRUE(m_test.Init(&m_engine, &CReports::Callback, &m_reports));
    }
    void TearDown() override
    {
        // Only after a failed test: one that still runs is stopped and,
        // past the deadline, reports Stopped.
        if (m_test.GetStateName() != "Null") {
            m_test.Stop();
            FireDeadline();
            EXPECT_TRUE(m_reports.WaitFor(CBandwidthTest::Stopped));
        }
        // Whatever could still call into m_test is stopped here, before the members are destroyed.
        m_engine.Shutdown();
        m_resolver.Stop();
        m_server.Stop();
        m_timers.Stop();
    }

    void StartEngine(uint32_t uiKeepAliveMs)
    {
        // Shuts down the running engine first, so a test can call this again to change the
        // keep-alive interval.
        m_engine.Shutdown();
        ASSERT_TRUE(m_engine.Start(nullptr, nullptr, uiKeepAliveMs, 2, -1, false));
    }
    // 2/10/10/11/3/3 on one connection unless the test changes it.
    void StartServer(Zeq::Testing::CBandwidthTestServer::TSettings settings = {})
    {
        settings.sAddress = "127.0.0.1";
        std::string sError;
        ASSERT_TRUE(m_server.Start(settings, sError)) << sError;
    }
    // The final report and the return to Null happen under one hold of the
    // framework lock: once the report is seen, the state is Null.
    bool IsNull() { return m_test.GetStateName() == "Null"; }
    void FireDeadline()
    {
        // Passes the deadline on the clock, then runs the timers by hand under the framework lock.
        // The loop ends only when HandleWakeUp returns something other than 0, so a deadline has
        // to be pending.
        m_clock.Advance(kDeadlineMs);
        Synchronization::CFrameworkLock lock;
        while (m_timers.HandleWakeUp(true) == 0) { }
    }
    static uint32_t Ip(const char* pszAddress)
    {
        uint32_t uiAddress = 0;
        DnsApi::ParseDottedIPv4(pszAddress, uiAddress);
        return uiAddress;
    }
    static Testing::CDnsQueryTestLibrary::TAnswer Answer(std::vector<DnsApi::TDnsRecord> records)
    {
        Testing::CDnsQueryTestLibrary::TAnswer answer;
        answer.records = std::move(records);
        return answer;
    }

    // The order of these members matters. The clock and its installation come first, so they are
    // in place before the timers are built and outlive them. m_test comes last because it refers
    // to the resolver and the timers, and so it is destroyed first.
    Platform::CTestTickSource m_clock {1000000};
    Platform::CScopedTickSource m_scopedClock {m_clock};
    CTimerService m_timers;
    Testing::CDnsQueryTestLibrary m_dns;
    DnsOld::CDnsQuery m_resolver;
    Platform::Testing::CTestHttpServer m_web;
    CZeqAsyncSocket m_engine;
    Zeq::Testing::CBandwidthTestServer m_server;
    CReports m_reports;
    CBandwidthTest m_test {m_resolver, m_timers};
};

// The position of each name is its numeric value, so inserting or reordering a result type fails
// here. 14 is the first value without a name.
TEST(BandwidthTestValues, ResultNamesSpeedsAndPercentages)
{
    const char* const apszNames[] = {"NotInited", "DnsError", "ConnectError", "UploadError", "UploadProgress",
        "UploadFinished", "DownloadError", "DownloadProgress", "DownloadFinished", "Finished", "InvalidConfig",
        "Stopped", "ServerConfigReceived", "Connected"};
    for (uint32_t i = 0; i < std::size(apszNames); ++i)
        EXPECT_EQ(CBandwidthTest::GetResultTypeName(i), apszNames[i]);
    EXPECT_EQ(CBandwidthTest::GetResultTypeName(14), "Unknown (14)");
    EXPECT_EQ(CBandwidthTest::GetResultTypeName(4294967295u), "Unknown (4294967295)");

    // Speeds are bytes per second, rounded down: 3 blocks of 11 bytes in 7 ms are 33000 / 7 =
    // 4714.28, which gives 4714. A result beyond 32 bits is capped at INT32_MAX instead of
    // wrapping.
    const struct
    {
        int32_t iCount, iSize;
        uint32_t uiElapsedMs;
        int32_t iSpeed;
    } speeds[] = {
        {1, 11, 0, 11000}, // no millisecond counts as one
        {1, 11, 1, 11000},
        {3, 11, 7, 4714},
        {10, 11, 45, 2444},
        {100000, 1048576, 1000, INT32_MAX}, // beyond 32 bits in the product and the result
        {100000, 1048576, 100000000, 1048576},
    };
    for (const auto& entry : speeds)
        EXPECT_EQ(CBandwidthTest::ComputeSpeed(entry.iCount, entry.iSize, entry.uiElapsedMs), entry.iSpeed)
            << entry.iCount << " x " << entry.iSize << " in " << entry.uiElapsedMs;

    // Rounded down, so 99999 of 100000 is still 99 and 100 means done. 29 and 57 of 100 guard
    // against floating point: 0.29 * 100 comes out just below 29 and would be cut to 28.
    const struct
    {
        int32_t iDone, iTotal, iPercentage;
    } percentages[] = {{1, 3, 33}, {2, 3, 66}, {29, 100, 29}, {57, 100, 57}, {99999, 100000, 99}, {10, 10, 100}};
    for (const auto& entry : percentages)
        EXPECT_EQ(CBandwidthTest::ComputePercentage(entry.iDone, entry.iTotal), entry.iPercentage)
            << entry.iDone << " of " << entry.iTotal;
}

TEST_F(BandwidthTestTest, StartNeedsInitAndExitNeedsTheNullState)
{
    CBandwidthTest test(m_resolver, m_timers);
    CReports reports;
    // A test that was never initialised has nothing to exit.
    EXPECT_FALSE(test.Exit());
    test.Start("127.0.0.1", 443); // NotInited goes nowhere: there is no callback yet
    EXPECT_EQ(test.GetStateName(), "Null");

    StartServer();
    // A server that sends no configuration holds the run after Connected, so the calls below meet
    // a test that is really running.
    m_server.SetFailure(EFailure::Silent);
    m_test.Start("127.0.0.1", m_server.GetPort());
    ASSERT_TRUE(m_reports.WaitFor(CBandwidthTest::Connected));
    EXPECT_FALSE(m_test.Exit());
    // A refused Init must keep the first callback data; the check that `reports` stays empty at
    // the end proves it.
    EXPECT_FALSE(m_test.Init(&m_engine, &CReports::Callback, &reports));
    m_test.Start("127.0.0.1", m_server.GetPort()); // ignored while one runs
    m_test.Stop();
    ASSERT_TRUE(m_reports.WaitFor(CBandwidthTest::Stopped));
    EXPECT_TRUE(IsNull());
    EXPECT_TRUE(m_test.Exit());
    // After Exit the test counts as not initialised again, so this Start leaves it in Null.
    m_test.Start("127.0.0.1", m_server.GetPort());
    EXPECT_EQ(m_test.GetStateName(), "Null");
    // Two reports in all: neither the ignored Start nor the one after Exit added anything.
    EXPECT_EQ(m_reports.Steps(), (std::vector<uint32_t> {CBandwidthTest::Connected, CBandwidthTest::Stopped}));
    EXPECT_TRUE(reports.Get().empty());
}

TEST_F(BandwidthTestTest, ConnectRequestRefusedAtOnceCountsAsClosed)
{
    // No event follows such a request: the report comes before Start returns.
    const struct
    {
        // 0, 70000 and -1 are no ports one can connect to; 443 is valid, but its case runs with
        // the engine shut down. That case must stay last, as the engine is not started again.
        int32_t iPort;
        bool bEngineRuns;
    } cases[] = {{0, true}, {70000, true}, {-1, true}, {443, false}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.iPort);
        if (!entry.bEngineRuns)
            m_engine.Shutdown();
        m_reports.Clear();
        m_test.Start("127.0.0.1", entry.iPort);
        // Checked without a wait on purpose: the report has to be there when Start returns.
        EXPECT_EQ(m_reports.Steps(), std::vector<uint32_t> {CBandwidthTest::ConnectError});
        EXPECT_TRUE(IsNull());
    }
}

TEST_F(BandwidthTestTest, DottedHostRunsBothPhasesWithExactReports)
{
    StartServer();
    // From here each report moves the clock, which makes the speeds below predictable.
    m_reports.SetClock(&m_clock);
    m_test.Start("127.0.0.1", m_server.GetPort());
    ASSERT_TRUE(m_reports.WaitFor(CBandwidthTest::Finished));
    EXPECT_TRUE(IsNull());

    // Each phase starts after a report; every later report comes kReportMs
    // after the one before.
    std::vector<TBandwidthTestReport> expected = {{CBandwidthTest::Connected, {}, "127.0.0.1"},
        {CBandwidthTest::ServerConfigReceived, {1000, 2000, 150, 3}}};
    for (const uint32_t uiPhase : {CBandwidthTest::UploadProgress, CBandwidthTest::DownloadProgress}) {
        // The first block is acknowledged at 0 ms, which counts as 1 ms and gives 11000; the
        // branch also avoids a division by zero. Block n is seen 5 * (n - 1) ms into the phase:
        // for n = 4 that is 44000 / 15 = 2933.
        for (int32_t n = 1; n < 10; ++n)
            expected.push_back({uiPhase, {n * 10, n == 1 ? 11000 : n * 11000 / (5 * (n - 1))}});
        // Each finished type directly follows its progress type. The tenth block brings this
        // report instead of a progress of 100, after 9 * 5 = 45 ms.
        expected.push_back({uiPhase + 1, {100, 110000 / 45}});
    }
    expected.push_back({CBandwidthTest::Finished});
    EXPECT_EQ(m_reports.Get(), expected);
    // A dotted address must not cause a DNS query.
    EXPECT_TRUE(m_dns.GetAsked().empty());

    // The server reads the last ack in its own time.
    ASSERT_TRUE(m_server.WaitFor([](const auto& records) { return !records.empty() && records[0].bClosed; }));
    const auto records = m_server.GetConnections();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].iBlocks, 10);
    EXPECT_EQ(records[0].iAcks, 10);
    ASSERT_GE(records[0].frames.size(), 3u);
    // Texts travel with their zero byte. In the next line the length 10 takes in the literal's own
    // terminator, and a block is "data" filled up with zeros to the message size of 11.
    EXPECT_EQ(records[0].frames[0], "clientid=" + records[0].sClientId + std::string(1, '\0'));
    EXPECT_EQ(records[0].frames[1], std::string("VERSION=2", 10));
    EXPECT_EQ(records[0].frames[2], std::string("data\0\0\0\0\0\0\0", 11));
}

TEST_F(BandwidthTestTest, BlocksGoToTheConnectionsInTurn)
{
    Zeq::Testing::CBandwidthTestServer::TSettings settings;
    settings.iConnectionCount = 3;
    settings.iBurstCount = 4;
    StartServer(settings);
    std::vector<std::string> clientIds;
    // Runs twice on the same server, to show that the turns start afresh and that each run has a
    // new client id.
    for (int iRun = 0; iRun < 2; ++iRun) {
        m_reports.Clear();
        m_test.Start("127.0.0.1", m_server.GetPort());
        ASSERT_TRUE(m_reports.WaitFor(CBandwidthTest::Finished)) << ::testing::PrintToString(m_reports.Get());
        EXPECT_TRUE(IsNull());
        ASSERT_TRUE(m_server.WaitFor([&](const auto& records) {
            // The server's records add up over the runs, so 3 are expected after the first and 6
            // after the second; the last three belong to the current run.
            return records.size() == 3u * (iRun + 1)
                && std::all_of(records.begin(), records.end(), [](const auto& record) { return record.bClosed; });
        }));
        const auto records = m_server.GetConnections();
        // Blocks 1 to 10 on connections 1, 2, 3, 1, ...; a burst of 4 that
        // restarted at the first connection would give 5, 3, 2. The acks of
        // the download take turns the same way.
        const size_t uiFirst = records.size() - 3;
        for (size_t i = 0; i < 3; ++i) {
            const auto& record = records[uiFirst + i];
            // Ten blocks over three connections in turn make 4, 3 and 3.
            EXPECT_EQ(record.iBlocks, i == 0 ? 4 : 3) << i;
            EXPECT_EQ(record.iAcks, i == 0 ? 4 : 3) << i;
            // Only the first connection of a run announces the version.
            EXPECT_EQ(record.bVersion, i == 0) << i;
            EXPECT_EQ(record.sClientId, records[uiFirst].sClientId);
        }
        const std::string sId = records[uiFirst].sClientId;
        EXPECT_FALSE(sId.empty());
        EXPECT_EQ(sId.find_first_not_of("0123456789"), std::string::npos);
        // Surviving the trip through a 64-bit number shows that the id fits into 64 bits and has
        // no leading zeros.
        EXPECT_EQ(std::to_string(std::strtoull(sId.c_str(), nullptr, 10)), sId);
        clientIds.push_back(sId);
    }
    EXPECT_NE(clientIds[0], clientIds[1]);
}

TEST_F(BandwidthTestTest, WireBytesOfTheClient)
{
    uint16_t uiPort = 0;
    // Plays the server by hand on a plain socket, so that the client's bytes are checked without
    // the help of the test server.
    const int fdListen = ListenLoopback(uiPort);
    ASSERT_GE(fdListen, 0);
    m_test.Start("127.0.0.1", uiPort);
    const int fd = AcceptLoopback(fdListen);
    close(fdListen);
    ASSERT_GE(fd, 0);
    // A frame is a 4-byte length with the high byte first, a type byte that is 3 for texts, and
    // the text. This block has length 0x0b = 11 and takes 16 bytes in all.
    const std::string kBlock = FromHex("00 00 00 0b 03 | 64 61 74 61 00 00 00 00 00 00 00");
    // The engine's opening keep-alive, the client id, the version.
    EXPECT_EQ(HexOf(ReceiveExactly(fd, 5)), "00 00 00 00 01");
    const std::string sHeader = ReceiveExactly(fd, 5);
    ASSERT_EQ(sHeader.size(), 5u);
    // The casts stop a byte of 0x80 or more from being sign-extended and spoiling the other bytes
    // of the length.
    const size_t uiLength = uint8_t(sHeader[0]) << 24 | uint8_t(sHeader[1]) << 16 | uint8_t(sHeader[2]) << 8
        | uint8_t(sHeader[3]);
    EXPECT_EQ(sHeader[4], 3);
    const std::string sClientId = ReceiveExactly(fd, uiLength);
    EXPECT_EQ(sClientId.rfind("clientid=", 0), 0u);
    EXPECT_EQ(sClientId.back(), '\0');
    // 15 bytes are the 5 of the header and the 10 of "VERSION=2" with its zero byte.
    EXPECT_EQ(HexOf(ReceiveExactly(fd, 15)), "00 00 00 0A 03 56 45 52 53 49 4F 4E 3D 32 00");
    // Four blocks in bursts of three; a new burst when fewer than three wait.
    ASSERT_TRUE(SendAll(fd,
        FromHex("00 00 00 55 03")
            + std::string("VERSION=2;UPLOADCOUNT=4;DOWNLOADCOUNT=1;MESSAGESIZE=11;BURSTCOUNT=3;MINOUTSTANDING=3", 85)));
    // The configuration is 85 bytes with its zero byte, hence 0x55 in the header. It names no
    // connection count, and the run stays on this one connection. Three blocks of 16 bytes make
    // the 48 read here.
    EXPECT_EQ(HexOf(ReceiveExactly(fd, 48)), HexOf(kBlock + kBlock + kBlock));
    // Texts without their zero byte and other texts are no acks; the case
    // of "ack" does not matter.
    ASSERT_TRUE(SendAll(fd,
        FromHex("00 00 00 03 03 61 63 6b | 00 00 00 06 03 68 65 6c 6c 6f 00 | 00 00 00 04 03 41 63 4b 00")));
    // Of the three texts only the last is an ack. It leaves two blocks outstanding, fewer than
    // three, so a new burst starts, but just one of the four blocks is left to send.
    EXPECT_EQ(HexOf(ReceiveExactly(fd, 16)), HexOf(kBlock));
    const std::string kAck = FromHex("00 00 00 04 03 61 63 6b 00");
    // Three frames in one send: the client has to split them itself and count each one.
    ASSERT_TRUE(SendAll(fd, kAck + kAck + kAck));
    ASSERT_TRUE(m_reports.WaitFor(CBandwidthTest::UploadFinished));
    ASSERT_TRUE(SendAll(fd, kBlock));
    // An ack is 9 bytes: 5 of header, three letters and the zero byte.
    EXPECT_EQ(HexOf(ReceiveExactly(fd, 9)), HexOf(kAck));
    // The client ends the connection after its last ack; this side has closed nothing yet.
    EXPECT_TRUE(WaitForClose(fd));
    close(fd);
    ASSERT_TRUE(m_reports.WaitFor(CBandwidthTest::Finished));
    EXPECT_EQ(m_reports.Steps(),
        (std::vector<uint32_t> {CBandwidthTest::Connected, CBandwidthTest::ServerConfigReceived,
            CBandwidthTest::UploadFinished, CBandwidthTest::DownloadFinished, CBandwidthTest::Finished}));
    // Progress came at 1, 2 and 3 acknowledged blocks of 4.
    std::vector<int32_t> percentages;
    for (const TBandwidthTestReport& report : m_reports.Get())
        if (report.uiType == CBandwidthTest::UploadProgress)
            percentages.push_back(report.values[0]);
    // The fourth ack brings UploadFinished, so there is no progress of 100.
    EXPECT_EQ(percentages, (std::vector<int32_t> {25, 50, 75}));
}

TEST_F(BandwidthTestTest, ServerFailures)
{
    using R = CBandwidthTest::EResultType;
    // A single connection that is lost ends the run with the error itself, as nothing is left to
    // close. An invalid configuration, or a failure while another connection is open, is followed
    // by Stopped once the closing is done.
    const struct
    {
        const char* pszName;
        EFailure eFailure;
        int32_t iConnections;
        uint32_t uiKeepAliveMs;
        std::vector<uint32_t> steps; // until the test waits without an end
        std::vector<uint32_t> end; // after the deadline, when it needs one
    } cases[] = {
        {"refused", EFailure::Refuse, 1, 10000, {R::ConnectError}, {}},
        {"closed after accept", EFailure::CloseAfterAccept, 1, 10000, {R::Connected, R::ConnectError}, {}},
        {"invalid configuration", EFailure::InvalidConfig, 1, 10000, {R::Connected, R::InvalidConfig, R::Stopped},
            {}},
        {"closed in the upload", EFailure::CloseMidUpload, 1, 10000,
            {R::Connected, R::ServerConfigReceived, R::UploadError}, {}},
        // The others close first when a later connection fails.
        {"second connection refused", EFailure::RefuseLater, 2, 10000, {R::Connected, R::ServerConfigReceived,
            R::ConnectError, R::Stopped}, {}},
        {"closed in the upload of two", EFailure::CloseMidUpload, 2, 10000,
            {R::Connected, R::ServerConfigReceived, R::UploadError, R::Stopped}, {}},
        {"texts without zero bytes", EFailure::MissingNul, 1, 10000, {R::Connected}, {R::Stopped}},
        {"no keep-alive replies", EFailure::Silent, 1, 30, {R::Connected, R::ConnectError}, {}},
        {"watchdog stopped", EFailure::StopWatchdog, 1, 30, {R::Connected}, {R::Stopped}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.pszName);
        StartEngine(entry.uiKeepAliveMs);
        Zeq::Testing::CBandwidthTestServer::TSettings settings;
        settings.iConnectionCount = entry.iConnections;
        // The server has to be started anew for each case, because the number of connections is
        // part of its start settings.
        m_server.Stop();
        StartServer(settings);
        m_server.SetFailure(entry.eFailure);
        m_reports.Clear();
        m_test.Start("127.0.0.1", m_server.GetPort());
        ASSERT_TRUE(m_reports.WaitFor(entry.steps.front()));
        // A silent peer is found out by the time it leaves unanswered.
        m_clock.Advance(1000);
        ASSERT_TRUE(m_reports.WaitFor(entry.steps.back()));
        if (!entry.end.empty()) {
            // The client has read the configuration once it answers the
            // keep-alive behind it.
            if (entry.eFailure == EFailure::MissingNul) {
                // Without this wait the deadline could fire before the client had even seen the
                // text, and the case would prove nothing.
                ASSERT_TRUE(m_server.WaitFor(
                    [](const auto& records) { return !records.empty() && records.back().iKeepAliveReplies > 0; }));
            }
            // Ten keep-alive intervals without a close, then the deadline.
            if (entry.uiKeepAliveMs < 1000)
                std::this_thread::sleep_for(std::chrono::milliseconds(10 * entry.uiKeepAliveMs));
            // Nothing more may have been reported by now: the run is stuck, and only the deadline
            // can end it.
            EXPECT_EQ(m_reports.Steps(), entry.steps);
            FireDeadline();
            ASSERT_TRUE(m_reports.WaitFor(entry.end.back()));
        }
        EXPECT_TRUE(IsNull());
        // The full sequence is compared once more at the end, so a surplus report after the last
        // expected one fails too.
        std::vector<uint32_t> all = entry.steps;
        all.insert(all.end(), entry.end.begin(), entry.end.end());
        EXPECT_EQ(m_reports.Steps(), all);
    }
}

TEST_F(BandwidthTestTest, StopInEveryPhaseEndsWithOneStopped)
{
    using R = CBandwidthTest::EResultType;
    const struct
    {
        const char* pszName;
        EFailure eFailure;
        // A count of 1000 keeps the phase going: the stop comes after the first progress report,
        // with hundreds of blocks still to go.
        int32_t iUploadCount, iDownloadCount;
        // 0 is free as a marker although it is also the value of NotInited, since no case waits
        // for that report.
        uint32_t uiStopAfter; // 0: at once, before the connection is made
        std::vector<uint32_t> steps;
    } cases[] = {
        // The connection made after the stop is closed again.
        {"connecting", EFailure::None, 10, 10, 0, {R::Stopped}},
        {"waiting for the configuration", EFailure::Silent, 10, 10, R::Connected, {R::Connected, R::Stopped}},
        {"uploading", EFailure::None, 1000, 10, R::UploadProgress,
            {R::Connected, R::ServerConfigReceived, R::Stopped}},
        {"downloading", EFailure::None, 10, 1000, R::DownloadProgress,
            {R::Connected, R::ServerConfigReceived, R::UploadFinished, R::Stopped}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.pszName);
        Zeq::Testing::CBandwidthTestServer::TSettings settings;
        settings.iUploadCount = entry.iUploadCount;
        settings.iDownloadCount = entry.iDownloadCount;
        m_server.Stop();
        StartServer(settings);
        m_server.SetFailure(entry.eFailure);
        m_reports.Clear();
        if (entry.uiStopAfter == 0) {
            // Events wait for the framework lock: the stop comes first.
            Synchronization::CFrameworkLock lock;
            // While this thread holds the lock no event is handled, so the stop meets the test in
            // Connecting each time.
            m_test.Start("127.0.0.1", m_server.GetPort());
            m_test.Stop();
        } else {
            m_test.Start("127.0.0.1", m_server.GetPort());
            ASSERT_TRUE(m_reports.WaitFor(entry.uiStopAfter));
            m_test.Stop();
        }
        ASSERT_TRUE(m_reports.WaitFor(R::Stopped));
        EXPECT_TRUE(IsNull());
        EXPECT_EQ(m_reports.Steps(), entry.steps);
        // The server's view: the client must really close its connection, not just report Stopped.
        EXPECT_TRUE(m_server.WaitFor([](const auto& records) { return !records.empty() && records.back().bClosed; }));
    }
    // The first record belongs to the "connecting" case: the late connection was closed before
    // even the client id was sent.
    EXPECT_TRUE(m_server.GetConnections()[0].frames.empty());
}

TEST_F(BandwidthTestTest, ResolutionStages)
{
    StartServer();
    // Keeps a run that finds an address waiting after Connected, until the case stops it.
    m_server.SetFailure(EFailure::Silent);
    using Lib = Testing::CDnsQueryTestLibrary;
    const std::string sAddressAndName = "ADDRESS=127.0.0.1\r\nNAME=bw.test\r\n";
    const struct
    {
        const char* pszHost;
        Lib::TAnswer system; // at the system's servers
        Lib::TAnswer nameServer; // at 127.0.0.2
        std::string sWebAnswer;
        uint32_t uiWebStatus;
        uint32_t uiOutcome;
        std::string sWebPath; // empty: no web request
    } cases[] = {
        {"s1.test", Answer({Lib::A("127.0.0.1")}), {}, "", 404, CBandwidthTest::Connected, ""},
        {"s2.test", {}, Answer({Lib::A("127.0.0.1")}), "", 404, CBandwidthTest::Connected, ""},
        {"s3.test", {}, {}, sAddressAndName, 200, CBandwidthTest::Connected, "/failed/dnsserver.aspx"},
        // An answer without addresses sends the last stage to the other host.
        {"s4.test", {}, Answer({Lib::Named(DnsApi::DNS_TYPE_CNAME, "alias.test")}), sAddressAndName, 200,
            CBandwidthTest::Connected, "/answered/dnsserver.aspx"},
        {"s5.test", {}, {}, "", 404, CBandwidthTest::DnsError, "/failed/dnsserver.aspx"},
        // The web's addresses count only with a name beside them.
        {"s6.test", {}, {}, "ADDRESS=127.0.0.1\r\n", 200, CBandwidthTest::DnsError, "/failed/dnsserver.aspx"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.pszHost);
        // An empty answer in the table stands for a name that does not exist, not for a success
        // without records.
        const Lib::TAnswer nxDomain {DnsApi::DNS_ERROR_RCODE_NAME_ERROR, {}};
        m_dns.SetAnswer(entry.pszHost, entry.system.records.empty() ? nxDomain : entry.system);
        m_dns.SetAnswer(
            entry.pszHost, entry.nameServer.records.empty() ? nxDomain : entry.nameServer, Ip("127.0.0.2"));
        m_web.SetAnswer(entry.uiWebStatus, entry.sWebAnswer);
        // The web server keeps its request lines over the cases, so only the increase counts.
        const size_t uiWebBefore = m_web.GetRequestLines().size();
        m_reports.Clear();
        m_test.Start(entry.pszHost, m_server.GetPort());
        ASSERT_TRUE(m_reports.WaitFor(entry.uiOutcome));
        if (entry.uiOutcome == CBandwidthTest::Connected) {
            EXPECT_EQ(m_reports.Get()[0].sText, "127.0.0.1");
            m_test.Stop();
            ASSERT_TRUE(m_reports.WaitFor(CBandwidthTest::Stopped));
        }
        EXPECT_TRUE(IsNull());
        const auto lines = m_web.GetRequestLines();
        if (entry.sWebPath.empty()) {
            // An address found at an earlier stage must leave the web alone.
            EXPECT_EQ(lines.size(), uiWebBefore);
        } else {
            ASSERT_EQ(lines.size(), uiWebBefore + 1);
            EXPECT_EQ(lines.back(), "GET " + entry.sWebPath + "?dnsrequest=" + entry.pszHost + " HTTP/1.1");
        }
    }
}

TEST_F(BandwidthTestTest, RefusedFirstAddressFallsOverSilently)
{
    StartServer();
    m_server.SetFailure(EFailure::Silent);
    // The address tried first is the one rand() picks; nothing listens on
    // 127.0.0.3 at the server's port.
    std::srand(7);
    const size_t uiFirst = static_cast<size_t>(std::rand()) % 2;
    std::srand(7);
    std::vector<DnsApi::TDnsRecord> records(2);
    records[uiFirst] = Testing::CDnsQueryTestLibrary::A("127.0.0.3");
    records[1 - uiFirst] = Testing::CDnsQueryTestLibrary::A("127.0.0.1");
    m_dns.SetAnswer("two.test", Answer(records));
    m_test.Start("two.test", m_server.GetPort());
    ASSERT_TRUE(m_reports.WaitFor(CBandwidthTest::Connected));
    m_test.Stop();
    ASSERT_TRUE(m_reports.WaitFor(CBandwidthTest::Stopped));
    EXPECT_TRUE(IsNull());
    const auto reports = m_reports.Get();
    // Connected and Stopped only: the refusal of the first address is not reported.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].sText, "127.0.0.1");
}

TEST_F(BandwidthTestTest, StopWhileResolvingGivesOneStopped)
{
    m_dns.SetAnswer("held.test", Answer({Testing::CDnsQueryTestLibrary::A("127.0.0.1")}));
    // Has to come before Start, or the answer could arrive before the stop.
    m_dns.Hold();
    m_test.Start("held.test", 443);
    // Makes sure that the query is really under way, so that the stop meets a running resolution.
    m_dns.WaitForQueries(1);
    m_test.Stop();
    m_test.Stop();
    // A resolution cannot be cut short, so the test stays here, without a report, until the held
    // answer is released.
    EXPECT_EQ(m_test.GetStateName(), "Stopping");
    EXPECT_TRUE(m_reports.Get().empty());
    m_dns.Release();
    ASSERT_TRUE(m_reports.WaitFor(CBandwidthTest::Stopped));
    EXPECT_TRUE(IsNull());
    // The second Stop added no report, and the address that came in late was not connected to.
    EXPECT_EQ(m_reports.Steps(), std::vector<uint32_t> {CBandwidthTest::Stopped});
}

} // namespace
} // namespace Zeq::Ng
