/*
 * Turns row changes, client sizes, scroll codes and mouse points into rows, a pixel scroll
 * position and selection marks. Adding or removing rows and resizing run UpdateScrollRange, which
 * keeps the position within its limit. Rectangles and hit tests are worked out from that position,
 * so they hold only until the next scroll or resize. Mouse calls form a sequence: a press records
 * its point, a move may turn it into a drag, and the release ends the drag or settles the
 * selection.
 */
#include "ui/panes/ActiveCallListModel.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ui/ScrollBars.h"

namespace Zeq::Ng {

using Platform::POINT;
using Platform::RECT;

namespace {

// Left of the texts, right column's width, and the rows of the text lines
// (top and bottom from the row's top).
constexpr int32_t kTextLeft = 70;
constexpr int32_t kTextRightGap = 95;
// Seven edges bound six lines: the text's enum value picks its top and the next entry is its
// bottom, so Name takes 5 to 23 and LinkLine 71 to 83.
constexpr int32_t kLineTops[] = {5, 23, 35, 47, 59, 71, 83};

} // namespace

int CActiveCallListModel::AddItem(int32_t iData)
{
    TActiveCallRow row;
    row.iData = iData;
    m_rows.push_back(std::move(row));
    UpdateScrollRange();
    return GetItemCount() - 1;
}

bool CActiveCallListModel::RemoveItemByData(int32_t iData)
{
    const int iRow = FindItemByData(iData);
    if (iRow < 0)
        return false;
    m_rows.erase(m_rows.begin() + iRow);
    // Later rows shift up by one, so the dragged index follows: with row 3 dragged, erasing row 1
    // makes it 2. Without a drag it is -1 and neither branch applies.
    if (m_iDragged == iRow)
        EndDrag();
    else if (m_iDragged > iRow)
        --m_iDragged;
    UpdateScrollRange();
    return true;
}

void CActiveCallListModel::DeleteAllItems()
{
    m_rows.clear();
    EndDrag();
    UpdateScrollRange();
}

const TActiveCallRow* CActiveCallListModel::GetItem(int iRow) const
{
    // Points into the vector, so adding or removing rows can invalidate it. Other methods use the
    // null result as their range check.
    return iRow >= 0 && iRow < GetItemCount() ? &m_rows[static_cast<size_t>(iRow)] : nullptr;
}

int CActiveCallListModel::FindItemByData(int32_t iData) const
{
    for (int i = 0; i < GetItemCount(); ++i)
        if (m_rows[static_cast<size_t>(i)].iData == iData)
            return i;
    return -1;
}

int32_t CActiveCallListModel::GetItemData(int iRow) const
{
    const TActiveCallRow* pRow = GetItem(iRow);
    return pRow != nullptr ? pRow->iData : -1;
}

bool CActiveCallListModel::IsItemSelected(int iRow) const
{
    const TActiveCallRow* pRow = GetItem(iRow);
    return pRow != nullptr && pRow->bSelected;
}

int CActiveCallListModel::GetNextSelectedItem(int iAfter) const
{
    const int iFrom = GetItem(iAfter) != nullptr ? iAfter + 1 : 0;
    for (int i = iFrom; i < GetItemCount(); ++i)
        if (m_rows[static_cast<size_t>(i)].bSelected)
            return i;
    return -1;
}

int CActiveCallListModel::GetSelectedCount() const
{
    return static_cast<int>(std::count_if(m_rows.begin(), m_rows.end(), [](const auto& row) { return row.bSelected; }));
}

bool CActiveCallListModel::SetItemText(int iRow, ECallRowText eText, const std::string& sText)
{
    if (GetItem(iRow) == nullptr)
        return false;
    std::string& sOld = m_rows[static_cast<size_t>(iRow)].texts[static_cast<int>(eText)];
    if (sOld == sText)
        return false;
    sOld = sText;
    return true;
}

bool CActiveCallListModel::SetItemOnHold(int iRow, bool bOnHold)
{
    if (GetItem(iRow) == nullptr || m_rows[static_cast<size_t>(iRow)].bOnHold == bOnHold)
        return false;
    m_rows[static_cast<size_t>(iRow)].bOnHold = bOnHold;
    return true;
}

void CActiveCallListModel::SetItemAccountLink(int iRow, bool bOn)
{
    if (GetItem(iRow) != nullptr)
        m_rows[static_cast<size_t>(iRow)].bAccountLink = bOn;
}

void CActiveCallListModel::SetClientSize(int32_t iWidth, int32_t iHeight)
{
    m_client = {std::max(iWidth, 0), std::max(iHeight, 0)};
    UpdateScrollRange();
}

RECT CActiveCallListModel::GetRowRect(int iRow) const
{
    // The row is not range-checked, and a row above the view has a negative top: row 1 at position
    // 100 starts at -12.
    const int32_t iTop = kRowHeight * iRow - m_iScrollPos;
    return {0, iTop, m_client.cx, iTop + kRowHeight};
}

RECT CActiveCallListModel::GetTextRect(int iRow, ECallRowText eText) const
{
    const RECT row = GetRowRect(iRow);
    const int32_t iHalf = kRowHeight / 2;
    switch (eText) {
    case ECallRowText::StartTime:
        return {row.right - 100, row.top, row.right - 5, row.bottom - iHalf};
    case ECallRowText::Duration:
        return {row.right - 100, row.top + iHalf, row.right - 5, row.bottom};
    default: {
        const int iLine = static_cast<int>(eText);
        return {row.left + kTextLeft, row.top + kLineTops[iLine], row.right - kTextRightGap,
            row.top + kLineTops[iLine + 1]};
    }
    }
}

RECT CActiveCallListModel::GetStatusBlockRect(int iRow) const
{
    const RECT first = GetTextRect(iRow, ECallRowText::StatusLine1);
    return {first.left, first.top, first.right, GetTextRect(iRow, ECallRowText::RateLine2).bottom};
}

std::array<TLineSpan, kStatusLineCount> CActiveCallListModel::FlowStatusLines(
    const std::array<int, kStatusLineCount>& needed)
{
    std::array<TLineSpan, kStatusLineCount> spans;
    int iWanted = 0;
    for (const int iNeeded : needed)
        iWanted += std::max(iNeeded, 1);
    // An empty text counts as one line, so the sum is at least 4 and this holds only when no text
    // needs more than one. {1, 0, 1, 0} gives 4, {2, 1, 1, 0} gives 5.
    const bool bEachOwnLine = iWanted <= kStatusLineCount;
    int iNext = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
        const int iNeeded = std::max(needed[i], 0);
        // Lines held back for later texts that are not empty. With {6, 1, 1, 0} two are held, so
        // the first text is cut to 4 - 0 - 2 = 2.
        int iLater = 0;
        for (size_t j = i + 1; j < needed.size(); ++j)
            iLater += needed[j] > 0 ? 1 : 0;
        // The inner max keeps std::clamp's upper bound from falling below 0, its lower one, which
        // would be undefined behaviour.
        const int iCount = bEachOwnLine ? std::max(iNeeded, 1)
                                        : std::clamp(iNeeded, 0, std::max(kStatusLineCount - iNext - iLater, 0));
        spans[i] = {iNext, iCount};
        iNext += iCount;
    }
    return spans;
}

