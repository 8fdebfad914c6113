/*
 * Paints the options list itself, both its rows and the area around them. PreSubclassWindow sets
 * the owner-draw style and a larger font when the control is bound, MeasureItem then reports the
 * row height, and DrawItem paints a row's background, picture and texts. OnEraseBkgnd fills the
 * whole area below the header in the same colours and row grid, so m_iItemHeight has to agree with
 * the rows the list really has. Pictures are looked up in m_images by the item's image index.
 */
#include "ui/dialogs/OptionsListCtrl.h"

#include <algorithm>

#include "platform/ui/ScrollBars.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/TextLayout.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr int kUnsetItemHeight = 32;
// Measured from the cell's left edge and applied with or without a picture, so that the names line
// up.
constexpr int kTextLeft = 31;
constexpr int kTextRight = 2;
constexpr int kImageOffset = 2;
constexpr BYTE kDefaultCharset = 1;
constexpr UINT kTextFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;

} // namespace

BEGIN_MESSAGE_MAP(COptionsListCtrl, CListCtrl)
ON_MESSAGE(WM_ERASEBKGND, OnEraseBkgnd)
END_MESSAGE_MAP()

void COptionsListCtrl::SetImages(const CGdiImage* pImages, int iCount)
{
    // The loaded check comes after the bounds check, so nothing past iCount is read, and a null
    // array ends the loop at once. Pictures from an earlier call stay unless their index is
    // written again.
    for (int i = 0; pImages != nullptr && i < iCount && pImages[i].IsLoaded(); ++i)
        m_images[i] = pImages[i];
}

void COptionsListCtrl::SetItemHeight(int iHeight)
{
    // Only -1 is replaced; other values, zero included, are kept as given.
    m_iItemHeight = iHeight == -1 ? kUnsetItemHeight : iHeight;
    if (m_hWnd != kNoWindow)
        Invalidate();
}

void COptionsListCtrl::PreSubclassWindow()
{
    // The scroll bar styles are taken off and the owner-draw and no-header styles put on before
    // the base class does its own part.
    ModifyStyle(WS_VSCROLL | WS_HSCROLL, LVS_OWNERDRAWFIXED | LVS_NOCOLUMNHEADER);
    ModifyStyleEx(WS_EX_CLIENTEDGE, 0);
    CListCtrl::PreSubclassWindow();
    // The rows fill the width; only pages below the bottom need scrolling.
    ShowScrollBar(*this, SB_HORZ, false);
    LOGFONT logFont {};
    if (CFont* pFont = GetFont(); pFont == nullptr || !pFont->GetLogFont(&logFont))
        return;
    logFont.lfCharSet = kDefaultCharset;
    // A negative height gives the character size in pixels, so taking 2 away enlarges the font:
    // -11 becomes -13.
    logFont.lfHeight -= 2;
    m_font.DeleteObject();
    if (m_font.CreateFontIndirect(&logFont))
        SetFont(&m_font);
}

void COptionsListCtrl::MeasureItem(LPMEASUREITEMSTRUCT pMeasure)
{
    pMeasure->itemHeight = static_cast<UINT>(m_iItemHeight);
}

