/*
 * Moves, fades and paints a pop-up in phases, each driven by its own timer. SlideIn puts the
 * window below the screen and starts the first; at the target the display timer takes over, unless
 * auto-close is off, and later hands over to the slide-out timer. At the end of that the window is
 * hidden and OnSlidOut lets the derived class clean up or delete itself. FadeAway cuts this short
 * while the window is visible. CreatePopup has to come first, since it sets the size that SlideIn
 * computes its rectangles from.
 */
#include "desktop/shell/TaskbarPopup.h"

#include <algorithm>

#include "platform/ui/DrawStyles.h"
#include "platform/ui/Screen.h"
#include "ui/controls/FaderWnd.h"
#include "ui/controls/LayeredWindows.h"
#include "ui/skin/base/BitmapFunctions.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr int32_t kCloseInset = 10;
constexpr int32_t kCloseSize = 15;

void OffsetVertically(RECT& rect, int32_t iBy)
{
    rect.top += iBy;
    rect.bottom += iBy;
}

} // namespace

BEGIN_MESSAGE_MAP(CTaskbarPopup, CWnd)
ON_WM_TIMER()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CTaskbarPopup::~CTaskbarPopup()
{
    DestroyWindow();
}

// The clamp keeps the result within a byte: 0 gives 255, 50 gives 12750 / 100 = 127 and 100 gives
// 0.
BYTE CTaskbarPopup::AlphaOfTransparency(int32_t iPercent)
{
    iPercent = std::clamp(iPercent, 0, 100);
    return static_cast<BYTE>((25500 - 255 * iPercent) / 100);
}

void CTaskbarPopup::SetCloseBox(bool bShow)
{
    if (bShow == m_bCloseBox)
        return;
    m_bCloseBox = bShow;
    if (GetSafeHwnd() != kNoWindow)
        Invalidate();
}

bool CTaskbarPopup::CreatePopup(CWnd* pParent, const TBackground& background)
{
    int32_t iWidth = kDefaultSize;
    int32_t iHeight = kDefaultSize;
    BITMAP info {};
    if (background.hBitmap != nullptr && GetObject(background.hBitmap, sizeof(info), &info) != 0) {
        iWidth = info.bmWidth;
        iHeight = info.bmHeight;
    }
    m_rcSize = RECT {0, 0, iWidth, iHeight};
    // Made with an empty rectangle; SlideIn sets the real size. Until then a layout has to use
    // m_rcSize, not the client area.
    if (!CreateEx(WS_EX_NOACTIVATE | WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "ZeqTaskbarWnd", "", WS_POPUP, RECT {},
            pParent, 0))
        return false;
    SetTransparency(0);
    return true;
}

