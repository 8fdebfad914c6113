#pragma once
// The main window's user search and add-contact dialogs: one of each, made
// at its first use, replacing each other on screen, and what the search
// results and the add-contact dialog ask of the window (sending a contact
// request, calling, showing a profile, showing an add result). UI thread.
#include <functional>
#include <memory>
#include <string>

#include "ui/contacts/AddContactV4Dlg.h"
#include "ui/contacts/SearchKernel.h"

namespace Zeq::Ng {

class CSearchDlg;
class CZeriDarevoDlg;

class CMainWindowSearch final : public IAddContactOwner
{
public:
    using TCall = std::function<void(const TContact& contact)>;
    // call: a call to the contact as the contacts pane places it.
    CMainWindowSearch(CZeriDarevoDlg& window, TCall call);
    ~CMainWindowSearch() override;

    // Resets the dialog and shows it with the text in its name field; a
    // visible add-contact dialog gives up its place to it.
    void Show(const std::string& sText);
    // The add-contact dialog for the context, pre-filled; a visible search
    // gives up its place to it. An add-contact dialog already shown keeps
    // what it shows.
    void ShowAddContact(const std::string& sNumber, const std::string& sName, uint64_t uiGroupMask, EContext context);
    // Where the add-contact dialog sends the answers of its SMS openings
    // (the SMS picker, which shows them on); the window shows them until
    // one is set.
    void SetAddContactResultTarget(Platform::HWND hWnd, Platform::UINT uiMsg);
    Platform::HWND GetAddContactResultTarget() const { return m_hResultTarget; }
    void Retranslate();
    CSearchDlg* GetDialog() { return m_pDialog.get(); }
    CAddContactV4Dlg* GetAddContactDialog() { return m_pAddDialog.get(); }

    void AskAddContact(const TContact& contact) override;
    void CallContact(const TContact& contact) override;
    void ShowContactProfile(const TContact& contact, bool bOfferAdd) override;
    bool IsContactProfileVisible() override;
    void CloseContactProfileDialog() override;
    void GetOwnProfile(TContact& contact) override;
    EContext TakeAddContactContext() override;
    CVoipCommonTypes::ECountry GetHomeCountry() override;
    void ShowAddContactResult(Platform::WPARAM wParam, const CVoipSignalingMessageV2* pAnswer) override;

private:
    CZeriDarevoDlg& m_window;
    TCall m_call;
    std::unique_ptr<CSearchDlg> m_pDialog;
    std::unique_ptr<CAddContactV4Dlg> m_pAddDialog;
    EContext m_context = EContext::None;
    Platform::HWND m_hResultTarget = Platform::kNoWindow;
    Platform::UINT m_uiResultTargetMsg = 0;
};

} // namespace Zeq::Ng
