/*
 * Runs whole WAN tests on loopback, then checks the ranking, name parsing, echo counting and event
 * names by direct calls. In a whole run, two test DNS servers supply the server names and
 * addresses, a fake quality server echoes real UDP probes, and a listener records how the run
 * ended. Time is under the test's control: probes after the first leave only when the fake timer
 * is fired, and delays come from a tick source that moves only when advanced. DNS and socket
 * events still arrive on other threads, so shared state is read under the framework lock or a
 * mutex, and waiting is done by polling in real time.
 */
#include "client/kernel/wantest/WanTest.h"

#include "client/calls/p2p/RtpHeader.h"

#include "client/kernel/ErrorReport.h"
#include "client/kernel/web/WebConfig.h"
#include "framework/core/FrameworkLock.h"
#include "framework/net/DnsClient.h"
#include "framework/net/DnsClientTestServer.h"
#include "platform/TickSource.h"
#include "protocol/service/ConnectionServerMessage.h"
#include "protocol/service/ConnectionServerRelay.h"
#include "protocol/service/UserServerMessageNG.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "testing/service/FakeQualityServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace Zeq::Ng::WanTest {
namespace {

using namespace std::chrono_literals;
using Synchronization::CFrameworkLock;
using Testing::CBytes;
using TServer = _Private::CWanTest::TWan::TServer;
using Zeq::Testing::CFakeQualityServer;

constexpr const char* kHost = "_wan.zd.test";
constexpr const char* kDomain = "qs.zd.test";
// In hex this is 0x000F4240, so the first probe must carry the timestamp bytes 00 0F 42 40.
constexpr uint64_t kStartMs = 1000000;

// A second timer service that the test drives.
class CFakeTimers final : public TimersV2::Timers
{
public:
    // What a run asked for when it set the timer, kept so that a test can check the interval and
    // the repeat flag.
    struct TTimer
    {
        // Not owned. The run behind it may delete itself during the callback.
        TimersV2::ITimers* pCallback;
        uint32_t uiIntervalMs;
        bool bRepeat;
    };
    // Handles count up from 1, so 0, the initial value of a run's handle, does not name a timer
    // here. The user data is dropped, and Fire passes 0 in its place.
    void SetTimer(uint32_t uiMs, bool bRepeat, TimersV2::ITimers& callback, uintptr_t, TimersV2::TimerHandle& handle) override
    {
        handle = ++m_uiLast;
        armed[handle] = {&callback, uiMs, bRepeat};
    }
    void SetTimer(uint32_t uiMs, TimersV2::ITimers& callback, uintptr_t uiUserData, TimersV2::TimerHandle& handle) override
    {
        SetTimer(uiMs, false, callback, uiUserData, handle);
    }
    void ResetTimer(TimersV2::TimerHandle, uint32_t) override { }
    void ResetTimer(TimersV2::TimerHandle) override { }
    // Erasing a handle that is no longer armed does nothing, so a run may kill a one-shot timer
    // that has already fired.
    void KillTimer(TimersV2::TimerHandle handle) override { armed.erase(handle); }
    // Fires the one armed timer as the service's thread would.
    void Fire()
    {
        // OnTimer expects the framework lock to be held, and the map also changes on the threads
        // that deliver DNS and socket events.
        CFrameworkLock lock;
        // A failed ASSERT leaves only Fire, not the test that called it.
        ASSERT_EQ(armed.size(), 1u);
        // This copies the entry. A reference into the map would dangle once the entry is erased,
        // either below or by the callback killing its own timer.
        const auto [handle, timer] = *armed.begin();
        // A one-shot timer goes before its callback runs, so a timer that the callback sets is
        // then the only one armed. A repeating one stays until it is killed.
        if (!timer.bRepeat)
            armed.erase(handle);
        // The run may have deleted itself when this returns, so the callback pointer must not be
        // used again.
        timer.pCallback->OnTimer(handle, 0);
    }
    std::map<TimersV2::TimerHandle, TTimer> armed;

private:
    TimersV2::TimerHandle m_uiLast = 0;
};

// Records what one run reports. The end text is written on whichever thread ends the run and read
// by the test, so it has a mutex and a condition variable. The WAN figures are filled in before
// the end text is set, which makes them readable once WaitEnd has returned it.
class CListener final : public IWanTest
{
public:
    // Takes no lock. The test reads the list after its own Fire calls have returned, when no
    // further probe is due.
    void OnProgress(uint32_t, int32_t iPercent) override { progress.push_back(iPercent); }
    void OnError(uint32_t uiContext, const std::string& sText) override
    {
        // 7 is the context that the fixture's Start passes to Create.
        EXPECT_EQ(uiContext, 7u);
        End("error:" + sText);
    }
    void OnFinished(uint32_t uiContext, int32_t iBestWan) override
    {
        EXPECT_EQ(uiContext, 7u);
        // The figures must be copied here, while the run still exists: it is deleted right after
        // this call. WAN numbers that the run does not know are asked for too and give 0 and 0.
        for (int32_t iWan : {1, 2, 3})
            wans[iWan] = {_Private::CWanTest::GetAverageDelayOfWan(pTest, iWan),
                _Private::CWanTest::GetLossPercentOfWan(pTest, iWan)};
        End("finished:" + std::to_string(iBestWan));
    }
    // Waits up to 30 s of real time. On a timeout the expectation fails and the empty string is
    // returned, which matches no expected end.
    std::string WaitEnd()
    {
        std::unique_lock lock(m_mutex);
        EXPECT_TRUE(m_changed.wait_for(lock, 30s, [&] { return !sEnd.empty(); }));
        return sEnd;
    }
    bool HasEnded()
    {
        std::lock_guard lock(m_mutex);
        return !sEnd.empty();
    }

