#pragma once
// The behaviour of the history pane's list, free of any window toolkit:
// items of 64 pixels with four lines of text, selection with the Ctrl key,
// arrow keys that wrap around, scroll, wheel and keyboard arithmetic, the
// drag gesture that scrolls at the edges, sorting, and the account-page
// request behind the links of marked items. The list widget feeds it the
// user's input and asks it what to draw; the model reaches the rest of the
// client only through IHistoryListHost.
//
// User-interface thread only.
#include "client/stores/controls/AccountPageToken.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace Zeq::Ng {

struct TListRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const TListRect&) const = default;
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// What the list needs of its window and of the client.
class IHistoryListHost
{
public:
    virtual ~IHistoryListHost() = default;
    // The parent's notifications: an item became selected (LVN_ITEMCHANGED)
    // and a double click (NM_DBLCLK, null on empty space).
    virtual void OnItemSelected(const void* pItem) = 0;
    virtual void OnDoubleClick(const void* pItem) = 0;
    // Timers of the list's window by id.
    virtual void SetTimer(uint32_t uiId, uint32_t uiMilliseconds) = 0;
    virtual void KillTimer(uint32_t uiId) = 0;
    // The logged-on account's user name; empty when there is none.
    virtual std::string GetUserName() const = 0;
    virtual bool CreateGuid(std::string& sGuid) = 0;
    // The kernel's request path: false when the request did not leave.
    virtual bool SendRequest(CVoipSignalingMessageV2& message, uint16_t& uiQueryId) = 0;
    virtual void CancelRequest(uint16_t uiQueryId) = 0;
    // The account auto-logon page of the label.
    virtual std::string GetAutoLogonUrl() const = 0;
    // 2 when the client reaches the service through VTP.
    virtual int GetConnectionMethod() const = 0;
    // The program's own browser window, and the desktop's handler.
    virtual void OpenUrl(const std::string& sUrl) = 0;
    virtual void ShellOpen(const std::string& sUrl) = 0;
    // The vertical scroll bar's range (0 to maximum; 0: no bar), page and
    // position changed.
    virtual void OnScrollBarChanged(int iMaximum, int iPage, int iPosition) = 0;
};

class CHistoryListModel
{
public:
    static constexpr int kItemHeight = 64;
    static constexpr int kLineStep = 18;
    static constexpr int kIconSlots = 27;
    static constexpr uint32_t kAutoScrollTimer = 3;
    static constexpr uint32_t kAutoScrollMilliseconds = 50;
    static constexpr uint32_t kAccountPageTimer = 4;
    static constexpr uint32_t kAccountPageMilliseconds = CAccountPageToken::kGiveUpMs;
    // The page's action of a link in a row.
    static constexpr int32_t kAccountPageAction = 4;

    // Sort modes.
    static constexpr int kSortNone = 1;
    static constexpr int kSortByTime = 2;

    // Scroll codes of WM_VSCROLL.
    enum EScroll : int {
        kLineUp = 0,
        kLineDown = 1,
        kPageUp = 2,
        kPageDown = 3,
        kThumbPosition = 4,
        kThumbTrack = 5,
        kTop = 6,
        kBottom = 7,
    };

    // The cursor the list shows during a drag.
    enum ECursor { kCursorDefault, kCursorScrollUp, kCursorScrollDown, kCursorNo, kCursorArrow };

    struct TItem
    {
        bool focused = false;
        bool selected = false;
        uint32_t data = 0;
        std::string title;
        int64_t time = 0;
        std::string subtitle;
        std::string line3; // HTML subset
        std::string line4;
        int32_t icon = -1;
        bool accountLink = false;

    private:
        friend class CHistoryListModel;
        // The item's place in the list, true while the model's places are
        // current up to it; and the order in which items were added.
        int place = -1;
        uint64_t serial = 0;
    };

    // The parts of an item's rectangle.
    struct TItemLayout
    {
        TListRect title;
        TListRect subtitle;
        TListRect line3;
        TListRect line4;
        TListRect icon;
    };

    explicit CHistoryListModel(IHistoryListHost& host);

    // The client area's size; the scroll range follows it.
    void SetClientSize(int iWidth, int iHeight);
    // Lines per wheel notch (-1: a notch scrolls a page).
    void SetWheelLines(int iLines) { m_iWheelLines = iLines; }

    TItem* AddItem(uint32_t uiData);
    void DeleteItem(TItem* pItem);
    void DeleteItemByData(uint32_t uiData);
    void DeleteAllItems() { TakeAllItems(); }
    // Empties the list, handing its items to the caller (to free later).
    std::vector<std::unique_ptr<TItem>> TakeAllItems();
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    TItem* GetItem(int iIndex) const;
    TItem* FindItemByData(uint32_t uiData) const;
    // Whether the item is one of the list's; the address alone is looked at.
    bool HasItem(const TItem* pItem) const { return IndexOf(pItem) >= 0; }
    static uint32_t GetItemData(const TItem* pItem) { return pItem ? pItem->data : 0xFFFFFFFFu; }
    // Each setter answers whether the item changed (the widget repaints).
    bool SetItemTitle(TItem* pItem, const std::string& sText);
    // The time changes only with the text.
    bool SetItemSubtitle(TItem* pItem, const std::string& sText, int64_t iTime);
    static bool SetItemLine3(TItem* pItem, const std::string& sText);
    static bool SetItemLine4(TItem* pItem, const std::string& sText);
    static bool SetItemIcon(TItem* pItem, int32_t iIcon);
    static void SetItemAccountLink(TItem* pItem, bool bAccountLink);
    // Whether the slot draws an icon.
    static bool HasIcon(const TItem& item) { return item.icon >= 0 && item.icon < kIconSlots; }

