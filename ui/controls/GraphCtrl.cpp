/*
 * Plots points on axes, scaling value ranges to the pixels of the client area. The setters store
 * ranges, steps and looks and ask for a repaint; OnPaint then hands a buffer DC to Draw. Draw
 * works out the plot rectangle and the two scales first, since X, Y and DrawTicks all read them.
 */
#include "ui/controls/GraphCtrl.h"

#include <algorithm>

#include "platform/ui/PaintDc.h"
#include "platform/ui/SysColors.h"
#include "ui/controls/MemDCOld.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// Pixels from a position; far-off values stop at a bound the drawing
// survives instead of overflowing.
int32_t ToPixel(double dPosition)
{
    // The cast drops the fraction. The bound lies far inside the int32_t range, which leaves room
    // for the small offsets added to pixels later.
    return static_cast<int32_t>(std::clamp(dPosition, -1e8, 1e8));
}

} // namespace

BEGIN_MESSAGE_MAP(CGraphCtrl, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

CGraphCtrl::CGraphCtrl()
    : CCustomCtrl(kClassName)
{
}

void CGraphCtrl::Repaint()
{
    // Without a window the new values are just stored, and the first paint picks them up.
    if (GetSafeHwnd() != kNoWindow)
        Invalidate(true);
}

void CGraphCtrl::SetXRange(double dMinimum, double dMaximum)
{
    if (dMinimum == m_dXMin && dMaximum == m_dXMax)
        return;
    m_dXMin = dMinimum;
    m_dXMax = dMaximum;
    Repaint();
}

void CGraphCtrl::SetYRange(double dMinimum, double dMaximum)
{
    m_dYMin = dMinimum;
    m_dYMax = dMaximum;
    Repaint();
}

void CGraphCtrl::SetXGridStep(double dStep)
{
    if (dStep == m_dXStep)
        return;
    m_dXStep = dStep;
    Repaint();
}

void CGraphCtrl::SetYGridStep(double dStep)
{
    if (dStep == m_dYStep)
        return;
    m_dYStep = dStep;
    Repaint();
}

void CGraphCtrl::SetPointRadius(int iRadius)
{
    m_iRadius = iRadius;
    Repaint();
}

void CGraphCtrl::SetConnectPoints(bool bConnect)
{
    if (bConnect == m_bConnect)
        return;
    m_bConnect = bConnect;
    Repaint();
}

// Pass false for bRepaint while adding many points and true with the last, to repaint once.
void CGraphCtrl::AddPoint(double x, double y, bool bRepaint)
{
    m_points.push_back({x, y});
    if (bRepaint)
        Repaint();
}

void CGraphCtrl::ClearPoints()
{
    m_points.clear();
    Repaint();
}

int32_t CGraphCtrl::X(double x) const
{
    return ToPixel((x - m_dXMin) * m_dXScale + m_plot.left);
}

// Screen y grows downwards, so the distance is taken from the maximum. With a range of -50 to 50,
// a scale of 1 and the plot's top at 12, y = 0 lands on 50 + 12 = 62.
int32_t CGraphCtrl::Y(double y) const
{
    return ToPixel((m_dYMax - y) * m_dYScale + m_plot.top);
}

void CGraphCtrl::OnPaint()
{
    CPaintDC paint(this);
    RECT client;
    GetClientRect(&client);
    CMemDCOld dc(&paint, &client);
    Draw(dc, client, IsWindowEnabled());
}

void CGraphCtrl::Draw(CDC& dc, const RECT& client, bool bEnabled)
{
    RECT face = client;
    dc.DrawEdge(&face, EDGE_RAISED, BF_RECT | BF_ADJUST);
    if (!bEnabled) {
        dc.FillSolidRect(face, GetSysColor(COLOR_BTNSHADOW));
        // Leaves before the plot rectangle and scales are set, so their getters keep the values of
        // the last enabled draw.
        return;
    }
    dc.FillSolidRect(face, RGB(255, 255, 255));
    m_plot = {face.left + 10, face.top + 10, face.right - 10, face.bottom - 10};
    // Without extent a range puts everything on the plot's near edge.
    const bool bXExtent = m_dXMax != m_dXMin;
    const bool bYExtent = m_dYMax != m_dYMin;
    m_dXScale = bXExtent ? m_plot.Width() / (m_dXMax - m_dXMin) : 0.0;
    m_dYScale = bYExtent ? m_plot.Height() / (m_dYMax - m_dYMin) : 0.0;

    dc.MoveTo(X(m_dXMin), Y(0));
    dc.LineTo(X(m_dXMax), Y(0));
    dc.MoveTo(X(0), Y(m_dYMin));
    dc.LineTo(X(0), Y(m_dYMax));
    // A step of zero or less would keep the tick loops from ending. The points are skipped here as
    // well.
    if (!bXExtent || !bYExtent || m_dXStep <= 0 || m_dYStep <= 0)
        return;
    DrawTicks(dc);

    CPen pen(PS_SOLID, 1, kPointColor);
    CBrush brush(kPointColor);
    CPen* pOldPen = dc.SelectObject(&pen);
    CBrush* pOldBrush = dc.SelectObject(&brush);
    for (size_t i = 0; i < m_points.size(); ++i) {
        const int32_t x = X(m_points[i].x);
        const int32_t y = Y(m_points[i].y);
        if (m_iRadius > 0)
            dc.Ellipse({x - m_iRadius, y - m_iRadius, x + m_iRadius, y + m_iRadius});
        if (m_bConnect && i > 0) {
            dc.MoveTo(x, y);
            dc.LineTo(X(m_points[i - 1].x), Y(m_points[i - 1].y));
        }
    }
    // The old objects go back before pen and brush are destroyed at the end of the function.
    dc.SelectObject(pOldBrush);
    dc.SelectObject(pOldPen);
}

void CGraphCtrl::DrawTicks(CDC& dc)
{
    const int32_t x0 = X(0);
    const int32_t y0 = Y(0);
    auto yTick = [&](double y) {
        // LineTo leaves out its end point, so a tick covers three pixels, centred on the axis.
        dc.MoveTo(x0 - 1, Y(y));
        dc.LineTo(x0 + 2, Y(y));
    };
    auto xTick = [&](double x) {
        dc.MoveTo(X(x), y0 - 1);
        dc.LineTo(X(x), y0 + 2);
    };
    // Ticks start at 0 and go outwards, so they fall on multiples of the step. The limit itself
    // gets none: 0 to 1000 by 250 marks 0, 250, 500 and 750.
    for (double y = 0; y < m_dYMax; y += m_dYStep)
        yTick(y);
    for (double y = 0; y > m_dYMin; y -= m_dYStep)
        yTick(y);
    for (double x = 0; x < m_dXMax; x += m_dXStep)
        xTick(x);
    for (double x = 0; x > m_dXMin; x -= m_dXStep)
        xTick(x);
}

} // namespace Zeq::Ng
