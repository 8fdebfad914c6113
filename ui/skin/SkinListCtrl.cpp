/*
 * Paints a report list row by row and turns clicks on text inside its cells into messages for
 * another window. DrawItem() stores where the links landed, in m_linkLines and in the row's TItem,
 * and the hit tests behind OnSetCursor() and OnClick() read those rectangles, so a link not yet
 * drawn cannot be hit. A row's item data holds a heap TItem that InsertItem() creates and
 * DeleteItem(), DeleteAllItems() or OnDestroy() frees. RowColours() serves both DrawItem() and
 * OnEraseBkgnd(), so rows and the empty area below them share one pattern.
 */
#include "ui/skin/SkinListCtrl.h"

#include "client/kernel/TranslatedStrings.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ScrollBars.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/TextLayout.h"
#include "ui/skin/base/BitmapFunctions.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr COLORREF kLinkColour = 0xFF0000; // blue
constexpr COLORREF kGreyLineColour = 0x787878;
constexpr UINT kLineFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
constexpr UINT kMeasureFormat = DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX;
constexpr int kDefaultRowHeight = 16;
constexpr BYTE kDefaultCharset = 1;

std::string Trim(const std::string& sText)
{
    const size_t uiStart = sText.find_first_not_of(" \t\r\n");
    // Blank text must return early: with uiStart at npos, substr() would throw. For " a b " the
    // start is 1 and the last character 3, so 3 - 1 + 1 = 3 characters remain.
    if (uiStart == std::string::npos)
        return {};
    return sText.substr(uiStart, sText.find_last_not_of(" \t\r\n") - uiStart + 1);
}

