/*
 * Draws a dial picture with a centred text and a needle that shows a value within a range, moving
 * the needle in timed steps when animation is set. The setters mostly just store numbers; Draw
 * turns them into pixels. The picture is rendered to a bitmap at the first paint after SetImage
 * and reused from then on. That first paint also fixes the dial rectangle, on which the text area
 * and the needle's centre depend.
 */
#include "ui/controls/SpeedMeterCtrl.h"

#include <cmath>
#include <numbers>

#include "platform/ui/PaintDc.h"
#include "platform/ui/SysColors.h"
#include "ui/controls/MemDCOld.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CSpeedMeterCtrl, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSpeedMeterCtrl::CSpeedMeterCtrl()
    : CCustomCtrl(kClassName)
{
}

CSpeedMeterCtrl::~CSpeedMeterCtrl()
{
    DeleteDial();
}

// The handle is cleared after deletion, so SetImage, OnDestroy and the destructor can each call
// this without freeing a bitmap twice.
void CSpeedMeterCtrl::DeleteDial()
{
    if (m_hDial != nullptr)
        DeleteObject(m_hDial);
    m_hDial = nullptr;
}

void CSpeedMeterCtrl::SetImage(UINT uiId, std::string_view sType)
{
    // With no bitmap left, the next Draw renders the new picture.
    DeleteDial();
    m_image.LoadFromResource(uiId, sType);
}

void CSpeedMeterCtrl::SetRange(double dMinimum, double dMaximum)
{
    m_dMinimum = dMinimum;
    m_dMaximum = dMaximum;
}

void CSpeedMeterCtrl::SetAnimation(int iIntervalMs, int iDurationMs)
{
    m_iInterval = iIntervalMs;
    m_iDuration = iDurationMs;
}

// Both are fractions of the dial rectangle, from its left and top: 0.5, 0.5 is its middle.
void CSpeedMeterCtrl::SetCenter(double dX, double dY)
{
    m_dCenterX = dX;
    m_dCenterY = dY;
}

// Both are fractions of half the client area's shorter side, measured from the centre.
void CSpeedMeterCtrl::SetNeedle(double dLength, double dStart)
{
    m_dNeedleLength = dLength;
    m_dNeedleStart = dStart;
}

void CSpeedMeterCtrl::SetNeedleWidth(double dFactor)
{
    m_dNeedleWidth = dFactor;
}

void CSpeedMeterCtrl::SetTextArea(double dLeft, double dTop, double dRight, double dBottom, bool bShow)
{
    m_dTextLeft = dLeft;
    m_dTextTop = dTop;
    m_dTextRight = dRight;
    m_dTextBottom = dBottom;
    // The emptied rectangle makes the next Draw work out the pixels from these fractions.
    m_textRect = {};
    m_bShowTextArea = bShow;
}

// This rectangle is in client pixels and takes the place of the fractions, unless its width or
// height is 0.
void CSpeedMeterCtrl::SetTextRect(const RECT& rect, bool bShow)
{
    m_textRect = rect;
    m_bShowTextArea = bShow;
}

void CSpeedMeterCtrl::SetText(std::string_view sText)
{
    if (sText == m_sText)
        return;
    m_sText = sText;
    if (GetSafeHwnd() != kNoWindow)
        InvalidateRect(&m_textRect, true);
}

// Builds a font of its own from the description, so the caller's font need not outlive the
// control. If the description can't be read, m_font stays empty and Draw uses the DC's font.
void CSpeedMeterCtrl::SetFont(const CFont& font)
{
    LOGFONT logFont;
    m_font.DeleteObject();
    if (font.GetLogFont(&logFont))
        m_font.CreateFontIndirect(&logFont);
}

void CSpeedMeterCtrl::SetValue(double dValue)
{
    if (dValue > m_dMaximum)
        dValue = m_dMaximum;
    if (dValue < m_dMinimum)
        dValue = m_dMinimum;
    if (dValue == m_dValue)
        return;
    // Without whole ticks in the duration, or a window for the timer,
    // there is nothing to animate.
    if (m_iDuration == 0 || m_iInterval <= 0 || m_iInterval > m_iDuration || GetSafeHwnd() == kNoWindow) {
        m_dValue = dValue;
    } else {
        m_dTarget = dValue;
        // The integer division gives the number of steps, at least 1 after the check above. From 0
        // to 100 with 50 ms ticks over 500 ms there are 10 steps of 10, and the first is taken
        // here at once.
        m_dStep = (m_dTarget - m_dValue) / (m_iDuration / m_iInterval);
        m_dValue += m_dStep;
        SetTimer(kAnimationTimer, static_cast<UINT>(m_iInterval));
    }
    if (GetSafeHwnd() != kNoWindow)
        Invalidate(true);
}

void CSpeedMeterCtrl::OnTimer(UINT_PTR uiIdEvent)
{
    // While the window is hidden the ticks change nothing; the timer runs on, and the needle
    // continues once the window is visible.
    if (uiIdEvent == kAnimationTimer && IsWindowVisible()) {
        // The last move sets the target itself, so the needle neither overshoots nor keeps a
        // rounding error.
        if (std::fabs(m_dStep) > std::fabs(m_dTarget - m_dValue)) {
            KillTimer(kAnimationTimer);
            m_dValue = m_dTarget;
        } else {
            m_dValue += m_dStep;
        }
        Invalidate(true);
    }
    Default();
}

