#pragma once
// The kernel's side of the import run's host: requests through the
// process-wide kernel, each answer addressed to one window of the run's
// owner (the dialog, or a headless stand-in), and that window's messages
// handed to the run. The owner implements the rest of IImportRunHost
// (pages, busy dialog, timers, messages). UI thread.
#include "ui/import/ImportRun.h"

namespace Zeq::Ng {

class CKernel;

class CKernelImportHost : public virtual IImportKernel
{
public:
    // Answers to the window: searches, adds, mails.
    static constexpr Platform::UINT kSearchResultMsg = Platform::WM_APP + 0;
    static constexpr Platform::UINT kAddResultMsg = Platform::WM_APP + 1;
    static constexpr Platform::UINT kMailResultMsg = Platform::WM_APP + 2;

    CKernelImportHost(CKernel& kernel, Platform::HWND hWnd);
    // The window the answers go to, once it exists.
    void SetWindow(Platform::HWND hWnd) { m_hWnd = hWnd; }

    bool IsLoggedOn() override;
    bool SearchUsers(uint16_t& uiQueryId, const CVoipSignalingMessageV2::IESearchInfoV2& search) override;
    bool SearchUsersV3(uint16_t& uiQueryId, const CVoipSignalingMessageV2::IESearchInfoV3& search) override;
    bool AddContact(uint16_t& uiQueryId, const TContact& contact) override;
    bool IsRequestPending(uint16_t uiQueryId) override;
    void CancelRequest(uint16_t uiQueryId) override;
    void SendMailRequest(const TMailRequest& request) override;
    void CancelMailRequest() override;
    bool IsContact(const std::string& sUserName, uint32_t uiKind) override;
    std::vector<TContact> GetContacts() override;
    // The text goes as a TKernelTextPayload the receiver owns.
    void SendPicks(Platform::HWND hWnd, Platform::UINT uiMsg, const std::string& sText) override;
    std::string GetListSeparator() override;

    // The window's message for the run; false when it is none of the run's.
    static bool Dispatch(CImportRun& run, Platform::UINT uiMsg, Platform::WPARAM wParam, const Platform::TPayload* pPayload);

private:
    CKernel& m_kernel;
    Platform::HWND m_hWnd;
};

} // namespace Zeq::Ng
