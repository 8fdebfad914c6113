// The builders of the call signaling messages 301 to 309, 318 and the call
// statistics (20).
#include "client/calls/CallRequests.h"

#include <algorithm>

#include "client/calls/Call.h"
#include "client/calls/MediaInfoElement.h"
#include "client/kernel/PhoneInfoList.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

namespace {

using Message = CVoipSignalingMessageV2;

// The send modes passed to SendToServer as uiPath. The builders here use 1, except SendCallEnd,
// which takes 2 for a direct call whose other party type is 3.
constexpr uint32_t kPathServer = 1;
constexpr uint32_t kPathThroughServer = 2;
// The connection method on which SendCallSetupResponse offers no cipher kinds.
constexpr uint32_t kMethodVtp = 2;

// Together with IsDirect this splits the call types into two groups that get different message
// contents. A type in neither group is refused by the builders that test for both.
bool IsRelayed(int32_t iType)
{
    return iType == CCall::ctInboundRelayed || iType == CCall::ctOutboundRelayed
        || iType == CCall::ctOutboundRelayedOther;
}

bool IsDirect(int32_t iType)
{
    return iType == CCall::ctInboundP2P || iType == CCall::ctOutboundP2P;
}

Message NewMessage(uint32_t uiType)
{
    Message message;
    message.Header.uiMessageType = uiType;
    return message;
}

// Compares before subtracting because the ticks are unsigned: from 5000 to a stage still at 0
// gives 0, where a plain subtraction would give 4294962296.
uint32_t Elapsed(uint32_t uiFrom, uint32_t uiTo)
{
    return uiTo > uiFrom ? uiTo - uiFrom : 0;
}

} // namespace

// Fills a copy, so the caller's media stays as it was. Address and port are completed
// independently, and a value that is already set is kept. If the kernel does not know the local
// address either, the field stays 0.
void CCallRequests::AddMedia(Message& message, const MediaInfo& media, bool bKeyTravels)
{
    MediaInfo filled = media;
    if (filled.PrivateAddress.uiAddressNet == 0)
        filled.PrivateAddress.uiAddressNet = m_kernel.GetLocalAddress();
    if (filled.PrivateAddress.uiPort == 0)
        filled.PrivateAddress.uiPort = m_kernel.GetUdpPort();
    // Overwrites whatever the caller had in the field: the flag follows from the key decision of
    // the calling builder, not from the media description.
    filled.EncryptionEnabled = bKeyTravels ? 1 : 0;
    message.HasMediaInfoV2 = true;
    MediaInfoToElement(filled, message.MediaInfoV2);
}

// Names the other side of a direct call. The identifier element is left out until the call knows
// one, so a default value is never sent as if it were real.
void CCallRequests::AddPeer(Message& message, const CCall& call)
{
    message.HasUsernameV1 = true;
    message.UsernameV1.sUsername = call.m_sName;
    if (call.m_bClientIdentifierKnown) {
        message.HasClientIdentifierV1 = true;
        message.ClientIdentifierV1 = call.m_tClientIdentifier;
    }
}

// Asks the running voice engine for its figures, so it has to be called while the call still owns
// one. Without an engine the element is absent, which differs from sending three zeros.
void CCallRequests::AddEndStatistics(Message& message, CCall& call)
{
    if (!call.m_pVoiceEngine)
        return;
    CCallStatistics statistics;
    call.m_pVoiceEngine->GetStatistics(statistics);
    message.HasPSTNCallEndStatsV1 = true;
    // The order is fixed: packets received, packets lost, jitter delay. SendCallStatistics fills
    // aMoreValues in the same order.
    message.PSTNCallEndStatsV1.aValues
        = {statistics.iPacketsReceived, statistics.iPacketsLost, statistics.iJitterDelay};
}

// Sends the id pair stored for signaling, which is not the value of GetCallId that the P2P proxy
// element carries. A stored flag of 1 with id 9 becomes {true, 9}.
void CCallRequests::AddCallId(Message& message, const CCall& call)
{
    message.HasCallIdV1 = true;
    message.CallIdV1.bFlag = call.m_uiPeerCallIdFlag != 0;
    message.CallIdV1.iCallId = call.m_iPeerCallId;
}

