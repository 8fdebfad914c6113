#pragma once
// One fetch of a contact's display picture from the contact's own client: an
// outgoing session of kind 5 to a peer of 4.1.462 or later, whose file offer
// is taken only from a stored, online contact, below 51200 bytes, and over
// the direct path unless the web configuration allows the server's. The
// picture arrives under a temporary name and replaces the contact's picture
// file only when it decodes; then the window hears wParam 1 with a
// TDisplayPictureArrived. The object ends itself (deferred, never inside a
// callback of its session or transfer) once the exchange is over.
#include <cstdint>
#include <memory>
#include <string>

#include "client/calls/P2PFileTransfer.h"
#include "framework/core/TimersV2.h"
#include "platform/winmsg/WindowMessages.h"
#include "ui/contacts/DisplayPictureLinks.h"

namespace Zeq::Ng {


// The payload of the window message: whose picture arrived.
struct TDisplayPictureArrived : Platform::TPayload
{
    std::string sUserName;
};

class CDisplayPictureRequest final : public TimersV2::ITimers
{
public:
    static constexpr uint32_t kSessionKind = 5;
    // Offers of this size or more are refused.
    static constexpr uint32_t kMaxPictureBytes = 51200;
    static constexpr uint32_t kReasonNormal = 1;
    static constexpr uint32_t kCleanupMs = 3000;

    CDisplayPictureRequest(
        Platform::HWND hWnd, Platform::UINT uiMsg, IDisplayPictureLinks& links = GetKernelDisplayPictureLinks());
    ~CDisplayPictureRequest();
    CDisplayPictureRequest(const CDisplayPictureRequest&) = delete;
    CDisplayPictureRequest& operator=(const CDisplayPictureRequest&) = delete;

    // Takes the framework lock. On false the caller deletes the object; on
    // true it deletes itself when the exchange ends.
    bool Start(const std::string& sUserName);

    // Test entry: whether bytes of a received file make a picture shown as
    // a contact's (decoded within the codec's allocation limit).
    static bool IsPicture(const void* pBytes, size_t uiSize);

    // The deferred end.
    void OnTimer(TimersV2::TimerHandle handle, uintptr_t uiUserData) override;

private:
    static void OnSessionState(void* pObject, int32_t iCallId, uint32_t uiOld, uint32_t uiNew);
    static void OnSessionMessage(void* pObject, int32_t iCallId, const CVoipSignalingMessageV2& message);
    static void OnTransfer(void* pObject, uint32_t uiCode, const void* pData);
    void OnOffer(const CP2PFileTransfer::TOffer& offer);
    bool AcceptOffer(const CP2PFileTransfer::TOffer& offer);
    void OnArrived();
    // Ends the session and arms the deferred end; once.
    void Finish();

    IDisplayPictureLinks& m_links;
    Platform::HWND m_hWnd;
    Platform::UINT m_uiMsg;
    std::string m_sUserName;
    int32_t m_iCallId = -1;
    std::unique_ptr<CP2PFileTransfer> m_pTransfer;
    std::string m_sTemporaryPath;
    bool m_bFinished = false;
    TimersV2::TimerHandle m_hEnd = 0;
};

} // namespace Zeq::Ng
