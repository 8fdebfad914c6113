/*
 * Shows a small HTML pop-up that unrolls downwards and fades out, in one of two modes. After
 * Create the owner calls a show method, which ends in Show, waits out an optional delay and is
 * watched by a timer that hides the pop-up once the pointer is elsewhere. After CreateHoverTip the
 * pop-up runs itself through a cycle of three timers: wait for the pointer, see that it rests,
 * watch for it to move. Both modes share ShowNow, FadeOut, the text and m_position.
 */
#include "ui/controls/InfoWnd.h"

#include <algorithm>
#include <cstdarg>

#include "framework/core/FormatText.h"
#include "platform/ui/Dc.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/TextLayout.h"
#include "ui/controls/FaderWnd.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CInfoWnd, CWnd)
    ON_WM_PAINT()
    ON_WM_TIMER()
    ON_WM_SETCURSOR()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDOWN()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CInfoWnd::CInfoWnd()
    : m_crBack(GetSysColor(COLOR_INFOBK))
{
}

CInfoWnd::~CInfoWnd()
{
    // Destroyed here, while the object is still a whole CInfoWnd, so that its own handlers see the
    // end of the window.
    DestroyWindow();
}

bool CInfoWnd::Create(CWnd* pAnchor)
{
    if (m_pAnchor == nullptr)
        CreatePopup(pAnchor);
    return GetSafeHwnd() != kNoWindow;
}

bool CInfoWnd::CreateHoverTip(CWnd* pAnchor, UINT uiHoverMs, std::string_view sText)
{
    // A second call changes nothing: the first text and hover time stay.
    if (m_pAnchor != nullptr)
        return true;
    m_uiHoverMs = std::max(uiHoverMs, kMinHoverMs);
    if (!CreatePopup(pAnchor))
        return false;
    SetTimer(kTimerHoverWait, m_uiHoverMs / 2);
    // Keeps ShowNow from starting the watch timer; in this mode the hover timers decide when to
    // hide.
    m_bIndependent = true;
    m_strText = sText;
    return true;
}

bool CInfoWnd::CreatePopup(CWnd* pAnchor)
{
    m_pHtml = CreateHtmlText();
    if (!CreateEx(WS_EX_NOACTIVATE | WS_EX_TOPMOST, "ZeqInfoWnd", "InfoWnd", WS_POPUP, RECT {}, pAnchor, 0)) {
        m_pHtml.reset();
        return false;
    }
    // Set only on success. A null anchor thus stands for "not created", and a failed creation can
    // be tried again.
    m_pAnchor = pAnchor;
    return true;
}

void CInfoWnd::ShowFormatted(CWnd* pWnd, UINT uiDelayMs, const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    ShowBelowV(pWnd, uiDelayMs, pszFormat, args);
    va_end(args);
}

void CInfoWnd::ShowFormattedAt(UINT uiControlId, UINT uiDelayMs, const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    // Without an anchor the window is null, and ShowBelowV then shows nothing.
    ShowBelowV(m_pAnchor != nullptr ? m_pAnchor->GetDlgItem(uiControlId) : nullptr, uiDelayMs, pszFormat, args);
    va_end(args);
}

void CInfoWnd::ShowBelowV(CWnd* pWnd, UINT uiDelayMs, const char* pszFormat, va_list args)
{
    if (pWnd == nullptr)
        return;
    RECT rect;
    pWnd->GetWindowRect(&rect);
    // The pop-up's top-left corner goes to the window's bottom-left corner, in screen coordinates.
    ShowFormattedV(POINT {rect.left, rect.bottom}, uiDelayMs, pszFormat, args);
}

void CInfoWnd::ShowFormattedAtPoint(int32_t x, int32_t y, UINT uiDelayMs, const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    ShowFormattedV(POINT {x, y}, uiDelayMs, pszFormat, args);
    va_end(args);
}