RECT CActiveCallListModel::GetPictureRect(int iRow) const
{
    const RECT row = GetRowRect(iRow);
    const int32_t iCentre = row.top + kRowHeight / 2;
    return {row.left + 10, iCentre - 25, row.left + 60, iCentre + 25};
}

RECT CActiveCallListModel::GetOverlayRect(int iRow, Platform::SIZE overlay) const
{
    const RECT box = GetPictureRect(iRow);
    return {box.right - overlay.cx, box.bottom - overlay.cy, box.right, box.bottom};
}

int CActiveCallListModel::HitTest(POINT point) const
{
    // Checked before the division, because a small negative y would round towards zero and hit row
    // 0.
    if (point.x < 0 || point.x >= m_client.cx || point.y < 0 || point.y >= m_client.cy)
        return -1;
    const int iRow = (point.y + m_iScrollPos) / kRowHeight;
    return iRow < GetItemCount() ? iRow : -1;
}

bool CActiveCallListModel::UpdateScrollRange()
{
    const int32_t iTotal = kRowHeight * GetItemCount();
    // The maximum is the last content pixel, not the height: three rows give 263. Content one
    // pixel taller than the client, 176 in 175, still counts as fitting.
    const int32_t iMax = m_client.cy < iTotal - 1 ? iTotal - 1 : 0;
    const bool bChanged = iMax != m_iScrollMax;
    m_iScrollMax = iMax;
    // GetScrollLimit reads m_iScrollMax, so the new maximum must be stored first. This pulls the
    // position back when rows go or the client grows.
    m_iScrollPos = std::min(m_iScrollPos, GetScrollLimit());
    return bChanged;
}

