/*
 * Runs the about box modally over the main window and returns once it closes.
 */
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/dialogs/AboutDlg.h"

namespace Zeq::Ng {

void CZeriDarevoDlg::OnAboutCommand()
{
    CAboutDlg about(this);
    about.DoModal();
}

} // namespace Zeq::Ng
