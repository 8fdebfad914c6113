/*
 * Gives a static text its own colour by answering the reflected colour message, and its own font
 * by copying the current one, editing the copy and keeping it in the control. Both font setters
 * only hand ChangeFont a small edit, so other font properties carry over from one call to the
 * next.
 */
#include "ui/controls/MyStatic.h"

#include "platform/ui/Dc.h"
#include "platform/ui/SysColors.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CMyStatic, CStatic)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CMyStatic::CMyStatic()
    : m_textColor(GetSysColor(COLOR_WINDOWTEXT))
{
}

CMyStatic::~CMyStatic() = default;

void CMyStatic::SetTextColor(COLORREF colour)
{
    if (colour == m_textColor)
        return;
    m_textColor = colour;
    if (GetSafeHwnd() != kNoWindow)
        Invalidate();
}

template<class TChange> void CMyStatic::ChangeFont(TChange change)
{
    // Zeroed, so that when GetFont gives none the change lands on an otherwise empty description.
    LOGFONT logFont {};
    if (CFont* pFont = GetFont())
        pFont->GetLogFont(&logFont);
    change(logFont);
    auto pFont = std::make_unique<CFont>();
    if (!pFont->CreateFontIndirect(&logFont))
        return;
    SetFont(pFont.get(), true);
    // The old font is let go only once the window holds the new one.
    m_pFont = std::move(pFont);
}

void CMyStatic::SetBold(bool bBold)
{
    ChangeFont([bBold](LOGFONT& logFont) { logFont.lfWeight = bBold ? FW_BOLD : FW_NORMAL; });
}

void CMyStatic::SetFontHeight(int iHeight)
{
    ChangeFont([iHeight](LOGFONT& logFont) { logFont.lfHeight = iHeight; });
}

HBRUSH CMyStatic::CtlColor(CDC* pDC, UINT)
{
    pDC->SetTextColor(m_textColor);
    // Without this the text would be drawn on filled boxes.
    pDC->SetBkMode(TRANSPARENT);
    return GetStockObject(NULL_BRUSH);
}

} // namespace Zeq::Ng
