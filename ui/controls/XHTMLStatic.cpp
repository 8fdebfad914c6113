/*
 * Shows the window text as HTML in a static. Painting hands the text to m_html, which lays out the
 * runs; the cursor and click handlers then ask the same object about links, so they work on the
 * text as last drawn.
 */
#include "ui/controls/XHTMLStatic.h"

#include "platform/ui/Dc.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/SysColors.h"
#include "ui/controls/StaticStyles.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CXHTMLStatic, CStatic)
ON_WM_PAINT()
ON_WM_SETCURSOR()
ON_WM_LBUTTONUP()
ON_MESSAGE(WM_SETTEXT, OnSetText)
END_MESSAGE_MAP()

CXHTMLStatic::CXHTMLStatic() = default;

CXHTMLStatic::~CXHTMLStatic() = default;

void CXHTMLStatic::PreSubclassWindow()
{
    CStatic::PreSubclassWindow();
    // Links take clicks.
    ModifyStyle(0, SS_NOTIFY);
    Invalidate();
}

void CXHTMLStatic::OnPaint()
{
    CPaintDC dc(this);
    RECT client {};
    GetClientRect(&client);
    // The text is drawn with a transparent background, so the old content has to be cleared first.
    dc.FillSolidRect(client, GetSysColor(COLOR_BTNFACE));
    CFont* pFont = GetFont();
    const HGDIOBJ hOldFont
        = pFont != nullptr ? dc.SelectObject(pFont->m_hObject) : dc.SelectObject(GetStockObject(DEFAULT_GUI_FONT));
    dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    dc.SetBkMode(TRANSPARENT);
    UINT uiFormat = DT_LEFT;
    // The type bits hold one number, not separate flags, so they are masked and compared as a
    // whole.
    const DWORD dwType = GetStyle() & SS_TYPEMASK;
    if (dwType == SS_CENTER)
        uiFormat = DT_CENTER;
    else if (dwType == SS_RIGHT)
        uiFormat = DT_RIGHT;
    m_html.DrawHtml(dc, GetWindowText(), &client, uiFormat);
    // The DC must not keep a font it does not own.
    dc.SelectObject(hOldFont);
}

bool CXHTMLStatic::OnSetCursor(CWnd*, UINT, UINT)
{
    if (m_html.HitTestCursor(*this, nullptr)) {
        SetCursor(LoadSystemCursor(IDC_HAND));
        return true;
    }
    return Default() != 0;
}

void CXHTMLStatic::OnLButtonUp(UINT, POINT point)
{
    m_html.ClickLink(point, true);
    Default();
}

LRESULT CXHTMLStatic::OnSetText(WPARAM, LPARAM)
{
    // The new text must be stored before the repaint reads it back.
    const LRESULT result = Default();
    Invalidate();
    return result;
}

} // namespace Zeq::Ng