int32_t CActiveCallListModel::GetScrollLimit() const
{
    // Three rows in 200 pixels give 263 - 200 + 1 = 64, which puts the last row's bottom on the
    // client's bottom edge.
    return m_iScrollMax == 0 ? 0 : std::max(0, m_iScrollMax - m_client.cy + 1);
}

bool CActiveCallListModel::VScroll(uint32_t uiCode, int32_t iTrackPos)
{
    int32_t iPos = m_iScrollPos;
    switch (uiCode) {
    case Platform::SB_LINEUP:
        iPos -= kLineStep;
        break;
    case Platform::SB_LINEDOWN:
        iPos += kLineStep;
        break;
    case Platform::SB_PAGEUP:
        iPos -= m_client.cy;
        break;
    case Platform::SB_PAGEDOWN:
        iPos += m_client.cy;
        break;
    case Platform::SB_THUMBPOSITION:
    case Platform::SB_THUMBTRACK:
        iPos = iTrackPos;
        break;
    case Platform::SB_TOP:
        iPos = 0;
        break;
    case Platform::SB_BOTTOM:
        iPos = GetScrollLimit();
        break;
    default:
        return false;
    }
    iPos = std::clamp(iPos, 0, GetScrollLimit());
    if (iPos == m_iScrollPos)
        return false;
    m_iScrollPos = iPos;
    return true;
}

int32_t CActiveCallListModel::ScrollIntoView(int iRow)
{
    if (GetItem(iRow) == nullptr)
        return 0;
    const RECT row = GetRowRect(iRow);
    int32_t iMove = 0;
    if (row.top < 0)
        iMove = row.top;
    else if (row.bottom > m_client.cy)
        iMove = row.bottom - m_client.cy;
    // Row 2 of three, in 200 pixels at position 0, ends at 264 and so needs 64. The move is taken
    // again after clamping to return the real change.
    const int32_t iPos = std::clamp(m_iScrollPos + iMove, 0, GetScrollLimit());
    iMove = iPos - m_iScrollPos;
    m_iScrollPos = iPos;
    return iMove;
}

std::optional<int> CActiveCallListModel::SelectOnly(int iRow)
{
    if (GetItem(iRow) == nullptr)
        return std::nullopt;
    for (int i = 0; i < GetItemCount(); ++i) {
        m_rows[static_cast<size_t>(i)].bSelected = i == iRow;
        m_rows[static_cast<size_t>(i)].bFocused = i == iRow;
    }
    return iRow;
}

void CActiveCallListModel::ClearSelection()
{
    for (TActiveCallRow& row : m_rows)
        row.bSelected = row.bFocused = false;
}

