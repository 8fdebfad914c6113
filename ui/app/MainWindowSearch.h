#pragma once
// The main window's user search: the one search dialog, made at its first
// use, and what the search results ask of the window (sending a contact
// request, calling, showing a profile). UI thread.
#include <functional>
#include <memory>
#include <string>

#include "ui/contacts/SearchKernel.h"

namespace Zeq::Ng {

class CSearchDlg;
class CZeriDarevoDlg;

class CMainWindowSearch final : public ISearchOwner
{
public:
    using TCall = std::function<void(const TContact& contact)>;
    // call: a call to the contact as the contacts pane places it.
    CMainWindowSearch(CZeriDarevoDlg& window, TCall call);
    ~CMainWindowSearch() override;

    // Resets the dialog and shows it with the text in its name field.
    void Show(const std::string& sText);
    void Retranslate();
    CSearchDlg* GetDialog() { return m_pDialog.get(); }

    void AskAddContact(const TContact& contact) override;
    void CallContact(const TContact& contact) override;
    void ShowContactProfile(const TContact& contact, bool bOfferAdd) override;
    bool IsContactProfileVisible() override;
    void CloseContactProfileDialog() override;
    void GetOwnProfile(TContact& contact) override;

private:
    CZeriDarevoDlg& m_window;
    TCall m_call;
    std::unique_ptr<CSearchDlg> m_pDialog;
};

} // namespace Zeq::Ng
