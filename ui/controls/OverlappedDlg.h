#pragma once
// The base of the dialogs that for a while take the place of the main
// window's contents (log-on and start-up progress): shown, the main window
// shrinks to a fixed frame of the dialog's size without menu, view,
// banner or panes; hidden, the main window gets them back with the size
// the user left it in (or its design size). Derived classes draw
// themselves in Draw. User-interface thread only.
#include "desktop/MainWindow.h"
#include "platform/ui/Dialog.h"
#include "ui/controls/ZeqWnd.h"

namespace Zeq::Ng {

class COverlappedDlg : public CZeqWnd<Platform::CDialogEx>
{
public:
    COverlappedDlg(IMainWindow& mainWindow, Platform::UINT uiTemplateId, Platform::CWnd* pParent);

    void ShowOverlapped();
    void HideOverlapped();

private:
    IMainWindow& m_mainWindow;
};

} // namespace Zeq::Ng
