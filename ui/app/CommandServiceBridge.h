#pragma once
// Joins the command service's threads to the main window. Queries of
// contacts, history and devices run on the service's thread (the window's
// side takes the framework lock); placing a call, the user-interface
// actions and the approval check run on the window's thread while the
// service's thread waits for their answer (a call's once the user answered
// its confirmation); call control and the approval question are posted as
// messages and answered at once.
#include "desktop/VoipApiCallbacks.h"
#include "desktop/VoipApiClientGate.h"
#include "platform/winmsg/WindowMessages.h"

#include <memory>
#include <string>
#include <vector>

namespace Zeq::Ng {

class CMainWindowCommands;

class CCommandServiceBridge final : public VoipApi::IVoipApiCallbacks, public VoipApi::IVoipApiClientGate
{
public:
    // Carries a call or user-interface action to the window's thread.
    static constexpr Platform::UINT kRunMsg = Platform::WM_APP + 36;
    // Call control: wParam the call id, lParam the operation.
    static constexpr Platform::UINT kCallControlMsg = Platform::WM_APP + 9;

    // windowSide answers on the thread the bridge says; hWnd is its window,
    // which gets kRunMsg and kCallControlMsg.
    CCommandServiceBridge(Platform::HWND hWnd, CMainWindowCommands& windowSide);
    ~CCommandServiceBridge() override;
    CCommandServiceBridge(const CCommandServiceBridge&) = delete;
    CCommandServiceBridge& operator=(const CCommandServiceBridge&) = delete;

    // Window's thread, for kRunMsg: runs the carried request and wakes its
    // waiter.
    void Run(Platform::TPayloadPtr& pPayload);
    // Every waiting and later request is answered false; before the service
    // stops, so that its thread does not wait on a window that waits on it.
    void Close();

    bool GetContacts(int nKind, const std::string& sText, std::vector<TContact>& contacts) override;
    bool GetCallRecords(std::vector<VoipApi::TVoipApiCallRecord>& records) override;
    bool AudioDevice(int nOperation, std::string& sName) override;
    bool PlaceCall(bool bKnownContact, const std::string& sTarget, uint32_t& uiCallId, bool bFlag, bool bDirectCall,
        const std::string& sUserName, uint32_t uiKind) override;
    bool CallControl(uint32_t uiCallId, VoipApi::EVoipApiCallControl eOperation) override;
    bool UiAction(VoipApi::EVoipApiUiAction eAction, const std::string& sParameter, std::string& sOut) override;

    bool IsApproved(const std::string& sExecutable) override;
    void AskApproval(const std::string& sExecutable) override;

    struct TShared;
    struct TAnswer;
    struct TRequest;

private:
    bool RunOnWindowThread(std::unique_ptr<TRequest> pRequest, uint32_t& uiCallId, std::string& sOut);

    const Platform::HWND m_hWnd;
    CMainWindowCommands& m_windowSide;
    std::shared_ptr<TShared> m_pShared;
};

} // namespace Zeq::Ng
