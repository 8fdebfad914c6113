/*
 * Shows one text and reports clicks to the window given to Create. A press arms the close box or
 * follows a link, and the release decides what is reported, from m_bClosePressed and from
 * m_bCloseHot, which the base class updates as the mouse moves. Closing and sliding out only hide
 * the window, so the same object can be shown again.
 */
#include "desktop/shell/TaskbarWndV2.h"

#include "platform/ui/PaintDc.h"
#include "platform/ui/TextLayout.h"
#include "ui/controls/MemDCOld.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// Separate from the variable of the same name behind CTaskbarWnd, so the two kinds can have
// different pictures.
CTaskbarPopup::TBackground g_background;

} // namespace

BEGIN_MESSAGE_MAP(CTaskbarWndV2, CTaskbarPopup)
ON_WM_PAINT()
ON_WM_LBUTTONUP()
ON_WM_SETCURSOR()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void CTaskbarWndV2::SetBackground(const TBackground& background)
{
    g_background = background;
}

const CTaskbarPopup::TBackground& CTaskbarWndV2::GetBackground()
{
    return g_background;
}

bool CTaskbarWndV2::Create(CWnd* pParent, HWND hNotify, UINT uiNotifyMessage)
{
    m_hNotify = hNotify;
    m_uiNotifyMessage = uiNotifyMessage;
    return CreatePopup(pParent, GetBackground());
}

void CTaskbarWndV2::Show(std::string_view sText)
{
    if (GetSafeHwnd() == kNoWindow)
        return;
    m_strText = sText;
    // Closing by the box leaves both flags set. Cleared here, they do not make the box look pushed
    // or the next release count as a close.
    m_bClosePressed = false;
    m_bCloseHot = false;
    if (!IsWindowVisible())
        SlideIn(0);
    Invalidate();
}

void CTaskbarWndV2::Close()
{
    FadeAway();
}

void CTaskbarWndV2::SetCentredText(bool bCentred)
{
    if (bCentred == m_bCentredText)
        return;
    m_bCentredText = bCentred;
    if (GetSafeHwnd() != kNoWindow)
        Invalidate();
}

void CTaskbarWndV2::Notify(WPARAM wParam)
{
    if (m_hNotify != kNoWindow)
        Platform::SendNotifyMessage(m_hNotify, m_uiNotifyMessage, wParam, 0);
}

void CTaskbarWndV2::OnPaint()
{
    CPaintDC paint(this);
    RECT client;
    GetClientRect(&client);
    // Key-colour pictures need a surface that can be read back.
    CMemDCOld dc(&paint, &client);
    PaintBackground(dc, client);
    RECT text {client.left + kTextMargin, client.top + kTextMargin, client.right - kTextMargin,
        client.bottom - kTextMargin};
    m_html.DrawHtml(dc, m_strText, &text, m_bCentredText ? DT_VCENTER : 0);
    PaintCloseBox(dc, client);
}

bool CTaskbarWndV2::OnSetCursor(CWnd*, UINT, UINT)
{
    if (m_html.HitTestCursor(*this, nullptr) || IsCursorInCloseBox()) {
        SetCursor(LoadSystemCursor(IDC_HAND));
        return true;
    }
    return Default() != 0;
}

void CTaskbarWndV2::OnLButtonDown(UINT, POINT point)
{
    if (InCloseBox(point)) {
        m_bClosePressed = true;
        RedrawCloseBox();
        return;
    }
    // The result is not used: the release after a click on a link is reported as a click on the
    // body too.
    m_html.ClickLink(point, true);
    Default();
}

// Pressed and released on the box closes and sends 1; pressed there but released elsewhere only
// redraws the box. Pressed elsewhere, a release off the box sends 0 and one on the box sends
// nothing.
void CTaskbarWndV2::OnLButtonUp(UINT, POINT)
{
    if (m_bClosePressed && m_bCloseHot) {
        // Hidden before the notification, so the receiver finds the pop-up closed and may show it
        // again.
        Close();
        Notify(kCloseBoxClicked);
    } else if (m_bClosePressed) {
        m_bClosePressed = false;
        RedrawCloseBox();
    } else if (!m_bCloseHot) {
        Notify(kBodyClicked);
    }
    Default();
}

} // namespace Zeq::Ng
