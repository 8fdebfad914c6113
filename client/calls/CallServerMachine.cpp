// The machine of calls that the service relays (types 1, 2 and 31).
#include <cstring>

#include "client/calls/Call.h"
#include "client/calls/CallRequests.h"
#include "client/calls/MediaInfoElement.h"
#include "client/calls/p2p/SrtpSession.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/kernel/WaveSound.h"
#include "platform/TickSource.h"

namespace Zeq::Ng {

namespace {

using Message = CVoipSignalingMessageV2;

// Passed as the second argument of SetEndCause: 4 for an end decided on this side, 2 for one put
// down to the service. InitMissedCallRecord stores the same 2 directly.
constexpr int32_t kHere = 4;
constexpr int32_t kService = 2;
constexpr uint32_t kSoundTick = 718;
constexpr uint32_t kSoundRingback = 180;
constexpr uint32_t kSoundHold = 835;
constexpr uint32_t kSoundResume = 834;
// How long SendHeldFrame goes on sending after a hold starts. The hold sound is inserted into the
// voice engine at that moment, so this window lets it travel before the engine is held.
constexpr uint32_t kHoldToneMs = 500;
constexpr uint32_t IDS_MISSED_CALL = 307;

} // namespace

// Shorthands of the machine -------------------------------------------------

void CCall::LocalEnd()
{
    // m_uiLocalEndReason must hold the reason before evtLocalEnd is handled; it is recorded here
    // and sent with a response required. The state is left alone, so the caller must still move to
    // stLocalEnding, where RunLocalEnding waits for the confirmation.
    SetEndCause(static_cast<int32_t>(m_uiLocalEndReason), kHere, "");
    m_pHost->Requests().SendCallEnd(*this, true, static_cast<int32_t>(m_uiLocalEndReason), "");
}

// Records an end that came from the service; the caller still sets stFinal. The cause in the
// message wins over iDefaultCause: in stRemoteAccepted cause 6 is kept as 6, while a message
// without a cause, or a null one, gives 24.
void CCall::RemoteEnd(const Message* pMessage, int32_t iDefaultCause)
{
    if (pMessage != nullptr && pMessage->HasResponseRequiredV1)
        m_pHost->Requests().SendCallSignal306(*this);
    if (pMessage != nullptr && pMessage->HasEndCauseV1)
        SetEndCause(pMessage->EndCauseV1.uiEndCause, kService, pMessage->EndCauseV1.sText);
    else
        SetEndCause(iDefaultCause, kService, "");
}

// Has to come before the relay is set, because m_eMediaCipherKind and m_bEncryptMedia decide what
// is passed on there. Element 308 outranks the encryption flag: with 308 holding 1 the kind is 1,
// without 308 it is 3 for flag on and 0 for flag off.
void CCall::TakeCipherKind(const Message& message)
{
    m_bEncryptMedia = message.HasMediaInfoV2 && message.MediaInfoV2.bEncryptionEnabled;
    if (message.HasType308 && message.Type308.uiCount > 0) {
        SetMediaCipherKind(message.Type308.aValues[0]);
        // Kind 1 is the one that needs m_pSrtpSession keyed. Clear drops what an earlier message
        // set up, and without a key from the host Init is skipped.
        if (m_eMediaCipherKind == 1) {
            m_pSrtpSession->Clear();
            uint8_t aKey[16] = {};
            const uint8_t aSalt[14] = {};
            if (m_pHost->GetMediaMasterKey(aKey))
                m_pSrtpSession->Init(aKey, aSalt, 0);
        }
    } else {
        SetMediaCipherKind(m_bEncryptMedia ? 3 : 0);
    }
}

// Returns the host's verdict on the media path; on false the callers end the call. Only
// OutgoingAcceptance passes true for bWithRelayAddress, so incoming calls give the host a null
// relay address.
bool CCall::SetRelayFromMessage(const Message& message, bool bWithRelayAddress)
{
    const MediaInfo peer = MediaInfoFromElement(message.MediaInfoV2);
    TP2PAddress relay;
    const TP2PAddress* pRelay = nullptr;
    if (bWithRelayAddress && message.HasHttpsProxyAddressV1) {
        relay.uiFamily = 2; // AF_INET
        relay.uiAddressNet = message.HttpsProxyAddressV1.tAddress.uiAddress;
        // The port is swapped to network byte order by hand, while the address is copied as it
        // stands. Port 7000 is 0x1B58, so 0x58 moves up, 0x1B moves down and the result is 0x581B.
        relay.uiPortNet = static_cast<uint16_t>(((message.HttpsProxyAddressV1.tAddress.iPort & 0xFF) << 8)
            | ((message.HttpsProxyAddressV1.tAddress.iPort >> 8) & 0xFF));
        pRelay = &relay;
    }
    return m_pHost->SetRelayMedia(GetCallId(), peer, pRelay, static_cast<uint32_t>(m_eMediaCipherKind),
        m_bEncryptMedia ? m_pCryptoSession.get() : nullptr, m_pSrtpSession.get());
}

// On false the call has already been ended, recorded and put in stFinal, so the callers return at
// once and must not set another state.
bool CCall::OpenChannelOrEnd()
{
    std::string sError;
    if (OpenVoiceChannel(sError))
        return true;
    // The service gets a fixed text and is asked for no response, so the call can skip
    // stLocalEnding. The detail from OpenVoiceChannel stays in the local end cause.
    m_pHost->Requests().SendCallEnd(*this, false, 25, "StartInboundPSTN failed");
    SetEndCause(25, kHere, "Unable to start vtp/rtp session (" + sError + ")");
    SetState(stFinal);
    return false;
}

// Plays a resource into the voice engine at its own sample rate, or does nothing without an
// engine. The ringback appears in the test table as InsertSound 88000 8000 1 0: size, rate, bFlag
// and the fixed 0.
void CCall::InsertKernelSound(uint32_t uiResourceId, bool bFlag)
{
    const CWaveSound* pSound = m_pHost->GetSoundResource(uiResourceId);
    // A sound whose resource did not load is empty: nothing to insert.
    if (m_pVoiceEngine && pSound != nullptr && pSound->GetSize() > 0)
        m_pVoiceEngine->InsertSound(
            pSound->GetData(), pSound->GetSize(), pSound->GetFormat().uiSamplesPerSecond, bFlag, 0);
}

// Skips the switch when no engine exists, so the machine need not test the pointer each time. It
// fits only engine methods that take one bool; Hold or StopInsertedSound are guarded where they
// are called.
void CCall::EngineCall(void (IVoiceEngine::*pOperation)(bool), bool bOn)
{
    if (m_pVoiceEngine)
        ((*m_pVoiceEngine).*pOperation)(bOn);
}

void CCall::MediaUpdate(const Message& message)
{
    if (m_pCryptoSession)
        m_pCryptoSession->ResetStreams();
    const MediaInfo peer = MediaInfoFromElement(message.MediaInfoV2);
    // Only while the far side rings does an update replace m_uiCodec and the cipher kind.
    // TakeCipherKind runs first because UpdateRelayMedia below reads what it sets.
    if (m_eState == stRemoteRinging) {
        if (peer.NumberOfCodecs > 0)
            m_uiCodec = peer.Codec[0];
        TakeCipherKind(message);
    }
    m_pHost->UpdateRelayMedia(GetCallId(), peer, static_cast<uint32_t>(m_eMediaCipherKind),
        m_bEncryptMedia ? m_pCryptoSession.get() : nullptr, m_pSrtpSession.get());
    if (peer.NumberOfCodecs > 0 && m_pVoiceEngine)
        m_pVoiceEngine->ChangeCodec(peer.Codec[0]);
    m_uiFrameCount = 0;
    m_uiRtpTimestamp = 0;
    m_bIgnoreDataTimeout = true;
}

void CCall::JoinPendingConference()
{
    if (m_pJoinConference != nullptr) {
        m_pJoinConference->AddCall(*this);
        m_pJoinConference = nullptr;
    }
}

// Set-up steps ---------------------------------------------------------------

void CCall::OutgoingSetup()
{
    // The host must hand out the call id first, since SendCallSetup works on a call that already
    // carries it. The answer then arrives in stLocalStarting and goes to OutgoingAcceptance.
    m_tCallStart = Now();
    m_uiCreateTick = Platform::GetTickCount();
    MediaInfo offer {};
    GetMediaInfo(offer);
    int32_t iCallId = -1;
    if (!m_pHost->AllocateServerCallId(*this, iCallId, offer)) {
        SetEndCause(25, kHere, "Unable to start outbound pstn session");
        PostUiMessage(msgCallFailed);
        SetState(stFinal);
        return;
    }
    SetCallId(iCallId);
    SetMessageCallId(1, iCallId);
    m_pHost->Requests().SendCallSetup(*this, offer);
    StartTimer(tmTicker, false);
    StartTimer(tmResponseExpected, false);
    SetState(stLocalStarting);
    AddToUI();
    PostUiMessage(msgConnecting);
}

// Ends in stFinal when the call is refused or cannot be set up, in stRemoteStarting when the
// peer's media is not known yet, and otherwise wherever StartIncomingMedia leaves it.
void CCall::IncomingSetup(const Message& setup)
{
    m_tCallStart = Now();
    m_uiCreateTick = Platform::GetTickCount();
    MediaInfo offer {};
    GetMediaInfo(offer);
    int32_t iCallId = -1;
    const uint32_t uiLine = setup.HasCallIdV1 ? static_cast<uint32_t>(setup.CallIdV1.iCallId) : 0;
    if (!m_pHost->AllocateServerLineCallId(*this, uiLine, iCallId, offer)) {
        m_pHost->Requests().SendCallEnd(*this, true, 25, "StartInboundPSTN failed");
        SetEndCause(25, kHere, "Unable to start inbound pstn session");
        PostUiMessage(msgCallFailed);
        SetState(stFinal);
        return;
    }
    SetCallId(iCallId);
    // The refusal waits until the call id is set. The service is told m_iRefuseCause, but the
    // local record keeps cause 2, and AddToUI still runs for the refused call.
    if (m_iRefuseCause != 0) {
        m_pHost->Requests().SendCallSetupResponse(*this, nullptr, m_iRefuseCause);
        SetEndCause(2, kHere, "Multicalls not allowed");
        SetState(stFinal);
        AddToUI();
        return;
    }
    // Both ports zero means the peer has no media address yet. The call is answered with the full
    // offer and waits in stRemoteStarting until evtAdditionalSessionInfo brings the media to
    // LateMedia. One port is enough to go on: private 7002 with public 0 skips this branch.
    if (setup.HasMediaInfoV2 && setup.MediaInfoV2.tPrivateAddress.iPort == 0
        && setup.MediaInfoV2.tPublicAddress.iPort == 0) {
        SetState(stRemoteStarting);
        GetMediaInfo(offer);
        m_pHost->Requests().SendCallSetupResponse(*this, &offer, 0);
        return;
    }
    TakeCipherKind(setup);
    if (!SetRelayFromMessage(setup, false)) {
        m_pHost->Requests().SendCallEnd(*this, false, 25, "StartInboundPSTN failed");
        SetEndCause(25, kHere, "Unable to connect pstn session");
        SetState(stFinal);
        return;
    }
    uint32_t uiCodec = 0;
    if (!ChooseCodec(MediaInfoFromElement(setup.MediaInfoV2), uiCodec)) {
        // Refused before any answer: nothing this client can play was offered.
        m_pHost->Requests().SendCallSetupResponse(*this, nullptr, 21);
        SetEndCause(21, kHere, "");
        SetState(stFinal);
        return;
    }
    m_uiCodec = uiCodec;
    offer.NumberOfCodecs = 1;
    offer.Codec[0] = uiCodec;
    // From here the setup has been answered, so a later failure has to be reported with
    // SendCallEnd rather than with a refusing setup response.
    m_pHost->Requests().SendCallSetupResponse(*this, &offer, 0);
    if (!OpenChannelOrEnd())
        return;
    StartIncomingMedia();
}

// Last step for an incoming call, whether the media came with the setup or through LateMedia.
// Success leaves the call in stLocalAccepted, not yet ringing; failure sends cause 21 and waits in
// stLocalEnding.
void CCall::StartIncomingMedia()
{
    if (!StartMedia()) {
        m_pHost->Requests().SendCallEnd(*this, false, 21, "");
        SetEndCause(21, kHere, "");
        SetState(stLocalEnding);
        PostUiMessage(msgCallFailed);
    } else {
        SetState(stLocalAccepted);
        // The user has not answered yet, so the microphone stays muted until evtLocalConnect in
        // stLocalRinging opens it. Frames still go out meanwhile.
        EngineCall(&IVoiceEngine::MuteMicrophone, true);
    }
    StopTimer(tmResponseExpected);
}

void CCall::OutgoingAcceptance(const Message& message)
{
    m_uiFrameCount = 0;
    m_uiRtpTimestamp = 0;
    const bool bOutgoing = m_eCallType == ctOutboundRelayed || m_eCallType == ctOutboundRelayedOther;
    // Result 1 on an outgoing call is the sole answer that goes on; a missing result, another code
    // or an incoming call type ends in stFinal with cause 25.
    if (!bOutgoing || !message.HasResultV1 || message.ResultV1.uiResultCode != 1) {
        SetEndCause(25, kHere, "Some mandatory IE's are missing in the message");
        SetState(stFinal);
        StopTimer(tmResponseExpected);
        return;
    }
    const MediaInfo peer = MediaInfoFromElement(message.MediaInfoV2);
    // The peer's first codec is taken as its choice, with 0 standing in when it lists none. It is
    // set before StartMedia: an answer naming 16 starts the engine with 16 in the test table.
    m_uiCodec = peer.NumberOfCodecs > 0 ? peer.Codec[0] : 0;
    TakeCipherKind(message);
    if (!SetRelayFromMessage(message, true)) {
        // Without a media path the call cannot carry audio: end it now.
        m_pHost->Requests().SendCallEnd(*this, false, 25, "StartInboundPSTN failed");
        SetEndCause(25, kHere, "Unable to connect pstn session");
        SetState(stFinal);
        StopTimer(tmResponseExpected);
        return;
    }
    if (!OpenChannelOrEnd())
        return;
    if (!StartMedia()) {
        m_pHost->Requests().SendCallEnd(*this, true, 21, "");
        SetState(stLocalEnding);
        SetEndCause(21, kHere, "");
        PostUiMessage(msgCallFailed);
    } else {
        SetState(stRemoteAccepted);
    }
    StopTimer(tmResponseExpected);
    if (message.HasDestinationV1)
        m_sAcceptedDestination = message.DestinationV1.sNumber;
    PostUiMessage(msgUpdateBanner);
}

// Second half of IncomingSetup for a setup without ports. The setup was answered back then, so no
// response is sent here. m_uiCodec becomes the peer's first codec, or keeps its value if none is
// listed.
void CCall::LateMedia(const Message& message)
{
    TakeCipherKind(message);
    if (!SetRelayFromMessage(message, false)) {
        SetEndCause(25, kHere, "Unable to connect pstn session");
        SetState(stFinal);
        return;
    }
    const MediaInfo peer = MediaInfoFromElement(message.MediaInfoV2);
    if (peer.NumberOfCodecs > 0)
        m_uiCodec = peer.Codec[0];
    if (!OpenChannelOrEnd())
        return;
    StartIncomingMedia();
}

// Keeps a held call sending for kHoldToneMs, then holds the engine once. With the hold at tick
// 10000, a frame at 10499 is sent, the one at 10500 calls Hold and is dropped, and later ones stop
// at m_bHoldApplied. No timer does this, so the engine is held only when a frame arrives.
void CCall::SendHeldFrame(uint8_t* pFrame, uint32_t uiLength)
{
    if (m_bHoldApplied)
        return;
    if (Platform::GetTickCount() - m_uiHoldStartTick < kHoldToneMs) {
        SendMediaFrame(pFrame, uiLength);
        return;
    }
    if (m_pVoiceEngine)
        m_pVoiceEngine->Hold();
    m_bHoldApplied = true;
}

// Takes audio that arrives before the far side has answered. A call in a call group does not play
// it, but the frame still restarts the data timer as a sign of life.
void CCall::ConnectedRemoteData(const TEventData& data)
{
    if (m_pCallGroup == nullptr)
        ReceiveMediaFrame(data.pData, data.uiLength, data.uiSequence);
    else
        RestartTimer(&m_auiTimers[tmDataTimeout]);
}

// The machine ----------------------------------------------------------------

// A call sets up once; after its cleanup it only waits to be deleted.
void CCall::SetUpOnce(int32_t iEvent, const Message* pMessage, void (CCall::*pOutgoing)(),
    void (CCall::*pIncoming)(const Message&))
{
    if (m_bSetUp)
        return;
    if (iEvent == evtLocalStart) {
        // The flag is raised before the set-up runs, so a failed set-up uses up the one chance
        // too. A remote start without a message does not raise it.
        m_bSetUp = true;
        (this->*pOutgoing)();
    } else if (iEvent == evtRemoteStart && pMessage != nullptr) {
        m_bSetUp = true;
        (this->*pIncoming)(*pMessage);
    }
}

// Both machines wait the same way for the end to be confirmed.
void CCall::RunLocalEnding(int32_t iEvent, const Message* pMessage)
{
    // The end cause is never touched here: the step that ended the call records it, and a far end
    // that crosses ours must not overwrite it. A far end still gets its 306 if it asks for one,
    // and counts as the confirmation.
    switch (iEvent) {
    case evtStartSilenceTicker:
        StopTimer(tmTicker);
        break;
    case evtEndOk:
    case evtServerTimeout:
        SetState(stFinal);
        StopTimer(tmResponseExpected);
        break;
    case evtRemoteEnd:
        if (pMessage != nullptr && pMessage->HasResponseRequiredV1)
            m_pHost->Requests().SendCallSignal306(*this);
        SetState(stFinal);
        StopTimer(tmResponseExpected);
        break;
    case evtResponseTimeout:
        SetState(stFinal);
        break;
    default:
        break;
    }
}

// Handles one event of a relayed call: the state at entry picks the outer case, the event the
// inner one, and most unlisted pairs are ignored. An outgoing call runs through stLocalStarting,
// stRemoteAccepted and perhaps stRemoteRinging to stConnected; an incoming one through perhaps
// stRemoteStarting, then stLocalAccepted and stLocalRinging. A local hang-up of a live call waits
// in stLocalEnding, a far end goes straight to stFinal, and cleanup returns to stNull.
void CCall::RunServerCallMachine(int32_t iEvent, const TEventData& data)
{
    if (m_pHost == nullptr)
        return;
    const Message* pMessage = data.pMessage;
    CCallRequests& requests = m_pHost->Requests();
    switch (m_eState) {
    case stNull:
        SetUpOnce(iEvent, pMessage, &CCall::OutgoingSetup, &CCall::IncomingSetup);
        break;

    case stFinal:
        if (iEvent == evtStartSilenceTicker) {
            StopTimer(tmTicker);
        } else if (iEvent == evtCleanup || iEvent == evtLocalEnd) {
            // Hanging up a finished call counts as an early cleanup, so the pending cleanup timer
            // is stopped here as well.
            StopTimer(tmCleanupCall);
            SetState(stNull);
            PostUiMessage(msgCleanup);
        }
        break;

    case stLocalStarting:
        switch (iEvent) {
        case evtStartSilenceTicker:
            PlaySound(0, kSoundTick);
            break;
        case evtResponseTimeout:
            SetEndCause(4, kHere, "");
            SetState(stFinal);
            PostUiMessage(msgCallFailed);
            break;
        case evtRemoteEnd:
            RemoteEnd(pMessage, 24);
            SetState(stFinal);
            PostUiMessage(msgCallFailed);
            StopTimer(tmResponseExpected);
            break;
        case evtLocalEnd:
            LocalEnd();
            SetState(stLocalEnding);
            break;
        case evtAccept:
            if (pMessage != nullptr)
                OutgoingAcceptance(*pMessage);
            break;
        case evtServerTimeout:
            SetEndCause(4, kService, "");
            SetState(stFinal);
            StopTimer(tmResponseExpected);
            break;
        default:
            break;
        }
        break;

    case stRemoteStarting:
        switch (iEvent) {
        case evtAdditionalSessionInfo:
            if (pMessage != nullptr)
                LateMedia(*pMessage);
            break;
        case evtLocalEnd:
            LocalEnd();
            SetState(stLocalEnding);
            break;
        case evtRemoteEnd:
            RemoteEnd(pMessage, 1);
            SetState(stFinal);
            PostUiMessage(msgCallFailed);
            break;
        case evtServerTimeout:
            SetEndCause(4, kService, "");
            SetState(stFinal);
            break;
        default:
            break;
        }
        break;

    case stLocalAccepted:
        switch (iEvent) {
        case evtLocalData:
            SendMediaFrame(data.pData, data.uiLength);
            break;
        case evtRemoteData:
            // The first far frame, not the setup, makes the call ring, because it proves that
            // media flows. Only now is 303 sent, the call presented and the ringback inserted. The
            // frame itself is not played.
            requests.SendCallSignal303(*this);
            AddToUI();
            PostUiMessage(msgPresentInboundCall);
            InsertKernelSound(kSoundRingback, true);
            SetState(stLocalRinging);
            break;
        case evtDataTimeout:
            SetEndCause(27, kHere, "");
            requests.SendCallEnd(*this, false, 27, "");
            PostUiMessage(msgStopRing);
            SetState(stLocalEnding);
            break;
        case evtLocalEnd:
            LocalEnd();
            CloseVoiceChannel();
            SetState(stLocalEnding);
            break;
        case evtRemoteEnd:
            RemoteEnd(pMessage, 1);
            CloseVoiceChannel();
            SetState(stFinal);
            PostUiMessage(msgCallFailed);
            break;
        default:
            break;
        }
        break;

    case stRemoteAccepted:
        switch (iEvent) {
        case evtAdditionalSessionInfo:
            if (pMessage != nullptr)
                MediaUpdate(*pMessage);
            break;
        case evtStartSilenceTicker:
            PlaySound(0, kSoundTick);
            break;
        case evtLocalData:
            SendMediaFrame(data.pData, data.uiLength);
            break;
        case evtRemoteData:
            ConnectedRemoteData(data);
            break;
        case evtRinging:
            SetState(stRemoteRinging);
            EngineCall(&IVoiceEngine::MuteSpeaker, false);
            break;
        case evtRemoteEnd:
            RemoteEnd(pMessage, 24);
            CloseVoiceChannel();
            SetState(stFinal);
            PostUiMessage(msgCallFailed);
            break;
        case evtLocalEnd:
            LocalEnd();
            CloseVoiceChannel();
            SetState(stLocalEnding);
            break;
        case evtRemoteConnect:
            // The state changes first, so the conference and the call group deal with a call that
            // is already connected.
            SetState(stConnected);
            JoinPendingConference();
            EngineCall(&IVoiceEngine::MuteSpeaker, false);
            EngineCall(&IVoiceEngine::SetReceivedAudioProcessing, true);
            if (m_pCallGroup != nullptr)
                m_pCallGroup->OnCallAnswered(GetCallId());
            break;
        case evtServerTimeout:
        case evtDialingTimeout:
            SetEndCause(4, kService, "");
            CloseVoiceChannel();
            SetState(stFinal);
            break;
        default:
            break;
        }
        break;

    case stLocalRinging:
        switch (iEvent) {
        case evtLocalData:
            SendMediaFrame(data.pData, data.uiLength);
            break;
        case evtRemoteData:
            RestartTimer(&m_auiTimers[tmDataTimeout]);
            break;
        case evtRemoteEnd:
            PostUiMessage(msgStopRing);
            if (pMessage != nullptr && pMessage->HasResponseRequiredV1)
                requests.SendCallSignal306(*this);
            if (pMessage != nullptr && pMessage->HasEndCauseV1) {
                const int32_t iCause = pMessage->EndCauseV1.uiEndCause;
                // Cause 1 before the answer becomes 3 and keeps the far text; another cause keeps
                // its number but loses its text. So 1 with "gone" gives 3 with "gone", and 6 with
                // "busy" gives 6 with no text.
                if (iCause == 1)
                    SetEndCause(3, kService, pMessage->EndCauseV1.sText);
                else
                    SetEndCause(iCause, kService, "");
            } else {
                SetEndCause(3, kService, "");
            }
            if (m_pVoiceEngine)
                m_pVoiceEngine->StopInsertedSound();
            SetState(stFinal);
            PostUiMessage(msgCallFailed);
            break;
        case evtLocalEnd:
            // Turning down a ringing call is sent as 24 instead of 1. The member itself is changed
            // because LocalEnd reads it for both the record and the message.
            if (m_uiLocalEndReason == 1)
                m_uiLocalEndReason = 24;
            LocalEnd();
            PostUiMessage(msgStopRing);
            if (m_pVoiceEngine)
                m_pVoiceEngine->StopInsertedSound();
            SetState(stLocalEnding);
            break;
        case evtLocalConnect:
            requests.SendCallSignal304(*this);
            SetState(stConnected);
            EngineCall(&IVoiceEngine::MuteSpeaker, false);
            EngineCall(&IVoiceEngine::MuteMicrophone, false);
            EngineCall(&IVoiceEngine::SetReceivedAudioProcessing, true);
            if (m_pCallGroup != nullptr)
                m_pCallGroup->OnCallAnswered(GetCallId());
            PostUiMessage(msgStopRing);
            if (m_pVoiceEngine)
                m_pVoiceEngine->StopInsertedSound();
            break;
        case evtDataTimeout:
            SetEndCause(27, kHere, "");
            requests.SendCallEnd(*this, true, 27, "");
            if (m_pVoiceEngine)
                m_pVoiceEngine->StopInsertedSound();
            PostUiMessage(msgStopRing);
            SetState(stLocalEnding);
            break;
        case evtServerTimeout:
            if (m_pVoiceEngine)
                m_pVoiceEngine->StopInsertedSound();
            PostUiMessage(msgStopRing);
            SetEndCause(4, kService, "");
            SetState(stFinal);
            break;
        default:
            break;
        }
        break;

    case stRemoteRinging:
        switch (iEvent) {
        case evtAdditionalSessionInfo:
            if (pMessage != nullptr)
                MediaUpdate(*pMessage);
            break;
        case evtStartSilenceTicker:
            StopTimer(tmTicker);
            break;
        case evtLocalData:
            SendMediaFrame(data.pData, data.uiLength);
            break;
        case evtRemoteData:
            ConnectedRemoteData(data);
            break;
        case evtRemoteEnd:
            RemoteEnd(pMessage, 24);
            CloseVoiceChannel();
            SetState(stFinal);
            PostUiMessage(msgCallFailed);
            PostUiMessage(msgStopRingback);
            break;
        case evtLocalEnd:
            // The message and the record differ here, which LocalEnd cannot do: giving up while
            // the far side rings sends cause 1 but records 3.
            requests.SendCallEnd(*this, true, static_cast<int32_t>(m_uiLocalEndReason), "");
            SetEndCause(m_uiLocalEndReason == 1 ? 3 : static_cast<int32_t>(m_uiLocalEndReason), kHere, "");
            CloseVoiceChannel();
            SetState(stLocalEnding);
            PostUiMessage(msgStopRingback);
            break;
        case evtRemoteConnect:
            SetState(stConnected);
            JoinPendingConference();
            EngineCall(&IVoiceEngine::SetReceivedAudioProcessing, true);
            if (m_pCallGroup != nullptr) {
                m_pCallGroup->OnCallAnswered(GetCallId());
                PostUiMessage(msgStopRingback);
            }
            break;
        case evtDataTimeout:
            CloseVoiceChannel();
            SetEndCause(27, kHere, "");
            requests.SendCallEnd(*this, true, 27, "");
            SetState(stLocalEnding);
            PostUiMessage(msgStopRingback);
            break;
        case evtServerTimeout:
            SetEndCause(4, kService, "");
            CloseVoiceChannel();
            SetState(stFinal);
            PostUiMessage(msgStopRingback);
            break;
        case evtNoAnswer:
            SetEndCause(3, kHere, "");
            requests.SendCallEnd(*this, true, 3, "");
            CloseVoiceChannel();
            SetState(stLocalEnding);
            PostUiMessage(msgStopRingback);
            break;
        default:
            // Events without a case do something in this state: evtLocalConnect, for one, posts
            // msgStopRingback and leaves the state alone.
            PostUiMessage(msgStopRingback);
            break;
        }
        break;

    case stConnected:
    case stLocalHeld: {
        // Read once at the start, because SetState in the cases below changes m_eState.
        const bool bHeld = m_eState == stLocalHeld;
        switch (iEvent) {
        case evtStartSilenceTicker:
            if (!bHeld)
                StopTimer(tmTicker);
            break;
        case evtLocalData:
            if (bHeld)
                SendHeldFrame(data.pData, data.uiLength);
            else
                SendMediaFrame(data.pData, data.uiLength);
            break;
        case evtRemoteData:
            if (bHeld)
                RestartTimer(&m_auiTimers[tmDataTimeout]);
            else
                ReceiveMediaFrame(data.pData, data.uiLength, data.uiSequence);
            break;
        case evtLocalEnd:
            StopMedia();
            SetEndCause(static_cast<int32_t>(m_uiLocalEndReason), kHere, "");
            StopTimer(tmDataTimeout);
            requests.SendCallEnd(*this, true, static_cast<int32_t>(m_uiLocalEndReason), "");
            CloseVoiceChannel();
            SetState(stLocalEnding);
            break;
        case evtDataTimeout:
            if (!bHeld)
                StopMedia();
            SetEndCause(27, kHere, "");
            requests.SendCallEnd(*this, true, 27, "");
            CloseVoiceChannel();
            SetState(stLocalEnding);
            break;
        case evtRemoteEnd:
            StopMedia();
            // Asked before the state becomes stFinal, while this call can still be the connected
            // one. A held call plays the sound in any case.
            if (bHeld || m_pHost->FindConnectedCall() == GetCallId())
                PlaySound(1, sndCallEnded);
            RemoteEnd(pMessage, 1);
            CloseVoiceChannel();
            SetState(stFinal);
            break;
        case evtDuration:
            PostUiMessage(msgUpdateCall);
            if (!m_pHost->IsLoggedOn()) {
                SetEndCause(22, kHere, "");
                SetState(stFinal);
            }
            break;
        case evtServerTimeout:
            SetEndCause(4, kService, "");
            if (!bHeld)
                StopMedia();
            CloseVoiceChannel();
            SetState(stFinal);
            break;
        case evtLocalHold:
            if (bHeld)
                break;
            if (m_pConference != nullptr)
                m_pConference->RemoveCall(*this);
            SetState(stLocalHeld);
            PlaySound(3, kSoundHold);
            InsertKernelSound(kSoundHold, false);
            m_uiHoldStartTick = Platform::GetTickCount();
            break;
        case evtLocalResume:
            if (!bHeld)
                break;
            SetState(stConnected);
            // Without this reset the next hold would drop its frames at once and never hold the
            // engine.
            m_bHoldApplied = false;
            if (m_pVoiceEngine)
                m_pVoiceEngine->Resume();
            PlaySound(3, kSoundResume);
            InsertKernelSound(kSoundResume, false);
            break;
        default:
            break;
        }
        break;
    }

    case stLocalEnding:
        RunLocalEnding(iEvent, pMessage);
        break;

    default:
        // RemoteHeld and LocalAndRemoteHeld take no event of a relayed call.
        break;
    }
}

void CCall::InitMissedCallRecord(const std::string& sNumber, const TDateTime& tWhen)
{
    // Sets the fields directly instead of running the machine, so no event or timer is involved.
    // Cause 3 at location 2 matches what stLocalRinging records when the far side hangs up first.
    m_sNumber = sNumber;
    m_eOtherPartyType = 2;
    m_iEndCause = 3;
    std::tm local {};
    // std::tm counts years from 1900 and months from 0, so May 2009 becomes 109 and 4.
    local.tm_year = tWhen.tDate.uiYear - 1900;
    local.tm_mon = tWhen.tDate.uiMonth - 1;
    local.tm_mday = tWhen.tDate.uiDay;
    local.tm_hour = tWhen.tTime.uiHour;
    local.tm_min = tWhen.tTime.uiMinute;
    local.tm_sec = tWhen.tTime.uiSecond;
    // -1 lets mktime work out daylight saving for that date; a fixed 0 would shift summer calls by
    // an hour where it applies.
    local.tm_isdst = -1;
    m_tCallStart = std::mktime(&local);
    m_iEndLocation = 2;
    m_eCallType = ctInboundRelayed;
    m_sEndCauseString = FormatTranslatedString(IDS_MISSED_CALL, sNumber);
}

} // namespace Zeq::Ng
