/*
 * Keeps a position and a direction, moves the position by timer or by call, and paints the row of
 * blocks from it. The position counts whole blocks in block fill, sub-steps in smooth fill and
 * units of the range in progress mode, so the same number means different things as the settings
 * change. Start makes one step and sets the timer, whose ticks call the same Step until Stop
 * clears the running flag. Block sizes are worked out ahead by Recalc, not while painting, so a
 * new count or gap has to go through it.
 */
#include "ui/controls/KCBusyProgressCtrl.h"

#include <algorithm>

#include "platform/ui/Gdi.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/SysColors.h"
#include "ui/controls/MemDCOld.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

// A setting message: the call, then 0.
#define ZD_BUSY_ENTRY(offset, call) ZD_MAP_ENTRY(WM_USER + (offset), call; return 0)

// The message offsets are the control's outside interface, so they must keep their numbers. Each
// entry returns 0, so a sender isn't told when a count is refused. Where a setter merely stores
// its value, as the colour setters do, the entry adds the repaint; a direct caller of such a
// setter sees the change at the next paint.
BEGIN_MESSAGE_MAP(CKCBusyProgressCtrl, CStatic)
ON_WM_PAINT()
ON_WM_TIMER()
ZD_BUSY_ENTRY(1, self.SetStepCount(static_cast<int>(wParam)); self.Repaint())
ZD_BUSY_ENTRY(2, self.SetPosition(static_cast<int>(wParam)))
ZD_BUSY_ENTRY(3, self.SetGap(static_cast<int>(wParam)); self.Repaint())
ZD_BUSY_ENTRY(4, self.SetInterval(static_cast<int>(wParam)))
ZD_BUSY_ENTRY(5, self.SetRange(static_cast<int>(wParam), static_cast<int>(lParam)))
ZD_BUSY_ENTRY(6, self.SetMode(static_cast<int>(wParam)))
ZD_BUSY_ENTRY(7, self.Start())
ZD_BUSY_ENTRY(8, self.Stop())
ZD_BUSY_ENTRY(9, self.Step())
ZD_BUSY_ENTRY(10, self.SetBusyType(static_cast<int>(wParam)))
ZD_BUSY_ENTRY(11, self.SetBusyFill(static_cast<int>(wParam)))
ZD_BUSY_ENTRY(12, self.SetSubSteps(static_cast<int>(wParam)))
ZD_BUSY_ENTRY(13, self.SetBackgroundColor(static_cast<COLORREF>(wParam)); self.Repaint())
ZD_BUSY_ENTRY(14, self.SetBlockColor(static_cast<COLORREF>(wParam)); self.Repaint())
ZD_BUSY_ENTRY(15, self.SetBlockBorderColor(static_cast<COLORREF>(wParam)); self.Repaint())
ZD_BUSY_ENTRY(16, self.SetActiveColor(static_cast<COLORREF>(wParam)); self.Repaint())
ZD_BUSY_ENTRY(17, self.SetActiveBorderColor(static_cast<COLORREF>(wParam)); self.Repaint())
ZD_BUSY_ENTRY(18, self.Recalc())
ZD_BUSY_ENTRY(19, self.Reset())
ZD_BUSY_ENTRY(20, self.UseSystemBackground(wParam != 0))
END_MESSAGE_MAP()

#undef ZD_BUSY_ENTRY

CKCBusyProgressCtrl::CKCBusyProgressCtrl(int iStepCount, int iPosition)
    : m_iStepCount(iStepCount > 0 ? iStepCount : 1)
    , m_iPosition(iPosition)
    , m_iSmoothTotal(m_iStepCount * 5)
    , m_background(GetSysColor(COLOR_BTNFACE))
    , m_block(RGB(160, 190, 220))
    , m_blockBorder(RGB(50, 90, 135))
    , m_active(RGB(190, 220, 255))
    , m_activeBorder(RGB(50, 90, 135))
{
}

CKCBusyProgressCtrl::~CKCBusyProgressCtrl() = default;

bool CKCBusyProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParent, UINT uiId)
{
    return CWnd::Create("STATIC", "BusyProgressCtrl", dwStyle, rect, pParent, uiId);
}

// The first moment with a window to measure. Recalc calls made before it return without a result,
// so a count or gap set early takes effect here.
void CKCBusyProgressCtrl::PreSubclassWindow()
{
    CStatic::PreSubclassWindow();
    Recalc();
}

bool CKCBusyProgressCtrl::SetStepCount(int iCount)
{
    // Recalc divides by the count, so 0 must never get in.
    if (iCount < 1)
        return false;
    m_iStepCount = iCount;
    Recalc();
    return true;
}

void CKCBusyProgressCtrl::SetGap(int iPixels)
{
    m_iGap = iPixels;
    Recalc();
}

void CKCBusyProgressCtrl::SetInterval(int iMs)
{
    m_iInterval = iMs;
    // Setting a timer under the same id replaces the old one, so the wait starts afresh with the
    // new length.
    if (m_bRunning)
        SetTimer(kStepTimer, static_cast<UINT>(m_iInterval));
}

