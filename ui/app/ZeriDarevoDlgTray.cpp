// The main window's side of its tray icon: the icon's clicks, the tray
// menu's end-call commands and the own status in the status bar.
#include <array>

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

void CZeriDarevoDlg::SetStatusIcon(int iStatus)
{
    if (const HICON hIcon = m_pTray->GetStatusBarIcon(iStatus);
        hIcon != nullptr && GetStatusBar().GetSafeHwnd() != kNoWindow)
        GetStatusBar().SetIcon(kStatusIconPart, hIcon);
    m_pTray->SetStatus(iStatus);
}

void CZeriDarevoDlg::OnStatusBarButtonDown(HWND hWnd)
{
    CCustomStatusBarCtrl& bar = GetStatusBar();
    if (hWnd == kNoWindow || hWnd != bar.GetSafeHwnd())
        return;
    POINT point = CWnd::GetCursorPos();
    bar.ScreenToClient(&point);
    std::array<int, kStatusIconPart + 1> aiEdges {};
    if (bar.GetParts(int(aiEdges.size()), aiEdges.data()) > kStatusIconPart
        && point.x > aiEdges[kStatusIconPart - 1] && point.x < aiEdges[kStatusIconPart])
        m_pTray->ShowStatusMenu();
}

void CZeriDarevoDlg::UseTrayShell(ITrayShell& shell)
{
    m_pTray = std::make_unique<CMainWindowTray>(*this, &shell);
}

} // namespace Zeq::Ng