// Starts an outgoing call. Incoming types return false before a message is built. The elements
// common to all setups come first, then the direct or the relayed set; otherwise the result is
// that of the kernel's send.
bool CCallRequests::SendCallSetup(CCall& call, const MediaInfo& media)
{
    const int32_t iType = call.m_eCallType;
    if (iType != CCall::ctOutboundRelayed && iType != CCall::ctOutboundRelayedOther && iType != CCall::ctOutboundP2P)
        return false;
    Message message = NewMessage(301);
    AddCallId(message, call);
    // The presence of this element is the whole statement, so the bool goes straight into the Has
    // field. The contact and response-required elements work the same way.
    message.HasOverruleForwardingV1 = call.m_bOverruleForwarding;
    message.HasSessionTypeV1 = true;
    message.SessionTypeV1.uiSessionType = 1;
    m_kernel.AddMachineValues(message);
    message.HasLanguageV1 = true;
    message.LanguageV1.uiLanguage = static_cast<uint16_t>(call.m_iLanguage);
    message.HasSourceV3 = true;
    message.SourceV3.uiKind = 1;
    message.SourceV3.sNumber = m_kernel.GetUserName();
    // Asked for the call's caller id even if that is empty and CallerIdV2 is therefore left out
    // below.
    message.SourceV3.bFirstFlag = m_kernel.IsPresentationRestricted(call.m_sCallerId);
    message.SourceV3.uiValue = static_cast<uint16_t>(call.m_iSourceValue);
    message.HasDateTimeV1 = true;
    message.DateTimeV1.tDateTime.SetTime(std::time(nullptr));
    if (!call.m_sCallerId.empty()) {
        message.HasCallerIdV2 = true;
        message.CallerIdV2.sCallerId = call.m_sCallerId;
    }
    message.HasDestinationIsContactV1 = call.m_bDestinationIsContact;
    if (iType == CCall::ctOutboundP2P) {
        if (call.m_bUseP2PProxy) {
            message.HasUseP2PProxyV1 = true;
            message.UseP2PProxyV1.bFlag = true;
            // This is the client's own call id, cast to 16 bits, unlike the id that AddCallId put
            // into CallIdV1.
            message.UseP2PProxyV1.uiValue = static_cast<uint16_t>(call.GetCallId());
        }
        // A direct call is addressed by name with the party type as kind. The relayed branch uses
        // the number with the fixed kind 2.
        message.HasDestinationV1 = true;
        message.DestinationV1.uiKind = static_cast<uint16_t>(call.m_eOtherPartyType);
        message.DestinationV1.sNumber = call.m_sName;
        // The encryption flag is 1 only if the call has a local public key, the same key that
        // CryptoKeyV1 carries below.
        AddMedia(message, media, !call.m_localPublicKey.empty());
        message.HasUsernameV1 = true;
        message.UsernameV1.sUsername = call.m_sName;
        message.HasCryptoKeyV1 = true;
        message.CryptoKeyV1.tKey.aBytes = call.m_localPublicKey;
        message.HasSAREnabledV1 = true;
    } else {
        message.HasDestinationV1 = true;
        message.DestinationV1.uiKind = 2;
        message.DestinationV1.sNumber = call.m_sNumber;
        // No key goes with a relayed setup, so the flag is forced to 0 even if the given media has
        // it set.
        AddMedia(message, media, false);
        message.HasPSTNCallStartStatsV1 = true;
        message.PSTNCallStartStatsV1.sFirstText = call.m_asStartStats[0];
        message.PSTNCallStartStatsV1.sSecondText = call.m_asStartStats[1];
        // The first value holds the NAT type of the calling side, the second that of the called
        // side. The caller knows only its own here; SendCallSetupResponse fills the pair the other
        // way round.
        message.PSTNCallStartStatsV1.uiFirstValue = static_cast<uint16_t>(m_kernel.GetNatType());
        message.PSTNCallStartStatsV1.uiSecondValue = 0;
        // Shared by the three option lookups below; it is read only after a lookup has returned
        // true, so a value left from an earlier option does no harm.
        uint32_t uiNumber = 0;
        if (m_kernel.GetCommandLineNumber("gateway", uiNumber)) {
            message.HasGatewaySpecifierV1 = true;
            message.GatewaySpecifierV1.iGatewaySpecifier = static_cast<int32_t>(uiNumber);
        }
        if (m_kernel.GetCommandLineNumber("node", uiNumber)) {
            message.HasNodeSpecifierV1 = true;
            message.NodeSpecifierV1.iNodeSpecifier = static_cast<int32_t>(uiNumber);
        }
        // The command line wins over the WAN the transport reported, and the flag tells which of
        // the two it was. Option 7 with a reported 3 sends {true, 7}; no option with 3 sends
        // {false, 3}; no option with -1 sends no element.
        if (m_kernel.GetCommandLineNumber("wan", uiNumber)) {
            message.HasWanSpecifierV2 = true;
            message.WanSpecifierV2 = {true, static_cast<int32_t>(uiNumber)};
        } else if (const int32_t iWan = m_kernel.GetPreferredWan(); iWan != -1) {
            message.HasWanSpecifierV2 = true;
            message.WanSpecifierV2 = {false, iWan};
        }
        message.HasHttpsProxyAbleV1 = true;
    }
    return m_kernel.SendToServer(message, kPathServer, &call);
}