// The start hangs on the screen's edge, the target on the work area's. On a 1920 x 1080 screen
// with a work area ending at 1040, a 200 x 200 pop-up with iLift 1 starts at top 1080 and ends at
// 1040 - 200 - 200 = 640.
void CTaskbarPopup::SlideIn(int32_t iLift)
{
    const int32_t iWidth = m_rcSize.Width();
    const int32_t iHeight = m_rcSize.Height();
    const int32_t iScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int32_t iScreenHeight = GetSystemMetrics(SM_CYSCREEN);
    m_rcStart = RECT {iScreenWidth - iWidth, iScreenHeight, iScreenWidth, iScreenHeight + iHeight};
    const RECT workArea = GetScreen().GetWorkArea();
    m_rcTarget = RECT {workArea.right - iWidth, workArea.bottom - iHeight, workArea.right, workArea.bottom};
    OffsetVertically(m_rcTarget, -iLift * iHeight);
    m_rcSlide = m_rcStart;
    SetWindowPos(nullptr, m_rcStart.left, m_rcStart.top, iWidth, iHeight, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    SetTimer(kSlideInTimer, kSlideMs);
}

bool CTaskbarPopup::FadeAway()
{
    if (GetSafeHwnd() == kNoWindow || !IsWindowVisible())
        return false;
    // The copy starts while the window is still shown. The timers go too, because a further slide
    // step would show the window again through SWP_SHOWWINDOW.
    CFaderWnd::Start(this, kCloseFadeMs, 255);
    ShowWindow(SW_HIDE);
    KillTimer(kSlideInTimer);
    KillTimer(kSlideOutTimer);
    KillTimer(kDisplayTimer);
    return true;
}

// Without a compositor this does nothing, and the pop-up slides without fading.
void CTaskbarPopup::SetTransparency(int32_t iPercent)
{
    ILayeredWindows& layered = GetLayeredWindows();
    if (layered.HasCompositor())
        layered.SetAlpha(*this, AlphaOfTransparency(iPercent));
}

bool CTaskbarPopup::IsMouseOver() const
{
    RECT client;
    GetClientRect(&client);
    ClientToScreen(&client);
    const POINT cursor = GetCursorPos();
    return PtInRect(&client, cursor);
}

// Negative, as moving up lowers the top: from 1080 to 640 it is -440 / 20 = -22. A distance under
// 20 would divide to 0, and std::min turns that into -1.
int32_t CTaskbarPopup::StepSize() const
{
    // Never 0, so a slide always ends.
    return std::min((m_rcTarget.top - m_rcStart.top) / kSlideSteps, -1);
}

bool CTaskbarPopup::SlideStep(bool bIn)
{
    RECT& rect = m_rcSlide;
    const int32_t iDistance = m_rcStart.top - m_rcTarget.top;
    // Taken before the move, so the first slide-in step is fully transparent. With start 1080,
    // target 640 and top 860 it is 220 * 100 / 440 = 50. A zero distance counts as finished, which
    // also avoids the division.
    const int32_t iProgress = iDistance != 0 ? (m_rcStart.top - rect.top) * 100 / iDistance : 100;
    SetTransparency(100 - iProgress);
    OffsetVertically(rect, bIn ? StepSize() : -StepSize());
    const bool bEnd = bIn ? rect.top <= m_rcTarget.top : rect.top >= m_rcStart.top;
    // The step is rounded, so the last one can overshoot: a distance of 450 takes steps of 22, and
    // the 21st reaches 462. The last step out is not applied at all, since OnTimer hides the
    // window next.
    if (bEnd && bIn)
        rect = m_rcTarget;
    // Top-most since its creation: no need to raise it at every step.
    if (!bEnd || bIn)
        SetWindowPos(nullptr, rect.left, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    return bEnd;
}

void CTaskbarPopup::OnTimer(UINT_PTR uiId)
{
    switch (uiId) {
    case kSlideInTimer:
        if (SlideStep(true)) {
            KillTimer(kSlideInTimer);
            if (m_bAutoClose)
                SetTimer(kDisplayTimer, kDisplayMs);
            m_iTicks = 0;
            // The last step set its transparency from the position before its move, so full
            // opacity is set here.
            SetTransparency(0);
        }
        break;
    case kDisplayTimer:
        ++m_iTicks;
        // At 500 ms a tick, the 11th tick, after about 5.5 seconds, starts the slide-out when the
        // pointer is elsewhere; with the pointer on the pop-up it is the 121st, after about a
        // minute.
        if ((!IsMouseOver() && m_iTicks > kIdleTicks) || m_iTicks > kHoverTicks) {
            KillTimer(kDisplayTimer);
            SetTimer(kSlideOutTimer, kSlideMs);
        }
        break;
    case kSlideOutTimer:
        // The slide pauses while the pointer rests on the pop-up.
        if (IsMouseOver() && m_iTicks <= kHoverTicks) {
            SetTransparency(0);
        } else if (SlideStep(false)) {
            KillTimer(kSlideOutTimer);
            ShowWindow(SW_HIDE);
            // True means this object has been deleted, so not even Default may be called on it.
            if (OnSlidOut())
                return;
        }
        break;
    default:
        break;
    }
    Default();
}

void CTaskbarPopup::OnMouseMove(UINT, POINT point)
{
    const bool bHot = InCloseBox(point);
    if (bHot != m_bCloseHot) {
        m_bCloseHot = bHot;
        RedrawCloseBox();
    }
    Default();
}

void CTaskbarPopup::PaintBackground(CDC& dc, const RECT& client)
{
    const TBackground& background = Background();
    if (background.hBitmap != nullptr) {
        DrawTransparentBitmapHandle(&dc, background.hBitmap, kKeyColour, 0, 0);
    } else {
        CBrush brush(background.colour);
        CBrush* pOldBrush = dc.SelectObject(&brush);
        dc.Rectangle(client);
        // The old brush goes back before the local one is destroyed at the end of the block.
        dc.SelectObject(pOldBrush);
    }
    dc.SetBkMode(TRANSPARENT);
    dc.SelectStockObject(ANSI_VAR_FONT);
}

// Also records where the box is, which InCloseBox and RedrawCloseBox rely on; it is empty while
// there is no box. In a client area 200 wide the box spans 175 to 190 across and 10 to 25 down. It
// looks pushed only while the pointer is over it, so dragging off shows that a release will not
// close.
void CTaskbarPopup::PaintCloseBox(CDC& dc, const RECT& client)
{
    if (!m_bCloseBox) {
        m_rcClose = RECT {};
        return;
    }
    m_rcClose = RECT {client.right - kCloseInset - kCloseSize, client.top + kCloseInset, client.right - kCloseInset,
        client.top + kCloseInset + kCloseSize};
    UINT uiState = 0;
    if (m_bClosePressed && m_bCloseHot)
        uiState = DFCS_PUSHED;
    else if (m_bCloseHot)
        uiState = DFCS_HOT;
    RECT box = m_rcClose;
    dc.DrawFrameControl(&box, DFC_CAPTION, DFCS_CAPTIONCLOSE | uiState);
}

bool CTaskbarPopup::InCloseBox(POINT point) const
{
    return m_bCloseBox && PtInRect(&m_rcClose, point);
}

bool CTaskbarPopup::IsCursorInCloseBox() const
{
    POINT cursor = GetCursorPos();
    ScreenToClient(&cursor);
    return InCloseBox(cursor);
}

void CTaskbarPopup::RedrawCloseBox()
{
    InvalidateRect(&m_rcClose, false);
}

} // namespace Zeq::Ng
