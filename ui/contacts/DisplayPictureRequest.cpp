/*
 * Asks a contact's client for its picture over an outgoing session and stores the file that comes
 * back. Start opens the session, whose file-offer message is handed to the transfer; the transfer
 * reports back through OnTransfer, where the offer is checked and given a temporary file. On
 * completion OnArrived validates the file, moves it into place and notifies the window. Failure,
 * completion and the session's end all meet in Finish, which cleans up once and leaves the
 * deletion to a timer.
 */
#include "ui/contacts/DisplayPictureRequest.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "client/calls/P2PSession.h"
#include "framework/core/FrameworkLock.h"
#include "platform/Files.h"
#include "platform/ui/ImageCodec.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

namespace {

using Synchronization::CFrameworkLock;

constexpr uint32_t kTypeFileOffer = 319;
constexpr int32_t kMinimumVersion[4] = {4, 1, 462, -1};

// Depends on the order of the state values: any state numbered at or above stLocalEnding counts as
// over, so a new state added there would end the fetch.
bool IsOver(uint32_t uiState)
{
    return uiState == CP2PSession::stIdle || uiState >= CP2PSession::stLocalEnding;
}

} // namespace

CDisplayPictureRequest::CDisplayPictureRequest(Platform::HWND hWnd, Platform::UINT uiMsg, IDisplayPictureLinks& links)
    : m_links(links)
    , m_hWnd(hWnd)
    , m_uiMsg(uiMsg)
    , m_pTransfer(std::make_unique<CP2PFileTransfer>(
          &OnTransfer, this, [&links](int32_t iCallId) { return links.FindSession(iCallId); },
          links.GetTransferTimers()))
{
}

CDisplayPictureRequest::~CDisplayPictureRequest()
{
    CFrameworkLock lock;
    if (m_hEnd != 0)
        m_links.GetTransferTimers().KillTimer(m_hEnd);
    // After a failed Start the call id is still -1 and the session is already destroyed, so there
    // is nothing to detach from.
    if (CP2PSession* pSession = m_iCallId != -1 ? m_links.FindSession(m_iCallId) : nullptr) {
        pSession->RemoveStateListener(&OnSessionState, this);
        pSession->RemoveMessageListener(&OnSessionMessage, this);
    }
    m_pTransfer.reset();
    if (!m_sTemporaryPath.empty())
        unlink(m_sTemporaryPath.c_str());
}

bool CDisplayPictureRequest::Start(const std::string& sUserName)
{
    CFrameworkLock lock;
    m_sUserName = sUserName;
    // The session reports to its listeners only: an automatic fetch shows
    // the user nothing when it fails.
    auto pSession = std::make_unique<CP2PSession>(
        m_links.GetSessionHost(), Platform::kNoWindow, 0, m_links.GetSessionTimers());
    // Both listeners are in place before the session starts, so no early state or message is lost.
    pSession->AddStateListener(&OnSessionState, this);
    pSession->AddMessageListener(&OnSessionMessage, this);
    pSession->SetMinimumPeerVersion(kMinimumVersion[0], kMinimumVersion[1], kMinimumVersion[2], kMinimumVersion[3]);
    int32_t iCallId = -1;
    // On failure the unique_ptr still owns the session and destroys it on return.
    if (!pSession->StartOutbound(kSessionKind, sUserName, "", iCallId, kCleanupMs))
        return false;
    m_iCallId = iCallId;
    // The session lives in the kernel's table until its cleanup.
    (void)pSession.release();
    return true;
}

bool CDisplayPictureRequest::IsPicture(const void* pBytes, size_t uiSize)
{
    Platform::TDecodedImage image;
    // The size is tested first, so oversized data never reaches the decoder: 51199 bytes may be
    // decoded, 51200 are refused.
    return uiSize < kMaxPictureBytes && Platform::DecodeImage(pBytes, uiSize, image);
}

void CDisplayPictureRequest::OnSessionState(void* pObject, int32_t, uint32_t, uint32_t uiNew)
{
    auto& self = *static_cast<CDisplayPictureRequest*>(pObject);
    if (IsOver(uiNew))
        self.Finish();
}

void CDisplayPictureRequest::OnSessionMessage(void* pObject, int32_t iCallId, const CVoipSignalingMessageV2& message)
{
    auto& self = *static_cast<CDisplayPictureRequest*>(pObject);
    // The transfer leaves stIdle once it works on an offer, so a further offer during that time is
    // ignored, as is one that comes after Finish.
    if (message.Header.uiMessageType == kTypeFileOffer && !self.m_bFinished
        && self.m_pTransfer->GetState() == CP2PFileTransfer::stIdle)
        self.m_pTransfer->OnOffer(iCallId, message);
}

