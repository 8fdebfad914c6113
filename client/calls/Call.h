#pragma once
// One call of the signed-in user, from its start until the main window
// removes it: relayed by the service (types 1, 2, 31) or direct between two
// clients (types 3, 4). Everything that happens to the call arrives as a
// numbered event that HandleEvent hands to the machine of its type; the
// machines change state only through SetState, whose entry and exit actions
// (timers, sounds, statistics, history, UI messages) live here. The owner
// window hears of every change through its UI message with a code.
//
// Every public operation takes the framework lock (re-entrant) unless its
// comment says otherwise. Threads that enter: the UI thread, the timer
// service (OnTimer), the kernel's message and engine threads, the voice
// engine's event and capture threads and the transport's receive thread.
// A live call is deleted only in Null (the destructor forces it there) and
// kills every timer it owns first, so none fires on a deleted call.
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/calls/CallHost.h"
#include "client/calls/CallVoiceEngine.h"
#include "client/calls/p2p/P2PReference.h"
#include "client/calls/p2p/P2PTypes.h"
#include "client/calls/p2p/SrtpSession.h"
#include "client/kernel/ServerMessageCall.h"
#include "client/stores/HistoryFile.h"
#include "client/kernel/SoundPlayer.h"
#include "platform/winmsg/WindowMessages.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "util/CryptoSession.h"
#include "vtp/VtpClientProtocolInterfaces.h"

