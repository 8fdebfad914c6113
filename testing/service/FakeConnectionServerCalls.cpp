// The connection server's stand-in: relayed calls between two logged-on
// clients, or from one client to the relay's echo.
#include <arpa/inet.h>

#include <algorithm>

#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "testing/service/FakeConnectionServer.h"
#include "testing/service/FakeMediaRelay.h"
#include "testing/service/FakeServerMessages.h"
#include "testing/service/ServiceSessionKey.h"
#include "util/CryptoSession.h"
#include "util/HexText.h"
#include "util/md5/MD5Checksum.h"

namespace Zeq::Testing {

namespace {

using CMessage = CVoipSignalingMessageV2;

// CallSetup relays this session type. RefuseDataSession leaves it without a refusal, so a direct
// call of this type to nobody gets no set-up response.
constexpr uint16_t kSessionCall = 1;
constexpr uint16_t kSessionClick2Call = 4;
// A session's uiStep runs from 0 to 5 while messages are still due: step 0 sends 312 and step 5
// sends 317. A step equal to this count means connected, so Tick has nothing more to send for it.
constexpr uint32_t kClick2CallSteps = 6;
constexpr uint32_t kFirstClick2CallType = 312;
constexpr uint16_t kFakeConnectionServerCallsResultOk = 1;
constexpr uint16_t kResultNoSuchUser = 3;
constexpr uint16_t kResultNotLoggedOn = 7;
constexpr uint32_t kSetup = 301;
constexpr uint32_t kSetupResponse = 302;
constexpr uint16_t kSourceRelayed = 2;
constexpr uint16_t kCipherSrtp = 1;
// The far side's end when the service cannot reach the number.
constexpr uint16_t kCauseNotFound = 21;
// The far side's end when its client went away.
constexpr uint16_t kCauseGone = 22;
// Upper limit on the key bytes Leg hands to the relay; a shorter media key is used whole.
constexpr size_t kFakeConnectionServerCallsMediaKeyBytes = 16;

// A message without a result element counts as not ok, so CallSetupAnswer treats it as a refusal.
bool IsOk(const CMessage& message)
{
    return message.HasResultV1 && message.ResultV1.uiResultCode == kFakeConnectionServerCallsResultOk;
}

// Sets only the header and type. The sender adds the elements it needs, and SendToSide fills in
// the call id for the side it addresses.
CMessage CallMessage(uint32_t uiType)
{
    CMessage message;
    message.HasHeader = true;
    message.Header.uiMessageType = uiType;
    return message;
}

// The relay as the media description of one side: its address and port,
// the codecs, RTP framing and the side's StreamId; the relay's SRTP, or,
// to a leg of its own port (a client through the transport's proxy), the
// client's CryptoAPI stream cipher, which no cipher kind names.
void RelayMedia(const CFakeMediaRelay& relay, const CMessage::IEMediaInfoV2& codecs, int32_t iStreamId,
    uint16_t uiOwnPort, CMessage& message)
{
    message.HasMediaInfoV2 = true;
    CMessage::IEMediaInfoV2& media = message.MediaInfoV2;
    media = {};
    // Zeroed first because inet_pton leaves it untouched when the text is not an IPv4 address.
    in_addr address {};
    inet_pton(AF_INET, relay.GetAddress().c_str(), &address);
    // The address stays in network order while the port is in host order; Leg reads a client's
    // description by the same convention. An own port of 0 means the leg shares the relay's common
    // port.
    media.tPublicAddress = {address.s_addr, uiOwnPort != 0 ? uiOwnPort : relay.GetPort()};
    media.tPrivateAddress = media.tPublicAddress;
    media.iStreamId = iStreamId;
    media.uiNumberOfCodecs = codecs.uiNumberOfCodecs;
    media.aCodecs = codecs.aCodecs;
    media.bEncryptionEnabled = true;
    media.bZeqCustom3 = true;
    message.HasType308 = true;
    message.Type308 = {};
    // With a port of its own the leg keeps Type308 present but with a count of 0, so no cipher
    // kind is named.
    if (uiOwnPort == 0) {
        message.Type308.uiCount = 1;
        message.Type308.aValues[0] = kCipherSrtp;
    }
}

// The offer with the service's codecs in place of its own, when it has any.
CMessage::IEMediaInfoV2 WithCodecs(CMessage::IEMediaInfoV2 offer, const std::vector<int32_t>& codecs)
{
    if (codecs.empty())
        return offer;
    // The list is cut to the slots the element has: with five slots, seven configured codecs give
    // a count of 5 and the last two are left out.
    offer.uiNumberOfCodecs = static_cast<uint8_t>(std::min(codecs.size(), offer.aCodecs.size()));
    // Cleared first, so that no codec of the original offer stays behind the new ones when the
    // service's list is shorter.
    offer.aCodecs = {};
    for (size_t i = 0; i < offer.uiNumberOfCodecs; ++i)
        offer.aCodecs[i] = static_cast<decltype(offer.aCodecs)::value_type>(codecs[i]);
    return offer;
}

// Gives address:port/StreamId for a leg on the shared port. A leg with its own port has none of
// these filled in, hence the fixed text.
std::string LegText(const CFakeMediaRelay::TLeg& leg)
{
    if (leg.bOwnPort)
        return "own port";
    char szAddress[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &leg.source.sin_addr, szAddress, sizeof szAddress);
    return std::string(szAddress) + ":" + std::to_string(ntohs(leg.source.sin_port)) + "/"
        + std::to_string(leg.uiStreamId);
}

// A side's leg: where its client sends from (the address and port of its
// own media description), its StreamId and its SRTP key; with the stream
// cipher of a client through the transport's proxy, a port of its own.
CFakeMediaRelay::TLeg Leg(const CMessage::IEMediaInfoV2& offer, const std::vector<uint8_t>& mediaKey,
    std::unique_ptr<Ng::CCryptoSession> pProxyStream)
{
    CFakeMediaRelay::TLeg leg;
    leg.eFraming = CFakeMediaRelay::EFraming::ZeqCustom3;
    // The presence of a stream decides the kind of leg. Here the source, StreamId and media key
    // keep their defaults, and ownership of the session moves into the leg, so each leg needs a
    // stream of its own.
    if (pProxyStream) {
        leg.bOwnPort = true;
        leg.pCryptoSession = std::move(pProxyStream);
        return leg;
    }
    // The relay's leg holds 16 bits of the StreamId, so an offered 65537 would become 1.
    leg.uiStreamId = static_cast<uint16_t>(offer.iStreamId);
    leg.source.sin_family = AF_INET;
    // The source comes from the private address of the client's offer. The address is already in
    // network order and is copied as it is; the port is in host order and needs htons.
    leg.source.sin_addr.s_addr = offer.tPrivateAddress.uiAddress;
    leg.source.sin_port = htons(static_cast<uint16_t>(offer.tPrivateAddress.iPort));
    leg.mediaKey.assign(
        mediaKey.begin(), mediaKey.begin() + static_cast<long>(std::min(mediaKey.size(), kFakeConnectionServerCallsMediaKeyBytes)));
    return leg;
}

// What the relay read of a leg: the first frame and the digest of those it kept.
std::string FramesText(const CFakeMediaRelay::TLegReport& report)
{
    // Nothing is appended to the log line for a leg without kept frames; it also guards the
    // front() below.
    if (report.frames.empty())
        return "";
    // The digest runs over the frames joined in order, so it does not show where one frame ends
    // and the next begins; the count in the text helps to tell such cases apart.
    CMD5Checksum digest;
    for (const std::vector<uint8_t>& frame : report.frames)
        digest.Update(frame.data(), frame.size());
    std::string sFirst;
    Ng::AppendHex(sFirst, report.frames.front().data(), report.frames.front().size());
    return " kept " + std::to_string(report.frames.size()) + " first " + sFirst + " md5 " + digest.FinalText();
}

} // namespace

// Defined here, where the message class is complete: the header only declares it, and destroying
// pSetup needs the full type.
CFakeConnectionServer::TCall::TCall() = default;
CFakeConnectionServer::TCall::~TCall() = default;

// The message must carry a call id, which both callers check beforehand. The returned reference
// points to an object owned by m_calls and stays valid until that entry is erased, also when other
// calls are added.
CFakeConnectionServer::TCall& CFakeConnectionServer::NewCall(TClient client, const CVoipSignalingMessageV2& message)
{
    auto pCall = std::make_unique<TCall>();
    pCall->caller = client;
    pCall->iCallerCallId = message.CallIdV1.iCallId;
    // Lines start at 1. The number serves as the key in m_calls, as the callee's call id and as
    // the StreamId in the media description sent to the callee.
    pCall->uiLine = m_uiNextLine++;
    // The set-up is kept beyond the handling of this record, because the callee's answer comes
    // later and CallSetupAnswer then needs the caller's media offer.
    pCall->pSetup = std::make_unique<CMessage>();
    pCall->pSetup->CopyFrom(message);
    // Taken before the move, which empties pCall but leaves the call object where it is.
    TCall& call = *pCall;
    m_calls[call.uiLine] = std::move(pCall);
    return call;
}

void CFakeConnectionServer::CallSetup(TClient client, TClientState& state, const CVoipSignalingMessageV2& message)
{
    // Click-to-calls must be picked out first: they have another session type, so the check for
    // relayed calls below would drop them.
    if (state.bLoggedOn && message.HasSessionTypeV1 && message.SessionTypeV1.uiSessionType == kSessionClick2Call
        && message.HasCallIdV1) {
        StartClick2Call(client, message);
        return;
    }
    // A set-up that fails these checks is dropped without an answer. The later steps read the call
    // id, destination and media without testing for them again.
    if (!state.bLoggedOn || !message.HasSessionTypeV1 || message.SessionTypeV1.uiSessionType != kSessionCall
        || !message.HasCallIdV1 || !message.HasDestinationV1 || !message.HasMediaInfoV2)
        return;
    // The call is created before the destination is known, so that even a refusal can go through
    // SendToSide with the caller's own call id.
    TCall& call = NewCall(client, message);

    // An international number may come with its '+'.
    std::string_view sNumber = message.DestinationV1.sNumber;
    // Only one leading plus is removed. The view points into the message's string, so nothing is
    // copied.
    if (sNumber.starts_with('+'))
        sNumber.remove_prefix(1);
    const TFakeAccount* pCallee = nullptr;
    // Accounts without a number are skipped, so an empty destination matches nobody and goes to
    // the echo. If two accounts share a number, the last one in user name order gets the call.
    for (const auto& [sUser, account] : m_accounts) {
        if (!account.sNumber.empty() && account.sNumber == sNumber)
            pCallee = &account;
    }
    TClient callee = 0;
    TClientState* pCalleeState = pCallee != nullptr ? FindLoggedOn(pCallee->sUserName, callee) : nullptr;
    // Three outcomes follow: no relay, or a known number whose user is not logged on, ends the
    // call with 305; a number of nobody goes to the echo; otherwise the callee is called.
    if (m_pRelay == nullptr || (pCallee != nullptr && pCalleeState == nullptr)) {
        CMessage end = CallMessage(305);
        end.HasEndCauseV1 = true;
        end.EndCauseV1 = {kCauseNotFound, "Destination not reachable"};
        SendToSide(call, true, end);
        // Erased after the send, which still reads the call; the reference is dead from here on.
        m_calls.erase(call.uiLine);
        return;
    }
    if (pCalleeState == nullptr) {
        // Nobody has the number: the relay's echo answers.
        AnswerByEcho(call, state);
        return;
    }
    // From here on FindCall matches the callee's messages by line, and EndCall and ReleaseRelay
    // count two sides. For an echo call it stays 0.
    call.callee = callee;
    CMessage setup = CallMessage(301);
    setup.HasSessionTypeV1 = true;
    setup.SessionTypeV1.uiSessionType = kSessionCall;
    setup.HasDestinationV1 = true;
    setup.DestinationV1 = message.DestinationV1;
    setup.HasSourceV3 = true;
    setup.SourceV3.uiKind = kSourceRelayed;
    const TFakeAccount* pCaller = FindAccount(state.sUserName);
    // A caller whose account has no number is shown by user name instead.
    setup.SourceV3.sNumber
        = pCaller != nullptr && !pCaller->sNumber.empty() ? pCaller->sNumber : state.sUserName;
    RelayMedia(
        *m_pRelay, WithCodecs(message.MediaInfoV2, m_codecs), static_cast<int32_t>(call.uiLine), 0, setup);
    // A callee through the transport's proxy gets a relay port of its own,
    // which exists once its answer made the leg: its media comes late.
    if (m_bLateMedia || pCalleeState->bThroughProxy) {
        // Port 0 tells the callee that its media is still to come. CallSetupAnswer tests the same
        // two conditions to send the 311 with the real port, so both places must change together.
        setup.MediaInfoV2.tPublicAddress.iPort = 0;
        setup.MediaInfoV2.tPrivateAddress.iPort = 0;
    }
    SendToSide(call, false, setup);
}

// Needs a relay, which both callers have checked, and a kept message with media. The callee stays
// 0, which later marks the call as having a single leg.
void CFakeConnectionServer::AnswerByEcho(TCall& call, const TClientState& state)
{
    const CMessage::IEMediaInfoV2& offer = call.pSetup->MediaInfoV2;
    const CFakeMediaRelay::TLeg leg = Leg(offer, state.mediaKey, ProxyStream(state));
    // The leg must be added before the accept is built, since GetLegPort asks for the port by the
    // relay's call number.
    call.uiRelayCall = m_pRelay->AddEcho(leg);
    Note("relay echo " + std::to_string(call.uiRelayCall) + " " + LegText(leg));
    CMessage accept = CallMessage(302);
    accept.HasResultV1 = true;
    accept.ResultV1.uiResultCode = kFakeConnectionServerCallsResultOk;
    RelayMedia(*m_pRelay, WithCodecs(offer, m_codecs), offer.iStreamId,
        m_pRelay->GetLegPort(call.uiRelayCall, 0), accept);
    // The caller gets accept, ringing and connected in this order at once, as there is no far side
    // to wait for.
    SendToSide(call, true, accept);
    CMessage ringing = CallMessage(303);
    SendToSide(call, true, ringing);
    CMessage connected = CallMessage(304);
    SendToSide(call, true, connected);
}

// A null result makes Leg build an SRTP leg on the shared port; a session makes it a leg with its
// own port. It is requested anew for each leg because Leg takes ownership.
std::unique_ptr<Ng::CCryptoSession> CFakeConnectionServer::ProxyStream(const TClientState& state) const
{
    return state.bThroughProxy ? OpenSessionWithKey(m_sKeyContainer, state.sessionKey) : nullptr;
}

void CFakeConnectionServer::ForwardedCallMedia(TClient client, TClientState& state, const CVoipSignalingMessageV2& message)
{
    // The erase both tests and takes the entry, and it comes last so that a message lacking the
    // other parts leaves the entry in place. A second 309 for the same call finds nothing and is
    // ignored.
    if (!message.HasCallIdV1 || !message.HasMediaInfoV2 || m_pRelay == nullptr
        || m_forwardedCalls.erase({client, message.CallIdV1.iCallId}) == 0)
        return;
    // The 309 takes the place of the set-up in this call: AnswerByEcho reads only its media
    // description.
    TCall& call = NewCall(client, message);
    AnswerByEcho(call, state);
}

CFakeConnectionServer::TCall* CFakeConnectionServer::FindCall(TClient client, const CVoipSignalingMessageV2& message)
{
    if (!message.HasCallIdV1)
        return nullptr;
    const int32_t iId = message.CallIdV1.iCallId;
    for (auto& [uiLine, pCall] : m_calls) {
        if ((pCall->caller == client && pCall->iCallerCallId == iId)
            || (pCall->callee == client && static_cast<int32_t>(uiLine) == iId))
            return pCall.get();
    }
    return nullptr;
}

void CFakeConnectionServer::SendToSide(TCall& call, bool bCaller, CVoipSignalingMessageV2& message)
{
    const TClient client = bCaller ? call.caller : call.callee;
    // A side whose client has gone is skipped silently, so callers need not check for it.
    auto it = m_clients.find(client);
    if (it == m_clients.end())
        return;
    message.HasCallIdV1 = true;
    // The caller knows the call by its own id, the callee by the line.
    message.CallIdV1.bFlag = !bCaller;
    message.CallIdV1.iCallId = bCaller ? call.iCallerCallId : static_cast<int32_t>(call.uiLine);
    Answer(client, *it->second, message);
}

void CFakeConnectionServer::CallSignal(TClient client, TClientState&, const CVoipSignalingMessageV2& message)
{
    // Click-to-calls are kept apart from m_calls, so their ends are looked for first; for them
    // FindCall would not give the right call.
    if (EndedClick2Call(client, message))
        return;
    TCall* pCall = FindCall(client, message);
    if (pCall == nullptr)
        return;
    TCall& call = *pCall;
    const bool bFromCaller = call.caller == client;
    const uint32_t uiType = message.Header.uiMessageType;
    if (uiType == 305) {
        EndCall(client, call, message);
        return;
    }
    // A confirmation counts only after an end was passed on. One that arrives earlier changes
    // nothing.
    if (uiType == 306) {
        // The far side confirmed the end we passed on: the call is over.
        if (call.bEnded) {
            ReleaseRelay(call);
            m_calls.erase(call.uiLine);
        }
        return;
    }
    if (uiType == 302 && !bFromCaller) {
        CallSetupAnswer(client, call, message);
        return;
    }
    // Ringing, answer, hold and resume pass to the other side as they are.
    CMessage passed = CallMessage(uiType);
    // Only the type crosses over: the message is built new, without the received elements, and
    // gets the call id by which the other side knows the call.
    SendToSide(call, !bFromCaller, passed);
}

void CFakeConnectionServer::CallSetupAnswer(TClient client, TCall& call, const CVoipSignalingMessageV2& message)
{
    auto it = m_clients.find(client);
    if (it == m_clients.end() || call.pSetup == nullptr)
        return;
    // An ok result without media is handled as a refusal too, since no leg can be built from it.
    if (!IsOk(message) || !message.HasMediaInfoV2) {
        // Refused: the caller's call ends with the callee's cause.
        CMessage end = CallMessage(305);
        if (message.HasEndCauseV1) {
            end.HasEndCauseV1 = true;
            end.EndCauseV1 = message.EndCauseV1;
        }
        SendToSide(call, true, end);
        // The relay is released before the erase, because ReleaseRelay reads the relay's call
        // number and the callee from the call.
        ReleaseRelay(call);
        m_calls.erase(call.uiLine);
        return;
    }
    const auto& callerOffer = call.pSetup->MediaInfoV2;
    auto itCaller = m_clients.find(call.caller);
    if (itCaller == m_clients.end() || m_pRelay == nullptr)
        return;
    // Guards against a repeated 302, which would otherwise add a second relay call and lose the
    // number of the first.
    if (call.uiRelayCall == 0) {
        const CFakeMediaRelay::TLeg first = Leg(callerOffer, itCaller->second->mediaKey, ProxyStream(*itCaller->second));
        const CFakeMediaRelay::TLeg second = Leg(message.MediaInfoV2, it->second->mediaKey, ProxyStream(*it->second));
        // The order fixes the leg numbers: 0 is the caller and 1 the callee, as the port lookups
        // below and the report in ReleaseRelay expect.
        call.uiRelayCall = m_pRelay->AddCall(first, second);
        Note("relay call " + std::to_string(call.uiRelayCall) + " " + LegText(first) + " " + LegText(second));
    }
    // Sent only now, because a callee with its own relay port has that port only once AddCall has
    // made the leg.
    if (m_bLateMedia || it->second->bThroughProxy) {
        CMessage late = CallMessage(311);
        RelayMedia(*m_pRelay, message.MediaInfoV2, static_cast<int32_t>(call.uiLine),
            m_pRelay->GetLegPort(call.uiRelayCall, 1), late);
        SendToSide(call, false, late);
    }
    CMessage accept = CallMessage(302);
    accept.HasResultV1 = true;
    accept.ResultV1.uiResultCode = kFakeConnectionServerCallsResultOk;
    // The codecs are those of the callee's answer, so the caller learns what the callee accepted
    // rather than getting its own offer back.
    RelayMedia(*m_pRelay, message.MediaInfoV2, call.iCallerCallId, m_pRelay->GetLegPort(call.uiRelayCall, 0), accept);
    accept.HasChargeInfoV2 = true;
    accept.ChargeInfoV2 = {0, 0, 60, 0};
    SendToSide(call, true, accept);
}

// Ending takes two steps. The first 305 marks the call and is passed on; the call is removed when
// the other side confirms with 306 in CallSignal, or when a further 305 arrives here, as when both
// sides hang up at the same time.
void CFakeConnectionServer::EndCall(TClient client, TCall& call, const CVoipSignalingMessageV2& message)
{
    const bool bFromCaller = call.caller == client;
    // The confirmation goes back to the side that sent the end, and goes first, because the call
    // may be erased just below.
    if (message.HasResponseRequiredV1) {
        CMessage confirm = CallMessage(306);
        SendToSide(call, bFromCaller, confirm);
    }
    if (call.bEnded || call.callee == 0) {
        // Both sides have ended, or the echo had only one.
        ReleaseRelay(call);
        m_calls.erase(call.uiLine);
        return;
    }
    CMessage end = CallMessage(305);
    if (message.HasEndCauseV1) {
        end.HasEndCauseV1 = true;
        end.EndCauseV1 = message.EndCauseV1;
    }
    // Asks the other side for the 306 that lets CallSignal release the relay. Until then the call
    // and its legs stay, so late media is still counted.
    end.HasResponseRequiredV1 = true;
    call.bEnded = true;
    SendToSide(call, !bFromCaller, end);
}

// May be called more than once: the relay's number is set to 0 at the end, and a call that never
// reached the relay has 0 from the start.
void CFakeConnectionServer::ReleaseRelay(TCall& call)
{
    if (call.uiRelayCall == 0 || m_pRelay == nullptr)
        return;
    // The finished line reads, for instance, "relay call 4 ends: leg 0 header-only 1 frames 50 leg
    // 1 header-only 0 frames 48", with the text of the kept frames after each leg that has some.
    std::string sLine = "relay call " + std::to_string(call.uiRelayCall) + " ends:";
    for (int iLeg = 0; iLeg < (call.callee != 0 ? 2 : 1); ++iLeg) {
        const CFakeMediaRelay::TLegReport report = m_pRelay->GetReport(call.uiRelayCall, iLeg);
        sLine += " leg " + std::to_string(iLeg) + " header-only " + std::to_string(report.uiHeaderOnlyBeforeMedia)
            + " frames " + std::to_string(report.uiFrames) + FramesText(report);
    }
    Note(sLine);
    // Must come after the loop, which asks the relay for the reports by this call number.
    m_pRelay->RemoveCall(call.uiRelayCall);
    call.uiRelayCall = 0;
}

void CFakeConnectionServer::DropCallsOf(TClient client)
{
    DropProxiedOf(client);
    // Walks with the iterator that erase returns, as calls are removed during the loop.
    for (auto it = m_calls.begin(); it != m_calls.end();) {
        TCall& call = *it->second;
        if (call.caller != client && call.callee != client) {
            ++it;
            continue;
        }
        // The remaining side is told only if no end has passed yet; otherwise it has sent or been
        // sent one already. An echo call has no other side.
        if (!call.bEnded && call.callee != 0) {
            CMessage end = CallMessage(305);
            end.HasEndCauseV1 = true;
            end.EndCauseV1 = {kCauseGone, "The other party went offline"};
            // This end does not ask for a confirmation, because the call is erased right away and
            // a 306 would find nothing.
            SendToSide(call, call.caller != client, end);
        }
        ReleaseRelay(call);
        it = m_calls.erase(it);
    }
}

void CFakeConnectionServer::ForwardToPeer(TClient client, TClientState& state, const CVoipSignalingMessageV2& message)
{
    // Comes before the search for the peer, so forwarding orders also apply to a user who is not
    // logged on.
    if (state.bLoggedOn && AnswerForwarding(client, state, message))
        return;
    TClient peer = 0;
    // A sender who is not logged on gets no peer. It then falls into the branch below, where
    // RefuseDataSession returns without answering it.
    TClientState* pPeer = state.bLoggedOn && message.HasUsernameV1 ? FindLoggedOn(message.UsernameV1.sUsername, peer)
                                                                   : nullptr;
    if (pPeer == nullptr) {
        Note("peer message for nobody");
        RefuseDataSession(client, state, message);
        return;
    }
    CMessage forwarded;
    forwarded.CopyFrom(message);
    forwarded.Header.bForCall = true;
    forwarded.HasClientIdentifierV1 = true;
    forwarded.ClientIdentifierV1 = {static_cast<int32_t>(client), static_cast<int32_t>(state.uiSession)};
    // The user name element is sure to be present, since a peer was found only through it.
    forwarded.UsernameV1.sUsername = state.sUserName;
    // Only a set-up gets the service's codecs; the callee's answer passes with its own list.
    if (forwarded.Header.uiMessageType == 301 && forwarded.HasMediaInfoV2)
        forwarded.MediaInfoV2 = WithCodecs(forwarded.MediaInfoV2, m_codecs);
    // Works on the copy, after the codecs are set, and may rewrite its media addresses. On false
    // the message goes no further.
    if (!RouteDirectMedia(client, state, peer, forwarded))
        return;
    // The sender's sequence number is kept, and no element is left out.
    Answer(peer, *pPeer, forwarded, 0, true);
}

void CFakeConnectionServer::RefuseDataSession(
    TClient client, TClientState& state, const CVoipSignalingMessageV2& message)
{
    // Only a set-up of a session other than a call is refused. Every other message to nobody ends
    // with the note in the log.
    if (!state.bLoggedOn || message.Header.uiMessageType != kSetup || !message.HasCallIdV1 || !message.HasUsernameV1
        || !message.HasSessionTypeV1 || message.SessionTypeV1.uiSessionType == kSessionCall)
        return;
    CMessage refusal = CallMessage(kSetupResponse);
    refusal.Header.bForCall = true;
    refusal.HasCallIdV1 = true;
    // The sender's own call id goes back with the flag false, as SendToSide does for a caller.
    refusal.CallIdV1 = {false, message.CallIdV1.iCallId};
    refusal.HasSessionTypeV1 = true;
    refusal.SessionTypeV1 = message.SessionTypeV1;
    refusal.HasUsernameV1 = true;
    refusal.UsernameV1 = message.UsernameV1;
    if (FindAccount(message.UsernameV1.sUsername) == nullptr)
        SetResult(refusal, kResultNoSuchUser, "No such user");
    else
        SetResult(refusal, kResultNotLoggedOn, "User not logged on");
    Answer(client, state, refusal);
}

void CFakeConnectionServer::StartClick2Call(TClient client, const CVoipSignalingMessageV2& message)
{
    // Step 0 and due time 0 leave the first message, 312, to the next Tick; nothing is sent from
    // here.
    m_click2Calls.push_back({client, message.CallIdV1.iCallId, 0, 0});
}

// Sends at most one message per session and call. With ticks at 1000, 1150 and 1210, the first
// sends 312 and sets the next for 1200, the second sends nothing, and the third sends 313 and sets
// the next for 1410. A late tick therefore shifts the later steps instead of sending several at
// once.
void CFakeConnectionServer::Tick(uint64_t uiNowMs)
{
    for (auto it = m_click2Calls.begin(); it != m_click2Calls.end();) {
        TClick2Call& session = *it;
        auto itClient = m_clients.find(session.client);
        // Sessions of clients that have gone are cleared here, at the next tick.
        if (itClient == m_clients.end()) {
            it = m_click2Calls.erase(it);
            continue;
        }
        if (session.uiDueMs == 0)
            session.uiDueMs = uiNowMs;
        if (session.uiStep == kClick2CallSteps || uiNowMs < session.uiDueMs) {
            ++it;
            continue;
        }
        CMessage message = CallMessage(kFirstClick2CallType + session.uiStep);
        message.HasCallIdV1 = true;
        message.CallIdV1.iCallId = session.iCallId;
        // Only the first message, 312, carries the charge.
        if (session.uiStep == 0) {
            message.HasClickToCallChargeInfoV1 = true;
            message.ClickToCallChargeInfoV1 = {0, 100000, 60, 0, 200000, 60};
        }
        Answer(session.client, *itClient->second, message);
        ++session.uiStep;
        session.uiDueMs = uiNowMs + kClick2CallStepMs;
        ++it;
    }
}

size_t CFakeConnectionServer::EndClick2Calls(uint32_t uiLocation)
{
    size_t uiEnded = 0;
    for (auto it = m_click2Calls.begin(); it != m_click2Calls.end();) {
        auto itClient = m_clients.find(it->client);
        // Sessions still on their way through the steps are left alone and go on with the next
        // Tick; only connected ones are ended and counted.
        if (it->uiStep != kClick2CallSteps || itClient == m_clients.end()) {
            ++it;
            continue;
        }
        CMessage message = CallMessage(305);
        message.HasCallIdV1 = true;
        message.CallIdV1.iCallId = it->iCallId;
        message.HasEndCauseV1 = true;
        message.EndCauseV1 = {1, "Normal"};
        message.HasEndLocationV1 = true;
        message.EndLocationV1.uiValue = static_cast<uint16_t>(uiLocation);
        Answer(it->client, *itClient->second, message);
        it = m_click2Calls.erase(it);
        ++uiEnded;
    }
    return uiEnded;
}

// The client's own end of a click-to-call: nothing goes back.
bool CFakeConnectionServer::EndedClick2Call(TClient client, const CVoipSignalingMessageV2& message)
{
    // False sends CallSignal on to the relayed calls, so an end that matches no session here still
    // gets its normal handling.
    if (message.Header.uiMessageType != 305 || !message.HasCallIdV1)
        return false;
    // The step is not looked at, so a client can also end a session that is not yet connected.
    // Client and call id must both match, since two clients may use the same id.
    const auto it = std::find_if(m_click2Calls.begin(), m_click2Calls.end(), [&](const TClick2Call& session) {
        return session.client == client && session.iCallId == message.CallIdV1.iCallId;
    });
    if (it == m_click2Calls.end())
        return false;
    m_click2Calls.erase(it);
    return true;
}

} // namespace Zeq::Testing
