/*
 * Turns a static control into an owner-drawn one and paints it as a gradient bar with text.
 * PreSubclassWindow saves the static's style, swaps its type for SS_OWNERDRAW and builds the title
 * font. DrawItem then paints with that font and has TextFormat translate the saved style into
 * DrawText flags.
 */
#include "ui/controls/GradientTitle.h"

#include "platform/ui/Dc.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/TextLayout.h"
#include "ui/controls/MemDCOld.h"
#include "ui/controls/StaticStyles.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

CGradientTitle::CGradientTitle() = default;

CGradientTitle::~CGradientTitle() = default;

void CGradientTitle::PreSubclassWindow()
{
    CStatic::PreSubclassWindow();
    // Saved before ModifyStyle, because SS_OWNERDRAW replaces the type bits that hold the
    // alignment.
    m_dwTextStyle = GetStyle();
    ModifyStyle(SS_TYPEMASK, SS_OWNERDRAW);
    LOGFONT logFont;
    if (CFont* pFont = GetFont())
        pFont->GetLogFont(&logFont);
    else
        GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof(logFont), &logFont);
    logFont.lfCharSet = DEFAULT_CHARSET;
    logFont.lfWeight = FW_EXTRABOLD;
    m_pTitleFont = std::make_unique<CFont>();
    m_pTitleFont->CreateFontIndirect(&logFont);
    RECT client;
    GetClientRect(&client);
    SetWindowPos(nullptr, 0, 0, client.right, client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
    Invalidate();
}

// Replaces the font made by PreSubclassWindow, so call it once the window is bound; a font set
// earlier is overwritten there.
void CGradientTitle::SetArialFont(bool bRedraw)
{
    auto pFont = std::make_unique<CFont>();
    pFont->CreateFont(14, 0, 0, 0, FW_EXTRABOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    m_pTitleFont = std::move(pFont);
    if (bRedraw) {
        Invalidate();
        UpdateWindow();
    }
}

UINT CGradientTitle::TextFormat(const std::string& sText) const
{
    UINT uiFormat = DT_LEFT;
    const DWORD dwType = m_dwTextStyle & SS_TYPEMASK;
    if (dwType == SS_RIGHT)
        uiFormat = DT_RIGHT;
    else if (dwType == SS_CENTER)
        uiFormat = DT_CENTER;
    if ((m_dwTextStyle & SS_NOPREFIX) != 0)
        uiFormat |= DT_NOPREFIX;
    const DWORD dwEllipsis = m_dwTextStyle & SS_ELLIPSISMASK;
    // Any ellipsis style gets DT_WORD_ELLIPSIS; the end and path styles add their own flag on top.
    if (dwEllipsis != 0) {
        uiFormat |= DT_WORD_ELLIPSIS;
        if (dwEllipsis == SS_ENDELLIPSIS)
            uiFormat |= DT_END_ELLIPSIS;
        else if (dwEllipsis == SS_PATHELLIPSIS)
            uiFormat |= DT_PATH_ELLIPSIS;
    }
    if (sText.find('\t') != std::string::npos)
        uiFormat |= DT_EXPANDTABS;
    return uiFormat;
}

void CGradientTitle::DrawItem(LPDRAWITEMSTRUCT pDrawItem)
{
    CDC* pDC = pDrawItem->hDC;
    const RECT item = pDrawItem->rcItem;
    pDC->SetBkColor(GetSysColor(COLOR_BTNFACE));
    CMemDCOld dc(pDC, &item, true);

    const TRIVERTEX vertices[2] = {
        MakeTriVertex(item.left, item.top, GetSysColor(COLOR_HIGHLIGHT)),
        MakeTriVertex(item.right, item.bottom, GetSysColor(COLOR_BTNFACE)),
    };
    // The two numbers are indexes into vertices: the band runs from the left corner's colour to
    // the right corner's.
    const GRADIENT_RECT band {0, 1};
    dc.GradientFill(vertices, 2, &band, 1, GRADIENT_FILL_RECT_H);

    CFont* pOldFont = dc.SelectObject(m_pTitleFont.get());
    const COLORREF crOldText = dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
    const std::string sText = GetWindowText();
    if (!sText.empty()) {
        RECT textRect = item;
        textRect.left += kTextInset;
        // The metrics are those of the title font, so this must follow SelectObject. An item 30
        // high with text 11 high gives 19 / 2 = 9.
        if ((m_dwTextStyle & SS_CENTERIMAGE) != 0) {
            TEXTMETRIC metrics;
            dc.GetTextMetrics(&metrics);
            textRect.top = (item.bottom - item.top - metrics.tmHeight) / 2;
        }
        dc.DrawText(sText, &textRect, TextFormat(sText));
    }
    dc.SetTextColor(crOldText);
    dc.SelectObject(pOldFont);
}

} // namespace Zeq::Ng
