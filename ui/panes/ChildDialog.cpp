/*
 * Supplies what pages share: leaving is allowed in both directions, and the dialog and its static
 * texts paint no background.
 */
#include "ui/panes/ChildDialog.h"

#include "platform/ui/Dc.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CChildDialog, CDialog)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CChildDialog::CChildDialog(UINT uiTemplateId, CWnd* pParent)
    : CDialog(uiTemplateId, pParent)
{
}

bool CChildDialog::CanLeavePage(int)
{
    return true;
}

HBRUSH CChildDialog::OnCtlColor(CDC* pDC, CWnd*, UINT uiCtlColor)
{
    // Control kinds other than these two keep this default brush.
    const auto hBrush = reinterpret_cast<HBRUSH>(Default());
    if (uiCtlColor != CTLCOLOR_DLG && uiCtlColor != CTLCOLOR_STATIC)
        return hBrush;
    // Without this, text would be drawn on filled boxes despite the empty brush.
    pDC->SetBkMode(TRANSPARENT);
    return GetStockObject(NULL_BRUSH);
}

} // namespace Zeq::Ng
