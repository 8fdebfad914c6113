/*
 * Links a log-on page to the window that hosts it. Enter and Escape on the page become button
 * commands posted to the parent, and EnableHostOk turns the outcome of a page's checks into the
 * state of the host's button. m_eHost, fixed at construction, picks that button: IDOK in the
 * dialog, kWizardButton in the wizard.
 */
#include "ui/dialogs/LogonPage.h"

#include "platform/ui/Controls.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

CLogonPage::CLogonPage(UINT uiTemplateId, ELogonPageHost eHost)
    : CChildDialog(uiTemplateId, nullptr)
    , m_eHost(eHost)
{
}

bool CLogonPage::CreatePage(UINT uiTemplateId, CWnd* pHost)
{
    if (!Create(uiTemplateId, pHost))
        return false;
    ShowWindow(SW_HIDE);
    return true;
}

CWnd* CLogonPage::FirstTabStop() const
{
    for (CWnd* pChild = GetWindow(GW_CHILD); pChild != nullptr; pChild = pChild->GetWindow(GW_HWNDNEXT)) {
        if ((pChild->GetStyle() & WS_TABSTOP) != 0 && pChild->IsWindowEnabled())
            return pChild;
    }
    return nullptr;
}

void CLogonPage::OnOK()
{
    CWnd* pHost = GetParent();
    const UINT uiButton = IsWizardPage() ? kWizardButton : UINT(IDOK);
    CWnd* pButton = pHost != nullptr ? pHost->GetDlgItem(uiButton) : nullptr;
    // Both states are checked because the dialog holds its button back by disabling it and the
    // wizard by hiding it. The click is posted, so the host acts on it after this handler has
    // returned.
    if (pButton != nullptr && pButton->IsWindowEnabled() && pButton->IsWindowVisible())
        pHost->PostMessage(WM_COMMAND, MAKEWPARAM(uiButton, BN_CLICKED), static_cast<LPARAM>(pButton->m_hWnd));
}

void CLogonPage::OnCancel()
{
    if (CWnd* pHost = GetParent())
        pHost->PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

void CLogonPage::EnableHostOk(bool bEnable)
{
    // A page without a window has no parent to ask, so the call then does nothing.
    CWnd* pHost = GetSafeHwnd() != kNoWindow ? GetParent() : nullptr;
    if (pHost == nullptr)
        return;
    if (!IsWizardPage()) {
        if (CWnd* pOk = pHost->GetDlgItem(IDOK))
            pOk->EnableWindow(bEnable);
    } else if (CWnd* pNext = pHost->GetDlgItem(kWizardButton)) {
        pNext->ShowWindow(bEnable ? SW_SHOW : SW_HIDE);
    }
}

} // namespace Zeq::Ng
