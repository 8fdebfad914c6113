// The messages a session sends: set-up request and response, end, and the
// header and identity every one of them carries.
#include <arpa/inet.h>

#include "client/calls/MediaInfoElement.h"
#include "client/calls/P2PSession.h"
#include "client/calls/p2p/P2PEngine.h"
#include "framework/core/FrameworkLock.h"
#include "platform/net/Ipv4.h"

namespace Zeq::Ng {

namespace {

constexpr uint32_t kTypeSetupRequest = 301;
constexpr uint32_t kP2PSessionMessagesTypeSetupResponse = 302;
constexpr uint32_t kP2PSessionMessagesTypeEnd = 305;
// Used twice: as the process the message is encoded for, and as the process named in the version
// element.
constexpr uint32_t kPeerProcess = CVoipSignalingMessageV2::ptClientCall;
constexpr uint16_t kP2PSessionMessagesResultAccepted = 1;
// A response with this result carries an end cause in place of media and key.
constexpr uint16_t kResultRefused = 30;

} // namespace

// Completes a message whose type and own elements the caller has set, encodes it and hands it to
// the engine. False means that the encoding failed, and then nothing is sent, or that the engine
// did not take the record.
bool CP2PSession::SendMessage(CVoipSignalingMessageV2& message)
{
    Synchronization::CFrameworkLock lock;
    message.HasHeader = true;
    // Counted under the lock, starting with 0 for the set-up request. A number is used up even if
    // the encoding below fails.
    message.Header.iSequenceNumber = m_iSequence++;
    message.Header.iSessionId = m_host.GetSessionValue();
    message.Header.bForCall = true;
    const std::string sOwnUser = m_host.GetOwnUserName();
    message.HasSourceV3 = true;
    message.SourceV3.uiKind = 1;
    message.SourceV3.sNumber = sOwnUser;
    // The server routes by the user name; the set-up also names the destination.
    message.HasUsernameV1 = true;
    message.UsernameV1.sUsername = m_sPeerUser;
    message.HasDestinationV1 = true;
    message.DestinationV1.uiKind = 1;
    message.DestinationV1.sNumber = m_sPeerUser;
    message.HasClientIdentifierV1 = m_bPeerIdentityKnown;
    if (m_bPeerIdentityKnown) {
        message.ClientIdentifierV1.iFirstPart = static_cast<int32_t>(m_auiPeerIdentity[0]);
        message.ClientIdentifierV1.iSecondPart = static_cast<int32_t>(m_auiPeerIdentity[1]);
    }
    message.HasCallIdV1 = false;
    // Both ends name the session by the outgoing side's call id, and the flag tells whether the
    // sender is the one that owns it. With id 3 on the outgoing side, its request carries {true,
    // 3} and the answer {false, 3}. An id of -1 means none, and the element is left out.
    if (m_bOutgoing && GetCallId() != -1) {
        message.HasCallIdV1 = true;
        message.CallIdV1 = {true, GetCallId()};
    } else if (!m_bOutgoing && m_iPeerCallId != -1) {
        message.HasCallIdV1 = true;
        message.CallIdV1 = {false, m_iPeerCallId};
    }
    if (!message.Encode(kPeerProcess, sOwnUser, kP2PHeadRoom, true))
        return false;
    std::vector<uint8_t> record(message.GetEncodedData(), message.GetEncodedData() + message.GetEncodedLength());
    // The condition covers both tests before the choice is made: a session via the server, or one
    // in stConnected, sends through the server. Other states, stActive among them, leave the way
    // to the engine.
    uint32_t uiMode = m_bViaServer || m_uiState == stConnected ? smServer : smAutomatic;
    return m_host.GetEngine().SendRecord(record.data(), static_cast<uint32_t>(record.size()), true, uiMode, GetCallId());
}

// Fills just the fields that are 0, so an address or port that is already set stays. The address
// is in network byte order, as inet_addr gives it.
void CP2PSession::FillOwnMedia(MediaInfo& media)
{
    if (media.PrivateAddress.uiAddressNet == 0) {
        uint32_t uiAddress = 0;
        Platform::Net::ParseIpv4(m_host.GetLocalAddress(), uiAddress);
        media.PrivateAddress.uiAddressNet = uiAddress;
    }
    if (media.PrivateAddress.uiPort == 0) {
        uint16_t uiPort = 0;
        m_host.GetEngine().GetUdpPort(uiPort);
        media.PrivateAddress.uiPort = uiPort;
    }
}

// What the set-up request and both kinds of response share; SendEnd does without it. If the host
// does not know its version, the element is left out, and a peer that has set a minimum then ends
// the session with reason 45.
void CP2PSession::AddCommonElements(CVoipSignalingMessageV2& message)
{
    int32_t aiVersion[3] = {};
    message.HasProcessVersionV1 = m_host.GetProductVersion(aiVersion[0], aiVersion[1], aiVersion[2]);
    if (message.HasProcessVersionV1) {
        message.ProcessVersionV1.uiProcess = static_cast<uint16_t>(kPeerProcess);
        for (size_t i = 0; i < 3; ++i)
            message.ProcessVersionV1.aVersion[i] = aiVersion[i];
    }
    message.HasSessionTypeV1 = true;
    message.SessionTypeV1.uiSessionType = static_cast<uint16_t>(m_uiSessionKind);
    const std::string sDisplay = m_host.GetOwnDisplayText();
    message.HasDisplayNameV1 = !sDisplay.empty();
    message.DisplayNameV1.sDisplayName = sDisplay;
    // The element's presence is the whole statement; no value goes with it here.
    message.HasSAREnabledV1 = true;
}

bool CP2PSession::SendSetupRequest(const MediaInfo& media)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = kTypeSetupRequest;
    // A copy, since the caller's media is const and the address and port are filled in for this
    // message.
    MediaInfo own = media;
    FillOwnMedia(own);
    message.HasMediaInfoV2 = true;
    MediaInfoToElement(own, message.MediaInfoV2);
    message.HasCryptoKeyV1 = true;
    message.CryptoKeyV1.tKey.aBytes.assign(m_keyBlob, m_keyBlob + m_uiKeyBlobLength);
    AddCommonElements(message);
    return SendMessage(message);
}

