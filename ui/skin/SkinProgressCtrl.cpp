/*
 * Draws a level meter and animates its falls. SetRange and the client size give a scale in pixels
 * per unit, SetPos uses it to turn a value into a level in pixels, and DrawBar paints that level
 * along one of four directions. A rise is taken over at once, while a fall is spread over timer
 * ticks that OnTimer steps through. DrawBar notes the end it painted, and RepaintLevel compares
 * with it to skip paints that would show nothing new. A range has to be set before a position
 * counts.
 */
#include "ui/skin/SkinProgressCtrl.h"

#include <algorithm>

#include "platform/ui/PaintDc.h"
#include "platform/ui/SysColors.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// The part of the client from iFrom to iTo pixels off the start edge.
RECT Span(const RECT& client, int iOrientation, int iFrom, int iTo)
{
    // Orientations 2 and 4 measure back from the right or bottom edge, so from and to swap sides:
    // in a client 100 wide, orientation 2 turns 0 to 71 into x 29 to 100. A value other than 2, 3
    // or 4 runs left to right.
    switch (iOrientation) {
    case 2:
        return {client.right - iTo, client.top, client.right - iFrom, client.bottom};
    case 3:
        return {client.left, client.top + iFrom, client.right, client.top + iTo};
    case 4:
        return {client.left, client.bottom - iTo, client.right, client.bottom - iFrom};
    default:
        return {client.left + iFrom, client.top, client.left + iTo, client.bottom};
    }
}

void Fill(CDC* pDC, const RECT& client, int iOrientation, int iFrom, int iTo, COLORREF colour)
{
    // Empty and backward spans are dropped, so callers may pass a negative level: 0 to -14 paints
    // nothing.
    if (iTo > iFrom)
        pDC->FillSolidRect(Span(client, iOrientation, iFrom, iTo), colour);
}

} // namespace

COLORREF InterpolateColor(COLORREF c1, COLORREF c2, int iSteps, int iStep)
{
    // The integer division cuts toward zero, and iSteps must not be 0. From 0 toward 255 in 4
    // steps, step 0 gives 255 / 4 = 63 and step 3 gives 1020 / 4 = 255, exactly c1.
    auto channel = [&](int a, int b) { return static_cast<uint8_t>(b + (iStep + 1) * (a - b) / iSteps); };
    return RGB(channel(GetRValue(c1), GetRValue(c2)), channel(GetGValue(c1), GetGValue(c2)),
        channel(GetBValue(c1), GetBValue(c2)));
}

