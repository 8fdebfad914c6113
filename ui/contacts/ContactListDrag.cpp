// Dragging contacts and groups onto groups of the same list.
#include <unistd.h>

#include <algorithm>

#include "platform/ui/Dc.h"
#include "ui/contacts/ContactDragData.h"
#include "ui/contacts/ContactListCtrl.h"
#include "ui/controls/ColorCursor.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;
using TItem = CContactListModel::TItem;

namespace {

// Carries one drag of the list's own rows from the first move to the drop. StartDrag notes the
// selected ids, draws the cursor and calls DoDragDrop; meanwhile OnDragOver checks the payload and
// has the drop marks worked out anew, and these decide whether a drop is allowed. OnDrop repeats
// that check for its own point and then tells the owner row by row, moving nothing itself.
// m_bDragging holds for the whole run, and EndDrag clears the shared state afterwards.
constexpr COLORREF kCursorKey = RGB(255, 0, 255);
constexpr COLORREF kCursorText = RGB(100, 100, 100);
constexpr uint32_t kHoverOpenMs = 1500;
constexpr uint32_t kAutoScrollMs = 50;
constexpr int kAutoScrollBand = 20;

uint32_t ThisProcess()
{
    return static_cast<uint32_t>(getpid());
}

} // namespace

void CContactListCtrl::StartDrag(POINT point)
{
    // Cleared first, so that a further move starts no second drag and the release after the drop
    // is not taken for a click.
    m_bPressed = false;
    // Ids are kept, not row pointers: OnDrop looks each one up again and passes over rows that
    // have gone meanwhile.
    std::vector<uint32_t> dragged;
    for (const TItem* pItem = m_model.GetFirstSelectedAny(); pItem != nullptr; pItem = m_model.GetNextSelected(pItem))
        dragged.push_back(pItem->uiId);
    if (dragged.empty() || dragged.size() > kMaxDragRows)
        return;
    const TItem* pUnder = HitTest(m_pressPoint);
    m_pDragSource = pUnder != nullptr ? m_model.GetParentItem(pUnder) : nullptr;
    m_dragged = std::move(dragged);
    m_bDragging = true;
    BuildDragCursor();
    const std::string sBytes = WriteContactDragData({ThisProcess(), m_hWnd, m_dragged});
    UpdateHover(point);
    // EndDrag has to wait until this returns, because OnDragOver refuses everything once
    // m_bDragging is false.
    DoDragDrop(*this, kContactDragFormat, sBytes, m_hDragCursor);
    EndDrag();
}

void CContactListCtrl::EndDrag()
{
    m_bDragging = false;
    KillTimer(kHoverOpenTimer);
    KillTimer(kAutoScrollTimer);
    m_iAutoScroll = 0;
    m_dropMarks.clear();
    m_dragged.clear();
    m_pDropTarget = nullptr;
    m_pDragSource = nullptr;
    m_bValidDrop = false;
    Invalidate(false);
}

void CContactListCtrl::BuildDragCursor()
{
    if (m_hDragCursor != nullptr)
        DestroyCursor(m_hDragCursor);
    m_hDragCursor = nullptr;
    const std::string sText = m_model.GetSelectedCount() == 1
        ? CContactListModel::GetDisplayName(m_model.GetFirstSelectedAny())
        : std::string("Multiple items");
    CDC dc;
    if (!dc.CreateCompatibleDC(nullptr))
        return;
    CFont* pOld = dc.SelectObject(&m_fontNormal);
    const SIZE extent = dc.GetTextExtent(sText);
    CBitmap bitmap;
    // Two pixels of margin on each side and a height of at least 16: a text of 60 by 13 gives a
    // bitmap of 64 by 16.
    bitmap.CreateBitmap(std::max(extent.cx + 4, 1), std::max<int>(extent.cy, 16), 1, 32, nullptr);
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(RECT {0, 0, extent.cx + 4, std::max<int>(extent.cy, 16)}, kCursorKey);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kCursorText);
    dc.TextOut(2, 0, sText);
    dc.SelectObject(pOld);
    // The bitmap is still selected into dc, so dc goes before the cursor is made from it.
    dc.DeleteDC();
    m_hDragCursor = CColorCursor::CreateCursorFromBitmap(bitmap.m_hObject, kCursorKey, 0, 0);
}

bool CContactListCtrl::IsDragged(const TItem* pItem) const
{
    // Going up through the parents makes a row count as dragged when a group above it is, so a
    // group cannot be dropped on itself or on its own rows.
    for (const TItem* pAt = pItem; pAt != nullptr; pAt = m_model.GetParentItem(pAt)) {
        if (std::find(m_dragged.begin(), m_dragged.end(), pAt->uiId) != m_dragged.end())
            return true;
    }
    return false;
}

