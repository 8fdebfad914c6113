/*
 * Paints the box itself from the check state the button holds and from its own editable flag.
 * Input is filtered in the window procedure, before the button class sees it.
 */
#include "ui/controls/StartPageCheckbox.h"

#include "platform/ui/DrawStyles.h"
#include "platform/ui/PaintDc.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CStartPageCheckbox, CButton)
    ON_WM_PAINT()
END_MESSAGE_MAP()

void CStartPageCheckbox::SetEditable(bool bEditable)
{
    if (bEditable == m_bEditable)
        return;
    m_bEditable = bEditable;
    // Before the window exists only the flag is kept, and the first paint reads it.
    if (GetSafeHwnd() != kNoWindow)
        Invalidate();
}

LRESULT CStartPageCheckbox::WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam)
{
    // Only user input is dropped; code can still set the check by message.
    if (!m_bEditable && (uiMsg == WM_KEYDOWN || uiMsg == WM_LBUTTONDOWN || uiMsg == WM_LBUTTONDBLCLK))
        return 0;
    return CButton::WindowProc(uiMsg, wParam, lParam);
}

void CStartPageCheckbox::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    UINT uiState = DFCS_BUTTONCHECK;
    if (SendMessage(BM_GETCHECK) == BST_CHECKED)
        uiState |= DFCS_CHECKED;
    if (!m_bEditable)
        uiState |= DFCS_INACTIVE;
    dc.DrawFrameControl(&client, DFC_BUTTON, uiState);
}

} // namespace Zeq::Ng
