/*
 * Draws a static control as a two-pixel etched line with its text laid over it, and switches that
 * text between bold and normal. WM_PAINT reaches OnPaint, which hands a paint DC to Paint; Paint
 * takes any other DC as well. Size, text, style and font are read from the window on each paint,
 * so the class itself keeps only the font that SetBold made.
 */
#include "ui/controls/Separator.h"

#include "platform/ui/PaintDc.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/TextLayout.h"
#include "ui/controls/StaticStyles.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CSeparator, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

CSeparator::CSeparator() = default;

CSeparator::~CSeparator() = default;

void CSeparator::SetBold(bool bBold)
{
    LOGFONT logFont;
    // A control that has no font set starts from the stock GUI font.
    if (CFont* pFont = GetFont())
        pFont->GetLogFont(&logFont);
    else
        GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof(logFont), &logFont);
    logFont.lfWeight = bBold ? FW_BOLD : FW_NORMAL;
    // The font in use is replaced only after the window has the new one.
    auto pFont = std::make_unique<CFont>();
    pFont->CreateFontIndirect(&logFont);
    SetFont(pFont.get(), true);
    m_pSeparatorFont = std::move(pFont);
}

void CSeparator::Paint(CDC& dc)
{
    RECT window;
    GetWindowRect(&window);
    const int32_t iWidth = window.right - window.left;
    const int32_t iHeight = window.bottom - window.top;
    const COLORREF crShadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF crHighlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    // The test is strict, so a square control gets the horizontal line.
    if (iHeight > iWidth) {
        dc.Draw3dRect(iWidth / 2, 0, 2, iHeight, crShadow, crHighlight);
        return;
    }
    dc.Draw3dRect(0, iHeight / 2, iWidth, 2, crShadow, crHighlight);
    const std::string sText = GetWindowText();
    if (sText.empty())
        return;
    const DWORD dwStyle = GetStyle();
    std::string sPadded;
    UINT uiFormat = DT_LEFT;
    if ((dwStyle & SS_CENTER) != 0) {
        sPadded = "  " + sText + "  ";
        uiFormat = DT_CENTER;
    } else if ((dwStyle & SS_RIGHT) != 0) {
        sPadded = "  " + sText;
        uiFormat = DT_RIGHT;
    } else {
        sPadded = sText + "  ";
    }
    if ((dwStyle & SS_NOPREFIX) != 0)
        uiFormat |= DT_NOPREFIX;
    CFont* pOldFont = dc.SelectObject(GetFont());
    // The opaque button face behind the text and its blanks covers the line there, which makes the
    // gap.
    const COLORREF crOldBack = dc.SetBkColor(GetSysColor(COLOR_BTNFACE));
    const int iOldMode = dc.SetBkMode(OPAQUE);
    RECT client;
    GetClientRect(&client);
    dc.DrawText(sPadded, &client, uiFormat);
    // The DC belongs to the caller, so its mode, colour and font go back as they were.
    dc.SetBkMode(iOldMode);
    dc.SetBkColor(crOldBack);
    dc.SelectObject(pOldFont);
}

void CSeparator::OnPaint()
{
    CPaintDC dc(this);
    Paint(dc);
}

} // namespace Zeq::Ng
