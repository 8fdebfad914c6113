#pragma once
// The answer to a peer's display-picture session (kind 5): accepted or
// refused, and once accepted the own chosen picture is offered as a file
// when the session runs over the direct path, or through the server when
// the web configuration allows it (else the session ends). The object ends
// itself (deferred, never inside a callback of its session or transfer)
// once the session is over.
#include <cstdint>
#include <memory>

#include "client/calls/P2PFileTransfer.h"
#include "framework/core/TimersV2.h"
#include "ui/contacts/DisplayPictureLinks.h"

namespace Zeq::Ng {

class CDisplayPictureReply final : public TimersV2::ITimers
{
public:
    static constexpr uint32_t kReasonNormal = 1;
    // The refusal while display pictures are off.
    static constexpr uint32_t kReasonUnwanted = 24;

    explicit CDisplayPictureReply(IDisplayPictureLinks& links = GetKernelDisplayPictureLinks());
    ~CDisplayPictureReply();
    CDisplayPictureReply(const CDisplayPictureReply&) = delete;
    CDisplayPictureReply& operator=(const CDisplayPictureReply&) = delete;

    // Both take the framework lock. False when no session has the call id:
    // the caller deletes the object; on true it deletes itself when the
    // session ends.
    bool Accept(int32_t iCallId);
    bool Reject(int32_t iCallId, uint32_t uiReason);

    // The deferred end.
    void OnTimer(TimersV2::TimerHandle handle, uintptr_t uiUserData) override;

private:
    // Listens to the session of the call id; false when there is none.
    bool Attach(int32_t iCallId);
    static void OnSessionState(void* pObject, int32_t iCallId, uint32_t uiOld, uint32_t uiNew);
    static void OnTransfer(void* pObject, uint32_t uiCode, const void* pData);
    void SendPicture();
    void EndSession();
    void Finish();

    IDisplayPictureLinks& m_links;
    int32_t m_iCallId = -1;
    std::unique_ptr<CP2PFileTransfer> m_pTransfer;
    bool m_bSent = false;
    bool m_bFinished = false;
    TimersV2::TimerHandle m_hEnd = 0;
};

} // namespace Zeq::Ng