void CContactListCtrl::UpdateDropMarks(POINT point)
{
    TItem* pUnder = HitTest(point);
    TItem* pTarget = nullptr;
    if (pUnder != nullptr && CContactListModel::IsHeader(pUnder)) {
        pTarget = pUnder;
        // Started only when the header becomes the target; restarting on each small move would
        // keep putting off the opening.
        if (pTarget != m_pDropTarget)
            SetTimer(kHoverOpenTimer, kHoverOpenMs);
    } else {
        KillTimer(kHoverOpenTimer);
        if (pUnder != nullptr)
            pTarget = m_model.GetParentItem(pUnder);
    }
    m_pDropTarget = pTarget;
    m_dropMarks.clear();
    const auto mark = [&](const std::vector<TItem*>& rows) {
        for (const TItem* pRow : rows) {
            if (!IsDragged(pRow))
                m_dropMarks[pRow] = true;
        }
    };
    if (pTarget == m_pDragSource) {
        // Where the rows are already.
    } else if (pTarget == nullptr) {
        mark(m_model.Tree());
    } else if (pTarget->eKind == CContactListModel::kGroup) {
        mark({pTarget});
        mark(pTarget->children);
    }
    // No mark means no drop. A contact of group 1 held over a row of group 2 marks that group's
    // header and rows; over a row of group 1 the target equals the source and nothing is marked.
    m_bValidDrop = !m_dropMarks.empty();
    Invalidate(false);
}

void CContactListCtrl::UpdateAutoScroll(POINT point)
{
    const RECT list = GetListRect();
    // The scroll position that shows the last page: a maximum of 999 and a height of 400 give 600.
    const int iLast = std::max(0, m_iScrollMax - list.Height() + 1);
    int iDirection = 0;
    if (point.y >= list.top && point.y < list.top + kAutoScrollBand && m_iScrollPos > 0)
        iDirection = -1;
    else if (point.y < list.bottom && point.y >= list.bottom - kAutoScrollBand && m_iScrollPos < iLast)
        iDirection = 1;
    if (iDirection == m_iAutoScroll)
        return;
    m_iAutoScroll = iDirection;
    if (iDirection != 0)
        SetTimer(kAutoScrollTimer, kAutoScrollMs);
    else
        KillTimer(kAutoScrollTimer);
}

bool CContactListCtrl::OnDragOver(POINT point, const std::string& sBytes)
{
    TContactDragData data;
    // Only this list's own rows, dragged in this process.
    if (!m_bDragging || !ReadContactDragData(sBytes, data) || data.uiProcessId != ThisProcess()
        || data.uiSourceList != m_hWnd)
        return false;
    const RECT list = GetListRect();
    m_bMouseInside = PtInRect(&list, point);
    UpdateHover(point);
    UpdateAutoScroll(point);
    return m_bMouseInside && m_bValidDrop;
}

void CContactListCtrl::OnDragLeave()
{
    m_bMouseInside = false;
    // Back to 0, so that a pointer returning to the edge band counts as a change and
    // UpdateAutoScroll starts the timer again.
    m_iAutoScroll = 0;
    KillTimer(kAutoScrollTimer);
    KillTimer(kHoverOpenTimer);
    Invalidate(false);
}

bool CContactListCtrl::OnDrop(POINT point, const std::string& sBytes)
{
    if (!OnDragOver(point, sBytes))
        return false;
    TContactDragData data;
    ReadContactDragData(sBytes, data);
    // A drop outside the groups has no target row and is sent as group 0.
    int32_t iTarget = m_pDropTarget != nullptr ? CContactListModel::GetGroupId(m_pDropTarget) : 0;
    for (const uint32_t uiId : data.rowIds) {
        TItem* pItem = m_model.FindItemById(uiId);
        if (pItem == nullptr)
            continue;
        if (pItem->eKind == CContactListModel::kGroup) {
            int32_t iGroupId = CContactListModel::GetGroupId(pItem);
            SendOwner(kGroupDropped, reinterpret_cast<WPARAM>(&iGroupId), reinterpret_cast<LPARAM>(&iTarget));
        } else if (pItem->eKind == CContactListModel::kContact) {
            TContactRef contact {CContactListModel::GetUserName(pItem), CContactListModel::GetItemType(pItem)};
            SendOwner(kContactDropped, reinterpret_cast<WPARAM>(&contact), reinterpret_cast<LPARAM>(&iTarget));
        }
    }
    return true;
}

} // namespace Zeq::Ng
