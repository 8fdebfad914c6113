/*
 * Keeps the rows of a scrolling list as owned items and handles their selection, sorting and mouse
 * and key input, leaving timers, links and messages to a host. Handlers find an item through
 * HitTest, change its flags and move the view through SetPosition, which clamps and reports.
 * m_items holds the order, while m_live, m_uiPlacesKnown and m_uiSorted record facts about it, so
 * code that adds, removes or reorders items must update them too. The account page is a sequence
 * of its own: RequestAccountPage sends a GUID, then an accepting answer or the timer opens the
 * page.
 */
#include "client/stores/controls/HistoryListModel.h"
#include "util/StringHelpers.h"

#include <algorithm>
#include <cstdlib>

namespace Zeq::Ng {
namespace {

constexpr int kDragThreshold = 2;
constexpr int kAutoScrollZone = 20;
constexpr int kWheelDelta = 120;
constexpr uint32_t kVkPrior = 0x21;
constexpr uint32_t kVkNext = 0x22;
constexpr uint32_t kVkEnd = 0x23;
constexpr uint32_t kVkHome = 0x24;

} // namespace

CHistoryListModel::CHistoryListModel(IHistoryListHost& host)
    : m_host(host)
{
}

void CHistoryListModel::SetClientSize(int iWidth, int iHeight)
{
    m_iWidth = iWidth;
    m_iHeight = iHeight;
    UpdateScrollRange();
}

void CHistoryListModel::UpdateScrollRange()
{
    const int iContent = kItemHeight * GetItemCount();
    // The maximum is the last content pixel, or 0 when there is nothing to scroll: 200 pixels of
    // items in a height of 50 give 199.
    m_iMaximum = m_iHeight < iContent - 1 ? iContent - 1 : 0;
    SetPosition(m_iPosition);
}

// The scroll bar keeps a page of the range in view: the position runs from
// 0 to maximum - page + 1.
bool CHistoryListModel::SetPosition(int iPosition)
{
    // With maximum 199 and height 50 the limit is 150, where the last 50 pixels fill the window.
    const int iLimit = m_iMaximum == 0 ? 0 : std::max(0, m_iMaximum - m_iHeight + 1);
    iPosition = std::clamp(iPosition, 0, iLimit);
    const bool bChanged = iPosition != m_iPosition;
    m_iPosition = iPosition;
    // Reported even when the position stays, because the range or page may have changed.
    ReportScrollBar();
    return bChanged;
}

void CHistoryListModel::ReportScrollBar()
{
    const int iPage = m_iMaximum == 0 ? 0 : m_iHeight;
    // The values last reported are remembered so that the host is called only for a real change.
    if (m_iMaximum == m_iReportedMaximum && iPage == m_iReportedPage && m_iPosition == m_iReportedPosition)
        return;
    m_iReportedMaximum = m_iMaximum;
    m_iReportedPage = iPage;
    m_iReportedPosition = m_iPosition;
    m_host.OnScrollBarChanged(m_iMaximum, iPage, m_iPosition);
}

// The list owns the item. The pointer stays good through later additions and sorts, which move the
// owning pointers and not the items, until the item is deleted.
CHistoryListModel::TItem* CHistoryListModel::AddItem(uint32_t uiData)
{
    m_items.push_back(std::make_unique<TItem>());
    TItem* pItem = m_items.back().get();
    pItem->data = uiData;
    pItem->serial = m_uiNextSerial++;
    pItem->place = GetItemCount() - 1;
    // The known places must be an unbroken run from the front, so the new one counts only if all
    // before it do.
    if (m_uiPlacesKnown + 1 == m_items.size())
        ++m_uiPlacesKnown;
    m_live.insert(pItem);
    UpdateScrollRange();
    return pItem;
}

// Gives the item's position, or -1 for null or an item no longer in the list. Places are
// renumbered here on demand, from the first outdated one on.
int CHistoryListModel::IndexOf(const TItem* pItem) const
{
    // Only the address is looked up, so a pointer to a deleted item is not followed.
    if (!m_live.contains(pItem))
        return -1;
    for (; m_uiPlacesKnown < m_items.size(); ++m_uiPlacesKnown)
        m_items[m_uiPlacesKnown]->place = static_cast<int>(m_uiPlacesKnown);
    return pItem->place;
}

void CHistoryListModel::DeleteItem(TItem* pItem)
{
    const int iIndex = IndexOf(pItem);
    if (iIndex < 0)
        return;
    if (m_pDragged == pItem)
        m_pDragged = nullptr;
    const auto uiIndex = static_cast<size_t>(iIndex);
    m_items.erase(m_items.begin() + iIndex);
    m_live.erase(pItem);
    // Items behind the gap moved up by one: after deleting index 2 of 5, places 0 and 1 are still
    // right.
    m_uiPlacesKnown = std::min(m_uiPlacesKnown, uiIndex);
    // The sorted ones stay in order.
    if (uiIndex < m_uiSorted)
        --m_uiSorted;
    UpdateScrollRange();
}

void CHistoryListModel::DeleteItemByData(uint32_t uiData)
{
    DeleteItem(FindItemByData(uiData));
}

// Hands the items over to the caller and leaves an empty list; pointers to them are then unknown
// to IndexOf.
std::vector<std::unique_ptr<CHistoryListModel::TItem>> CHistoryListModel::TakeAllItems()
{
    std::vector<std::unique_ptr<TItem>> items = std::move(m_items);
    m_items.clear();
    m_live.clear();
    m_uiPlacesKnown = 0;
    m_uiSorted = 0;
    m_pDragged = nullptr;
    UpdateScrollRange();
    return items;
}

CHistoryListModel::TItem* CHistoryListModel::GetItem(int iIndex) const
{
    if (iIndex < 0 || iIndex >= GetItemCount())
        return nullptr;
    return m_items[static_cast<size_t>(iIndex)].get();
}

CHistoryListModel::TItem* CHistoryListModel::FindItemByData(uint32_t uiData) const
{
    for (const auto& pItem : m_items)
        if (pItem->data == uiData)
            return pItem.get();
    return nullptr;
}

bool CHistoryListModel::SetItemTitle(TItem* pItem, const std::string& sText)
{
    if (pItem == nullptr || pItem->title == sText)
        return false;
    pItem->title = sText;
    OnSortKeyChanged(pItem);
    return true;
}

bool CHistoryListModel::SetItemSubtitle(TItem* pItem, const std::string& sText, int64_t iTime)
{
    if (pItem == nullptr || pItem->subtitle == sText)
        return false;
    pItem->subtitle = sText;
    // Sorting looks at the time and not at the subtitle, so a new text alone does not undo the
    // sorted order.
    if (pItem->time != iTime) {
        pItem->time = iTime;
        OnSortKeyChanged(pItem);
    }
    return true;
}

// Drops the sorted mark when an item from the last sort has changed, which makes the next
// SortItems check the whole list again.
void CHistoryListModel::OnSortKeyChanged(const TItem* pItem)
{
    // Items added since the last sort are sorted at the next one anyway.
    if (pItem->serial < m_uiSortedSerials)
        m_uiSorted = 0;
}

bool CHistoryListModel::SetItemLine3(TItem* pItem, const std::string& sText)
{
    if (pItem == nullptr || pItem->line3 == sText)
        return false;
    pItem->line3 = sText;
    return true;
}

bool CHistoryListModel::SetItemLine4(TItem* pItem, const std::string& sText)
{
    if (pItem == nullptr || pItem->line4 == sText)
        return false;
    pItem->line4 = sText;
    return true;
}

bool CHistoryListModel::SetItemIcon(TItem* pItem, int32_t iIcon)
{
    if (pItem == nullptr || pItem->icon == iIcon)
        return false;
    pItem->icon = iIcon;
    return true;
}

void CHistoryListModel::SetItemAccountLink(TItem* pItem, bool bAccountLink)
{
    if (pItem)
        pItem->accountLink = bAccountLink;
}

int CHistoryListModel::GetSelectedCount() const
{
    return static_cast<int>(std::count_if(m_items.begin(), m_items.end(), [](const auto& p) { return p->selected; }));
}

CHistoryListModel::TItem* CHistoryListModel::GetFirstSelectedItem() const
{
    for (const auto& pItem : m_items)
        if (pItem->selected)
            return pItem.get();
    return nullptr;
}

CHistoryListModel::TItem* CHistoryListModel::GetNextSelectedItem(const TItem* pItem) const
{
    const int iIndex = IndexOf(pItem);
    if (iIndex < 0)
        return GetFirstSelectedItem();
    for (size_t i = static_cast<size_t>(iIndex) + 1; i < m_items.size(); ++i)
        if (m_items[i]->selected)
            return m_items[i].get();
    return nullptr;
}

CHistoryListModel::TItem* CHistoryListModel::GetFocusedItem() const
{
    for (const auto& pItem : m_items)
        if (pItem->focused)
            return pItem.get();
    return nullptr;
}

CHistoryListModel::TItem* CHistoryListModel::HitTest(int x, int y) const
{
    // Division rounds towards zero, so without the check on the sum a slightly negative one would
    // hit item 0.
    if (x < 0 || x >= m_iWidth || y + m_iPosition < 0)
        return nullptr;
    return GetItem((y + m_iPosition) / kItemHeight);
}

void CHistoryListModel::SelectItem(TItem* pItem, bool bClearOthers)
{
    // This also clears the focus and the item's own mark, so the host is told again even about an
    // item that was selected, and callers set the focus afterwards.
    if (bClearOthers)
        ClearSelection();
    if (pItem == nullptr || pItem->selected)
        return;
    pItem->selected = true;
    m_host.OnItemSelected(pItem);
}

void CHistoryListModel::DeselectItem(TItem* pItem)
{
    if (pItem)
        pItem->selected = false;
}

bool CHistoryListModel::ClearSelection()
{
    bool bChanged = false;
    for (const auto& pItem : m_items) {
        bChanged = bChanged || pItem->selected || pItem->focused;
        pItem->selected = false;
        pItem->focused = false;
    }
    return bChanged;
}

void CHistoryListModel::SetFocusItem(TItem* pItem)
{
    // A null item matches none and so takes the focus from all.
    for (const auto& pEach : m_items)
        pEach->focused = pEach.get() == pItem;
}

TListRect CHistoryListModel::GetItemRect(const TItem* pItem) const
{
    const int iIndex = IndexOf(pItem);
    if (iIndex < 0)
        return {};
    const int iTop = kItemHeight * iIndex - m_iPosition;
    return {0, iTop, m_iWidth, iTop + kItemHeight};
}

CHistoryListModel::TItemLayout CHistoryListModel::CalcItemLayout(const TListRect& item)
{
    // Four rows start 30 pixels in, to the right of a 20 by 20 square; for an item at 0, 0 with
    // right edge 200 the first row is 30, 2, 195, 20.
    const int l = item.left;
    const int t = item.top;
    const int r = item.right;
    return {{l + 30, t + 2, r - 5, t + 20}, {l + 30, t + 20, r - 5, t + 34}, {l + 30, t + 34, r - 5, t + 48},
        {l + 30, t + 48, r - 5, t + 62}, {l + 5, t + 7, l + 25, t + 27}};
}

std::vector<const CHistoryListModel::TItem*> CHistoryListModel::GetVisibleItems() const
{
    std::vector<const TItem*> visible;
    // Starts at the item under the top edge and stops at the first one below the bottom, so a long
    // list is not walked whole.
    for (size_t i = static_cast<size_t>(std::max(0, m_iPosition / kItemHeight)); i < m_items.size(); ++i) {
        const int iTop = kItemHeight * static_cast<int>(i) - m_iPosition;
        if (iTop >= m_iHeight)
            break;
        if (iTop + kItemHeight <= 0)
            continue;
        visible.push_back(m_items[i].get());
    }
    return visible;
}

// Scrolls no further than needed and returns the pixels moved: an item 30 pixels above the window
// at position 100 gives position 70 and -30.
int CHistoryListModel::EnsureVisible(const TItem* pItem)
{
    if (IndexOf(pItem) < 0)
        return 0;
    const TListRect rect = GetItemRect(pItem);
    const int iBefore = m_iPosition;
    if (rect.top < 0)
        SetPosition(m_iPosition + rect.top);
    else if (rect.bottom > m_iHeight)
        SetPosition(m_iPosition + rect.bottom - m_iHeight);
    return m_iPosition - iBefore;
}

CHistoryListModel::TItem* CHistoryListModel::GetNextItem(const TItem* pItem) const
{
    if (m_items.empty())
        return nullptr;
    // An unknown item, or the last one, leads to the first, so the walk goes round.
    const int iIndex = IndexOf(pItem);
    if (iIndex < 0 || iIndex + 1 >= GetItemCount())
        return m_items.front().get();
    return m_items[static_cast<size_t>(iIndex) + 1].get();
}

CHistoryListModel::TItem* CHistoryListModel::GetPreviousItem(const TItem* pItem) const
{
    if (m_items.empty())
        return nullptr;
    const int iIndex = IndexOf(pItem);
    if (iIndex <= 0)
        return m_items.back().get();
    return m_items[static_cast<size_t>(iIndex) - 1].get();
}

int CHistoryListModel::GetTopIndex(bool bPartlyVisible) const
{
    // The loop starts one item before the top edge. Scrolled by half an item, the partly visible
    // match is item 0 and the full one item 1.
    for (int i = std::max(0, m_iPosition / kItemHeight - 1); i < GetItemCount(); ++i) {
        const int iTop = kItemHeight * i;
        if (bPartlyVisible ? iTop + kItemHeight > m_iPosition : iTop >= m_iPosition)
            return i;
    }
    return -1;
}

void CHistoryListModel::SortItems(bool bAscending, int iSortMode)
{
    // A different key or direction makes the old order worthless, so nothing counts as sorted.
    if (iSortMode != m_iSortMode || bAscending != m_bSortedAscending)
        m_uiSorted = 0;
    m_iSortMode = iSortMode;
    m_bSortedAscending = bAscending;
    const auto compare = [iSortMode](const TItem& a, const TItem& b) {
        if (iSortMode == kSortByTime)
            return a.time < b.time ? -1 : (a.time > b.time ? 1 : 0);
        return CompareIgnoringAsciiCase(a.title, b.title);
    };
    // Equal items keep their order. Items added below a sorted list are
    // sorted on their own and merged in: the same order as a whole sort.
    if (iSortMode != kSortNone) {
        const auto before = [&](const auto& pA, const auto& pB) {
            const int iOrder = compare(*pA, *pB);
            return bAscending ? iOrder < 0 : iOrder > 0;
        };
        // Starts at the last sorted item so that the first added one is compared with it. Reaching
        // the end means the list is in order and nothing moves.
        const auto middle = std::is_sorted_until(m_items.begin() + static_cast<std::ptrdiff_t>(m_uiSorted > 0 ? m_uiSorted - 1 : 0), m_items.end(), before);
        if (middle != m_items.end()) {
            std::stable_sort(middle, m_items.end(), before);
            MergeRun(static_cast<size_t>(middle - m_items.begin()), before);
        }
        m_uiSorted = m_items.size();
    } else {
        m_uiSorted = 0;
    }
    m_uiSortedSerials = m_uiNextSerial;
    UpdateScrollRange();
}

// Merges the run at uiRun into the items before it; both parts must already be in order. With 1,
// 4, 6 and the run 2, 5: 6 moves to index 4, 5 goes to 3, 4 moves to 2 and 2 goes to 1, giving 1,
// 2, 4, 5, 6.
template <typename TBefore>
void CHistoryListModel::MergeRun(size_t uiRun, const TBefore& before)
{
    // From the last new item back: the sorted items that come after it
    // move up past it at once, so that every item moves once.
    std::vector<std::unique_ptr<TItem>> run(
        std::make_move_iterator(m_items.begin() + static_cast<std::ptrdiff_t>(uiRun)),
        std::make_move_iterator(m_items.end()));
    const auto first = m_items.begin();
    size_t uiSortedEnd = uiRun;
    // One past the last free slot; it equals uiSortedEnd plus the new items still to place, so no
    // unmoved item is overwritten.
    size_t uiFree = m_items.size();
    for (size_t uiNew = run.size(); uiNew-- > 0;) {
        // Equal sorted items stay before it.
        const size_t uiPlace = static_cast<size_t>(
            std::upper_bound(first, first + static_cast<std::ptrdiff_t>(uiSortedEnd), run[uiNew], before) - first);
        std::move_backward(first + static_cast<std::ptrdiff_t>(uiPlace),
            first + static_cast<std::ptrdiff_t>(uiSortedEnd), first + static_cast<std::ptrdiff_t>(uiFree));
        uiFree -= uiSortedEnd - uiPlace;
        uiSortedEnd = uiPlace;
        m_items[--uiFree] = std::move(run[uiNew]);
    }
    // Below the final uiFree nothing moved, so places known there remain right.
    m_uiPlacesKnown = std::min(m_uiPlacesKnown, uiFree);
}

bool CHistoryListModel::Scroll(int iCode, int iTrackPosition)
{
    switch (iCode) {
    case kLineUp: return SetPosition(m_iPosition - kLineStep);
    case kLineDown: return SetPosition(m_iPosition + kLineStep);
    case kPageUp: return SetPosition(m_iPosition - m_iHeight);
    case kPageDown: return SetPosition(m_iPosition + m_iHeight);
    case kThumbPosition:
    case kThumbTrack: return SetPosition(iTrackPosition);
    case kTop: return SetPosition(0);
    case kBottom: return SetPosition(m_iMaximum);
    default: return false;
    }
}

void CHistoryListModel::GetWheelScrolls(int iDelta, int& iCode, int& iCount) const
{
    // With 3 lines set, a delta of 120 gives 3 steps up and -240 gives 6 steps down; a setting of
    // -1 gives one page for each 120.
    const int iSteps = m_iWheelLines == -1 ? iDelta / kWheelDelta : iDelta * m_iWheelLines / kWheelDelta;
    const bool bPages = m_iWheelLines == -1;
    if (iSteps > 0)
        iCode = bPages ? kPageUp : kLineUp;
    else
        iCode = bPages ? kPageDown : kLineDown;
    iCount = std::abs(iSteps);
}

bool CHistoryListModel::GetKeyScroll(uint32_t uiVirtualKey, int& iCode)
{
    switch (uiVirtualKey) {
    case kVkPrior: iCode = kPageUp; return true;
    case kVkNext: iCode = kPageDown; return true;
    case kVkEnd: iCode = kBottom; return true;
    case kVkHome: iCode = kTop; return true;
    default: return false;
    }
}

void CHistoryListModel::OnArrowKey(bool bDown)
{
    // Without a selection the lookup fails and the down key picks the first item, the up key the
    // last.
    const TItem* pFrom = GetFirstSelectedItem();
    TItem* pTarget = bDown ? GetNextItem(pFrom) : GetPreviousItem(pFrom);
    if (pTarget == nullptr)
        return;
    SelectItem(pTarget, true);
    SetFocusItem(pTarget);
    EnsureVisible(pTarget);
}

void CHistoryListModel::OnLButtonDown(int x, int y, bool bCtrl, bool bShift, const std::string* pLink)
{
    // The press point is kept for the drag threshold and for OnLButtonUp, which wants both ends on
    // the same item.
    m_iDownX = x;
    m_iDownY = y;
    TItem* pItem = HitTest(x, y);
    if (pItem != nullptr && pLink != nullptr) {
        if (pItem->accountLink)
            RequestAccountPage();
        else if (IsOpenableLink(*pLink))
            m_host.ShellOpen(*pLink);
        return;
    }
    // A plain press on an already selected item changes nothing, so several selected items survive
    // until the release. Ctrl toggles one item; with Shift held the selection stays as it is.
    if (!bCtrl && !bShift) {
        if (pItem == nullptr) {
            ClearSelection();
        } else if (!pItem->selected) {
            SelectItem(pItem, true);
            SetFocusItem(pItem);
        }
    } else if (bCtrl && !bShift && pItem != nullptr) {
        if (pItem->selected)
            DeselectItem(pItem);
        else
            SelectItem(pItem, false);
        SetFocusItem(pItem);
    }
}

void CHistoryListModel::OnLButtonUp(int x, int y, bool bCtrl, bool bShift)
{
    // The release that ends a drag selects nothing. The scroll timer is left to OnTimer, which
    // stops it once no drag is on.
    if (m_bDragging) {
        m_bDragging = false;
        m_pDragged = nullptr;
        return;
    }
    TItem* pItem = HitTest(x, y);
    if (pItem == nullptr || pItem != HitTest(m_iDownX, m_iDownY) || bCtrl || bShift)
        return;
    SelectItem(pItem, true);
    SetFocusItem(pItem);
    EnsureVisible(pItem);
}

void CHistoryListModel::OnRButtonDown(int x, int y)
{
    TItem* pItem = HitTest(x, y);
    if (pItem == nullptr) {
        ClearSelection();
    } else if (!pItem->selected) {
        SelectItem(pItem, true);
        SetFocusItem(pItem);
    }
}

void CHistoryListModel::OnDoubleClick(int x, int y)
{
    m_host.OnDoubleClick(HitTest(x, y));
}

void CHistoryListModel::OnMouseMove(int x, int y, bool bLeftDown)
{
    m_iLastY = y;
    // A drag begins only when the pointer is at least 3 pixels from the press point in x or y, so
    // a shaky click stays a click.
    if (bLeftDown && !m_bDragging &&
        (std::abs(x - m_iDownX) > kDragThreshold || std::abs(y - m_iDownY) > kDragThreshold)) {
        m_bDragging = true;
        m_pDragged = HitTest(x, y);
    }
    if (m_bDragging && m_pDragged != nullptr)
        UpdateAutoScroll(y);
}

void CHistoryListModel::UpdateAutoScroll(int y)
{
    const int iLimit = m_iMaximum == 0 ? 0 : std::max(0, m_iMaximum - m_iHeight + 1);
    // In a window 100 high, y from 0 to 19 scrolls up and 81 to 99 scrolls down, unless the view
    // is already at that end.
    const bool bUp = y >= 0 && y < kAutoScrollZone && m_iPosition != 0;
    const bool bDown = y > m_iHeight - kAutoScrollZone && y < m_iHeight && m_iPosition != iLimit;
    // The timer is touched only when a direction changes; setting it on every move could keep it
    // from running out.
    if (bUp == m_bAutoScrollUp && bDown == m_bAutoScrollDown)
        return;
    m_bAutoScrollUp = bUp;
    m_bAutoScrollDown = bDown;
    if (bUp || bDown)
        m_host.SetTimer(kAutoScrollTimer, kAutoScrollMilliseconds);
    else
        m_host.KillTimer(kAutoScrollTimer);
}

CHistoryListModel::ECursor CHistoryListModel::GetDragCursor() const
{
    if (!m_bDragging)
        return kCursorDefault;
    if (m_pDragged == nullptr)
        return kCursorArrow;
    if (m_bAutoScrollUp)
        return kCursorScrollUp;
    if (m_bAutoScrollDown)
        return kCursorScrollDown;
    return kCursorNo;
}

void CHistoryListModel::OnTimer(uint32_t uiId)
{
    if (uiId == kAutoScrollTimer) {
        if (!m_bDragging) {
            m_bAutoScrollUp = false;
            m_bAutoScrollDown = false;
            m_host.KillTimer(kAutoScrollTimer);
        }
        if (m_bAutoScrollUp)
            Scroll(kLineUp);
        if (m_bAutoScrollDown)
            Scroll(kLineDown);
    } else if (uiId == kAccountPageTimer) {
        m_host.KillTimer(kAccountPageTimer);
        // No answer came: the page opens anyway and a later link may ask again.
        m_bRequestPending = false;
        OpenAccountPage();
    }
}

// Starts the sequence that ends in OpenAccountPage; a second press while an answer is awaited is
// ignored, as is one without a user name.
void CHistoryListModel::RequestAccountPage()
{
    if (m_host.GetUserName().empty() || m_bRequestPending)
        return;
    std::string sGuid;
    if (!m_host.CreateGuid(sGuid))
        return;
    m_bRequestPending = true;
    CVoipSignalingMessageV2 message;
    m_token.MakeRequest(sGuid, message);
    // A request that never left gets no answer: it is not pending.
    if (!m_host.SendRequest(message, m_uiQueryId))
        m_bRequestPending = false;
    // Runs after a failed send too, so the page opens once the wait is over whether or not the
    // request went out.
    m_host.SetTimer(kAccountPageTimer, kAccountPageMilliseconds);
}

void CHistoryListModel::OnAccountPageAnswer(uint16_t uiQueryId, const CVoipSignalingMessageV2& answer)
{
    if (uiQueryId != m_uiQueryId)
        return;
    m_bRequestPending = false;
    if (!CAccountPageToken::IsAnswer(answer))
        return;
    m_host.CancelRequest(uiQueryId);
    if (CAccountPageToken::IsAccepted(answer)) {
        // The timer must stop here, or it would open the page a second time.
        m_host.KillTimer(kAccountPageTimer);
        OpenAccountPage();
    }
}

std::string CHistoryListModel::GetAccountPageUrl() const
{
    const std::string sBase = m_host.GetAutoLogonUrl();
    // Another scheme gives an empty address, which makes OpenAccountPage do nothing.
    if (!StartsWithIgnoringAsciiCase(sBase, "https://"))
        return {};
    const std::string sUserName = m_host.GetUserName();
    if (sUserName.empty() || m_token.GetGuid().empty())
        return sBase;
    return m_token.GetUrl(sBase, sUserName, kAccountPageAction);
}

void CHistoryListModel::OpenAccountPage()
{
    const std::string sUrl = GetAccountPageUrl();
    if (sUrl.empty())
        return;
    if (m_host.GetConnectionMethod() == 2)
        m_host.OpenUrl(sUrl);
    else
        m_host.ShellOpen(sUrl);
}

bool CHistoryListModel::IsOpenableLink(const std::string& sUrl)
{
    return StartsWithIgnoringAsciiCase(sUrl, "http://") || StartsWithIgnoringAsciiCase(sUrl, "https://");
}

} // namespace Zeq::Ng
