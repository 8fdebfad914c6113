// The main window's call dashboard: the command that opens it and the mark
// on the command while it is open.
#include "platform/ui/Menu.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/panes/Dashboard.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

void CZeriDarevoDlg::OnDashboard()
{
    m_pDashboard->Open();
}

void CZeriDarevoDlg::MarkDashboardCommand(CMenu& menu)
{
    menu.CheckMenuItem(kDashboardCommand, MF_BYCOMMAND | (m_pDashboard->IsOpen() ? MF_CHECKED : MF_UNCHECKED));
}

} // namespace Zeq::Ng
