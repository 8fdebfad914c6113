/*
 * Exchanges the session id between its text field and m_iSessionId.
 */
#include "util/dialogs/SessionTestDlg.h"

namespace Zeq::Ng {

void CSessionTestDlg::DoDataExchange(Platform::CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    Platform::DDX_Text(pDX, kSessionIdId, m_iSessionId);
}

} // namespace Zeq::Ng
