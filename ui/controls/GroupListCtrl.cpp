/*
 * Keeps rows of text with a selected flag each, and draws, scrolls and selects them. The scroll
 * bar itself holds the index of the first visible row: painting, row rectangles and clicks all
 * read it through ScrollPos, so there is no second copy to keep in step. AddString grows the texts
 * and flags together, and both are indexed by row.
 */
#include "ui/controls/GroupListCtrl.h"

#include "platform/ui/CommonControls.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/ScrollBars.h"
#include "platform/ui/SysColors.h"
#include "ui/controls/ControlBase.h"
#include "ui/controls/MemDCOld.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CGroupListCtrl, CWnd)
    ON_WM_PAINT()
    ON_MESSAGE(WM_VSCROLL, OnVScroll)
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CGroupListCtrl::CGroupListCtrl()
{
    RegisterControlClass(kClassName);
}

int CGroupListCtrl::AddString(std::string_view sText)
{
    m_texts.emplace_back(sText);
    m_selected.push_back(false);
    UpdateScrollBar();
    return GetCount() - 1;
}

// A row above the scroll position gets a negative top. At position 2, row 5 starts at (5 - 2) * 16
// = 48.
RECT CGroupListCtrl::GetRowRect(int iRow) const
{
    RECT client {};
    GetClientRect(&client);
    const int iTop = (iRow - ScrollPos()) * m_iRowHeight;
    return {0, iTop, client.right, iTop + m_iRowHeight};
}

void CGroupListCtrl::UpdateScrollBar()
{
    // Rows added before the window exists don't reach the bar until the next AddString or a direct
    // call to this method.
    if (GetSafeHwnd() == kNoWindow)
        return;
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMin = 0;
    // The range ends at the last index, not the count; an empty list uses 0 instead of -1.
    info.nMax = std::max(GetCount() - 1, 0);
    info.nPage = static_cast<UINT>(PageRows());
    SetScrollInfo(*this, SB_VERT, &info, true);
    EnableScrollBar(*this, SB_VERT, ESB_ENABLE_BOTH);
}

int CGroupListCtrl::GetSelection() const
{
    for (size_t i = 0; i < m_selected.size(); ++i) {
        if (m_selected[i])
            return static_cast<int>(i);
    }
    return -1;
}

int CGroupListCtrl::ScrollPos() const
{
    return GetScrollPos(*this, SB_VERT);
}

int CGroupListCtrl::PageRows() const
{
    RECT client {};
    GetClientRect(&client);
    // Counts whole rows: a client 100 pixels high holds 100 / 16 = 6.
    return client.Height() / m_iRowHeight;
}

void CGroupListCtrl::Paint(CDC& dc)
{
    RECT client {};
    GetClientRect(&client);
    CFont* pOldFont = nullptr;
    CFont ansiFont;
    if (ansiFont.CreateStockObject(ANSI_VAR_FONT))
        pOldFont = dc.SelectObject(&ansiFont);
    dc.SetBkMode(TRANSPARENT);
    dc.FillSolidRect(client, GetSysColor(COLOR_WINDOW));
    const int iFirst = ScrollPos();
    // One row more than a page, for the one cut off at the bottom, but never past the last.
    const int iEnd = std::min(iFirst + PageRows() + 1, GetCount());
    for (int iRow = iFirst; iRow < iEnd; ++iRow) {
        const RECT row = GetRowRect(iRow);
        const bool bSelected = m_selected[static_cast<size_t>(iRow)];
        const COLORREF background = GetSysColor(bSelected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
        const COLORREF text = GetSysColor(bSelected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
        dc.SetBkColor(background);
        dc.FillSolidRect(row, background);
        dc.SetTextColor(text);
        if (bSelected) {
            // The dotted focus frame.
            CPen dots(PS_DOT, 1, text);
            CPen* pOldPen = dc.SelectObject(&dots);
            // Without a brush Rectangle draws just the outline and leaves the row's fill alone.
            const HGDIOBJ hOldBrush = dc.SelectStockObject(NULL_BRUSH);
            dc.Rectangle(row);
            dc.SelectObject(hOldBrush);
            dc.SelectObject(pOldPen);
        }
        dc.TextOut(0, (iRow - iFirst) * m_iRowHeight, m_texts[static_cast<size_t>(iRow)]);
    }
    if (pOldFont != nullptr)
        dc.SelectObject(pOldFont);
}

void CGroupListCtrl::OnPaint()
{
    CPaintDC dc(this);
    RECT client {};
    GetClientRect(&client);
    CMemDCOld buffer(&dc, &client);
    Paint(buffer);
}

LRESULT CGroupListCtrl::OnVScroll(WPARAM wParam, LPARAM)
{
    const int iOld = ScrollPos();
    int iNew = iOld;
    switch (LOWORD(static_cast<uintptr_t>(wParam))) {
    case SB_LINEUP:
        if (iOld > 0)
            iNew = iOld - 1;
        break;
    case SB_LINEDOWN:
        // Stops once the last row is in view: with 20 rows and a page of 5, the highest position
        // reached is 15.
        if (iOld + PageRows() < GetCount())
            iNew = iOld + 1;
        break;
    case SB_THUMBTRACK:
        iNew = static_cast<int>(HIWORD(static_cast<uintptr_t>(wParam)));
        break;
    default:
        break;
    }
    if (iNew != iOld) {
        SetScrollPos(*this, SB_VERT, iNew, true);
        // The position is read back from the bar, so the picture moves by what the bar accepted.
        // Going from 3 to 4 shifts it by -16, upwards.
        ScrollWindow(*this, 0, (iOld - ScrollPos()) * m_iRowHeight);
    }
    return 0;
}

void CGroupListCtrl::OnLButtonDown(UINT, POINT point)
{
    const int iRow = ScrollPos() + point.y / m_iRowHeight;
    // Division rounds towards zero, so a y of -5 would otherwise count as the first visible row. A
    // click below the last row keeps the selection.
    if (point.y >= 0 && iRow < GetCount()) {
        for (int i = 0; i < GetCount(); ++i) {
            const bool bClicked = i == iRow;
            // Rows that stay unselected are skipped; the clicked row and the one losing its
            // selection are repainted.
            if (m_selected[static_cast<size_t>(i)] == bClicked && !bClicked)
                continue;
            m_selected[static_cast<size_t>(i)] = bClicked;
            const RECT row = GetRowRect(i);
            InvalidateRect(&row, true);
        }
    }
    Default();
}

} // namespace Zeq::Ng