void CInfoWnd::ShowFormattedV(POINT point, UINT uiDelayMs, const char* pszFormat, va_list args)
{
    Show(point, uiDelayMs, FormatTextV(pszFormat, args));
}

void CInfoWnd::Show(POINT point, UINT uiDelayMs, std::string_view sText)
{
    if (GetSafeHwnd() == kNoWindow)
        return;
    if (m_strText.empty())
        FadeOut();
    if (sText != m_strText) {
        m_strText = sText;
        Invalidate();
    } else if (IsWindowVisible()) {
        return;
    }
    m_position = point;
    // The delay applies to a hidden pop-up only; a visible one takes its new text at once.
    if (!IsWindowVisible() && uiDelayMs > 0)
        SetTimer(kTimerDelay, uiDelayMs);
    else
        ShowNow();
}

void CInfoWnd::ShowNow()
{
    // A visible pop-up keeps its size; only its text changes.
    if (IsWindowVisible())
        return;
    CDC dc;
    if (!dc.CreateCompatibleDC(nullptr) || !m_pHtml)
        return;
    // Measured with the same font as OnPaint uses, or the text would not fit the size found here.
    RECT measured {0, 0, kMeasureWidth, 0};
    dc.SelectObject(GetStockObject(DEFAULT_GUI_FONT));
    m_pHtml->DrawHtml(dc, m_strText, &measured, DT_CALCRECT);
    // OnPaint takes one border off each side, so two of the four remain as slack: with 1-pixel
    // borders, a text 100 wide gets a window of 104 and 102 to draw in.
    measured.right += 4 * GetSystemMetrics(SM_CXBORDER);
    measured.bottom += 4 * GetSystemMetrics(SM_CYBORDER);
    m_iStep = 0;
    m_iFullHeight = measured.Height();
    m_iWidth = measured.Width();
    // Kept as a fraction so that rounding does not add up. If there were 8 steps, a height of 50
    // would give 6.25 a step and step 3 would be 18 high; the last step sets the full height
    // itself.
    m_dStepHeight = m_iFullHeight / static_cast<double>(kUnrollSteps);
    SetTimer(kTimerUnroll, kUnrollMs);
    SetWindowPos(nullptr, m_position.x, m_position.y, m_iWidth, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    if (!m_bIndependent)
        SetTimer(kTimerWatch, kWatchMs);
}

void CInfoWnd::FadeOut()
{
    // A show still waiting for its delay does not come either.
    KillTimer(kTimerDelay);
    if (!IsWindowVisible())
        return;
    // An unrolling step would show the faded pop-up again.
    KillTimer(kTimerUnroll);
    // The hover timers are left running, so a hover tip closed by a click still finds its way back
    // to waiting.
    CFaderWnd::Start(this, kFadeMs, 255);
    ShowWindow(SW_HIDE);
    KillTimer(kTimerWatch);
}

CWnd* CInfoWnd::WindowUnderCursor() const
{
    return WindowFromPoint(GetCursorPos());
}

bool CInfoWnd::RestsOnAnchor() const
{
    // Even a move of one pixel on the anchor ends the rest, as the positions must be equal.
    return WindowUnderCursor() == m_pAnchor && GetCursorPos() == m_position;
}

void CInfoWnd::OnTimer(UINT_PTR uiIdEvent)
{
    const UINT uiHalfHover = m_uiHoverMs / 2;
    switch (uiIdEvent) {
    case kTimerWatch:
        if (!IsWindowVisible())
            KillTimer(kTimerWatch);
        else if (CWnd* pUnder = WindowUnderCursor(); pUnder != this && pUnder != m_pAnchor)
            FadeOut();
        break;
    case kTimerDelay:
        // Timers repeat, so a single wait has to stop itself.
        KillTimer(kTimerDelay);
        // With an anchor that is not under the pointer any more, the delayed show is dropped.
        if (m_bIndependent || WindowUnderCursor() == m_pAnchor)
            ShowNow();
        break;
    case kTimerUnroll:
        ++m_iStep;
        if (m_iStep < kUnrollSteps) {
            SetWindowPos(nullptr, m_position.x, m_position.y, m_iWidth, static_cast<int>(m_iStep * m_dStepHeight),
                SWP_SHOWWINDOW | SWP_NOACTIVATE);
        } else {
            SetWindowPos(nullptr, m_position.x, m_position.y, m_iWidth, m_iFullHeight,
                SWP_SHOWWINDOW | SWP_NOACTIVATE);
            KillTimer(kTimerUnroll);
        }
        break;
    case kTimerHoverWait:
        // The wait ticks at half the hover time and the rest takes all of it: at 1000 ms the tip
        // comes 1000 to 1500 ms after the pointer arrives, if it then keeps still. The position
        // noted here is both the resting point and the pop-up's place.
        if (WindowUnderCursor() == m_pAnchor) {
            KillTimer(kTimerHoverWait);
            SetTimer(kTimerHoverRest, m_uiHoverMs);
            m_position = GetCursorPos();
        } else {
            KillTimer(kTimerHoverRest);
        }
        break;
    case kTimerHoverRest:
        KillTimer(kTimerHoverRest);
        if (RestsOnAnchor()) {
            ShowNow();
            SetTimer(kTimerHoverShown, uiHalfHover);
        } else {
            SetTimer(kTimerHoverWait, uiHalfHover);
        }
        break;
    case kTimerHoverShown:
        // The tip stays while the pointer is on it or has not moved since; otherwise the cycle
        // starts over with the wait.
        if (WindowUnderCursor() != this && !RestsOnAnchor()) {
            KillTimer(kTimerHoverShown);
            FadeOut();
            SetTimer(kTimerHoverWait, uiHalfHover);
        }
        break;
    default:
        break;
    }
    Default();
}

void CInfoWnd::OnPaint()
{
    CPaintDC dc(this);
    // Laid out at full height even while unrolling, so the steps uncover a finished picture from
    // the top and the lower frame appears last.
    RECT rect {0, 0, m_iWidth, m_iFullHeight};
    dc.FillSolidRect(rect, m_crBack);
    // The thin frame a bordered window gets, inside the client area here.
    const COLORREF crFrame = GetSysColor(COLOR_WINDOWFRAME);
    dc.Draw3dRect(rect, crFrame, crFrame);
    rect.left += GetSystemMetrics(SM_CXBORDER);
    rect.right -= GetSystemMetrics(SM_CXBORDER);
    rect.top += GetSystemMetrics(SM_CYBORDER);
    rect.bottom -= GetSystemMetrics(SM_CYBORDER);
    if (!m_pHtml)
        return;
    const HGDIOBJ hOldFont = dc.SelectObject(GetStockObject(DEFAULT_GUI_FONT));
    m_pHtml->DrawHtml(dc, m_strText, &rect, 0);
    dc.SelectObject(hOldFont);
}

bool CInfoWnd::OnSetCursor(CWnd*, UINT, UINT)
{
    if (m_pHtml && m_pHtml->HitTestCursor(*this, nullptr)) {
        SetCursor(LoadSystemCursor(IDC_HAND));
        return true;
    }
    return Default() != 0;
}

void CInfoWnd::OnLButtonDown(UINT, POINT point)
{
    // A press on a link keeps the pop-up open for the release, which then closes it; a press
    // elsewhere closes it at once.
    if (!m_pHtml || !m_pHtml->ClickLink(point, false))
        FadeOut();
    Default();
}

void CInfoWnd::OnLButtonUp(UINT, POINT point)
{
    if (m_pHtml && m_pHtml->ClickLink(point, true))
        FadeOut();
    Default();
}

void CInfoWnd::OnDestroy()
{
    Default();
    m_pHtml.reset();
    // Back to "not created", so the same object can be created again.
    m_pAnchor = nullptr;
}

} // namespace Zeq::Ng
