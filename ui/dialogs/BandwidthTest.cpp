/*
 * Runs one bandwidth test at a time as a state machine: public calls and the resolver, timer and
 * socket events take the framework lock, then act on the current state object or on the steps kept
 * here. BeginTest clears the previous run and finds an address, Connect requests a connection,
 * ApplyConfig takes in the server's values, and OnAck and OnData count blocks until their phase is
 * complete. The counters, the connection list and the phase ticks are shared by these steps under
 * that lock. Null is the idle state, and Init and Exit refuse to work outside it.
 */
#include "ui/dialogs/BandwidthTest.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/core/FormatText.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/ZeqBase.h"
#include "platform/TickSource.h"
#include "ui/dialogs/BandwidthTestStates.h"
#include "util/GuidString.h"
#include "util/LabelSettings.h"
#include "util/md5/MD5Checksum.h"

namespace Zeq::Ng {

namespace {

using Synchronization::CFrameworkLock;

constexpr uint32_t kDefaultDeadlineMs = 180000;

// Four integers separated by points, as scanf's "%d.%d.%d.%d" reads them.
bool ReadsAsFourNumbers(const std::string& sHost)
{
    const char* p = sHost.c_str();
    for (int iPart = 0; iPart < 4; ++iPart) {
        if (iPart > 0 && *p++ != '.')
            return false;
        while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
            ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (*p < '0' || *p > '9')
            return false;
        while (*p >= '0' && *p <= '9')
            ++p;
    }
    return true;
}

std::string WithoutScheme(const std::string& sUrl)
{
    const size_t uiScheme = sUrl.find("://");
    return uiScheme == std::string::npos ? sUrl : sUrl.substr(uiScheme + 3);
}

} // namespace

CBandwidthTest::TSettings CBandwidthTest::GetDefaultSettings()
{
    TSettings settings;
    settings.sNameServer = "ns1." + GetProductDomain();
    settings.sWebDnsAfterFailure = WithoutScheme(GetClientUrl()) + "/dnsserver.aspx";
    settings.sWebDnsAfterEmptyAnswer = FormatReportHostUrl("%s", "dnsserver.aspx");
    settings.uiDeadlineMs = kDefaultDeadlineMs;
    return settings;
}

std::string CBandwidthTest::GetResultTypeName(uint32_t uiType)
{
    // Indexed by the value of EResultType, so the order here must follow the enumeration and a new
    // result needs its name at the same place. A value past the end, such as 14, gives "Unknown
    // (14)".
    static const char* const s_apszNames[] = {"NotInited", "DnsError", "ConnectError", "UploadError",
        "UploadProgress", "UploadFinished", "DownloadError", "DownloadProgress", "DownloadFinished", "Finished",
        "InvalidConfig", "Stopped", "ServerConfigReceived", "Connected"};
    if (uiType < std::size(s_apszNames))
        return s_apszNames[uiType];
    return FormatText("Unknown (%u)", uiType);
}

int32_t CBandwidthTest::ComputeSpeed(int32_t iCount, int32_t iMessageSize, uint32_t uiElapsedMs)
{
    // Widened before the product: 100000 blocks of 1048576 bytes are about 105 thousand million,
    // far past 32 bits. As an example, 10 blocks of 1000 bytes in 500 ms give 10000 * 1000 / 500 =
    // 20000 bytes per second.
    const int64_t iBytes = int64_t(iCount) * iMessageSize;
    const int64_t iSpeed = iBytes * 1000 / std::max<uint32_t>(uiElapsedMs, 1);
    return static_cast<int32_t>(std::clamp<int64_t>(iSpeed, INT32_MIN, INT32_MAX));
}

int32_t CBandwidthTest::ComputePercentage(int32_t iDone, int32_t iTotal)
{
    // A total of zero or less gives 0 instead of a division by zero; 2 of 3 gives 66.
    return iTotal <= 0 ? 0 : static_cast<int32_t>(int64_t(iDone) * 100 / iTotal);
}

CBandwidthTest::CBandwidthTest()
    : CBandwidthTest(DnsOld::CDnsQuery::GetInstance(), CTimerService::GetInstance())
{
}

// Starts in Null. States are recognised by comparing addresses with SharedState, so a state must
// stay one shared object, and what belongs to a test is kept here and handed to the state as an
// argument.
CBandwidthTest::CBandwidthTest(DnsOld::CDnsQuery& resolver, CTimerService& timers)
    : m_resolver(resolver)
    , m_timers(timers)
    , m_settings(GetDefaultSettings())
    , m_pState(&SharedState<CStateNull>())
{
}

CBandwidthTest::~CBandwidthTest()
{
    // Called before the lock is taken, because the resolver's callbacks take the same lock: if
    // Cancel had to wait for one of them while this thread held it, neither could go on.
    m_resolver.Cancel(this);
    CFrameworkLock lock;
    m_timers.KillTimer(reinterpret_cast<uintptr_t>(this));
}

void CBandwidthTest::SetSettings(const TSettings& settings)
{
    // A running test reads the server names when a stage starts, so a change can still reach its
    // later stages; the deadline is read once, in BeginTest.
    CFrameworkLock lock;
    m_settings = settings;
}

bool CBandwidthTest::Init(CZeqAsyncSocket* pEngine, Callback pCallback, void* pUser)
{
    CFrameworkLock lock;
    // Another engine under a running test would never see its connections.
    if (m_pState != &SharedState<CStateNull>())
        return false;
    // The result is ignored because a first Init has nothing to undo. Exit takes the framework
    // lock again while it is held here, so that lock has to be re-entrant.
    Exit();
    m_pEngine = pEngine;
    m_pCallback = pCallback;
    m_pUser = pUser;
    m_bInitialised = true;
    return true;
}

bool CBandwidthTest::Exit()
{
    CFrameworkLock lock;
    if (!m_bInitialised || m_pState != &SharedState<CStateNull>())
        return false;
    m_pEngine = nullptr;
    m_pCallback = nullptr;
    m_pUser = nullptr;
    m_bInitialised = false;
    return true;
}

void CBandwidthTest::Start(const std::string& sHost, int32_t iPort)
{
    CFrameworkLock lock;
    m_pState->Start(*this, sHost, iPort);
}

void CBandwidthTest::Stop()
{
    CFrameworkLock lock;
    m_pState->Stop(*this);
}

std::string CBandwidthTest::GetStateName()
{
    CFrameworkLock lock;
    return m_pState->GetName();
}

bool CBandwidthTest::IsIdle()
{
    CFrameworkLock lock;
    return m_pState == &SharedState<CStateNull>();
}

// --- events ---

void CBandwidthTest::OnDnsQueryFailed(uint32_t uiUser, const std::string&, uint32_t)
{
    CFrameworkLock lock;
    // uiUser is the stage number that StartStage gave to the query. After stage 3 this passes 4,
    // which skips the loop there and ends the resolution as failed.
    StartStage(uiUser + 1);
}

void CBandwidthTest::OnDnsQueryResult(uint32_t uiUser, const DnsOld::CStringList& addresses,
    const DnsOld::CStringList& names, const DnsOld::CStringList&)
{
    CFrameworkLock lock;
    // The system's resolver lists aliases only: its addresses belong to the
    // name asked. The web DNS names the host beside its addresses.
    if (!addresses.empty() && (!names.empty() || uiUser != 3)) {
        // Cleared before the state is told, since NothingLeft reads it and would otherwise still
        // count a resolution as running.
        m_bResolving = false;
        m_pState->OnAddressesResolved(*this, addresses);
        return;
    }
    // Remembers that the name server did answer, though without usable records; stage 3 picks its
    // web DNS address by this.
    if (uiUser == 2)
        m_bNameServerAnswered = true;
    StartStage(uiUser + 1);
}

void CBandwidthTest::OnTimer(uintptr_t)
{
    CFrameworkLock lock;
    // The deadline takes the same way out as a Stop by the owner.
    m_pState->Stop(*this);
}

void CBandwidthTest::OnSocketEvent(void* pContext, CZeqAsyncSocket*, uint32_t uiEvent, uint32_t,
    HConnection hConnection, void*, uint32_t, void*, uint32_t, const void* pBuffer, uint32_t uiBufferLength,
    uint32_t, uint32_t, uint32_t)
{
    // The context is the object that Connect passed as the last argument of the request.
    auto& test = *static_cast<CBandwidthTest*>(pContext);
    CFrameworkLock lock;
    switch (uiEvent) {
    case CZeqAsyncSocket::eConnected:
        // Each request that Connect counted is taken off here or under eConnectError, before the
        // state runs, so that NothingLeft is already right inside the handler. eClosed concerns a
        // connection that was counted off earlier.
        --test.m_iConnecting;
        test.m_pState->OnConnected(test, hConnection);
        break;
    case CZeqAsyncSocket::eConnectError:
        --test.m_iConnecting;
        test.m_pState->OnClosed(test, hConnection);
        break;
    case CZeqAsyncSocket::eClosed:
        test.m_pState->OnClosed(test, hConnection);
        break;
    case CZeqAsyncSocket::eData: {
        // The text ends at the first zero byte; without one it is empty,
        // and no state takes an empty text.
        const char* pText = static_cast<const char*>(pBuffer);
        const void* pZero = pText ? std::memchr(pText, 0, uiBufferLength) : nullptr;
        if (pZero && pZero != pText)
            test.m_pState->OnMessage(test, std::string(pText));
        break;
    }
    default:
        break;
    }
}

// --- steps ---

void CBandwidthTest::SetState(CState& state)
{
    // Traced before the assignment, while m_pState still names the state being left.
    CZeqBase::GetInstance().Trace("CBandwidthTest: %s -> %s", m_pState->GetName(), state.GetName());
    m_pState = &state;
    // A test that has ended must not leave its deadline running, or the timer could stop the next
    // test started on this object.
    if (&state == &SharedState<CStateNull>())
        m_timers.KillTimer(reinterpret_cast<uintptr_t>(this));
}

void CBandwidthTest::Report(EResultType eType, const TResult& result)
{
    CZeqBase::GetInstance().Trace(
        "CBandwidthTest: report %s (%d)", GetResultTypeName(eType).c_str(), static_cast<int>(eType));
    if (m_pCallback)
        m_pCallback(m_pUser, eType, result);
}

void CBandwidthTest::Report(EResultType eType, int32_t iFirst, int32_t iSecond)
{
    // Values not set below stay 0, so a report without numbers carries zeros.
    TResult result {};
    result.aiValues[0] = iFirst;
    result.aiValues[1] = iSecond;
    Report(eType, result);
}

void CBandwidthTest::BeginTest(const std::string& sHost, int32_t iPort)
{
    m_connections.clear();
    m_sHost = sHost;
    m_iPort = iPort;
    m_iBlocksSent = m_iBlocksAcknowledged = m_iAcksSent = m_iBlocksReceived = 0;
    m_iAddressIndex = 0;
    m_iLastPercentage = 0;
    m_addresses.clear();
    // Keys absent from a configuration message keep their earlier value, so without this reset the
    // previous server's values would leak into the new test.
    m_config = TBandwidthTestConfig();
    m_bNameServerAnswered = false;
    // A new id for every test: the first 8 bytes of the MD5 digest of a new GUID.
    std::string sGuid;
    CreateGuidString(sGuid);
    m_uiClientId = Md5Hash64OfString(sGuid);
    // Set before the address is looked up, so the deadline covers the resolution as well. The
    // object's address is the key, the same one that SetState and the destructor use to kill the
    // timer.
    if (m_settings.uiDeadlineMs != 0)
        m_timers.SetTimer(*this, reinterpret_cast<uintptr_t>(this), m_settings.uiDeadlineMs, false);
    if (ReadsAsFourNumbers(sHost)) {
        m_addresses.push_back(sHost);
        // The state changes before Connect, because a request refused at once calls OnClosed on
        // the current state from inside Connect.
        SetState(SharedState<CStateConnecting>());
        Connect();
        return;
    }
    SetState(SharedState<CStateWaitingForAddresses>());
    // Set before the first stage for the same reason: StartStage may fail through all stages at
    // once, clear the flag and report to the state before it returns.
    m_bResolving = true;
    StartStage(1);
}

void CBandwidthTest::StartStage(uint32_t uiStage)
{
    // A query the resolver refuses ends its stage as a failed one would.
    for (; uiStage <= 3; ++uiStage) {
        bool bQueued = false;
        // The last argument comes back as uiUser in the callbacks and tells them which stage has
        // ended.
        if (uiStage == 1)
            bQueued = m_resolver.Query(m_sHost, DnsOld::CDnsQuery::kTypeAddress, this, 1);
        else if (uiStage == 2)
            bQueued = m_resolver.QueryAtServer(
                m_sHost, m_settings.sNameServer, DnsOld::CDnsQuery::kTypeAddress, this, 2);
        else
            bQueued = m_resolver.QueryWeb(m_sHost,
                m_bNameServerAnswered ? m_settings.sWebDnsAfterEmptyAnswer : m_settings.sWebDnsAfterFailure,
                DnsOld::CDnsQuery::kTypeAddress, this, 3);
        if (bQueued)
            return;
    }
    m_bResolving = false;
    m_pState->OnResolveFailed(*this);
}

void CBandwidthTest::Connect()
{
    HConnection hConnection = HConnection::None;
    // m_iAddressIndex must lie within m_addresses; it is not checked here.
    const std::string& sAddress = m_addresses[static_cast<size_t>(m_iAddressIndex)];
    // The port is checked before it is narrowed to 16 bits, where 65616 would turn into 80.
    // Without an engine the request counts as refused too.
    if (m_pEngine && m_iPort > 0 && m_iPort <= 65535
        && m_pEngine->Connect(sAddress.c_str(), static_cast<uint16_t>(m_iPort), this, 0, 1, hConnection, nullptr,
            nullptr, nullptr, &CBandwidthTest::OnSocketEvent, this)) {
        // Counting after the request is in time, since an event on another thread waits for the
        // framework lock held here.
        ++m_iConnecting;
        return;
    }
    // Refused at once: no event follows, so it counts as closed here.
    m_pState->OnClosed(*this, HConnection::None);
}

void CBandwidthTest::SendText(HConnection hConnection, const char* pszText)
{
    // The terminating zero is sent too, so "ack" goes out as 4 bytes. OnSocketEvent expects the
    // same form from the server.
    m_pEngine->Send(hConnection, pszText, static_cast<uint32_t>(std::strlen(pszText) + 1));
}

void CBandwidthTest::SendClientId(HConnection hConnection)
{
    SendText(hConnection, FormatText("clientid=%llu", static_cast<unsigned long long>(m_uiClientId)).c_str());
}

void CBandwidthTest::SendBurst()
{
    // The last burst shrinks to what is left: with 10 blocks to upload, 9 sent and bursts of 3,
    // one block goes out.
    const int32_t iCount = std::min(m_config.iBurstCount, m_config.iUploadCount - m_iBlocksSent);
    if (iCount <= 0 || m_connections.empty())
        return;
    std::vector<char> block(static_cast<size_t>(m_config.iMessageSize), 0);
    // Five bytes are the word and its zero; the rest of the block stays zero. The copy needs a
    // block of at least 5 bytes, which the validity check guarantees with its minimum of 11.
    std::memcpy(block.data(), "data", 5);
    for (int32_t i = 0; i < iCount; ++i) {
        // The running count spreads blocks over the connections in turn, across bursts as well:
        // with 3 connections, block 4 (counted from 0) goes to index 1.
        const HConnection hConnection = m_connections[static_cast<size_t>(m_iBlocksSent) % m_connections.size()];
        m_pEngine->Send(hConnection, block.data(), static_cast<uint32_t>(block.size()));
        ++m_iBlocksSent;
    }
}

void CBandwidthTest::CloseAll()
{
    // The list is left as it is. A handle counts as open for NothingLeft until Remove takes it
    // out.
    for (const HConnection hConnection : m_connections)
        m_pEngine->CloseConnection(hConnection);
}

void CBandwidthTest::EndAll()
{
    for (const HConnection hConnection : m_connections)
        m_pEngine->EndConnection(hConnection);
}

void CBandwidthTest::Remove(HConnection hConnection)
{
    // A handle that is not in the list changes nothing.
    std::erase(m_connections, hConnection);
}

bool CBandwidthTest::NothingLeft() const
{
    return m_connections.empty() && m_iConnecting == 0 && !m_bResolving;
}

void CBandwidthTest::EnterStopping()
{
    SetState(SharedState<CStateStopping>());
    // With nothing left to wait for, the test ends here, and Stopped is reported before the state
    // becomes Null. Otherwise it stays in Stopping.
    if (NothingLeft()) {
        Report(Stopped);
        SetState(SharedState<CStateNull>());
    }
}

void CBandwidthTest::LosePhaseConnection(HConnection hConnection, EResultType eError)
{
    // Taken out first, so that NothingLeft judges the remaining connections. If this was the last
    // one, the error is the final report and no Stopped follows; if one of three was lost, the
    // other two are closed and the test goes through Stopping.
    Remove(hConnection);
    m_uiPhaseEnd = Platform::GetTickCount();
    Report(eError);
    if (NothingLeft()) {
        SetState(SharedState<CStateNull>());
        return;
    }
    CloseAll();
    EnterStopping();
}

void CBandwidthTest::ApplyConfig(const std::string& sText)
{
    ReadBandwidthTestConfig(sText, m_config);
    if (!IsValidBandwidthTestConfig(m_config)) {
        Report(InvalidConfig);
        CloseAll();
        EnterStopping();
        return;
    }
    TResult result {};
    result.aiValues[0] = m_config.iQUpload;
    result.aiValues[1] = m_config.iQDownload;
    result.aiValues[2] = m_config.iQDelay;
    result.aiValues[3] = m_config.iQLoss;
    Report(ServerConfigReceived, result);
    // A count of 1 or less starts the upload on the connection that is already open.
    if (m_config.iConnectionCount > 1) {
        SetState(SharedState<CStateStartingAdditionalConnections>());
        Connect();
        return;
    }
    // Taken before the first burst, so the time spent in sending counts toward the upload speed.
    m_uiPhaseStart = Platform::GetTickCount();
    SetState(SharedState<CStateUploading>());
    SendBurst();
}

int32_t CBandwidthTest::SpeedSince(uint32_t uiStartTick, uint32_t uiNowTick, int32_t iCount) const
{
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFFB to 5 is 10 ms.
    return ComputeSpeed(iCount, m_config.iMessageSize, uiNowTick - uiStartTick);
}

void CBandwidthTest::OnAck()
{
    ++m_iBlocksAcknowledged;
    const uint32_t uiNow = Platform::GetTickCount();
    if (m_iBlocksAcknowledged == m_config.iUploadCount) {
        m_uiPhaseEnd = uiNow;
        Report(UploadFinished, 100, SpeedSince(m_uiPhaseStart, m_uiPhaseEnd, m_iBlocksAcknowledged));
        // Read anew after the report, so that the time the callback takes is not charged to the
        // download.
        m_uiPhaseStart = Platform::GetTickCount();
        SetState(SharedState<CStateDownloading>());
        return;
    }
    const int32_t iPercentage = ComputePercentage(m_iBlocksAcknowledged, m_config.iUploadCount);
    // Reports only a changed whole percentage: with 1000 blocks, acknowledgements 1 to 9 are
    // silent and the tenth reports 1.
    if (iPercentage != m_iLastPercentage) {
        m_iLastPercentage = iPercentage;
        Report(UploadProgress, iPercentage, SpeedSince(m_uiPhaseStart, uiNow, m_iBlocksAcknowledged));
    }
    // Refills once fewer than iMinOutstanding blocks are unacknowledged. With 10 blocks, bursts of
    // 3 and a mark of 3, the first acknowledgement leaves 2 and sends 3 more, the fourth does the
    // same, and the seventh sends the last one.
    if (m_iBlocksSent < m_config.iUploadCount && m_iBlocksSent - m_iBlocksAcknowledged < m_config.iMinOutstanding)
        SendBurst();
}

void CBandwidthTest::OnData()
{
    if (m_connections.empty())
        return;
    // Acknowledgements rotate over the connections by their own count, whichever connection the
    // block came on. The last block is acknowledged too, before the connections close.
    SendText(m_connections[static_cast<size_t>(m_iAcksSent) % m_connections.size()], "ack");
    ++m_iAcksSent;
    ++m_iBlocksReceived;
    const uint32_t uiNow = Platform::GetTickCount();
    if (m_iBlocksReceived == m_config.iDownloadCount) {
        m_uiPhaseEnd = uiNow;
        Report(DownloadFinished, 100, SpeedSince(m_uiPhaseStart, m_uiPhaseEnd, m_iBlocksReceived));
        // Changed before the connections close, so that their close events reach Disconnecting and
        // not the download state, where they would come as losses.
        SetState(SharedState<CStateDisconnecting>());
        CloseAll();
        return;
    }
    const int32_t iPercentage = ComputePercentage(m_iBlocksReceived, m_config.iDownloadCount);
    if (iPercentage != m_iLastPercentage) {
        m_iLastPercentage = iPercentage;
        Report(DownloadProgress, iPercentage, SpeedSince(m_uiPhaseStart, uiNow, m_iBlocksReceived));
    }
}

} // namespace Zeq::Ng
