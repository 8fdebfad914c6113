// The connection and log-on machine: events, the handler of each state and
// SetState with the entry actions.
#include "client/calls/p2p/P2PReference.h"
#include "client/kernel/AccountStore.h"
#include "client/kernel/EventLog.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "client/kernel/TranslatedStrings.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/TimerQueue.h"
#include "framework/core/ZeqBase.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "util/CrashHandler.h"

namespace Zeq::Ng {

namespace {

using Synchronization::CFrameworkLock;

// Upper bound of the loops over the service's references: ids 0 to 63 are visited, and an owner
// registered under id 64 or above would be neither hung up nor counted.
constexpr int32_t kMaxCallIds = 64;
constexpr uint32_t kEndCauseLoggedOff = 22;
constexpr Platform::UINT kConfigChangedMessage = Platform::WM_APP + 12;


} // namespace

// Each Post method takes the framework lock and handles the event at once, so the state change is
// complete when it returns. Methods that already hold the lock take it again on the same thread,
// as Logoff does through HangupAllCalls, so the lock has to stay re-entrant.
void CKernel::PostEvent(int32_t iEvent)
{
    CFrameworkLock lock;
    HandleEvent(iEvent, nullptr, nullptr);
}

void CKernel::PostEventWithMessage(int32_t iEvent, const CVoipSignalingMessageV2& message)
{
    CFrameworkLock lock;
    HandleEvent(iEvent, &message, nullptr);
}

// A null pReason is accepted: the handler of LOGGED_ON then works with an empty TLogoffReason.
void CKernel::PostEventWithData(int32_t iEvent, const TLogoffReason* pReason)
{
    CFrameworkLock lock;
    HandleEvent(iEvent, nullptr, pReason);
}

void CKernel::Logon()
{
    PostEvent(evLOGON);
}

// One lock spans the hang-ups and the event, so no event from another thread falls between them.
// The calls are ended first because the log-off may take the machine straight to NULL_STATE, whose
// entry drops the connections.
void CKernel::Logoff(int32_t iCode, const std::string& sText)
{
    CFrameworkLock lock;
    EventLog::Write("Log-off " + std::to_string(iCode) + ": " + EventLog::Quoted(sText));
    HangupAllCalls(kEndCauseLoggedOff, false);
    // The reason lives on this stack frame only. The LOGGED_ON handler copies it to
    // m_logoffReason, since LOGGING_OFF may need it long after this call has returned.
    const TLogoffReason reason {iCode, sText};
    HandleEvent(evLOGOFF, nullptr, &reason);
}

// Only LOGGED_ON handles evRELOGON; in the other states the event is just traced as not handled.
// Unlike Logoff, nothing here hangs up the calls.
void CKernel::Relogon(int32_t iCode, const std::string& sText)
{
    const TLogoffReason reason {iCode, sText};
    PostEventWithData(evRELOGON, &reason);
}

// Takes effect in NULL_STATE only, the one state that handles evRECONNECT.
void CKernel::Reconnect()
{
    PostEvent(evRECONNECT);
}

// Also true while a retry is waiting on its timer, because the machine rests in NULL_STATE between
// attempts. IsConnecting tells the two cases apart.
bool CKernel::IsLoggedOff() const
{
    CFrameworkLock lock;
    return GetState() == NULL_STATE;
}

bool CKernel::IsConnecting()
{
    CFrameworkLock lock;
    const int32_t iState = GetState();
    // The range test depends on the order of the state constants: a state inserted between these
    // two counts as connecting.
    if (iState >= CHECKING_INTERNET && iState <= LOGGING_ON)
        return true;
    // Between attempts the state is NULL_STATE, but a running reconnect or internet re-check timer
    // means that another attempt will follow.
    return iState == NULL_STATE && (IsTimerSet(tmReConnect) || IsTimerSet(tmReCheckInternet));
}

void CKernel::SetConnectionServerAddressText(const std::string& sText)
{
    CFrameworkLock lock;
    m_sConnectionServerAddress = sText;
}

std::string CKernel::GetConnectionServerAddressText() const
{
    CFrameworkLock lock;
    return m_sConnectionServerAddress;
}

// m_iReconnectAttempts rests at -1 and evCONNECT raises it, so the first attempt reports 0 and the
// third in a row reports 2. Without internet the re-check counter carries the count instead. The
// sum can be -1 when no attempt has begun.
int32_t CKernel::GetReconnectCount() const
{
    CFrameworkLock lock;
    return m_iReconnectAttempts + static_cast<int32_t>(m_uiReCheckInternetCounter);
}

void CKernel::OnInternetOk()
{
    PostEvent(evINTERNET_OK);
}

void CKernel::OnInternetNotOk()
{
    PostEvent(evINTERNET_NOT_OK);
}

// The machine handles the event before the window hears of the change, and the notification goes
// out after PostEvent has given up its own lock. SendNotifyMessage does not wait for a window that
// belongs to another thread.
void CKernel::OnWebConfigLoaded()
{
    PostEvent(evCONFIG_LOADED);
    OnWebConfigChanged();
}

void CKernel::OnWebConfigChanged()
{
    Platform::SendNotifyMessage(m_hWnd.load(), kConfigChangedMessage, 0, 0);
}

void CKernel::OnWebConfigFailed()
{
    PostEvent(evCONFIG_FAILED);
}

void CKernel::OnSessionStopped()
{
    PostEvent(evVTP_CS_STOPPED);
}

void CKernel::DeliverToPendingWindow(const CVoipSignalingMessageV2& message)
{
    m_pending.GetResultWindow().SendCopy(*this, message);
}

void CKernel::HangupAllCalls(uint32_t uiReason, bool bEndClick2Calls)
{
    CFrameworkLock lock;
    for (int32_t iCallId = 0; iCallId < kMaxCallIds; ++iCallId) {
        // The owner is looked up just before its own call instead of being collected in advance,
        // because ending one call may change which references remain. Ids without an owner give
        // null and are skipped.
        if (CP2PReference* pOwner = m_pServices->GetReference(iCallId))
            pOwner->OnHangupAll(uiReason, bEndClick2Calls);
    }
}

// Counts the active references of kind call. With a null pIds it only counts; otherwise it appends
// the ids in rising order without clearing what the vector already holds.
int32_t CKernel::GetActiveCallIds(std::vector<int32_t>* pIds)
{
    CFrameworkLock lock;
    int32_t iCount = 0;
    for (int32_t iCallId = 0; iCallId < kMaxCallIds; ++iCallId) {
        const CP2PReference* pOwner = m_pServices->GetReference(iCallId);
        if (pOwner == nullptr || pOwner->GetKind() != CP2PReference::kindCall || !pOwner->IsActive())
            continue;
        ++iCount;
        if (pIds != nullptr)
            pIds->push_back(iCallId);
    }
    return iCount;
}

int32_t CKernel::CountRelayedCalls()
{
    CFrameworkLock lock;
    int32_t iCount = 0;
    for (int32_t iCallId = 0; iCallId < kMaxCallIds; ++iCallId) {
        CP2PReference* pOwner = m_pServices->GetReference(iCallId);
        if (pOwner == nullptr || pOwner->GetKind() != CP2PReference::kindCall || !pOwner->IsActive())
            continue;
        // An owner that does not implement IServerMessageCall gets type 0, which is not in the
        // list below, so it is left out of the count.
        const auto* pCall = dynamic_cast<const IServerMessageCall*>(pOwner);
        const int32_t iType = pCall != nullptr ? pCall->GetCallType() : 0;
        if (iType == 1 || iType == 2 || iType == 5 || iType == 6 || iType == 31)
            ++iCount;
    }
    return iCount;
}

void CKernel::GetNatInfo(
    uint32_t& uiMethod, std::string& sPublicAddress, bool& bViaProxy, std::string& sProxy, uint16_t& uiPort)
{
    CFrameworkLock lock;
    // The outputs are cleared before the log-on check, so a caller that is not logged on gets
    // zeros and empty strings rather than its own old values.
    uiMethod = 0;
    sPublicAddress.clear();
    bViaProxy = false;
    sProxy.clear();
    uiPort = 0;
    if (!IsLoggedOn())
        return;
    uiMethod = m_connection.GetConnectionMethod();
    m_connection.GetNatInfo(sPublicAddress, uiPort, bViaProxy, sProxy);
    // Proxy details are reported for the TCP method only. With kMethodUdp, for example, the public
    // address and port stay filled in while the proxy flag and name are cleared again.
    if (uiMethod != kMethodTcp) {
        bViaProxy = false;
        sProxy.clear();
    }
}

uint32_t CKernel::GetCallIdCount()
{
    return m_connection.GetCallIdCount();
}

void CKernel::ReleaseCallId(int32_t iCallId)
{
    CFrameworkLock lock;
    // The id has to be released before the event is raised: LOGGING_OFF reacts to evSESSION_ENDED
    // by looking at the remaining count, and would otherwise still see this call and keep holding
    // back its log-off.
    m_connection.ReleaseCallId(iCallId);
    HandleEvent(evSESSION_ENDED, nullptr, nullptr);
}

bool CKernel::IsVtpMethod()
{
    return m_connection.GetConnectionMethod() == kMethodVtp;
}

// Expects the framework lock to be held. It is re-entrant: a handler may bring the machine to
// NULL_STATE and then raise evCONNECT through it to start the next attempt within the same call.
void CKernel::HandleEvent(int32_t iEvent, const CVoipSignalingMessageV2* pMessage, const TLogoffReason* pReason)
{
    CZeqBase::GetInstance().Trace("CONNECTION: event:%s state:%s", GetConnectionEventName(iEvent), GetConnectionStateName(GetState()));
    // Recorded before the state handler runs, so the flag is right even in a state that ignores
    // evVTP_DOWN.
    if (iEvent == evVTP_DOWN)
        m_bVtpUp = false;
    if (HandleInState(iEvent, pMessage, pReason))
        return;
    // Fallback for these two errors in a state whose handler did not take them, such as
    // evSERVER_ERROR in CHECKING_INTERNET. It kills the kernel timers and requests no retry, so a
    // handler that wants another attempt has to return true.
    if (iEvent == evSERVER_ERROR || iEvent == evHTTPS_FAIL) {
        StopTimer(tmHeartbeat);
        m_pServices->KernelTimers().KillAllTimers();
        ToNull();
    }
    CZeqBase::GetInstance().Trace("CONNECTION: Event:%s not handled in state:%s", GetConnectionEventName(iEvent),
        GetConnectionStateName(GetState()));
}

bool CKernel::HandleInState(int32_t iEvent, const CVoipSignalingMessageV2* pMessage, const TLogoffReason* pReason)
{
    switch (GetState()) {
    case NULL_STATE:
        return HandleNull(iEvent);
    case CHECKING_INTERNET:
        return HandleCheckingInternet(iEvent);
    case CONNECTING:
        return HandleConnecting(iEvent);
    case CONNECTING_VTP_STEP1:
    case CONNECTING_VTP_STEP2:
    case CONNECTING_VTP_STEP3:
        return HandleVtpStep(iEvent);
    case LOGGING_ON:
        return HandleLoggingOn(iEvent, pMessage);
    case LOGGED_ON:
        return HandleLoggedOn(iEvent, pMessage, pReason);
    case LOGGING_OFF:
        return HandleLoggingOff(iEvent);
    case REGISTERING:
        return HandleRegistering(iEvent, pMessage);
    default:
        return false;
    }
}

bool CKernel::HandleNull(int32_t iEvent)
{
    // SetState leaves this mark when a NAT heartbeat test was cut short. It survives into the next
    // attempt only if one of these three events starts it; other events in this state drop it.
    if (iEvent != evCONNECT && iEvent != evLOGON && iEvent != evREGISTER)
        m_bNatTestInterrupted = false;
    switch (iEvent) {
    case evCONNECT: {
        ++m_iReconnectAttempts;
        const std::string sUserName = GetAccountStore().GetUserName();
        // Entering NULL_STATE resets the settings, so each attempt loads them again for the
        // account that is current now.
        GetSettingsZeriDarevo().Load(sUserName);
        SetCrashConnectUserName(sUserName);
        m_connection.RefreshAdapterAddress();
        StopTimer(tmReConnect);
        m_uiSessionId = 0;
        m_bHeartbeatAnswered = true;
        // The state is entered before the test starts, because evINTERNET_OK and evINTERNET_NOT_OK
        // are handled in CHECKING_INTERNET only.
        SetState(CHECKING_INTERNET);
        CZeqBase::GetInstance().Trace("m_uiReCheckInternetCounter = %u", m_uiReCheckInternetCounter);
        if (!m_connection.StartInternetTest(*this)) {
            ToNull(kReasonNoInternet);
            StartReCheckInternet();
        }
        return true;
    }
    case evRECONNECT:
        HandleEvent(evCONNECT, nullptr, nullptr);
        return true;
    case evLOGON:
        // LogOnOrRegister reads this flag once the server has answered. evCONNECT and evRECONNECT
        // leave it alone, so a repeated attempt keeps the purpose of the first one.
        m_bRegistrationRequested = false;
        HandleEvent(evCONNECT, nullptr, nullptr);
        return true;
    case evLOGOFF:
        // A log-off between attempts has no session to end. Stopping both timers cancels the
        // pending retry, and IsConnecting turns false with them.
        StopTimer(tmReConnect);
        StopTimer(tmReCheckInternet);
        return true;
    case evREGISTER:
        m_bRegistrationRequested = true;
        HandleEvent(evCONNECT, nullptr, nullptr);
        return true;
    // Taken here without any action so that the fallback in HandleEvent does not run and kill a
    // retry timer that is already waiting.
    case evSERVER_ERROR:
        return true;
    case evVTP_PROXY_WANTS_TO_STOP:
        CancelTransport();
        return true;
    default:
        return false;
    }
}

bool CKernel::HandleCheckingInternet(int32_t iEvent)
{
    switch (iEvent) {
    case evLOGON:
        m_uiReCheckInternetCounter = 0;
        m_connection.CancelInternetTest();
        m_connection.StartInternetTest(*this);
        return true;
    case evLOGOFF:
        m_uiReCheckInternetCounter = 0;
        m_connection.CancelInternetTest();
        ToNull();
        return true;
    case evINTERNET_OK:
        m_uiReCheckInternetCounter = 0;
        StartConnect();
        return true;
    case evINTERNET_NOT_OK:
        ToNull(kReasonNoInternet);
        StartReCheckInternet();
        // From here the re-check counter alone carries the count: with a counter of 3,
        // GetReconnectCount gives 2 now and 3 once the next evCONNECT has raised the attempts to
        // 0.
        m_iReconnectAttempts = -1;
        return true;
    default:
        return false;
    }
}

bool CKernel::HandleConnecting(int32_t iEvent)
{
    switch (iEvent) {
    case evLOGOFF:
        m_iReconnectAttempts = -1;
        ToNull();
        return true;
    // A failed configuration load does not end the attempt; it goes on just as after a successful
    // one.
    case evCONFIG_LOADED:
    case evCONFIG_FAILED:
        ContinueConnecting();
        return true;
    case evADDRESS_OK: {
        m_bServerAddressSet = true;
        CSettingsZeriDarevo& settings = GetSettingsZeriDarevo();
        // The stored proxy name and password are passed on only when proxy authentication is
        // switched on; otherwise both go out empty.
        const bool bProxy = settings.GetProxyAuthentication();
        if (m_connection.ConnectToServer(m_serverAddress, GetAccountStore().GetUserName(),
                bProxy ? settings.GetProxyUsername() : std::string(),
                bProxy ? settings.GetProxyPassword() : std::string())) {
            CZeqBase::GetInstance().Trace("SetConnectionServerAddress ok");
        } else {
            CZeqBase::GetInstance().Trace("SetConnectionServerAddress failed");
            ToNull();
            Retry();
        }
        return true;
    }
    case evADDRESS_FAIL:
        ToNull(kReasonNoServerAddress);
        Retry();
        return true;
    case evNAT_OK:
        m_bNatOk = true;
        SendAttemptKeyExchange();
        return true;
    // A failed NAT detection is not fatal: the key exchange is sent all the same, and only
    // m_bNatOk records the difference.
    case evNAT_FAIL:
        m_bNatOk = false;
        SendAttemptKeyExchange();
        return true;
    // The socket is switched before the key exchange so that the exchange already uses the new
    // one. Once the machine is past this state, the same event resets the UDP port and ends the
    // connection instead.
    case evNAT_SWITCH:
        m_bNatOk = true;
        m_connection.SwitchToProbeSocket();
        SendAttemptKeyExchange();
        return true;
    case evHTTPS_OK:
        SendAttemptKeyExchange();
        return true;
    case evCONNECT_OK:
        CheckServerTimeoutReport();
        LogOnOrRegister();
        return true;
    case evCONNECT_FAIL:
    case evSERVER_ERROR:
    case evMESSAGE_ERROR:
        Retry();
        ToNull();
        return true;
    case evSERVER_TIMEOUT:
        Retry();
        ToNull(kReasonCheckFirewall);
        return true;
    case evHTTPS_FAIL:
    case evHTTPS_CLOSED:
        ToNull();
        Retry();
        return true;
    case evVTP_PROXY_WANTS_TO_STOP:
        CancelTransport();
        return true;
    default:
        return false;
    }
}

// Serves three states in sequence: step 1 waits for the transport and requests the configuration,
// step 2 waits for that result and opens the server session, and step 3 waits for the server's
// answer. What has to be undone on failure depends on how far the sequence got.
bool CKernel::HandleVtpStep(int32_t iEvent)
{
    const int32_t iState = GetState();
    if (iEvent == evLOGOFF) {
        m_iReconnectAttempts = -1;
        if (iState == CONNECTING_VTP_STEP1) {
            CancelTransport();
        } else if (iState == CONNECTING_VTP_STEP3) {
            CloseConnectionServerSession();
        }
        ToNull();
        return true;
    }
    // In step 1 the event is left unhandled and only traced.
    if (iEvent == evVTP_PROXY_WANTS_TO_STOP && iState != CONNECTING_VTP_STEP1) {
        RestartVtp();
        return true;
    }
    switch (iState) {
    case CONNECTING_VTP_STEP1:
        if (iEvent == evVTP_UP) {
            if (m_connection.RequestWebConfig(GetAccountStore().GetUserName())) {
                SetState(CONNECTING_VTP_STEP2);
            } else {
                Retry();
                ToNull();
            }
            return true;
        }
        break;
    case CONNECTING_VTP_STEP2:
        // As in CONNECTING, a configuration that failed to load still lets the attempt continue.
        if (iEvent == evCONFIG_LOADED || iEvent == evCONFIG_FAILED) {
            if (StartConnectionServerSession()) {
                SetState(CONNECTING_VTP_STEP3);
            } else {
                ToNull();
                Retry();
            }
            return true;
        }
        break;
    default:
        switch (iEvent) {
        case evCONNECT_OK:
            LogOnOrRegister();
            return true;
        case evCONNECT_FAIL:
            CloseConnectionServerSession();
            Retry();
            ToNull();
            return true;
        case evSERVER_TIMEOUT:
            // An unanswered key exchange, as over UDP: the user is told why.
            CloseConnectionServerSession();
            Retry();
            ToNull(kReasonCheckFirewall);
            return true;
        case evVTP_DOWN:
            CloseConnectionServerSession();
            Retry();
            ToNull();
            return true;
        // The session has already stopped by itself, so it is not closed here, unlike in the cases
        // above.
        case evVTP_CS_STOPPED:
            Retry();
            ToNull();
            return true;
        default:
            return false;
        }
    }
    // Reached from steps 1 and 2 only, since step 3 returns from its own switch. The flag is set
    // after ToNull and stays set until a log-on succeeds, so later attempts can see it.
    if (iEvent == evVTP_DOWN) {
        Retry();
        ToNull();
        m_bVtpDroppedWhileConnecting = true;
        return true;
    }
    return false;
}

// The server keeps the key of the last exchange it was sent, while the answer
// to the first one already moves the machine on to the log-on: a second
// exchange in one attempt would leave the log-on under a key the server has
// dropped, unanswered. The NAT detector may report more than once.
void CKernel::SendAttemptKeyExchange()
{
    if (m_bKeyExchangeSent) {
        CZeqBase::GetInstance().Trace("Key exchange of this connection attempt already sent");
        return;
    }
    // A send that fails leaves the flag false, so the next NAT or HTTPS event of this attempt may
    // try again.
    m_bKeyExchangeSent = SendKeyExchange();
}

// Sends first and changes state afterwards. The caller holds the framework lock, so an answer
// posted by another thread is handled only once the new state is in place.
void CKernel::LogOnOrRegister()
{
    // A refused send has already taken the machine to NULL with a retry;
    // waiting for an answer to a request never sent would hang it.
    const int32_t iState = GetState();
    if (m_bRegistrationRequested) {
        SendRegistration();
        if (GetState() == iState)
            SetState(REGISTERING);
        return;
    }
    SendLogon(m_bSilentRelogon);
    // Silence holds for one log-on only; the next one is a normal log-on unless the flag is set
    // again.
    m_bSilentRelogon = false;
    if (GetState() == iState)
        SetState(LOGGING_ON);
}

bool CKernel::HandleLoggingOn(int32_t iEvent, const CVoipSignalingMessageV2* pMessage)
{
    switch (iEvent) {
    case evLOGOFF:
        if (IsVtpMethod())
            CloseConnectionServerSession();
        ToNull();
        return true;
    case evNAT_OK:
        m_bNatOk = true;
        return true;
    case evNAT_SWITCH:
        m_connection.ResetUdpPort();
        Retry();
        ToNull();
        return true;
    case evLOGON_OK: {
        // The country in the answer decides whether the next attempt goes over VTP. The choice is
        // saved right away instead of waiting for the save at the end of the session.
        if (pMessage != nullptr && pMessage->HasCountryV1) {
            CSettingsZeriDarevo& settings = GetSettingsZeriDarevo();
            settings.SetNextTimeConnectViaVtp(m_connection.IsVtpCountry(pMessage->CountryV1.uiCountry));
            settings.Save();
        }
        SetState(LOGGED_ON, pMessage);
        // The interval comes from the server's answer, so without a message no heartbeat is
        // started; a VTP connection runs without one.
        if (!IsVtpMethod() && pMessage != nullptr)
            ApplyHeartbeatInterval(*pMessage);
        else
            CZeqBase::GetInstance().Trace("Do not start the heartbeat mechanism");
        return true;
    }
    // A refusal is final: there is no Retry. ToNull comes before the notification, so the UI first
    // hears msgLOGGED_OFF and then the refusal with the server's message, which may be null.
    case evLOGON_FAIL:
        if (pMessage != nullptr && pMessage->HasResultV1)
            EventLog::Write("Log-on refused: result " + std::to_string(pMessage->ResultV1.uiResultCode) + " "
                + EventLog::Quoted(pMessage->ResultV1.sResultText));
        else
            EventLog::Write("Log-on refused");
        ToNull();
        if (IsVtpMethod())
            CloseConnectionServerSession();
        NotifyUIWithMessage(msgLOGON_FAIL, pMessage);
        return true;
    case evSERVER_TIMEOUT:
        if (IsVtpMethod())
            CloseConnectionServerSession();
        ToNull();
        Retry();
        return true;
    case evHTTPS_CLOSED:
    case evUDP_STOPPED:
        ToNull();
        Retry();
        return true;
    // No Retry, so this client does not log itself back on after the account was taken over
    // elsewhere.
    case evLOGGED_ON_AT_ANOTHER_PLACE:
        EventLog::Write("Log-on ended: the account logged on at another place");
        ToNull();
        NotifyUI(msgDUPLICATE_LOGIN);
        return true;
    case evSERVER_ERROR:
    case evVTP_CS_STOPPED:
        Retry();
        ToNull();
        return true;
    case evVTP_DOWN:
        CloseConnectionServerSession();
        Retry();
        ToNull();
        return true;
    case evVTP_PROXY_WANTS_TO_STOP:
        RestartVtp();
        return true;
    default:
        return false;
    }
}

bool CKernel::HandleRegistering(int32_t iEvent, const CVoipSignalingMessageV2* pMessage)
{
    switch (iEvent) {
    case evNAT_OK:
        m_bNatOk = true;
        return true;
    case evNAT_SWITCH:
        m_connection.ResetUdpPort();
        ToNull();
        Retry();
        return true;
    case evREGISTER_OK:
        // Must be cleared on success: while it is set, a later evLOGOFF in LOGGED_ON goes through
        // LOGGING_OFF, which connects again to register.
        m_bRegistrationRequested = false;
        SetState(LOGGED_ON, pMessage);
        if (pMessage != nullptr)
            DeliverToPendingWindow(*pMessage);
        if (!IsVtpMethod() && pMessage != nullptr)
            ApplyHeartbeatInterval(*pMessage);
        else
            CZeqBase::GetInstance().Trace("Do not start the heartbeat mechanism");
        return true;
    // A refused registration is not retried. The answer goes to the window that asked for it, and
    // clearing the flag turns the next evCONNECT into an ordinary log-on. A timeout below keeps
    // the flag, so its retry registers again.
    case evREGISTER_FAIL:
        ToNull();
        if (pMessage != nullptr)
            DeliverToPendingWindow(*pMessage);
        m_bRegistrationRequested = false;
        return true;
    case evSERVER_TIMEOUT:
        if (IsVtpMethod())
            CloseConnectionServerSession();
        ToNull();
        Retry();
        return true;
    case evSERVER_ERROR:
    case evHTTPS_CLOSED:
    case evUDP_STOPPED:
        ToNull();
        Retry();
        return true;
    case evVTP_DOWN:
        CloseConnectionServerSession();
        Retry();
        ToNull();
        return true;
    case evVTP_CS_STOPPED:
        Retry();
        ToNull();
        return true;
    case evVTP_PROXY_WANTS_TO_STOP:
        RestartVtp();
        return true;
    default:
        return false;
    }
}

bool CKernel::HandleLoggedOn(int32_t iEvent, const CVoipSignalingMessageV2* pMessage, const TLogoffReason* pReason)
{
    (void)pMessage;
    const bool bVtp = IsVtpMethod();
    switch (iEvent) {
    case evLOGOFF:
        HeartbeatOff();
        m_logoffReason = pReason != nullptr ? *pReason : TLogoffReason {};
        // With a registration waiting, the log-off must be completed first, so the machine stays
        // in LOGGING_OFF for the answer. The request goes out at once if no call id is in use;
        // otherwise the last ReleaseCallId triggers it.
        if (m_bRegistrationRequested) {
            SetState(LOGGING_OFF);
            if (m_connection.GetCallIdCount() == 0)
                SendLogoff(static_cast<uint32_t>(m_logoffReason.iCode), m_logoffReason.sText);
            return true;
        }
        // Without a registration nobody waits for the answer: the log-off is sent and the machine
        // goes straight to NULL_STATE. Sending has to come first, because the entry to that state
        // releases the server link.
        SendLogoff(static_cast<uint32_t>(m_logoffReason.iCode), m_logoffReason.sText);
        if (bVtp)
            CloseConnectionServerSession();
        ToNull();
        return true;
    case evRELOGON:
        m_logoffReason = pReason != nullptr ? *pReason : TLogoffReason {};
        SendLogoff(static_cast<uint32_t>(m_logoffReason.iCode), m_logoffReason.sText);
        HeartbeatOff();
        if (bVtp)
            CloseConnectionServerSession();
        ToNull();
        // Runs in NULL_STATE, which is where evCONNECT is handled, so ToNull has to come first.
        // The new attempt starts at once, without the delay of a retry timer.
        HandleEvent(evCONNECT, nullptr, nullptr);
        return true;
    case evNAT_OK:
        m_bNatOk = true;
        NotifyUI(msgLOGGED_ON_P2P);
        return true;
    case evNAT_SWITCH:
        HeartbeatOff();
        ToNull();
        Retry();
        m_connection.ResetUdpPort();
        return true;
    case evLOGOFF_OK:
        if (bVtp)
            CloseConnectionServerSession();
        else
            HeartbeatOff();
        ToNull();
        Retry();
        return true;
    case evSERVER_TIMEOUT:
        EventLog::Write("Connection: the service no longer answers");
        HeartbeatOff();
        ToNull();
        Retry();
        NoteFailure();
        return true;
    case evLOGGED_ON_AT_ANOTHER_PLACE:
        if (bVtp)
            CloseConnectionServerSession();
        else
            HeartbeatOff();
        EventLog::Write("Log-on ended: the account logged on at another place");
        ToNull();
        NotifyUI(msgDUPLICATE_LOGIN);
        return true;
    case evSERVER_ERROR:
        Retry();
        HeartbeatOff();
        ToNull();
        return true;
    case evHTTPS_CLOSED:
    case evUDP_STOPPED:
        // Only the loss of the transport in use ends the session: evHTTPS_CLOSED counts under
        // kMethodTcp and evUDP_STOPPED under kMethodUdp. A UDP stop during a TCP session, for
        // example, is taken and ignored.
        if (m_connection.GetConnectionMethod() == (iEvent == evHTTPS_CLOSED ? kMethodTcp : kMethodUdp)) {
            StopTimer(tmHeartbeat);
            ToNull();
            Retry();
        }
        return true;
    case evVTP_DOWN:
        if (bVtp) {
            CloseConnectionServerSession();
            ToNull();
            Retry();
            NoteFailure();
        }
        return true;
    case evVTP_CS_STOPPED:
        Retry();
        ToNull();
        NoteFailure();
        return true;
    case evVTP_PROXY_WANTS_TO_STOP:
        // Active calls postpone the reconnect: the timer is started and the session goes on.
        // SetState cancels that timer if LOGGED_ON is left before it fires.
        if (GetActiveCallIds(nullptr) != 0) {
            StartTimer(tmVtpProxyWantsToStop);
            return true;
        }
        CloseConnectionServerSession();
        CancelTransport();
        ToNull();
        HandleEvent(evCONNECT, nullptr, nullptr);
        return true;
    default:
        return false;
    }
}

bool CKernel::HandleLoggingOff(int32_t iEvent)
{
    // A registration waits for the log-off to complete before it connects.
    const auto connectAgain = [this] {
        if (m_bRegistrationRequested)
            HandleEvent(evCONNECT, nullptr, nullptr);
    };
    switch (iEvent) {
    case evNAT_SWITCH:
        m_connection.ResetUdpPort();
        StopTimer(tmLogoffTimeout);
        ToNull();
        connectAgain();
        return true;
    case evLOGOFF_OK:
        StopTimer(tmLogoffTimeout);
        if (IsVtpMethod())
            CloseConnectionServerSession();
        ToNull();
        connectAgain();
        return true;
    case evSERVER_TIMEOUT:
    case evSERVER_ERROR:
        StopTimer(tmLogoffTimeout);
        ToNull();
        connectAgain();
        return true;
    case evHTTPS_CLOSED:
    case evUDP_STOPPED:
    case evVTP_CS_STOPPED:
        ToNull();
        return true;
    case evSESSION_ENDED:
        // With two call ids in use, the first release leaves 1 and nothing is sent; the second
        // leaves 0 and sends the log-off with the reason kept from LOGGED_ON.
        if (m_connection.GetCallIdCount() == 0)
            SendLogoff(static_cast<uint32_t>(m_logoffReason.iCode), m_logoffReason.sText);
        return true;
    case evVTP_DOWN:
        CloseConnectionServerSession();
        ToNull();
        return true;
    default:
        return false;
    }
}

// The entry actions run while GetState still returns the old state, because m_iState is stored
// near the end. An event raised from an entry action would reach the old state's handler, and its
// state change would be overwritten here.
void CKernel::SetState(int32_t iState, const CVoipSignalingMessageV2* pMessage, int32_t iReason)
{
    const int32_t iOld = GetState();
    // Entering the current state again does nothing, so a second ToNull neither notifies the UI
    // again nor reports its reason.
    if (iState == iOld)
        return;
    if (iOld == LOGGED_ON && IsTimerSet(tmVtpProxyWantsToStop)) {
        CZeqBase::GetInstance().Trace("A Zav Reconnect Request is pending, cancel it");
        StopTimer(tmVtpProxyWantsToStop);
    }
    CSettingsZeriDarevo& settings = GetSettingsZeriDarevo();
    switch (iState) {
    case NULL_STATE: {
        m_bServerAddressSet = false;
        m_bNatOk = false;
        m_connection.DisconnectP2P();
        // Save has to precede Reset, or the emptied settings would be written. Only a session that
        // was logged on is saved.
        if (iOld == LOGGED_ON)
            settings.Save();
        settings.Reset();
        m_contacts.RemoveAll();
        m_groups.RemoveAll();
        NotifyUIWithValue(msgLOGGED_OFF, iReason);
        const uint32_t uiMethod = m_connection.GetConnectionMethod();
        // Has to be evaluated before StopNatHeartbeatTest below, since it asks whether the test is
        // still running without a result.
        if (iOld == LOGGED_ON && uiMethod == kMethodUdp && m_connection.IsNatHeartbeatTestRunning()
            && !m_connection.HasNatHeartbeatResult())
            m_bNatTestInterrupted = true;
        if (uiMethod != kMethodVtp) {
            // No heartbeat outlives its session: one sent now would wait in
            // the segmentation layer and hold up the next log-on's messages.
            StopTimer(tmHeartbeat);
            StopTimer(tmHeartbeatResponseTimeout);
            m_connection.StopNatHeartbeatTest();
            m_connection.ReleaseServerLink();
        }
        m_uiSessionId = 0;
        break;
    }
    case CHECKING_INTERNET:
        NotifyUI(msgCHECKING_INTERNET);
        break;
    case CONNECTING:
        // Each entry to CONNECTING allows one key exchange again; SendAttemptKeyExchange sets the
        // flag once one has been sent.
        m_bKeyExchangeSent = false;
        NotifyUI(msgCONNECTING);
        break;
    case CONNECTING_VTP_STEP1:
        NotifyUI(msgCONNECTING);
        break;
    case LOGGING_ON:
        NotifyUI(msgCloseReloginDlg);
        NotifyUI(msgLOGGING_ON);
        // The server has answered, so the series of failed attempts is over: back at -1, the next
        // evCONNECT counts as attempt 0.
        m_iReconnectAttempts = -1;
        break;
    case LOGGED_ON:
        m_contacts.RemoveAll();
        m_groups.RemoveAll();
        NotifyUIWithMessage(msgLOGGED_ON, pMessage);
        m_bVtpDroppedWhileConnecting = false;
        // Once logged on by another method, the VTP transport is no longer needed and is stopped.
        if (m_connection.GetConnectionMethod() != kMethodVtp)
            m_connection.StopVtp();
        break;
    case LOGGING_OFF:
        NotifyUI(msgLOGGING_OFF);
        // Bounded: no answer in time counts as the log-off's answer.
        StartTimer(tmLogoffTimeout);
        break;
    case REGISTERING:
        m_iReconnectAttempts = -1;
        break;
    default:
        break;
    }
    // Gets the new state as an argument because m_iState still holds the old one.
    WatchVtpResponse(iState);
    CZeqBase::GetInstance().Trace("CONNECTION: Statechange: old=%s new=%s", GetConnectionStateName(iOld), GetConnectionStateName(iState));
    std::string sLine = std::string("Connection: ") + GetConnectionStateName(iOld) + " -> " + GetConnectionStateName(iState);
    // Reason 0 means that none was given; any other value is the id of a translated string, which
    // is added to the log line.
    if (iReason != 0)
        sLine += ", " + LoadTranslatedString(static_cast<uint32_t>(iReason));
    EventLog::Write(sLine);
    // Stored before the listeners are called, so a listener that asks for the state sees the new
    // one.
    m_iState.store(iState);
    NotifyStateListeners(iState);
}

} // namespace Zeq::Ng
