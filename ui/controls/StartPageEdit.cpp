/*
 * Blocks input in the window procedure and picks the colours when the parent reflects its colour
 * request, both from one editable flag. A change of the flag repaints, which asks for the colours
 * again.
 */
#include "ui/controls/StartPageEdit.h"

#include "platform/ui/SysColors.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CStartPageEdit, CEdit)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

void CStartPageEdit::SetEditable(bool bEditable)
{
    if (bEditable == m_bEditable)
        return;
    m_bEditable = bEditable;
    if (GetSafeHwnd() != kNoWindow)
        Invalidate();
}

LRESULT CStartPageEdit::WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam)
{
    // Pastes come as keys, from the context menu, or from the middle button
    // (the desktop's selection).
    if (!m_bEditable
        && (uiMsg == WM_KEYDOWN || uiMsg == WM_CHAR || uiMsg == WM_RBUTTONDOWN || uiMsg == WM_CONTEXTMENU
            || uiMsg == WM_MBUTTONDOWN || uiMsg == WM_MBUTTONUP))
        return 0;
    return CEdit::WindowProc(uiMsg, wParam, lParam);
}

// The text background and the brush use the same system colour, so no patch shows behind the text.
// The brush belongs to the system and must not be deleted.
HBRUSH CStartPageEdit::CtlColor(CDC* pDC, UINT)
{
    const int iBackground = m_bEditable ? COLOR_WINDOW : COLOR_BTNFACE;
    pDC->SetBkColor(GetSysColor(iBackground));
    pDC->SetTextColor(GetSysColor(m_bEditable ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    return GetSysColorBrush(iBackground);
}

} // namespace Zeq::Ng
