// The Account menu's sign-in, sign-out and registration, which the status
// commands and the tray menu hand over to, and what the first-run wizard's
// sign-up page asks of the window.
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/controls/HistoryComboModel.h"
#include "platform/ui/DesktopDialogs.h"
#include "ui/app/CallControl.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/MainWindowGettingStarted.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/SessionKernel.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/app/base/RegistrationAnswer.h"
#include "ui/panes/ChildBusyDlg.h"
#include "ui/panes/ChildDlgSms.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

constexpr uint32_t IDS_LOGOFF_CALLS_IN_PROGRESS = 185;
constexpr uint32_t IDS_BOTH_MANDATORY = 439;
constexpr uint32_t IDS_USER_MANDATORY = 440;
constexpr uint32_t IDS_PASSWORD_MANDATORY = 441;
constexpr int32_t kManualLogoffCode = 1;
constexpr const char* kManualLogoffText = "Manual logoff from the popupmenu";

} // namespace

// The window's side of the sign-up page: the kernel and the stored account
// through the window's links.
class CZeriDarevoDlg::CSignUpHost final : public ISignUpHost
{
public:
    // The window itself keeps this object in m_pSignUpHost, so the reference stays good for as
    // long as the host is in use.
    explicit CSignUpHost(CZeriDarevoDlg& window)
        : m_window(window)
    {
    }
    void SetLastConnectionEvent(int iEvent) override { m_window.m_iLastConnectionEvent = iEvent; }
    void SetLogonRequested() override { m_window.m_bLogonRequested = true; }
    void StoreAccount(const std::string& sUserName, const std::string& sPassword, bool bAutoLogon) override
    {
        m_window.m_links.StoreAccount(sUserName, sPassword, bAutoLogon);
    }
    void Logon() override { m_window.m_links.Logon(); }
    void Logoff(int32_t iCode, const std::string& sText) override { m_window.m_links.Logoff(iCode, sText); }
    void RegisterAccount(HWND hWnd, UINT uiMsg, const TRegistrationData& data) override
    {
        m_window.m_links.RegisterAccount(hWnd, uiMsg, data);
    }
    void OnAccountRegistered() override { m_window.OnAccountRegistered(); }

private:
    CZeriDarevoDlg& m_window;
};

// Makes the host on the first request and returns the same one afterwards, so the page may keep
// the reference while the window lives.
ISignUpHost& CZeriDarevoDlg::GetSignUpHost()
{
    if (m_pSignUpHost == nullptr)
        m_pSignUpHost = std::make_unique<CSignUpHost>(*this);
    return *m_pSignUpHost;
}

// Records the success in the profile after each registration, but closes registration only when
// the count reaches its limit.
void CZeriDarevoDlg::OnAccountRegistered()
{
    m_profile.WriteProfileInt("GettingStarted", "RegisterUserSucceeded", 1);
    // Raised before the comparison, so the registration that reaches the limit is the one that
    // greys the command, not the one after it.
    if (++m_iAccountsRegistered < kMaxRegisteredAccounts)
        return;
    m_menu.EnableMenuItem(kRegisterCommand, MF_BYCOMMAND | MF_GRAYED);
    CloseRegistration();
}

void CZeriDarevoDlg::OnSignIn()
{
    // A stored account logs on at once; otherwise the log-on pane asks.
    if (m_links.GetStoredUserName().empty() || m_links.GetStoredPassword().empty()) {
        ShowLogonPane({});
    } else {
        // Until the balance tells otherwise.
        GetSmsPane().SetTrialSmsMode(true);
        m_links.Logon();
    }
}

// Shows the log-on dialog again and again until both a name and a password are stored (true) or it
// ends with something other than OK (false). What was entered is read back from the stored
// account, not from the dialog.
bool CZeriDarevoDlg::AskForAccount()
{
    while (m_links.ShowLogonDialog(false) == IDOK) {
        const bool bNoUser = m_links.GetStoredUserName().empty();
        const bool bNoPassword = m_links.GetStoredPassword().empty();
        if (!bNoUser && !bNoPassword)
            return true;
        // Picks the text for what is missing: both empty gives 439, a password without a name 440,
        // a name without a password 441. The loop then asks again.
        const uint32_t uiMissing = bNoUser && bNoPassword ? IDS_BOTH_MANDATORY
            : bNoUser                                     ? IDS_USER_MANDATORY
                                                          : IDS_PASSWORD_MANDATORY;
        m_links.ShowMessageBox(this, LoadTranslatedString(uiMissing), GetProductName(), MB_ICONINFORMATION);
    }
    return false;
}

void CZeriDarevoDlg::OnAccountSignIn()
{
    // The dialog logged on itself.
    if (AskForAccount())
        SaveSettings(0);
}

void CZeriDarevoDlg::OnRegisterNewUser()
{
    m_links.ShowLogonDialog(true);
}

// Sets the state of all four commands from the log-on state at the time of the call, so a menu has
// to be marked again after a log-on or log-off. Registering also needs registration to be still
// open.
void CZeriDarevoDlg::MarkAccountCommands(CMenu& menu)
{
    const bool bLoggedOn = m_pSessionKernel->IsLoggedOn();
    const auto enable = [&menu](UINT uiCommand, bool bEnable) {
        menu.EnableMenuItem(uiCommand, MF_BYCOMMAND | (bEnable ? MF_ENABLED : MF_GRAYED));
    };
    enable(kAccountSignInCommand, !bLoggedOn);
    enable(kRegisterCommand, !bLoggedOn && !IsRegistrationClosed());
    enable(kChangePasswordCommand, bLoggedOn);
    enable(kGettingStartedCommand, !bLoggedOn);
}

// True when the log-off may go ahead: at once without a connected call, otherwise after asking.
// The number in the question is the count of call control rows.
bool CZeriDarevoDlg::ConfirmLogoffDuringCalls()
{
    if (m_links.CountConnectedCalls() <= 0)
        return true;
    const std::string sText
        = FormatTranslatedString(IDS_LOGOFF_CALLS_IN_PROGRESS, int(m_pCalls->Control().GetRows().size()));
    // Cancel alone holds the log-off back; any other result counts as consent.
    return m_links.ShowMessageBox(this, sText, {}, MB_OKCANCEL | MB_ICONQUESTION) != IDCANCEL;
}

void CZeriDarevoDlg::OnSignOut()
{
    if (ConfirmLogoffDuringCalls())
        m_links.Logoff(kManualLogoffCode, kManualLogoffText);
}

void CZeriDarevoDlg::OnSignOutAndForgetPassword()
{
    if (!ConfirmLogoffDuringCalls())
        return;
    // Comes after the question, so that cancelling leaves the stored password as it was along with
    // the session.
    m_links.ForgetStoredPassword();
    m_links.Logoff(kManualLogoffCode, kManualLogoffText);
}

} // namespace Zeq::Ng
