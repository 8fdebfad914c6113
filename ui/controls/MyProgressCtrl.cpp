/*
 * Paints a level bar whose colour warns above a threshold. SetRange keeps its own copy of the
 * limits for OnPaint and passes the range to the base control, which holds the position. OnPaint
 * draws the frame, themed or plain, then turns position and threshold into pixels and fills up to
 * the position.
 */
#include "ui/controls/MyProgressCtrl.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ui/PaintDc.h"
#include "platform/ui/SysColors.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr COLORREF kGreen = RGB(30, 210, 30);

} // namespace

BEGIN_MESSAGE_MAP(CMyProgressCtrl, CProgressCtrl)
ON_WM_PAINT()
END_MESSAGE_MAP()

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // The product is formed in 64 bits, so two large ints can't overflow it.
    const int64_t iProduct = static_cast<int64_t>(a) * b;
    int64_t iQuotient = iProduct / c;
    const int64_t iRest = iProduct % c;
    // Half or more of the divisor rounds away from zero: 5 / 2 gives 2 rest 1 and becomes 3, -5 /
    // 2 becomes -3.
    if (2 * std::abs(iRest) >= std::abs(static_cast<int64_t>(c)))
        iQuotient += (iProduct < 0) != (c < 0) ? -1 : 1;
    return static_cast<int>(iQuotient);
}

void CMyProgressCtrl::SetRange(int iLower, int iUpper, int iThreshold)
{
    m_iLower = iLower;
    m_iUpper = iUpper;
    m_nThreshold = iThreshold;
    SetRange32(iLower, iUpper);
}

void CMyProgressCtrl::OnPaint()
{
    CPaintDC dc(this);
    // Opening is tried again at each paint until it succeeds.
    if (!m_bThemeOpened)
        m_bThemeOpened = m_theme.Open(m_hWnd, "Progress");
    RECT client;
    GetClientRect(&client);
    RECT bar = client;
    if (m_theme.m_hTheme != 0) {
        m_theme.DrawThemeBackground(dc, 1, 0, client);
        m_theme.GetThemeBackgroundContentRect(dc, 1, 0, client, &bar);
    } else {
        dc.SelectStockObject(BLACK_PEN);
        dc.SelectStockObject(WHITE_BRUSH);
        dc.Rectangle(client);
        bar = {client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    }
    // An empty range would divide by zero below; only the frame is drawn.
    if (m_iUpper == m_iLower)
        return;
    const double dScale = static_cast<double>(bar.Width()) / (m_iUpper - m_iLower);
    // With a range of 0 to 100 and a bar 200 pixels wide, the value 70 lies 140 pixels from the
    // left.
    auto at = [&](int iValue) { return bar.left + static_cast<int>(iValue * dScale); };
    const int iPosition = at(GetPos());
    if (!IsWindowEnabled()) {
        dc.FillSolidRect(RECT {bar.left, bar.top, iPosition, bar.bottom}, GetSysColor(COLOR_GRAYTEXT));
        return;
    }
    const int iThreshold = at(m_nThreshold);
    if (iPosition < iThreshold) {
        dc.FillSolidRect(RECT {bar.left, bar.top, iPosition, bar.bottom}, kGreen);
        return;
    }
    dc.FillSolidRect(RECT {bar.left, bar.top, iThreshold, bar.bottom}, kGreen);
    // Right of the threshold: green to yellow over the first half, yellow
    // to red over the second, one column at a time up to the position.
    const int iRest = bar.right - iThreshold;
    const int iHalf = iRest / 2;
    const int iSecond = iRest - iHalf;
    // With 31 pixels right of the threshold, iHalf is 15 and iSecond 16: column 14 has red 238,
    // column 15 is RGB(255, 210, 0), and green reaches 0 at column 29. With one pixel iHalf is 0
    // and the first branch is never taken.
    for (int iColumn = 0; iThreshold + iColumn < std::min(iPosition, bar.right); ++iColumn) {
        const COLORREF colour = iColumn < iHalf
            ? RGB(static_cast<uint8_t>(std::clamp(MulDiv(iColumn, 255, iHalf), 0, 255)), 210, 0)
            : RGB(255, static_cast<uint8_t>(std::max(0, 210 - MulDiv(iColumn - iHalf, 255, iSecond))), 0);
        dc.FillSolidRect(RECT {iThreshold + iColumn, bar.top, iThreshold + iColumn + 1, bar.bottom}, colour);
    }
}

} // namespace Zeq::Ng