// The lines of a cell split at each "\r\n", trimmed; an empty last part goes.
std::vector<std::string> SplitLines(const std::string& sText)
{
    // Empty parts in the middle stay, so that a line keeps its index and the third is still the
    // link: "a\r\n\r\nb" gives "a", "" and "b", while "a\r\n" gives just "a".
    std::vector<std::string> lines;
    size_t uiStart = 0;
    for (;;) {
        const size_t uiBreak = sText.find("\r\n", uiStart);
        lines.push_back(Trim(sText.substr(uiStart, uiBreak == std::string::npos ? std::string::npos : uiBreak - uiStart)));
        if (uiBreak == std::string::npos)
            break;
        uiStart = uiBreak + 2;
    }
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// The right and bottom edges lie outside, so a rectangle of zero size, such as the one a TItem
// starts with, contains no point.
bool Contains(const RECT& rect, POINT point)
{
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

} // namespace

BEGIN_MESSAGE_MAP(CLockableHeader, CHeaderCtrl)
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

bool CLockableHeader::OnChildNotify(UINT uiMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The header's own notifications come back to it here from its parent. A result of 1 refuses
    // the drag, and returning true ends the handling, so the base class sees neither a drag nor a
    // double click on a divider. A header may send either the A or the W code.
    if (m_bLocked && uiMsg == WM_NOTIFY) {
        const UINT uiCode = reinterpret_cast<const NMHDR*>(lParam)->code;
        if (uiCode == kBeginTrackA || uiCode == kBeginTrackW || uiCode == kDividerDblClickA
            || uiCode == kDividerDblClickW) {
            *pResult = 1;
            return true;
        }
    }
    return CHeaderCtrl::OnChildNotify(uiMsg, wParam, lParam, pResult);
}

bool CLockableHeader::OnSetCursor(CWnd*, UINT, UINT)
{
    // Locked: no sizing cursor over the dividers.
    return m_bLocked || Default() != 0;
}

BEGIN_MESSAGE_MAP(CSkinListCtrl, CListCtrl)
ON_MESSAGE(WM_CREATE, OnCreate)
ON_MESSAGE(WM_ERASEBKGND, OnEraseBkgnd)
ON_WM_SIZE()
ON_WM_SETCURSOR()
ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
ON_NOTIFY_REFLECT(LVN_DELETEITEM, OnDeleteItem)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSkinListCtrl::CSkinListCtrl()
{
    m_iPairs = 1;
    m_background[0] = m_background[1] = GetSysColor(COLOR_WINDOW);
    m_text[0] = m_text[1] = GetSysColor(COLOR_WINDOWTEXT);
    m_selectedBackground = GetSysColor(COLOR_HIGHLIGHT);
    m_selectedText = GetSysColor(COLOR_HIGHLIGHTTEXT);
}

CSkinListCtrl::~CSkinListCtrl()
{
    // The window is destroyed here, while the members its messages use still exist; OnDestroy()
    // then finds no records left to free.
    DeleteAllItems();
    m_header.UnsubclassWindow();
    DestroyWindow();
}

void CSkinListCtrl::Repaint()
{
    if (m_hWnd != kNoWindow)
        Invalidate();
}

// The second pair can keep its old colours, as RowColours() ignores it while m_iPairs is 1.
void CSkinListCtrl::SetDefaultColors()
{
    m_iPairs = 1;
    m_background[0] = GetSysColor(COLOR_WINDOW);
    m_text[0] = GetSysColor(COLOR_WINDOWTEXT);
    m_selectedBackground = GetSysColor(COLOR_HIGHLIGHT);
    m_selectedText = GetSysColor(COLOR_HIGHLIGHTTEXT);
    Repaint();
}

void CSkinListCtrl::SetRowColors(COLORREF text, COLORREF background)
{
    m_iPairs = 1;
    m_text[0] = text;
    m_background[0] = background;
    Repaint();
}

void CSkinListCtrl::SetAlternateRowColors(COLORREF text1, COLORREF background1, COLORREF text2, COLORREF background2)
{
    m_iPairs = 2;
    m_text[0] = text1;
    m_background[0] = background1;
    m_text[1] = text2;
    m_background[1] = background2;
    Repaint();
}

void CSkinListCtrl::SetSelectionColors(COLORREF text, COLORREF background)
{
    m_selectedText = text;
    m_selectedBackground = background;
    Repaint();
}

bool CSkinListCtrl::SetSkinFont(int iHeight, const std::string& sFace)
{
    return ApplySkinFont(this, m_font, sFace, iHeight);
}

void CSkinListCtrl::SetItemHeight(int iHeight)
{
    // A skin's "itemheight" of 0 or below would give rows that never
    // reach the bottom.
    m_iRowHeight = iHeight < 1 ? kDefaultRowHeight : iHeight;
    Repaint();
}

// Nothing is repainted here: a list already on screen shows or loses its link lines at the next
// paint.
void CSkinListCtrl::SetNotify(HWND hWnd, UINT uiLinkLineMsg, UINT uiTrailingLinkMsg)
{
    m_hNotify = hWnd;
    m_uiLinkLineMsg = uiLinkLineMsg;
    m_uiTrailingLinkMsg = uiTrailingLinkMsg;
}

// Derives all three fonts from the one the window has now. Without a font, or when its description
// cannot be read, the members stay as they were. The negative lfHeight asks for a character height
// of 10 instead of a cell height.
void CSkinListCtrl::MakeFonts()
{
    LOGFONT logFont {};
    if (CFont* pFont = GetFont(); pFont == nullptr || !pFont->GetLogFont(&logFont))
        return;
    logFont.lfCharSet = kDefaultCharset;
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&logFont);
    logFont.lfHeight = -10;
    m_smallFont.DeleteObject();
    m_smallFont.CreateFontIndirect(&logFont);
    logFont.lfUnderline = 1;
    m_smallUnderlinedFont.DeleteObject();
    m_smallUnderlinedFont.CreateFontIndirect(&logFont);
    SetFont(&m_font);
}