// Accepting sends result 1 with media and key, and uiReason is ignored. Refusing sends result 30
// with uiReason as the end cause and neither media nor key. The cause is 16 bits wide, so a reason
// must fit into that.
bool CP2PSession::SendResponse(bool bAccept, uint32_t uiReason)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = kP2PSessionMessagesTypeSetupResponse;
    message.HasResultV1 = true;
    message.ResultV1.uiResultCode = bAccept ? kP2PSessionMessagesResultAccepted : kResultRefused;
    if (bAccept) {
        // The member keeps its zeros, so a later message would ask for the current address and
        // port again.
        MediaInfo own = m_ownMedia;
        FillOwnMedia(own);
        message.HasMediaInfoV2 = true;
        MediaInfoToElement(own, message.MediaInfoV2);
        message.HasCryptoKeyV1 = true;
        message.CryptoKeyV1.tKey.aBytes.assign(m_keyBlob, m_keyBlob + m_uiKeyBlobLength);
    } else {
        message.HasEndCauseV1 = true;
        message.EndCauseV1.uiEndCause = static_cast<uint16_t>(uiReason);
    }
    AddCommonElements(message);
    return SendMessage(message);
}

bool CP2PSession::SendEnd(uint32_t uiReason)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = kP2PSessionMessagesTypeEnd;
    message.HasEndCauseV1 = true;
    message.EndCauseV1.uiEndCause = static_cast<uint16_t>(uiReason);
    message.EndCauseV1.sText.clear();
    return SendMessage(message);
}

} // namespace Zeq::Ng