    _Private::CWanTest* pTest = nullptr;
    std::vector<int32_t> progress;
    // Average delay and loss percent of each WAN, read inside OnFinished.
    std::map<int32_t, std::pair<int32_t, int32_t>> wans;

private:
    // Both callers add a prefix, "error:" or "finished:", so the text is never empty and an empty
    // sEnd can mean that the run has not ended.
    void End(std::string sText)
    {
        std::lock_guard lock(m_mutex);
        sEnd = std::move(sText);
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string sEnd;
};

// Plays three parts for a run: the account whose name and address go with the results, the kernel
// port that catches the outgoing server message, and the sink for error reports.
class CAccount final : public IWanTestAccount, public Session::Outbound::ConnectionServer::IKernelPort,
                       public IErrorReportSink
{
public:
    std::string GetUserName() override { return "alice"; }
    std::string GetPublicAddress() override { return "127.0.0.9"; }
    bool SendServerMessage(CVoipSignalingMessageV2& message) override
    {
        // Copies the encoded bytes, because the test decodes them long after this call, when the
        // message may be gone.
        sent.emplace_back(message.BinaryDataV1.GetData(), message.BinaryDataV1.GetData() + message.BinaryDataV1.GetLength());
        return true;
    }
    uint64_t GetTickCountMs() override { return 1000; }
    uint32_t GetSessionId() override { return 1; }
    std::string GetCallerIdForCalls() override { return ""; }
    void GetOwnVersion(uint32_t&, uint32_t&, uint32_t&) override { }
    void Send(const TErrorReport& report) override { reports.push_back(report.sSubject + ": " + report.sText); }

    std::vector<std::vector<uint8_t>> sent;
    std::vector<std::string> reports;
};

// The web configuration's answer, switching the result store on or off.
class CConfigSource final : public IWebTextRequester
{
public:
    // Replies inside the call: the line and the completion are both delivered before it returns.
    // The request number is therefore set first.
    bool RequestText(const std::string&, IWebRequestVtpWrapperText* pCallback, void* pContext, uint32_t& uiRequest) override
    {
        uiRequest = 1;
        pCallback->OnReplyLine(pContext, 1, sLine);
        pCallback->OnRequestComplete(pContext, 1);
        return true;
    }
    void Cancel(uint32_t) override { }
    std::string sLine;
};

// The queried name and type of a DNS query.
std::pair<std::string, uint16_t> Question(const CBytes& query)
{
    std::string sName;
    // A DNS query has a 12-byte header, then the name as labels, each led by its length byte and
    // closed by a zero byte. The bytes 3 "1-1" 2 "qs" 0 become "1-1.qs".
    size_t uiAt = 12;
    while (uiAt < query.size() && query[uiAt] != 0) {
        if (!sName.empty())
            sName += '.';
        // The end of the label is clamped to the end of the query, so a length byte that points
        // too far gives a shortened label instead of a read past the buffer.
        sName.append(query.begin() + static_cast<long>(uiAt) + 1,
            query.begin() + static_cast<long>(std::min(query.size(), uiAt + 1 + query[uiAt])));
        uiAt += query[uiAt] + 1u;
    }
    // The type follows the closing zero, high byte first: 0 and 16 give 16, a text query, while 0
    // and 1 give 1, an address query. A query cut off before both bytes gives 0, which Answer
    // serves with no records.
    const uint16_t uiType = uiAt + 2 < query.size() ? static_cast<uint16_t>(query[uiAt + 1] << 8 | query[uiAt + 2]) : 0;
    return {sName, uiType};
}

// Sets up the DNS servers, quality server, clock, timers and account for whole runs, and has the
// helpers that start a run and step it through its probes. The usual order is SetServers, Start,
// WaitProbing, SendAllProbes, then WaitEnd on the listener.
class WanTestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NewListener();
        std::string sError;
        // Must start before the settings are filled in, because the probe port is the one this
        // server got.
        ASSERT_TRUE(m_quality.Start({"127.0.0.51", "127.0.0.52", "127.0.0.53"}, "127.0.0.59", sError)) << sError;
        // The transport settings below hold a single port, so both DNS servers must listen on the
        // same one, each on its own address.
        auto servers = Testing::StartTestServersOnOnePort(
            {"127.0.0.42", "127.0.0.43"}, [this](const CBytes& query) { return Answer(query); }, true);
        ASSERT_EQ(servers.size(), 2u);
        m_pSystem = std::move(servers[0]);
        m_pPublic = std::move(servers[1]);
        Dns::GetDnsService().SetSystemServers(std::vector<std::string> {"127.0.0.42"});
        Dns::GetDnsService().SetTransportSettings({m_pSystem->GetPort(), 2000, 2000});
        ::Dns::SetPublicDnsServer("127.0.0.43");
        TWanTestSettings settings;
        settings.sHost = kHost;
        settings.sDomain = kDomain;
        settings.uiProbePort = m_quality.GetPort();
        settings.pTimers = &m_timers;
        settings.pAccount = &m_account;
        // Settings count for runs created afterwards, so this has to come before Start.
        SetWanTestSettings(settings);
    }
    void TearDown() override
    {
        // The settings hold pointers to this fixture's timers and account, so they must be cleared
        // before those members are destroyed.
        SetWanTestSettings({});
        Dns::GetDnsService().SetSystemServers(std::nullopt);
        Dns::GetDnsService().SetTransportSettings({});
        // Gives the UDP listeners up to 5 s to finish before the quality server is stopped and the
        // members go away.
        EXPECT_TRUE(::CUdp::GetInstance().WaitForListeners(5000));
        m_quality.Stop();
    }