    int GetSelectedCount() const;
    TItem* GetFirstSelectedItem() const;
    TItem* GetNextSelectedItem(const TItem* pItem) const;
    static bool IsItemSelected(const TItem* pItem) { return pItem && pItem->selected; }
    TItem* GetFocusedItem() const;
    TItem* HitTest(int x, int y) const;
    void SelectItem(TItem* pItem, bool bClearOthers);
    static void DeselectItem(TItem* pItem);
    // True when anything changed.
    bool ClearSelection();
    void SetFocusItem(TItem* pItem);
    // Scrolls the item fully into view; the distance the position moved.
    int EnsureVisible(const TItem* pItem);
    TItem* GetNextItem(const TItem* pItem) const;
    TItem* GetPreviousItem(const TItem* pItem) const;
    int GetTopIndex(bool bPartlyVisible) const;

    TListRect GetItemRect(const TItem* pItem) const;
    static TItemLayout CalcItemLayout(const TListRect& item);
    // The items that meet the client area, in display order.
    std::vector<const TItem*> GetVisibleItems() const;

    void SortItems(bool bAscending, int iSortMode);
    int GetSortMode() const { return m_iSortMode; }

    int GetScrollPosition() const { return m_iPosition; }
    int GetScrollMaximum() const { return m_iMaximum; }
    bool IsScrollBarVisible() const { return m_iMaximum != 0; }
    // WM_VSCROLL: true when the position changed.
    bool Scroll(int iCode, int iTrackPosition = 0);
    // WM_MOUSEWHEEL: the scroll code the delta stands for, and how often.
    void GetWheelScrolls(int iDelta, int& iCode, int& iCount) const;
    // WM_KEYDOWN: the scroll code of Page Up, Page Down, End and Home; false
    // for other keys.
    static bool GetKeyScroll(uint32_t uiVirtualKey, int& iCode);
    // The Down or Up arrow: the next or previous item of the first selected
    // one becomes the only selection, focused and in view.
    void OnArrowKey(bool bDown);

    // The left button went down. pLink is the link of line 3 or 4 under the
    // point, when there is one (the widget's renderer knows).
    void OnLButtonDown(int x, int y, bool bCtrl, bool bShift, const std::string* pLink);
    void OnLButtonUp(int x, int y, bool bCtrl, bool bShift);
    void OnRButtonDown(int x, int y);
    void OnDoubleClick(int x, int y);
    // The mouse moved (bLeftDown: the left button is held).
    void OnMouseMove(int x, int y, bool bLeftDown);
    void OnTimer(uint32_t uiId);
    bool IsDragging() const { return m_bDragging; }
    ECursor GetDragCursor() const;

    // The account page for an item's link; the answer of its request.
    void RequestAccountPage();
    void OnAccountPageAnswer(uint16_t uiQueryId, const CVoipSignalingMessageV2& answer);
    bool IsRequestPending() const { return m_bRequestPending; }
    // The address of the account page; empty when it is not https.
    std::string GetAccountPageUrl() const;

    // Only web links leave the list.
    static bool IsOpenableLink(const std::string& sUrl);

private:
    int IndexOf(const TItem* pItem) const;
    // A sort key of the item changed: it may have left its place.
    void OnSortKeyChanged(const TItem* pItem);
    // Merges the sorted items from uiRun on into the sorted ones before it,
    // each new item placed by a binary search.
    template <typename TBefore>
    void MergeRun(size_t uiRun, const TBefore& before);
    bool SetPosition(int iPosition);
    void UpdateScrollRange();
    // Tells the host of a change of the bar since it last heard.
    void ReportScrollBar();
    void OpenAccountPage();
    void UpdateAutoScroll(int y);

    IHistoryListHost& m_host;
    std::vector<std::unique_ptr<TItem>> m_items;
    // The items of the list, by address: a look-up never reads an item
    // that is gone.
    std::unordered_set<const TItem*> m_live;
    // The items before this one know their place; the others learn it at
    // the next look-up.
    mutable size_t m_uiPlacesKnown = 0;
    // The leading items in the order of the last sort (its mode and
    // direction), none of whose keys changed since: the next sort in that
    // order merges only the items after them. Items of a serial from
    // m_uiSortedSerials on were added after that sort.
    size_t m_uiSorted = 0;
    bool m_bSortedAscending = false;
    uint64_t m_uiNextSerial = 0;
    uint64_t m_uiSortedSerials = 0;
    int m_iWidth = 0;
    int m_iHeight = 0;
    int m_iPosition = 0;
    int m_iMaximum = 0;
    // The bar as the host last heard of it.
    int m_iReportedMaximum = 0;
    int m_iReportedPage = 0;
    int m_iReportedPosition = 0;
    int m_iWheelLines = 3;
    int m_iSortMode = kSortByTime;
    int m_iDownX = 0;
    int m_iDownY = 0;
    bool m_bDragging = false;
    TItem* m_pDragged = nullptr;
    bool m_bAutoScrollUp = false;
    bool m_bAutoScrollDown = false;
    int m_iLastY = 0;
    CAccountPageToken m_token;
    bool m_bRequestPending = false;
    uint16_t m_uiQueryId = 0;
};

} // namespace Zeq::Ng
