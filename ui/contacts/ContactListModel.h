#pragma once
// The contact list's rows: contacts under group headers, a most-used header
// with the destinations used most, a flat list while a search is active, the
// selection and the open panels. It knows nothing of the contact store: its
// owner pushes every value in. Selection and opening changes reach the parent
// window as WM_NOTIFY. UI thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "countries/VoipCommonTypes.h"
#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Ng {

class CContactListModel
{
public:
    enum EItemKind : int32_t { kContact = 0, kGroup = 1, kMostUsed = 2, kMostUsedHeader = 3 };
    static constexpr int kNumbers = 10;
    static constexpr uint32_t kDefaultMostUsedLimit = 10;
    static constexpr std::string_view kMostUsedTitle = "Most used contacts";
    static constexpr std::string_view kMultiSelectRefusal = "Sorry, you can only select multiple items in the same group";

    struct TItem;
    static uint32_t NextItemId();

    // One record, shared by every row that shows it (a contact and its
    // most-used entry), so a change shows in all of them.
    struct TItemData
    {
        std::string sUserName;
        std::string sFirstName;
        std::string sMiddleName;
        std::string sLastName;
        std::string sCompany;
        int32_t iGroupId = -1;
        int32_t iParentGroupId = -1;
        std::string sDestination;
        int32_t iDestinationType = 0;
        int64_t tLastCall = 0;
        uint32_t uiCallCount = 0;
        int64_t tLastSms = 0;
        uint32_t uiSmsCount = 0;
        int32_t iType = 0;
        std::string sDisplayName;
        std::string sRightText;
        bool bSmsMark = false;
        bool bPhoneMark = false;
        bool bChatMark = false;
        int32_t iStatus = 1;
        bool bNoteMark = false;
        bool bPresenceShown = false;
        std::array<bool, 3> btContactFlag {};
        std::array<int32_t, kNumbers> iNumberType {};
        std::array<std::string, kNumbers> sNumber;
        std::vector<TItem*> rows;
        // The display and user name in lower case, with the names they were
        // made from: a search folds each name once, not at every keystroke.
        mutable std::string sLowerDisplayFrom;
        mutable std::string sLowerDisplay;
        mutable std::string sLowerUserFrom;
        mutable std::string sLowerUser;
    };

    struct TItem
    {
        ~TItem();
        EItemKind eKind = kContact;
        bool bSelected = false;
        bool bFocused = false;
        bool bVisible = true;
        bool bShownUnfiltered = true;
        bool bOpen = false;
        std::vector<TItem*> children;
        TItemData* pData = nullptr;
        // Names the row outside the process's memory (a drag's payload).
        uint32_t uiId = NextItemId();
    };

    // What the parent window receives with WM_NOTIFY (code 0) as payload;
    // wParam is the control id.
    struct TNotify : Platform::TPayload
    {
        TItem* pItem = nullptr;
        bool bGroup = false;
        bool bClosed = false;
        bool bOpened = false;
        bool bDeselected = false;
        bool bSelected = false;
    };

    struct TContactInfo
    {
        std::string sUserName;
        int32_t iType = 0;
        std::string sDisplayName;
        std::string sFirstName;
        std::string sMiddleName;
        std::string sLastName;
        std::string sCompany;
    };
    struct TGroupInfo
    {
        int32_t iParentGroupId = -1;
        int32_t iGroupId = -1;
        std::string sName;
        bool bOpen = false;
    };
    struct TMostUsedUpdate
    {
        TItem* pItem = nullptr;
        std::string sDestination;
        int32_t iDestinationType = 0;
        int64_t tLastCall = 0;
        uint32_t uiCallCount = 0;
        int64_t tLastSms = 0;
        uint32_t uiSmsCount = 0;
        std::string sContactUserName;
        int32_t iContactType = 0;
    };

    // tNow: the default last call and SMS time of new records.
    explicit CContactListModel(int64_t (*pNow)() = nullptr);
    ~CContactListModel();
    CContactListModel(const CContactListModel&) = delete;
    CContactListModel& operator=(const CContactListModel&) = delete;

    // The parent window that receives WM_NOTIFY with iControlId.
    void SetNotifyTarget(Platform::HWND hParent, int iControlId);

