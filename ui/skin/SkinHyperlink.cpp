/*
 * Turns a static text into a link with an underlined font, a hand cursor, a tooltip and colours
 * for hover and visited. Attaching the window sets up the font, the cursor and the tooltip. Mouse
 * moves keep m_bHover and clicks set m_bVisited, and either one redraws, whereupon the reflected
 * colour message picks the colour. A click goes to the parent or opens m_sUrl, depending on
 * m_bNotifyParent.
 */
#include "ui/skin/SkinHyperlink.h"

#include "platform/ui/Dc.h"
#include "ui/controls/HtmlDraw.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// Shown also while the control's window is not the active one.
constexpr DWORD kTipsAlways = 0x01;

} // namespace

BEGIN_MESSAGE_MAP(CSkinHyperlink, CStatic)
ON_WM_MOUSEMOVE()
ON_WM_SETCURSOR()
ON_CONTROL_REFLECT(STN_CLICKED, OnClicked)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CSkinHyperlink::CSkinHyperlink() = default;

CSkinHyperlink::~CSkinHyperlink() = default;

void CSkinHyperlink::PreSubclassWindow()
{
    // Without SS_NOTIFY a static control sends no STN_CLICKED and lets the mouse through to its
    // parent.
    ModifyStyle(0, SS_NOTIFY);
    LOGFONT logFont {};
    if (CFont* pFont = GetFont())
        pFont->GetLogFont(&logFont);
    logFont.lfUnderline = 1;
    // Frees the font of an earlier attachment. The new one is a member because the window uses it
    // without owning it.
    m_underlinedFont.DeleteObject();
    if (m_underlinedFont.CreateFontIndirect(&logFont))
        SetFont(&m_underlinedFont);
    m_hHand = LoadSystemCursor(IDC_HAND);
    CStatic::PreSubclassWindow();
    if (m_tooltip.GetSafeHwnd() == kNoWindow && m_tooltip.Create(this, kTipsAlways)) {
        // Registered with an empty text so that SetTooltipText has a tool to update.
        m_tooltip.AddTool(this, "");
        m_tooltip.ShowWindow(SW_HIDE);
    }
}

void CSkinHyperlink::SetText(const std::string& sText)
{
    m_sText = sText;
    if (GetSafeHwnd() != kNoWindow)
        SetWindowText(sText);
}

void CSkinHyperlink::SetTooltipText(const std::string& sText)
{
    if (m_bTooltip && m_tooltip.GetSafeHwnd() != kNoWindow)
        m_tooltip.UpdateTipText(sText, this);
}

void CSkinHyperlink::SetTooltipBkColor(COLORREF colour)
{
    m_tooltip.SetTipBkColor(colour);
}

void CSkinHyperlink::SetTooltipTextColor(COLORREF colour)
{
    m_tooltip.SetTipTextColor(colour);
}

bool CSkinHyperlink::OpenURL(const std::string& sTarget)
{
    return ShellOpen(sTarget);
}

// Visited goes before hover, so after the first click the pointer no longer changes the colour.
COLORREF CSkinHyperlink::GetCurrentColor() const
{
    if (m_bVisited)
        return m_visitedColor;
    return m_bHover ? m_hoverColor : m_linkColor;
}

bool CSkinHyperlink::PreTranslateMessage(MSG* pMsg)
{
    if (m_tooltip.GetSafeHwnd() != kNoWindow)
        m_tooltip.RelayEvent(pMsg);
    return CStatic::PreTranslateMessage(pMsg);
}

void CSkinHyperlink::Redraw()
{
    Invalidate(true);
    UpdateWindow();
}

// The first move captures the mouse, so moves outside the control arrive here too. That is how
// leaving is noticed and the capture given back.
void CSkinHyperlink::OnMouseMove(UINT, POINT point)
{
    Default();
    if (!m_bHover) {
        m_bHover = true;
        Redraw();
        SetCapture();
        return;
    }
    RECT client;
    GetClientRect(&client);
    if (!PtInRect(&client, point)) {
        m_bHover = false;
        ReleaseCapture();
        Redraw();
    }
}

bool CSkinHyperlink::OnSetCursor(CWnd*, UINT, UINT)
{
    SetCursor(m_hHand);
    return true;
}

// SendMessage returns after the parent has handled the click, and members are still written then,
// so the parent must not delete the control in its handler.
void CSkinHyperlink::OnClicked()
{
    if (m_bNotifyParent) {
        if (CWnd* pParent = GetParent())
            pParent->SendMessage(kClickedMessage, GetDlgCtrlID(), 0);
    } else {
        OpenURL(m_sUrl);
    }
    m_bVisited = true;
    Redraw();
}

// The hollow brush and transparent mode leave the parent's background visible behind the text.
HBRUSH CSkinHyperlink::CtlColor(CDC* pDC, UINT)
{
    pDC->SetTextColor(GetCurrentColor());
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetBkColor(0);
    return GetStockObject(NULL_BRUSH);
}

} // namespace Zeq::Ng
