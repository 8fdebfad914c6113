/*
 * Draws a static's text as a link and limits its mouse behaviour to the text itself. Each draw
 * measures the text into m_rcText, and the cursor, press and move handlers test the pointer
 * against that rectangle, so they go by the last drawing. Crossing its edge flips bHover and asks
 * for a repaint, where the hover state picks the font.
 */
#include "ui/controls/HyperlinkButton.h"

#include "platform/ui/TextLayout.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr BYTE kDefaultCharset = 1;

} // namespace

BEGIN_MESSAGE_MAP(CHyperlinkButton, CZeqWnd<CStatic>)
ON_WM_SETCURSOR()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

CHyperlinkButton::CHyperlinkButton()
    : CZeqWnd<CStatic>(false)
{
}

CHyperlinkButton::~CHyperlinkButton() = default;

void CHyperlinkButton::PreSubclassWindow()
{
    ModifyStyle(WS_TABSTOP, 0);
    CZeqWnd<CStatic>::PreSubclassWindow();
}

void CHyperlinkButton::Draw(CDC& dc)
{
    // Made once, at the first draw, from the font set by then. The two differ in the underline
    // alone.
    if (m_pNormalFont == nullptr) {
        LOGFONT logFont {};
        if (CFont* pFont = GetFont())
            pFont->GetLogFont(&logFont);
        logFont.lfCharSet = kDefaultCharset;
        logFont.lfUnderline = 0;
        m_pNormalFont = std::make_unique<CFont>();
        m_pNormalFont->CreateFontIndirect(&logFont);
        logFont.lfUnderline = 1;
        m_pUnderlinedFont = std::make_unique<CFont>();
        m_pUnderlinedFont->CreateFontIndirect(&logFont);
    }
    const std::string sText = GetWindowText();
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(crLink);
    CFont* pFont = bUnderlineOnHover && !bHover ? m_pNormalFont.get() : m_pUnderlinedFont.get();
    CFont* pOld = dc.SelectObject(pFont);
    m_rcText = {};
    // DT_CALCRECT only measures; the text is drawn by the second call.
    dc.DrawText(sText, &m_rcText, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    RECT client;
    GetClientRect(&client);
    dc.DrawText(sText, &client, DT_SINGLELINE | DT_NOPREFIX);
    dc.SelectObject(pOld);
}

bool CHyperlinkButton::OnSetCursor(CWnd*, UINT, UINT)
{
    POINT cursor = GetCursorPos();
    ScreenToClient(&cursor);
    // Beside the text the default handling picks the cursor.
    if (!PtInRect(&m_rcText, cursor))
        return Default() != 0;
    SetCursor(LoadSystemCursor(IDC_HAND));
    return true;
}

void CHyperlinkButton::OnLButtonDown(UINT, POINT point)
{
    // A press beside the text is no click.
    if (PtInRect(&m_rcText, point))
        Default();
}

void CHyperlinkButton::OnMouseMove(UINT, POINT point)
{
    const bool bOver = PtInRect(&m_rcText, point);
    if (!bHover && bOver) {
        bHover = true;
        // A leave request is used up when it fires, so each entry asks again.
        TrackMouseEvent(TME_LEAVE);
        Invalidate();
    } else if (bHover && !bOver) {
        bHover = false;
        Invalidate();
    }
    Default();
}

void CHyperlinkButton::OnMouseLeave()
{
    // The pointer may have left the text, but not the window, before.
    if (!bHover)
        return;
    bHover = false;
    Invalidate();
}

} // namespace Zeq::Ng
