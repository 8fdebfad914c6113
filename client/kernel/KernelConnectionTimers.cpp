// The machine's timers, the back-off between attempts, the heartbeat, the
// choice of the connection method and the start of an attempt.
#include <algorithm>
#include <atomic>
#include <cinttypes>

#include "client/kernel/AccountStore.h"
#include "client/kernel/CommandLine.h"
#include "client/kernel/ErrorReport.h"
#include "client/kernel/HeartbeatInterval.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/TimerQueue.h"
#include "framework/core/ZeqBase.h"
#include "platform/TickSource.h"
#include "protocol/service/ConnectionServerRelay.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "util/Random.h"

namespace Zeq::Ng {

namespace {

using Synchronization::CFrameworkLock;

// Wait between the attempts inside a group of three; Retry picks a longer one when a group closes.
constexpr uint32_t kShortRetryMs = 500;
constexpr uint32_t kHeartbeatResponseTimeoutMs = 60000;
constexpr uint32_t kTestTimeoutMs = 5000;
constexpr uint32_t kLogoffTimeoutMs = 5000;
constexpr uint32_t kVtpProxyWantsToStopMs = 60000;
constexpr uint32_t kDefaultHeartbeatMs = 20000;
constexpr uint32_t kInterruptedNatTestHeartbeatMs = 5000;
constexpr uint32_t kAddressFailDelayMs = 1000;
constexpr uint32_t kReportWindowMs = 20000;
constexpr int32_t kDefaultUdpPort = 11113;
constexpr int32_t kDefaultTcpPort = 443;
// Kinds of report taken by OnHeartbeatIntervalChanged: the first can only lengthen the interval,
// the second sets it either way and is acknowledged.
constexpr uint32_t kHeartbeatTime = 6;
constexpr uint32_t kHeartbeatResult = 7;
// Our own one-shot timer: a failed resolution waits before ADDRESS_FAIL.
constexpr uint32_t kAddressFailTimer = 200;
// Our own one-shot timer: the connection server did not answer the key
// exchange, log-on or registration sent over VTP in time.
constexpr uint32_t kVtpResponseTimer = 201;
constexpr uint32_t kVtpResponseTimeoutMs = 15000;

// One flag for the whole process, shared by every CKernel. It is atomic because SetSystemSuspended
// writes it without the framework lock.
std::atomic<bool> g_bSystemSuspended {false};

// Gives 0 to uiRange - 1, so 2500 + Random(7500) lies in 2500 to 9999. The range must not be 0, as
// it is the divisor.
uint32_t Random(uint32_t uiRange)
{
    return static_cast<uint32_t>(NextRandom()) % uiRange;
}

} // namespace

void CKernel::SetSystemSuspended(bool bSuspended)
{
    g_bSystemSuspended.store(bSuspended);
}

// A kernel timer is keyed by its number and three zeros; StopTimer and IsTimerSet must use the
// same key to find it.
void CKernel::ArmTimer(uint32_t uiTimer, uint32_t uiIntervalMs, bool bRepeat)
{
    m_pServices->KernelTimers().SetTimer(uiTimer, 0, 0, 0, uiIntervalMs, bRepeat);
}

// Only the heartbeat repeats. The two reconnect timers compute their own wait and may show the
// relogin dialog. Other numbers are ignored, including kAddressFailTimer and kVtpResponseTimer,
// which are armed through ArmTimer directly.
void CKernel::StartTimer(uint32_t uiTimer)
{
    switch (uiTimer) {
    case tmHeartbeat:
        ArmTimer(uiTimer, m_uiHeartbeatInterval.load(), true);
        break;
    case tmLogoffTimeout:
        ArmTimer(uiTimer, kLogoffTimeoutMs, false);
        break;
    case tmReConnect:
        Retry();
        break;
    case tmHeartbeatResponseTimeout:
        ArmTimer(uiTimer, kHeartbeatResponseTimeoutMs, false);
        break;
    case tmTest:
        ArmTimer(uiTimer, kTestTimeoutMs, false);
        break;
    case tmReCheckInternet:
        StartReCheckInternet();
        break;
    case tmVtpProxyWantsToStop:
        ArmTimer(uiTimer, kVtpProxyWantsToStopMs, false);
        break;
    default:
        break;
    }
}

void CKernel::StopTimer(uint32_t uiTimer)
{
    m_pServices->KernelTimers().KillTimer(uiTimer, 0, 0, 0);
}

bool CKernel::IsTimerSet(uint32_t uiTimer)
{
    return m_pServices->KernelTimers().IsTimerSet(uiTimer, 0, 0, 0);
}

// Attempts count from 0 in groups of three. Attempt 5 closes a group, since 5 / 3 is 1 and 6 / 3
// is 2, and gives stage 2; attempt 3 gives stage 1 with the group still open. A negative count is
// stage 0.
int32_t CKernel::GetReconnectStage(bool& bClosesGroup) const
{
    const int32_t iAttempt = m_iReconnectAttempts;
    if (iAttempt < 0) {
        bClosesGroup = false;
        return 0;
    }
    bClosesGroup = iAttempt / 3 != (iAttempt + 1) / 3;
    return (iAttempt + 1) / 3;
}

// Reads the attempt count but does not advance it. Attempt 5 closes stage 2, so the wait is 10000
// to 29999 ms and the dialog is shown; attempt 3 waits 500 ms silently.
void CKernel::Retry()
{
    bool bClosesGroup = false;
    const int32_t iStage = GetReconnectStage(bClosesGroup);
    uint32_t uiTimeout = kShortRetryMs;
    bool bShowDialog = true;
    if (!bClosesGroup) {
        bShowDialog = false;
    } else if (iStage <= 1) {
        uiTimeout = 2500 + Random(7500);
        bShowDialog = false;
    } else if (iStage == 2) {
        uiTimeout = 10000 + Random(20000);
    } else if (iStage == 3) {
        uiTimeout = 30000 + Random(30000);
    } else if (iStage == 4) {
        // The draw is made in seconds and then scaled, so the wait is a whole number of seconds
        // from 120 to 299.
        uiTimeout = (120 + Random(180)) * 1000;
    } else {
        uiTimeout = (600 + Random(1200)) * 1000;
    }
    CZeqBase::GetInstance().Trace("* uiTimeout = %u", uiTimeout);
    if (bShowDialog)
        NotifyUIWithValue(msgShowReloginDlg, uiTimeout);
    ArmTimer(tmReConnect, uiTimeout, false);
}

// The counter is raised before it is compared, so calls 1 to 20 wait under ten seconds silently,
// 21 to 40 wait 30 to 60 seconds, and later ones two to five minutes. Nothing here resets it.
void CKernel::StartReCheckInternet()
{
    const uint32_t uiCount = ++m_uiReCheckInternetCounter;
    uint32_t uiTimeout = 0;
    bool bShowDialog = true;
    if (uiCount > 40) {
        uiTimeout = (120 + Random(180)) * 1000;
    } else if (uiCount > 20) {
        uiTimeout = 30000 + Random(30000);
    } else {
        uiTimeout = 2500 + Random(7500);
        bShowDialog = false;
    }
    if (bShowDialog)
        NotifyUIWithValue(msgShowReloginDlg, uiTimeout);
    ArmTimer(tmReCheckInternet, uiTimeout, false);
}

// Arms a retry only from NULL_STATE, so an attempt already under way is left alone. The lock keeps
// the state from changing between the check and the arming.
void CKernel::ScheduleReconnect()
{
    CFrameworkLock lock;
    if (GetState() == NULL_STATE)
        Retry();
}

void CKernel::HeartbeatOff()
{
    if (!IsVtpMethod())
        StopTimer(tmHeartbeat);
}

void CKernel::CloseConnectionServerSession()
{
    m_connection.CloseConnectionServerSession();
}

// The flag must fall with the transport: VtpBranch skips CONNECTING_VTP_STEP1 while m_bVtpUp is
// set.
void CKernel::CancelTransport()
{
    m_connection.CancelVtp();
    m_bVtpUp = false;
}

void CKernel::RestartVtp()
{
    CancelTransport();
    SetState(CONNECTING_VTP_STEP1);
    m_connection.StartVtp();
}

// Snapshot for CheckServerTimeoutReport, which runs after a later connect. The interval is copied
// because a new log-on overwrites m_uiHeartbeatInterval, and the online time is fixed here because
// m_iLoggedOnMs is overwritten too.
void CKernel::NoteFailure()
{
    m_uiHeartbeatFailTick = Platform::GetTickCount();
    m_uiHeartbeatIntervalAtFail = m_uiHeartbeatInterval.load();
    m_iOnlineAtFailMs = static_cast<int64_t>(Platform::GetMonotonicMilliseconds()) - m_iLoggedOnMs;
}

void CKernel::CheckServerTimeoutReport()
{
    if (!g_bSystemSuspended.load() && m_iReconnectAttempts == 1 && m_connection.GetConnectionMethod() == kMethodUdp
        && Platform::GetTickCount() - m_uiHeartbeatFailTick < kReportWindowMs) {
        // Cleared before the mail check, so the failure is used up whether or not a report goes
        // out.
        m_uiHeartbeatFailTick = 0;
        if (m_connection.GetMailHeartbeatFail()) {
            const int64_t iSeconds = m_iOnlineAtFailMs / 1000;
            char szRest[16];
            // The hours are taken modulo 24 because the days are printed separately: 90061 seconds
            // give 1 day and 01:01:01.
            std::snprintf(szRest, sizeof szRest, "%02d:%02d:%02d", static_cast<int>(iSeconds / 3600 % 24),
                static_cast<int>(iSeconds / 60 % 60), static_cast<int>(iSeconds % 60));
            SendErrorReport(true, true, "", "Server Timeout", "Heartbeat interval at failtime:%d ms\r\nOnline time:%d days %s",
                static_cast<int32_t>(m_uiHeartbeatIntervalAtFail), static_cast<int32_t>(iSeconds / 86400),
                std::string(szRest));
        }
    }
    // Cleared on every call, so one suspend silences one check and not the ones after it.
    g_bSystemSuspended.store(false);
}

// Later rules override earlier ones: attempt count, stored setting, forced VTP, command line,
// control key. An attempt count of -1 becomes 4294967295, which is divisible by 3, and so selects
// UDP like attempt 0.
void CKernel::SelectConnectionMethod()
{
    const uint32_t uiAttempt = static_cast<uint32_t>(m_iReconnectAttempts);
    uint32_t uiMethod = uiAttempt % 3 == 1 ? kMethodTcp : uiAttempt % 3 == 2 ? kMethodVtp : kMethodUdp;
    if (GetSettingsZeriDarevo().GetNextTimeConnectViaVtp())
        uiMethod = kMethodVtp;
    if (m_connection.GetForceVtp())
        uiMethod = kMethodVtp;
    // The order of the tests ranks the switches when several are given: tcp or https, then udp,
    // then vtp.
    if (HasCommandLineSwitch("tcp") || HasCommandLineSwitch("https"))
        uiMethod = kMethodTcp;
    else if (HasCommandLineSwitch("udp"))
        uiMethod = kMethodUdp;
    else if (HasCommandLineSwitch("vtp"))
        uiMethod = kMethodVtp;
    if (m_controlKeyQuery && m_controlKeyQuery())
        uiMethod = kMethodTcp;
    m_connection.SetConnectionMethod(uiMethod);
}

// First half of an attempt: it asks for the web configuration and ContinueConnecting goes on from
// there. If the request cannot be made, the machine enters NULL_STATE before the retry is armed.
void CKernel::StartConnect()
{
    SelectConnectionMethod();
    if (IsVtpMethod()) {
        VtpBranch();
        return;
    }
    if (!m_connection.RequestWebConfig(GetAccountStore().GetUserName())) {
        ToNull();
        Retry();
        return;
    }
    m_connection.ClearServerCipher();
    ++m_iConnectionServerIndex;
    SetState(CONNECTING);
}

// Shared by StartConnect and ContinueConnecting. With the transport down it starts it and waits in
// step 1; with it up it asks for the configuration at once and goes to step 2.
void CKernel::VtpBranch()
{
    m_connection.NextP2PGeneration();
    if (m_bVtpDroppedWhileConnecting && !m_sConnectionServerAddress.empty())
        m_connection.SetWellKnownServer(m_sConnectionServerAddress, m_pServices->GetProductName());
    if (!m_bVtpUp) {
        m_connection.StartVtp();
        SetState(CONNECTING_VTP_STEP1);
        return;
    }
    if (m_connection.RequestWebConfig(GetAccountStore().GetUserName())) {
        SetState(CONNECTING_VTP_STEP2);
        NotifyUI(msgCONNECTING);
    } else {
        ToNull();
        Retry();
    }
}

void CKernel::ContinueConnecting()
{
    // Chosen again because the configuration just loaded may force VTP, which moves a UDP or TCP
    // attempt to the VTP steps.
    SelectConnectionMethod();
    if (IsVtpMethod()) {
        VtpBranch();
        return;
    }
    const bool bUdp = m_connection.GetConnectionMethod() == kMethodUdp;
    std::string sServer;
    if (!GetCommandLineOption("server", sServer))
        sServer.clear();
    m_asServer[0] = sServer;
    m_asServer[1] = sServer;
    int32_t iPort = bUdp ? kDefaultUdpPort : kDefaultTcpPort;
    GetCommandLineOptionInt("port", iPort);
    m_iServerPort = iPort;
    // The index grows with each attempt, so attempts alternate between the two entries. The cast
    // to unsigned keeps the subscript at 0 or 1 even for a negative index.
    const std::string& sText = m_asServer[static_cast<uint32_t>(m_iConnectionServerIndex) % 2];
    if (sText.empty()) {
        ResolveConnectionServer(nullptr);
        return;
    }
    // A server text is resolved within this call, so its result is raised as an event here, and a
    // failure skips the one-second wait of OnAddressResult.
    const bool bResolved = m_connection.ResolveServerText(sText, static_cast<uint32_t>(m_iServerPort), m_serverAddress);
    SetState(CONNECTING);
    HandleEvent(bResolved ? evADDRESS_OK : evADDRESS_FAIL, nullptr, nullptr);
}

// The name carries the method and, if given, the index: UDP with index 2 asks for
// "udp.connectionserver.2". The answer comes back through OnServerAddress.
void CKernel::ResolveConnectionServer(const int32_t* piIndex)
{
    const bool bUdp = m_connection.GetConnectionMethod() == kMethodUdp;
    std::string sName = std::string(bUdp ? "udp" : "tcp") + ".connectionserver";
    if (piIndex != nullptr)
        sName += "." + std::to_string(*piIndex);
    m_connection.ResolveServerName(sName, bUdp, bUdp ? static_cast<uint32_t>(m_iServerPort) : kDefaultTcpPort);
}

void CKernel::OnServerAddress(void* pContext, const char*, int iResult, const sockaddr_in& address)
{
    static_cast<CKernel*>(pContext)->OnAddressResult(iResult, address);
}

void CKernel::OnAddressResult(int iResult, const sockaddr_in& address)
{
    CFrameworkLock lock;
    if (iResult == 0) {
        // Stored before the event, because handling evADDRESS_OK connects to this address.
        m_serverAddress = address;
        HandleEvent(evADDRESS_OK, nullptr, nullptr);
        return;
    }
    // Any failure waits a second, so a failing name is not asked at full speed.
    ArmTimer(kAddressFailTimer, kAddressFailDelayMs, false);
}

// The key exchange goes out only on an open session. A failed open is closed again before false is
// returned, so the caller has nothing to undo.
bool CKernel::StartConnectionServerSession()
{
    if (!m_connection.OpenConnectionServerSession(*this)) {
        m_connection.CloseConnectionServerSession();
        return false;
    }
    SendKeyExchange();
    return true;
}

// The user data must be a live CKernel. Each call takes at most one expired timer and passes on
// only the first key.
void CKernel::OnTimer(uintptr_t uiUserData)
{
    CKernel& kernel = *reinterpret_cast<CKernel*>(uiUserData);
    CFrameworkLock lock;
    uint32_t k0 = 0, k1 = 0, k2 = 0, k3 = 0;
    if (kernel.m_pServices->KernelTimers().GetExpiredTimer(k0, k1, k2, k3))
        kernel.OnKernelTimer(k0);
}

// Expects the caller to hold the framework lock, as OnTimer does. Old requests are expired on
// every timer, whichever one it is.
void CKernel::OnKernelTimer(uint32_t uiTimer)
{
    Session::Outbound::ConnectionServer::ExpireRequests();
    switch (uiTimer) {
    case tmHeartbeat:
        HeartbeatTick();
        break;
    case tmReConnect:
    case tmReCheckInternet:
        HandleEvent(evRECONNECT, nullptr, nullptr);
        break;
    case tmHeartbeatResponseTimeout:
    case tmTest:
        HandleEvent(evSERVER_TIMEOUT, nullptr, nullptr);
        break;
    case tmVtpProxyWantsToStop:
        HandleEvent(evVTP_PROXY_WANTS_TO_STOP, nullptr, nullptr);
        break;
    case tmLogoffTimeout:
        HandleEvent(evLOGOFF_OK, nullptr, nullptr);
        break;
    case kAddressFailTimer:
        HandleEvent(evADDRESS_FAIL, nullptr, nullptr);
        break;
    case kVtpResponseTimer:
        HandleEvent(evSERVER_TIMEOUT, nullptr, nullptr);
        break;
    default:
        break;
    }
}

// Entering a waiting state arms a full 15 seconds, so the key exchange and the log-on each get
// their own; entering another state stops the timer.
void CKernel::WatchVtpResponse(int32_t iNewState)
{
    // Over UDP and TCP the link itself reports a silent server.
    const bool bWaiting = iNewState == CONNECTING_VTP_STEP3
        || (IsVtpMethod() && (iNewState == LOGGING_ON || iNewState == REGISTERING));
    if (bWaiting)
        ArmTimer(kVtpResponseTimer, kVtpResponseTimeoutMs, false);
    else
        StopTimer(kVtpResponseTimer);
}

void CKernel::HeartbeatTick()
{
    // Unanswered: the running response time-out decides.
    if (!m_bHeartbeatAnswered)
        return;
    // Cleared before the send, so an answer is credited to this heartbeat. The response timer
    // starts only with a sent heartbeat, so skipped ticks cannot prolong it.
    m_bHeartbeatAnswered = false;
    SendHeartbeat(-1);
    StartTimer(tmHeartbeatResponseTimeout);
}

void CKernel::ApplyHeartbeatInterval(const CVoipSignalingMessageV2& answer)
{
    // Without a usable interval the default is used and told to the server.
    uint32_t uiInterval = kDefaultHeartbeatMs;
    bool bAnnounce = !answer.HasHeartbeatIntervalV1
        || ConvertHeartbeatInterval(answer.HeartbeatIntervalV1.uiUnit, answer.HeartbeatIntervalV1.iValue, uiInterval)
            != EHeartbeatInterval::ok;
    const bool bUdp = m_connection.GetConnectionMethod() == kMethodUdp;
    // Overrides even a usable interval from the server, which must therefore be told the new one.
    // The flag is used up below for TCP as well.
    if (m_bNatTestInterrupted && bUdp) {
        uiInterval = kInterruptedNatTestHeartbeatMs;
        bAnnounce = true;
    }
    m_bNatTestInterrupted = false;
    if (bAnnounce)
        SendHeartbeat(static_cast<int32_t>(uiInterval));
    m_iLoggedOnMs = static_cast<int64_t>(Platform::GetMonotonicMilliseconds());
    if (bUdp) {
        const int iWebInterval = m_connection.GetWebHeartbeatInterval();
        if (iWebInterval >= static_cast<int>(kMinHeartbeatIntervalMs)) {
            uiInterval = static_cast<uint32_t>(iWebInterval);
            SendHeartbeat(iWebInterval);
        } else {
            // The test never starts below the default: an interval of 5000 starts it at 20000, one
            // of 30000 at 30000.
            m_connection.StartNatHeartbeatTest(std::max(uiInterval, kDefaultHeartbeatMs));
        }
    }
    // Must precede StartTimer, which reads the stored interval when it arms the heartbeat.
    m_uiHeartbeatInterval.store(uiInterval);
    StartTimer(tmHeartbeat);
}

void CKernel::ChangeHeartbeatInterval(uint32_t uiIntervalMs)
{
    m_uiHeartbeatInterval.store(uiIntervalMs);
    SendHeartbeat(static_cast<int32_t>(uiIntervalMs));
    StartTimer(tmHeartbeat);
}

// The acknowledgement is sent even when the interval is unchanged, and after the heartbeat that
// announces a change.
void CKernel::OnHeartbeatIntervalChanged(void* pUser, uint32_t uiKind, uint32_t uiHeartbeatMs)
{
    CKernel& kernel = *static_cast<CKernel*>(pUser);
    CFrameworkLock lock;
    if (uiKind == kHeartbeatTime) {
        if (uiHeartbeatMs > kernel.m_uiHeartbeatInterval.load())
            kernel.ChangeHeartbeatInterval(uiHeartbeatMs);
    } else if (uiKind == kHeartbeatResult) {
        if (uiHeartbeatMs != kernel.m_uiHeartbeatInterval.load())
            kernel.ChangeHeartbeatInterval(uiHeartbeatMs);
        kernel.SendHeartbeatIntervalAck(static_cast<int32_t>(uiHeartbeatMs));
    }
}

} // namespace Zeq::Ng