std::optional<int> CActiveCallListModel::SelectNext(bool bDown)
{
    const int iCount = GetItemCount();
    if (iCount == 0)
        return std::nullopt;
    const int iFirst = GetFirstSelectedItem();
    int iRow = 0;
    // Going up adds iCount - 1 rather than subtracting 1, since % of a negative number is not
    // positive in C++: from row 0 of 3, (0 + 2) % 3 = 2.
    if (iFirst < 0)
        iRow = bDown ? 0 : iCount - 1;
    else
        iRow = (iFirst + (bDown ? 1 : iCount - 1)) % iCount;
    const std::optional<int> selected = SelectOnly(iRow);
    ScrollIntoView(iRow);
    return selected;
}

std::optional<int> CActiveCallListModel::OnLButtonDown(POINT point, bool bCtrl, bool bShift)
{
    // Recorded for any press, even off the rows or with a modifier, because OnDragMove measures
    // from it and OnLButtonUp hit-tests it.
    m_press = point;
    m_bPressed = true;
    const int iRow = HitTest(point);
    // A plain press on a selected row changes nothing, so several selected rows stay selected if a
    // drag follows. Without a drag, the release narrows them to one.
    if (!bCtrl && !bShift) {
        if (iRow < 0)
            ClearSelection();
        else if (!m_rows[static_cast<size_t>(iRow)].bSelected)
            return SelectOnly(iRow);
    } else if (bCtrl && !bShift && iRow >= 0) {
        // Ctrl toggles this row alone and gives it the focus even when that deselects it.
        TActiveCallRow& row = m_rows[static_cast<size_t>(iRow)];
        for (TActiveCallRow& other : m_rows)
            other.bFocused = false;
        row.bFocused = true;
        row.bSelected = !row.bSelected;
        if (row.bSelected)
            return iRow;
    }
    return std::nullopt;
}

std::optional<int> CActiveCallListModel::OnLButtonUp(POINT point, bool bCtrl, bool bShift)
{
    // Saved before clearing, so that a release with no press before it can be told apart and
    // ignored below.
    const bool bWasPressed = m_bPressed;
    m_bPressed = false;
    if (m_bDragging) {
        EndDrag();
        return std::nullopt;
    }
    const int iRow = HitTest(point);
    if (!bWasPressed || bCtrl || bShift || iRow < 0 || iRow != HitTest(m_press))
        return std::nullopt;
    const std::optional<int> selected = SelectOnly(iRow);
    ScrollIntoView(iRow);
    return selected;
}

std::optional<int> CActiveCallListModel::OnRButtonDown(POINT point)
{
    const int iRow = HitTest(point);
    if (iRow < 0) {
        ClearSelection();
        return std::nullopt;
    }
    if (m_rows[static_cast<size_t>(iRow)].bSelected)
        return std::nullopt;
    return SelectOnly(iRow);
}

bool CActiveCallListModel::OnDragMove(POINT point)
{
    if (!m_bPressed || m_bDragging)
        return false;
    // One axis has to pass 2 pixels: 2 across and 2 up is still a click, 3 down is a drag.
    if (std::abs(point.x - m_press.x) <= kDragThreshold && std::abs(point.y - m_press.y) <= kDragThreshold)
        return false;
    const int iRow = HitTest(point);
    // The press stays pending here, so a later move over a row can still start the drag.
    if (iRow < 0)
        return false;
    m_bDragging = true;
    m_iDragged = iRow;
    return true;
}

void CActiveCallListModel::EndDrag()
{
    m_bDragging = false;
    // With the press cleared too, further moves cannot start another drag until the next press.
    m_bPressed = false;
    m_iDragged = -1;
}

int CActiveCallListModel::AutoScrollDirection(POINT point) const
{
    if (!m_bDragging)
        return 0;
    // Each zone also needs room to scroll its way. In 200 pixels the lower zone starts at y 181,
    // as 180 is not above 200 - 20.
    if (point.y < kAutoScrollZone && m_iScrollPos > 0)
        return -1;
    if (point.y > m_client.cy - kAutoScrollZone && m_iScrollPos < GetScrollLimit())
        return 1;
    return 0;
}

} // namespace Zeq::Ng
