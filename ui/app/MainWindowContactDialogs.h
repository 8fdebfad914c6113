#pragma once
// The main window's contact dialogs that live as long as it does: the
// modify-contact and send-contacts dialogs, made at their first use and
// hidden between uses, and what they ask of the kernel and the window. UI
// thread.
#include <memory>
#include <string>
#include <vector>

#include "ui/contacts/ModifyContactDlg.h"
#include "ui/contacts/SendContactsDlg.h"

namespace Zeq::Ng {

class CZeriDarevoDlg;

class CMainWindowContactDialogs final : public IModifyContactOwner, public ISendContactsKernel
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
    // The send-contacts window with the recipients text.
    void ShowSendContacts(const std::string& sRecipients);
    CSendContactsDlg* GetSendDialog() { return m_pSend.get(); }

    CVoipCommonTypes::ECountry GetHomeCountry() override;
    bool FindContact(const std::string& sUserName, uint32_t uiKind, TContact& contact) override;
    void UpdateContactDetails(const std::string& sPreviousName, const TContact& contact) override;
    void SendClientStats(const CVoipSignalingMessageV2::IEAutoModifyContactStatsV1& stats) override;

    bool IsLoggedOn() override;
    std::vector<TContact> GetContacts() override;
    bool ContactExists(const std::string& sUserName, uint32_t& uiKind) override;
    int32_t StartSession(const std::string& sUserName, Platform::HWND hWnd, Platform::UINT uiMsg) override;
    bool SendSessionMessage(int32_t iSessionId, CVoipSignalingMessageV2& message) override;
    void EndSession(int32_t iSessionId, uint32_t uiReason) override;
    void GetSessionEndInfo(int32_t iSessionId, uint32_t& uiReason, uint32_t& uiSide) override;

private:
    CZeriDarevoDlg& m_window;
    std::unique_ptr<CModifyContactDlg> m_pModify;
    std::unique_ptr<CSendContactsDlg> m_pSend;
};

} // namespace Zeq::Ng