// Answers an incoming call; outgoing types return false with nothing sent. Cause 0 accepts, any
// other value refuses. With pMedia null the media element is left out and the rest of the message
// is built as usual.
bool CCallRequests::SendCallSetupResponse(CCall& call, const MediaInfo* pMedia, int32_t iEndCause)
{
    const int32_t iType = call.m_eCallType;
    if (iType != CCall::ctInboundRelayed && iType != CCall::ctInboundP2P)
        return false;
    Message message = NewMessage(302);
    message.HasResultV1 = true;
    // The result code only tells acceptance from refusal, and the reason travels in EndCauseV1.
    // Cause 22, for example, gives result 30 and end cause 22.
    message.ResultV1.uiResultCode = iEndCause != 0 ? 30 : 1;
    if (iEndCause != 0) {
        message.HasEndCauseV1 = true;
        message.EndCauseV1.uiEndCause = static_cast<uint16_t>(iEndCause);
    }
    AddCallId(message, call);
    m_kernel.AddMachineValues(message);
    if (iType == CCall::ctInboundRelayed) {
        if (pMedia != nullptr)
            AddMedia(message, *pMedia, false);
        message.HasPSTNCallStartStatsV1 = true;
        message.PSTNCallStartStatsV1.sFirstText = call.m_asStartStats[0];
        message.PSTNCallStartStatsV1.sSecondText = call.m_asStartStats[1];
        // The answering side puts its NAT type in the second place and leaves the caller's place
        // at 0, mirroring SendCallSetup.
        message.PSTNCallStartStatsV1.uiFirstValue = 0;
        message.PSTNCallStartStatsV1.uiSecondValue = static_cast<uint16_t>(m_kernel.GetNatType());
        uint32_t uiGateway = 0;
        if (m_kernel.GetCommandLineNumber("gateway", uiGateway)) {
            message.HasGatewaySpecifierV1 = true;
            message.GatewaySpecifierV1.iGatewaySpecifier = static_cast<int32_t>(uiGateway);
        }
        // The cipher kinds this client takes: none on VTP, else 1 and 3.
        message.HasType308 = true;
        // Cleared first, so on VTP the element still goes out, with a count of 0: an empty offer
        // rather than a missing one.
        message.Type308 = {};
        if (m_kernel.GetConnectionMethod() != kMethodVtp) {
            message.Type308.uiCount = 2;
            message.Type308.aValues[0] = 1;
            message.Type308.aValues[1] = 3;
        }
    } else {
        AddPeer(message, call);
        // One decision drives both the encryption flag in the media and the key element, so the
        // two cannot disagree. Party type 1 gets both; party type 3 gets neither.
        const bool bKey = call.m_eOtherPartyType == 1;
        if (pMedia != nullptr)
            AddMedia(message, *pMedia, bKey);
        if (call.m_bUseP2PProxy) {
            message.HasUseP2PProxyV1 = true;
            message.UseP2PProxyV1.bFlag = true;
            message.UseP2PProxyV1.uiValue = static_cast<uint16_t>(call.GetCallId());
        }
        if (bKey) {
            message.HasCryptoKeyV1 = true;
            message.CryptoKeyV1.tKey.aBytes = call.m_localPublicKey;
        }
        message.HasSAREnabledV1 = true;
    }
    return m_kernel.SendToServer(message, kPathServer, &call);
}

// The common body of signals 303, 304, 307 and 308, which differ just in number and in the call
// types they accept. A type that is not accepted returns false without reaching the kernel.
bool CCallRequests::SendPeerSignal(CCall& call, uint32_t uiType, bool bIncomingOnly)
{
    const int32_t iType = call.m_eCallType;
    const bool bHandled = bIncomingOnly ? (iType == CCall::ctInboundRelayed || iType == CCall::ctInboundP2P)
                                        : (IsRelayed(iType) || IsDirect(iType));
    if (!bHandled)
        return false;
    Message message = NewMessage(uiType);
    AddCallId(message, call);
    if (IsDirect(iType))
        AddPeer(message, call);
    return m_kernel.SendToServer(message, kPathServer, &call);
}