// LVS_OWNERDRAWFIXED makes the control call MeasureItem() and DrawItem(). A list bound to an
// existing window has its header by now, and that header is locked; the header of a list made by
// code is taken in OnCreate().
void CSkinListCtrl::PreSubclassWindow()
{
    // The column header shows only where the skin asks for it ("caption").
    ModifyStyle(WS_BORDER | WS_HSCROLL, LVS_OWNERDRAWFIXED);
    ModifyStyleEx(WS_EX_CLIENTEDGE, 0);
    CListCtrl::PreSubclassWindow();
    MakeFonts();
    if (CWnd* pHeader = GetHeaderCtrl(); pHeader != nullptr && m_header.SubclassWindow(pHeader->m_hWnd))
        m_header.SetLocked(true);
}

LRESULT CSkinListCtrl::OnCreate(WPARAM, LPARAM)
{
    // Made by code: the header is ours too, but not locked.
    if (Default() == -1)
        return -1;
    CWnd* pHeader = GetHeaderCtrl();
    return pHeader != nullptr && m_header.SubclassWindow(pHeader->m_hWnd) ? 0 : -1;
}

// Returns null for an index out of range, so the -1 of a failed hit test can be passed straight
// in. The item data is taken as a TItem pointer, so nothing else may be stored there.
CSkinListCtrl::TItem* CSkinListCtrl::RecordOf(int iIndex) const
{
    if (iIndex < 0 || iIndex >= GetItemCount())
        return nullptr;
    return reinterpret_cast<TItem*>(GetItemData(iIndex));
}

int CSkinListCtrl::InsertItem(int iIndex, const std::string& sText)
{
    const int iInserted = CListCtrl::InsertItem(iIndex, sText);
    if (iInserted >= 0)
        SetItemData(iInserted, reinterpret_cast<DWORD_PTR>(new TItem));
    return iInserted;
}

bool CSkinListCtrl::DeleteItem(int iIndex)
{
    // The record is fetched first, since after the deletion the index names the next row, and
    // freed last, so that a refused deletion leaves the row with its record.
    TItem* pRecord = RecordOf(iIndex);
    if (!CListCtrl::DeleteItem(iIndex))
        return false;
    delete pRecord;
    return true;
}

bool CSkinListCtrl::DeleteAllItems()
{
    for (int i = 0; i < GetItemCount(); ++i) {
        delete RecordOf(i);
        // Zeroing the data keeps a paint or notification during the removal from reaching a freed
        // record.
        SetItemData(i, 0);
    }
    return m_hWnd == kNoWindow || CListCtrl::DeleteAllItems();
}

int CSkinListCtrl::GetItemValue(int iIndex) const
{
    const TItem* pRecord = RecordOf(iIndex);
    return pRecord != nullptr ? pRecord->iValue : 0;
}

void CSkinListCtrl::SetItemValue(int iIndex, int iValue)
{
    if (TItem* pRecord = RecordOf(iIndex))
        pRecord->iValue = iValue;
}

// Sets the flag without a repaint. The link appears when DrawItem() next paints the row, and just
// beside cells whose text has a line break.
void CSkinListCtrl::ShowTrailingLink(int iIndex)
{
    if (TItem* pRecord = RecordOf(iIndex))
        pRecord->bTrailingLink = true;
}

