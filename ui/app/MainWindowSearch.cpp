/*
 * Stands between the two dialogs and the main window. Both dialogs get this object as their owner,
 * so their requests come back here and go on to the window, except calls, which go to the function
 * given at construction. The context and the result target are kept here rather than in the
 * dialogs.
 */
#include "ui/app/MainWindowSearch.h"

#include "client/stores/Contact.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/app/base/WindowPositions.h"
#include "ui/contacts/ProfileDlg.h"
#include "ui/contacts/SearchDlg.h"

namespace Zeq::Ng {

CMainWindowSearch::CMainWindowSearch(CZeriDarevoDlg& window, TCall call)
    : m_window(window)
    , m_call(std::move(call))
{
}

// Defaulted here because the header only declares CSearchDlg, and unique_ptr needs the full type
// to delete it.
CMainWindowSearch::~CMainWindowSearch() = default;

void CMainWindowSearch::Show(const std::string& sText)
{
    if (!m_pDialog)
        m_pDialog = std::make_unique<CSearchDlg>(GetSearchKernel(), *this, &m_window);
    // False when the other dialog was never made or is not visible; the search then is not moved.
    const bool bReplace = m_pAddDialog && m_pAddDialog->CloseIfVisible();
    m_pDialog->Show(sText);
    if (bReplace)
        MoveWindowOnto(m_pDialog.get(), m_pAddDialog.get());
}

void CMainWindowSearch::ShowAddContact(
    const std::string& sNumber, const std::string& sName, uint64_t uiGroupMask, EContext context)
{
    if (!m_pAddDialog) {
        m_pAddDialog = std::make_unique<CAddContactV4Dlg>(GetSearchKernel(), *this, &m_window);
        // The target may have been set before the dialog existed.
        m_pAddDialog->SetResultTarget(m_hResultTarget, m_uiResultTargetMsg);
    }
    const bool bReplace = m_pDialog && m_pDialog->CloseIfVisible();
    // Returning before m_context is assigned keeps the context that belongs to the dialog already
    // shown.
    if (m_pAddDialog->GetSafeHwnd() != Platform::kNoWindow && m_pAddDialog->IsWindowVisible())
        return;
    // Set before showing, so the dialog can already take it while it opens.
    m_context = context;
    m_pAddDialog->ShowDialog(sNumber, sName, uiGroupMask);
    if (bReplace)
        MoveWindowOnto(m_pAddDialog.get(), m_pDialog.get());
}

void CMainWindowSearch::SetAddContactResultTarget(Platform::HWND hWnd, Platform::UINT uiMsg)
{
    m_hResultTarget = hWnd;
    m_uiResultTargetMsg = uiMsg;
    if (m_pAddDialog)
        m_pAddDialog->SetResultTarget(hWnd, uiMsg);
}

void CMainWindowSearch::Retranslate()
{
    if (m_pDialog)
        m_pDialog->Retranslate();
    if (m_pAddDialog)
        m_pAddDialog->Retranslate();
}

IAddContactOwner::EContext CMainWindowSearch::TakeAddContactContext()
{
    // Reading clears it: a second take gives None until the next ShowAddContact.
    return std::exchange(m_context, EContext::None);
}

CVoipCommonTypes::ECountry CMainWindowSearch::GetHomeCountry()
{
    return static_cast<CVoipCommonTypes::ECountry>(m_window.GetOwnContact().country);
}

void CMainWindowSearch::ShowAddContactResult(Platform::WPARAM wParam, const CVoipSignalingMessageV2* pAnswer)
{
    m_window.ShowAddContactOutcome(wParam, pAnswer);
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
    // A profile dialog may exist without a window, so the handle is checked before visibility.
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
