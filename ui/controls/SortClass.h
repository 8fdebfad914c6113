#pragma once
// Sorts the rows of a report list by the text of one column, read once per
// row and taken as one of twelve kinds of value, ascending or descending.
// A sorter lives for one sorting episode: while it lives every row's item
// data is the sorter's record of the row, and the destructor puts the rows'
// own item data back; no row may be added or removed meanwhile.
//
// The sort is stable: rows that compare equal keep their order, descending
// too. A sorter may tell a window of its progress (the highest row index,
// from before the first sort, that a comparison reached) and an event set
// from another thread cuts a sort short: every further comparison of that
// sort is equal, so the rows end in a complete order.
//
// On the list's thread; the abort event may be set from any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Event.h"
#include "platform/ui/CommonControls.h"

namespace Zeq::Ng {

class CSortClass
{
public:
    enum ESortType {
        SortInt = 1,
        SortText = 2,
        SortDate = 3,
        SortDouble = 4,
        SortWeekday = 5,
        SortMonth = 6,
        SortRange = 7,
        SortTailHead = 8,
        SortTextImage = 9,
        SortIntImage = 10,
        SortInt64 = 11,
        SortItemData = 12,
    };

    struct TSortItem
    {
        Platform::DWORD_PTR dwItemData = 0;
        std::string strText;
        int iImage = 0;
        int iRow = 0;
        // The text's date, parsed at its first date comparison; empty when
        // it holds none.
        bool bDateParsed = false;
        std::optional<int64_t> date;
    };

    // hNotify and uiNotifyMsg (both set) receive wParam = the row reached,
    // sent at once when bSend, else posted. pAbort may be null.
    CSortClass(Platform::CListCtrl* pList, int iColumn, Platform::HWND hNotify = Platform::kNoWindow,
        Platform::UINT uiNotifyMsg = 0, bool bSend = false, Platform::CEvent* pAbort = nullptr);
    virtual ~CSortClass();
    CSortClass(const CSortClass&) = delete;
    CSortClass& operator=(const CSortClass&) = delete;

    // iSortType is an ESortType; another value leaves the order as it is.
    void Sort(bool bAscending, int iSortType);

    // The list's comparison: lParamSort points at the sort's parameters.
    static int CompareItems(Platform::LPARAM lParam1, Platform::LPARAM lParam2, Platform::LPARAM lParamSort);

private:
    struct TSortParams
    {
        bool bAscending;
        int iSortType;
        CSortClass* pSorter;
    };

    int Compare(TSortItem& first, TSortItem& second, int iSortType) const;
    void ReportProgress(int iRow);

    Platform::CListCtrl* m_pList;
    Platform::HWND m_hNotify;
    Platform::UINT m_uiNotifyMsg;
    bool m_bSend;
    Platform::CEvent* m_pAbort;
    int m_iHighestRow = 0;
    // The rows' records, in one block: no row is added or removed meanwhile.
    std::vector<TSortItem> m_items;
};

} // namespace Zeq::Ng
