// The click-to-call's entries, its machine and the owner window's messages.
#include "client/calls/ClickToCall.h"

#include "client/calls/CallRequests.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/ZeqBase.h"
#include "platform/TickSource.h"

namespace Zeq::Ng {

namespace {

using Lock = Synchronization::CFrameworkLock;

// Locations and causes for ends that this class decides itself. Ends reported by the server carry
// the numbers from the message through the same SetEndCause, so both share one value range.
constexpr int32_t kLocationHere = 4;
constexpr int32_t kLocationServer = 2;
constexpr int32_t kCauseNetworkFailure = 4;
constexpr int32_t kCauseLoggedOff = 22;
constexpr int32_t kCauseRejected = 24;

} // namespace

CClick2Call::CClick2Call(CTimerService& timers)
    : CP2PReference(kindClick2Call, timers)
    , m_timers(timers)
{
}

// The host is kept as a bare pointer and the destructor still uses the timer service, so both must
// outlive this object.
CClick2Call::CClick2Call(IClick2CallHost& host, Platform::HWND hOwnerWnd, Platform::UINT uiUiMessage,
    CTimerService& timers)
    : CP2PReference(kindClick2Call, timers)
    , m_pHost(&host)
    , m_timers(timers)
    , m_hOwnerWnd(hOwnerWnd)
    , m_uiUiMessage(uiUiMessage)
{
}

CClick2Call::~CClick2Call()
{
    // Timers are keyed to this object and call back into OnTimer, so they are removed while the
    // members still exist, under the lock that OnTimer also takes.
    Lock lock;
    m_timers.KillTimersOf(*this);
}

// Stores the numbers, then lets the machine allocate the id and send the request. The result is
// true only if an id is present afterwards; on failure *piCallId receives -1. A null piCallId is
// allowed.
bool CClick2Call::Start(const std::string& sASide, const std::string& sBSide, int32_t iCountry, int32_t* piCallId,
    bool bDestinationIsContact)
{
    Lock lock;
    m_sASideNumber = sASide;
    m_sBSideNumber = sBSide;
    m_iCountry = iCountry;
    m_bDestinationIsContact = bDestinationIsContact;
    // The stNull branch of HandleEvent uses m_pHost without a check, so a missing host has to be
    // turned away here. This path records an end cause but leaves the state alone, so the window
    // gets no msgClick2CallEnded for it.
    if (m_pHost == nullptr || !m_pHost->IsLoggedOn()) {
        SetEndCause(kCauseLoggedOff, kLocationHere, {});
        if (piCallId != nullptr)
            *piCallId = -1;
        return false;
    }
    HandleEvent(evtStart);
    if (piCallId != nullptr)
        *piCallId = GetCallId();
    return GetCallId() != -1;
}

void CClick2Call::End(int32_t iEndCause)
{
    Lock lock;
    // Must be stored before the event is raised, because LocalEnd reads it both for the recorded
    // cause and for the session end sent to the server.
    m_iRequestedEndCause = iEndCause;
    HandleEvent(evtLocalEnd);
}

void CClick2Call::EndOnLogoff()
{
    Lock lock;
    HandleEvent(evtLogoff);
}

void CClick2Call::StartAutoAddContactTimer(uint32_t uiIntervalMs)
{
    Lock lock;
    if (m_pHost == nullptr || !m_pHost->IsAutoPhonebookEnabled())
        return;
    // A timer that is already set, for instance one that SetState paused when the call left
    // stConnected, continues with its old interval; the new uiIntervalMs is then ignored.
    if (IsTimerSet(Timer(tmAutoAddContact))) {
        ResumeTimer(Timer(tmAutoAddContact));
        return;
    }
    // The interval goes into the timer's own slot first, since SetTimer is given only the slot and
    // no duration.
    m_auiTimers[tmAutoAddContact] = uiIntervalMs;
    SetTimer(Timer(tmAutoAddContact), false);
}

// Translates signaling message types into machine events. Whether an event has any effect depends
// on the current state, and unlisted types are dropped. The message is passed on by pointer and
// used only during this call.
void CClick2Call::OnServerMessage(CVoipSignalingMessageV2& message)
{
    Lock lock;
    switch (message.Header.uiMessageType) {
    case 302:
    case 305:
        HandleEvent(evtRemoteEnd, &message);
        break;
    case 312:
        HandleEvent(evtASideDialing, &message);
        break;
    case 313:
        HandleEvent(evtASideRinging, &message);
        break;
    case 314:
        HandleEvent(evtASideConnected, &message);
        break;
    case 315:
        HandleEvent(evtBSideDialing, &message);
        break;
    case 316:
        HandleEvent(evtBSideRinging, &message);
        break;
    case 317:
        HandleEvent(evtBSideConnected, &message);
        break;
    default:
        break;
    }
}

void CClick2Call::OnTimer(uintptr_t uiKey)
{
    Lock lock;
    if (uiKey == KeyOf(Timer(tmResponseExpected)))
        HandleEvent(evtResponseTimeout);
    else if (uiKey == KeyOf(Timer(tmCleanup)))
        HandleEvent(evtCleanup);
    else if (uiKey == KeyOf(Timer(tmDuration)))
        HandleEvent(evtDuration);
    else if (uiKey == KeyOf(Timer(tmAutoAddContact)))
        Notify(msgClick2CallOptAddContact);
}

// A timer's key derives from the address of its slot in m_auiTimers, so the slots are searched for
// a match. The names must stay in the order of the tm constants that index the array.
std::string CClick2Call::GetTimerName(uintptr_t uiKey) const
{
    static constexpr const char* kNames[kTimerCount] = {"ResponseExpected", "Cleanup", "Duration", "AutoAddContact"};
    for (uint32_t i = 0; i < kTimerCount; ++i) {
        if (uiKey == KeyOf(&m_auiTimers[i]))
            return kNames[i];
    }
    return "Unknown";
}

// Runs one step of the call's state machine. The entry points take the lock before calling it; it
// takes none itself. An event that the current state doesn't list is ignored, so late or repeated
// messages do no harm to the state. pMessage is null for events that don't come from the server.
void CClick2Call::HandleEvent(int32_t iEvent, const CVoipSignalingMessageV2* pMessage)
{
    CZeqBase::GetInstance().Trace("Click2Call(%d): event:%s state:%s", GetCallId(), GetEventName(iEvent),
        GetStateName(m_eState));
    const bool bLocalEnd = iEvent == evtLocalEnd || iEvent == evtLogoff;
    switch (m_eState) {
    case stNull:
        if (iEvent == evtStart) {
            m_tCallStart = std::time(nullptr);
            // The id must exist before SendStartRequest and the first Notify, as both carry it.
            const int32_t iCallId = m_pHost->AllocateClick2CallId(*this);
            SetCallId(iCallId);
            // Without a call id the caller deletes the object: nothing goes out.
            if (iCallId == -1)
                return;
            SendStartRequest();
            SetState(stStarting);
            Notify(msgClick2CallAddToUI);
            Notify(msgClick2CallConnecting);
            // Set only after the request is out. SetState stops it on reaching stASideDialing or
            // stFinal, so it covers just the wait for the server's first answer.
            SetTimer(Timer(tmResponseExpected), false);
        } else if (bLocalEnd) {
            LocalEnd();
        }
        break;
    case stFinal:
        if (iEvent == evtCleanup) {
            SetState(stNull);
            Notify(msgClick2CallCleanup);
        }
        break;
    case stStarting:
        if (iEvent == evtASideDialing) {
            // The charge data is taken before the state change, so a window reacting to the
            // resulting msgClick2CallUpdate already finds it.
            TakeCharges(pMessage);
            SetState(stASideDialing);
        } else if (bLocalEnd) {
            LocalEnd();
        } else if (iEvent == evtRemoteEnd) {
            // While starting, the end is always placed at the server, even if the message names
            // another location.
            RemoteEnd(pMessage, kLocationServer);
        } else if (iEvent == evtResponseTimeout) {
            SetEndCause(kCauseNetworkFailure, kLocationHere, {});
            SetState(stFinal);
            KillTimer(Timer(tmResponseExpected));
        }
        break;
    case stASideDialing:
    case stASideRinging:
    case stASideConnected:
    case stBSideDialing:
    case stBSideRinging:
        if (bLocalEnd) {
            LocalEnd();
        } else if (iEvent == evtRemoteEnd) {
            // The -1 tells RemoteEnd to take the location from the message.
            RemoteEnd(pMessage, -1);
        } else if (iEvent == evtASideRinging && m_eState == stASideDialing) {
            SetState(stASideRinging);
        } else if (iEvent == evtASideConnected && (m_eState == stASideDialing || m_eState == stASideRinging)) {
            // Ringing may be skipped: a connect is accepted from dialing as well as from ringing,
            // and the same holds for the B side below. The B side can begin dialing only once the
            // A side is connected.
            SetState(stASideConnected);
            NotifyText(msgClick2CallASideConnected, m_sASideNumber);
        } else if (iEvent == evtBSideDialing && m_eState == stASideConnected) {
            SetState(stBSideDialing);
        } else if (iEvent == evtBSideRinging && m_eState == stBSideDialing) {
            SetState(stBSideRinging);
        } else if (iEvent == evtBSideConnected && (m_eState == stBSideDialing || m_eState == stBSideRinging)) {
            m_tConnStart = std::time(nullptr);
            SetState(stConnected);
        }
        break;
    case stConnected:
        if (iEvent == evtLocalEnd) {
            LocalEnd();
        } else if (iEvent == evtLogoff) {
            // No session end: the session stays up at the service.
            SetEndCause(kCauseLoggedOff, kLocationHere, {});
            SetState(stFinal);
        } else if (iEvent == evtRemoteEnd) {
            // Without a cause in the message, the cause recorded earlier stays as it is. Unlike
            // RemoteEnd, an end after connecting doesn't send msgClick2CallFailed.
            if (pMessage != nullptr && pMessage->HasEndCauseV1) {
                SetEndCause(pMessage->EndCauseV1.uiEndCause,
                    pMessage->HasEndLocationV1 ? pMessage->EndLocationV1.uiValue : 0, pMessage->EndCauseV1.sText);
            }
            SetState(stFinal);
        } else if (iEvent == evtDuration) {
            Notify(msgClick2CallUpdate);
            // The repeating duration timer doubles as a logon check, so a lost logon ends the call
            // here at the next tick even if EndOnLogoff was never called.
            if (!m_pHost->IsLoggedOn()) {
                SetEndCause(kCauseLoggedOff, kLocationHere, {});
                SetState(stFinal);
            }
        }
        break;
    default:
        break;
    }
}

void CClick2Call::LocalEnd()
{
    SetEndCause(m_iRequestedEndCause, kLocationHere, {});
    if (m_pHost != nullptr)
        m_pHost->Requests().SendSessionEnd(GetCallId(), false, m_iRequestedEndCause, {});
    SetState(stFinal);
}

// Ends a call that hasn't connected yet. Suppose the message has cause 7 and location 1: with
// iLocation 2 the stored pair is 7 and 2, with -1 it is 7 and 1, and with -1 but no location in
// the message it is 7 and 0. A message without a cause gives 24 and 2.
void CClick2Call::RemoteEnd(const CVoipSignalingMessageV2* pMessage, int32_t iLocation)
{
    if (pMessage != nullptr && pMessage->HasEndCauseV1) {
        int32_t iAt = iLocation;
        if (iAt == -1)
            iAt = pMessage->HasEndLocationV1 ? pMessage->EndLocationV1.uiValue : 0;
        SetEndCause(pMessage->EndCauseV1.uiEndCause, iAt, pMessage->EndCauseV1.sText);
    } else {
        SetEndCause(kCauseRejected, kLocationServer, {});
    }
    // The cause is already stored at this point, so a window handling msgClick2CallEnded can read
    // it. msgClick2CallFailed follows after the state has become stFinal.
    SetState(stFinal);
    Notify(msgClick2CallFailed);
}

// Only sets what the message contains; absent fields leave earlier values untouched.
void CClick2Call::TakeCharges(const CVoipSignalingMessageV2* pMessage)
{
    if (pMessage == nullptr)
        return;
    if (pMessage->HasClickToCallChargeInfoV1) {
        m_bHasChargeInfo = true;
        m_tChargeInfo = pMessage->ClickToCallChargeInfoV1;
    }
    if (pMessage->HasFairUsePolicyExceededV1)
        m_bFairUsePolicyExceeded = true;
}

void CClick2Call::SendStartRequest()
{
    m_pHost->Requests().SendClick2CallStart(
        GetCallId(), m_sASideNumber, m_sBSideNumber, m_iCountry, m_bDestinationIsContact);
}

// Performs the entry actions of the new state, then stores it and sends msgClick2CallUpdate.
// Setting the current state again does nothing, so timers and notifications aren't repeated.
void CClick2Call::SetState(int32_t iState)
{
    if (iState == m_eState)
        return;
    CZeqBase::GetInstance().Trace(
        "Click2Call(%d): Statechange: old=%s new=%s", GetCallId(), GetStateName(m_eState), GetStateName(iState));
    // Tests the old state, so it must come before m_eState is overwritten. The timer is only
    // paused, which lets StartAutoAddContactTimer resume it.
    if (m_eState == stConnected && IsTimerSet(Timer(tmAutoAddContact)))
        PauseTimer(Timer(tmAutoAddContact));
    // Entry actions run before the state changes: a window that handles
    // Ended or Connected at once still reads the old state.
    switch (iState) {
    case stFinal:
        m_tCallEnd = std::time(nullptr);
        m_uiEndTick = Platform::GetTickCount();
        // Whole seconds, rounded down: connect tick 10000 and end tick 75500 give 65. A call that
        // never connected has tick 0 and so duration 0.
        m_uiDuration = m_uiConnectTick != 0 ? (m_uiEndTick - m_uiConnectTick) / 1000 : 0;
        KillTimer(Timer(tmDuration));
        KillTimer(Timer(tmResponseExpected));
        // Its expiry raises evtCleanup, which takes the object back to stNull and sends
        // msgClick2CallCleanup.
        SetTimer(Timer(tmCleanup), false);
        // The flag limits the history entry to one per object.
        if (!m_bAppendedToHistory) {
            m_bAppendedToHistory = true;
            Notify(msgClick2CallAppendToHistory);
        }
        Notify(msgClick2CallEnded);
        break;
    case stASideDialing:
        KillTimer(Timer(tmResponseExpected));
        break;
    case stConnected:
        if (m_uiConnectTick == 0)
            m_uiConnectTick = Platform::GetTickCount();
        Notify(msgClick2CallConnected);
        if (m_pHost != nullptr)
            m_pHost->IncrementUsage(kUsageConnClick2Call);
        SetTimer(Timer(tmDuration), true);
        break;
    default:
        break;
    }
    m_eState = iState;
    Notify(msgClick2CallUpdate);
}

// Records the end and tells the window about causes that have a message of their own. sText must
// not refer to m_sEndCauseString, since some cases clear that member before they pass sText on.
void CClick2Call::SetEndCause(int32_t iCause, int32_t iLocation, const std::string& sText)
{
    m_iEndCause = iCause;
    m_sEndCauseString = sText;
    m_iEndLocation = iLocation;
    switch (iCause) {
    case 5:
        Notify(msgClick2CallBalanceTooLow);
        break;
    case 6:
        Notify(msgClick2CallDestinationNotFree);
        break;
    case 19:
        // The text travels with the notification instead, so it isn't kept as the end cause string
        // as well.
        m_sEndCauseString.clear();
        NotifyText(msgClick2CallFreeTimeLimitReached, sText);
        break;
    case 20:
        m_sEndCauseString.clear();
        NotifyText(msgClick2CallTestTimeLimitReached, sText);
        break;
    case 29:
        NotifyText(msgClick2CallOtherPartyNotFound, m_sBSideNumber);
        break;
    case 30:
        m_sEndCauseString.clear();
        Notify(msgClick2CallMaxFreeTrialCallsReached);
        break;
    default:
        break;
    }
    if (iCause == 5 || iCause == 6 || iCause == 19 || iCause == 20)
        Notify(m_uiDuration != 0 ? msgClick2CallNoCreditsToComplete : msgClick2CallNoCreditsToStart);
}

bool CClick2Call::Notify(uint32_t uiCode)
{
    if (!Platform::IsWindow(m_hOwnerWnd))
        return false;
    return Platform::SendNotifyMessage(m_hOwnerWnd, m_uiUiMessage, uiCode, GetCallId());
}

// Like Notify, but with a text attached. The payload is built only once the window is known to
// exist, and its ownership passes to SendNotifyMessage.
bool CClick2Call::NotifyText(uint32_t uiCode, const std::string& sText)
{
    if (!Platform::IsWindow(m_hOwnerWnd))
        return false;
    auto pPayload = std::make_unique<TTextPayload>();
    pPayload->sText = sText;
    return Platform::SendNotifyMessage(m_hOwnerWnd, m_uiUiMessage, uiCode, GetCallId(), std::move(pPayload));
}

void CClick2Call::GetNumbers(std::string& sASide, std::string& sBSide) const
{
    // Both numbers are copied under one lock, so they belong to the same Start.
    Lock lock;
    sASide = m_sASideNumber;
    sBSide = m_sBSideNumber;
}

int32_t CClick2Call::GetState() const
{
    Lock lock;
    return m_eState;
}

int32_t CClick2Call::GetEndCause() const
{
    Lock lock;
    return m_iEndCause;
}

int32_t CClick2Call::GetEndLocation() const
{
    Lock lock;
    return m_iEndLocation;
}

bool CClick2Call::IsActive() const
{
    Lock lock;
    // A range test that relies on the order of the state constants: stNull and stFinal must stay
    // below stStarting, and the states of a running call between stStarting and stConnected.
    return m_eState >= stStarting && m_eState <= stConnected;
}

const char* CClick2Call::GetStateName(int32_t iState)
{
    static constexpr const char* kNames[] = {"Null", "Final", "Starting", "ASideDialing", "ASideRinging",
        "ASideConnected", "BSideDialing", "BSideRinging", "Connected"};
    return iState >= 0 && iState < static_cast<int32_t>(std::size(kNames)) ? kNames[iState] : "Unknown";
}

const char* CClick2Call::GetEventName(int32_t iEvent)
{
    // Indexed by the event's value, so a new event needs its name at the matching position. The
    // "Unknown" at index 1 keeps the later names aligned.
    static constexpr const char* kNames[] = {"evtStart", "Unknown", "evtASideDialing", "evtASideRinging",
        "evtASideConnected", "evtBSideDialing", "evtBSideRinging", "evtBSideConnected", "evtLocalEnd", "evtLogoff",
        "evtRemoteEnd", "evtCleanup", "evtDuration", "evtLinkClosed", "evtResponseTimeout"};
    return iEvent >= 0 && iEvent < static_cast<int32_t>(std::size(kNames)) ? kNames[iEvent] : "Unknown";
}

const char* CClick2Call::GetUiMessageName(uint32_t uiCode)
{
    // Positions must match the message codes, including the filler at index 1. The code is
    // unsigned, so only the upper bound needs a check.
    static constexpr const char* kNames[] = {"msgClick2CallAddToUI", "Unknown", "msgClick2CallAppendToHistory",
        "msgClick2CallConnecting", "msgClick2CallASideConnected", "msgClick2CallConnected", "msgClick2CallFailed",
        "msgClick2CallCleanup", "msgClick2CallUpdate", "msgClick2CallEnded", "msgClick2CallOptAddContact",
        "msgClick2CallDestinationNotFree", "msgClick2CallBalanceTooLow", "msgClick2CallFreeTimeLimitReached",
        "msgClick2CallTestTimeLimitReached", "msgClick2CallOtherPartyNotFound",
        "msgClick2CallMaxFreeTrialCallsReached", "msgClick2CallNoCreditsToStart",
        "msgClick2CallNoCreditsToComplete"};
    return uiCode < std::size(kNames) ? kNames[uiCode] : "Unknown";
}

} // namespace Zeq::Ng