// Relayed calls report voice statistics, direct calls name the peer. Call it before the voice
// engine is released, or the statistics element will be missing.
bool CCallRequests::SendCallEnd(CCall& call, bool bResponseRequired, int32_t iEndCause, const std::string& sText)
{
    const int32_t iType = call.m_eCallType;
    if (!IsRelayed(iType) && !IsDirect(iType))
        return false;
    Message message = NewMessage(305);
    message.HasEndCauseV1 = true;
    message.EndCauseV1.uiEndCause = static_cast<uint16_t>(iEndCause);
    message.EndCauseV1.sText = sText;
    AddCallId(message, call);
    message.HasResponseRequiredV1 = bResponseRequired;
    uint32_t uiPath = kPathServer;
    if (IsRelayed(iType)) {
        AddEndStatistics(message, call);
    } else {
        AddPeer(message, call);
        // Only direct calls look at the party type here. A direct call with party type 3 leaves by
        // path 2 and with party type 1 by path 1; a relayed call stays on path 1.
        if (call.m_eOtherPartyType == 3)
            uiPath = kPathThroughServer;
    }
    return m_kernel.SendToServer(message, uiPath, &call);
}

// The end message for a session known by its id alone. With no CCall there are no statistics or
// peer elements to add, and the kernel gets a null call.
bool CCallRequests::SendSessionEnd(int32_t iCallId, bool bResponseRequired, int32_t iEndCause,
    const std::string& sText)
{
    Message message = NewMessage(305);
    message.HasEndCauseV1 = true;
    message.EndCauseV1.uiEndCause = static_cast<uint16_t>(iEndCause);
    message.EndCauseV1.sText = sText;
    message.HasCallIdV1 = true;
    // There is no stored flag to copy as in AddCallId, so it is set to true here.
    message.CallIdV1 = {true, iCallId};
    message.HasResponseRequiredV1 = bResponseRequired;
    return m_kernel.SendToServer(message, kPathServer, nullptr);
}

// Both ends are phone numbers, so source and destination have kind 2, and the A side takes the
// place that the user name has in SendCallSetup. The id comes from the caller because no CCall
// exists for this request.
bool CCallRequests::SendClick2CallStart(int32_t iCallId, const std::string& sASide, const std::string& sBSide,
    int32_t iCountry, bool bDestinationIsContact)
{
    Message message = NewMessage(301);
    message.HasCallIdV1 = true;
    message.CallIdV1 = {true, iCallId};
    message.HasSessionTypeV1 = true;
    message.SessionTypeV1.uiSessionType = 4;
    m_kernel.AddMachineValues(message);
    message.HasSourceV3 = true;
    message.SourceV3.uiKind = 2;
    message.SourceV3.sNumber = sASide;
    // Without a call to ask, the restriction is looked up for the caller id held in the phone info
    // list.
    message.SourceV3.bFirstFlag = m_kernel.IsPresentationRestricted(CPhoneInfoList::GetInstance().sCallerId);
    message.SourceV3.uiValue = static_cast<uint16_t>(iCountry);
    message.HasDestinationV1 = true;
    message.DestinationV1.uiKind = 2;
    message.DestinationV1.sNumber = sBSide;
    message.HasDateTimeV1 = true;
    message.DateTimeV1.tDateTime.SetTime(std::time(nullptr));
    // Set after AddMachineValues, so these two numbers stand whatever that call put into the
    // element.
    message.HasProductInfoV1 = true;
    message.ProductInfoV1.uiFirstNumber = static_cast<uint16_t>(GetProductNumber());
    message.ProductInfoV1.uiSecondNumber = static_cast<uint16_t>(GetBrandNumber());
    // Present with its default contents: this request is given no MediaInfo to fill it from.
    message.HasMediaInfoV2 = true;
    message.HasClickToCallTypeV1 = true;
    message.ClickToCallTypeV1.uiType = 2;
    message.HasDestinationIsContactV1 = bDestinationIsContact;
    return m_kernel.SendToServer(message, kPathServer, nullptr);
}

// Divides the contents by call type as SendCallEnd does, but carries no end cause and keeps to
// path 1 for party type 3 as well.
bool CCallRequests::SendCallSignal306(CCall& call)
{
    const int32_t iType = call.m_eCallType;
    if (!IsRelayed(iType) && !IsDirect(iType))
        return false;
    Message message = NewMessage(306);
    AddCallId(message, call);
    if (IsRelayed(iType))
        AddEndStatistics(message, call);
    else
        AddPeer(message, call);
    return m_kernel.SendToServer(message, kPathServer, &call);
}