void CKCBusyProgressCtrl::SetRange(int iLower, int iUpper)
{
    m_iLower = iLower;
    m_iUpper = iUpper;
}

bool CKCBusyProgressCtrl::SetSubSteps(int iCount)
{
    if (iCount < 1)
        return false;
    m_iSubSteps = iCount;
    // Setting the same fill again works out the smooth total anew and, in busy mode, puts the
    // position back to its start, as the old one was counted in the old sub-steps.
    SetBusyFill(m_iBusyFill);
    return true;
}

void CKCBusyProgressCtrl::SetPosition(int iPosition)
{
    m_iPosition = iPosition;
    Repaint();
}

void CKCBusyProgressCtrl::SetMode(int iMode)
{
    // Stops even when the mode stays the same; the position is kept.
    Stop();
    if (m_iMode == ModeBusy || m_iMode == ModeProgress)
        m_iMode = iMode;
    // Busy mode may have left the direction at -1, and progress counts upward.
    if (iMode == ModeProgress)
        m_iDirection = 1;
}

// The type is stored in every mode, the direction touched in busy mode alone. Bounce keeps the
// present direction, since Step turns it at the ends.
void CKCBusyProgressCtrl::SetBusyType(int iType)
{
    m_iBusyType = iType;
    if (m_iMode != ModeBusy)
        return;
    if (iType == BusyForward)
        m_iDirection = 1;
    else if (iType == BusyBackward)
        m_iDirection = -1;
}

void CKCBusyProgressCtrl::SetBusyFill(int iFill)
{
    if (m_iMode != ModeBusy)
        return;
    m_iBusyFill = iFill;
    // Blocks and sub-steps are different units, so a position from the old fill can't be carried
    // over.
    Reset();
    if (iFill == FillSmooth)
        m_iSmoothTotal = m_iStepCount * m_iSubSteps;
}

void CKCBusyProgressCtrl::UseSystemBackground(bool bUse)
{
    m_bSystemBackground = bUse;
    // Overwrites a colour set by hand; switching off later keeps the system colour until another
    // is set.
    if (bUse)
        m_background = GetSysColor(COLOR_BTNFACE);
    Repaint();
}

void CKCBusyProgressCtrl::Reset()
{
    m_iPosition = 0;
    m_iDirection = 1;
    if (m_iMode == ModeBusy && m_iBusyType == BusyBackward) {
        // One past the last place, so that the first step lands on the last: with 10 blocks, 10
        // and then 9.
        m_iPosition = m_iBusyFill == FillSmooth ? m_iStepCount * m_iSubSteps : m_iStepCount;
        m_iDirection = -1;
    }
}

void CKCBusyProgressCtrl::Step()
{
    if (m_iMode == ModeBusy) {
        const int b = m_iBusyFill == FillBlock ? m_iStepCount : m_iBusyFill == FillSmooth ? m_iSmoothTotal : 0;
        if (m_iBusyType == BusyBounce) {
            // The order of the two tests matters for a single block: at position 0 both hold and
            // the upward turn wins, so the position runs 0, 1, 0 and not below zero.
            if (m_iPosition >= b - 1)
                m_iDirection = -1;
            if (m_iPosition <= 0)
                m_iDirection = 1;
        } else if (m_iBusyType == BusyForward) {
            // Set one place outside the row, because the direction is still added below: of 10
            // blocks, 9 becomes -1 and then 0. Backward does the same at the other end, from 0 to
            // 10 to 9.
            if (m_iPosition == b - 1)
                m_iPosition = -1;
        } else if (m_iBusyType == BusyBackward) {
            if (m_iPosition == 0)
                m_iPosition = b;
        }
    }
    m_iPosition += m_iDirection;
    Repaint();
}

void CKCBusyProgressCtrl::Start()
{
    if (m_iMode != ModeBusy || GetSafeHwnd() == kNoWindow)
        return;
    // Clears an earlier run, so starting twice leaves one timer and a full interval before the
    // next tick.
    Stop();
    m_bRunning = true;
    Step();
    SetTimer(kStepTimer, static_cast<UINT>(m_iInterval));
}

void CKCBusyProgressCtrl::Stop()
{
    if (m_bRunning && GetSafeHwnd() != kNoWindow)
        KillTimer(kStepTimer);
    m_bRunning = false;
}

void CKCBusyProgressCtrl::OnTimer(UINT_PTR uiIdEvent)
{
    // The flag is tested as well as the id, so a tick that arrives after Stop moves nothing.
    if (uiIdEvent == kStepTimer && m_bRunning)
        Step();
    Default();
}