void COptionsListCtrl::DrawItem(LPDRAWITEMSTRUCT pDraw)
{
    const int iItem = static_cast<int>(pDraw->itemID);
    CDC& dc = *pDraw->hDC;
    const bool bSelected = (pDraw->itemState & ODS_SELECTED) != 0;
    const COLORREF text = GetSysColor(bSelected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    const COLORREF background = GetSysColor(bSelected ? COLOR_HIGHLIGHT : COLOR_WINDOW);

    RECT row = pDraw->rcItem;
    RECT client;
    GetClientRect(&client);
    // A row narrower than the client area is widened to its right edge, so the highlight spans the
    // list. With a row ending at 120 and a client width of 160, the strip from 120 to 160 is also
    // marked for repainting, without an erase.
    if (client.right > row.right) {
        const RECT strip {row.right, row.top, client.right, row.bottom};
        InvalidateRect(&strip, false);
        row.right = client.right;
    }
    dc.FillSolidRect(row, background);
    if ((pDraw->itemState & ODS_FOCUS) != 0)
        dc.DrawFocusRect(row);

    dc.SetTextColor(text);
    dc.SetBkMode(TRANSPARENT);
    CFont* pOldFont = m_font.m_hObject != nullptr ? dc.SelectObject(&m_font) : nullptr;
    // The cells come in client coordinates, the row in the drawing's.
    RECT rowInClient = pDraw->rcItem;
    GetItemRect(iItem, &rowInClient, LVIR_BOUNDS);
    // If the row is drawn at top 0 but lies at 200 in the client area, the shift is -200 and moves
    // each cell to where the row is being drawn.
    const int iShift = pDraw->rcItem.top - rowInClient.top;
    CWnd* pHeader = GetHeaderCtrl();
    const int iColumns = pHeader != nullptr ? static_cast<int>(pHeader->SendMessage(HDM_GETITEMCOUNT)) : 1;
    // Without a header, or with one that reports no columns, the row is still drawn as a single
    // column.
    for (int iColumn = 0; iColumn < std::max(iColumns, 1); ++iColumn) {
        RECT cell;
        if (!GetSubItemRect(iItem, iColumn, LVIR_LABEL, cell))
            continue;
        cell.top += iShift;
        cell.bottom += iShift;
        if (iColumn == 0 && !m_images.empty()) {
            LVITEM item;
            item.mask = LVIF_IMAGE;
            item.iItem = iItem;
            // An item that cannot be read, or whose index has no stored picture, just goes without
            // one; its text is drawn all the same.
            const auto it = GetItem(&item) ? m_images.find(item.iImage) : m_images.end();
            if (it != m_images.end())
                it->second.DrawAt(&dc, cell.left + kImageOffset, cell.top + kImageOffset);
        }
        cell.left += kTextLeft;
        cell.right -= kTextRight;
        dc.DrawText(GetItemText(iItem, iColumn), &cell, kTextFormat);
    }
    // The old font goes back in so that m_font is not left selected in a drawing context this
    // class does not own.
    if (pOldFont != nullptr)
        dc.SelectObject(pOldFont);
}

LRESULT COptionsListCtrl::OnEraseBkgnd(WPARAM wParam, LPARAM)
{
    auto* pDC = reinterpret_cast<CDC*>(wParam);
    if (pDC == nullptr)
        return 0;
    RECT client;
    GetClientRect(&client);
    int iTop = client.top;
    if (CWnd* pHeader = GetHeaderCtrl(); pHeader != nullptr && pHeader->IsWindowVisible()) {
        RECT header;
        pHeader->GetWindowRect(&header);
        iTop += header.bottom - header.top;
    }
    // The vertical scroll position is used as the index of the topmost row, not as a pixel offset.
    const int iFirst = GetScrollPos(*this, SB_VERT);
    const int iFocused = GetNextItem(-1, LVNI_FOCUSED);
    const int iCount = GetItemCount();
    // A height below one pixel would never reach the bottom.
    const int iHeight = std::max(m_iItemHeight, 1);
    for (int iRow = iFirst;; ++iRow) {
        // Computed in 64 bits so that a very large row height cannot overflow. With the top at 0,
        // a height of 100 and row 3 scrolled to the top, row 5 starts at 200.
        const int64_t y = iTop + static_cast<int64_t>(iRow - iFirst) * iHeight;
        if (y >= client.bottom)
            break;
        const RECT row {client.left - GetScrollPos(*this, SB_HORZ), static_cast<int32_t>(y), client.right,
            static_cast<int32_t>(std::min<int64_t>(y + iHeight, client.bottom))};
        // Rows past the last item are still painted, in the plain window colour, until the bottom
        // is reached; the count check keeps their state from being asked for.
        const bool bSelected = iRow < iCount && (GetItemState(iRow, LVIS_SELECTED) & LVIS_SELECTED) != 0;
        pDC->FillSolidRect(row, GetSysColor(bSelected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        if (iRow == iFocused)
            pDC->DrawFocusRect(row);
    }
    return 0;
}

} // namespace Zeq::Ng
