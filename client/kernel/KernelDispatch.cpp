/*
 * Decides who receives a decoded signaling message: a window, the owner of a call, the session
 * factory or the account handler. The window element is looked at first, then the call id is
 * worked out, and only a message without a call id can start a session or reach the account
 * handler. SendSessionRequest stores a GUID with the window that asked, and DeliverWindowMessage
 * finds that window again by the GUID in the answer. The list of requests is read and changed
 * under the framework lock.
 */
#include "client/calls/p2p/P2PReference.h"
#include "client/kernel/Kernel.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/ZeqBase.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "util/GuidString.h"

namespace Zeq::Ng {

namespace {

constexpr uint32_t kCallSetup = 301;
constexpr uint32_t kHeartbeatAnswer = 102;
constexpr uint32_t kSessionRequest = 501;
constexpr uint16_t kSessionDirectCall = 1;
// A display picture: the peer must run 4.1.462 or later.
constexpr uint16_t kSessionDisplayPicture = 5;

// A null owner matches no kind, so a call id without an owner leads to a dropped message in the
// dispatcher.
bool IsOwnerOf(const CP2PReference* pOwner, int32_t iKindA, int32_t iKindB)
{
    return pOwner != nullptr && (pOwner->GetKind() == iKindA || pOwner->GetKind() == iKindB);
}

} // namespace

// Returns the GUID that the answer will carry, or an empty string when no GUID could be made or
// the send failed. A failed request is not remembered.
std::string CKernel::SendSessionRequest(const std::string& sUserName, Platform::HWND hWnd, Platform::UINT uiMsg)
{
    std::string sGuid;
    if (!CreateGuidString(sGuid))
        return {};
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = kSessionRequest;
    message.HasUsernameV1 = true;
    message.UsernameV1.sUsername = sUserName;
    message.HasWindowMsgV1 = true;
    message.WindowMsgV1.iWindow = static_cast<int32_t>(hWnd);
    message.WindowMsgV1.iMessage = static_cast<int32_t>(uiMsg);
    message.WindowMsgV1.sText = sGuid;
    uint32_t uiMode = 1;
    if (!SendToServer(message, uiMode))
        return {};
    Synchronization::CFrameworkLock lock;
    // New entries go to the back, so the front is the oldest. When the list is full that one gives
    // way, and an answer to it is then traced as unknown.
    if (m_sessionRequests.size() >= kMaxSessionRequests)
        m_sessionRequests.erase(m_sessionRequests.begin());
    m_sessionRequests.push_back({sGuid, hWnd, uiMsg});
    return sGuid;
}

void CKernel::DeliverWindowMessage(const CVoipSignalingMessageV2& message)
{
    // The answer goes where the request said, never where the element says:
    // the server names only which request it answers.
    Synchronization::CFrameworkLock lock;
    for (const TSessionRequest& request : m_sessionRequests) {
        if (request.sGuid != message.WindowMsgV1.sText)
            continue;
        // The caller keeps its message, so the window gets a copy of its own, owned by the payload
        // that is moved into the call.
        auto pPayload = std::make_unique<TKernelMessagePayload>();
        pPayload->pMessage = std::make_unique<CVoipSignalingMessageV2>();
        pPayload->pMessage->CopyFrom(message);
        Platform::SendNotifyMessage(request.hWnd, request.uiMsg, 0, 0, std::move(pPayload));
        return;
    }
    CZeqBase::GetInstance().Trace("Kernel: answer to an unknown session request dropped");
}

void CKernel::DispatchServerMessage(int32_t iCallId, CVoipSignalingMessageV2& message)
{
    if (message.HasWindowMsgV1) {
        DeliverWindowMessage(message);
        return;
    }
    const uint32_t uiType = message.Header.uiMessageType;
    const bool bFromPeer = message.Header.bForCall;
    if (uiType == kCallSetup) {
        // A set-up belongs to no existing call, so an id passed in is discarded and CallIdV1 is
        // not consulted.
        iCallId = -1;
    } else if (iCallId == -1 && message.HasCallIdV1) {
        const int32_t iValue = message.CallIdV1.iCallId;
        if (!message.CallIdV1.bFlag) {
            iCallId = iValue;
        } else if (!bFromPeer) {
            iCallId = m_pServices->GetCallIdForServerLine(static_cast<uint32_t>(iValue));
        } else if (message.HasClientIdentifierV1) {
            const uint32_t identity[2] = {static_cast<uint32_t>(message.ClientIdentifierV1.iFirstPart),
                static_cast<uint32_t>(message.ClientIdentifierV1.iSecondPart)};
            iCallId = m_pServices->FindCallId(identity, iValue);
        }
    }

    if (iCallId != -1) {
        CP2PReference* pOwner = m_pServices->GetReference(iCallId);
        // Peers may address calls and sessions, the server click-to-calls and calls. A known id
        // ends the routing here even if the owner does not take the message.
        const bool bTakes = bFromPeer
            ? IsOwnerOf(pOwner, CP2PReference::kindCall, CP2PReference::kindSession)
            : IsOwnerOf(pOwner, CP2PReference::kindClick2Call, CP2PReference::kindCall);
        if (bTakes)
            pOwner->OnServerMessage(message);
        return;
    }
    if (bFromPeer) {
        // From a peer without a call of ours: only a set-up starts something.
        if (uiType != kCallSetup)
            return;
        const uint16_t uiSessionType = message.HasSessionTypeV1 ? message.SessionTypeV1.uiSessionType : 0;
        // A set-up without a session type is treated like a direct call.
        if (!message.HasSessionTypeV1 || uiSessionType == kSessionDirectCall) {
            HandleServerMessage(message);
        } else if (m_pSessionFactory != nullptr) {
            m_pSessionFactory->StartInboundSession(
                message, m_hWnd.load(), m_uiChatMsg.load(), uiSessionType == kSessionDisplayPicture);
        }
        return;
    }
    if (uiType == kHeartbeatAnswer) {
        // The timer and the flag are settled before the handler runs, so the handler already sees
        // the heartbeat as answered.
        StopTimer(tmHeartbeatResponseTimeout);
        m_bHeartbeatAnswered = true;
    }
    HandleServerMessage(message);
}

} // namespace Zeq::Ng