    // Rows.
    TItem* AddContact(const TContactInfo& info);
    TItem* AddGroup(const TGroupInfo& info);
    bool MoveToGroup(TItem* pItem, int32_t iGroupId);
    TItem* GetMostUsedGroup();
    TItem* AddMostUsed(std::string_view sDestination, int32_t iDestinationType);
    void UpdateMostUsed(const TMostUsedUpdate& update);
    void RemoveItem(TItem* pItem);
    void RemoveContact(std::string_view sUserName, int32_t iType);
    void RemoveGroup(int32_t iGroupId);
    void RemoveAllMostUsed();
    void RemoveAll();
    void TrimMostUsed();

    // Finding.
    TItem* FindGroup(int32_t iGroupId) const;
    TItem* FindContact(std::string_view sUserName, int32_t iType) const;
    TItem* FindMostUsed(std::string_view sDestination, CVoipCommonTypes::ECountry country,
        int32_t iDestinationType) const;
    TItem* GetParentItem(const TItem* pItem) const;
    bool ContainsItem(const TItem* pItem) const;
    TItem* FindItemById(uint32_t uiId) const;

    // Display order: the shown visible rows, open groups only (every row of
    // the flat list during a search). The next after none is the first row;
    // the previous before none the last top-level row. nullptr past the ends.
    TItem* GetNextItem(const TItem* pItem) const;
    TItem* GetPrevItem(const TItem* pItem) const;
    // Type-ahead: one typed character; the row found, nullptr for none.
    // Repeating a lone character steps through the rows starting with it.
    TItem* TypeAhead(char32_t chTyped);
    void ResetTypeAhead();
    const std::string& TypedText() const { return m_sTyped; }

    // Writing a row's record (nothing for a none row or one without record).
    void SetStatus(TItem* pItem, int32_t iStatus);
    void SetNumber(TItem* pItem, int iIndex, std::string_view sNumber, int32_t iNumberType);
    void SetDisplayName(TItem* pItem, std::string_view sName);
    void SetItemType(TItem* pItem, int32_t iType);
    void SetCallCount(TItem* pItem, uint32_t uiCount);
    void SetSmsCount(TItem* pItem, uint32_t uiCount);
    void SetLastCall(TItem* pItem, int64_t tWhen);
    void SetRightText(TItem* pItem, std::string_view sText);
    void SetSmsMark(TItem* pItem, bool bMark);
    void SetPhoneMark(TItem* pItem, bool bMark);
    void SetChatMark(TItem* pItem, bool bMark);
    void SetNoteMark(TItem* pItem, bool bMark);
    void SetContactFlags(TItem* pItem, bool bA, bool bB, bool bC);
    void SetUserName(TItem* pItem, std::string_view sUserName);
    void SetInfoText(TItem* pItem, std::string_view sFirst, std::string_view sMiddle, std::string_view sLast,
        std::string_view sCompany);

    // Reading a row (0, false or empty for a none row or one without record).
    static int32_t GetItemKind(const TItem* pItem);
    static int32_t GetItemType(const TItem* pItem);
    static std::string GetUserName(const TItem* pItem);
    static std::string GetDisplayName(const TItem* pItem);
    // iIndex 0-3: first, middle, last name, company; the first is the user
    // name while all four are empty.
    static std::string GetInfoText(const TItem* pItem, int iIndex);
    // iIndex 0-9, or -1 for the first number that is not empty.
    static std::string GetNumber(const TItem* pItem, int iIndex);
    static bool HasNumbers(const TItem* pItem);
    // -1 for rows that are no group header.
    static int32_t GetGroupId(const TItem* pItem);
    static std::string GetDestination(const TItem* pItem);
    static int32_t GetDestinationType(const TItem* pItem);
    // The presence-shown flag and the first contact flag.
    static void GetContactFlags(const TItem* pItem, bool* pbPresenceShown, bool* pbFirst);
    static uint32_t GetUsage(const TItem* pItem);
    static bool IsSelected(const TItem* pItem);
    // Group and most-used headers.
    static bool IsHeader(const TItem* pItem);
    // Only rows of the flat list count.
    bool IsExpanded(const TItem* pItem) const;

    // Selection and opening.
    int GetSelectedCount() const;
    // The first selected row inside open groups; over all rows.
    TItem* GetFirstSelected() const;
    TItem* GetFirstSelectedAny() const;
    // The next selected row after pItem over all rows.
    TItem* GetNextSelected(const TItem* pItem) const;
    TItem* GetFocusItem() const;
    void SelectItem(TItem* pItem, bool bClearOthers);
    void DeselectItem(TItem* pItem);
    void DeselectAll();
    void SetFocusItem(TItem* pItem);
    // A click with the keys held: plain selects one, Ctrl toggles within the
    // first selected row's group, Shift selects from the focus row.
    void ClickSelect(TItem* pItem, bool bCtrl, bool bShift);
    void ExpandItem(TItem* pItem, bool bForHeaders, bool bForContacts);
    void CollapseItem(TItem* pItem);
    // Closes every contact and most-used panel.
    void CollapseAllContacts();

