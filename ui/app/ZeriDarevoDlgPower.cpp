// The main window's side of the system's power and of the desktop session:
// sleep logs off, waking logs on again, a suspend query while calls exist
// asks the user, and the panes ask who has the foreground.
#include "desktop/shell/SuspendRequestDlg.h"
#include "platform/audio/DeviceWatcher.h"
#include "framework/core/FrameworkLock.h"
#include "platform/ui/session/PowerSession.h"
#include "platform/ui/session/WindowAttention.h"
#include "ui/app/CallControl.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/MainWindowSession.h"
#include "ui/app/SessionKernel.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/panes/ChatDlg.h"
#include "ui/panes/KernelUi.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

constexpr int32_t kSuspendLogoffCode = 11;
constexpr const char* kSuspendLogoffText = "Windows was suspended, either automatic or manual.";
// The one dialog result that denies the suspend query; any other lets it pass.
constexpr int kSuspendRefused = 7;
// Equal to kSuspendRefused by value only: this one is passed to ExitApplication as its code.
constexpr int32_t kSessionEndExitCode = 7;
constexpr const char* kSessionEndReason = "The session for this windows user was ended";

} // namespace

void CZeriDarevoDlg::StartDesktopSession(std::unique_ptr<IPowerSession> pPower, const std::string& sLabelName)
{
    // The session has to exist before UpdateSessionCalls, which does nothing without one. Likewise
    // the sound card list is made before the watcher that is given a reference to it.
    m_pSession = std::make_unique<CMainWindowSession>(*this, std::move(pPower), sLabelName);
    UpdateSessionCalls();
    m_pSoundCards = Audio::CreateAlsaSoundCardList();
    m_pDeviceWatcher = std::make_unique<Audio::CDeviceWatcher>(*m_pSoundCards, GetSafeHwnd());
}

void CZeriDarevoDlg::UpdateSessionCalls()
{
    if (m_pSession != nullptr)
        m_pSession->SetCallsActive(GetKernelUi().GetActiveCallIds(nullptr) > 0);
}

LRESULT CZeriDarevoDlg::OnPowerBroadcast(WPARAM wParam, LPARAM)
{
    switch (wParam) {
    case PBT_APMQUERYSUSPEND:
        // The dialog runs only if there are active calls, and the reply to the query waits until
        // the user has closed it.
        if (GetKernelUi().GetActiveCallIds(nullptr) > 0 && RunSuspendRequest() == kSuspendRefused)
            return BROADCAST_QUERY_DENY;
        break;
    case PBT_APMSUSPEND:
        // Only a user who was on line comes back on line after the wake.
        m_bLogonAfterResume = m_pSessionKernel->IsLoggedOn() || m_pSessionKernel->IsConnecting();
        m_pSessionKernel->MarkSystemSuspended();
        // Logging off comes after the flag is taken; read later, the kernel could already be off
        // line and no logon would follow the wake.
        m_links.Logoff(kSuspendLogoffCode, kSuspendLogoffText);
        break;
    case PBT_APMRESUMECRITICAL:
    case PBT_APMRESUMESUSPEND:
    case PBT_APMRESUMEAUTOMATIC:
        if (m_bLogonAfterResume && !m_pSessionKernel->IsConnecting() && !m_pSessionKernel->IsLoggedOn())
            m_links.Logon();
        // Windows can send more than one resume message for a single wake. Clearing the flag at
        // the first keeps the later ones from logging on again, while each is still forwarded to
        // the logon pane.
        m_bLogonAfterResume = false;
        ForwardPowerEventToLogonPane(wParam);
        break;
    default:
        break;
    }
    return 1;
}

LRESULT CZeriDarevoDlg::OnActivateApp(WPARAM wParam, LPARAM)
{
    CChildDlgContacts& contacts = ContactsPane();
    // Zero means the application is losing activation. The message can arrive while the pane or
    // its list has no window, hence both handle checks.
    if (wParam == 0 && contacts.GetSafeHwnd() != kNoWindow && contacts.GetList().GetSafeHwnd() != kNoWindow)
        contacts.HideHoverWindows();
    return 0;
}

LRESULT CZeriDarevoDlg::OnEndSession(WPARAM wParam, LPARAM)
{
    // Zero means that the session goes on after all, so the client keeps running.
    if (wParam != 0)
        ExitApplication(kSessionEndExitCode, kSessionEndReason, false);
    return 0;
}

LRESULT CZeriDarevoDlg::OnPowerRequest(WPARAM wParam, LPARAM)
{
    if (wParam != PWR_SUSPENDREQUEST)
        return 0;
    // Decided by the rows of the call control without asking the user: a single row is enough to
    // refuse.
    return m_pCalls->Control().GetRows().empty() ? PWR_OK : PWR_FAIL;
}

int CZeriDarevoDlg::RunSuspendRequest()
{
    CSuspendRequestDlg dialog(*this, this);
    return static_cast<int>(dialog.DoModal());
}

bool CZeriDarevoDlg::IsOtherWindowInForeground()
{
    const HWND hForeground = GetWindowAttention().GetForegroundWindow();
    // True for anything but a chat window, so the main window itself counts as other too. A handle
    // without a CWnd object gives a null pointer, which the cast turns into null and so also into
    // true.
    return hForeground == kNoWindow || dynamic_cast<CChatDlg*>(CWnd::FromHandle(hForeground)) == nullptr;
}

} // namespace Zeq::Ng
