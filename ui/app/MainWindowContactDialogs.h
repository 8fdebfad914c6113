#pragma once
// The main window's contact dialogs that live as long as it does: the
// modify-contact dialog, made at its first use and hidden between uses, and
// what it asks of the kernel and the window. UI thread.
#include <memory>
#include <string>

#include "ui/contacts/ModifyContactDlg.h"

namespace Zeq::Ng {

class CZeriDarevoDlg;

class CMainWindowContactDialogs final : public IModifyContactOwner
{
public:
    explicit CMainWindowContactDialogs(CZeriDarevoDlg& window);
    ~CMainWindowContactDialogs() override;

    // A copy of the contact in the modify-contact dialog, opened normally.
    void ShowModifyContact(const TContact& contact);
    void Retranslate();
    // The dialogs that must not outlive a log-off hear of it.
    void BroadcastLoggedOff();
    CModifyContactDlg* GetModifyDialog() { return m_pModify.get(); }

    CVoipCommonTypes::ECountry GetHomeCountry() override;
    bool FindContact(const std::string& sUserName, uint32_t uiKind, TContact& contact) override;
    void UpdateContactDetails(const std::string& sPreviousName, const TContact& contact) override;
    void SendClientStats(const CVoipSignalingMessageV2::IEAutoModifyContactStatsV1& stats) override;

private:
    CZeriDarevoDlg& m_window;
    std::unique_ptr<CModifyContactDlg> m_pModify;
};

} // namespace Zeq::Ng