void GradientFillStops(
    CDC* pDC, const RECT& rect, const RECT* pClip, const COLORREF* pColors, int iCount, bool bVertical, bool bReverse)
{
    if (pClip != nullptr) {
        // Saving the state lets RestoreDC(-1) below lift the narrower clip again, so the caller's
        // later fills are not cut off.
        pDC->SaveDC();
        pDC->IntersectClipRect(*pClip);
    }
    if (iCount < 2) {
        pDC->FillSolidRect(rect, pColors[0]);
    } else {
        const int iExtent = bVertical ? rect.Height() : rect.Width();
        const double dStep = static_cast<double>(iExtent) / (iCount - 1);
        for (int i = 0; i < iCount - 1; ++i) {
            // A segment's end is the same product as the next one's start, so a fractional step
            // opens no gap: 29 pixels and three colours give 0 to 14 and 14 to 29.
            const int iStart = static_cast<int>(i * dStep);
            const int iEnd = static_cast<int>((i + 1) * dStep);
            const COLORREF from = bReverse ? pColors[iCount - 1 - i] : pColors[i];
            const COLORREF to = bReverse ? pColors[iCount - 2 - i] : pColors[i + 1];
            TRIVERTEX vertices[2];
            if (bVertical) {
                vertices[0] = MakeTriVertex(rect.left, rect.top + iStart, from);
                vertices[1] = MakeTriVertex(rect.right, rect.top + iEnd, to);
            } else {
                vertices[0] = MakeTriVertex(rect.left + iStart, rect.top, from);
                vertices[1] = MakeTriVertex(rect.left + iEnd, rect.bottom, to);
            }
            const GRADIENT_RECT gradient {0, 1};
            pDC->GradientFill(vertices, 2, &gradient, 1, bVertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
        }
    }
    if (pClip != nullptr)
        pDC->RestoreDC(-1);
}

BEGIN_MESSAGE_MAP(CSkinProgressCtrl, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
END_MESSAGE_MAP()

CSkinProgressCtrl::CSkinProgressCtrl()
    : CCustomCtrl(kClassName)
    , m_bkColor(GetSysColor(COLOR_WINDOW))
    , m_colors {RGB(0, 255, 0), RGB(255, 165, 0), RGB(255, 0, 0)}
{
}

bool CSkinProgressCtrl::SetRange(double dMinimum, double dMaximum, double dThreshold)
{
    // An empty range would make RecalcScale divide by zero.
    if (dMaximum == dMinimum)
        return false;
    m_dMinimum = dMinimum;
    m_dMaximum = dMaximum;
    m_dThreshold = dThreshold;
    m_bRangeSet = true;
    RECT client;
    if (GetSafeHwnd() != kNoWindow)
        GetClientRect(&client);
    RecalcScale(client);
    return true;
}

void CSkinProgressCtrl::RecalcScale(const RECT& client)
{
    m_rcClient = client;
    if (!m_bRangeSet)
        return;
    const int iExtent = m_iOrientation == 3 || m_iOrientation == 4 ? client.Height() : client.Width();
    m_dScale = iExtent / (m_dMaximum - m_dMinimum);
}

void CSkinProgressCtrl::Repaint()
{
    if (GetSafeHwnd() != kNoWindow)
        Invalidate(false);
}

void CSkinProgressCtrl::RepaintLevel()
{
    // Before the first paint m_drawnLevel is empty and so differs from every number: the repaint
    // is then asked for.
    if (m_drawnLevel != static_cast<int>(m_dLevel))
        Repaint();
}

void CSkinProgressCtrl::SetPos(double dValue)
{
    if (!m_bRangeSet)
        return;
    const double dTarget = (dValue - m_dMinimum) * m_dScale;
    // At the level already a fall would move nothing: it ends.
    if (m_dLevel <= dTarget) {
        if (GetSafeHwnd() != kNoWindow)
            KillTimer(kFallTimer);
        // IsFalling reads a full tick count as no fall.
        m_iTicks = kFallTicks;
        m_dLevel = dTarget;
        RepaintLevel();
        return;
    }
    // A lower value during a fall starts ten fresh ticks from the level reached so far. From 100
    // to 0 the step is 10 pixels. The target is not clamped and may be negative.
    m_dFallStep = (m_dLevel - dTarget) / kFallTicks;
    m_dFallTarget = dTarget;
    m_iTicks = 0;
    if (GetSafeHwnd() != kNoWindow)
        SetTimer(kFallTimer, kFallIntervalMs);
}

void CSkinProgressCtrl::OnTimer(UINT_PTR uiIdEvent)
{
    if (uiIdEvent != kFallTimer) {
        Default();
        return;
    }
    // The last tick lands on the target itself, not beside it by the
    // rounding of ten steps.
    m_dLevel = ++m_iTicks >= kFallTicks ? m_dFallTarget : m_dLevel - m_dFallStep;
    RepaintLevel();
    if (m_iTicks >= kFallTicks)
        KillTimer(kFallTimer);
}

void CSkinProgressCtrl::SetBkColor(COLORREF colour)
{
    m_bkColor = colour;
    Repaint();
}

void CSkinProgressCtrl::SetOrientation(int iOrientation)
{
    m_iOrientation = iOrientation;
    // The last known client is measured again, now along the new axis.
    RecalcScale(m_rcClient);
    Repaint();
}

void CSkinProgressCtrl::SetColors(const COLORREF* pColor1, const COLORREF* pColor2, const COLORREF* pColor3)
{
    if (pColor1 == nullptr) {
        m_iColors = 1;
        m_colors[0] = GetSysColor(COLOR_BTNFACE);
        return;
    }
    m_colors[0] = *pColor1;
    m_iColors = 1;
    if (pColor2 == nullptr)
        return;
    m_colors[1] = *pColor2;
    m_iColors = 2;
    if (pColor3 == nullptr)
        return;
    m_colors[2] = *pColor3;
    m_iColors = 3;
}

void CSkinProgressCtrl::DrawBar(CDC* pDC, const RECT& client)
{
    // The threshold below is computed with the scale, so a changed client has to be measured
    // first.
    if (client != m_rcClient)
        RecalcScale(client);
    const bool bVertical = m_iOrientation == 3 || m_iOrientation == 4;
    const int iExtent = bVertical ? client.Height() : client.Width();
    if (!m_bRangeSet) {
        pDC->FillSolidRect(client, m_bkColor);
        return;
    }
    // With 100 pixels for -70 to 0 and a threshold of -20 this is 50 * 100 / 70 = 71.4, cut to 71.
    const int t = static_cast<int>((m_dThreshold - m_dMinimum) * m_dScale);
    const int iLevel = static_cast<int>(m_dLevel);
    m_drawnLevel = iLevel;
    if (t > iLevel) {
        Fill(pDC, client, m_iOrientation, 0, iLevel, m_colors[0]);
        Fill(pDC, client, m_iOrientation, std::max(iLevel, 0), iExtent, m_bkColor);
        return;
    }
    Fill(pDC, client, m_iOrientation, 0, t, m_colors[0]);
    if (iExtent > t) {
        // The shades are laid out over the whole stretch from the threshold to the far end and
        // only clipped at the level, so a pixel keeps its colour while the level moves.
        const RECT region = Span(client, m_iOrientation, t, iExtent);
        const RECT clip = Span(client, m_iOrientation, t, std::min(iLevel, iExtent));
        // GradientFillStops runs left to right or top to bottom. When the bar starts at the right
        // or bottom edge the colours are reversed, which keeps the first one next to the
        // threshold.
        const bool bReverse = m_iOrientation == 2 || m_iOrientation == 4;
        GradientFillStops(pDC, region, &clip, m_colors, m_iColors, bVertical, bReverse);
    }
    Fill(pDC, client, m_iOrientation, iLevel, iExtent, m_bkColor);
}

void CSkinProgressCtrl::PreSubclassWindow()
{
    // The bar and its background fill the client.
    SetPaintsWholeClient();
}

void CSkinProgressCtrl::OnPaint()
{
    // Straight into the window: the toolkit paints through a back buffer
    // of its own, and the bar covers the client, so nothing flickers
    // without a memory DC (which cost a bitmap per paint, a hundred paints
    // a second while a call's level falls).
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    DrawBar(&dc, client);
}

} // namespace Zeq::Ng
