/*
 * Moves an existing account's credentials between the page's controls and its public members, and
 * keeps the host's OK button in step with the fields. ShowFields and ReadFields are the two
 * directions, and the dialog calls ReadFields before it uses the members. Edited names, chosen
 * names and password changes end in UpdateOkState, which looks at the controls and not at the
 * members.
 */
#include "ui/dialogs/LogonDlgV2Existing.h"

#include "desktop/translation/Translator.h"
#include "ui/dialogs/AccountStore.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr UINT kUserNameId = 1095;
constexpr UINT kPasswordId = 1027;
constexpr UINT kForgotPasswordId = 1355;
constexpr UINT kAutoLogonId = 1048;
// The service's password-retrieval page.
constexpr int kPasswordRetrievalLink = 6;

} // namespace

BEGIN_MESSAGE_MAP(CLogonDlgV2Existing, CLogonPage)
ON_CBN_EDITCHANGE(kUserNameId, OnUserNameEdited)
ON_CBN_SELCHANGE(kUserNameId, OnUserNameChosen)
ON_EN_CHANGE(kPasswordId, OnPasswordChanged)
END_MESSAGE_MAP()

CLogonDlgV2Existing::CLogonDlgV2Existing(AccountStore& account, ELogonPageHost eHost)
    : CLogonPage(IDD, eHost)
    , m_account(account)
{
}

void CLogonDlgV2Existing::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, kUserNameId, m_userNames);
    DDX_Control(pDX, kPasswordId, m_password);
    DDX_Control(pDX, kForgotPasswordId, m_forgotPassword);
    DDX_Control(pDX, kAutoLogonId, m_autoLogonBox);
}

bool CLogonDlgV2Existing::OnInitDialog()
{
    CLogonPage::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    m_userNames.LoadHistory(AccountStore::kUserNameHistorySection, AccountStore::kUserNameHistoryPrefix);
    m_forgotPassword.SetURL(GetProviderWebLink(kPasswordRetrievalLink));
    // The name is not loaded here; CLogonDlgV2 sets it and calls ShowFields again.
    m_sPassword = m_account.GetPassword();
    m_bAutoLogon = m_account.IsAutoLogon();
    ShowFields();
    return true;
}

void CLogonDlgV2Existing::ShowFields()
{
    if (GetSafeHwnd() == kNoWindow)
        return;
    m_userNames.SetWindowText(m_sUserName);
    m_password.SetWindowText(m_sPassword);
    m_autoLogonBox.SetCheck(m_bAutoLogon);
    UpdateOkState();
}

void CLogonDlgV2Existing::ReadFields()
{
    // Without a window the members keep their values, so a caller may set them directly.
    if (GetSafeHwnd() == kNoWindow)
        return;
    m_sUserName = m_userNames.GetWindowText();
    m_sPassword = m_password.GetWindowText();
    m_bAutoLogon = m_autoLogonBox.GetCheck();
}

void CLogonDlgV2Existing::AddToHistory(const std::string& sUserName)
{
    if (GetSafeHwnd() != kNoWindow)
        m_userNames.AddToHistory(sUserName);
}

void CLogonDlgV2Existing::FocusPassword()
{
    m_password.SetFocus();
}

void CLogonDlgV2Existing::SelectPassword()
{
    // The range 0 to -1 selects the whole text of an edit control.
    m_password.SetSel(0, -1);
}

void CLogonDlgV2Existing::SetAutoLogonBox(bool bChecked)
{
    m_bAutoLogon = bChecked;
    if (GetSafeHwnd() != kNoWindow)
        m_autoLogonBox.SetCheck(bChecked);
}

void CLogonDlgV2Existing::UpdateOkState()
{
    if (GetSafeHwnd() == kNoWindow)
        return;
    EnableHostOk(!m_userNames.GetWindowText().empty() && !m_password.GetWindowText().empty());
}

void CLogonDlgV2Existing::OnUserNameEdited()
{
    // Another name: the password shown belongs to the stored one.
    m_password.SetWindowText("");
    UpdateOkState();
}

void CLogonDlgV2Existing::OnUserNameChosen()
{
    // On CBN_SELCHANGE the edit part still shows the former text, so the chosen entry is copied
    // there first; UpdateOkState would otherwise judge the old name. A negative index means that
    // nothing is selected, and the text stays.
    const int iIndex = m_userNames.GetCurSel();
    std::string sName;
    if (iIndex >= 0 && m_userNames.GetLBText(iIndex, sName) >= 0)
        m_userNames.SetWindowText(sName);
    // The emptied password keeps OK disabled until one is typed for this name.
    m_password.SetWindowText("");
    UpdateOkState();
}

void CLogonDlgV2Existing::OnPasswordChanged()
{
    UpdateOkState();
}

} // namespace Zeq::Ng
