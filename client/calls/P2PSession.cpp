// The session's entries and its machine.
#include "client/calls/P2PSession.h"

#include "client/calls/MediaInfoElement.h"
#include "client/calls/p2p/P2PEngine.h"
#include "client/kernel/EventLog.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/ZeqBase.h"

namespace Zeq::Ng {

namespace {

using Synchronization::CFrameworkLock;

// OnServerMessage turns these three types into machine events, and a message of another type
// reaches the owner window as ntfOther. A set-up request does not pass through that switch: it is
// handed to StartInbound or RefuseInbound.
constexpr uint32_t kTypeSetupResponse = 302;
constexpr uint32_t kTypeEnd = 305;
constexpr uint32_t kP2PSessionTypeSessionData = 310;

// End reasons the session gives itself.
constexpr uint32_t kReasonNoSessionType = 0;
// Given both when the connect timer runs out in Outgoing and when the test message timer runs out
// later because keep-alives stopped, so the reason alone does not tell which of the two happened.
constexpr uint32_t kReasonNoAnswer = 4;
constexpr uint32_t kReasonCancelled = 25;
constexpr uint32_t kReasonKeyFailure = 26;
constexpr uint32_t kReasonNoSource = 29;
constexpr uint32_t kReasonVersion = 45;

} // namespace

// Only stores its arguments; the engine is first used, and a call id taken, by StartOutbound or
// StartInbound. The host is kept by reference and used again in the destructor, so it must outlive
// the session.
CP2PSession::CP2PSession(IP2PSessionHost& host, Platform::HWND hWnd, Platform::UINT uiMsg, CTimerService& timers)
    : CP2PReference(kindSession, timers)
    , m_host(host)
    , m_hWnd(hWnd)
    , m_uiMsg(uiMsg)
{
}

// Stops whatever timer may still run, because timers are keyed by the addresses of these members.
// The call id is given back here only if the cleanup event has not done so already; that event
// sets it to -1, which keeps one id from being released twice. This also covers a StartInbound
// that took an id and then returned false.
CP2PSession::~CP2PSession()
{
    CFrameworkLock lock;
    for (uint32_t* pTimer : {&m_uiCleanupSession, &m_uiConnectTimeout, &m_uiTestMessageTimeout, &m_uiLocalEndTimeout})
        KillTimer(pTimer);
    if (GetCallId() != -1)
        m_host.ReleaseCallId(GetCallId());
}

// Keys come first, then the engine's offer decides when the set-up request goes out: at once, or
// after the engine reports its port through OnSetupData. iCallId receives the id, or -1 when the
// offer failed.
bool CP2PSession::StartOutbound(uint32_t uiSessionKind, const std::string& sPeerUser,
    const std::string& sPeerDisplayName, int32_t& iCallId, uint32_t uiCleanupMs)
{
    m_uiSessionKind = uiSessionKind;
    m_sPeerUser = sPeerUser;
    m_sPeerDisplayName = sPeerDisplayName;
    // Each timer member has two roles: its value is the duration in milliseconds and its address
    // is the key that OnTimer compares. The cleanup time must be stored before anything can reach
    // Ended, since SetState starts that timer there.
    m_uiCleanupSession = uiCleanupMs;
    m_bOutgoing = true;
    // This side contributes a public key. On the called side StartInbound feeds the key from the
    // request to CreateSessionKey, and the key in the response is imported by OnSetupResponse. A
    // false return here leaves the session in Idle with no cleanup timer, so it does not destroy
    // itself.
    if (!m_cipher.AcquireContext(kKeyContainer)
        || !m_cipher.GetPublicKey(m_keyBlob, sizeof m_keyBlob, m_uiKeyBlobLength))
        return false;
    CFrameworkLock lock;
    int32_t iId = -1;
    const int32_t iResult = m_host.GetEngine().OfferP2PCall(this, iId, m_ownMedia, kProbeArgument, -1);
    SetCallId(iResult == P2PEngine::orNoFreeCallId ? -1 : iId);
    iCallId = GetCallId();
    switch (iResult) {
    case P2PEngine::orReady:
        SendSetupRequest(m_ownMedia);
        SetState(stOutgoing);
        SetTimer(&m_uiConnectTimeout, false);
        return true;
    // The own media is not complete yet, so neither the request nor the connect timer starts here.
    // Both follow in Raise, on evtNatReady or evtNatFailed.
    case P2PEngine::orPortLater:
        SetState(stOutgoing);
        return true;
    case P2PEngine::orNoPublicAddress:
        m_bViaServer = true;
        SendSetupRequest(m_ownMedia);
        SetState(stOutgoing);
        SetTimer(&m_uiConnectTimeout, false);
        return true;
    default:
        // The id is released and cleared before SetState, which therefore skips StopKeepAlive.
        // Entering Ended starts the cleanup timer, so after this false return the session still
        // destroys itself.
        if (GetCallId() != -1)
            m_host.ReleaseCallId(GetCallId());
        SetCallId(-1);
        iCallId = -1;
        SetState(stEnded);
        if (iResult == P2PEngine::orNoFreeCallId)
            Notify(ntfFailed, nullptr);
        return false;
    }
}

// Checks the request in a fixed order, and the first failed check decides the refusal reason. On
// success the session waits in Incoming for Accept, Reject or End. A false return leaves the state
// at Idle, so no cleanup timer runs and the session does not delete itself.
bool CP2PSession::StartInbound(const CVoipSignalingMessageV2& request, int32_t iGiveUpMs)
{
    CFrameworkLock lock;
    // Runs before the checks, so that the peer's call id and identity are already stored when a
    // refusal is sent.
    TakePeer(request);
    if (!m_cipher.AcquireContext(kKeyContainer)) {
        SendResponse(false, kReasonKeyFailure);
        return false;
    }
    if (!VersionTest(request)) {
        SendResponse(false, kReasonVersion);
        return false;
    }
    if (!request.HasSourceV3) {
        SendResponse(false, kReasonNoSource);
        return false;
    }
    if (!request.HasSessionTypeV1) {
        SendResponse(false, kReasonNoSessionType);
        return false;
    }
    if (request.HasDisplayNameV1)
        m_sPeerDisplayName = request.DisplayNameV1.sDisplayName;
    if (!request.HasCryptoKeyV1)
        return false;
    const std::vector<uint8_t>& peerKey = request.CryptoKeyV1.tKey.aBytes;
    // Builds the session key for the peer from the public key in the request and writes the result
    // to m_keyBlob, the same buffer that holds the own public key on an outgoing session.
    if (!m_cipher.CreateSessionKey(peerKey.data(), static_cast<uint32_t>(peerKey.size()), m_keyBlob, sizeof m_keyBlob,
            m_uiKeyBlobLength)) {
        SendResponse(false, kReasonKeyFailure);
        return false;
    }
    const MediaInfo peerMedia = request.HasMediaInfoV2 ? MediaInfoFromElement(request.MediaInfoV2) : MediaInfo();
    int32_t iId = -1;
    const int32_t iResult = m_host.GetEngine().AcceptP2PCall(this, peerMedia, m_auiPeerIdentity, m_iPeerCallId, iId,
        m_ownMedia, 1, nullptr, kProbeArgument, iGiveUpMs);
    // Any other result may have taken an id, even one that ends in a false return below. Storing
    // it lets the destructor give it back.
    if (iResult != P2PEngine::orNoFreeCallId)
        SetCallId(iId);
    switch (iResult) {
    case P2PEngine::orReady:
        m_bMediaSet = m_host.GetEngine().SetMediaCipher(GetCallId(), &m_cipher);
        Notify(ntfPrepared, &request);
        SetState(stIncoming);
        return true;
    // The cipher is set and ntfPrepared sent later, when evtNatReady arrives in Incoming. That
    // later notification carries no message, whereas the ready case above passes the request
    // along.
    case P2PEngine::orPortLater:
        SetState(stIncoming);
        return true;
    case P2PEngine::orNoPublicAddress:
        SendResponse(false, kReasonNoSessionType);
        return false;
    default:
        return false;
    }
}

// Copies what the request offers and leaves the defaults for absent elements, for example -1 for
// the peer's call id. It takes no lock itself; both callers already hold it.
void CP2PSession::TakePeer(const CVoipSignalingMessageV2& request)
{
    m_bOutgoing = false;
    if (request.HasCallIdV1)
        m_iPeerCallId = request.CallIdV1.iCallId;
    if (request.HasClientIdentifierV1) {
        m_bPeerIdentityKnown = true;
        m_auiPeerIdentity[0] = static_cast<uint32_t>(request.ClientIdentifierV1.iFirstPart);
        m_auiPeerIdentity[1] = static_cast<uint32_t>(request.ClientIdentifierV1.iSecondPart);
    }
    if (request.HasSourceV3)
        m_sPeerUser = request.SourceV3.sNumber;
    if (request.HasSessionTypeV1)
        m_uiSessionKind = request.SessionTypeV1.uiSessionType;
}

bool CP2PSession::RefuseInbound(const CVoipSignalingMessageV2& request, uint32_t uiReason)
{
    CFrameworkLock lock;
    TakePeer(request);
    SendResponse(false, uiReason);
    return false;
}

// The cleanup time is only stored here and takes effect once the session reaches Ended. Raise
// sends the positive response if the state is Incoming.
void CP2PSession::Accept(uint32_t uiCleanupMs)
{
    CFrameworkLock lock;
    m_uiCleanupSession = uiCleanupMs;
    Raise(evtAcceptRequest);
}

// Both values must be stored before Raise: the Incoming branch reads the reason for its response,
// and the step to Ended starts the cleanup timer with the new duration.
void CP2PSession::Reject(uint32_t uiReason, uint32_t uiCleanupMs)
{
    CFrameworkLock lock;
    m_uiCleanupSession = uiCleanupMs;
    m_uiReasonArgument = uiReason;
    Raise(evtReject);
}

// The reason is used from Connected onwards. In Outgoing and Incoming the machine sends and
// records kReasonCancelled instead, because no session was established yet.
void CP2PSession::End(uint32_t uiReason)
{
    CFrameworkLock lock;
    m_uiReasonArgument = uiReason;
    Raise(evtEndRequest);
}

void CP2PSession::ReleaseLink()
{
    CFrameworkLock lock;
    if (GetCallId() != -1)
        m_host.GetEngine().ReleaseLink(GetCallId(), false);
}

// The pair of function and object identifies a listener, and duplicates are kept: one added twice
// is called twice and needs two removals, as each removal erases the first match only.
void CP2PSession::AddStateListener(TStateListener listener, void* pObject)
{
    CFrameworkLock lock;
    m_stateListeners.emplace_back(listener, pObject);
}

void CP2PSession::RemoveStateListener(TStateListener listener, void* pObject)
{
    CFrameworkLock lock;
    const auto it = std::find(m_stateListeners.begin(), m_stateListeners.end(), std::make_pair(listener, pObject));
    if (it != m_stateListeners.end())
        m_stateListeners.erase(it);
}

void CP2PSession::AddMessageListener(TMessageListener listener, void* pObject)
{
    CFrameworkLock lock;
    m_messageListeners.emplace_back(listener, pObject);
}

void CP2PSession::RemoveMessageListener(TMessageListener listener, void* pObject)
{
    CFrameworkLock lock;
    const auto it
        = std::find(m_messageListeners.begin(), m_messageListeners.end(), std::make_pair(listener, pObject));
    if (it != m_messageListeners.end())
        m_messageListeners.erase(it);
}

// Stores the limit without testing a peer already known. VersionTest applies it when a set-up
// request or response arrives, so it has to be set before then.
void CP2PSession::SetMinimumPeerVersion(int32_t iMajor, int32_t iMinor, int32_t iBuild, int32_t iRevision)
{
    CFrameworkLock lock;
    m_bMinimumSet = true;
    m_aiMinimum[0] = iMajor;
    m_aiMinimum[1] = iMinor;
    m_aiMinimum[2] = iBuild;
    m_aiMinimum[3] = iRevision;
}

bool CP2PSession::VersionTest(const CVoipSignalingMessageV2& message)
{
    if (message.HasProcessVersionV1) {
        m_bPeerVersionKnown = true;
        for (size_t i = 0; i < 3; ++i)
            m_aiPeerVersion[i] = message.ProcessVersionV1.aVersion[i];
        // The message supplies three parts only. With -1 as the fourth, a peer whose first three
        // parts equal the minimum passes only if the minimum's revision is -1 or lower.
        m_aiPeerVersion[3] = -1;
    } else if (m_bMinimumSet) {
        return false;
    }
    if (!m_bMinimumSet)
        return true;
    for (size_t i = 0; i < 4; ++i) {
        if (m_aiPeerVersion[i] != m_aiMinimum[i])
            return m_aiPeerVersion[i] > m_aiMinimum[i];
    }
    return true;
}

// Feeds the message to the machine, then makes sure the owner window hears of it, then calls the
// message listeners. m_pCurrent is valid only during Raise and the fallback notification, and is
// cleared before the listeners run.
void CP2PSession::OnServerMessage(CVoipSignalingMessageV2& message)
{
    CFrameworkLock lock;
    m_pCurrent = &message;
    m_bCurrentNotified = false;
    switch (message.Header.uiMessageType) {
    case kTypeSetupResponse:
        Raise(evtSetupResponse);
        break;
    case kTypeEnd:
        Raise(evtPeerEnd);
        break;
    case kP2PSessionTypeSessionData:
        Raise(evtSessionData);
        break;
    default:
        break;
    }
    // Notify sets the flag only when it is given this very message. An accepted set-up response,
    // for example, produces ntfConnected without a message, so ntfOther follows and carries it.
    if (!m_bCurrentNotified)
        Notify(ntfOther, &message);
    m_pCurrent = nullptr;
    const int32_t iCallId = GetCallId();
    // The loop runs over a copy, so a listener may add or remove listeners while being called. One
    // removed during the round can still be called in that round.
    const auto listeners = m_messageListeners;
    for (const auto& [listener, pObject] : listeners)
        listener(pObject, iCallId, message);
}

void CP2PSession::OnSetupData(uint32_t uiMessage, const MediaInfo& media)
{
    CFrameworkLock lock;
    if (uiMessage == OK) {
        // The pointer borrows the engine's media for the length of Raise, and the handlers copy
        // the data into m_ownMedia. It is reset at once because the reference need not outlive
        // this call.
        m_pNatMedia = &media;
        Raise(evtNatReady);
        m_pNatMedia = nullptr;
    } else if (uiMessage == ERROR) {
        Raise(evtNatFailed);
    } else if (uiMessage == TIMEOUT) {
        Raise(evtDirectTimeout);
    }
}

void CP2PSession::OnKeepAlive(const uint8_t*, uint32_t)
{
    CFrameworkLock lock;
    Raise(evtKeepAlive);
}

// Reasons above 4 are ignored. The event itself has an effect only in LocalEnding, where it
// finishes the wait for the link.
void CP2PSession::OnLinkClosed(uint32_t uiReason)
{
    CFrameworkLock lock;
    if (uiReason <= 4)
        Raise(evtLinkClosed);
}

void CP2PSession::OnTimer(uintptr_t uiKey)
{
    CFrameworkLock lock;
    // The cleanup event must run first, as it releases the call id and sends ntfReleased. The step
    // to Idle then tells the state listeners, which already see call id -1. After the delete no
    // member may be touched; the lock is a local object and is still released normally.
    if (uiKey == KeyOf(&m_uiCleanupSession)) {
        Raise(evtCleanupTimer);
        SetState(stIdle);
        delete this;
    } else if (uiKey == KeyOf(&m_uiConnectTimeout)) {
        Raise(evtConnectTimeout);
    } else if (uiKey == KeyOf(&m_uiLocalEndTimeout)) {
        Raise(evtLocalEndTimeout);
    } else if (uiKey == KeyOf(&m_uiTestMessageTimeout)) {
        Raise(evtTestMessageTimeout);
    }
}

// Uses the same address keys as OnTimer. A new timer member needs an entry here, in OnTimer and in
// the destructor's list.
std::string CP2PSession::GetTimerName(uintptr_t uiKey) const
{
    if (uiKey == KeyOf(&m_uiCleanupSession))
        return "CleanupSession";
    if (uiKey == KeyOf(&m_uiConnectTimeout))
        return "ConnectTimeout";
    if (uiKey == KeyOf(&m_uiTestMessageTimeout))
        return "TestMessageTimeout";
    if (uiKey == KeyOf(&m_uiLocalEndTimeout))
        return "LocalEndTimeout";
    return "Unknown";
}

void CP2PSession::StartKeepAlive()
{
    m_host.GetEngine().StartKeepAlive(GetCallId());
}

// Side and reason are written before SetState, because entering Ended logs them and listeners may
// ask for them through GetEndInfo.
void CP2PSession::EndHere(uint32_t uiReason, uint32_t uiState)
{
    m_uiEndSide = sideHere;
    m_uiEndReason = uiReason;
    SetState(uiState);
}

// The state machine: the current state picks the block, the event picks the case, and a pair that
// is not listed is ignored. Arguments travel in members set by the caller beforehand: m_pCurrent
// for messages, m_pNatMedia for media and m_uiReasonArgument for reasons. Calls can nest, as
// OnSetupResponse raises evtEndRequest while the outer call is still in Outgoing.
void CP2PSession::Raise(uint32_t uiEvent)
{
    // Kept as a copy because the handlers change m_uiState, while the shared block for Connected,
    // Active and DirectTimedOut still has to know which state the event met.
    const uint32_t uiState = m_uiState;
    switch (uiState) {
    case stOutgoing:
        switch (uiEvent) {
        case evtNatReady:
            if (m_pNatMedia != nullptr)
                m_ownMedia = *m_pNatMedia;
            SendSetupRequest(m_ownMedia);
            SetTimer(&m_uiConnectTimeout, false);
            break;
        case evtNatFailed: {
            // No public address: what the engine offers without one, through the server from now on.
            m_bViaServer = true;
            // The own media may still describe a public address and ports, so these fields are
            // reset before the request offers the media to the peer.
            m_ownMedia.InternetConnectionType = 0;
            m_ownMedia.PublicAddress = TMediaAddress();
            m_ownMedia.PublicPortInfoType = pptUnknown;
            m_ownMedia.NrOfPublicPorts = 0;
            m_ownMedia.PublicPortStep = 0;
            SendSetupRequest(m_ownMedia);
            SetTimer(&m_uiConnectTimeout, false);
            break;
        }
        case evtSetupResponse:
            KillTimer(&m_uiConnectTimeout);
            OnSetupResponse(*m_pCurrent);
            break;
        case evtKeepAlive:
            // A keep-alive can arrive before the set-up response. It is remembered here, and
            // OnSetupResponse then goes straight to Active instead of Connected.
            m_bKeepAliveSeen = true;
            if (m_bMediaSet) {
                KillTimer(&m_uiConnectTimeout);
                StartKeepAlive();
                SetState(stActive);
            }
            break;
        case evtEndRequest:
            KillTimer(&m_uiConnectTimeout);
            SendEnd(kReasonCancelled);
            m_host.GetEngine().ReleaseLink(GetCallId(), false);
            EndHere(kReasonCancelled, stLocalEnding);
            break;
        case evtConnectTimeout:
            KillTimer(&m_uiConnectTimeout);
            EndHere(kReasonNoAnswer, stEnded);
            break;
        default:
            break;
        }
        break;
    case stIncoming:
        switch (uiEvent) {
        case evtReject:
            SendResponse(false, m_uiReasonArgument);
            EndHere(m_uiReasonArgument, stEnded);
            break;
        case evtNatReady:
            if (m_pNatMedia != nullptr)
                m_ownMedia = *m_pNatMedia;
            m_bMediaSet = m_host.GetEngine().SetMediaCipher(GetCallId(), &m_cipher);
            if (m_bMediaSet) {
                Notify(ntfPrepared, nullptr);
            } else {
                SendResponse(false, kReasonCancelled);
                EndHere(kReasonCancelled, stEnded);
            }
            break;
        case evtKeepAlive:
            m_bKeepAliveSeen = true;
            StartKeepAlive();
            if (m_bMediaSet)
                SetState(stActive);
            break;
        case evtEndRequest:
            SendResponse(false, kReasonCancelled);
            m_host.GetEngine().ReleaseLink(GetCallId(), false);
            EndHere(kReasonCancelled, stLocalEnding);
            break;
        case evtAcceptRequest:
            SendResponse(true, 0);
            // If the peer's keep-alive has already been seen, the path is confirmed and Connected
            // is skipped. Otherwise the first keep-alive in Connected makes the step to Active.
            if (m_bKeepAliveSeen) {
                StartKeepAlive();
                SetState(stActive);
            } else {
                SetState(stConnected);
            }
            break;
        default:
            break;
        }
        break;
    case stConnected:
    case stActive:
    case stDirectTimedOut:
        switch (uiEvent) {
        case evtKeepAlive:
            // In Active each keep-alive restarts the 5000 ms test message timer, so only a silence
            // of that length ends the session. In the other two states the first keep-alive
            // confirms the path, even after a direct timeout.
            if (uiState == stActive) {
                RestartTimer(&m_uiTestMessageTimeout);
            } else {
                StartKeepAlive();
                SetState(stActive);
            }
            break;
        case evtEndRequest:
            SendEnd(m_uiReasonArgument);
            m_host.GetEngine().ReleaseLink(GetCallId(), false);
            // Only an active session waits in LocalEnding for its link to close, at most for the
            // local end timeout. Without a confirmed path it goes to Ended at once.
            EndHere(m_uiReasonArgument, uiState == stActive ? stLocalEnding : stEnded);
            break;
        case evtPeerEnd:
            // The peer has already ended the session, so no end message goes back and LocalEnding
            // is skipped. A message without an end cause is recorded as reason 0.
            m_uiEndSide = sidePeer;
            m_uiEndReason = m_pCurrent->HasEndCauseV1 ? m_pCurrent->EndCauseV1.uiEndCause : 0;
            m_host.GetEngine().ReleaseLink(GetCallId(), false);
            SetState(stEnded);
            break;
        case evtSessionData:
            // The session kind selects the code. Kind 2 reports only messages with user info here;
            // its other data messages fall back to ntfOther in OnServerMessage.
            if (m_uiSessionKind == 3 || m_uiSessionKind == 7)
                Notify(ntfDataKind3Or7, m_pCurrent);
            else if (m_uiSessionKind != 2)
                Notify(ntfData, m_pCurrent);
            else if (m_pCurrent->HasUserInfoV2)
                Notify(ntfUserInfo, m_pCurrent);
            break;
        case evtTestMessageTimeout:
            EndHere(kReasonNoAnswer, stEnded);
            break;
        case evtDirectTimeout:
            // Once active, the direct path has been confirmed by a keep-alive, so a late timeout
            // from the engine means nothing.
            if (uiState != stActive)
                SetState(stDirectTimedOut);
            break;
        default:
            break;
        }
        break;
    case stLocalEnding:
        if (uiEvent == evtLinkClosed || uiEvent == evtLocalEndTimeout || uiEvent == evtUnused
            || uiEvent == evtAcceptRequest) {
            if (uiEvent == evtLinkClosed)
                KillTimer(&m_uiLocalEndTimeout);
            SetState(stEnded);
        }
        break;
    case stEnded:
        // The order matters: Notify copies the current call id into its record, so the id is set
        // to -1 only after ntfReleased, and the -1 keeps the destructor from releasing it again.
        if (uiEvent == evtCleanupTimer) {
            if (GetCallId() != -1)
                m_host.ReleaseCallId(GetCallId());
            Notify(ntfReleased, nullptr);
            SetCallId(-1);
        }
        break;
    default:
        break;
    }
}

// Performs the entry actions of the new state, then calls the state listeners. Setting the current
// state again does nothing, so notifications and timers are not repeated. m_uiState changes first,
// so code called from here already sees the new state.
void CP2PSession::SetState(uint32_t uiState)
{
    const uint32_t uiOld = m_uiState;
    if (uiOld == uiState)
        return;
    m_uiState = uiState;
    switch (uiState) {
    case stConnected:
        Notify(ntfConnected, nullptr);
        break;
    case stActive:
        Notify(ntfActive, nullptr);
        m_uiTestMessageTimeout = kTestMessageTimeoutMs;
        SetTimer(&m_uiTestMessageTimeout, false);
        break;
    case stDirectTimedOut:
        Notify(ntfDirectTimedOut, nullptr);
        break;
    case stLocalEnding:
    case stEnded:
        if (GetCallId() != -1)
            m_host.GetEngine().StopKeepAlive(GetCallId());
        KillTimer(&m_uiTestMessageTimeout);
        if (uiState == stLocalEnding) {
            SetTimer(&m_uiLocalEndTimeout, false);
        } else {
            EventLog::Write("Session " + std::to_string(GetCallId()) + " with " + EventLog::Quoted(m_sPeerUser)
                + " ended by " + (m_uiEndSide == sideHere ? "this side" : m_uiEndSide == sidePeer ? "the peer" : "neither side")
                + ": reason " + std::to_string(m_uiEndReason));
            // From here on the session's life is limited: when this timer fires, OnTimer deletes
            // the object.
            SetTimer(&m_uiCleanupSession, false);
            Notify(ntfEnded, nullptr);
        }
        break;
    default:
        break;
    }
    const int32_t iCallId = GetCallId();
    const auto listeners = m_stateListeners;
    for (const auto& [listener, pObject] : listeners)
        listener(pObject, iCallId, uiOld, uiState);
}

// Posts a record to the owner window, which receives ownership of it. The message is copied
// because the caller's message may be gone by the time the window handles the record.
void CP2PSession::Notify(uint32_t uiCode, const CVoipSignalingMessageV2* pMessage)
{
    // Marked before the window check, so a message counts as reported even if the window no longer
    // exists.
    if (pMessage != nullptr && pMessage == m_pCurrent)
        m_bCurrentNotified = true;
    if (!Platform::IsWindow(m_hWnd))
        return;
    auto pRecord = std::make_unique<TNotification>();
    pRecord->iCallId = GetCallId();
    pRecord->uiSessionKind = m_uiSessionKind;
    if (pMessage != nullptr) {
        pRecord->pMessage = std::make_unique<CVoipSignalingMessageV2>();
        pRecord->pMessage->CopyFrom(*pMessage);
    }
    Platform::SendNotifyMessage(m_hWnd, m_uiMsg, uiCode, 0, std::move(pRecord));
}

// Runs on the calling side in Outgoing, after the connect timer was stopped. The checks go from
// version and session kind through end cause and result code to key and media; each failure leaves
// the method early, and only a response that passes all of them leads to Connected or Active.
void CP2PSession::OnSetupResponse(const CVoipSignalingMessageV2& response)
{
    if (!VersionTest(response)) {
        m_uiEndSide = sidePeer;
        m_uiEndReason = kReasonVersion;
        SendEnd(kReasonVersion);
        Notify(ntfFailed, nullptr);
        SetState(stEnded);
        return;
    }
    if (!response.HasSessionTypeV1 || response.SessionTypeV1.uiSessionType != m_uiSessionKind) {
        m_uiEndSide = sidePeer;
        m_uiEndReason = kReasonCancelled;
        Notify(ntfFailed, nullptr);
        SetState(stEnded);
        return;
    }
    if (response.HasEndCauseV1) {
        m_uiEndSide = sidePeer;
        m_uiEndReason = response.EndCauseV1.uiEndCause;
        SetState(stEnded);
        return;
    }
    if (!response.HasResultV1 || response.ResultV1.uiResultCode != 1) {
        // Passing the response marks it as reported, so the owner gets ntfFailed with the message
        // and no ntfOther after it.
        Notify(ntfFailed, &response);
        SetState(stEnded);
        return;
    }
    if (response.HasClientIdentifierV1) {
        m_bPeerIdentityKnown = true;
        m_auiPeerIdentity[0] = static_cast<uint32_t>(response.ClientIdentifierV1.iFirstPart);
        m_auiPeerIdentity[1] = static_cast<uint32_t>(response.ClientIdentifierV1.iSecondPart);
    }
    // Only a reference is taken here. The bytes are used after HasCryptoKeyV1 has been found true,
    // because the condition below stops at its first true part.
    const std::vector<uint8_t>& key = response.CryptoKeyV1.tKey.aBytes;
    if (!response.HasCryptoKeyV1 || !m_cipher.ImportSessionKey(key.data(), static_cast<uint32_t>(key.size()))) {
        m_uiReasonArgument = kReasonKeyFailure;
        Raise(evtEndRequest);
        SetState(stEnded);
        return;
    }
    m_sPeerDisplayName = response.HasDisplayNameV1 ? response.DisplayNameV1.sDisplayName
                                                   : m_host.LookupDisplayName(m_sPeerUser);
    if (!GiveMediaToEngine(response)) {
        m_uiReasonArgument = kReasonCancelled;
        Raise(evtEndRequest);
        return;
    }
    // Set only after the engine has accepted the peer's media together with the cipher, so the
    // flag means that both are in place.
    m_bMediaSet = true;
    if (m_bKeepAliveSeen) {
        StartKeepAlive();
        SetState(stActive);
    } else {
        SetState(stConnected);
    }
}

// Needs the session key imported beforehand, because the cipher goes to the engine with the peer's
// media. A response without media info counts as a failure, and the caller then ends the session.
bool CP2PSession::GiveMediaToEngine(const CVoipSignalingMessageV2& response)
{
    if (!response.HasMediaInfoV2)
        return false;
    return m_host.GetEngine().SetPeerMedia(GetCallId(), MediaInfoFromElement(response.MediaInfoV2), &m_cipher, 1, nullptr);
}

} // namespace Zeq::Ng
