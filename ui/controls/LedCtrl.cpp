/*
 * Paints a round lamp and switches it between a lasting base colour and a timed flash colour. A
 * colour change writes m_current and invalidates m_lampRect, which the last Draw left behind; the
 * paint handler then draws from those fields. A flash asked for off the owner thread travels as
 * WM_APP and enters Flash again on the owner, where m_current is written and the timer set. When
 * the timer fires, m_base becomes the shown colour again.
 */
#include "ui/controls/LedCtrl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ui/Gdi.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/TextLayout.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr COLORREF kShadow = RGB(134, 134, 134);
constexpr COLORREF kRingShade = RGB(132, 130, 132);
constexpr COLORREF kRingLight = RGB(180, 180, 180);
constexpr COLORREF kRingFace = RGB(198, 195, 198);
constexpr BYTE kDefaultCharset = 1;
constexpr int kGradientSteps = 80;

RECT Shrunk(const RECT& rect, int iBy)
{
    return {rect.left + iBy, rect.top + iBy, rect.right - iBy, rect.bottom - iBy};
}

RECT Moved(const RECT& rect, int dx, int dy)
{
    return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

// A figure filled in one colour and outlined by a solid pen of width 1.
template<class TDraw> void InColour(CDC& dc, COLORREF colour, TDraw draw)
{
    CPen pen(PS_SOLID, 1, colour);
    CBrush brush(colour);
    CPen* pOldPen = dc.SelectObject(&pen);
    CBrush* pOldBrush = dc.SelectObject(&brush);
    draw();
    // The old objects go back in before pen and brush are destroyed, since a GDI object must not
    // be deleted while selected.
    dc.SelectObject(pOldBrush);
    dc.SelectObject(pOldPen);
}

void SolidEllipse(CDC& dc, const RECT& rect, COLORREF colour)
{
    InColour(dc, colour, [&] { dc.Ellipse(rect); });
}

// The highlight: the chord over the upper-left half of the rectangle.
void UpperLeftChord(CDC& dc, const RECT& rect, COLORREF colour)
{
    InColour(dc, colour, [&] { dc.Chord(rect, POINT {rect.right, rect.top}, POINT {rect.left, rect.bottom}); });
}

void RingArc(CDC& dc, const RECT& rect, int iWidth, COLORREF colour, POINT from, POINT to)
{
    CPen pen(PS_SOLID, iWidth, colour);
    CPen* pOldPen = dc.SelectObject(&pen);
    dc.Arc(rect, from, to);
    dc.SelectObject(pOldPen);
}

} // namespace

BEGIN_MESSAGE_MAP(CLedCtrl, CStatic)
ON_WM_PAINT()
ON_WM_TIMER()
ON_MESSAGE(WM_APP, OnFlashRequest)
END_MESSAGE_MAP()

CLedCtrl::CLedCtrl()
    : m_owner(std::this_thread::get_id())
{
}

CLedCtrl::~CLedCtrl() = default;

bool CLedCtrl::CreateFromItem(DWORD dwStyle, CWnd* pParent, UINT uiId)
{
    CWnd* pItem = pParent != nullptr ? pParent->GetDlgItem(uiId) : nullptr;
    if (pItem == nullptr)
        return false;
    RECT rect;
    pItem->GetWindowRect(&rect);
    pParent->ScreenToClient(&rect);
    // The creating thread receives the window's messages, so Flash must take it as the owner even
    // if the object was constructed on another.
    m_owner = std::this_thread::get_id();
    return Create("Static", "", dwStyle, rect, pParent, uiId);
}

void CLedCtrl::SetColor(COLORREF colour)
{
    KillTimer(kFlashTimer);
    m_base = colour;
    m_current = colour;
    InvalidateLamp();
}

void CLedCtrl::Flash(COLORREF colour, UINT uiDurationMs)
{
    if (std::this_thread::get_id() != m_owner) {
        // Returns without waiting for the owner to handle the message, so a worker is not held up
        // even while the owner is joining it.
        SendNotifyMessage(WM_APP, colour, static_cast<LPARAM>(uiDurationMs));
        return;
    }
    if (colour == m_current)
        return;
    m_current = colour;
    InvalidateLamp();
    SetTimer(kFlashTimer, uiDurationMs);
}

void CLedCtrl::FlashBright(UINT uiDurationMs)
{
    // Starts from the base and not from the shown colour, so a call during a bright flash gives
    // the same colour again instead of a still brighter one.
    const COLORREF bright = AdjustColor(m_base, 60, 100);
    m_bright = bright;
    Flash(bright, uiDurationMs);
}

void CLedCtrl::SetStyle(int iStyle)
{
    m_iStyle = iStyle;
    Invalidate(true);
}

void CLedCtrl::SetShadow(bool bShadow)
{
    m_bShadow = bShadow;
    Invalidate(true);
}

void CLedCtrl::SetText(std::string_view sText)
{
    SetWindowText(sText);
    Invalidate(true);
}

COLORREF CLedCtrl::AdjustColor(COLORREF colour, int iBrightness, int iContrast)
{
    // Brightness becomes a shift of up to 127 and contrast a factor on the distance from the
    // middle, 127. Brightness 65 shifts by floor(82.55) = 82, so at contrast 100 a channel of 100
    // becomes 182 and 200 stops at 255. From contrast 100 on the factor is cubed: 100 still gives
    // 1, 200 gives 8.
    const int d = static_cast<int>(std::floor(iBrightness * 0.01 * 127));
    double g = iContrast * 0.01;
    if (iContrast > 99)
        g = g * g * g;
    auto adjust = [&](int iChannel) {
        const int v = static_cast<int>(std::floor((iChannel + d - 127) * g)) + 127;
        return static_cast<uint8_t>(std::clamp(v, 0, 255));
    };
    return RGB(adjust(GetRValue(colour)), adjust(GetGValue(colour)), adjust(GetBValue(colour)));
}