    // Records: the host's text records, and an address per server name.
    CBytes Answer(const CBytes& query)
    {
        const auto [sName, uiType] = Question(query);
        // Queries arrive on the DNS servers' threads while the test may be replacing the records.
        std::lock_guard lock(m_dnsMutex);
        // An empty m_texts still gives an answer here, just one without records. With m_bHostFails
        // set the query falls through to the last return instead.
        if (uiType == 16 && sName == kHost && !m_bHostFails) {
            std::vector<Testing::TTestRecord> records;
            for (const std::string& sText : m_texts)
                records.push_back(Testing::TxtRecord({sText}));
            return Testing::BuildTestAnswer(query, records);
        }
        // The lookup is by exact name and needs type 1, so a server name left out of the map is
        // one that cannot be resolved.
        const auto found = m_addresses.find(sName);
        if (uiType == 1 && found != m_addresses.end())
            return Testing::BuildTestAnswer(query, {Testing::ARecord(found->second.c_str())});
        return Testing::BuildTestAnswer(query, {}, 3);
    }
    void SetServers(std::vector<std::string> texts, std::map<std::string, std::string> addresses)
    {
        std::lock_guard lock(m_dnsMutex);
        m_texts = std::move(texts);
        m_addresses = std::move(addresses);
    }
    void Start()
    {
        GetWanTestFactory().Create(m_pListener, 7, m_pListener->pTest);
    }
    // A listener for the next run; the one before has heard its end.
    void NewListener()
    {
        // Earlier listeners are kept until the fixture is destroyed, so the pointer that a run
        // holds stays valid even if the run outlives the test step that started it.
        m_listeners.push_back(std::make_unique<CListener>());
        m_pListener = m_listeners.back().get();
    }
    // Waits until the socket is open and the first probe went out (or the run ended).
    bool WaitProbing()
    {
        // Polls for up to 3000 * 10 ms = 30 s. The lock is let go before each sleep, since the
        // run's DNS and socket events need it to get ahead. An armed timer is the sign that
        // probing has begun.
        for (int i = 0; i < 3000; ++i) {
            {
                CFrameworkLock lock;
                if (!m_timers.armed.empty())
                    return true;
            }
            if (m_pListener->HasEnded())
                return false;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // Fires the probe timer until every probe has gone out.
    void SendAllProbes(size_t uiServers)
    {
        // Starts at 1 because the first probe left before the timer was armed: two servers need 2
        // * 50 - 1 = 99 firings. One firing more would end the 5000 ms wait that follows the last
        // probe.
        for (size_t i = 1; i < uiServers * _Private::CWanTest::kProbes; ++i)
            m_timers.Fire();
    }
    bool WaitReceived(uint32_t uiCount)
    {
        for (int i = 0; i < 3000; ++i) {
            {
                CFrameworkLock lock;
                // The order of the two checks matters. A run that has ended may already be
                // deleted, so its pointer is used only when the listener has heard no end, and the
                // lock keeps the run from ending in between. True can thus also mean that the run
                // ended early.
                if (m_pListener->HasEnded() || m_pListener->pTest->GetReceived() >= uiCount)
                    return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    Platform::CTestTickSource m_tick {kStartMs};
    // Declared after m_tick, which it refers to, so it is destroyed first and the clock is not
    // left using a dead tick source.
    Platform::CScopedTickSource m_scopedTick {m_tick};
    CFakeTimers m_timers;
    CFakeQualityServer m_quality;
    std::unique_ptr<Testing::CDnsTestServer> m_pSystem;
    std::unique_ptr<Testing::CDnsTestServer> m_pPublic;
    // Guards the records that Answer reads on the DNS servers' threads.
    std::mutex m_dnsMutex;
    std::vector<std::string> m_texts;
    std::map<std::string, std::string> m_addresses;
    bool m_bHostFails = false;
    std::vector<std::unique_ptr<CListener>> m_listeners;
    CListener* m_pListener = nullptr;
    CAccount m_account;
};

TEST_F(WanTestTest, ServerListsThatEndTheRun)
{
    const std::string sServer1 = std::string("1-1.") + kDomain;
    struct TCase
    {
        std::vector<std::string> texts;
        std::map<std::string, std::string> addresses;
        std::string sEnd;
    };
    // Each case fails one step later than the checks before it. The duplicate and the malformed
    // name are found before addresses matter, so those cases list none. In the last, 1-1 resolves
    // and 1-2 does not, and one missing address is enough to end the run.
    const TCase cases[] = {
        // The wrapper reports an answer without records as a failure.
        {{}, {}, "error:Main Dns could not be retrieved"},
        {{"2-1.qs.zd.test", "2-1.qs.zd.test"}, {}, "error:Server 1 is already in the list of wan 2"},
        {{sServer1, "x-1.qs.zd.test"}, {}, "error:The address x-1.qs.zd.test is not in the correct format"},
        {{sServer1, "1-2.qs.zd.test"}, {{sServer1, "127.0.0.51"}}, "error:Unable to get the address of a WAN"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sEnd);
        // A used listener already has an end text, and WaitEnd would return it at once.
        NewListener();
        SetServers(c.texts, c.addresses);
        Start();
        EXPECT_EQ(m_pListener->WaitEnd(), c.sEnd);
    }
    // The listener hears the end while the run is still handling its last event. Taking the lock
    // waits for that event to finish before the timers are checked.
    CFrameworkLock lock;
    EXPECT_TRUE(m_timers.armed.empty());
}

TEST_F(WanTestTest, TheHostIsAskedTwiceThenTheRunFails)
{
    m_bHostFails = true;
    Start();
    EXPECT_EQ(m_pListener->WaitEnd(), "error:Main Dns could not be retrieved");
    // Each attempt asks the system's and the public server.
    size_t uiTextQueries = 0;
    for (auto* pServer : {m_pSystem.get(), m_pPublic.get()}) {
        for (const auto& received : pServer->GetReceived())
            uiTextQueries += Question(received.query).second == 16 ? 1 : 0;
    }
    // Two attempts at two servers each make 4. Queries of other types are left out of the sum.
    EXPECT_EQ(uiTextQueries, 4u);
}

TEST_F(WanTestTest, TwoServersAreProbedInTurnAndAllEchoesEndTheRunAtOnce)
{
    SetServers({"1-1.qs.zd.test", "2-1.qs.zd.test"},
        {{"1-1.qs.zd.test", "127.0.0.51"}, {"2-1.qs.zd.test", "127.0.0.52"}});
    CFakeQualityServer::TBehaviour hold;
    // Echoes are held back so that the clock can be moved before they arrive. Otherwise they would
    // be counted with a delay of 0.
    hold.bHold = true;
    m_quality.SetBehaviour("127.0.0.51", hold);
    m_quality.SetBehaviour("127.0.0.52", hold);
    Start();
    ASSERT_TRUE(WaitProbing());
    {
        CFrameworkLock lock;
        ASSERT_EQ(m_timers.armed.size(), 1u);
        EXPECT_EQ(m_timers.armed.begin()->second.uiIntervalMs, 20u);
        EXPECT_TRUE(m_timers.armed.begin()->second.bRepeat);
    }
    SendAllProbes(2);
    std::vector<int32_t> expected;
    // Progress comes once per round of two probes, and two of 100 probes are 2 percent: 2, 4 and
    // so on to 98. The round that sends the last probe reports none.
    for (int32_t i = 2; i <= 98; i += 2)
        expected.push_back(i);
    EXPECT_EQ(m_pListener->progress, expected);
    {
        // After the 100th probe only the one-shot wait runs.
        CFrameworkLock lock;
        ASSERT_EQ(m_timers.armed.size(), 1u);
        EXPECT_EQ(m_timers.armed.begin()->second.uiIntervalMs, 5000u);
        EXPECT_FALSE(m_timers.armed.begin()->second.bRepeat);
    }
    // The probe: 172 bytes, RTP version 2, payload type 8, sequence, the
    // clock's milliseconds, SSRC 1.
    for (int i = 0; i < 3000 && m_quality.GetReceived("127.0.0.52") < 50; ++i)
        std::this_thread::sleep_for(10ms);
    const std::vector<uint8_t> first = m_quality.GetFirstDatagram("127.0.0.51");
    // The 12-byte RTP header plus kPayloadBytes, 160.
    ASSERT_EQ(first.size(), 172u);
    EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 12),
        (std::vector<uint8_t> {0x80, 0x08, 0x00, 0x00, 0x00, 0x0F, 0x42, 0x40, 0x00, 0x00, 0x00, 0x01}));
    const std::vector<uint8_t> second = m_quality.GetFirstDatagram("127.0.0.52");
    ASSERT_EQ(second.size(), 172u);
    // The sequence number runs on across the servers, so the second server's first probe has
    // number 1, not 0.
    EXPECT_EQ(second[3], 0x01);

    // Every echo 30 ms after its probe left (the test clock stood still).
    m_tick.Advance(30);
    // The clock has to be advanced before this. The 100th counted echo then ends the run, with no
    // firing of the 5000 ms timer.
    m_quality.ReleaseHeld();
    // Equal WANs: the later ranks first.
    EXPECT_EQ(m_pListener->WaitEnd(), "finished:2");
    EXPECT_EQ(m_pListener->wans[1], (std::pair<int32_t, int32_t> {30, 0}));
    EXPECT_EQ(m_pListener->wans[2], (std::pair<int32_t, int32_t> {30, 0}));
    // The run has no WAN 3, so both figures are 0. The same pair can also come from a WAN without
    // loss or delay.
    EXPECT_EQ(m_pListener->wans[3], (std::pair<int32_t, int32_t> {0, 0}));
    CFrameworkLock lock;
    EXPECT_TRUE(m_timers.armed.empty());
}

TEST_F(WanTestTest, LossRanksServersAndWansAndResultsAreStored)
{
    CConfigSource config;
    config.sLine = "WANTESTRESULTENABLED=YES";
    GetWebConfig()->SetSources(&config, nullptr);
    // The source replies within the request, so the switch is already on when the run starts.
    ASSERT_TRUE(GetWebConfig()->Request("alice"));
    Session::Outbound::ConnectionServer::SetKernelPort(&m_account);

    SetServers({"1-1.qs.zd.test", "2-1.qs.zd.test", "2-2.qs.zd.test"},
        {{"1-1.qs.zd.test", "127.0.0.51"}, {"2-1.qs.zd.test", "127.0.0.53"}, {"2-2.qs.zd.test", "127.0.0.52"}});
    CFakeQualityServer::TBehaviour lossy;
    // Two of 50 probes get no echo: 48 are counted and the loss is 2 * 100 / 50 = 4 percent.
    lossy.dropped = {3, 4};
    m_quality.SetBehaviour("127.0.0.51", lossy);
    CFakeQualityServer::TBehaviour silent;
    silent.bSilent = true;
    m_quality.SetBehaviour("127.0.0.53", silent);
    // Duplicates and copies from a foreign address change no count.
    CFakeQualityServer::TBehaviour noisy;
    noisy.bDuplicate = true;
    noisy.bForeignCopy = true;
    m_quality.SetBehaviour("127.0.0.52", noisy);
    Start();
    ASSERT_TRUE(WaitProbing());
    SendAllProbes(3);
    // 48 echoes from the lossy server, 50 from the noisy one and none from the silent one.
    ASSERT_TRUE(WaitReceived(48 + 50));
    {
        CFrameworkLock lock;
        EXPECT_EQ(m_pListener->pTest->GetReceived(), 98u);
    }
    // Only 98 of 150 probes were answered, so the run cannot finish early and is still in its
    // final wait.
    EXPECT_FALSE(m_pListener->HasEnded());
    m_timers.Fire(); // the 5000 ms wait ends
    // WAN 2 wins through its best server, 2-2, which lost nothing. That 2-1 lost everything does
    // not pull the WAN down.
    EXPECT_EQ(m_pListener->WaitEnd(), "finished:2");
    EXPECT_EQ(m_pListener->wans[1].second, 4);
    EXPECT_EQ(m_pListener->wans[2], (std::pair<int32_t, int32_t> {0, 0}));

    // One element per server: WAN 1, then WAN 2 with the silent server last.
    Session::Outbound::ConnectionServer::SetKernelPort(nullptr);
    // The source is a local variable of this test, so the configuration must let go of it before
    // the test returns.
    GetWebConfig()->SetSources(nullptr, nullptr);
    GetWebConfig()->Reset();
    ASSERT_EQ(m_account.sent.size(), 1u);
    CConnectionServerMessage relay;
    // The results are wrapped twice: the relay message carries the user server request in its
    // payload, so two decodes are needed.
    ASSERT_TRUE(relay.Decode(m_account.sent[0].data(), static_cast<uint32_t>(m_account.sent[0].size())));
    CUserServerMessageNG request;
    ASSERT_TRUE(request.DecodeField(relay.m_cPayload.Payload));
    ASSERT_EQ(request.m_aBandwidthStats.GetCount(), 3u);
    struct TRow
    {
        int32_t iWan, iLost, iPercent;
        const char* pszHost;
    };
    // WAN 1 comes first although WAN 2 won, so the rows do not follow the ranking of the WANs.
    // Inside WAN 2 they do follow the servers' ranking: 2-2 stands before 2-1, the reverse of the
    // text records.
    const TRow rows[] = {{1, 2, 4, "1-1.qs.zd.test"}, {2, 0, 0, "2-2.qs.zd.test"}, {2, 50, 100, "2-1.qs.zd.test"}};
    for (uint32_t i = 0; i < 3; ++i) {
        const auto& stats = std::as_const(request.m_aBandwidthStats).GetElement(i);
        EXPECT_EQ(stats.WanNr.Get(), rows[i].iWan) << i;
        EXPECT_EQ(stats.Lost.Get(), rows[i].iLost) << i;
        EXPECT_EQ(stats.LostPercentage.Get(), rows[i].iPercent) << i;
        EXPECT_EQ(stats.ServerAddress.Get(), rows[i].pszHost) << i;
        // The clock never moved, so answered probes average 0. The silent server is stored as 0
        // too, although GetAverageDelay gives -1 for it, so only its loss shows that it did not
        // answer.
        EXPECT_EQ(stats.AvgDelay.Get(), 0) << i;
    }
    EXPECT_EQ(request.m_cIpAddressV2.IpAddress.GetText(), "127.0.0.9");
    // The store hears no answer here: let it time out.
    CFrameworkLock lock;
    Session::Outbound::ConnectionServer::_Private::GetRelayRegistry().ExpireRequests(UINT64_MAX);
}

TEST_F(WanTestTest, BadEchoesStaleEchoesCancelAndALeftTimer)
{
    SetServers({"1-1.qs.zd.test"}, {{"1-1.qs.zd.test", "127.0.0.51"}});
    // An undecodable echo ends the run.
    CFakeQualityServer::TBehaviour garbage;
    garbage.bGarbage = true;
    m_quality.SetBehaviour("127.0.0.51", garbage);
    Start();
    // No timer is fired here: the first bad echo is enough to end the run.
    EXPECT_EQ(m_pListener->WaitEnd(), "error:Unable to decode packet");

    // Echoes older than 60 s are not counted.
    NewListener();
    CFakeQualityServer::TBehaviour hold;
    hold.bHold = true;
    m_quality.SetBehaviour("127.0.0.51", hold);
    Start();
    ASSERT_TRUE(WaitProbing());
    SendAllProbes(1);
    for (int i = 0; i < 3000 && m_quality.GetReceived("127.0.0.51") < 50; ++i)
        std::this_thread::sleep_for(10ms);
    // One millisecond more than kMaxDelayMs, so the held echoes are just too old.
    m_tick.Advance(60001);
    m_quality.ReleaseHeld();
    // Ignored echoes do not complete the run, so the final wait has to be ended by hand. It makes
    // no difference whether the echoes arrive before or after this.
    m_timers.Fire();
    EXPECT_EQ(m_pListener->WaitEnd(), "finished:1");
    // All 50 probes count as lost, yet the run finishes without an error and names its only WAN
    // the best.
    EXPECT_EQ(m_pListener->wans[1].second, 100);

    // Cancelled while probing: nothing more is heard.
    NewListener();
    m_quality.SetBehaviour("127.0.0.51", {});
    Start();
    ASSERT_TRUE(WaitProbing());
    // Allowed because the run has not reported an end. The listener's pTest is invalid from here
    // on.
    GetWanTestFactory().Destroy(m_pListener->pTest);
    {
        CFrameworkLock lock;
        EXPECT_TRUE(m_timers.armed.empty());
    }
    EXPECT_FALSE(m_pListener->HasEnded());

    // A run destroyed with its timer still set reports it.
    SetErrorReportSink(&m_account);
    NewListener();
    Start();
    ASSERT_TRUE(WaitProbing());
    // Deleting the run directly skips the cancel event, which would have killed the timer, so the
    // destructor finds it still set.
    delete m_pListener->pTest;
    SetErrorReportSink(nullptr);
    // The sink joins subject and text with ": ", so "WanTest error" is the subject.
    EXPECT_EQ(m_account.reports, std::vector<std::string> {"WanTest error: A timer is still running in the destructor"});
    EXPECT_FALSE(m_pListener->HasEnded());
}

TEST(WanTestRankingTest, LostThenAverageThenMinimumThenMaximum)
{
    // Builds a server from its delays alone. The loss follows from their number, since
    // GetLostCount is 50 minus the size of the list.
    auto Server = [](uint32_t uiNumber, std::vector<int32_t> delays) {
        auto pServer = std::make_unique<TServer>();
        pServer->uiNumber = uiNumber;
        pServer->delays = std::move(delays);
        return pServer;
    };
    std::vector<int32_t> many(50, 10); // no loss, all 10 ms
    // The lowest average of all, but loss is compared first, so this server still ranks behind
    // those that lost nothing.
    std::vector<int32_t> fewer(48, 1); // 2 lost
    std::vector<int32_t> wide(50, 10);
    wide.front() = 5;
    wide.back() = 15; // average 10, minimum 5
    // (49 * 10 + 59) / 50 = 549 / 50, which integer division cuts to 10. Average and minimum then
    // equal those of "many", and only the maximum decides.
    std::vector<int32_t> high(50, 10);
    high.back() = 59; // average 10 (integer), maximum 59
    std::vector<std::unique_ptr<TServer>> servers;
    servers.push_back(Server(1, {}));
    servers.push_back(Server(2, fewer));
    servers.push_back(Server(3, many));
    servers.push_back(Server(4, high));
    servers.push_back(Server(5, wide));
    servers.push_back(Server(6, many));
    // The order grows as 1; 2 1; 3 2 1; 3 4 2 1; 5 3 4 2 1. Server 6 then does not come before 5
    // but goes in front of its equal, 3, which gives 5 6 3 4 2 1.
    _Private::CWanTest::RankServers(servers);
    std::vector<uint32_t> order;
    for (const auto& pServer : servers)
        order.push_back(pServer->uiNumber);
    // 5 has the lower minimum, 6 and 3 are equal (the later first), 4 the
    // higher maximum, 2 lost two, 1 answered nothing.
    EXPECT_EQ(order, (std::vector<uint32_t> {5, 6, 3, 4, 2, 1}));
    const TServer& silent = *servers.back();
    EXPECT_EQ(silent.GetAverageDelay(), -1);
    EXPECT_EQ(silent.GetMinDelay(), -1);
    EXPECT_EQ(silent.GetMaxDelay(), -1);
    EXPECT_EQ(silent.GetLostCount(), 50);
    EXPECT_EQ(silent.GetLossPercent(), 100);
}

TEST(WanTestParseTest, ServerNamesMustNameTheirWanServerAndDomain)
{
    struct TCase
    {
        std::vector<std::string> answers;
        std::string sError;
        std::vector<std::string> order; // "<wan>-<server>" in probe order
    };
    // The accepted names show that the domain is matched without regard to case and that a WAN
    // number may use the full unsigned 32-bit range, though it is kept signed: 4294967295 becomes
    // -1. 99999999999 does not fit and is refused, as are a leading minus sign, a missing number
    // or dot, and text after the domain. Server 1 may occur in both WAN 1 and WAN 2, but not twice
    // in one.
    const TCase cases[] = {
        {{"1-1.qs.zd.test", "2-1.qs.zd.test", "1-2.QS.ZD.TEST"}, "", {"1-1", "2-1", "1-2"}},
        {{"4294967295-0.qs.zd.test"}, "", {"-1-0"}},
        {{}, "No WAN's found", {}},
        {{"2-1.qs.zd.test", "2-1.qs.zd.test"}, "Server 1 is already in the list of wan 2", {}},
        {{"x-1.qs.zd.test"}, "The address x-1.qs.zd.test is not in the correct format", {}},
        {{"1-1.qs.other.test"}, "The address 1-1.qs.other.test is not in the correct format", {}},
        {{"1-1.qs.zd.test.evil"}, "The address 1-1.qs.zd.test.evil is not in the correct format", {}},
        {{"1-.qs.zd.test"}, "The address 1-.qs.zd.test is not in the correct format", {}},
        {{"1-1qs.zd.test"}, "The address 1-1qs.zd.test is not in the correct format", {}},
        {{"-1-1.qs.zd.test"}, "The address -1-1.qs.zd.test is not in the correct format", {}},
        {{"99999999999-1.qs.zd.test"}, "The address 99999999999-1.qs.zd.test is not in the correct format", {}},
    };
    for (const TCase& c : cases) {
        _Private::CWanTest::TWanList list;
        std::string sError;
        EXPECT_EQ(_Private::CWanTest::ParseWanList(c.answers, kDomain, list, sError), c.sError.empty());
        EXPECT_EQ(sError, c.sError);
        std::vector<std::string> order;
        for (const TServer* pServer : list.servers) {
            for (const auto& pWan : list.wans) {
                // A server does not know its WAN, and its number is not unique: 1-1 and 2-1 are
                // both number 1. Comparing the pointer finds the WAN that really holds it.
                if (pWan->serverMap.count(pServer->uiNumber) && pWan->serverMap.at(pServer->uiNumber) == pServer)
                    order.push_back(std::to_string(pWan->iNumber) + "-" + std::to_string(pServer->uiNumber));
            }
        }
        // After a failure only the result and the error text are checked, so nothing is promised
        // about what the list then holds.
        if (c.sError.empty()) {
            EXPECT_EQ(order, c.order);
        }
    }
}

// Port and address are put into network byte order, as a socket reports a sender.
sockaddr_in Sender(const char* pszAddress, uint16_t uiPort)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uiPort);
    inet_pton(AF_INET, pszAddress, &address.sin_addr);
    return address;
}

// An echo as long as a real probe, with a zeroed payload. The timestamp is the time the probe
// left, from which the recorder works out the delay.
std::vector<uint8_t> Echo(uint16_t uiSequence, uint32_t uiTimestamp)
{
    RtpHeader header;
    header.uiSequenceNumber = uiSequence;
    header.uiTimestamp = uiTimestamp;
    std::vector<uint8_t> packet(172);
    header.Write(packet.data());
    return packet;
}

TEST(WanTestEchoTest, OnlyTheProbedServersFirstTimelyEchoCounts)
{
    using EResult = _Private::CWanTest::CEchoRecorder::EResult;
    TServer a;
    a.sAddress = "127.0.0.51";
    TServer b;
    b.sAddress = "127.0.0.52";
    const std::vector<TServer*> servers {&a, &b};
    _Private::CWanTest::CEchoRecorder recorder(80);
    // Sequence 0 goes to a first and is given to b below, so an echo of 0 from a must later be
    // refused.
    recorder.Sent(0, a);
    recorder.Sent(1, b);
    recorder.Sent(2, a);
    // The sequence numbers wrap: 65536 probes later 0 names b's probe.
    recorder.Sent(static_cast<uint16_t>(65536), b);
    struct TCase
    {
        const char* pszSender;
        uint16_t uiPort;
        std::vector<uint8_t> datagram;
        uint32_t uiNow;
        EResult eResult;
    };
    // The rows share one recorder and depend on their order: the second is refused because the
    // first already used up probe 2. A refused echo does not use up its probe, so probe 0 still
    // counts after one echo that is too old and one from the future. Sequence 7 was never sent:
    // from a known server that is UnknownServer, from a foreign address it is just ignored. Eleven
    // bytes are one short of an RTP header.
    const TCase cases[] = {
        {"127.0.0.51", 80, Echo(2, 1000), 1030, EResult::Counted},
        {"127.0.0.51", 80, Echo(2, 1000), 1031, EResult::Ignored}, // twice
        {"127.0.0.59", 80, Echo(1, 1000), 1040, EResult::Ignored}, // a foreign copy
        {"127.0.0.52", 81, Echo(1, 1000), 1040, EResult::Ignored},
        {"127.0.0.52", 80, Echo(1, 1000), 1040, EResult::Counted},
        {"127.0.0.51", 80, Echo(0, 1000), 1040, EResult::Ignored}, // 0 is b's now
        {"127.0.0.52", 80, Echo(0, 1000), 1000 + 60001, EResult::Ignored}, // too old
        {"127.0.0.52", 80, Echo(0, 1000), 999, EResult::Ignored}, // from the future
        {"127.0.0.52", 80, Echo(0, 1000), 1000 + 60000, EResult::Counted},
        {"127.0.0.51", 80, Echo(7, 1000), 1040, EResult::UnknownServer},
        {"127.0.0.59", 80, Echo(7, 1000), 1040, EResult::Ignored},
        {"127.0.0.51", 80, std::vector<uint8_t>(11), 1040, EResult::Undecodable},
    };
    for (const TCase& c : cases) {
        const sockaddr_in sender = Sender(c.pszSender, c.uiPort);
        EXPECT_EQ(recorder.Record(sender, c.datagram.data(), uint32_t(c.datagram.size()), c.uiNow, servers),
            c.eResult)
            << &c - cases;
    }
    // The counted rows are the first, fifth and ninth, with delays of 1030 - 1000 = 30 for a, and
    // 40 and 60000 for b. Exactly 60000 ms is still accepted.
    EXPECT_EQ(recorder.GetReceived(), 3u);
    EXPECT_EQ(a.delays, std::vector<int32_t> {30});
    EXPECT_EQ(b.delays, (std::vector<int32_t> {40, 60000}));
}

TEST(WanTestRankingTest, EventNames)
{
    const char* const names[] = {"Start", "Cancel", "DnsSuccess", "DnsError", "Data", "Timer", "evtSocketOpened"};
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(_Private::CWanTest::GetEventName(i), names[i]);
    // 7 is the first value after evtSocketOpened, which is 6, so it takes the fallback text.
    EXPECT_EQ(_Private::CWanTest::GetEventName(7), "Unknown (7)");
}

} // namespace
} // namespace Zeq::Ng::WanTest