void CKCBusyProgressCtrl::Recalc()
{
    // The client area is measured while the kept rectangle is empty; after that, new counts and
    // gaps share out the same rectangle.
    if (m_drawRect.Width() == 0 || m_drawRect.Height() == 0) {
        if (GetSafeHwnd() == kNoWindow)
            return;
        GetClientRect(&m_drawRect);
    }
    // Every block has a gap after it, the last one too: 230 pixels, 10 blocks and a gap of 1 give
    // 220 / 10 = 22. The width stays fractional, as with 4 blocks: 56.5.
    m_dBlockWidth = static_cast<double>(m_drawRect.Width() - m_iStepCount * m_iGap) / m_iStepCount;
    m_dBlockHeight = m_drawRect.Height();
}

void CKCBusyProgressCtrl::Repaint()
{
    if (GetSafeHwnd() != kNoWindow)
        Invalidate(true);
}

RECT CKCBusyProgressCtrl::BlockRect(int i) const
{
    // Computed from the index and cut to whole pixels at the end, so rounding doesn't add up along
    // the row. Width 56.5 and gap 1 put block 1 at 57 to 114.
    const double x = i * (m_iGap + m_dBlockWidth);
    return {static_cast<int32_t>(x), 0, static_cast<int32_t>(x + m_dBlockWidth), static_cast<int32_t>(m_dBlockHeight)};
}

void CKCBusyProgressCtrl::OnPaint()
{
    CPaintDC paint(this);
    RECT client;
    GetClientRect(&client);
    // Declared after the paint context, so it is destroyed first, while that context still exists.
    CMemDCOld dc(&paint, &client);
    Draw(dc);
}

void CKCBusyProgressCtrl::Draw(CDC& dc)
{
    DrawBackground(dc, m_drawRect);
    CPen pen(PS_SOLID, 0, m_blockBorder);
    CBrush brush(m_block);
    CPen* pOldPen = dc.SelectObject(&pen);
    CBrush* pOldBrush = dc.SelectObject(&brush);
    if (m_iMode == ModeBusy && m_iBusyFill == FillBlock) {
        for (int i = 0; i < m_iStepCount; ++i) {
            if (i == m_iPosition)
                DrawActiveBlock(dc, BlockRect(i));
            else
                DrawBlock(dc, BlockRect(i));
        }
    } else if ((m_iMode == ModeBusy && m_iBusyFill == FillSmooth) || m_iMode == ModeProgress) {
        // An empty range has no share to show.
        const int iTotal = m_iMode == ModeBusy ? m_iSmoothTotal : m_iUpper - m_iLower;
        const double f = iTotal != 0 ? static_cast<double>(m_iPosition) / iTotal : 0.0;
        // Index of the last full block, -1 for none. Position 12 of 50 with 10 blocks is 2.4
        // blocks: k is 1, the rest 0.4, and 0.4 of a 22 pixel block gives 8. A position past the
        // total makes k reach the last block, so all are active and no partial one follows.
        const int k = static_cast<int>(m_iStepCount * f) - 1;
        const double dRest = m_iStepCount * f - 1 - k;
        const int iPartial = iTotal != 0 ? static_cast<int>(m_dBlockWidth * dRest) : 0;
        for (int i = 0; i < m_iStepCount; ++i) {
            if (i <= k) {
                DrawActiveBlock(dc, BlockRect(i));
                continue;
            }
            DrawBlock(dc, BlockRect(i));
            if (i == k + 1 && iPartial != 0)
                DrawPartialBlock(dc, BlockRect(i), iPartial);
        }
    } else {
        for (int i = 0; i < m_iStepCount; ++i)
            DrawBlock(dc, BlockRect(i));
    }
    // The pen and brush are local and must be out of the context before they are destroyed.
    dc.SelectObject(pOldBrush);
    dc.SelectObject(pOldPen);
}

void CKCBusyProgressCtrl::DrawBackground(CDC& dc, const RECT& rect)
{
    dc.FillSolidRect(rect, m_background);
}

void CKCBusyProgressCtrl::DrawBlock(CDC& dc, const RECT& rect)
{
    dc.Rectangle(rect);
}

void CKCBusyProgressCtrl::DrawActiveBlock(CDC& dc, const RECT& rect)
{
    CPen pen(PS_SOLID, 0, m_activeBorder);
    CBrush brush(m_active);
    CPen* pOldPen = dc.SelectObject(&pen);
    CBrush* pOldBrush = dc.SelectObject(&brush);
    dc.Rectangle(rect);
    // Puts the plain block's pen and brush back, which Draw goes on using for the rest of the row.
    dc.SelectObject(pOldBrush);
    dc.SelectObject(pOldPen);
}

void CKCBusyProgressCtrl::DrawPartialBlock(CDC& dc, const RECT& rect, int iPartial)
{
    // Starts one pixel outside and so covers the plain block's left, top and bottom border; the
    // limit on the right keeps its right border visible. A block at 46 to 68 with 8 pixels to fill
    // gives 45 to 53.
    RECT fill {rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1};
    fill.right = std::min(fill.left + iPartial, rect.right - 1);
    dc.FillSolidRect(fill, m_active);
}

} // namespace Zeq::Ng
