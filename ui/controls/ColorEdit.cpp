/*
 * Keeps an edit's text and background colours and hands them over when the control is asked how to
 * paint itself. The setters store a colour and request a repaint; CtlColor supplies the stored
 * values with a brush that must match the background colour.
 */
#include "ui/controls/ColorEdit.h"

#include "platform/ui/SysColors.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CColorEdit, CEdit)
    ON_WM_CTLCOLOR_REFLECT()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CColorEdit::CColorEdit()
    : m_crEditText(GetSysColor(COLOR_WINDOWTEXT))
    , m_crEditBack(GetSysColor(COLOR_WINDOW))
{
    m_editBrush.CreateSolidBrush(m_crEditBack);
}

void CColorEdit::SetTextColor(COLORREF colour)
{
    if (colour == m_crEditText)
        return;
    m_crEditText = colour;
    if (GetSafeHwnd() != kNoWindow)
        Invalidate();
}

void CColorEdit::SetBackgroundColor(COLORREF colour)
{
    if (colour == m_crEditBack)
        return;
    m_crEditBack = colour;
    // The brush object holds one handle, so the old brush is released before the new one is
    // created.
    m_editBrush.DeleteObject();
    m_editBrush.CreateSolidBrush(colour);
    if (GetSafeHwnd() == kNoWindow)
        return;
    Invalidate();
    if (CWnd* pParent = GetParent()) {
        RECT area;
        GetClientRect(&area);
        ClientToScreen(&area);
        pParent->ScreenToClient(&area);
        pParent->InvalidateRect(&area, false);
    }
}

HBRUSH CColorEdit::CtlColor(CDC* pDC, UINT)
{
    // Returning no brush leaves a disabled edit to its default colours.
    if (!IsWindowEnabled())
        return nullptr;
    pDC->SetTextColor(m_crEditText);
    pDC->SetBkColor(m_crEditBack);
    return static_cast<HBRUSH>(m_editBrush.GetSafeHandle());
}

void CColorEdit::OnDestroy()
{
    m_editBrush.DeleteObject();
    Default();
}

} // namespace Zeq::Ng
