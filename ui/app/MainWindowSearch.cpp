#include "ui/app/MainWindowSearch.h"

#include "client/stores/Contact.h"
#include "framework/core/ZeqBase.h"
#include "ui/app/ZeriDarevoDlg.h"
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
    m_window.AskAddContact(contact.userName);
}

void CMainWindowSearch::CallContact(const TContact& contact)
{
    m_call(contact);
}

void CMainWindowSearch::ShowContactProfile(const TContact& contact, bool bOfferAdd)
{
    // The profile dialog comes with its own work; until then the choice is
    // only traced.
    CZeqBase::GetInstance().Trace(
        "Search: profile of %s%s", contact.userName.c_str(), bOfferAdd ? " (may be added)" : "");
}

void CMainWindowSearch::GetOwnProfile(TContact& contact)
{
    contact = m_window.GetOwnContact();
}

} // namespace Zeq::Ng
