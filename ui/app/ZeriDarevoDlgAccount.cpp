// The Account menu's sign-in and sign-out, which the status commands and
// the tray menu hand over to.
#include "client/kernel/TranslatedStrings.h"
#include "platform/ui/DesktopDialogs.h"
#include "ui/app/CallControl.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/panes/ChildDlgSms.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

constexpr uint32_t IDS_LOGOFF_CALLS_IN_PROGRESS = 185;
constexpr int32_t kManualLogoffCode = 1;
constexpr const char* kManualLogoffText = "Manual logoff from the popupmenu";

} // namespace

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

bool CZeriDarevoDlg::ConfirmLogoffDuringCalls()
{
    if (m_links.CountConnectedCalls() <= 0)
        return true;
    const std::string sText
        = FormatTranslatedString(IDS_LOGOFF_CALLS_IN_PROGRESS, int(m_pCalls->Control().GetRows().size()));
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
    m_links.ForgetStoredPassword();
    m_links.Logoff(kManualLogoffCode, kManualLogoffText);
}

} // namespace Zeq::Ng
