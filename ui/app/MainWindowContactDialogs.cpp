#include "ui/app/MainWindowContactDialogs.h"

#include "client/kernel/Kernel.h"
#include "client/stores/ContactStore.h"
#include "framework/core/FrameworkLock.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/contacts/ApproveContactInDlg.h"
#include "ui/panes/KernelUi.h"

namespace Zeq::Ng {

CMainWindowContactDialogs::CMainWindowContactDialogs(CZeriDarevoDlg& window)
    : m_window(window)
{
}

CMainWindowContactDialogs::~CMainWindowContactDialogs() = default;

void CMainWindowContactDialogs::ShowModifyContact(const TContact& contact)
{
    if (!m_pModify)
        m_pModify = std::make_unique<CModifyContactDlg>(*this, &m_window);
    m_pModify->ShowContact(contact, false);
}

void CMainWindowContactDialogs::Retranslate()
{
    if (m_pModify)
        m_pModify->Retranslate();
}

void CMainWindowContactDialogs::BroadcastLoggedOff()
{
    if (m_pModify && m_pModify->GetSafeHwnd() != Platform::kNoWindow)
        m_pModify->SendMessage(GetLoggedOffMessage(), 0, 0);
}

CVoipCommonTypes::ECountry CMainWindowContactDialogs::GetHomeCountry()
{
    return static_cast<CVoipCommonTypes::ECountry>(m_window.GetOwnContact().country);
}

bool CMainWindowContactDialogs::FindContact(const std::string& sUserName, uint32_t uiKind, TContact& contact)
{
    Synchronization::CFrameworkLock lock;
    uint32_t uiFound = uiKind;
    return m_window.GetKernelUi().GetContactStore().Find(sUserName, uiFound, contact);
}

void CMainWindowContactDialogs::UpdateContactDetails(const std::string& sPreviousName, const TContact& contact)
{
    GetKernel().UpdateContactDetails(sPreviousName, contact);
}

void CMainWindowContactDialogs::SendClientStats(const CVoipSignalingMessageV2::IEAutoModifyContactStatsV1& stats)
{
    Synchronization::CFrameworkLock lock;
    GetKernel().SendClientStats(stats);
}

} // namespace Zeq::Ng