void CDisplayPictureRequest::OnTransfer(void* pObject, uint32_t uiCode, const void* pData)
{
    auto& self = *static_cast<CDisplayPictureRequest*>(pObject);
    switch (uiCode) {
    case CP2PFileTransfer::ntfOffer:
        // What pData points to depends on the code; it is read as a TOffer for this notification
        // only.
        self.OnOffer(*static_cast<const CP2PFileTransfer::TOffer*>(pData));
        break;
    case CP2PFileTransfer::ntfFailed:
        self.Finish();
        break;
    case CP2PFileTransfer::ntfCompleted:
        // Must come before Finish, which unlinks the temporary file and would delete the picture
        // before it is moved into place.
        self.OnArrived();
        self.Finish();
        break;
    default:
        break;
    }
}

void CDisplayPictureRequest::OnOffer(const CP2PFileTransfer::TOffer& offer)
{
    // Refuses the offer only; the session is not ended here.
    if (!AcceptOffer(offer))
        m_pTransfer->Reject();
}

bool CDisplayPictureRequest::AcceptOffer(const CP2PFileTransfer::TOffer& offer)
{
    // An active session passes without asking the configuration. In another state, such as
    // stDirectTimedOut, the offer is refused unless the server path is allowed.
    const CP2PSession* pSession = m_links.FindSession(m_iCallId);
    // Through the server only when the service allows it.
    if (pSession == nullptr
        || (pSession->GetState() != CP2PSession::stActive && !m_links.AllowsPicturesThroughServer()))
        return false;
    // Only a contact's picture is taken, and only a small one.
    if (offer.uiSize >= kMaxPictureBytes || !m_links.IsOnlineContact(m_sUserName))
        return false;
    const std::string sTarget = m_links.GetReceivedPicturePath(m_sUserName);
    if (sTarget.empty())
        return false;
    // Beside the contact's picture, which stays until the new one decodes.
    std::string sTemporary = sTarget + ".XXXXXX";
    // mkstemp replaces the six X in the string itself and creates the file, which reserves the
    // name. Lying in the target's folder, it can later be renamed over the target in one step.
    const int fd = mkstemp(sTemporary.data());
    if (fd < 0)
        return false;
    // Only the name is needed from here on, as the transfer is given a path.
    close(fd);
    // Stored before Accept, so that a failure reported from within that call still finds the file
    // to remove.
    m_sTemporaryPath = sTemporary;
    m_pTransfer->Accept(m_sTemporaryPath);
    return true;
}

void CDisplayPictureRequest::OnArrived()
{
    std::string sBytes;
    std::string sError;
    const std::string sTarget = m_links.GetReceivedPicturePath(m_sUserName);
    // The size is limited again on reading, since the offer only announced one. The rename runs
    // last, after the bytes have decoded; if any step fails, the path stays set and Finish removes
    // the file.
    if (sTarget.empty() || !Platform::ReadWholeFile(m_sTemporaryPath, sBytes, sError, kMaxPictureBytes)
        || !IsPicture(sBytes.data(), sBytes.size()) || std::rename(m_sTemporaryPath.c_str(), sTarget.c_str()) != 0)
        return;
    // The file now belongs to the contact's picture, so Finish and the destructor must find no
    // path to unlink.
    m_sTemporaryPath.clear();
    // The contact may have been removed during the transfer, in which case the window is not told.
    // Having gone offline meanwhile does not matter here.
    if (!m_links.IsContact(m_sUserName))
        return;
    auto pArrived = std::make_unique<TDisplayPictureArrived>();
    pArrived->sUserName = m_sUserName;
    Platform::SendNotifyMessage(m_hWnd, m_uiMsg, 1, 0, std::move(pArrived));
}

void CDisplayPictureRequest::Finish()
{
    if (m_bFinished)
        return;
    // Set first, so that a nested call returns at once.
    m_bFinished = true;
    if (CP2PSession* pSession = m_links.FindSession(m_iCallId)) {
        // The listeners go before End, so the state change it causes does not come back into this
        // object.
        pSession->RemoveStateListener(&OnSessionState, this);
        pSession->RemoveMessageListener(&OnSessionMessage, this);
        if (!IsOver(pSession->GetState()))
            pSession->End(kReasonNormal);
    }
    if (!m_sTemporaryPath.empty())
        unlink(m_sTemporaryPath.c_str());
    m_sTemporaryPath.clear();
    m_links.GetTransferTimers().SetTimer(0, *this, 0, m_hEnd);
}

void CDisplayPictureRequest::OnTimer(TimersV2::TimerHandle handle, uintptr_t)
{
    if (handle != m_hEnd)
        return;
    // Cleared before the delete, so the destructor does not kill the timer being handled.
    m_hEnd = 0;
    delete this;
}

} // namespace Zeq::Ng
