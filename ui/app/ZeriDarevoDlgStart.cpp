// The main window's side of the start pane: what the pane asks of the
// window and the kernel, the account figures the window keeps for it, and
// the contact count it shows.
#include "client/kernel/Kernel.h"
#include "client/kernel/web/WebConfig.h"
#include "client/stores/ContactStore.h"
#include "framework/core/FrameworkLock.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/controls/MyHyperLink.h"
#include "ui/panes/ChildDlgStart.h"
#include "ui/panes/KernelUi.h"
#include "util/GuidString.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

// A nested class, so it may reach the window's non-public members. It keeps only a reference: the
// window must outlive the host, and the figures it returns are the window's own object, not a
// copy.
class CZeriDarevoDlg::CStartPaneHost final : public IStartPaneHost
{
public:
    explicit CStartPaneHost(CZeriDarevoDlg& window)
        : m_window(window)
    {
    }

    TStartPaneFigures& GetAccountFigures() override { return m_window.m_startPaneFigures; }
    void SetFreeDaysText(const std::string& sText) override { m_window.m_freeDays.SetWindowText(sText); }
    bool IsBonusEnabled() override
    {
        // No web config yet counts as bonus off.
        const CWebConfig* pConfig = GetWebConfig();
        return pConfig != nullptr && pConfig->GetBonusEnabled();
    }
    bool IsLoggedOn() override { return m_window.GetKernelUi().IsLoggedOn(); }
    std::string GetUserName() override { return m_window.GetKernelUi().GetLoggedOnUserName(); }
    bool CreateGuid(std::string& sGuid) override { return CreateGuidString(sGuid); }
    bool SendRequest(HWND hWnd, UINT uiMsg, uint16_t& uiQueryId, CVoipSignalingMessageV2& message,
        uint32_t uiTimeoutMs) override
    {
        // The lock covers the kernel call and is released when the scope ends. A timeout above
        // 2147483647 would turn negative in the cast below.
        Synchronization::CFrameworkLock lock;
        return GetKernel().SendRequest(hWnd, uiMsg, uiQueryId, message, int32_t(uiTimeoutMs), -1);
    }
    void CancelRequest(uint16_t uiQueryId) override
    {
        Synchronization::CFrameworkLock lock;
        GetKernel().CancelRequest(uiQueryId);
    }
    void RegisterStateListener(HWND hWnd, UINT uiMsg) override
    {
        m_window.GetKernelUi().RegisterStateListener(hWnd, uiMsg);
    }
    void OpenUrl(const std::string& sUrl) override { OpenUrlWithLanguageCode(sUrl); }
    bool TranslateShortcutKey(MSG* pMsg) override { return m_window.TranslateShortcutKey(pMsg); }
    void ShowEditProfileDialog() override { m_window.OnPersonalProfile(); }
    // SendMessage returns only after the command has run, so a command that opens a modal dialog
    // holds up the pane's caller.
    void RunCommand(UINT uiCommand) override { m_window.SendMessage(WM_COMMAND, uiCommand, 0); }

private:
    CZeriDarevoDlg& m_window;
};

std::unique_ptr<CSkinDialog> CZeriDarevoDlg::MakeStartPane()
{
    // The host comes first because the pane is built on a reference to it, and it lives in a
    // member so that it outlasts this call. A second call would destroy the host an earlier pane
    // still refers to.
    m_pStartHost = std::make_unique<CStartPaneHost>(*this);
    return std::make_unique<CChildDlgStart>(*m_pStartHost, this);
}

void CZeriDarevoDlg::OnBuyButton()
{
    GetStartPane().OpenBuyCreditLink();
}

CChildDlgStart& CZeriDarevoDlg::GetStartPane()
{
    // The cast is unchecked: this slot has to hold the pane from MakeStartPane before anyone calls
    // here.
    return static_cast<CChildDlgStart&>(*m_panes[kStartPaneIndex]);
}

void CZeriDarevoDlg::UpdateStartPaneContactCount()
{
    CContactStore& contacts = GetKernelUi().GetContactStore();
    const bool bLoggedOn = GetKernelUi().IsLoggedOn();
    GetStartPane().UpdateContactCount(bLoggedOn ? contacts.CountListed() : 0, bLoggedOn ? contacts.CountOnline() : 0);
}

void CZeriDarevoDlg::UpdateStartPaneFigures(const CVoipSignalingMessageV2* pMessage)
{
    // Start from defaults, so a figure absent from the new message does not linger from the
    // previous one. The pane reads this same object through its host, so it is filled before
    // UpdateAccountInfo.
    m_startPaneFigures = TStartPaneFigures();
    if (pMessage != nullptr)
        ReadStartPaneFigures(*pMessage, m_startPaneFigures);
    // The time pointer leads into the message and is null without a message or a server time.
    const bool bServerTime = pMessage != nullptr && pMessage->HasDateTimeV1;
    GetStartPane().UpdateAccountInfo(true, bServerTime ? &pMessage->DateTimeV1.tDateTime : nullptr);
}

} // namespace Zeq::Ng
