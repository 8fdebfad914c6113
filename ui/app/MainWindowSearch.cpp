#include "ui/app/MainWindowSearch.h"

#include "client/stores/Contact.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/contacts/ProfileDlg.h"
#include "ui/contacts/SearchDlg.h"

namespace Zeq::Ng {

CMainWindowSearch::CMainWindowSearch(CZeriDarevoDlg& window, TCall call)
    : m_window(window)
    , m_call(std::move(call))
{
}

CMainWindowSearch::~CMainWindowSearch() = default;

void CMainWindowSearch::Show(const std::string& sText)
{
    if (!m_pDialog)
        m_pDialog = std::make_unique<CSearchDlg>(GetSearchKernel(), *this, &m_window);
    m_pDialog->Show(sText);
}

void CMainWindowSearch::Retranslate()
{
    if (m_pDialog)
        m_pDialog->Retranslate();
}

void CMainWindowSearch::AskAddContact(const TContact& contact)
{
    m_window.AskAddContact(contact);
}

void CMainWindowSearch::CallContact(const TContact& contact)
{
    m_call(contact);
}

void CMainWindowSearch::ShowContactProfile(const TContact& contact, bool bOfferAdd)
{
    m_window.ShowContactProfile(contact, bOfferAdd);
}

bool CMainWindowSearch::IsContactProfileVisible()
{
    const CProfileDlg* pProfile = m_window.GetProfileDialog();
    return pProfile != nullptr && pProfile->GetSafeHwnd() != Platform::kNoWindow && pProfile->IsWindowVisible();
}

void CMainWindowSearch::CloseContactProfileDialog()
{
    m_window.CloseContactProfileDialog();
}

void CMainWindowSearch::GetOwnProfile(TContact& contact)
{
    contact = m_window.GetOwnContact();
}

} // namespace Zeq::Ng