void CSpeedMeterCtrl::OnDestroy()
{
    Default();
    DeleteDial();
}

void CSpeedMeterCtrl::OnPaint()
{
    CPaintDC paint(this);
    RECT client;
    GetClientRect(&client);
    // Declared after paint, this DC is destroyed first, while the paint DC it was built on still
    // exists.
    CMemDCOld dc(&paint, &client);
    Draw(dc, client);
}

void CSpeedMeterCtrl::Draw(CDC& dc, const RECT& client)
{
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    dc.FillSolidRect(client, face);
    if (m_hDial == nullptr) {
        m_image.SetBackgroundColor(face);
        m_dialRect = client;
        UINT uiMeasure = GDIIMAGE_MEASURE | GDIIMAGE_KEEPASPECT | GDIIMAGE_VCENTER | GDIIMAGE_HCENTER;
        m_image.RenderToBitmap(&m_hDial, &m_dialRect, &uiMeasure);
        // The second pass works on a copy of the client area, so m_dialRect keeps what the
        // measuring pass left in it.
        RECT whole = client;
        UINT uiRender = GDIIMAGE_KEEPASPECT | GDIIMAGE_VCENTER | GDIIMAGE_HCENTER;
        m_image.RenderToBitmap(&m_hDial, &whole, &uiRender);
        // The bitmap stands for the picture until the next SetImage.
        m_image.Release();
    }
    if (m_hDial != nullptr)
        dc.DrawState(POINT {0, 0}, SIZE {client.Width(), client.Height()}, m_hDial, DST_BITMAP);
    dc.SetBkMode(TRANSPARENT);

    // This has to follow the rendering above, which sets m_dialRect. A dial 200 wide at left 10
    // with a left fraction of 0.25 gives 200 * 0.25 + 10 = 60.
    if (m_textRect.Width() == 0 || m_textRect.Height() == 0) {
        const int w = m_dialRect.Width();
        const int h = m_dialRect.Height();
        m_textRect = {static_cast<int32_t>(w * m_dTextLeft) + m_dialRect.left,
            static_cast<int32_t>(h * m_dTextTop) + m_dialRect.top,
            static_cast<int32_t>(w * m_dTextRight) + m_dialRect.left,
            static_cast<int32_t>(h * m_dTextBottom) + m_dialRect.top};
    }
    if (m_bShowTextArea)
        dc.FillSolidRect(m_textRect, RGB(255, 0, 255));
    CFont* pOldFont = m_font.m_hObject != nullptr ? dc.SelectObject(&m_font) : nullptr;
    RECT text = m_textRect;
    dc.DrawText(m_sText, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (pOldFont != nullptr)
        dc.SelectObject(pOldFont);
    // The needle comes last and so lies over the dial and the text.
    DrawNeedle(dc, client);
}

void CSpeedMeterCtrl::DrawNeedle(CDC& dc, const RECT& client)
{
    const int m = client.Width() < client.Height() ? client.Width() : client.Height();
    const POINT centre {static_cast<int32_t>(m_dialRect.Width() * m_dCenterX) + m_dialRect.left,
        static_cast<int32_t>(m_dialRect.Height() * m_dCenterY) + m_dialRect.top};
    const int iLength = static_cast<int>((m / 2) * m_dNeedleLength);
    const int iStart = static_cast<int>((m / 2) * m_dNeedleStart);
    // A range without extent keeps the needle at its start.
    const double dSpan = m_dMaximum - m_dMinimum;
    // The needle sweeps 270 degrees, from -225 at the minimum to 45 at the maximum. As y grows
    // downwards, that is from lower left over the top to lower right. In a range of 0 to 100, 50
    // gives 135 - 225 = -90, straight up.
    const double dDegrees = (dSpan != 0 ? (m_dValue - m_dMinimum) * 270 / dSpan : 0.0) - 225;
    const double dRadians = dDegrees * 2 * std::numbers::pi / 360;
    const double dCos = std::cos(dRadians);
    const double dSin = std::sin(dRadians);
    const POINT tip {centre.x + static_cast<int32_t>(dCos * iLength), centre.y + static_cast<int32_t>(dSin * iLength)};
    POINT base = centre;
    if (iStart != 0)
        base = {centre.x + static_cast<int32_t>(dCos * iStart), centre.y + static_cast<int32_t>(dSin * iStart)};
    // The width grows with the control: a shorter side of 150 gives 5 pixels times the factor.
    CPen pen(PS_SOLID, static_cast<int>((m / 30) * m_dNeedleWidth), kNeedleColor);
    CPen* pOldPen = dc.SelectObject(&pen);
    dc.MoveTo(base.x, base.y);
    dc.LineTo(tip.x, tip.y);
    // The pen must leave the DC before it is destroyed at the end of this method.
    dc.SelectObject(pOldPen);
}

} // namespace Zeq::Ng
