#include "ui/dialogs/LogonPage.h"

#include "platform/ui/Controls.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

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
    CWnd* pOk = pHost != nullptr ? pHost->GetDlgItem(IDOK) : nullptr;
    if (pOk != nullptr && pOk->IsWindowEnabled())
        pHost->PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), static_cast<LPARAM>(pOk->m_hWnd));
}

void CLogonPage::OnCancel()
{
    if (CWnd* pHost = GetParent())
        pHost->PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

void CLogonPage::EnableHostOk(bool bEnable)
{
    CWnd* pHost = GetSafeHwnd() != kNoWindow ? GetParent() : nullptr;
    if (CWnd* pOk = pHost != nullptr ? pHost->GetDlgItem(IDOK) : nullptr)
        pOk->EnableWindow(bEnable);
}

} // namespace Zeq::Ng