namespace Zeq::Ng {

class CCall final : public CP2PReference,
                    public Zav::Rtp::IRtp,
                    public IVoiceEngineOwner,
                    public IServerMessageCall,
                    public ICallRecord
{
public:
    enum ECallType : int32_t {
        ctNone = 0,
        ctInboundRelayed = 1,
        ctOutboundRelayed = 2,
        ctInboundP2P = 3,
        ctOutboundP2P = 4,
        ctOutboundRelayedOther = 31,
    };
    enum EState : int32_t {
        stNull = 0,
        stFinal = 1,
        stLocalStarting = 2,
        stRemoteStarting = 3,
        stLocalEnding = 4,
        stLocalHeld = 5,
        stLocalAccepted = 6,
        stRemoteAccepted = 7,
        stLocalRinging = 8,
        stRemoteRinging = 9,
        stConnected = 10,
        stRemoteHeld = 11,
        stLocalAndRemoteHeld = 12,
    };
    enum EEvent : int32_t {
        evtLocalStart = 0,
        evtRemoteStart = 1,
        evtRinging = 2,
        evtLocalEnd = 3,
        evtRemoteEnd = 4,
        evtCleanup = 5,
        evtAccept = 6,
        evtEndOk = 7,
        evtLocalData = 8,
        evtRemoteData = 9,
        evtDataTimeout = 10,
        evtServerTimeout = 11,
        evtLocalConnect = 12,
        evtRemoteConnect = 13,
        evtDuration = 14,
        evtResponseTimeout = 15,
        evtStartSilenceTicker = 16,
        evtPublicAddressOk = 17,
        evtPublicAddressFail = 18,
        evtPublicAddressTimeout = 19,
        evtTestMessage = 20,
        evtLocalHold = 21,
        evtRemoteHold = 22,
        evtLocalResume = 23,
        evtRemoteResume = 24,
        evtNoAnswer = 25,
        evtForwarded = 26,
        evtAdditionalSessionInfo = 27,
        evtP2PConnectionTimeout = 28,
        evtDialingTimeout = 29,
        evtActivateVoiceMail = 30,
        evtPlayComplete = 31,
        evtPlayCanceled = 32,
        evtDtmf = 33,
        evtVoiceEngineStopped = 36,
    };
    enum ETimer : uint32_t {
        tmCleanupCall = 0,
        tmAutoAddContact = 1,
        tmResponseExpected = 2,
        tmDataTimeout = 3,
        tmDuration = 4,
        tmTicker = 5,
        tmNoAnswer = 6,
        tmP2PConnectionTimeout = 7,
        tmDialingTimeout = 8,
        tmVoiceMail = 9,
        tmVoiceMailLimit = 10,
        tmBeepTimer = 11,
        tmHangingCall = 12,
        tmTestTimer = 13,
        kTimerCount = 14,
    };
    enum EUiMessage : uint32_t {
        msgAddCallToUI = 0,
        msgRemoveCallFromUI = 1,
        msgAppendToHistory = 2,
        msgAppendToHistoryV2 = 3,
        msgConnecting = 4,
        msgCallFailed = 5,
        msgCleanup = 6,
        msgConnected = 7,
        msgUpdateCall = 8,
        msgCallEnded = 9,
        msgPresentInboundCall = 10,
        msgStopRing = 11,
        msgStartRingback = 12,
        msgStopRingback = 13,
        msgDisplayText = 14,
        msgLocalHeld = 15,
        msgOptAddContact = 16,
        msgDestinationNotFree = 17,
        msgBalanceTooLow = 18,
        msgFreeTimeLimitReached = 19,
        msgTestTimeLimitReached = 20,
        msgOtherPartyNotFound = 21,
        msgMaxFreeTrialCallsReached = 22,
        msgRemoteHeld = 23,
        msgUpdateBanner = 24,
        msgSendNotifySms = 25,
        msgNoCreditsToStartCall = 26,
        msgNoCreditsToCompleteCall = 27,
        msgOneMinuteLeft = 28,
    };
    // Sounds of the kernel by WAVE resource id.
    enum ESound : uint32_t {
        sndBusy = 182,
        sndCallEnded = 183,
        sndOneMinuteBeep = 874,
    };
    static constexpr uint32_t kSoundSlots = 10;
    static constexpr const char* kEngineGuid = "{D06BBDA1-55C5-43F0-B702-79C5F72C2A6F}";
    static constexpr const char* kDeviceFile = "VoiceEngine.xml";
    static constexpr uint32_t kMaxDeviceFile = 30719;

    // What the main window gives a live call.
    struct TCallInfo
    {
        Platform::HWND hOwnerWnd = Platform::kNoWindow;
        Platform::UINT uiUiMessage = 0;
        uint8_t uiP2PFlag = 0;
        std::string sSpeaker;
        std::string sMicrophone;
        bool bWaveOutMixer = true;
        int64_t i64Balance = -1;
    };

    // A text posted with a UI message; the receiver takes it.
    struct TTextPayload : Platform::TPayload
    {
        std::string sText;
    };
    // The call's history record as it ended; the receiver owns the copy.
    // It rides with msgAppendToHistory too, since the kernel may have let
    // the call go by the time the window reads the message.
    struct TCallCopyPayload : Platform::TPayload
    {
        std::unique_ptr<CCall> pCall;
    };

    // A history copy: no host, no window, no call id, no timers.
    CCall();
    CCall(ICallHost& host, const TCallInfo& info, CTimerService& timers = CTimerService::GetInstance());
    ~CCall() override;

    // Routes by call type to the relayed or the direct machine.
    void HandleEvent(int32_t iEvent);
    void HandleEvent(int32_t iEvent, const CVoipSignalingMessageV2& message);
    void HandleEvent(int32_t iEvent, uint8_t* pFrame, uint32_t uiLength);
    void HandleEvent(int32_t iEvent, uint8_t* pData, uint32_t uiLength, uint16_t uiSequence);
    void HandleEvent(int32_t iEvent, const MediaInfo& address);

    // The only writer of the state.
    void SetState(int32_t iState);
    int32_t GetState() const { return m_eState; }

    // Event sources.
    void OnTimer(uintptr_t uiKey) override;
    std::string GetTimerName(uintptr_t uiKey) const override;
    void OnServerMessage(CVoipSignalingMessageV2& message) override;
    void OnRemoteData(uint8_t* pData, uint32_t uiLength, uint16_t uiSequence);
    void OnTestMessage();
    // Under the caller's lock.
    void OnPublicAddressResult(uint32_t uiResult, const MediaInfo& record);
    // What the kernel routes to the owner of the call id: the peer's media,
    // a keep-alive, the end of the id's link, a set-up record.
    void OnData(const uint8_t* pData, uint32_t uiLength, uint32_t uiCodec, uint16_t uiSequence) override;
    void OnKeepAlive(const uint8_t*, uint32_t) override { OnTestMessage(); }
    void OnLinkClosed(uint32_t) override { HandleEvent(evtServerTimeout); }
    void OnSetupData(uint32_t uiMessage, const MediaInfo& media) override { OnPublicAddressResult(uiMessage, media); }
    void OnVoiceEngineEvent(uint32_t uiEvent, uint32_t uiValue) override;
    void OnEncodedFrame(uint8_t* pFrame, uint32_t uiLength) override;
    bool IsActive() const override { return m_eState >= stLocalStarting && m_eState <= stLocalAndRemoteHeld; }
    static constexpr uint32_t kHangupAllCleanupMs = 2000;
    void OnHangupAll(uint32_t uiReason, bool) override { Hangup({}, uiReason, kHangupAllCleanupMs); }
    void ArmAutoAddContact(uint32_t uiIntervalMs);
    // Arms the BeepTimer from the charge information, once per call.
    void ArmOneMinuteWarning();
    // Makes this call the history record of a missed incoming call.
    void InitMissedCallRecord(const std::string& sNumber, const TDateTime& tWhen);
    // The media cipher in force: 0 none, 1 AES counter mode, 3 CryptoAPI.
    int32_t GetMediaCipherKind() const { return m_eMediaCipherKind; }

    // UI messages; nothing when the window is gone. Under the caller's lock.
    bool PostUiMessage(uint32_t uiCode);
    bool PostUiMessageParam(uint32_t uiCode, Platform::LPARAM lParam);
    bool PostUiText(uint32_t uiCode, const std::string& sText);
    bool AddToUI();
    void AppendToHistory();

    void SetEndCause(int32_t iCause, int32_t iLocation, const std::string& sText);

    // The voice engine, sounds and device file.
    bool InitVoiceEngine();
    bool StartMedia();
    void StopMedia();
    // Logs and shows the whole reason a call's sound did not start: the
    // device that failed since the engine was made, else the call's
    // devices.
    void TellSoundFailure();
    void SendMediaFrame(uint8_t* pFrame, uint32_t uiLength);
    // Under the caller's lock.
    void ReceiveMediaFrame(const uint8_t* pPayload, uint32_t uiLength, uint16_t uiSequence);
    void OnAudioDevicesChanged(const std::string& sMicrophone, const std::string& sSpeaker);
    void PlaySound(uint32_t uiSlot, uint32_t uiResourceId);
    void StopSound(uint32_t uiSlot);
    void SetDebugRecording(bool bOn);
    bool GetSignalLevels(float afLevels[4]);
    std::string LoadDeviceConfiguration();
    void SaveDeviceConfiguration();
    // A local hang-up; the machines give it its meaning.
    void Hangup(const std::string& sText, uint32_t uiReason, uint32_t uiCleanupMs);

    // Starts (true when the call got a call id, written to *piCallId) and
    // controls of a running call.
    bool StartOutboundPstnCall(const std::string& sNumber, int32_t iSourceValue, const std::string& sCallerId,
        int32_t* piCallId, ICallConferenceLink* pJoinConference, bool bDestinationIsContact);
    bool StartOutboundP2PCall(const std::string& sUserName, int32_t iSourceValue, bool bUseP2PProxy,
        int32_t* piCallId, const std::string& sCallerId, ICallConferenceLink* pJoinConference,
        int32_t iOtherPartyType, bool bDestinationIsContact);
    bool StartOutboundP2PCallWithInfo(const std::string& sUserName, int32_t iSourceValue, bool bUseP2PProxy,
        int32_t* piCallId, const std::string& sCallerId, ICallConferenceLink* pJoinConference,
        int32_t iOtherPartyType, bool bDestinationIsContact, int32_t iLanguage);
    bool StartInboundPstnCall(const CVoipSignalingMessageV2& setup, int32_t* piCallId, int32_t iRefuseCause);
    bool StartInboundP2PCall(const CVoipSignalingMessageV2& setup, int32_t* piCallId, int32_t iRefuseCause,
        bool bHidden, int32_t iOtherPartyType);
    void Answer();
    void SetLocalHold(bool bHold, bool bAutomatic);
    // True only when an in-band tone was queued.
    bool SendDtmf(char cDigit);
    // The codec offer of this call.
    void GetMediaInfo(MediaInfo& media);
    // The first offered codec this client takes; false when none is
    // acceptable (then the call is refused rather than answered).
    bool ChooseCodec(const MediaInfo& offered, uint32_t& uiCodec);
    // Payload bytes per frame on a voice channel; 0 for an unlisted codec.
    static uint32_t GetCodecPayloadSize(uint32_t uiCodec);
    // The transport's voice channel of a relayed call on VTP; false with
    // the transport's text when it refused.
    bool OpenVoiceChannel(std::string& sError);
    void CloseVoiceChannel();
    bool GetStatistics(CCallStatistics& statistics);
    // The echo canceller's filter of the call's engine, or the conference's.
    bool GetEchoFilter(float* pValues, int32_t iCapacity, int32_t& iCount);
    bool IsInConference() const { return m_pConference != nullptr; }
    int32_t GetConferenceLeg() const { return m_iConferenceLeg; }
    // What the call's engine was set up with; a conference takes it over.
    const std::string& GetDeviceConfiguration() const { return m_sDeviceConfiguration; }
    uint32_t GetMicrophoneId() const { return m_uiMicrophoneId; }
    uint32_t GetSpeakerId() const { return m_uiSpeakerId; }
    bool UsesWaveOutMixer() const { return m_bWaveOutMixer; }
    const std::string& GetCallerId() const { return m_sCallerId; }
    int32_t GetSourceValue() const override { return m_iSourceValue; }
    bool IsDestinationContact() const { return m_bDestinationIsContact; }
    bool UsesP2PProxy() const { return m_bUseP2PProxy; }
    int32_t GetRefuseCause() const { return m_iRefuseCause; }
    int32_t GetPeerCallId() const { return m_iPeerCallId; }
    int32_t GetPeerNatType() const { return m_iPeerNatType; }
    int32_t GetOtherPartyType() const override { return m_eOtherPartyType; }
    int32_t GetLanguage() const { return m_iLanguage; }
    uint32_t GetCodec() const { return m_uiCodec; }
    const std::vector<uint8_t>& GetLocalPublicKey() const { return m_localPublicKey; }

    // The transport's voice channel.
    void OnRtpData(Zav::TVtpChannel* pChannel, void* pContext, uint16_t uiExtendedSequence, uint32_t uiTimestamp,
        const uint8_t* pPayload, unsigned uiLength) override;
    void OnRtpClosed(Zav::TVtpChannel* pChannel, void* pContext, int iCode, const std::string& sReason) override;

    // Predicates and getters.
    bool IsConnected() const { return m_eState == stConnected; }
    bool IsRinging() const { return m_eState == stLocalRinging || m_eState == stRemoteRinging; }
    bool IsLocalHeld() const { return m_eState == stLocalHeld || m_eState == stLocalAndRemoteHeld; }
    bool IsConnectedOrHeld() const;
    bool IsSettingUp(int32_t& iDirection) const;
    bool IsOutgoing() const { return GetDirection() == 2; }
    bool IsAppendedToHistory() const { return m_bAppendedToHistory; }
    // For a call that has not reached the history yet and never will by
    // itself (log-off, exit): its record as if it ended now, and from now on
    // it counts as appended. nullptr for a call the history never shows or
    // one already handed over.
    std::unique_ptr<CCall> TakeHistoryRecord();
    int32_t GetCallType() const override { return m_eCallType; }
    int32_t GetCallId() const override { return CP2PReference::GetCallId(); }
    int32_t TakeP2PSequence() override { return static_cast<int32_t>(m_uiP2PSequence++); }
    // The call-id pair of the call's messages: the machine sets it for an
    // outgoing call, the incoming start from the set-up.
    void SetMessageCallId(uint8_t uiFlag, int32_t iCallId)
    {
        m_uiPeerCallIdFlag = uiFlag;
        m_iPeerCallId = iCallId;
    }
    int32_t GetDirection() const;
    int32_t GetEndCause() const { return m_iEndCause; }
    int32_t GetEndLocation() const { return m_iEndLocation; }
    const std::string& GetEndCauseString() const { return m_sEndCauseString; }
    int32_t GetEndCauseSip() const { return m_iEndCauseSip; }
    const std::string& GetNumber() const { return m_sNumber; }
    std::string GetName() const { return m_bNameHidden ? std::string() : m_sName; }
    void SetName(const std::string& sName) { m_sName = sName; }
    // The name as the call keeps it, shown or not.
    const std::string& GetStoredName() const { return m_sName; }
    // The caller's program version from its set-up; false when it sent none.
    bool GetPeerVersion(std::array<int32_t, 3>& aiVersion) const
    {
        aiVersion = m_aiPeerVersion;
        return m_bPeerVersionKnown;
    }
    std::time_t GetStartTime() const { return m_tCallStart; }
    uint32_t GetDuration() const { return m_uiDuration; }
    std::time_t GetConnectStartTime() const { return m_tConnStart; }
    // Display texts (CallTexts.cpp), in the user's language.
    std::string GetStatusText() const;
    std::string GetEndCauseText() const;
    // False, sText untouched, when there is no connected time.
    bool GetDurationText(std::string& sText);
    // tNow gives "today" for the day names.
    std::string GetStartTimeText(bool bTimeOnly, std::time_t tNow) const;
    std::string GetDisplayName() const;
    // What the service charges (false when there is nothing to show) and what
    // another provider would have charged (false without its offer).
    bool GetChargeText(std::string& sText) const;
    bool GetAlternativeChargeText(std::string& sText) const;
    // The history record (CallRecord.cpp).
    bool Read(CHistoryReader& reader) override;
    void Write(CHistoryWriter& writer) const override;
    int64_t GetTime() const override { return m_tCallStart; }
    bool GetRecordingFile(std::string* pPath) const override;
    bool HasNewVoiceMail() const override { return m_bNewVoiceMail; }
    void SetNewVoiceMail(bool bNew) override { m_bNewVoiceMail = bNew; }
    const CCallStatistics& GetEndStatistics() const { return m_tStatistics; }
    void CopyCallData(const CCall& other);

    // Set by the group and the conference that take the call in; not owned.
    void SetCallGroup(ICallGroupMembers* pGroup) { m_pCallGroup = pGroup; }
    ICallGroupMembers* GetCallGroup() const { return m_pCallGroup; }
    void SetConference(ICallConferenceLink* pConference, int32_t iLeg);

    static const char* GetStateName(int32_t iState);
    static const char* GetEventName(int32_t iEvent);
    static const char* GetUiMessageName(uint32_t uiCode);
    static const char* GetTimerNameByIndex(uint32_t uiTimer);
    static const char* GetMediaCipherKindName(int32_t iKind);
    // The process-wide switch of the engines' debug recordings.
    static bool IsDebugRecordingOn();

private:
    friend class CCallTesting;
    friend class CCallRequests;

    // What an event carries besides its number.
    struct TEventData
    {
        const CVoipSignalingMessageV2* pMessage = nullptr;
        uint8_t* pData = nullptr;
        uint32_t uiLength = 0;
        uint16_t uiSequence = 0;
        const MediaInfo* pAddress = nullptr;
    };

    void InitMembers();
    void Route(int32_t iEvent, const TEventData& data);
    void RunServerCallMachine(int32_t iEvent, const TEventData& data);
    void RunP2PCallMachine(int32_t iEvent, const TEventData& data);
    void ExitState(int32_t iOld);
    void EnterState(int32_t iNew);
    void EnterFinal();
    void StopEndTimes();
    bool IsGroupRinging() const;
    bool IsGroupStillRunning() const;
    void OnSetupAnswer(CVoipSignalingMessageV2& message);
    bool FailStart(int32_t iCause, const std::string& sText);
    bool RaiseStart(int32_t iEvent, const CVoipSignalingMessageV2* pSetup, int32_t* piCallId);
    bool AcquireCallKeys();
    void TakePeerVersion(const CVoipSignalingMessageV2& setup);
    // Logs a device file that could not be read; the next save keeps it aside.
    void NoteUnreadDeviceFile(const std::string& sPath, const std::string& sReason);
    bool AcceptsCodec(uint32_t uiCodec);
    // The relayed machine's steps.
    void LocalEnd();
    void RemoteEnd(const CVoipSignalingMessageV2* pMessage, int32_t iDefaultCause);
    void TakeCipherKind(const CVoipSignalingMessageV2& message);
    // Traces and shows every change of the cipher in force.
    void SetMediaCipherKind(int32_t iKind);
    bool SetRelayFromMessage(const CVoipSignalingMessageV2& message, bool bWithRelayAddress);
    bool OpenChannelOrEnd();
    void InsertKernelSound(uint32_t uiResourceId, bool bFlag);
    void EngineCall(void (IVoiceEngine::*pOperation)(bool), bool bOn);
    void MediaUpdate(const CVoipSignalingMessageV2& message);
    void JoinPendingConference();
    void OutgoingSetup();
    void IncomingSetup(const CVoipSignalingMessageV2& setup);
    void StartIncomingMedia();
    void OutgoingAcceptance(const CVoipSignalingMessageV2& message);
    void LateMedia(const CVoipSignalingMessageV2& message);
    void SendHeldFrame(uint8_t* pFrame, uint32_t uiLength);
    void ConnectedRemoteData(const TEventData& data);
    // The direct machine's steps (CallP2PMachine.cpp).
    void AnnounceMediaCipher();
    void TakeDirectCipher();
    CCryptoSession* MediaCipher() { return m_bEncryptMedia ? m_pCryptoSession.get() : nullptr; }
    const uint32_t* ProxyId(const CVoipSignalingMessageV2& message, uint32_t& uiValue) const;
    void PeerEnd(const CVoipSignalingMessageV2* pMessage, int32_t iDefaultCause);
    bool StartDirectMedia();
    void OutgoingP2PStart();
    void IncomingP2PStart(const CVoipSignalingMessageV2& setup);
    void SendP2PSetup(const MediaInfo& offer);
    void AnswerPublicAddress(MediaInfo record);
    void P2PAnswer(const CVoipSignalingMessageV2& message);
    void Forwarded(const CVoipSignalingMessageV2& message);
    bool SwitchForwardedToRelay(CCallGroup& group);
    void StartForwardLeg(CCallGroup& group, const std::string& sDestination, bool bUseP2PProxy);
    void FallBackToProxy();
    void RunP2PSetUp(int32_t iEvent, const TEventData& data);
    void RunP2PConnectedOrHeld(int32_t iEvent, const TEventData& data);
    void RunLocalEnding(int32_t iEvent, const CVoipSignalingMessageV2* pMessage);
    void SetUpOnce(int32_t iEvent, const CVoipSignalingMessageV2* pMessage, void (CCall::*pOutgoing)(),
        void (CCall::*pIncoming)(const CVoipSignalingMessageV2&));
    void RingingPeerEnd(const CVoipSignalingMessageV2* pMessage, int32_t iForCause1);
    void StartTimer(uint32_t uiTimer, bool bRepeat) { SetTimer(&m_auiTimers[uiTimer], bRepeat); }
    void StopTimer(uint32_t uiTimer) { KillTimer(&m_auiTimers[uiTimer]); }
    void ArmDataTimeout(uint32_t uiIntervalMs);
    static std::time_t Now();
    // Tests see each event before its machine does.
    std::function<void(int32_t)> m_eventProbe;

    ICallHost* m_pHost = nullptr;
    CTimerService& m_timers;

    // The record, the machines' and the media members.
    int32_t m_eState = stNull;
    int32_t m_eCallType = ctNone;
    int32_t m_eOtherPartyType = 0;
    std::string m_sNumber;
    std::string m_sName;
    bool m_bNameHidden = false;
    Platform::HWND m_hOwnerWnd = Platform::kNoWindow;
    Platform::UINT m_uiUiMessage = 0;
    uint8_t m_uiP2PFlag = 0;
    bool m_bHidden = false;
    bool m_bAddedToUI = false;
    bool m_bNoHistory = false;
    bool m_bAppendedToHistory = false;
    bool m_bAutoHeld = false;
    bool m_bIgnoreDataTimeout = false;
    bool m_bWasConnected = false;
    std::array<uint32_t, kTimerCount> m_auiTimers {};
    std::time_t m_tCallStart = 0;
    std::time_t m_tConnStart = 0;
    std::time_t m_tCallEnd = 0;
    uint32_t m_uiCreateTick = 0;
    uint32_t m_uiRingStartTick = 0;
    uint32_t m_uiRingEndTick = 0;
    uint32_t m_uiConnectTick = 0;
    uint32_t m_uiEndTick = 0;
    uint32_t m_uiDuration = 0;
    int32_t m_iEndCause = 0;
    std::string m_sEndCauseString;
    int32_t m_iEndCauseSip = -1;
    int32_t m_iEndLocation = 0;
    uint32_t m_uiLocalEndReason = 0;
    std::unique_ptr<IVoiceEngine> m_pVoiceEngine;
    std::string m_sDeviceConfiguration;
    bool m_bDeviceFileUnread = false;
    // The voice engine factory's count of devices that did not open, when
    // the engine was made.
    uint64_t m_uiDeviceFailures = 0;
    std::string m_sMicrophone;
    std::string m_sSpeaker;
    uint32_t m_uiMicrophoneId = 0;
    uint32_t m_uiSpeakerId = 0;
    bool m_bWaveOutMixer = true;
    // A local hold is being handled: leaving a conference inside it asks
    // for the hold again, and that second request is dropped.
    bool m_bHolding = false;
    std::array<std::unique_ptr<CSoundPlayer>, kSoundSlots> m_apSoundPlayers;
    uintptr_t m_uiVtpVoiceChannel = 0;
    // The transport sends this many bytes of every payload on the channel.
    uint32_t m_uiVtpPayloadSize = 0;
    uint32_t m_uiFrameCount = 0;
    uint32_t m_uiRtpTimestamp = 0;
    std::unique_ptr<CCryptoSession> m_pCryptoSession;
    uint32_t m_uiP2PSequence = 1;
    ICallGroupMembers* m_pCallGroup = nullptr;
    ICallConferenceLink* m_pConference = nullptr;
    int32_t m_iConferenceLeg = -1;
    std::string m_sRecordingFile;
    bool m_bNewVoiceMail = false;
    bool m_bOverruleForwarding = false;
    int64_t m_i64Balance = -1;
    uint32_t m_uiVoiceEngineValue = 0;
    char m_cDtmfDigit = 0;
    CCallStatistics m_tStatistics;

    // What the answer to the set-up carried.
    int32_t m_iPeerNatType = 0;
    bool m_bChargeInfoKnown = false;
    CVoipSignalingMessageV2::IEChargeInfoV2 m_tChargeInfo;
    bool m_bAlternativeChargeKnown = false;
    CVoipSignalingMessageV2::IEAlternativeChargeInfoV2 m_tAlternativeCharge;
    bool m_bFairUseExceeded = false;
    bool m_bClientIdentifierKnown = false;
    CVoipSignalingMessageV2::IEClientIdentifierV1 m_tClientIdentifier;
    bool m_bPeerVersionKnown = false;
    std::array<int32_t, 3> m_aiPeerVersion {};
    bool m_bOneMinuteWarningArmed = false;
    // What the starts keep.
    std::string m_sCallerId;
    int32_t m_iSourceValue = 0;
    bool m_bDestinationIsContact = false;
    int32_t m_iLanguage = 0;
    bool m_bUseP2PProxy = false;
    ICallConferenceLink* m_pJoinConference = nullptr;
    int32_t m_iRefuseCause = 0;
    uint8_t m_uiPeerCallIdFlag = 0;
    int32_t m_iPeerCallId = -1;
    std::vector<uint8_t> m_localPublicKey;
    // The start statistics the set-up and its answer carry.
    std::array<std::string, 2> m_asStartStats;
    // Media of the machines.
    std::unique_ptr<CSrtpSession> m_pSrtpSession;
    std::string m_sAcceptedDestination;
    uint32_t m_uiHoldStartTick = 0;
    bool m_bHoldApplied = false;
    bool m_bSetUp = false;
    int32_t m_eMediaCipherKind = 0;
    bool m_bEncryptMedia = true;
    uint32_t m_uiCodec = 0;
    // The offer the outgoing direct call last sent; sent again through the proxy.
    MediaInfo m_tLocalMedia {};
};

} // namespace Zeq::Ng
