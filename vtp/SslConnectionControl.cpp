/*
 * Hosts the state machine for one proxy connection: requests, connector and protocol events,
 * timers and UDP test results are handed to the current state object, which calls back into the
 * operations here. A normal run goes from SelectProxy through Connected, the probe run and the PAS
 * session to GoOperational. The handle in m_iConnection and the channel in m_iPasChannel are
 * shared by these steps, and 0 means there is none. Operations that change state do so before
 * calls that may report back, and the connection handlers update the handle before they tell the
 * state.
 */
#include "vtp/SslConnectionControl.h"

#include "framework/core/FormatText.h"
#include "vtp/ConnectionStates.h"

#include <algorithm>
#include <vector>

namespace Zav {

using namespace statemachine;

namespace {

// Indexed by ETimer, so the order must follow the enum: EchoTimer gets 20, ConnectTimer 10000 and
// LastPacketOutEchoTimer 5000.
constexpr uint32_t kTimerIntervals[CSslConnectionControl::kTimerCount] = {20, 5000, 10, 5000, 10000, 5000};

} // namespace

CSslConnectionControl::CSslConnectionControl()
    : m_pState(&Sm_Idle::GetInstance())
{
}

// The links are kept as plain pointers and must outlive the control. Both UDP test contexts are
// dereferenced here and so must not be null, whereas pLog may be. This object registers itself as
// listener of both tests and as the protocol's callback target, so it must stay at its address.
bool CSslConnectionControl::Init(const TLinks& links, ISslConnectionControl* pTransport,
    ISslConnectionControlLog* pLog, const TClientIdentification& identification)
{
    m_pConfiguration = links.pConfiguration;
    m_pTimers = links.pTimers;
    m_pConnector = links.pConnector;
    m_pPortTest = links.pPortTest;
    m_pRateTest = links.pRateTest;
    m_pTransport = pTransport;
    m_pLog = pLog;
    m_pState = &Sm_Idle::GetInstance();
    m_identification = identification;
    m_protocol.Init(links.pUtcTime, this, this);
    m_proxyList.Init(m_pConfiguration, links.pUtcTime);
    m_emergencyList.Init(m_pConfiguration, links.pUtcTime);
    m_emergencyList.Reset();
    m_pPortTest->SetListener(this);
    m_pRateTest->SetListener(this);
    return true;
}

const char* CSslConnectionControl::GetStateName() const
{
    return m_pState->GetName();
}

bool CSslConnectionControl::IsOperational() const
{
    // States are compared by address, which works because each state is reached through its one
    // GetInstance object.
    return m_pState == &Sm_ProxyOperational::GetInstance();
}

bool CSslConnectionControl::IsOperationalOrWaitingForSessions() const
{
    return IsOperational() || m_pState == &Sm_ProxyWaitForSessionsToClear::GetInstance();
}

void CSslConnectionControl::Log(const std::string& sLine)
{
    if (m_pLog != nullptr) {
        m_pLog->Log(sLine);
    }
}

bool CSslConnectionControl::OpenRtpSession(void* pContext, const std::string& sAddress, int iPort,
    uint8_t btPayloadType, int iFrameSize, int iPayloadSize, IVtpClientProtocolRxRtp* pReceiver,
    TVtpChannel** ppChannel, std::string& sError)
{
    // Checked before the protocol is touched, since m_iConnection can already be set while probing
    // or the PAS exchange is still running.
    if (!IsOperational()) {
        sError = "No proxy operational";
        return false;
    }
    if (!m_protocol.Tx_UdpRtpSessionStart(
            m_iConnection, pContext, sAddress, iPort, btPayloadType, iFrameSize, iPayloadSize, pReceiver, ppChannel)) {
        sError = "All sessions are in use";
        return false;
    }
    return true;
}

bool CSslConnectionControl::OpenTcpServerSession(void* pContext, const std::string& sAddress, int iPort,
    IVtpClientProtocolRxVtp* pReceiver, TVtpChannel** ppChannel, std::string& sError)
{
    if (!IsOperational()) {
        sError = "No proxy operational";
        return false;
    }
    if (!m_protocol.Tx_VtpTcpSessionStart(m_iConnection, pContext, sAddress, iPort, pReceiver, ppChannel)) {
        sError = "All sessions are in use";
        return false;
    }
    return true;
}

void CSslConnectionControl::Start()
{
    m_pState->Start(*this);
}

void CSslConnectionControl::Stop()
{
    m_pState->Stop(*this);
}

void CSslConnectionControl::Cancel()
{
    m_pState->Cancel(*this);
}

// ---- proxy selection and connecting

void CSslConnectionControl::SelectProxy()
{
    std::string sAddress;
    std::string sServiceName;
    std::string sReason;
    const auto connect = [&](Sm& connecting, const char* pszKind) {
        // ConnectToProxy reads the address and service name from these members, so they are set
        // before it runs.
        m_sProxyAddress = sAddress;
        m_sServiceName = sServiceName;
        // The state is set first: the connector may report during the request.
        GoTo(connecting);
        if (ConnectToProxy(sReason)) {
            ArmTimer(ConnectTimer);
            return;
        }
        GoTo(Sm_IdleWaitReportTimer::GetInstance());
        ReportIdleFailure(Zeq::Ng::FormatText(
            "Could not create a connection to %sproxy %s reason %s", pszKind, sAddress.c_str(), sReason.c_str()));
    };
    if (m_pConfiguration->TakeEnforcedProxy(sAddress, sServiceName)) {
        connect(Sm_EnforcedConnecting::GetInstance(), "enforced ");
        return;
    }
    bool bTimeLimit = false;
    if (m_proxyList.NextProxy(sAddress, sServiceName, bTimeLimit)) {
        connect(Sm_ProxyConnecting::GetInstance(), "");
        return;
    }
    // A time limit on the normal list ends the search here; the emergency list is tried only when
    // the normal list yields nothing for another reason.
    if (bTimeLimit) {
        GoTo(Sm_IdleWaitReportTimer::GetInstance());
        ReportIdleFailure("All proxies used, time limit active");
        return;
    }
    if (!m_emergencyList.NextProxy(sAddress, sServiceName)) {
        GoTo(Sm_IdleWaitReportTimer::GetInstance());
        ReportIdleFailure("All emergency proxies used, no configuration data rcvd");
        return;
    }
    connect(Sm_EmergencyConnecting::GetInstance(), "emergency ");
}

// Replaces the current proxy only on success, so on false the old address and service name stay in
// place. It does not connect; that is left to the caller.
bool CSslConnectionControl::NextEmergencyProxy()
{
    std::string sAddress;
    std::string sServiceName;
    if (!m_emergencyList.NextProxy(sAddress, sServiceName)) {
        return false;
    }
    m_sProxyAddress = sAddress;
    m_sServiceName = sServiceName;
    return true;
}

bool CSslConnectionControl::ConnectToProxy(std::string& sReason)
{
    // The handle returned here is not kept: m_iConnection is set in Connected, once the connection
    // really exists.
    int iHandle = 0;
    sReason.clear();
    if (m_pConnector->Connect(m_sProxyAddress, m_iProxyPort, m_sServiceName, 0, &iHandle, &sReason, this)) {
        return true;
    }
    m_sConnectErrorText = Zeq::Ng::FormatText("Could not connect to proxy [%s:%d] with servicename %s reason %s",
        m_sProxyAddress.c_str(), m_iProxyPort, m_sServiceName.c_str(), sReason.c_str());
    // The detailed text goes to the transport at once, apart from any failure that the caller
    // reports through the idle timer.
    m_pTransport->ReportText(m_sConnectErrorText);
    return false;
}

void CSslConnectionControl::ReportIdleFailure(const std::string& sText)
{
    m_sIdleReportText = sText;
    ArmTimer(IdleReportTimer);
}

void CSslConnectionControl::ArmTimer(ETimer eTimer)
{
    m_pTimers->SetTimer(eTimer, kTimerIntervals[eTimer], this);
}

void CSslConnectionControl::CancelTimer(ETimer eTimer)
{
    m_pTimers->KillTimer(eTimer, this);
}

// Only asks for the end of the connection. m_iConnection keeps its value until Disconnected or
// ConnectError clears it, so a caller must not assume the connection is gone on return.
void CSslConnectionControl::Disconnect(const std::string& sReason)
{
    // Without a connection its end has been reported already. The text goes
    // in with the reason and comes back with an error, if any.
    if (m_iConnection != 0) {
        std::string sText = sReason;
        m_pConnector->Disconnect(m_iConnection, &sText);
    }
}

// Forgets the connection without closing it, so it belongs after the connection has ended; called
// earlier, it would turn a later Disconnect into a no-op. It also resets the proxy list's
// position.
void CSslConnectionControl::ResetConnection()
{
    m_proxyList.ResetNext();
    m_iConnection = 0;
    m_iPasChannel = 0;
    m_bPreferredWanKnown = false;
    m_iProbesSent = 0;
    m_iPasSessionRetries = 0;
}

void CSslConnectionControl::StopRequest(bool bCancel, std::initializer_list<ETimer> timers)
{
    // The state changes first, so that an end reported during Disconnect is handled as part of
    // stopping.
    GoTo(Sm_ProxyStoppingNotOperational::GetInstance());
    for (const ETimer eTimer : timers) {
        CancelTimer(eTimer);
    }
    Disconnect(bCancel ? "Cancel requested" : "Stop requested");
}

// The state is set before the transport is told, so a session opened from within ProxyOperational
// already passes the IsOperational check. A preferred WAN that arrived earlier was only stored by
// PreferredWanUpdate and can be delivered here.
void CSslConnectionControl::GoOperational(bool bReportPreferredWan)
{
    GoTo(Sm_ProxyOperational::GetInstance());
    m_pTransport->ProxyOperational(m_iMaxRoundtrip);
    if (bReportPreferredWan && m_bPreferredWanKnown) {
        m_pTransport->PreferredWan(m_iPreferredWan);
    }
}

// ---- probing

void CSslConnectionControl::SetupProbing()
{
    // The counters must be zero before the first SendProbe, because the sequence number and both
    // roundtrip figures build on them.
    m_iProbesSent = 0;
    m_iRoundtripSum = 0;
    m_iMaxRoundtrip = 0;
    m_iProbePayloadBytes = kDefaultProbePayloadBytes;
    ReadIntegerSetting(*m_pConfiguration, "Proxy_ProbePayloadBytes", m_iProbePayloadBytes);
    // The default is set first and stands if the setting is not read. The clamp keeps room for the
    // 5 bytes SendProbe writes: a configured 2 becomes 5, and 1000 becomes 256.
    m_iProbePayloadBytes = std::clamp(m_iProbePayloadBytes, kMinProbePayloadBytes, 256);
    m_iProbePackets = kDefaultProbePackets;
    ReadIntegerSetting(*m_pConfiguration, "Proxy_NrOfProbePackets", m_iProbePackets);
    m_iProbePackets = std::clamp(m_iProbePackets, 1, 3000);
}

void CSslConnectionControl::StartProbing()
{
    GoTo(Sm_ProxyProbing::GetInstance());
    SetupProbing();
    ArmTimer(EchoTimer);
    SendProbe();
}

// Each probe carries its own send time, so no table of outstanding probes is needed. Byte 0 holds
// the low byte of the probe number, bytes 1 to 4 the low 32 bits of the clock, highest byte first,
// and the rest stays zero.
void CSslConnectionControl::SendProbe()
{
    ++m_iProbesSent;
    std::vector<uint8_t> payload(static_cast<size_t>(m_iProbePayloadBytes), 0);
    const auto uiNow = static_cast<uint32_t>(m_pConfiguration->GetMilliseconds());
    payload[0] = static_cast<uint8_t>(m_iProbesSent);
    payload[1] = static_cast<uint8_t>(uiNow >> 24);
    payload[2] = static_cast<uint8_t>(uiNow >> 16);
    payload[3] = static_cast<uint8_t>(uiNow >> 8);
    payload[4] = static_cast<uint8_t>(uiNow);
    m_protocol.Tx_EchoDataRequest(m_iConnection, this, payload.data(), static_cast<unsigned>(payload.size()));
    // With 50 packets, probes 1 to 49 arm the short EchoTimer and probe 50 arms
    // LastPacketOutEchoTimer, which bounds the wait for the final answer.
    ArmTimer(m_iProbesSent < m_iProbePackets ? EchoTimer : LastPacketOutEchoTimer);
}

// Adds one echo to the roundtrip figures and, if it answers the last probe, ends the run. The full
// probe number is rebuilt from its low byte: with 300 sent and byte 42, (300 - 42) & 0xFF is 2, so
// the answer belongs to probe 298. Answers that are too short to hold the number and time are
// ignored.
void CSslConnectionControl::OnProbeAnswer(const uint8_t* pData, unsigned uiLength)
{
    if (uiLength < static_cast<unsigned>(kMinProbePayloadBytes)) {
        return;
    }
    // The sequence byte counts modulo 256; the probe it answers is the latest
    // one sent with that low byte, so runs of more than 255 probes end too.
    const int iSequence = m_iProbesSent - ((m_iProbesSent - pData[0]) & 0xFF);
    // The time is rebuilt as 32 bits and subtracted unsigned, so a clock wrap between sending and
    // answering does no harm: sent at 0xFFFFFFF0 and answered at 0x00000010 gives 32 ms.
    const uint32_t uiSent = (uint32_t {pData[1]} << 24) | (uint32_t {pData[2]} << 16) | (uint32_t {pData[3]} << 8)
        | uint32_t {pData[4]};
    const auto iRoundtrip
        = static_cast<int>(static_cast<uint32_t>(m_pConfiguration->GetMilliseconds()) - uiSent);
    m_iMaxRoundtrip = std::max(m_iMaxRoundtrip, iRoundtrip);
    m_iRoundtripSum += iRoundtrip;
    // Only the answer to the last probe finishes the run; missing earlier answers do not hold it
    // up.
    if (iSequence < m_iProbePackets) {
        return;
    }
    CancelTimer(LastPacketOutEchoTimer);
    if (!EvaluateProbe()) {
        GoTo(Sm_ProxyDisconnecting::GetInstance());
        Disconnect("Proxy probe failed");
        return;
    }
    // The proxy counts as good once the probe passes, before the outcome of the PAS exchange is
    // known.
    m_proxyList.MarkGood();
    OpenPasSession(Sm_ProxyPasConnecting::GetInstance(), Sm_ProxyDisconnecting::GetInstance());
}

// Judges the run by two limits and records the figures in m_failures either way, from where
// SendPasRequest passes them on. The settings are clamped only when they were read.
bool CSslConnectionControl::EvaluateProbe()
{
    int iMaxRoundtrip = 20000;
    if (ReadIntegerSetting(*m_pConfiguration, "Proxy_ProbeMaxAllowedRoundtripMs", iMaxRoundtrip)) {
        iMaxRoundtrip = std::clamp(iMaxRoundtrip, 1000, 30000);
    }
    int iMaxDelay = 5000;
    if (ReadIntegerSetting(*m_pConfiguration, "Proxy_ProbeMaxAllowedDelayMs", iMaxDelay)) {
        iMaxDelay = std::clamp(iMaxDelay, 20, 20000);
    }
    // The delay limit applies to the sum of all roundtrips, not to one: with the default 5000, 50
    // answers of 90 ms sum to 4500 and pass, while 50 of 110 ms sum to 5500 and fail. A value
    // equal to its limit passes, and an unanswered probe adds nothing.
    const bool bFailed = m_iRoundtripSum > iMaxDelay || m_iMaxRoundtrip > iMaxRoundtrip;
    if (bFailed) {
        m_failures.SetProbeFailed(m_sProxyAddress, m_sServiceName, m_iProbePackets, m_iProbePayloadBytes,
            iMaxRoundtrip, iMaxDelay, m_iMaxRoundtrip, m_iRoundtripSum);
    } else {
        m_failures.SetProbedAndConnected(m_sProxyAddress, m_sServiceName, m_iProbePackets, m_iProbePayloadBytes,
            iMaxRoundtrip, iMaxDelay, m_iMaxRoundtrip, m_iRoundtripSum);
    }
    return !bFailed;
}

// ---- PAS exchange

void CSslConnectionControl::OpenPasSession(Sm& accepted, Sm& refused)
{
    TVtpChannel* pChannel = nullptr;
    if (!m_protocol.Tx_PasServerSessionStart(m_iConnection, this, &pChannel)) {
        GoTo(refused);
        Disconnect("No available channels left");
        return;
    }
    // Kept so that OnSessionEnded can recognise this channel and later sends can find it.
    m_iPasChannel = pChannel->btChannel;
    GoTo(accepted);
}

// Leaves m_iPasChannel set; OnSessionEnded clears it when the end of the session is reported.
void CSslConnectionControl::ClosePasSession()
{
    if (m_iPasChannel != 0) {
        m_protocol.Tx_StopSessionPrivate(&m_protocol.GetChannel(static_cast<unsigned>(m_iPasChannel)));
    }
}

void CSslConnectionControl::SendPasRequest()
{
    // The message is built even without a channel, and it overwrites m_pasMessage, which also
    // holds the last answer read by OnData.
    BuildPasRequest(m_pasMessage, m_proxyList, m_failures, m_identification, m_sProxyAddress);
    if (m_iPasChannel != 0) {
        m_protocol.Tx_VtpTcpSendData(&m_protocol.GetChannel(static_cast<unsigned>(m_iPasChannel)), m_pasMessage);
    }
}

// Uses the answer that OnData left in m_pasMessage, so it must run before the next SendPasRequest
// replaces it.
void CSslConnectionControl::ApplyPasResponse()
{
    // The qualifier is needed because the member function of the same name hides the free
    // function.
    Zav::ApplyPasResponse(m_pasMessage, *m_pConfiguration, m_proxyList, m_emergencyList, m_failures);
}

// ---- events from the TLS connector

void CSslConnectionControl::Connected(int iHandle, int*)
{
    // The handle is stored and the client identification sent before the state hears of the
    // connection, so anything the state sends comes after the identification.
    m_iConnection = iHandle;
    m_iPasSessionRetries = 0;
    m_protocol.Tx_ClientIdentification(iHandle, m_identification.iMajorVersion, m_identification.iMinorVersion,
        m_identification.iBuild, m_identification.sDescription);
    m_pState->Connected(*this);
}

void CSslConnectionControl::ConnectError(int, int*, int iErrorCode, const std::string& sText)
{
    m_iConnection = 0;
    m_pState->ConnectError(*this, iErrorCode, sText);
}

void CSslConnectionControl::Disconnected(int iHandle, int*, int iErrorCode, const std::string& sText)
{
    m_bPreferredWanKnown = false;
    // Cleared before the sessions are stopped, so a Disconnect requested while they end does
    // nothing. The state gets its event last, when handle and sessions are already dealt with.
    m_iConnection = 0;
    m_protocol.StopAllSessions(iHandle);
    m_pState->Disconnected(*this, iErrorCode, sText);
}

void CSslConnectionControl::DataReceived(int iHandle, int*, const uint8_t* pData, unsigned uiLength)
{
    if (!m_protocol.Rx_Receive(iHandle, pData, uiLength)) {
        // The stream's framing is lost: the connection cannot go on.
        std::string sError;
        m_pConnector->Disconnect(iHandle, &sError);
    }
}

// ---- events from the client protocol

void CSslConnectionControl::EchoResponse(int, const uint8_t* pData, unsigned uiLength)
{
    // One byte is enough to pass the echo on; OnProbeAnswer makes its own stricter check for 5
    // bytes.
    if (uiLength >= 1) {
        m_pState->EchoResponse(*this, pData, uiLength);
    }
}

void CSslConnectionControl::OnSessionEnded(TVtpChannel* pChannel, void*, int, const std::string&)
{
    if (pChannel->btChannel == m_iPasChannel) {
        // Cleared before the state is told, so a handler that closes or sends does not use the
        // ended channel, and one that opens a new session keeps its new number.
        m_iPasChannel = 0;
        m_pState->PasSessionEnded(*this);
    }
}

void CSslConnectionControl::OnData(TVtpChannel*, void*, const uint8_t* pData, unsigned uiLength)
{
    std::string sReason;
    // The answer is parsed into m_pasMessage, where ApplyPasResponse expects it. None means there
    // is nothing for the state to act on yet.
    switch (ReadPasAnswer(m_pasMessage, pData, uiLength, sReason)) {
    case EPasAnswer::Response:
        m_pState->PasResponse(*this);
        break;
    case EPasAnswer::Reject:
        m_pState->PasReject(*this, sReason);
        break;
    case EPasAnswer::None:
        break;
    }
}

void CSslConnectionControl::OnConnected(TVtpChannel*, void*)
{
    m_pState->PasConnected(*this);
}

void CSslConnectionControl::OnConnectFailed(TVtpChannel*, void*, int, const std::string& sReason)
{
    m_pState->PasConnectError(*this, sReason);
}

void CSslConnectionControl::OnRefused(TVtpChannel*, void*)
{
    m_pState->PasConnectRefused(*this);
}

void CSslConnectionControl::OnStopRequest(TVtpChannel*, void*) { }

void CSslConnectionControl::ReportText(const std::string& sText)
{
    m_pTransport->ReportText(sText);
}

void CSslConnectionControl::PreferredWanUpdate(int iPreferredWan)
{
    // Always remembered, but passed on at once only while operational; before that, GoOperational
    // can report it. Disconnected and ResetConnection make it unknown again.
    m_bPreferredWanKnown = true;
    m_iPreferredWan = iPreferredWan;
    if (IsOperational()) {
        m_pTransport->PreferredWan(iPreferredWan);
    }
}

void CSslConnectionControl::ShutdownRequested()
{
    m_pState->ShutdownReqFromProxy(*this);
}

void CSslConnectionControl::NoMoreActiveSessions()
{
    m_pState->NoMoreActiveSessions(*this);
}

size_t CSslConnectionControl::GetUnsentBytes()
{
    // Gives 0 before Init and without a connection, so it can be asked at any time.
    return m_pConnector != nullptr && m_iConnection != 0 ? m_pConnector->GetUnsentBytes(m_iConnection) : 0;
}

void CSslConnectionControl::Send(int iConnection, const uint8_t* pData, unsigned uiLength)
{
    std::string sError;
    m_pConnector->Write(iConnection, pData, static_cast<int>(uiLength), &sError);
}

// ---- timers and UDP tests

void CSslConnectionControl::OnTimer(int iTimerId)
{
    switch (iTimerId) {
    case EchoTimer:
        m_pState->EchoTimerFired(*this);
        break;
    case PasResponseTimer:
        m_pState->PasResponseTimerFired(*this);
        break;
    case IdleReportTimer:
        // The only timer event that carries data: the text stored by ReportIdleFailure when it
        // armed this timer.
        m_pState->IdleReportTimerFired(*this, m_sIdleReportText);
        break;
    case SessionRetryTimer:
        m_pState->SessionRetryTimerFired(*this);
        break;
    case ConnectTimer:
        m_pState->ConnectTimerFired(*this);
        break;
    case LastPacketOutEchoTimer:
        m_pState->LastPacketOutEchoTimerFired(*this);
        break;
    default:
        break;
    }
}

void CSslConnectionControl::UdpPortTestFailed(const std::string&)
{
    m_pState->UdpPortTestFailed(*this);
    // Filed under the current proxy's address and service name, next to the probe results, for use
    // in the PAS request.
    m_failures.SetUdpPortTestFailed(m_sProxyAddress, m_sServiceName);
}

void CSslConnectionControl::UdpPortTestSuccess(int iPort)
{
    m_pState->UdpPortTestSuccess(*this);
    m_failures.SetUdpPortTestSucceeded(m_sProxyAddress, m_sServiceName, iPort);
}

void CSslConnectionControl::UdpRateTestFailed(const std::string& sReason)
{
    m_pState->UdpRateTestFailed(*this, sReason);
    // The callback does not carry the port, so it is taken from the test context.
    m_failures.SetUdpRateTestFailed(m_sProxyAddress, m_sServiceName, m_pRateTest->GetPort());
}

void CSslConnectionControl::UdpRateTestSuccess(
    int iPacketsSent, int iPacketsLost, int iPacketsOutOfSequence, int iAvgRttMs)
{
    m_pState->UdpRateTestSuccess(*this);
    m_failures.SetUdpRateTestResult(m_sProxyAddress, m_sServiceName, m_pRateTest->GetPort(), iPacketsSent,
        iPacketsLost, iPacketsOutOfSequence, iAvgRttMs);
}

CSslConnectionControl& GetSslConnectionControl()
{
    // Built on the first call and kept until the process ends; it still needs Init before use.
    static CSslConnectionControl control;
    return control;
}

} // namespace Zav