// Bypasses AddMedia: the media goes out exactly as given, so zero addresses are not filled in and
// the encryption flag is the caller's. The call type is not checked.
bool CCallRequests::SendCallMediaInfo(CCall& call, const MediaInfo& media)
{
    Message message = NewMessage(309);
    AddCallId(message, call);
    message.HasMediaInfoV2 = true;
    MediaInfoToElement(media, message.MediaInfoV2);
    if (!call.m_sCallerId.empty()) {
        message.HasCallerIdV2 = true;
        message.CallerIdV2.sCallerId = call.m_sCallerId;
    }
    return m_kernel.SendToServer(message, kPathServer, &call);
}

// Puts the whole string into one message. Neither the digits nor the call type are checked here.
bool CCallRequests::SendDtmf(CCall& call, const std::string& sDigits)
{
    Message message = NewMessage(318);
    AddCallId(message, call);
    message.HasDtmfInfoV1 = true;
    message.DtmfInfoV1.uiValue = 2;
    message.DtmfInfoV1.sText = sDigits;
    return m_kernel.SendToServer(message, kPathServer, &call);
}

// Reports a call after its end, so the ticks, the end cause and the stored statistics must be
// final by then. The call serves only as a source of data and is not passed to the kernel.
bool CCallRequests::SendCallStatistics(const CCall& call)
{
    Message message = NewMessage(20);
    message.HasCallStatsV3 = true;
    auto& stats = message.CallStatsV3;
    stats.uiValue = static_cast<uint16_t>(call.m_eCallType);
    const std::string sOwn = m_kernel.GetUserName();
    const std::string& sOther = IsDirect(call.m_eCallType) ? call.m_sName : call.m_sNumber;
    const bool bOutgoing = call.GetDirection() == 2;
    // The calling party comes first whatever the direction: "me" calling "+4420" gives that order,
    // and an incoming call from "+4420" gives the reverse.
    stats.sText1 = bOutgoing ? sOwn : sOther;
    stats.sText2 = bOutgoing ? sOther : sOwn;
    stats.sText3 = m_kernel.GetPublicAddressText();
    stats.sText4 = m_kernel.GetAdapterAddressText();
    stats.tFirstDateTime.SetTime(call.m_tCallStart);
    // A call that never connected leaves the second time at its default.
    if (call.m_tConnStart != 0)
        stats.tSecondDateTime.SetTime(call.m_tConnStart);
    // Three intervals in ticks: creation to ringing, ringing, and connection to end. A call that
    // rings after 1000, is connected 3000 later and lasts 5000 yields 1000, 3000, 5000.
    stats.aValues[0] = static_cast<int32_t>(Elapsed(call.m_uiCreateTick, call.m_uiRingStartTick));
    stats.aValues[1] = static_cast<int32_t>(Elapsed(call.m_uiRingStartTick, call.m_uiRingEndTick));
    // The test for 0 is needed because Elapsed would take 0 as a real start and report the whole
    // end tick, say 9000, as talk time.
    stats.aValues[2]
        = call.m_uiConnectTick == 0 ? 0 : static_cast<int32_t>(Elapsed(call.m_uiConnectTick, call.m_uiEndTick));
    // The end location goes before the end cause.
    stats.aShorts = {static_cast<uint16_t>(call.m_uiCodec), static_cast<uint16_t>(call.m_iEndLocation),
        static_cast<uint16_t>(call.m_iEndCause)};
    stats.sText5 = m_kernel.GetProductVersionText();
    stats.sText6 = call.m_asStartStats[0];
    stats.sText7 = call.m_asStartStats[1];
    const uint16_t uiOwnNat = static_cast<uint16_t>(m_kernel.GetNatType());
    const uint16_t uiPeerNat = static_cast<uint16_t>(call.m_iPeerNatType);
    // The NAT types follow the same caller-first order as the two party texts.
    stats.aMoreShorts = bOutgoing ? std::array<uint16_t, 2> {uiOwnNat, uiPeerNat}
                                  : std::array<uint16_t, 2> {uiPeerNat, uiOwnNat};
    // Read from the copy kept in the call, not from the voice engine as in AddEndStatistics, so
    // the report does not depend on an engine still being there.
    const CCallStatistics& end = call.m_tStatistics;
    stats.aMoreValues = {end.iPacketsReceived, end.iPacketsLost, end.iJitterDelay};
    return m_kernel.SendToServer(message, kPathServer, nullptr);
}

} // namespace Zeq::Ng
