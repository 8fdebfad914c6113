/*
 * Paints a framed box of HTML text with a close box, and answers clicks and cursor queries from
 * what the last paint laid out. Erasing draws the outline, the fill and the picture; painting then
 * puts the close box and the text on top. Painting also sets m_rcClose, which is empty before the
 * first paint, so until then no point hits the close box. Clicks go to the listener, when there is
 * one.
 */
#include "ui/skin/SkinHtml.h"

#include "platform/ui/Dc.h"
#include "platform/ui/DrawStyles.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/SysColors.h"
#include "ui/controls/ControlBase.h"
#include "ui/skin/SkinDocument.h"
#include "ui/skin/SkinText.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CSkinHtml, CWnd)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_LBUTTONUP()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CSkinHtml::CSkinHtml()
    : m_bkColor(GetSysColor(COLOR_BTNFACE))
    , m_textColor(GetSysColor(COLOR_WINDOWTEXT))
    , m_rcClose {}
{
    RegisterControlClass(kClassName);
}

CSkinHtml::~CSkinHtml() = default;

bool CSkinHtml::Create(std::string_view sText, DWORD dwStyle, const RECT& rect, CWnd* pParent, UINT uiId)
{
    return CWnd::Create(kClassName, sText, dwStyle, rect, pParent, uiId);
}

// Sets the two colours back as the window is attached, so LoadFromSkin has to come after Create
// for its colours to last.
void CSkinHtml::PreSubclassWindow()
{
    ResetLook();
    CWnd::PreSubclassWindow();
}

void CSkinHtml::ResetLook()
{
    m_bkColor = GetSysColor(COLOR_BTNFACE);
    m_textColor = GetSysColor(COLOR_WINDOWTEXT);
}

// Nothing here repaints, so a visible box needs an Invalidate afterwards.
void CSkinHtml::LoadFromSkin(const std::string& sPath, const std::string& sId)
{
    m_bkColor = GetSysColor(COLOR_BTNFACE);
    m_textColor = GetSysColor(COLOR_WINDOWTEXT);
    m_sBkImage.clear();
    m_bEnabled = false;
    const SkinDocument& skin = SkinDocument::GetInstance();
    skin.GetBool(sPath, sId, "Enabled", m_bEnabled);
    skin.GetColor(sPath, sId, "bkcolor", m_bkColor);
    skin.GetColor(sPath, sId, "textcolor", m_textColor);
    skin.GetAttribute(sPath, sId, "bkimage", m_sBkImage);
    // The flag is what GetOutlineColor goes by, so a colour left from an earlier load has no
    // effect once the skin gives none.
    m_bBorderColor = skin.GetColor(sPath, sId, "bordercolor", m_borderColor);
}

bool CSkinHtml::OnEraseBkgnd(CDC* pDC)
{
    RECT client;
    GetClientRect(&client);
    // The outline round a filled box, then the picture, when named, over all.
    CPen pen(PS_SOLID, 1, GetOutlineColor());
    CBrush brush(m_bkColor);
    CPen* pOldPen = pDC->SelectObject(&pen);
    CBrush* pOldBrush = pDC->SelectObject(&brush);
    pDC->Rectangle(client);
    // The old objects go back in before the local pen and brush are destroyed, since a GDI object
    // must not be deleted while it is selected.
    pDC->SelectObject(pOldBrush);
    pDC->SelectObject(pOldPen);
    if (!m_sBkImage.empty())
        EraseSkinBackground(*pDC, client, m_bkColor, m_sBkImage);
    return true;
}

void CSkinHtml::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);

    m_rcClose = {client.right - kCloseBoxSize, 0, client.right, kCloseBoxSize};
    // The call takes a changeable rectangle, so it gets a copy and m_rcClose stays as the hit
    // tests need it.
    RECT close = m_rcClose;
    dc.DrawFrameControl(&close, DFC_CAPTION, DFCS_CAPTIONCLOSE | DFCS_FLAT);

    // In a box 240 wide the text ends at 223 and the close box starts at 224, so the two do not
    // overlap.
    RECT text = {client.left + 2, client.top + 2, client.right - 17, client.bottom - 2};
    m_renderer.DrawHtml(dc, GetWindowText(), &text, 0);
}

// The method goes on using its members after OnHtmlClosed, so a listener must not delete the
// control from within that call.
void CSkinHtml::OnLButtonUp(UINT, POINT point)
{
    if (PtInRect(&m_rcClose, point)) {
        ShowWindow(SW_HIDE);
        if (m_pListener != nullptr)
            m_pListener->OnHtmlClosed(this);
    }
    std::string sTarget;
    if (m_renderer.HitTestLink(&point, &sTarget) && m_pListener != nullptr)
        m_pListener->OnHtmlLink(this, sTarget);
    Default();
}

bool CSkinHtml::OnSetCursor(CWnd*, UINT, UINT)
{
    POINT cursor = GetCursorPos();
    ScreenToClient(&cursor);
    // No target string is wanted here, just whether a link lies under the pointer.
    if (PtInRect(&m_rcClose, cursor) || m_renderer.HitTestLink(&cursor, nullptr)) {
        SetCursor(LoadSystemCursor(IDC_HAND));
        return true;
    }
    return Default() != 0;
}

} // namespace Zeq::Ng
