// The main window's side of its tray icon: the icon's clicks and the
// tray menu's end-call commands.
#include "ui/app/MainWindowTray.h"
#include "ui/app/ZeriDarevoDlg.h"

namespace Zeq::Ng {

using namespace Platform;

LRESULT CZeriDarevoDlg::OnTrayNotify(WPARAM, LPARAM lParam)
{
    m_pTray->OnNotify(lParam);
    return 0;
}

void CZeriDarevoDlg::OnEndCallCommand(UINT uiCommand)
{
    m_pTray->OnEndCallCommand(uiCommand);
}

void CZeriDarevoDlg::UseTrayShell(ITrayShell& shell)
{
    m_pTray = std::make_unique<CMainWindowTray>(*this, &shell);
}

} // namespace Zeq::Ng