void CLedCtrl::OnPaint()
{
    CPaintDC dc(this);
    Draw(dc);
}

void CLedCtrl::Draw(CDC& dc)
{
    RECT rect;
    GetClientRect(&rect);
    const std::string sText = GetWindowText();
    if (!sText.empty()) {
        LOGFONT logFont;
        logFont.lfHeight = 10;
        logFont.lfCharSet = kDefaultCharset;
        std::strncpy(logFont.lfFaceName, "Arial", LF_FACESIZE - 1);
        CFont font;
        font.CreateFontIndirect(&logFont);
        CFont* pOldFont = dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        RECT measured {};
        dc.DrawText(sText, &measured, DT_CALCRECT);
        const int h = measured.bottom - measured.top;
        RECT caption {rect.left, rect.bottom - h, rect.right, rect.bottom};
        dc.DrawText(sText, &caption, DT_CENTER);
        dc.SelectObject(pOldFont);
        // Taking half the caption height off each side and all of it off the bottom keeps a square
        // lamp square: 40 by 40 with a height of 10 leaves 30 by 30.
        rect.left += h / 2;
        rect.right -= h / 2;
        rect.bottom -= h;
    }
    // Kept for InvalidateLamp, so that a colour change repaints the lamp and leaves the caption
    // alone.
    m_lampRect = rect;
    DrawLamp(dc, rect);
}

void CLedCtrl::DrawLamp(CDC& dc, const RECT& rect) const
{
    const int w = rect.right - rect.left;
    const COLORREF highlight = AdjustColor(m_current, 65, 100);
    if (m_iStyle == LED_STYLE_RING || m_iStyle == LED_STYLE_RING_GRADIENT) {
        const int p = w / 8;
        CPen facePen(PS_SOLID, p, kRingFace);
        CBrush faceBrush(kRingFace);
        CPen* pOldPen = dc.SelectObject(&facePen);
        CBrush* pOldBrush = dc.SelectObject(&faceBrush);
        dc.Ellipse(rect);
        // The light arc covers the lower-right half and the shaded one the upper-left, so the ring
        // looks sunken.
        RingArc(dc, rect, p, kRingLight, POINT {rect.left, rect.bottom}, POINT {rect.right, rect.top});
        RingArc(dc, rect, p, kRingShade, POINT {rect.right, rect.top}, POINT {rect.left, rect.bottom});
        const RECT disc = Shrunk(rect, p);
        if (m_iStyle == LED_STYLE_RING) {
            CBrush discBrush(m_current);
            dc.SelectObject(&discBrush);
            dc.Ellipse(disc);
            dc.SelectObject(&faceBrush);
        } else {
            DrawGradientDisc(dc, disc);
        }
        dc.SelectObject(pOldBrush);
        dc.SelectObject(pOldPen);
        UpperLeftChord(dc, Moved(Shrunk(disc, 3 * p), -p / 2, -p / 2), highlight);
        return;
    }
    // The ring styles have returned by now, so the shadow setting does not affect them. At width
    // 40, s is 2 and t is 5: the disc becomes 0 to 36 and the shadow 10 to 40 on both axes, both
    // inside the rectangle. The shadow goes first so the disc covers it.
    const int s = m_bShadow ? w / 15 : 0;
    const int t = w / 7;
    RECT disc = rect;
    if (m_bShadow) {
        disc = Moved(Shrunk(rect, s), -s, -s);
        SolidEllipse(dc, Moved(Shrunk(rect, t), t, t), kShadow);
    }
    if (m_iStyle == LED_STYLE_FLAT) {
        const int u = w / 3;
        SolidEllipse(dc, disc, m_current);
        UpperLeftChord(dc, Moved(Shrunk(rect, u), -u / 2, -u / 2), highlight);
        return;
    }
    DrawGradientDisc(dc, disc);
}

void CLedCtrl::DrawGradientDisc(CDC& dc, const RECT& rect) const
{
    // Lightens from the rim toward a spot above and left of the centre.
    const double step = std::min((rect.right - rect.left) / 2.0 / kGradientSteps,
        (rect.bottom - rect.top) / 2.0 / kGradientSteps);
    int iLast = -1;
    for (int i = 0; i < kGradientSteps; ++i) {
        // Insets are cut to whole pixels, so on a small lamp several steps share one and only the
        // first is drawn: at width 40 the step is 0.25, and i = 0 to 3 all give 0. Going inward,
        // each ellipse covers the middle of the one before.
        const int a = static_cast<int>(i * step);
        if (a == iLast)
            continue;
        iLast = a;
        SolidEllipse(dc, Moved(Shrunk(rect, a), -a / 3, -a / 3), AdjustColor(m_current, i, 100));
    }
}

void CLedCtrl::OnTimer(UINT_PTR uiIdEvent)
{
    if (uiIdEvent == kFlashTimer) {
        // A window timer repeats until it is killed; this makes the flash end just once.
        KillTimer(kFlashTimer);
        m_current = m_base;
        InvalidateLamp();
    }
    Default();
}

LRESULT CLedCtrl::OnFlashRequest(WPARAM wParam, LPARAM lParam)
{
    Flash(static_cast<COLORREF>(wParam), static_cast<UINT>(lParam));
    return 0;
}

void CLedCtrl::InvalidateLamp()
{
    if (GetSafeHwnd() != kNoWindow)
        InvalidateRect(&m_lampRect, false);
}

} // namespace Zeq::Ng
