/*
 * Draws a themed slider and turns mouse input into WM_HSCROLL messages for the parent. OnPaint
 * also works out the geometry: it stores the channel and thumb rectangles that GetPos and
 * OnMouseMove rely on, so these follow the last paint. The mouse handlers move m_nThumbX,
 * invalidate the strips around it and call Report.
 */
#include "ui/controls/MySliderCtrl.h"

#include <algorithm>

#include "platform/ui/CommonControls.h"
#include "platform/ui/PaintDc.h"
#include "ui/controls/ControlBase.h"
#include "ui/controls/MemDCOld.h"
#include "ui/controls/TabHost.h"
#include "ui/skin/base/BitmapFunctions.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr int kTrackPart = 1;
constexpr int kThumbPart = 3;

} // namespace

BEGIN_MESSAGE_MAP(CMySliderCtrl, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CMySliderCtrl::CMySliderCtrl()
{
    RegisterControlClass(kClassName);
}

bool CMySliderCtrl::Create(const RECT& rect, CWnd* pParent, UINT uiId, DWORD dwStyle)
{
    return CWnd::Create(kClassName, "", dwStyle, rect, pParent, uiId);
}

void CMySliderCtrl::PreSubclassWindow()
{
    m_theme.Open(m_hWnd, "TRACKBAR");
    CWnd::PreSubclassWindow();
}

int CMySliderCtrl::GetPos() const
{
    // The thumb's left edge can travel the channel's width less the thumb's own. A channel 107
    // wide gives 100 pixels of travel, so a thumb 50 from the left is at 50; further right than
    // the travel is clamped to 100.
    const int iTravel = m_rcChannel.Width() - kThumbWidth;
    if (iTravel <= 0)
        return 0;
    return std::clamp((m_nThumbX - m_rcChannel.left) * 100 / iTravel, 0, 100);
}

void CMySliderCtrl::OnPaint()
{
    CPaintDC paint(this);
    if (m_theme.m_hTheme == 0)
        return;
    CMemDCOld dc(&paint);
    CWnd* pParent = GetParent();
    auto* pWizard = dynamic_cast<ITabHost*>(pParent != nullptr ? pParent->GetParent() : nullptr);
    if (CWnd* pTabs = pWizard != nullptr ? pWizard->GetTabControl() : nullptr)
        PrintParentBackground(this, &dc, pTabs);
    RECT client;
    GetClientRect(&client);
    // The track ends 150 pixels short of the right edge: a client of 300 by 30 gives the area 0, 6
    // to 150, 24.
    const RECT trackArea {client.left, client.top + 6, client.right - 150, client.bottom - 6};
    m_theme.GetThemeBackgroundContentRect(dc, kTrackPart, 1, trackArea, &m_rcChannel);
    m_theme.DrawThemeBackground(dc, kTrackPart, 1, m_rcChannel);
    const int iState = m_bPressed && m_bHot ? 3 : m_bHot ? 2 : 1;
    RECT thumb;
    m_theme.GetThemeBackgroundContentRect(dc, kThumbPart, iState, client, &thumb);
    // The theme supplies only the thumb's top and bottom; its horizontal place comes from
    // m_nThumbX.
    thumb.left = m_nThumbX;
    thumb.right = m_nThumbX + kThumbWidth;
    m_rcThumb = thumb;
    m_theme.DrawThemeBackground(dc, kThumbPart, iState, m_rcThumb);
}

void CMySliderCtrl::InvalidateAround(int x)
{
    RECT client;
    GetClientRect(&client);
    // Ten pixels on either side of the 7-pixel thumb, hence x + 17.
    const RECT strip {x - 10, client.top, x + 17, client.bottom};
    InvalidateRect(&strip, true);
}

void CMySliderCtrl::Report(UINT uiCode)
{
    // The low word carries the code and the high word the position; SendMessage returns only once
    // the parent has handled it.
    if (CWnd* pParent = GetParent())
        pParent->SendMessage(WM_HSCROLL, MAKEWPARAM(uiCode, static_cast<uint32_t>(GetPos())),
            static_cast<LPARAM>(m_hWnd));
}

void CMySliderCtrl::OnLButtonDown(UINT, POINT point)
{
    if (m_bPressed)
        return;
    m_bPressed = true;
    RECT client;
    GetClientRect(&client);
    if (point.x > client.left + 5 && point.x < client.right - 10) {
        // Both the old and the new strip are invalidated, or the thumb would leave its former
        // image behind.
        InvalidateAround(m_nThumbX);
        m_nThumbX = point.x;
        InvalidateAround(m_nThumbX);
        Report(TB_THUMBTRACK);
    }
}

void CMySliderCtrl::OnMouseMove(UINT, POINT point)
{
    const bool bOnThumbRow = point.y >= m_rcThumb.top && point.y < m_rcThumb.bottom;
    if (point.x > m_rcChannel.left && point.x < m_rcChannel.right) {
        // A drag that strays above or below the thumb's row stays active but doesn't move the
        // thumb.
        if (!bOnThumbRow || !m_bPressed)
            return;
        m_bHot = true;
        InvalidateAround(m_nThumbX);
        m_nThumbX = point.x;
        InvalidateAround(m_nThumbX);
        Report(TB_THUMBTRACK);
        return;
    }
    // Off the track's ends the drag is over.
    m_bHot = false;
    if (m_bPressed) {
        // Cleared here, so the button's later release doesn't report a second TB_ENDTRACK.
        m_bPressed = false;
        Report(TB_ENDTRACK);
    }
}

void CMySliderCtrl::OnLButtonUp(UINT, POINT)
{
    if (!m_bPressed)
        return;
    m_bPressed = false;
    Report(TB_ENDTRACK);
}

} // namespace Zeq::Ng
