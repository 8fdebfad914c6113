/*
 * Accepts or refuses one incoming session and, once accepted, sends the own picture over it.
 * Session states and transfer notifications drive it: a usable path leads to SendPicture, a
 * completed or failed transfer to EndSession, and a session that is over to Finish. Finish arms a
 * timer whose OnTimer deletes the object, so the object must be created with new.
 */
#include "ui/contacts/DisplayPictureReply.h"

#include "client/calls/P2PSession.h"
#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng {

namespace {

using Synchronization::CFrameworkLock;

// The session's call id stays taken this long after its end.
constexpr uint32_t kCleanupMs = 0;

} // namespace

// The transfer's lookup captures links by reference, so links must outlive this object.
CDisplayPictureReply::CDisplayPictureReply(IDisplayPictureLinks& links)
    : m_links(links)
    , m_pTransfer(std::make_unique<CP2PFileTransfer>(
          &OnTransfer, this, [&links](int32_t iCallId) { return links.FindSession(iCallId); },
          links.GetTransferTimers()))
{
}

CDisplayPictureReply::~CDisplayPictureReply()
{
    CFrameworkLock lock;
    if (m_hEnd != 0)
        m_links.GetTransferTimers().KillTimer(m_hEnd);
    // The call id is still -1 when Attach found no session, and there is then no listener to
    // remove.
    if (CP2PSession* pSession = m_iCallId != -1 ? m_links.FindSession(m_iCallId) : nullptr)
        pSession->RemoveStateListener(&OnSessionState, this);
    // Members are destroyed only after the body has released the lock, so the transfer is reset
    // here while it is still held.
    m_pTransfer.reset();
}

bool CDisplayPictureReply::Accept(int32_t iCallId)
{
    CFrameworkLock lock;
    // Listening comes before the answer, so that a state change caused by Accept is not missed.
    if (!Attach(iCallId))
        return false;
    m_links.FindSession(iCallId)->Accept(kCleanupMs);
    return true;
}

bool CDisplayPictureReply::Reject(int32_t iCallId, uint32_t uiReason)
{
    CFrameworkLock lock;
    if (!Attach(iCallId))
        return false;
    m_links.FindSession(iCallId)->Reject(uiReason, kCleanupMs);
    return true;
}

bool CDisplayPictureReply::Attach(int32_t iCallId)
{
    CP2PSession* pSession = m_links.FindSession(iCallId);
    if (pSession == nullptr)
        return false;
    m_iCallId = iCallId;
    pSession->AddStateListener(&OnSessionState, this);
    return true;
}

void CDisplayPictureReply::OnSessionState(void* pObject, int32_t, uint32_t, uint32_t uiNew)
{
    auto& self = *static_cast<CDisplayPictureReply*>(pObject);
    // Either of the first two states can start the sending, the second only with the
    // configuration's consent.
    switch (uiNew) {
    case CP2PSession::stActive:
        self.SendPicture();
        break;
    case CP2PSession::stDirectTimedOut:
        // Through the server only when the service allows it.
        if (self.m_links.AllowsPicturesThroughServer())
            self.SendPicture();
        else
            self.EndSession();
        break;
    case CP2PSession::stIdle:
    case CP2PSession::stLocalEnding:
    case CP2PSession::stEnded:
        self.Finish();
        break;
    default:
        break;
    }
}

void CDisplayPictureReply::OnTransfer(void* pObject, uint32_t uiCode, const void*)
{
    auto& self = *static_cast<CDisplayPictureReply*>(pObject);
    if (uiCode == CP2PFileTransfer::ntfFailed || uiCode == CP2PFileTransfer::ntfCompleted)
        self.EndSession();
}

void CDisplayPictureReply::SendPicture()
{
    if (m_bSent || m_bFinished)
        return;
    // Set before anything is sent: if stDirectTimedOut starts the transfer and stActive follows,
    // the second call returns above and the picture is offered once.
    m_bSent = true;
    const std::string sPath = m_links.GetOwnPicturePath();
    if (sPath.empty()) {
        EndSession();
        return;
    }
    m_pTransfer->StartSend(m_iCallId, sPath);
}

void CDisplayPictureReply::EndSession()
{
    // An active session is ended and its closing state then leads to Finish through the listener.
    // With no active session there is no such state to wait for, so Finish is called directly.
    CP2PSession* pSession = m_links.FindSession(m_iCallId);
    if (pSession != nullptr && pSession->IsActive())
        pSession->End(kReasonNormal);
    else
        Finish();
}

void CDisplayPictureReply::Finish()
{
    if (m_bFinished)
        return;
    m_bFinished = true;
    // The object outlives this call until the timer fires, and must hear no further states in
    // between.
    if (CP2PSession* pSession = m_links.FindSession(m_iCallId))
        pSession->RemoveStateListener(&OnSessionState, this);
    m_links.GetTransferTimers().SetTimer(0, *this, 0, m_hEnd);
}

void CDisplayPictureReply::OnTimer(TimersV2::TimerHandle handle, uintptr_t)
{
    if (handle != m_hEnd)
        return;
    // Cleared before the delete, or the destructor would kill the timer that is just being
    // handled.
    m_hEnd = 0;
    delete this;
}

} // namespace Zeq::Ng
