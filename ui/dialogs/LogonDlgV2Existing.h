#pragma once
// Log-on page 720: an existing account's user name (with the history of
// names), password and automatic log-on. OK is enabled exactly when both
// name and password are filled; a change of the name empties the password.
#include <string>

#include "client/stores/widgets/HistoryCombo.h"
#include "platform/ui/Controls.h"
#include "ui/controls/MyButton.h"
#include "ui/controls/MyHyperLink.h"
#include "ui/dialogs/LogonPage.h"

namespace Zeq::Ng {

class AccountStore;

class CLogonDlgV2Existing : public CLogonPage
{
public:
    static constexpr Platform::UINT IDD = 720;

    explicit CLogonDlgV2Existing(AccountStore& account, ELogonPageHost eHost = ELogonPageHost::Dialog);

    void UpdateOkState() override;
    // The fields shown, from the members.
    void ShowFields();
    // The members, from the fields.
    void ReadFields();
    // At the top of the history, which is saved.
    void AddToHistory(const std::string& sUserName);
    void FocusPassword();
    // The whole password selected, so that typing replaces it.
    void SelectPassword();
    // The automatic log-on box's state.
    void SetAutoLogonBox(bool bChecked);

    std::string m_sUserName;
    std::string m_sPassword;
    bool m_bAutoLogon = false;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnUserNameEdited();
    void OnUserNameChosen();
    void OnPasswordChanged();
    DECLARE_MESSAGE_MAP()

private:
    AccountStore& m_account;
    CHistoryCombo m_userNames;
    Platform::CEdit m_password;
    CMyHyperLink m_forgotPassword;
    CMyCheckBox m_autoLogonBox;
};

} // namespace Zeq::Ng
