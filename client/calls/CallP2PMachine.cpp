// The machine of direct calls between two clients (types 3 and 4): the
// signaling goes through the service, the media straight to the peer or
// through the service's P2P proxy.
#include <memory>

#include "client/calls/Call.h"
#include "client/calls/CallGroup.h"
#include "client/calls/CallRequests.h"
#include "client/calls/MediaInfoElement.h"
#include "platform/TickSource.h"

namespace Zeq::Ng {

namespace {

using Message = CVoipSignalingMessageV2;

// Runs a direct call from set-up to clean-up: RunP2PCallMachine takes each event and picks the
// handling by m_eState, passing set-up states to RunP2PSetUp and connected or held ones to
// RunP2PConnectedOrHeld. The handlers talk to the P2P engine and send signaling through m_pHost,
// record why a call ended with SetEndCause, and move on with SetState. An outgoing call sends its
// offer, takes the peer's answer in P2PAnswer and waits for ringing and connect; an incoming one
// chooses a codec and answers. A forwarded call can spread into a group of calls, and a call
// without a direct path is set up again through the proxy.
constexpr int32_t kHere = 4;
constexpr int32_t kPeer = 5;
constexpr uint32_t kProbeArgument = 5000;
constexpr int32_t kNoGiveUp = -1;
constexpr uint32_t kSoundTick = 718;
constexpr uint32_t kSoundHold = 835;
constexpr uint32_t kSoundResume = 834;
// Sent by FallBackToProxy when the caller gives up the direct path. The called side knows it in
// stLocalAccepted and keeps that attempt out of the history, because a second set-up follows.
constexpr int32_t kCauseNoDirectPath = 32;
constexpr const char* kOldPeerText
    = "The other peer is probably using an old version that does not support encrypted P2P messaging.";

} // namespace

// Shorthands ------------------------------------------------------------------

void CCall::TakeDirectCipher()
{
    if (MediaCipher() != nullptr) {
        SetMediaCipherKind(3);
    } else {
        // Said every time: a call without encryption never runs silently.
        m_eMediaCipherKind = 0;
        AnnounceMediaCipher();
    }
}

// The result points into the caller's uiValue, so that variable must live as long as the pointer
// is used. nullptr means no proxy: either this call does not use one or the message names none.
const uint32_t* CCall::ProxyId(const Message& message, uint32_t& uiValue) const
{
    if (!m_bUseP2PProxy || !message.HasUseP2PProxyV1)
        return nullptr;
    uiValue = message.UseP2PProxyV1.uiValue;
    return &uiValue;
}

void CCall::PeerEnd(const Message* pMessage, int32_t iDefaultCause)
{
    // The acknowledgement goes out only when the peer asked for one. A null message is allowed and
    // leads to the default cause, as when an end event arrives without its signaling message.
    if (pMessage != nullptr && pMessage->HasResponseRequiredV1)
        m_pHost->Requests().SendCallSignal306(*this);
    if (pMessage != nullptr && pMessage->HasEndCauseV1)
        SetEndCause(pMessage->EndCauseV1.uiEndCause, kPeer, pMessage->EndCauseV1.sText);
    else
        SetEndCause(iDefaultCause, kPeer, "");
}

// A plain hang-up (cause 1) of a ringing call is stored as iForCause1.
void CCall::RingingPeerEnd(const Message* pMessage, int32_t iForCause1)
{
    if (pMessage != nullptr && pMessage->HasResponseRequiredV1)
        m_pHost->Requests().SendCallSignal306(*this);
    // Cause 1 and a missing cause are treated alike and lose their text. With iForCause1 = 3, an
    // end with cause 1 is stored as 3, while an end with cause 24 stays 24 and keeps the peer's
    // text.
    if (pMessage != nullptr && pMessage->HasEndCauseV1 && pMessage->EndCauseV1.uiEndCause != 1)
        SetEndCause(pMessage->EndCauseV1.uiEndCause, kPeer, pMessage->EndCauseV1.sText);
    else
        SetEndCause(iForCause1, kPeer, "");
}

// On failure the peer has been told and the state is already stLocalEnding when false comes back,
// so a caller must set stConnected only after true.
bool CCall::StartDirectMedia()
{
    if (StartMedia())
        return true;
    SetEndCause(21, kHere, "");
    m_pHost->Requests().SendCallEnd(*this, true, 21, "");
    SetState(stLocalEnding);
    PostUiMessage(msgCallFailed);
    return false;
}

// Set-up --------------------------------------------------------------------

void CCall::SendP2PSetup(const MediaInfo& offer)
{
    m_pHost->Requests().SendCallSetup(*this, offer);
    // The offer is kept because FallBackToProxy sends the same one again.
    m_tLocalMedia = offer;
    StartTimer(tmResponseExpected, false);
    // This timer guards the direct path and leads to FallBackToProxy, so it has no use for a call
    // that already goes through the proxy.
    if (!m_bUseP2PProxy)
        StartTimer(tmP2PConnectionTimeout, false);
}

void CCall::OutgoingP2PStart()
{
    m_tCallStart = Now();
    m_uiCreateTick = Platform::GetTickCount();
    MediaInfo offer {};
    GetMediaInfo(offer);
    int32_t iCallId = -1;
    // The engine's result decides how far the start gets: 0 has an offer ready to send, 2 has an
    // id but still lacks the public address, 9 has no id to give, and the rest are failures whose
    // id must go back to the engine.
    switch (m_pHost->OfferP2PCall(*this, iCallId, offer, kProbeArgument, kNoGiveUp)) {
    case 0:
        SetCallId(iCallId);
        SetMessageCallId(1, iCallId);
        SendP2PSetup(offer);
        SetState(stLocalStarting);
        AddToUI();
        break;
    case 2:
        // The set-up waits for the public address.
        SetCallId(iCallId);
        SetMessageCallId(1, iCallId);
        // The state changes before the address is known, because evtPublicAddressOk is handled in
        // stLocalStarting, and that is where the waiting set-up is sent.
        SetState(stLocalStarting);
        AddToUI();
        break;
    case 9:
        SetEndCause(25, kHere, "No free call id's available");
        PostUiMessage(msgCallFailed);
        SetCallId(-1);
        break;
    default:
        m_pHost->ReleaseCallId(iCallId);
        SetEndCause(25, kHere, "Unable to start outbound P2P session");
        PostUiMessage(msgCallFailed);
        SetCallId(-1);
        break;
    }
}

void CCall::IncomingP2PStart(const Message& setup)
{
    m_tCallStart = Now();
    m_uiCreateTick = Platform::GetTickCount();
    // A refusal comes before AcceptP2PCall, so no engine call id is taken. The call still goes to
    // the UI, unlike one refused for its codecs below.
    if (m_iRefuseCause != 0) {
        SetEndCause(m_iRefuseCause, kHere, "Multicalls not allowed");
        m_pHost->Requests().SendCallSetupResponse(*this, nullptr, m_iRefuseCause);
        SetState(stFinal);
        AddToUI();
        return;
    }
    MediaInfo peer = MediaInfoFromElement(setup.MediaInfoV2);
    uint32_t uiCodec = 0;
    if (!ChooseCodec(peer, uiCodec)) {
        // Nothing this client can play was offered: refused before any answer.
        SetEndCause(21, kHere, "");
        m_pHost->Requests().SendCallSetupResponse(*this, nullptr, 21);
        SetState(stFinal);
        return;
    }
    m_uiCodec = uiCodec;
    // The peer's list shrinks to the chosen codec before the engine sees it. If three codecs were
    // offered and the second one was chosen, the engine gets a list of one, and the answer below
    // names the same codec.
    peer.NumberOfCodecs = 1;
    peer.Codec[0] = uiCodec;
    const uint32_t auiIdentity[2] = {static_cast<uint32_t>(m_tClientIdentifier.iFirstPart),
        static_cast<uint32_t>(m_tClientIdentifier.iSecondPart)};
    uint32_t uiProxy = 0;
    const uint32_t* puiProxy = ProxyId(setup, uiProxy);
    // A set-up without a source element is treated as coming from a peer of kind 1.
    const uint32_t uiPeerKind = setup.HasSourceV3 ? setup.SourceV3.uiKind : 1;
    int32_t iCallId = -1;
    MediaInfo own {};
    const int32_t iResult = m_pHost->AcceptP2PCall(*this, peer, auiIdentity, m_iPeerCallId, iCallId, own,
        uiPeerKind, puiProxy, kProbeArgument, kNoGiveUp);
    // An id the engine handed out stays with the call, so that its end
    // gives it back.
    SetCallId(iCallId);
    switch (iResult) {
    case 0:
        own.NumberOfCodecs = 1;
        own.Codec[0] = m_uiCodec;
        // The cipher is set before the answer is sent, so a failure here can still refuse the call
        // with cause 25 instead of following an acceptance.
        if (!m_pHost->SetMediaCipher(iCallId, MediaCipher())) {
            SetEndCause(25, kHere, "Unable to connect inbound P2P session (1)");
            m_pHost->Requests().SendCallSetupResponse(*this, &own, 25);
            SetState(stFinal);
            break;
        }
        TakeDirectCipher();
        m_pHost->Requests().SendCallSetupResponse(*this, &own, 0);
        // The first ringing or test message stops this timer in stLocalAccepted, and so do the
        // events that end the call there.
        StartTimer(tmHangingCall, false);
        SetState(stLocalAccepted);
        break;
    case 2:
        // Nothing has been answered yet. evtPublicAddressOk finds the call in this state and lets
        // AnswerPublicAddress send the response; a failed or timed-out lookup ends the call with
        // cause 4.
        SetState(stRemoteStarting);
        break;
    default:
        m_pHost->Requests().SendCallEnd(*this, true, 25, "Unable to start inbound P2P session");
        SetEndCause(25, kHere, "Unable to connect inbound P2P session (2)");
        PostUiMessage(msgCallFailed);
        SetState(stFinal);
        break;
    }
}

// The record is taken by value because it is edited into the answer. Its single codec is the one
// IncomingP2PStart stored in m_uiCodec, so this must run after that choice.
void CCall::AnswerPublicAddress(MediaInfo record)
{
    record.NumberOfCodecs = 1;
    record.Codec[0] = m_uiCodec;
    m_pHost->Requests().SendCallSetupResponse(*this, &record, 0);
    if (!m_pHost->SetMediaCipher(GetCallId(), MediaCipher())) {
        SetEndCause(25, kHere, "Unable to connect inbound P2P session");
        SetState(stFinal);
        return;
    }
    TakeDirectCipher();
    SetState(stLocalAccepted);
}

void CCall::P2PAnswer(const Message& message)
{
    const MediaInfo peer = MediaInfoFromElement(message.MediaInfoV2);
    // 0 marks a codec that is still open. evtRemoteConnect in stRemoteRinging then tries the list
    // that comes with the connect message.
    m_uiCodec = peer.NumberOfCodecs > 0 ? peer.Codec[0] : 0;
    StopTimer(tmResponseExpected);
    if (m_eOtherPartyType == 0 && message.HasSourceV3)
        m_eOtherPartyType = message.SourceV3.uiKind;
    // The peer's answer settles the use of the proxy, even against what the set-up asked for. This
    // must come before ProxyId, which returns nullptr while the flag is off.
    m_bUseP2PProxy = message.HasUseP2PProxyV1;
    uint32_t uiProxy = 0;
    const uint32_t* puiProxy = ProxyId(message, uiProxy);
    // The engine is told kind 3 unless a session key was imported, which makes it 1.
    uint32_t uiPeerKind = 3;
    // The party type is tested before the key, so a key sent by a peer of type 3 is ignored and
    // the call goes on without encryption.
    if (m_eOtherPartyType == 3) {
        // A peer that does not encrypt its media.
        m_pCryptoSession.reset();
        m_bEncryptMedia = false;
    } else if (message.HasCryptoKeyV1) {
        const std::vector<uint8_t>& key = message.CryptoKeyV1.tKey.aBytes;
        // Without a session the short circuit skips the import, and both cases end the call with
        // cause 26. An answer that carries a key never falls back to unencrypted media.
        if (!m_pCryptoSession
            || !m_pCryptoSession->ImportSessionKey(key.data(), static_cast<uint32_t>(key.size()))) {
            SetEndCause(26, kHere, "");
            SetState(stFinal);
            return;
        }
        uiPeerKind = 1;
    } else {
        // A peer that should encrypt but sent no key is refused: it is told why, and the user gets
        // a text that explains the likely reason.
        m_pHost->Requests().SendCallEnd(*this, true, 0, "Missing encryption key");
        SetEndCause(26, kHere, "");
        SetState(stFinal);
        PostUiText(msgDisplayText, kOldPeerText);
        return;
    }
    if (!m_pHost->SetPeerMedia(GetCallId(), peer, MediaCipher(), uiPeerKind, puiProxy)) {
        // Without a media path the call cannot carry audio: end it now.
        m_pHost->Requests().SendCallEnd(*this, false, 25, "Unable to connect outbound P2P session");
        SetEndCause(25, kHere, "Unable to connect outbound P2P session");
        SetState(stFinal);
        return;
    }
    // The cipher is announced only after the engine has accepted it together with the peer's
    // media, so a call that fails above does not report one.
    TakeDirectCipher();
    SetState(stRemoteAccepted);
}

// Forwarding -----------------------------------------------------------------

bool CCall::SwitchForwardedToRelay(CCallGroup& group)
{
    m_bOverruleForwarding = true;
    MediaInfo media {};
    if (!m_pHost->SwitchToRelay(GetCallId(), media)) {
        SetEndCause(25, kHere, "Unable to convert outbound P2P session to PSTN");
        return false;
    }
    // From now on the UI shows the call as the group's line.
    PostUiMessage(msgRemoveCallFromUI);
    // The id joins the group between the two UI messages, so the old line is removed before the
    // call is added as a member.
    group.AddCallId(GetCallId());
    PostUiMessage(msgAddCallToUI);
    // From here on a failure leaves the id in the group. Forwarded therefore still hands the group
    // to the kernel, although this returns false.
    if (!AcquireCallKeys()) {
        SetEndCause(26, kHere, "Failed to start encryption");
        SetState(stFinal);
        return false;
    }
    if (!m_pHost->ImportKernelSessionKey(*m_pCryptoSession))
        SetEndCause(26, kHere, "Failed to set the session key");
    // The direction survives the change of type: an inbound direct call becomes inbound relayed,
    // and otherwise the call becomes outbound relayed.
    m_eCallType = m_eCallType == ctInboundP2P ? ctInboundRelayed : ctOutboundRelayed;
    // No media cipher until the service's answer names one.
    m_eMediaCipherKind = 0;
    AnnounceMediaCipher();
    MediaInfo offer {};
    GetMediaInfo(offer);
    m_pHost->Requests().SendCallMediaInfo(*this, offer);
    return true;
}

void CCall::StartForwardLeg(CCallGroup& group, const std::string& sDestination, bool bUseP2PProxy)
{
    // The new leg takes over this call's window, audio devices, mixer setting and balance, and
    // shares its host and timers, so it reports to the same place as the call it stands in for.
    TCallInfo info;
    info.hOwnerWnd = m_hOwnerWnd;
    info.uiUiMessage = m_uiUiMessage;
    info.uiP2PFlag = m_uiP2PFlag;
    info.sSpeaker = m_sSpeaker;
    info.sMicrophone = m_sMicrophone;
    info.bWaveOutMixer = m_bWaveOutMixer;
    info.i64Balance = m_i64Balance;
    auto pLeg = std::make_unique<CCall>(*m_pHost, info, m_timers);
    pLeg->m_bOverruleForwarding = true;
    int32_t iCallId = -1;
    // When the start fails, the leg is destroyed on return. It has not joined the group yet, so no
    // id of a call that never ran stays behind.
    if (!pLeg->StartOutboundP2PCall(sDestination, m_iSourceValue, bUseP2PProxy, &iCallId, m_sCallerId,
            m_pConference, m_eOtherPartyType, m_bDestinationIsContact))
        return;
    // Adoption comes last because the move empties pLeg; the group link must be set while the
    // pointer still holds the call.
    group.AddCallId(iCallId);
    pLeg->m_pCallGroup = &group;
    m_pHost->AdoptCall(std::move(pLeg));
}

void CCall::Forwarded(const Message& message)
{
    // The local pointer owns the group until AddCallGroup takes it, while m_pCallGroup only refers
    // to it. Both ways out of this method must therefore go through keepOrDrop.
    auto pGroup = std::make_unique<CCallGroup>(*m_pHost, m_sName);
    m_pCallGroup = pGroup.get();
    // The kernel's list takes a group with calls; one without is dropped.
    auto keepOrDrop = [this, &pGroup] {
        // An empty group is destroyed when this method returns, so the member pointer is cleared
        // first; otherwise it would point to freed memory.
        if (pGroup->GetMemberCallIds().empty())
            m_pCallGroup = nullptr;
        else
            m_pHost->AddCallGroup(pGroup.release());
    };
    const bool bInfo = message.HasStartForwardInfoV1;
    const auto& info = message.StartForwardInfoV1;
    // The first flag keeps this call alive as a relayed member of the group. Without it, or
    // without any forward information, this call ends with cause 25 and only new legs can carry
    // on.
    if (bInfo && info.bFirstFlag) {
        if (!SwitchForwardedToRelay(*pGroup)) {
            keepOrDrop();
            return;
        }
    } else {
        SetEndCause(25, kPeer, "");
        SetState(stFinal);
        PostUiMessage(msgRemoveCallFromUI);
    }
    // The second flag rings the original name again as a direct leg. With the first flag off, the
    // second on and the numbers "a" and "", legs start for m_sName and "a", so the group holds at
    // most two ids.
    if (bInfo && info.bSecondFlag)
        StartForwardLeg(*pGroup, m_sName, m_bUseP2PProxy);
    if (bInfo) {
        for (const std::string& sTarget : info.aNumbers) {
            if (!sTarget.empty())
                StartForwardLeg(*pGroup, sTarget, false);
        }
    }
    keepOrDrop();
}

void CCall::FallBackToProxy()
{
    // The old attempt is ended under cause 32 before the new set-up goes out, so the called side
    // can tell a retry from a hang-up.
    m_pHost->Requests().SendCallEnd(*this, false, kCauseNoDirectPath, "P2P communication is not possible");
    SetState(stNull);
    m_bUseP2PProxy = true;
    m_pHost->Requests().SendCallSetup(*this, m_tLocalMedia);
    // Only the wait for a response starts again. The direct-path timer is left out, as in
    // SendP2PSetup for a call that uses the proxy.
    StartTimer(tmResponseExpected, false);
    SetState(stLocalStarting);
}

// The machine -----------------------------------------------------------------

// Null to the first answer.
void CCall::RunP2PSetUp(int32_t iEvent, const TEventData& data)
{
    const Message* pMessage = data.pMessage;
    CCallRequests& requests = m_pHost->Requests();
    switch (m_eState) {
    case stNull:
        // Both start handlers are passed along, and the event decides between an outgoing and an
        // incoming start.
        SetUpOnce(iEvent, pMessage, &CCall::OutgoingP2PStart, &CCall::IncomingP2PStart);
        break;

    case stLocalStarting:
    case stRemoteStarting: {
        // The two starting states share their cases, but only the caller waits for an answer.
        // Accept, forward, remote end and response timeout therefore do nothing in
        // stRemoteStarting.
        const bool bOutgoing = m_eState == stLocalStarting;
        switch (iEvent) {
        case evtLocalEnd:
            SetEndCause(static_cast<int32_t>(m_uiLocalEndReason), kHere, "");
            SetState(stFinal);
            break;
        case evtPublicAddressFail:
        case evtPublicAddressTimeout:
            SetEndCause(4, kHere,
                bOutgoing ? "Public address could not be retrieved" : "Unable to get public address");
            SetState(stFinal);
            break;
        case evtPublicAddressOk:
            if (data.pAddress == nullptr)
                break;
            if (bOutgoing) {
                // The record becomes the offer.
                MediaInfo offer = *data.pAddress;
                GetMediaInfo(offer);
                SendP2PSetup(offer);
            } else {
                AnswerPublicAddress(*data.pAddress);
            }
            break;
        case evtStartSilenceTicker:
            if (bOutgoing)
                PlaySound(0, kSoundTick);
            break;
        case evtResponseTimeout:
            if (bOutgoing) {
                SetEndCause(4, kHere, "");
                SetState(stFinal);
            }
            break;
        case evtAccept:
            if (bOutgoing && pMessage != nullptr)
                P2PAnswer(*pMessage);
            break;
        case evtForwarded:
            if (bOutgoing && pMessage != nullptr)
                Forwarded(*pMessage);
            break;
        case evtRemoteEnd:
            if (bOutgoing) {
                PeerEnd(pMessage, 0);
                SetState(stFinal);
            }
            break;
        default:
            break;
        }
        break;
    }

    case stLocalAccepted:
        switch (iEvent) {
        case evtStartSilenceTicker:
            PlaySound(0, kSoundTick);
            break;
        case evtRinging:
        case evtTestMessage:
            // Either message shows that the peer is still there, so the timer stops even when the
            // call does not ring yet. For a peer of a type other than 3, evtRinging ends here and
            // the later evtTestMessage presents the call; for type 3, evtRinging presents it.
            StopTimer(tmHangingCall);
            // A peer that sends no test message rings on its ringing signal.
            if (iEvent == evtRinging && m_eOtherPartyType != 3)
                break;
            requests.SendCallSignal303(*this);
            AddToUI();
            SetState(stLocalRinging);
            PostUiMessage(msgPresentInboundCall);
            break;
        case evtRemoteEnd:
            StopTimer(tmHangingCall);
            // This test comes before PeerEnd and the final state, so that the flag is already set
            // when the call is closed.
            if (pMessage != nullptr && pMessage->HasEndCauseV1
                && pMessage->EndCauseV1.uiEndCause == kCauseNoDirectPath)
                m_bNoHistory = true; // the caller tries again through the proxy
            PeerEnd(pMessage, 1);
            SetState(stFinal);
            PostUiMessage(msgCallFailed);
            break;
        case evtLocalEnd:
            StopTimer(tmHangingCall);
            LocalEnd();
            SetState(stLocalEnding);
            break;
        case evtServerTimeout:
            StopTimer(tmHangingCall);
            SetEndCause(4, kPeer, "");
            SetState(stFinal);
            break;
        case evtDataTimeout:
            StopTimer(tmHangingCall);
            SetEndCause(27, kHere, "");
            requests.SendCallEnd(*this, true, 27, "");
            SetState(stFinal);
            break;
        default:
            break;
        }
        break;

    case stRemoteAccepted:
        switch (iEvent) {
        case evtStartSilenceTicker:
            PlaySound(0, kSoundTick);
            break;
        case evtTestMessage:
            // A test message from the peer proves that the media path works, so falling back to
            // the proxy is no longer needed. Received media does the same below.
            StopTimer(tmP2PConnectionTimeout);
            break;
        case evtLocalData:
            SendMediaFrame(data.pData, data.uiLength);
            break;
        case evtRemoteData:
            StopTimer(tmP2PConnectionTimeout);
            ReceiveMediaFrame(data.pData, data.uiLength, data.uiSequence);
            break;
        // The path timer may still be running after this change, which is why stRemoteRinging has
        // its own empty case for it.
        case evtRinging:
            SetState(stRemoteRinging);
            break;
        case evtRemoteEnd:
            PeerEnd(pMessage, 24);
            SetState(stFinal);
            PostUiMessage(msgCallFailed);
            break;
        case evtLocalEnd:
            LocalEnd();
            SetState(stLocalEnding);
            break;
        case evtRemoteConnect:
            SetState(stConnected);
            // Telling the group ends its other calls, so it happens only once this call is
            // connected.
            if (m_pCallGroup != nullptr)
                m_pCallGroup->OnCallAnswered(GetCallId());
            JoinPendingConference();
            break;
        case evtServerTimeout:
        case evtDialingTimeout:
            SetEndCause(4, kPeer, "");
            SetState(stFinal);
            break;
        case evtP2PConnectionTimeout:
            FallBackToProxy();
            break;
        default:
            break;
        }
        break;

    default:
        break;
    }
}

// Connected and the held states.
void CCall::RunP2PConnectedOrHeld(int32_t iEvent, const TEventData& data)
{
    CCallRequests& requests = m_pHost->Requests();
    // Taken on entry and not updated. After a SetState below it still tells what the state was
    // when the event came, while m_eState gives the new one.
    const bool bConnected = m_eState == stConnected;
    switch (iEvent) {
    case evtStartSilenceTicker:
        if (bConnected)
            StopTimer(tmTicker);
        break;
    case evtTestMessage:
        // Each test message starts the silence limit anew; when none arrives in time,
        // evtDataTimeout ends the call with cause 27.
        RestartTimer(&m_auiTimers[tmDataTimeout]);
        break;
    case evtLocalData:
        if (bConnected)
            SendMediaFrame(data.pData, data.uiLength);
        break;
    case evtRemoteData:
        // Media from a peer that held the call counts as its resume. The next test reads m_eState
        // and not bConnected, so the frame that caused the change is played too.
        if (m_eState == stRemoteHeld)
            SetState(stConnected);
        if (m_eState == stConnected)
            ReceiveMediaFrame(data.pData, data.uiLength, data.uiSequence);
        break;
    case evtLocalEnd:
        StopMedia();
        SetEndCause(static_cast<int32_t>(m_uiLocalEndReason), kHere, "");
        StopTimer(tmDataTimeout);
        requests.SendCallEnd(*this, true, static_cast<int32_t>(m_uiLocalEndReason), "");
        SetState(stLocalEnding);
        break;
    case evtDataTimeout:
        SetEndCause(27, kHere, "");
        requests.SendCallEnd(*this, true, 27, "");
        SetState(stLocalEnding);
        break;
    case evtRemoteEnd:
        StopMedia();
        // FindConnectedCall gives the lowest connected id, so this must run before the state
        // changes. With calls 3 and 5 connected, the end of 5 finds 3 and stays silent, while the
        // end of 3 plays the sound. A held call plays it in either case.
        if (!bConnected || m_pHost->FindConnectedCall() == GetCallId())
            PlaySound(1, sndCallEnded);
        PeerEnd(data.pMessage, 1);
        SetState(stFinal);
        break;
    case evtDuration:
        PostUiMessage(msgUpdateCall);
        // The kernel closes the port the media runs on when the log-on ends.
        if (!m_pHost->IsLoggedOn()) {
            SetEndCause(22, kHere, "");
            SetState(stFinal);
        }
        break;
    case evtServerTimeout:
        SetEndCause(4, kPeer, "");
        SetState(stFinal);
        break;
    case evtLocalHold:
        // A second local hold is ignored. Without this test, a call in stLocalHeld would be taken
        // for one held by both sides.
        if (m_eState != stConnected && m_eState != stRemoteHeld)
            break;
        if (m_pConference != nullptr)
            m_pConference->RemoveCall(*this);
        // A connected call becomes held here; one that the peer already holds becomes held by
        // both. Only the first needs the keep-alive started, since the remote hold started it for
        // the other.
        SetState(bConnected ? stLocalHeld : stLocalAndRemoteHeld);
        if (bConnected)
            m_pHost->StartKeepAlive(GetCallId());
        requests.SendCallSignal307(*this);
        PlaySound(3, kSoundHold);
        if (m_pVoiceEngine)
            m_pVoiceEngine->Hold();
        break;
    case evtRemoteHold:
        if (bConnected) {
            SetState(stRemoteHeld);
            m_pHost->StartKeepAlive(GetCallId());
            PlaySound(3, kSoundHold);
        } else if (m_eState == stLocalHeld) {
            SetState(stLocalAndRemoteHeld);
        }
        break;
    case evtLocalResume:
        if (m_eState != stLocalHeld && m_eState != stLocalAndRemoteHeld)
            break;
        // Only the local half of the hold is lifted. From stLocalHeld the call is connected again;
        // from stLocalAndRemoteHeld it stays held by the peer, and the resume sound is left out.
        SetState(m_eState == stLocalHeld ? stConnected : stRemoteHeld);
        if (m_pVoiceEngine)
            m_pVoiceEngine->Resume();
        requests.SendCallSignal308(*this);
        if (m_eState == stConnected)
            PlaySound(3, kSoundResume);
        break;
    case evtRemoteResume:
        // The counterpart of the local resume: when this side holds the call as well, it stays in
        // stLocalHeld without a sound.
        if (m_eState == stRemoteHeld) {
            SetState(stConnected);
            PlaySound(3, kSoundResume);
        } else if (m_eState == stLocalAndRemoteHeld) {
            SetState(stLocalHeld);
        }
        break;
    default:
        break;
    }
}

void CCall::RunP2PCallMachine(int32_t iEvent, const TEventData& data)
{
    // The handlers reached from here use m_pHost without testing it, so a call without a host must
    // stop at this point.
    if (m_pHost == nullptr)
        return;
    const Message* pMessage = data.pMessage;
    CCallRequests& requests = m_pHost->Requests();
    switch (m_eState) {
    case stFinal:
        // A finished call reacts to two events only: a late tick stops its own timer, and
        // evtCleanup returns the call to stNull.
        if (iEvent == evtStartSilenceTicker) {
            StopTimer(tmTicker);
        } else if (iEvent == evtCleanup) {
            SetState(stNull);
            PostUiMessage(msgCleanup);
        }
        break;

    case stLocalRinging:
        switch (iEvent) {
        case evtLocalConnect:
            PostUiMessage(msgStopRing);
            requests.SendCallSignal304(*this);
            // StartDirectMedia has already set stLocalEnding when it fails, so the connected state
            // and the group's notice depend on its result.
            if (StartDirectMedia()) {
                SetState(stConnected);
                if (m_pCallGroup != nullptr)
                    m_pCallGroup->OnCallAnswered(GetCallId());
            }
            EngineCall(&IVoiceEngine::MuteSpeaker, false);
            EngineCall(&IVoiceEngine::MuteMicrophone, false);
            break;
        case evtTestMessage:
            RestartTimer(&m_auiTimers[tmDataTimeout]);
            break;
        case evtRemoteEnd:
            RingingPeerEnd(pMessage, 3); // missed
            PostUiMessage(msgStopRing);
            SetState(stFinal);
            break;
        case evtLocalEnd:
            LocalEnd();
            PostUiMessage(msgStopRing);
            SetState(stLocalEnding);
            break;
        case evtServerTimeout:
            SetEndCause(4, kPeer, "");
            SetState(stFinal);
            break;
        case evtDataTimeout:
            SetEndCause(27, kHere, "");
            requests.SendCallEnd(*this, true, 27, "");
            SetState(stFinal);
            break;
        default:
            PostUiMessage(msgStopRing);
            break;
        }
        break;

    case stRemoteRinging:
        switch (iEvent) {
        case evtStartSilenceTicker:
            StopTimer(tmTicker);
            break;
        case evtTestMessage:
            RestartTimer(&m_auiTimers[tmDataTimeout]);
            break;
        case evtRemoteEnd:
            RingingPeerEnd(pMessage, 24);
            SetState(stFinal);
            PostUiMessage(msgStopRingback);
            PostUiMessage(msgCallFailed);
            break;
        case evtLocalEnd:
            // Giving up before the peer answers is recorded here as cause 3, but the peer is sent
            // the original reason: reason 1 is stored as 3 and sent as 1, while reason 31 is
            // stored and sent as 31.
            SetEndCause(m_uiLocalEndReason == 1 ? 3 : static_cast<int32_t>(m_uiLocalEndReason), kHere, "");
            requests.SendCallEnd(*this, true, static_cast<int32_t>(m_uiLocalEndReason), "");
            SetState(stLocalEnding);
            PostUiMessage(msgStopRingback);
            break;
        case evtRemoteConnect:
            EngineCall(&IVoiceEngine::MuteSpeaker, false);
            // A codec settled by the earlier answer is kept. Only when that answer listed none are
            // the codecs of the connect message tried.
            if (m_uiCodec == 0 && pMessage != nullptr && pMessage->HasMediaInfoV2) {
                // The first codec of the answer's list that the engine takes.
                const MediaInfo peer = MediaInfoFromElement(pMessage->MediaInfoV2);
                // The loop stops at the first codec the engine accepts. With the list 8, 4, 0 and
                // an engine that refuses 8, m_uiCodec becomes 4 and the last entry is not tried.
                for (uint32_t i = 0; i < peer.NumberOfCodecs && m_uiCodec == 0; ++i) {
                    if (m_pHost->SetCodec(GetCallId(), peer.Codec[i]))
                        m_uiCodec = peer.Codec[i];
                }
            }
            PostUiMessage(msgStopRingback);
            if (StartDirectMedia()) {
                SetState(stConnected);
                JoinPendingConference();
                if (m_pCallGroup != nullptr)
                    m_pCallGroup->OnCallAnswered(GetCallId());
                if (m_pConference != nullptr)
                    m_pConference->AddCall(*this);
            }
            break;
        case evtDataTimeout:
            SetEndCause(27, kHere, "");
            PostUiMessage(msgStopRingback);
            requests.SendCallEnd(*this, true, 27, "");
            SetState(stLocalEnding);
            break;
        case evtServerTimeout:
            PostUiMessage(msgStopRingback);
            SetEndCause(4, kPeer, "");
            SetState(stFinal);
            break;
        case evtNoAnswer:
            SetEndCause(3, kHere, "");
            requests.SendCallEnd(*this, true, 3, "");
            SetState(stLocalEnding);
            PostUiMessage(msgStopRingback);
            break;
        // The empty case is needed: the default below would stop the ringback, and the peer is
        // already ringing, so the set-up is not repeated through the proxy.
        case evtP2PConnectionTimeout:
            break;
        default:
            PostUiMessage(msgStopRingback);
            break;
        }
        break;

    case stConnected:
    case stLocalHeld:
    case stRemoteHeld:
    case stLocalAndRemoteHeld:
        RunP2PConnectedOrHeld(iEvent, data);
        break;

    case stLocalEnding:
        RunLocalEnding(iEvent, pMessage);
        break;

    // The states left over are stNull, the two starting states and the two accepted ones, which
    // make up the set-up.
    default:
        RunP2PSetUp(iEvent, data);
        break;
    }
}

} // namespace Zeq::Ng
