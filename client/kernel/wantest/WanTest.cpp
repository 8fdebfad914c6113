/*
 * Measures delay and loss to the servers of several WANs and reports the number of the best WAN. A
 * run is a state machine: DNS, socket and timer callbacks all become events in HandleEvent, which
 * hands them to the handler of the current state. One lookup gives the server names, further
 * lookups give their addresses one by one, then probes go round the servers and echoes are matched
 * by sequence number. After a last wait for late echoes the servers are ranked, the results stored
 * and the listener told. A run deletes itself once it has ended.
 */
#include "client/kernel/wantest/WanTest.h"

#include "client/calls/p2p/RtpHeader.h"
#include "client/kernel/ErrorReport.h"
#include "client/kernel/web/WebConfig.h"
#include "framework/core/FormatText.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/TraceSuspender.h"
#include "framework/core/ZeqBase.h"
#include "protocol/service/UserServerRequests.h"
#include "util/LabelSettings.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <list>
#include <numeric>

namespace Zeq::Ng::WanTest {

using Synchronization::CFrameworkLock;

namespace {

// Until set: the service's WAN-test host and quality-server domain.
TWanTestSettings& Settings()
{
    static TWanTestSettings settings = [] {
        TWanTestSettings defaults;
        defaults.sHost = "wantest." + GetProductDomain();
        defaults.sDomain = "quality." + GetProductDomain();
        return defaults;
    }();
    return settings;
}

// Reads "<wan>-<server>." at the start of the text; the rest must be the domain.
bool ParseServerName(const std::string& sText, const std::string& sDomain, uint32_t& uiWan, uint32_t& uiServer)
{
    const char* pEnd = sText.data() + sText.size();
    // For "2-1." followed by the domain this gives WAN 2 and server 1. Reading into an unsigned
    // number refuses a sign, and a number too large for 32 bits sets ec, so both make the name
    // invalid.
    auto wan = std::from_chars(sText.data(), pEnd, uiWan);
    if (wan.ec != std::errc() || wan.ptr == pEnd || *wan.ptr != '-')
        return false;
    auto server = std::from_chars(wan.ptr + 1, pEnd, uiServer);
    if (server.ec != std::errc() || server.ptr == wan.ptr + 1 || server.ptr == pEnd || *server.ptr != '.')
        return false;
    const std::string sRest(server.ptr + 1, pEnd);
    // The sizes are compared first because std::equal reads as many characters from the domain as
    // sRest has.
    return !sDomain.empty() && sRest.size() == sDomain.size()
        && std::equal(sRest.begin(), sRest.end(), sDomain.begin(),
            [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}

// Insertion sort as the ranking asks: each element goes before the first
// sorted one it comes before, else last; of two equal elements the later
// ends first.
template <typename T, typename TKey>
void InsertionSort(std::vector<T>& items, TKey key)
{
    std::list<T> sorted;
    for (T& item : items) {
        auto at = std::find_if(sorted.begin(), sorted.end(),
            [&](const T& other) { return _Private::CWanTest::ComesBefore(key(item), key(other)); });
        sorted.insert(at, std::move(item));
    }
    items.assign(std::make_move_iterator(sorted.begin()), std::make_move_iterator(sorted.end()));
}

} // namespace

void SetWanTestSettings(const TWanTestSettings& settings)
{
    CFrameworkLock lock;
    Settings() = settings;
}

namespace _Private {

int32_t CWanTest::TWan::TServer::GetAverageDelay() const
{
    if (delays.empty())
        return -1;
    // The 64-bit sum cannot overflow on the way, and the division drops the fraction: delays of 10
    // and 11 give 10.
    const int64_t iSum = std::accumulate(delays.begin(), delays.end(), int64_t {0});
    return static_cast<int32_t>(iSum / static_cast<int64_t>(delays.size()));
}

int32_t CWanTest::TWan::TServer::GetMinDelay() const
{
    return delays.empty() ? -1 : *std::min_element(delays.begin(), delays.end());
}

int32_t CWanTest::TWan::TServer::GetMaxDelay() const
{
    return delays.empty() ? -1 : *std::max_element(delays.begin(), delays.end());
}

std::string CWanTest::GetEventName(uint32_t uiEvent)
{
    // Indexed by the event's number, so the order must follow EEvent. The seven names cover 0 to
    // 6; 7 gives "Unknown (7)".
    static const char* const kNames[] = {"Start", "Cancel", "DnsSuccess", "DnsError", "Data", "Timer", "evtSocketOpened"};
    if (uiEvent < std::size(kNames))
        return kNames[uiEvent];
    return FormatText("Unknown (%u)", uiEvent);
}

// Loss outweighs delay: a server with no loss and an average of 200 comes before one with a single
// loss and an average of 20. The later figures only break ties.
bool CWanTest::ComesBefore(const TWan::TServer& a, const TWan::TServer& b)
{
    if (a.GetLostCount() != b.GetLostCount())
        return a.GetLostCount() < b.GetLostCount();
    if (a.GetAverageDelay() != b.GetAverageDelay())
        return a.GetAverageDelay() < b.GetAverageDelay();
    if (a.GetMinDelay() != b.GetMinDelay())
        return a.GetMinDelay() < b.GetMinDelay();
    // True for two equal servers as well, which is not the strict order std::sort demands;
    // InsertionSort copes because it only looks for the first place that fits.
    return a.GetMaxDelay() <= b.GetMaxDelay();
}

CWanTest::CWanTest(IWanTest* pListener, uint32_t uiContext, const TWanTestSettings& settings)
    : m_pListener(pListener)
    , m_uiContext(uiContext)
    , m_settings(settings)
    , m_timers(settings.pTimers != nullptr ? *settings.pTimers : TimersV2::_Private::TimersImplementation::GetInstance())
    , m_recorder(settings.uiProbePort)
{
}

CWanTest::~CWanTest()
{
    // Destroy and the DNS callbacks already hold this lock when the run deletes itself, so it has
    // to be one that the same thread can take again.
    CFrameworkLock lock;
    if (m_hTimer != 0) {
        KillTimer();
        SendErrorReport(false, false, "", "WanTest error", "A timer is still running in the destructor");
    }
    // A query is still out when the run was cancelled during a lookup, as Cancel there does not
    // release it. Finished queries have cleared the pointer already.
    if (m_pQuery != nullptr)
        ::Dns::ReleaseDnsWrapper(m_pQuery);
    CloseSocket();
}

int32_t CWanTest::GetAverageDelayOfWan(CWanTest* pTest, int32_t iWan)
{
    // The front server is the best one only after SortWans. The run is deleted soon after
    // OnFinished returns, so the listener has to ask for these figures within that call. An
    // unknown WAN gives 0.
    const auto found = pTest->m_list.wanMap.find(iWan);
    if (found == pTest->m_list.wanMap.end() || found->second->servers.empty())
        return 0;
    return found->second->servers.front()->GetAverageDelay();
}

int32_t CWanTest::GetLossPercentOfWan(CWanTest* pTest, int32_t iWan)
{
    const auto found = pTest->m_list.wanMap.find(iWan);
    if (found == pTest->m_list.wanMap.end() || found->second->servers.empty())
        return 0;
    return found->second->servers.front()->GetLossPercent();
}

void CWanTest::HandleEvent(EEvent eEvent)
{
    // Events may nest (the socket reports itself open inside Open); the run
    // is deleted when the outermost one returns.
    ++m_iDepth;
    if (!m_bEnded) {
        // Taken before the handler runs, which may change the state. These two events come for
        // each packet or tick, so their traces are held back.
        const bool bQuiet = m_eState == EState::Probing && (eEvent == Data || eEvent == Timer);
        const CTraceSuspender suspender(bQuiet);
        switch (m_eState) {
        case EState::Idle:
            OnIdle(eEvent);
            break;
        case EState::ResolvingHost:
            OnResolvingHost(eEvent);
            break;
        case EState::ResolvingServers:
            OnResolvingServers(eEvent);
            break;
        case EState::Probing:
            OnProbing(eEvent);
            break;
        case EState::Draining:
            OnDraining(eEvent);
            break;
        }
    }
    // No caller may touch a member after HandleEvent returns, since the object may be gone. An
    // event nested in another leaves the depth above 0 and so leaves the deletion to the outer
    // one.
    if (--m_iDepth == 0 && m_bEnded)
        delete this;
}

void CWanTest::End()
{
    m_bEnded = true;
}

void CWanTest::Stop()
{
    KillTimer();
    CloseSocket();
    End();
}

void CWanTest::Fail(const std::string& sText)
{
    // The listener is called before the run is marked as ended. A Destroy from inside OnError
    // arrives as a nested event, so the object still outlives this handler.
    m_pListener->OnError(m_uiContext, sText);
    End();
}

void CWanTest::KillTimer()
{
    if (m_hTimer != 0)
        m_timers.KillTimer(m_hTimer);
    // With the handle at 0, a late tick of the killed timer no longer matches in OnTimer.
    m_hTimer = 0;
}

void CWanTest::CloseSocket()
{
    if (m_uiSocket != 0)
        Connections::Udp::Close(m_uiSocket);
    m_uiSocket = 0;
}

void CWanTest::StartQuery(const std::string& sName, uint32_t uiType)
{
    m_answers.clear();
    ::Dns::CreateDnsWrapper(sName, uiType, this, this, m_pQuery);
}

void CWanTest::OnIdle(EEvent eEvent)
{
    if (eEvent != Start)
        return;
    m_uiHostAttempt = 1;
    m_eState = EState::ResolvingHost;
    StartQuery(m_settings.sHost, 3);
}

void CWanTest::OnResolvingHost(EEvent eEvent)
{
    switch (eEvent) {
    case DnsSuccess: {
        std::string sError;
        if (!ParseWanList(m_answers, m_settings.sDomain, m_list, sError)) {
            Fail(sError);
            return;
        }
        m_uiServerIndex = 0;
        m_eState = EState::ResolvingServers;
        // A parsed list has at least one server, so index 0 exists. m_uiServerIndex tells
        // OnResolvingServers whose address the next answer is.
        StartQuery(m_list.servers[0]->sHostName, 0);
        return;
    }
    case DnsError:
        // Only this first lookup gets a second try; a failed lookup of a server ends the run at
        // once.
        if (m_uiHostAttempt == 1) {
            m_uiHostAttempt = 2;
            StartQuery(m_settings.sHost, 3);
            return;
        }
        Fail("Main Dns could not be retrieved");
        return;
    case Cancel:
        End();
        return;
    default:
        return;
    }
}

void CWanTest::OnResolvingServers(EEvent eEvent)
{
    switch (eEvent) {
    case DnsSuccess: {
        if (m_answers.empty()) {
            Fail("Unable to get the address of a WAN b");
            return;
        }
        m_list.servers[m_uiServerIndex]->sAddress = m_answers.front();
        // With three servers the index runs 0, 1, 2; on reaching 3 all addresses are known and the
        // socket can be opened.
        if (++m_uiServerIndex < m_list.servers.size()) {
            StartQuery(m_list.servers[m_uiServerIndex]->sHostName, 0);
            return;
        }
        // The first report may come inside Open.
        Connections::Udp::Open(17, 0, this, m_uiSocket, 0, 0, 0);
        return;
    }
    case DnsError:
        Fail("Unable to get the address of a WAN");
        return;
    // Opening the socket has no state of its own, so its report arrives here. The first probe
    // leaves at once and the timer sends the rest.
    case evtSocketOpened:
        m_uiServerIndex = 0;
        if (!SendProbe(*m_list.servers[0])) {
            Stop();
            return;
        }
        m_timers.SetTimer(kProbeIntervalMs, true, *this, 0, m_hTimer);
        m_eState = EState::Probing;
        return;
    case Cancel:
        Stop();
        return;
    default:
        return;
    }
}

void CWanTest::OnProbing(EEvent eEvent)
{
    const uint32_t uiTotal = static_cast<uint32_t>(m_list.servers.size()) * kProbes;
    switch (eEvent) {
    case Timer:
        // A wrap means that a full round has been sent. With 4 servers the fourth tick reports
        // m_uiSent = 4 before sending the fifth probe. The last round switches to Draining before
        // the index wraps, so 100 percent is not reported.
        if (++m_uiServerIndex == m_list.servers.size()) {
            m_uiServerIndex = 0;
            m_pListener->OnProgress(m_uiContext, static_cast<int32_t>(m_uiSent * 100 / uiTotal));
        }
        if (!SendProbe(*m_list.servers[m_uiServerIndex])) {
            Stop();
            return;
        }
        if (m_uiSent == uiTotal) {
            // The repeating timer has to go before its handle is overwritten by that of the
            // one-shot timer.
            KillTimer();
            m_timers.SetTimer(kDrainMs, *this, 0, m_hTimer);
            m_eState = EState::Draining;
        }
        return;
    case Data:
        if (!RecordAnswer()) {
            Stop();
        }
        return;
    case Cancel:
        Stop();
        return;
    default:
        return;
    }
}

void CWanTest::OnDraining(EEvent eEvent)
{
    switch (eEvent) {
    case Data:
        if (!RecordAnswer()) {
            Stop();
            return;
        }
        // Once all probes are answered there is nothing left to wait for. A single lost probe
        // makes the run wait for the timer.
        if (m_recorder.GetReceived() == m_uiSent) {
            KillTimer();
            Finish();
            End();
        }
        return;
    case Timer:
        // The one-shot timer has ended by itself.
        m_hTimer = 0;
        Finish();
        End();
        return;
    case Cancel:
        Stop();
        return;
    default:
        return;
    }
}

bool CWanTest::ParseWanList(
    const std::vector<std::string>& answers, const std::string& sDomain, TWanList& list, std::string& sError)
{
    if (answers.empty()) {
        sError = "No WAN's found";
        return false;
    }
    for (const std::string& sText : answers) {
        uint32_t uiWan = 0;
        uint32_t uiServer = 0;
        if (!ParseServerName(sText, sDomain, uiWan, uiServer)) {
            sError = FormatText("The address %s is not in the correct format", sText.c_str());
            return false;
        }
        const int32_t iWan = static_cast<int32_t>(uiWan);
        // The reference is to the map's own slot, null for a new WAN, so filling pWan also fills
        // the map. The map and list.servers hold plain pointers; the WANs own their servers
        // through unique_ptr, so sorting or growing the vectors leaves those pointers valid.
        TWan*& pWan = list.wanMap[iWan];
        if (pWan == nullptr) {
            list.wans.push_back(std::make_unique<TWan>());
            pWan = list.wans.back().get();
            pWan->iNumber = iWan;
        }
        if (pWan->serverMap.count(uiServer) != 0) {
            sError = FormatText("Server %d is already in the list of wan %d", static_cast<int>(uiServer), iWan);
            return false;
        }
        auto pServer = std::make_unique<TWan::TServer>();
        pServer->uiNumber = uiServer;
        pServer->sHostName = sText;
        pWan->serverMap[uiServer] = pServer.get();
        list.servers.push_back(pServer.get());
        pWan->servers.push_back(std::move(pServer));
    }
    return true;
}

bool CWanTest::SendProbe(TWan::TServer& server)
{
    RtpHeader header;
    header.uiSequenceNumber = m_uiSequence;
    // The echo brings this time back, so the delay is worked out from the packet itself against
    // the same clock.
    header.uiTimestamp = static_cast<uint32_t>(m_clock.Now());
    uint8_t packet[RtpHeader::kSize + kPayloadBytes] = {};
    header.Write(packet);
    Connections::Udp::TUdpError error;
    if (!Connections::Udp::SendTo(
            m_uiSocket, server.sAddress.c_str(), m_settings.uiProbePort, packet, sizeof(packet), &error)) {
        Fail(FormatText("Unable to send a packet to %s", server.sAddress.c_str()));
        return false;
    }
    m_recorder.Sent(m_uiSequence, server);
    ++m_uiSequence;
    ++server.uiSent;
    ++m_uiSent;
    return true;
}

bool CWanTest::RecordAnswer()
{
    switch (m_recorder.Record(*m_pSender, m_pDatagram, m_uiDatagramLength, static_cast<uint32_t>(m_clock.Now()),
        m_list.servers)) {
    case CEchoRecorder::EResult::Undecodable:
        Fail("Unable to decode packet");
        return false;
    case CEchoRecorder::EResult::UnknownServer:
        Fail("Unable to find the correct server");
        return false;
    default:
        return true;
    }
}

CWanTest::CEchoRecorder::EResult CWanTest::CEchoRecorder::Record(const sockaddr_in& sender, const uint8_t* pData,
    uint32_t uiLength, uint32_t uiNowMs, const std::vector<TWan::TServer*>& servers)
{
    RtpHeader header;
    if (!header.Parse(pData, uiLength))
        return EResult::Undecodable;
    char szSender[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &sender.sin_addr, szSender, sizeof(szSender));
    const bool bFromProbePort = ntohs(sender.sin_port) == m_uiProbePort;
    const auto found = m_sequenceMap.find(header.uiSequenceNumber);
    if (found == m_sequenceMap.end()) {
        // An unknown sequence number is an error only when it comes from one of the tested servers
        // on the probe port; stray packets from elsewhere must not end the run.
        const bool bFromAServer = bFromProbePort
            && std::any_of(servers.begin(), servers.end(),
                [&](const TWan::TServer* pServer) { return pServer->sAddress == szSender; });
        return bFromAServer ? EResult::UnknownServer : EResult::Ignored;
    }
    TProbe& probe = found->second;
    // Only the first echo from the very server that was probed counts, so duplicates cannot hide
    // losses.
    if (!bFromProbePort || probe.pServer->sAddress != szSender || probe.bAnswered)
        return EResult::Ignored;
    // Unsigned subtraction survives the wrap of the 32-bit clock: sent at 0xFFFFFFF0 and back at
    // 0x10 gives 32. A result outside the range leaves the probe unanswered.
    const int32_t iDelay = static_cast<int32_t>(uiNowMs - header.uiTimestamp);
    if (iDelay < 0 || iDelay > kMaxDelayMs)
        return EResult::Ignored;
    probe.bAnswered = true;
    probe.pServer->delays.push_back(iDelay);
    ++probe.pServer->uiAnswers;
    ++m_uiReceived;
    return EResult::Counted;
}

void CWanTest::RankServers(std::vector<std::unique_ptr<TWan::TServer>>& servers)
{
    InsertionSort(servers, [](const std::unique_ptr<TWan::TServer>& p) -> const TWan::TServer& { return *p; });
}

void CWanTest::SortWans()
{
    // Servers come first, because the WANs are then compared by their front server, which must
    // already be the best. ParseWanList gives each WAN at least one.
    for (auto& pWan : m_list.wans)
        RankServers(pWan->servers);
    InsertionSort(m_list.wans, [](const std::unique_ptr<TWan>& p) -> const TWan::TServer& { return *p->servers.front(); });
}

void CWanTest::StoreResults()
{
    if (m_settings.pAccount == nullptr || !GetWebConfig()->GetWanTestResultEnabled())
        return;
    ::Session::Outbound::ConnectionServer::UserServer::StoreWanTestResults::TWanTest results;
    // Runs after SortWans, so each WAN's servers are listed best first. Lost probes have no entry
    // among the delays.
    for (const auto& pWan : m_list.wans) {
        for (const auto& pServer : pWan->servers)
            results[pWan->iNumber].push_back({pServer->sHostName, pServer->delays});
    }
    ::Session::Outbound::ConnectionServer::UserServer::StoreWanTestResults::Start(
        m_settings.pAccount->GetUserName(), m_settings.pAccount->GetPublicAddress(), results);
}

void CWanTest::Finish()
{
    CloseSocket();
    SortWans();
    StoreResults();
    m_pListener->OnFinished(m_uiContext, m_list.wans.front()->iNumber);
}

// ---- events

void CWanTest::OnResolved(::Dns::_Private::CDnsWrapper*, void*, const std::vector<std::string>& results)
{
    CFrameworkLock lock;
    m_pQuery = nullptr; // the wrapper ends after its report
    // The pointer is cleared before the event because the handler may start a new query, which
    // sets it again, or end the run.
    m_answers = results;
    HandleEvent(DnsSuccess);
}

void CWanTest::OnFailed(::Dns::_Private::CDnsWrapper*, void*, const std::string&)
{
    CFrameworkLock lock;
    m_pQuery = nullptr;
    HandleEvent(DnsError);
}

void CWanTest::IUdpUp(uint32_t, uint32_t, const char*, uint16_t)
{
    HandleEvent(evtSocketOpened);
}

void CWanTest::IUdpData(uint32_t, uint32_t, const sockaddr_in* pSender, const uint8_t* pData, uint32_t uiLength)
{
    // These pointers serve only the Data event below, which is handled before this call returns;
    // nothing may keep them for later.
    m_pSender = pSender;
    m_pDatagram = pData;
    m_uiDatagramLength = uiLength;
    HandleEvent(Data);
}

void CWanTest::OnTimer(TimersV2::TimerHandle handle, uintptr_t)
{
    if (handle == m_hTimer)
        HandleEvent(Timer);
}

} // namespace _Private

void WanTestFactory::Create(IWanTest* pListener, uint32_t uiContext, _Private::CWanTest*& pTest)
{
    CFrameworkLock lock;
    // The caller's pointer is set before Start, so it is valid in any callback made during it. The
    // run frees itself, and the pointer must not be used after that.
    pTest = new _Private::CWanTest(pListener, uiContext, Settings());
    pTest->HandleEvent(_Private::CWanTest::Start);
}

void WanTestFactory::Destroy(_Private::CWanTest* pTest)
{
    CFrameworkLock lock;
    // Start has already left Idle, so Cancel ends the run in whichever state it is, without a call
    // to the listener.
    pTest->HandleEvent(_Private::CWanTest::Cancel);
}

WanTestFactory& GetWanTestFactory()
{
    static WanTestFactory factory;
    return factory;
}

} // namespace Zeq::Ng::WanTest
