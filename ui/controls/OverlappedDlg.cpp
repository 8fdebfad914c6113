/*
 * Swaps the main window between its usual contents and this dialog. ShowOverlapped clears the
 * surroundings before it fits the client area to the dialog; HideOverlapped turns resizing, menu
 * and main view back on, then sets the client size.
 */
#include "ui/controls/OverlappedDlg.h"

#include <cstdint>

#include "util/Registry.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

COverlappedDlg::COverlappedDlg(IMainWindow& mainWindow, UINT uiTemplateId, CWnd* pParent)
    : CZeqWnd<CDialogEx>(true)
    , m_mainWindow(mainWindow)
{
    m_uiTemplateId = uiTemplateId;
    m_pParentWnd = pParent;
}

void COverlappedDlg::ShowOverlapped()
{
    m_mainWindow.SetResizable(false);
    m_mainWindow.ShowMenuBar(false);
    m_mainWindow.ShowMainView(false);
    m_mainWindow.HideBanner();
    m_mainWindow.ShowPane(0);
    RECT window;
    GetWindowRect(&window);
    // The dialog's outer size becomes the client size: edges 100,100 to 500,400 give 400 by 300.
    m_mainWindow.SetClientAreaSize(window.Width(), window.Height());
    ShowWindow(SW_SHOW);
    SetFocus();
}

void COverlappedDlg::HideOverlapped()
{
    ShowWindow(SW_HIDE);
    m_mainWindow.SetResizable(true);
    m_mainWindow.ShowMenuBar(true);
    m_mainWindow.ShowMainView(true);
    // The main window stores its size itself as it is resized.
    int32_t iWidth = 0;
    int32_t iHeight = 0;
    // Either value missing makes the design size replace both.
    if (!AppRegReadInt("WindowPositions", "MainWindowWidth", iWidth)
        || !AppRegReadInt("WindowPositions", "MainWindowHeight", iHeight))
        m_mainWindow.GetDesignClientSize(iWidth, iHeight);
    m_mainWindow.SetClientAreaSize(iWidth, iHeight);
}

} // namespace Zeq::Ng
