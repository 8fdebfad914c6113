// The own-status commands that the tray menu, the status-bar menu and the
// Account menu share, and their marks when one of those menus opens.
#include "framework/core/FrameworkLock.h"
#include "platform/ui/Menu.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/SessionKernel.h"
#include "ui/app/ZeriDarevoDlg.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

// The account commands a status command hands over to.
constexpr UINT kSignInCommand = 32790;
constexpr UINT kSignOutCommand = 32789;
constexpr UINT kSignOutForgetCommand = 33225;
constexpr uint32_t kIdleIntervalMs = 1000;

} // namespace

// Each row gives the command, its status, when it is enabled and the account command it hands over
// to. A row has either a status or an account command; 0 means it has none. Two rows sign out the
// same way but are enabled in different states, 32820 while connecting and 32821 once logged on.
const std::array<CZeriDarevoDlg::TStatusCommand, 9> CZeriDarevoDlg::kStatusCommands = {{
    {32819, kStatusOnline, EStatusEnable::Always, 0},
    {32822, kStatusAway, EStatusEnable::LoggedOn, 0},
    {32823, kStatusNotAvailable, EStatusEnable::LoggedOn, 0},
    {32824, kStatusBusy, EStatusEnable::LoggedOn, 0},
    {32825, kStatusAppearOffline, EStatusEnable::LoggedOn, 0},
    {32827, 0, EStatusEnable::LoggedOff, kSignInCommand},
    {32820, 0, EStatusEnable::Connecting, kSignOutCommand},
    {32821, 0, EStatusEnable::LoggedOn, kSignOutCommand},
    {32826, 0, EStatusEnable::LoggedOn, kSignOutForgetCommand},
}};

// Returns null for an id outside the table. The pointer leads into the static table, so it stays
// valid.
const CZeriDarevoDlg::TStatusCommand* CZeriDarevoDlg::FindStatusCommand(UINT uiCommand)
{
    for (const TStatusCommand& command : kStatusCommands)
        if (command.uiId == uiCommand)
            return &command;
    return nullptr;
}

void CZeriDarevoDlg::OnStatusCommand(UINT uiCommand)
{
    const TStatusCommand* pCommand = FindStatusCommand(uiCommand);
    if (pCommand == nullptr)
        return;
    const bool bLoggedOn = m_pSessionKernel->IsLoggedOn();
    // "Online" goes on line: the sign-in when logged off, else the status
    // and the idle detection that may set "Away" by itself.
    if (pCommand->iStatus == kStatusOnline) {
        // The own status is set only when a session exists. Otherwise the sign-in command takes
        // over and idle detection is not started here.
        if (bLoggedOn) {
            m_pSessionKernel->SetUserStatus(kStatusOnline);
            StartTimer(kIdleTimer, kIdleIntervalMs);
        } else {
            SendMessage(WM_COMMAND, kSignInCommand, 0);
        }
        return;
    }
    // Each other command ends idle detection, even one that then does nothing more. If it went on
    // ticking, OnIdleTimer would turn a chosen "Away" back to "Online" as soon as the user moved
    // the mouse.
    StopTimer(kIdleTimer);
    if (pCommand->iStatus != 0) {
        m_pSessionKernel->SetUserStatus(static_cast<uint16_t>(pCommand->iStatus));
    } else if (pCommand->uiAccountCommand != kSignInCommand || !bLoggedOn) {
        // Reached for the sign-out rows, and for sign-in only while logged off: 32827 during a
        // session just stops the timer.
        SendMessage(WM_COMMAND, pCommand->uiAccountCommand, 0);
    }
}

void CZeriDarevoDlg::MarkStatusCommands(CMenu& menu)
{
    const bool bLoggedOn = m_pSessionKernel->IsLoggedOn();
    for (const TStatusCommand& command : kStatusCommands) {
        bool bEnabled = true;
        switch (command.eEnable) {
        case EStatusEnable::Always: break;
        case EStatusEnable::LoggedOn: bEnabled = bLoggedOn; break;
        // Logged off is asked for separately, since a connecting client is neither logged on nor
        // logged off. In that state only 32819 and 32820 are enabled.
        case EStatusEnable::LoggedOff: bEnabled = m_links.IsLoggedOff(); break;
        case EStatusEnable::Connecting: bEnabled = m_pSessionKernel->IsConnecting(); break;
        }
        menu.EnableMenuItem(command.uiId, MF_BYCOMMAND | (bEnabled ? MF_ENABLED : MF_GRAYED));
        // The status must be non-zero, so hand-over rows never get a mark, and a session must
        // exist. Logged on with own status 4 checks 32822; the same status without a session
        // checks nothing.
        const bool bMarked = command.iStatus != 0 && bLoggedOn && m_iOwnStatus == command.iStatus;
        menu.CheckMenuItem(command.uiId, MF_BYCOMMAND | (bMarked ? MF_CHECKED : MF_UNCHECKED));
    }
}

LRESULT CZeriDarevoDlg::OnInitMenuPopup(WPARAM wParam, LPARAM)
{
    // The marks are worked out afresh at each opening, so no state change has to update a menu. A
    // handle without a menu object is passed over.
    if (CMenu* pMenu = CMenu::FromHandle(static_cast<HMENU>(wParam))) {
        MarkStatusCommands(*pMenu);
        MarkAccountCommands(*pMenu);
        MarkLanguageCommands(*pMenu);
        MarkDashboardCommand(*pMenu);
        MarkViewCommands(*pMenu);
        for (const UINT uiCommand :
            {kPersonalProfileCommand, kChangeDisplayPictureCommand, kBackupContactsCommand, kRestoreContactsCommand})
            pMenu->EnableMenuItem(uiCommand, MF_BYCOMMAND | (m_pSessionKernel->IsLoggedOn() ? MF_ENABLED : MF_GRAYED));
    }
    return 0;
}

} // namespace Zeq::Ng
