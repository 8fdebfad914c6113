// The call object: construction, event routing, state changes with their
// entry and exit actions, timers, server messages, end cause and history.
#include "client/calls/Call.h"

#include <cstdio>
#include <utility>

#include "client/kernel/ErrorReport.h"
#include "client/kernel/EventLog.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/TraceSuspender.h"
#include "framework/core/ZeqBase.h"
#include "platform/TickSource.h"
#include "util/UsageStatistics.h"

namespace Zeq::Ng {

namespace {

using Lock = Synchronization::CFrameworkLock;

// Runs the life of one call. Input from the server, timers, voice engine and address lookup is
// turned into events, and Route hands each to the relayed or the direct machine by call type.
// State changes go through SetState, whose exit and entry actions arm and stop timers, play sounds
// and notify the owner window. Entering stFinal collects statistics, stops the media and leaves a
// copy of the record for the history. Entry points take the framework lock and nest inside one
// another, so that lock must be recursive.
constexpr uint32_t kTimerDefaults[CCall::kTimerCount] = {
    8000, // CleanupCall
    0, // AutoAddContact
    30000, // ResponseExpected
    0, // DataTimeout
    500, // Duration
    5000, // Ticker
    120000, // NoAnswer
    4000, // P2PConnectionTimeout
    40000, // DialingTimeout
    0, // VoiceMail
    120000, // VoiceMailLimit
    0, // BeepTimer
    20000, // HangingCall
    3000, // TestTimer
};

// Relayed calls get 5 seconds while being set up and 15 once connected; direct calls get 60
// seconds in both phases.
constexpr uint32_t kShortDataTimeoutMs = 5000;
constexpr uint32_t kConnectedDataTimeoutMs = 15000;
constexpr uint32_t kDirectDataTimeoutMs = 60000;
constexpr uint32_t kVoiceMailLimitReason = 38;
constexpr int32_t kEndCauseBusy = 2;
constexpr int32_t kEndCauseAnsweredElsewhere = 31;

bool IsRelayedType(int32_t iType)
{
    return iType == CCall::ctInboundRelayed || iType == CCall::ctOutboundRelayed
        || iType == CCall::ctOutboundRelayedOther;
}

} // namespace

// Makes a call with no host; history records are built this way.
CCall::CCall()
    : CP2PReference(kindCall)
    , m_timers(CTimerService::GetInstance())
{
    InitMembers();
}

// The host is kept by pointer and is still used in the destructor, so it must outlive the call.
CCall::CCall(ICallHost& host, const TCallInfo& info, CTimerService& timers)
    : CP2PReference(kindCall, timers)
    , m_pHost(&host)
    , m_timers(timers)
{
    InitMembers();
    m_hOwnerWnd = info.hOwnerWnd;
    m_uiUiMessage = info.uiUiMessage;
    m_uiP2PFlag = info.uiP2PFlag;
    m_sSpeaker = info.sSpeaker;
    m_sMicrophone = info.sMicrophone;
    m_bWaveOutMixer = info.bWaveOutMixer;
    m_i64Balance = info.i64Balance;
}

CCall::~CCall()
{
    Lock lock;
    // A call is expected to be back in stNull by now. If it is not, this is reported and the
    // change is forced, so that the exit and entry actions still run.
    if (m_eState != stNull) {
        SendErrorReport(false, false, "", "Call not in state NULL yet", "State = %s", GetStateName(m_eState));
        SetState(stNull);
    }
    // Null kills the timers too; this also covers a call that never left it
    // but armed AutoAddContact.
    m_timers.KillTimersOf(*this);
    // The channel number is cleared before the host is called, so the same channel cannot be
    // stopped twice.
    if (m_uiVtpVoiceChannel != 0 && m_pHost != nullptr)
        m_pHost->StopRtpSession(std::exchange(m_uiVtpVoiceChannel, 0));
    m_pVoiceEngine.reset();
    for (auto& pPlayer : m_apSoundPlayers)
        pPlayer.reset();
    m_pCryptoSession.reset();
}

void CCall::InitMembers()
{
    // Each call needs its own copy of the intervals: some are overwritten before a timer starts,
    // and the address of a slot gives the key by which OnTimer recognises the timer.
    for (uint32_t i = 0; i < kTimerCount; ++i)
        m_auiTimers[i] = kTimerDefaults[i];
    m_tCallStart = Now();
    // Wall clock times go into the record, while the duration is worked out from ticks.
    m_uiCreateTick = Platform::GetTickCount();
    // -1 stands for no id yet; EnterFinal and AppendToHistory test for it.
    SetCallId(-1);
    m_pSrtpSession = std::make_unique<CSrtpSession>();
}

std::time_t CCall::Now()
{
    return std::time(nullptr);
}

// Gives 1 for inbound, 2 for outbound and 0 while the call type is neither.
int32_t CCall::GetDirection() const
{
    switch (m_eCallType) {
    case ctInboundRelayed:
    case ctInboundP2P:
        return 1;
    case ctOutboundRelayed:
    case ctOutboundP2P:
    case ctOutboundRelayedOther:
        return 2;
    default:
        return 0;
    }
}

bool CCall::IsConnectedOrHeld() const
{
    return m_eState == stLocalHeld || m_eState == stConnected || m_eState == stRemoteHeld
        || m_eState == stLocalAndRemoteHeld;
}

bool CCall::IsSettingUp(int32_t& iDirection) const
{
    // The direction is filled in even when the result is false.
    iDirection = GetDirection();
    switch (m_eState) {
    case stLocalStarting:
    case stRemoteStarting:
    case stLocalAccepted:
    case stRemoteAccepted:
    case stLocalRinging:
    case stRemoteRinging:
        return true;
    default:
        return false;
    }
}

// Event entry ---------------------------------------------------------------

void CCall::HandleEvent(int32_t iEvent)
{
    Lock lock;
    Route(iEvent, {});
}

void CCall::HandleEvent(int32_t iEvent, const CVoipSignalingMessageV2& message)
{
    Lock lock;
    TEventData data;
    // Only a pointer is stored, so the message must stay alive until Route returns. The same goes
    // for the frames and addresses in the other overloads.
    data.pMessage = &message;
    Route(iEvent, data);
}

void CCall::HandleEvent(int32_t iEvent, uint8_t* pFrame, uint32_t uiLength)
{
    Lock lock;
    TEventData data;
    data.pData = pFrame;
    data.uiLength = uiLength;
    Route(iEvent, data);
}

void CCall::HandleEvent(int32_t iEvent, uint8_t* pData, uint32_t uiLength, uint16_t uiSequence)
{
    Lock lock;
    TEventData data;
    data.pData = pData;
    data.uiLength = uiLength;
    data.uiSequence = uiSequence;
    Route(iEvent, data);
}

void CCall::HandleEvent(int32_t iEvent, const MediaInfo& address)
{
    Lock lock;
    TEventData data;
    data.pAddress = &address;
    Route(iEvent, data);
}

void CCall::Route(int32_t iEvent, const TEventData& data)
{
    // The probe runs first and so also sees events that are then dropped because the call has no
    // type yet. Callers of Route already hold the lock.
    if (m_eventProbe)
        m_eventProbe(iEvent);
    switch (m_eCallType) {
    case ctInboundRelayed:
    case ctOutboundRelayed:
    case ctOutboundRelayedOther:
        RunServerCallMachine(iEvent, data);
        break;
    case ctInboundP2P:
    case ctOutboundP2P:
        RunP2PCallMachine(iEvent, data);
        break;
    default:
        break;
    }
}

// State changes -------------------------------------------------------------

void CCall::SetState(int32_t iState)
{
    Lock lock;
    // Setting the current state again does nothing: no timer is armed anew and no message is
    // posted.
    if (iState == m_eState)
        return;
    const int32_t iOld = m_eState;
    // Assigned before the actions run, so whatever they call already sees the new state; the old
    // one is known only through iOld.
    m_eState = iState;
    ExitState(iOld);
    EnterState(iState);
    // Comes after the entry actions, so on connecting the window gets msgConnected first and
    // msgUpdateCall second.
    PostUiMessage(msgUpdateCall);
}

void CCall::ExitState(int32_t iOld)
{
    switch (iOld) {
    case stRemoteAccepted:
        // Armed on entering this state, so it is stopped here whatever state follows.
        StopTimer(tmDialingTimeout);
        break;
    case stLocalRinging:
        m_uiRingEndTick = Platform::GetTickCount();
        PostUiMessage(msgStopRing);
        break;
    case stRemoteRinging:
        m_uiRingEndTick = Platform::GetTickCount();
        break;
    case stConnected:
        // Paused, not stopped, so that ArmAutoAddContact can let it go on when the call is
        // connected again.
        PauseTimer(&m_auiTimers[tmAutoAddContact]);
        break;
    default:
        break;
    }
}

void CCall::ArmDataTimeout(uint32_t uiIntervalMs)
{
    // StartTimer is given only the index, so the interval must be in its slot first.
    m_auiTimers[tmDataTimeout] = uiIntervalMs;
    StartTimer(tmDataTimeout, false);
}

void CCall::StopEndTimes()
{
    // Runs on stLocalEnding and again on stFinal, so for a call ended locally the later pass
    // overwrites the end time.
    m_tCallEnd = Now();
    m_uiEndTick = Platform::GetTickCount();
    // A connect tick of 0 means never connected and gives 0. Otherwise whole seconds are kept:
    // connected at tick 10000 and ended at 75500 gives 65500 / 1000 = 65.
    m_uiDuration = m_uiConnectTick == 0 ? 0 : (m_uiEndTick - m_uiConnectTick) / 1000;
    StopTimer(tmDuration);
    StopTimer(tmNoAnswer);
    StopTimer(tmDataTimeout);
}

void CCall::EnterState(int32_t iNew)
{
    const bool bDirect = m_eCallType == ctInboundP2P || m_eCallType == ctOutboundP2P;
    switch (iNew) {
    case stNull:
        m_timers.KillTimersOf(*this);
        break;
    case stFinal:
        EnterFinal();
        break;
    case stLocalStarting:
    case stRemoteStarting:
    case stLocalAndRemoteHeld:
        StopTimer(tmDataTimeout);
        StopTimer(tmNoAnswer);
        break;
    case stLocalEnding:
        StopEndTimes();
        // Limits the wait for the other side's reply; after 30 seconds OnTimer raises
        // evtResponseTimeout.
        StartTimer(tmResponseExpected, false);
        break;
    case stLocalHeld:
        PostUiMessage(msgLocalHeld);
        break;
    case stLocalAccepted:
        if (m_eCallType == ctInboundRelayed)
            ArmDataTimeout(kShortDataTimeoutMs);
        else if (m_eCallType == ctInboundP2P)
            ArmDataTimeout(kDirectDataTimeoutMs);
        break;
    case stRemoteAccepted:
        // Runs beside the data timeout as a separate 40 second limit on this state.
        StartTimer(tmDialingTimeout, false);
        if (m_eCallType == ctOutboundRelayed || m_eCallType == ctOutboundRelayedOther)
            ArmDataTimeout(kShortDataTimeoutMs);
        else if (m_eCallType == ctOutboundP2P)
            ArmDataTimeout(kDirectDataTimeoutMs);
        break;
    case stLocalRinging:
        StopSound(0);
        m_uiRingStartTick = Platform::GetTickCount();
        if (m_eCallType == ctInboundRelayed)
            ArmDataTimeout(kShortDataTimeoutMs);
        else if (m_eCallType == ctInboundP2P)
            ArmDataTimeout(kDirectDataTimeoutMs);
        break;
    case stRemoteRinging:
        StopSound(0);
        m_uiRingStartTick = Platform::GetTickCount();
        PostUiMessage(msgStartRingback);
        if (m_eCallType == ctOutboundRelayed)
            ArmDataTimeout(kShortDataTimeoutMs);
        else if (m_eCallType == ctOutboundP2P)
            ArmDataTimeout(kDirectDataTimeoutMs);
        // Gives up to 120 seconds for an answer; entering stConnected stops it.
        StartTimer(tmNoAnswer, false);
        break;
    case stConnected:
        // A call coming back from hold enters this state again. Without the flag its connect time
        // would start over and the usage would be counted twice.
        if (!m_bWasConnected) {
            m_bWasConnected = true;
            m_tConnStart = Now();
            m_uiConnectTick = Platform::GetTickCount();
            if (m_pHost != nullptr) {
                if (m_eCallType == ctOutboundRelayed || m_eCallType == ctOutboundRelayedOther)
                    m_pHost->IncrementUsage(eUsageConnPSTN);
                else if (m_eCallType == ctOutboundP2P)
                    m_pHost->IncrementUsage(eUsageConnP2P);
            }
        }
        PostUiMessage(msgConnected);
        StopSound(0);
        StopTimer(tmNoAnswer);
        StartTimer(tmDuration, true);
        // Armed on each entry, because a remote hold stops this timer.
        if (bDirect)
            ArmDataTimeout(kDirectDataTimeoutMs);
        else if (IsRelayedType(m_eCallType))
            ArmDataTimeout(kConnectedDataTimeoutMs);
        ArmOneMinuteWarning();
        break;
    case stRemoteHeld:
        PostUiMessage(msgRemoteHeld);
        StopTimer(tmDataTimeout);
        StopTimer(tmNoAnswer);
        break;
    default:
        break;
    }
}

bool CCall::IsGroupRinging() const
{
    // A call outside a group has no other legs that could be ringing.
    if (m_pCallGroup == nullptr || m_pHost == nullptr)
        return false;
    for (int32_t iCallId : m_pCallGroup->GetMemberCallIds()) {
        const int32_t iState = m_pHost->GetCallState(iCallId);
        if (iState == stLocalRinging || iState == stRemoteRinging)
            return true;
    }
    return false;
}

void CCall::EnterFinal()
{
    EventLog::Write("Call " + std::to_string(GetCallId()) + (IsOutgoing() ? " to " : " from ")
        + EventLog::Quoted(m_sNumber) + " ended after " + std::to_string(m_uiDuration) + " s: cause "
        + std::to_string(m_iEndCause) + " at " + std::to_string(m_iEndLocation) + " "
        + EventLog::Quoted(m_sEndCauseString));
    if (m_pHost != nullptr && GetCallId() != -1)
        m_pHost->ReleaseCallLink(GetCallId());
    // Must come before the sound is chosen below, which depends on the duration.
    StopEndTimes();
    // The tone is for an outgoing call that came to nothing. It is left out while a leg of the
    // group still rings or when the call was answered elsewhere. A connection shorter than one
    // second also has duration 0 and gets the tone.
    if (IsOutgoing() && !IsGroupRinging() && m_uiDuration == 0 && m_iEndCause != kEndCauseAnsweredElsewhere)
        PlaySound(1, m_iEndCause == kEndCauseBusy ? sndBusy : sndCallEnded);
    // Cleared first so that a call without a running voice engine sends empty figures. They are
    // read before StopMedia ends the media.
    m_tStatistics = {};
    if (m_pVoiceEngine && m_pVoiceEngine->IsInitialized())
        m_pVoiceEngine->GetStatistics(m_tStatistics);
    if (m_pHost != nullptr)
        m_pHost->SendCallStatistics(*this);
    StopMedia();
    if (m_iConferenceLeg != -1 && m_pConference != nullptr)
        m_pConference->RemoveCallLeg(*this);
    // The object stays in stFinal for now; 8 seconds later the timer raises evtCleanup.
    StartTimer(tmCleanupCall, false);
    AppendToHistory();
    PostUiMessage(msgCallEnded);
}

void CCall::ArmAutoAddContact(uint32_t uiIntervalMs)
{
    Lock lock;
    if (!IsRelayedType(m_eCallType) || m_pHost == nullptr || !m_pHost->IsAutoPhonebookEnabled())
        return;
    // A timer that was already set goes on with its remaining time, and the interval passed in is
    // ignored.
    if (IsTimerSet(&m_auiTimers[tmAutoAddContact])) {
        ResumeTimer(&m_auiTimers[tmAutoAddContact]);
        return;
    }
    m_auiTimers[tmAutoAddContact] = uiIntervalMs;
    StartTimer(tmAutoAddContact, false);
}

void CCall::ArmOneMinuteWarning()
{
    // The warning is armed at most once per call, and only for a negative balance, which is how
    // credit appears in the sum below.
    if (m_bOneMinuteWarningArmed || !m_bChargeInfoKnown || m_i64Balance >= 0)
        return;
    const int64_t iSetup = static_cast<int64_t>(m_tChargeInfo.uiFirst);
    const int64_t iPrice = static_cast<int64_t>(m_tChargeInfo.uiSecond);
    const int64_t iCredit = -m_i64Balance * 10 - iSetup;
    // Leaves before the division and before the flag is set, so a later connect tries again.
    if (iPrice == 0)
        return;
    // With a balance of -500, iSetup 1000, iPrice 200 and uiFourth 60, iCredit is 5000 - 1000 =
    // 4000, which buys 20 units or 1200 seconds. The warning is then due after 1140 seconds. The
    // division drops a unit that is only partly covered.
    const int64_t iSeconds = (iCredit / iPrice) * static_cast<int64_t>(m_tChargeInfo.uiFourth);
    m_bOneMinuteWarningArmed = true;
    const int64_t iWarnAt = iSeconds - 60;
    // No warning is set for calls that can last less than 120 seconds, nor when it would be due
    // after four hours or more. The upper bound also keeps the milliseconds well within 32 bits.
    if (iWarnAt >= 60 && iWarnAt < 14400) {
        m_auiTimers[tmBeepTimer] = static_cast<uint32_t>(iWarnAt * 1000);
        StartTimer(tmBeepTimer, false);
    }
}

// Timers --------------------------------------------------------------------

void CCall::OnTimer(uintptr_t uiKey)
{
    Lock lock;
    uint32_t uiTimer = 0;
    // A key that matches no slot leaves uiTimer at kTimerCount, which ends in the default case.
    while (uiTimer < kTimerCount && KeyOf(&m_auiTimers[uiTimer]) != uiKey)
        ++uiTimer;
    switch (uiTimer) {
    case tmCleanupCall:
        Route(evtCleanup, {});
        break;
    case tmAutoAddContact:
        PostUiMessage(msgOptAddContact);
        break;
    case tmResponseExpected:
        Route(evtResponseTimeout, {});
        break;
    case tmDataTimeout:
        // While the flag is set the expiry is dropped, and nothing here starts the timer again.
        if (!m_bIgnoreDataTimeout)
            Route(evtDataTimeout, {});
        break;
    case tmDuration: {
        // This timer has a 500 ms interval and would otherwise fill the trace.
        CTraceSuspender suspend;
        Route(evtDuration, {});
        break;
    }
    case tmTicker:
        Route(evtStartSilenceTicker, {});
        break;
    case tmNoAnswer:
        Route(evtNoAnswer, {});
        break;
    case tmP2PConnectionTimeout:
        Route(evtP2PConnectionTimeout, {});
        break;
    case tmDialingTimeout:
        Route(evtDialingTimeout, {});
        break;
    case tmVoiceMail:
        Route(evtActivateVoiceMail, {});
        break;
    case tmVoiceMailLimit:
        // Stored before the event is routed, so the machine finds the reason when it ends the
        // call.
        m_uiLocalEndReason = kVoiceMailLimitReason;
        Route(evtLocalEnd, {});
        break;
    case tmBeepTimer:
        PlaySound(0, sndOneMinuteBeep);
        PostUiMessage(msgOneMinuteLeft);
        break;
    default:
        // HangingCall, TestTimer and unknown keys raise nothing.
        break;
    }
}

// Other event sources -------------------------------------------------------

void CCall::OnRemoteData(uint8_t* pData, uint32_t uiLength, uint16_t uiSequence)
{
    HandleEvent(evtRemoteData, pData, uiLength, uiSequence);
}

void CCall::OnData(const uint8_t* pData, uint32_t uiLength, uint32_t, uint16_t uiSequence)
{
    // The machines may decrypt in place; the engine's buffer stays as it was.
    std::vector<uint8_t> data(pData, pData + uiLength);
    OnRemoteData(data.data(), uiLength, uiSequence);
}

void CCall::OnTestMessage()
{
    HandleEvent(evtTestMessage);
}

void CCall::OnPublicAddressResult(uint32_t uiResult, const MediaInfo& record)
{
    switch (uiResult) {
    case 0: {
        // The machine works on its own copy, so a change to the caller's record during handling
        // does not reach it.
        const MediaInfo copy = record;
        HandleEvent(evtPublicAddressOk, copy);
        break;
    }
    case 3:
        HandleEvent(evtPublicAddressFail);
        break;
    case 10:
        HandleEvent(evtPublicAddressTimeout);
        break;
    default:
        break;
    }
}

void CCall::OnVoiceEngineEvent(uint32_t uiEvent, uint32_t uiValue)
{
    Lock lock;
    switch (uiEvent) {
    case 1:
        // The value is put in a member before routing, because these events carry no data of their
        // own.
        m_uiVoiceEngineValue = uiValue;
        Route(evtPlayComplete, {});
        break;
    case 5:
        m_uiVoiceEngineValue = uiValue;
        Route(evtPlayCanceled, {});
        break;
    case 3:
        // Only the low byte is the digit: 0x0131 gives 0x31, the character 1.
        m_cDtmfDigit = static_cast<char>(uiValue & 0xFF);
        Route(evtDtmf, {});
        break;
    default:
        break;
    }
}

void CCall::OnEncodedFrame(uint8_t* pFrame, uint32_t uiLength)
{
    // Runs for each encoded frame, so tracing is held off. The frame is passed on without a copy,
    // unlike in OnData.
    CTraceSuspender suspend;
    HandleEvent(evtLocalData, pFrame, uiLength);
}

void CCall::OnServerMessage(CVoipSignalingMessageV2& message)
{
    Lock lock;
    TEventData data;
    data.pMessage = &message;
    switch (message.Header.uiMessageType) {
    // This type cannot be mapped straight to an event, since its result code decides between
    // accept, forward and end.
    case 302:
        OnSetupAnswer(message);
        break;
    case 303:
        Route(evtRinging, data);
        break;
    case 304:
        Route(evtRemoteConnect, data);
        break;
    case 305:
        Route(evtRemoteEnd, data);
        break;
    case 306:
        Route(evtEndOk, data);
        break;
    case 307:
        Route(evtRemoteHold, data);
        break;
    case 308:
        Route(evtRemoteResume, data);
        break;
    case 311:
        Route(evtAdditionalSessionInfo, data);
        break;
    default:
        break;
    }
}

void CCall::OnSetupAnswer(CVoipSignalingMessageV2& message)
{
    // Each part of the message is optional, and a missing one leaves the stored value as it was.
    if (message.HasMediaInfoV2)
        m_iPeerNatType = message.MediaInfoV2.uiInternetConnectionType;
    if (message.HasChargeInfoV2) {
        m_bChargeInfoKnown = true;
        m_tChargeInfo = message.ChargeInfoV2;
    }
    if (message.HasAlternativeChargeInfoV2) {
        m_bAlternativeChargeKnown = true;
        m_tAlternativeCharge = message.AlternativeChargeInfoV2;
    }
    if (message.HasFairUsePolicyExceededV1)
        m_bFairUseExceeded = true;
    if (message.HasClientIdentifierV1) {
        m_bClientIdentifierKnown = true;
        m_tClientIdentifier = message.ClientIdentifierV1;
    }
    if (message.HasProcessVersionV1 && message.ProcessVersionV1.uiProcess == 1) {
        m_bPeerVersionKnown = true;
        m_aiPeerVersion = message.ProcessVersionV1.aVersion;
    }
    // Must be updated before the checks below, which depend on the type of the other party.
    if (message.HasSourceV3)
        m_eOtherPartyType = message.SourceV3.uiKind;
    const bool bHasResult = message.HasResultV1;
    // An answer without a result counts as 0 and takes the default branch, which ends the call.
    const uint32_t uiResult = bHasResult ? message.ResultV1.uiResultCode : 0;
    if (m_eOtherPartyType == 3 && bHasResult && uiResult == 30)
        m_iEndCauseSip = static_cast<int32_t>(message.ResultV1.uiResultDetail);
    // This only reports; the answer is still handled as usual.
    if (message.Header.bForCall && m_eOtherPartyType != 3 && !message.HasSAREnabledV1 && !message.HasForwardInfoV1
        && !message.HasStartForwardInfoV1)
        SendErrorReport(false, false, "", "Non sar request to a sar-only client", "Outbound\r\nOther party: %s",
            m_sName);

    TEventData data;
    data.pMessage = &message;
    switch (uiResult) {
    case 1:
        Route(evtAccept, data);
        break;
    case 3:
    case 7:
        // The end cause is written into the message so that the machine can treat this like an
        // ordinary remote end. Result 3 becomes cause 29 and result 7 becomes 28.
        message.HasEndCauseV1 = true;
        message.EndCauseV1.uiEndCause = uiResult == 3 ? 29 : 28;
        message.EndCauseV1.sText.clear();
        Route(evtRemoteEnd, data);
        break;
    case 31:
        Route(evtForwarded, data);
        break;
    default:
        // A cause sent by the server is kept; only when there is none does the result text take
        // its place.
        if (!message.HasEndCauseV1) {
            message.HasEndCauseV1 = true;
            message.EndCauseV1.uiEndCause = 0;
            message.EndCauseV1.sText = message.ResultV1.sResultText;
            m_sEndCauseString = message.ResultV1.sResultText;
        }
        Route(evtRemoteEnd, data);
        break;
    }
}

// End cause and history -----------------------------------------------------

void CCall::SetEndCause(int32_t iCause, int32_t iLocation, const std::string& sText)
{
    Lock lock;
    m_iEndCause = iCause;
    m_sEndCauseString = sText;
    m_iEndLocation = iLocation;
    // The wording depends on whether the call was ever connected, not on its present state.
    const uint32_t uiCredits = m_bWasConnected ? msgNoCreditsToCompleteCall : msgNoCreditsToStartCall;
    switch (iCause) {
    case 5:
        PostUiMessage(msgBalanceTooLow);
        PostUiMessage(uiCredits);
        break;
    case 6:
        PostUiMessage(msgDestinationNotFree);
        PostUiMessage(uiCredits);
        break;
    case 19:
    case 20:
        // The text goes to the window with the message instead, so it is not kept as the end cause
        // string.
        m_sEndCauseString.clear();
        PostUiText(iCause == 19 ? msgFreeTimeLimitReached : msgTestTimeLimitReached, sText);
        PostUiMessage(uiCredits);
        break;
    case 29:
        PostUiText(msgOtherPartyNotFound, m_sName);
        break;
    case 30:
        m_sEndCauseString.clear();
        PostUiMessage(msgMaxFreeTrialCallsReached);
        break;
    default:
        break;
    }
}

bool CCall::IsGroupStillRunning() const
{
    if (m_pCallGroup == nullptr || m_pHost == nullptr)
        return false;
    for (int32_t iCallId : m_pCallGroup->GetMemberCallIds()) {
        if (iCallId == GetCallId())
            continue;
        const int32_t iState = m_pHost->GetCallState(iCallId);
        // A state of -1 from the host counts as not running, like stNull and stFinal.
        if (iState != -1 && iState != stNull && iState != stFinal)
            return true;
    }
    return false;
}

void CCall::AppendToHistory()
{
    if (m_bHidden || m_bNoHistory)
        return;
    // A leg that never connected leaves the history row to the others while one of them is still
    // running, so a forked call that nobody answers gets a single row from its last leg.
    if (m_pCallGroup != nullptr && m_uiConnectTick == 0 && IsGroupStillRunning())
        return;
    if (m_bAppendedToHistory)
        return;
    // With no window the flag stays false, so the record can still be fetched through
    // TakeHistoryRecord.
    if (!Platform::IsWindow(m_hOwnerWnd))
        return;
    auto pPayload = std::make_unique<TCallCopyPayload>();
    pPayload->pCall = std::make_unique<CCall>();
    // The window gets a separate object and can read it after this call is gone. Ownership passes
    // with the payload.
    pPayload->pCall->CopyCallData(*this);
    // The layer frees the copy when the window went away meanwhile.
    if (GetCallId() != -1)
        m_bAppendedToHistory = Platform::SendNotifyMessage(
            m_hOwnerWnd, m_uiUiMessage, msgAppendToHistory, GetCallId(), std::move(pPayload));
    else
        m_bAppendedToHistory
            = Platform::SendNotifyMessage(m_hOwnerWnd, m_uiUiMessage, msgAppendToHistoryV2, 0, std::move(pPayload));
}

std::unique_ptr<CCall> CCall::TakeHistoryRecord()
{
    Lock lock;
    // Null means there is nothing to add: the call is kept out of the history or its row already
    // exists.
    if (m_bHidden || m_bNoHistory || m_bAppendedToHistory)
        return nullptr;
    // Set at once so that AppendToHistory does not add a second row when the call ends later.
    m_bAppendedToHistory = true;
    // The legs of a forked call that never connected share one row, as
    // when they end by themselves.
    if (m_pCallGroup != nullptr && m_uiConnectTick == 0 && m_pHost != nullptr)
        for (int32_t iCallId : m_pCallGroup->GetMemberCallIds())
            if (CCall* pLeg = m_pHost->GetCall(iCallId); pLeg != nullptr && pLeg->m_uiConnectTick == 0)
                pLeg->m_bAppendedToHistory = true;
    auto pRecord = std::make_unique<CCall>();
    pRecord->CopyCallData(*this);
    // For a call still in progress the end values are set in the record only; the call itself goes
    // on and gets its own when it ends.
    if (m_eState != stFinal && m_eState != stNull) {
        pRecord->m_tCallEnd = Now();
        pRecord->m_uiEndTick = Platform::GetTickCount();
        pRecord->m_uiDuration
            = m_uiConnectTick == 0 ? 0 : (pRecord->m_uiEndTick - m_uiConnectTick) / 1000;
    }
    return pRecord;
}

// UI messages ---------------------------------------------------------------

bool CCall::PostUiMessage(uint32_t uiCode)
{
    return PostUiMessageParam(uiCode, GetCallId());
}

bool CCall::PostUiMessageParam(uint32_t uiCode, Platform::LPARAM lParam)
{
    if (!Platform::IsWindow(m_hOwnerWnd))
        return false;
    return Platform::SendNotifyMessage(m_hOwnerWnd, m_uiUiMessage, uiCode, lParam);
}

bool CCall::PostUiText(uint32_t uiCode, const std::string& sText)
{
    if (!Platform::IsWindow(m_hOwnerWnd))
        return false;
    auto pPayload = std::make_unique<TTextPayload>();
    pPayload->sText = sText;
    return Platform::SendNotifyMessage(m_hOwnerWnd, m_uiUiMessage, uiCode, GetCallId(), std::move(pPayload));
}

bool CCall::AddToUI()
{
    Lock lock;
    if (m_bHidden || m_bAddedToUI)
        return false;
    // Remembers success only, so a failed post can be tried again. A false result can also mean
    // the call was added before.
    m_bAddedToUI = PostUiMessage(msgAddCallToUI);
    return m_bAddedToUI;
}

void CCall::SetConference(ICallConferenceLink* pConference, int32_t iLeg)
{
    Lock lock;
    m_pConference = pConference;
    // A leg of -1 stands for no conference; EnterFinal then skips the removal.
    m_iConferenceLeg = iLeg;
}

void CCall::SetMediaCipherKind(int32_t iKind)
{
    // Only a real change is traced and shown.
    if (iKind == m_eMediaCipherKind)
        return;
    m_eMediaCipherKind = iKind;
    AnnounceMediaCipher();
}

void CCall::AnnounceMediaCipher()
{
    if (m_pHost != nullptr) {
        char szLine[96];
        // snprintf cuts a longer line to fit the buffer and still terminates it.
        std::snprintf(szLine, sizeof szLine, "Call(%d): media cipher %s (%d)", GetCallId(),
            GetMediaCipherKindName(m_eMediaCipherKind), m_eMediaCipherKind);
        m_pHost->Trace(szLine);
    }
    PostUiMessage(msgUpdateBanner);
}

// The record fields, as the history keeps them.
void CCall::CopyCallData(const CCall& other)
{
    Lock lock;
    // Timers, media, host, group and call id are not copied. A new field that the history should
    // show has to be added here, as both history paths fill their record through this method.
    m_eCallType = other.m_eCallType;
    m_eOtherPartyType = other.m_eOtherPartyType;
    m_sNumber = other.m_sNumber;
    m_sName = other.m_sName;
    m_bNameHidden = other.m_bNameHidden;
    m_bWasConnected = other.m_bWasConnected;
    m_uiCreateTick = other.m_uiCreateTick;
    m_uiRingStartTick = other.m_uiRingStartTick;
    m_uiRingEndTick = other.m_uiRingEndTick;
    m_uiConnectTick = other.m_uiConnectTick;
    m_uiEndTick = other.m_uiEndTick;
    m_tCallStart = other.m_tCallStart;
    m_tConnStart = other.m_tConnStart;
    m_tCallEnd = other.m_tCallEnd;
    m_uiDuration = other.m_uiDuration;
    m_iEndCause = other.m_iEndCause;
    m_sEndCauseString = other.m_sEndCauseString;
    m_iEndCauseSip = other.m_iEndCauseSip;
    m_iEndLocation = other.m_iEndLocation;
    m_sRecordingFile = other.m_sRecordingFile;
    m_bNewVoiceMail = other.m_bNewVoiceMail;
}

} // namespace Zeq::Ng