bool CSkinListCtrl::IsSelected(int iIndex) const
{
    return (GetItemState(iIndex, LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

void CSkinListCtrl::SetItemImage(int iIndex, int iImage)
{
    LVITEM item;
    item.mask = LVIF_IMAGE;
    item.iItem = iIndex;
    if (!GetItem(&item) || item.iImage == iImage)
        return;
    item.iImage = iImage;
    SetItem(&item);
    RECT row;
    if (GetItemRect(iIndex, &row, LVIR_BOUNDS))
        InvalidateRect(&row);
}

void CSkinListCtrl::RowColours(int iIndex, bool bSelected, COLORREF& text, COLORREF& background) const
{
    if (bSelected) {
        text = m_selectedText;
        background = m_selectedBackground;
        return;
    }
    // The row index need not belong to an item: with two pairs, row 3 gives 3 % 2 = 1, the second
    // pair, even when the list holds one item.
    const int iPair = m_iPairs == 2 ? iIndex % 2 : 0;
    text = m_text[iPair];
    background = m_background[iPair];
}

void CSkinListCtrl::MeasureItem(LPMEASUREITEMSTRUCT pMeasure)
{
    pMeasure->itemHeight = static_cast<UINT>(m_iRowHeight);
}

void CSkinListCtrl::DrawItem(LPDRAWITEMSTRUCT pDraw)
{
    ShowScrollBar(*this, SB_HORZ, false);
    const int iItem = static_cast<int>(pDraw->itemID);
    CDC& dc = *pDraw->hDC;
    COLORREF text = 0;
    COLORREF background = 0;
    RowColours(iItem, (pDraw->itemState & ODS_SELECTED) != 0, text, background);

    RECT bounds = pDraw->rcItem;
    RECT client;
    GetClientRect(&client);
    if (bounds.right < client.right)
        bounds.right = client.right;
    dc.FillSolidRect(bounds, background);
    if ((pDraw->itemState & ODS_FOCUS) != 0)
        dc.DrawFocusRect(bounds);
    dc.SetTextColor(text);
    dc.SetBkMode(TRANSPARENT);
    dc.SetBkColor(background);
    CFont* pOldFont = dc.SelectObject(&m_font);

    TItem* pRecord = RecordOf(iItem);
    // The cells come in client coordinates, the row's DC in the item area's.
    RECT rowInClient = pDraw->rcItem;
    GetItemRect(iItem, &rowInClient, LVIR_BOUNDS);
    // Where the row is at 20 in client coordinates but at 0 in the DC, the shift is -20; adding it
    // moves a cell into the DC, subtracting it brings a rectangle back for hit testing.
    const int iShift = pDraw->rcItem.top - rowInClient.top;
    const int iColumns = GetHeaderCtrl() != nullptr ? static_cast<CHeaderCtrl*>(GetHeaderCtrl())->GetItemCount() : 1;
    for (int iColumn = 0; iColumn < std::max(iColumns, 1); ++iColumn) {
        RECT cell;
        if (!GetSubItemRect(iItem, iColumn, LVIR_LABEL, cell))
            continue;
        cell.top += iShift;
        cell.bottom += iShift;
        if (iColumn == 0) {
            CImageList* pImages = GetImageList(LVSIL_NORMAL);
            if (pImages != nullptr && pImages->GetImageCount() > 0) {
                // The size is taken from image 0 once and then serves the images of all rows.
                if (m_imageRect.right - m_imageRect.left <= 0) {
                    IMAGEINFO info;
                    if (pImages->GetImageInfo(0, &info))
                        m_imageRect = info.rcImage;
                }
                LVITEM item;
                item.mask = LVIF_IMAGE;
                item.iItem = iItem;
                GetItem(&item);
                const int iImageWidth = m_imageRect.right - m_imageRect.left;
                const int iImageHeight = m_imageRect.bottom - m_imageRect.top;
                pImages->SetBkColor(background);
                pImages->Draw(&dc, item.iImage,
                    POINT {cell.left, cell.top + (cell.bottom - cell.top - iImageHeight) / 2}, ILD_TRANSPARENT);
                cell.left += iImageWidth + 5;
            }
        }
        cell.left += 2;
        cell.right -= 2;
        const std::string sText = GetItemText(iItem, iColumn);
        if (sText.find("\r\n") == std::string::npos) {
            dc.DrawText(sText, &cell, kLineFormat);
            continue;
        }
        const std::vector<std::string> lines = SplitLines(sText);
        const bool bLinks = m_uiLinkLineMsg != 0;
        struct TLine
        {
            CFont* pFont;
            COLORREF colour;
            RECT size;
        };
        std::vector<TLine> laidOut;
        int iTotal = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            TLine line {&m_smallFont, kGreyLineColour, {}};
            if (i == 0)
                line = {&m_font, text, {}};
            else if (i == 2 && bLinks)
                line = {&m_smallUnderlinedFont, kLinkColour, {}};
            dc.SelectObject(line.pFont);
            line.size = RECT {0, 0, cell.right - cell.left, 0};
            dc.DrawText(lines[i], &line.size, kMeasureFormat);
            iTotal += line.size.bottom - line.size.top;
            laidOut.push_back(line);
        }
        // The lines were measured first because the block is centred as a whole: with a cell 48
        // high and lines adding up to 36, drawing starts 6 below the cell's top.
        int y = cell.top + (cell.bottom - cell.top - iTotal) / 2;
        RECT last {cell.left, y, cell.left, y};
        for (size_t i = 0; i < lines.size(); ++i) {
            const TLine& line = laidOut[i];
            const int iHeight = line.size.bottom - line.size.top;
            RECT rect {cell.left, y, cell.right, y + iHeight};
            // The box is narrowed to the text so that the stored link covers the words and not the
            // empty rest of the cell; text wider than the cell is cut at its edge.
            rect.right = std::min(rect.right, cell.left + (line.size.right - line.size.left));
            dc.SelectObject(line.pFont);
            dc.SetTextColor(line.colour);
            dc.DrawText(lines[i], &rect, kLineFormat);
            // Stored relative to the row's top, so the rectangle still fits after the list
            // scrolls; HitTestLinkLine() adds the row's current top.
            if (i == 2 && bLinks)
                m_linkLines[iItem] = RECT {rect.left, rect.top - pDraw->rcItem.top, rect.right,
                    rect.bottom - pDraw->rcItem.top};
            last = rect;
            y += iHeight;
        }
        if (pRecord != nullptr && pRecord->bTrailingLink) {
            const std::string sLink = LoadTranslatedString(kTrailingLinkStringId);
            dc.SelectObject(&m_smallUnderlinedFont);
            dc.SetTextColor(kLinkColour);
            RECT link {last.right + 10, last.top, last.right + 10, last.bottom};
            // DT_CALCRECT finds the width but also changes the bottom, so the last line's top and
            // bottom are set again before drawing.
            dc.DrawText(sLink, &link, DT_CALCRECT | DT_SINGLELINE);
            link.top = last.top;
            link.bottom = last.bottom;
            dc.DrawText(sLink, &link, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            pRecord->trailingLink = RECT {link.left, link.top - iShift, link.right, link.bottom - iShift};
        }
        dc.SetTextColor(text);
    }
    // The old font goes back because a font still selected in a DC must not be deleted, and
    // MakeFonts() deletes m_font.
    dc.SelectObject(pOldFont);
}

LRESULT CSkinListCtrl::OnEraseBkgnd(WPARAM wParam, LPARAM)
{
    ShowScrollBar(*this, SB_HORZ, false);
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
    // The scroll position counts rows, so a row keeps its own index and colour when the list is
    // scrolled. With a top of 20, rows of 40 and a bottom of 230, rows start at 20, 60, 100, 140,
    // 180 and 220, the last cut to 10 pixels.
    const int iFirst = GetScrollPos(*this, SB_VERT);
    const int iFocused = GetNextItem(-1, LVNI_FOCUSED);
    // The loop ends because SetItemHeight() keeps the height at 1 or more; 64-bit arithmetic keeps
    // a very large height from overflowing before the comparison.
    for (int iRow = iFirst;; ++iRow) {
        const int64_t y = iTop + static_cast<int64_t>(iRow - iFirst) * m_iRowHeight;
        if (y >= client.bottom)
            break;
        const RECT row {client.left - GetScrollPos(*this, SB_HORZ), static_cast<int32_t>(y), client.right,
            static_cast<int32_t>(std::min<int64_t>(y + m_iRowHeight, client.bottom))};
        COLORREF text = 0;
        COLORREF background = 0;
        RowColours(iRow, iRow < GetItemCount() && IsSelected(iRow), text, background);
        pDC->FillSolidRect(row, background);
        if (iRow == iFocused)
            pDC->DrawFocusRect(row);
    }
    return 1;
}

void CSkinListCtrl::OnDestroy()
{
    // The records go with the window.
    for (int i = 0; i < GetItemCount(); ++i) {
        delete RecordOf(i);
        SetItemData(i, 0);
    }
    // The header is released while its window still exists; Default() then lets the control finish
    // its own part.
    m_header.UnsubclassWindow();
    Default();
}

void CSkinListCtrl::OnSize(UINT, int, int)
{
    Default();
    RECT client;
    GetClientRect(&client);
    // The control has handled its new size before this, so a client width of 260 gives a first
    // column of 210.
    SetColumnWidth(0, client.right - client.left - 50);
    ShowScrollBar(*this, SB_HORZ, false);
}

POINT CSkinListCtrl::CursorInClient() const
{
    POINT point = GetCursorPos();
    ScreenToClient(&point);
    return point;
}

int CSkinListCtrl::HitTestLinkLine() const
{
    if (m_uiLinkLineMsg == 0 || (GetKeyState(VK_CONTROL) & 0x8000) != 0 || (GetKeyState(VK_SHIFT) & 0x8000) != 0)
        return -1;
    const POINT point = CursorInClient();
    const int iItem = HitTest(point);
    const auto it = m_linkLines.find(iItem);
    if (iItem < 0 || it == m_linkLines.end())
        return -1;
    RECT row;
    if (!GetItemRect(iItem, &row, LVIR_BOUNDS))
        return -1;
    // A stored top of 30 in a row now at 60 gives 90 in client coordinates, the same ones the
    // pointer is in.
    const RECT link {it->second.left, it->second.top + row.top, it->second.right, it->second.bottom + row.top};
    return Contains(link, point) ? iItem : -1;
}

int CSkinListCtrl::HitTestTrailingLink() const
{
    const POINT point = CursorInClient();
    const int iItem = HitTest(point);
    const TItem* pRecord = RecordOf(iItem);
    return pRecord != nullptr && pRecord->bTrailingLink && Contains(pRecord->trailingLink, point) ? iItem : -1;
}

bool CSkinListCtrl::OnSetCursor(CWnd*, UINT, UINT)
{
    if (HitTestLinkLine() >= 0 || HitTestTrailingLink() >= 0) {
        Platform::SetCursor(LoadSystemCursor(IDC_HAND));
        return true;
    }
    return Default() != 0;
}

void CSkinListCtrl::OnClick(NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
    if (m_hNotify == kNoWindow)
        return;
    CWnd* pNotify = CWnd::FromHandle(m_hNotify);
    if (pNotify == nullptr)
        return;
    // Both tests ask for the pointer position and ignore the notification's data. SendMessage()
    // waits for its handler, so the notify window has dealt with the link line, and may have
    // changed the list, before the trailing link is tested.
    if (const int iItem = HitTestLinkLine(); iItem >= 0)
        pNotify->SendMessage(m_uiLinkLineMsg, static_cast<WPARAM>(iItem), 0);
    if (const int iItem = HitTestTrailingLink(); iItem >= 0)
        pNotify->SendMessage(m_uiTrailingLinkMsg, static_cast<WPARAM>(iItem), 0);
}

void CSkinListCtrl::OnDeleteItem(NMHDR*, LRESULT* pResult)
{
    // The position counts rows, and one beyond the count would make OnEraseBkgnd() start past the
    // last item.
    if (GetScrollPos(*this, SB_VERT) > GetItemCount())
        SetScrollPos(*this, SB_VERT, GetItemCount());
    Invalidate();
    *pResult = 0;
}

} // namespace Zeq::Ng