    // Order, search and most-used rows.
    void Sort(int iSortMode);
    void SetFilter(std::string_view sText);
    void ShowMostUsed(bool bShow, uint32_t uiLimit);
    std::string GetOpenGroupsText() const;
    void CountContacts(const TItem* pHeader, int* piTotal, int* piOnline) const;

    // Negative, 0 or positive as a goes before, with or after b in iSortMode.
    static int CompareItems(const TItem* pA, const TItem* pB, int iSortMode);
    // The same order up to the display names: bByName says when they decide.
    static int CompareBeforeNames(const TItem* pA, const TItem* pB, int iSortMode, bool& bByName);

    const std::vector<TItem*>& Tree() const { return m_tree; }
    const std::vector<TItem*>& Flat() const { return m_flat; }
    const std::vector<TItem*>& Shown() const { return m_bSearch ? m_flat : m_tree; }
    const std::string& SearchText() const { return m_sSearch; }
    uint32_t MostUsedLimit() const { return m_uiMostUsedLimit; }

private:
    TItemData* NewData() const;
    std::vector<TItem*>& ShownList() { return m_bSearch ? m_flat : m_tree; }
    std::vector<TItem*>* ChildrenOf(TItem* pParent);
    void Filter(TItem* pItem) const;
    void FilterAll();
    void SortList(std::vector<TItem*>& items);
    void Notify(TItem* pItem, bool TNotify::*pbWhat);
    void Forget(TItem* pItem);
    // The indexes below follow every row of the tree, so finding a contact,
    // a group or a parent costs no walk over the rows.
    void Place(TItem* pItem, TItem* pParent);
    void IndexContact(TItem* pItem);
    void UnindexContact(TItem* pItem);
    // Runs a change of a record's user name or type, keeping the contact
    // index of every row of the record current.
    template <class F>
    void RekeyRecord(TItem* pItem, F&& change);
    template <class F>
    bool Walk(const std::vector<TItem*>& items, bool bOpenOnly, F&& visit) const;
    // The shown rows in display order: the flat list holds every row once.
    template <class F>
    bool WalkShown(bool bOpenOnly, F&& visit) const;
    std::vector<TItem*> DisplayOrder() const;

    int64_t (*m_pNow)();
    std::vector<TItem*> m_tree;
    std::vector<TItem*> m_flat;
    TItem* m_pMostUsed = nullptr;
    bool m_bSearch = false;
    int m_iSortMode = 0;
    // What the last Sort ordered by, and whether a row's place may have
    // changed since: a row added or moved, a name, type or usage changed,
    // the search turned on or off (m_bOrderStale), a status between online
    // and not (m_bOnlineStale, which only the online sort reads).
    int m_iSortedMode = -1;
    uint64_t m_uiSortedLocale = 0;
    bool m_bOrderStale = true;
    bool m_bOnlineStale = true;
    uint32_t m_uiMostUsedLimit = kDefaultMostUsedLimit;
    std::string m_sSearch;
    std::string m_sTyped;
    const TItem* m_pTypeAheadStart = nullptr;
    Platform::HWND m_hParent = Platform::kNoWindow;
    int m_iControlId = 0;
    // Every row of the tree with its header (nullptr at the top level).
    std::unordered_map<const TItem*, TItem*> m_parents;
    std::unordered_map<int32_t, TItem*> m_groups;
    // Contact rows by type and user name in ASCII lower case; more than one
    // row only when names repeat.
    using TContactKey = std::pair<int32_t, std::string>;
    struct TContactKeyHash
    {
        size_t operator()(const TContactKey& key) const noexcept
        {
            return std::hash<std::string> {}(key.second) ^ static_cast<size_t>(key.first);
        }
    };
    std::unordered_multimap<TContactKey, TItem*, TContactKeyHash> m_contacts;
};

// Attaches a row to a record, and detaches it (deleting the record when no
// row is left).
void JoinData(CContactListModel::TItem* pItem, CContactListModel::TItemData* pData);
void LeaveData(CContactListModel::TItem* pItem);

} // namespace Zeq::Ng
