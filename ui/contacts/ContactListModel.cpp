/*
 * Keeps the rows of a contact list and answers what is shown, selected, open and next in order.
 * Rows are owned by a tree under m_tree; m_flat lists the contacts and most-used rows again for
 * searching, and m_parents, m_groups and m_contacts index them, so adding, moving and removing
 * must keep all of these in step. A row's texts and counts live in a record that several rows can
 * share. Writers mark the order as stale and Sort acts on the marks later, while Filter sets each
 * row's visibility from the search text.
 */
#include "ui/contacts/ContactListModel.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>

#include "client/stores/Contact.h"
#include "countries/PhoneNumber.h"
#include "platform/TextCodec.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/LocaleCollator.h"
#include "platform/ui/UiTypes.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {

using TItem = CContactListModel::TItem;
using TItemData = CContactListModel::TItemData;

namespace {

// The echo-test account shows its user name as its first name.
constexpr std::string_view kEchoTestUser = "riva123";

int64_t SystemNow()
{
    return static_cast<int64_t>(std::time(nullptr));
}

// The row must have a record; GetUsage is the form that checks for one.
uint32_t UsageOf(const TItem* pItem)
{
    return pItem->pData->uiCallCount + pItem->pData->uiSmsCount;
}

// A row just added or moved sits at the end of its list more often than
// anywhere else.
void Erase(std::vector<TItem*>& items, const TItem* pItem)
{
    // The base of a reverse iterator points one place behind its element, hence the extra step. In
    // {A, B, C} a match on B has C as its base, and the next one's base is B itself.
    auto found = std::find(items.rbegin(), items.rend(), pItem);
    if (found != items.rend())
        items.erase(std::next(found).base());
}

// Key of a row in m_contacts. It lowers ASCII letters only, and it is built from two fields of the
// record, so a change to either one has to go through RekeyRecord.
std::pair<int32_t, std::string> ContactKey(const TItemData& data)
{
    return {data.iType, ToLowerAscii(data.sUserName)};
}

// Stores one value in the row's record; nothing for a none row or one
// without record. A refresh mostly brings what the row holds already.
template <class T, class V>
void Store(TItem* pItem, T TItemData::*pField, V&& value)
{
    // The value is compared as it was given, so a string view that equals the stored text costs no
    // new string.
    if (pItem != nullptr && pItem->pData != nullptr && !(pItem->pData->*pField == value))
        pItem->pData->*pField = T(std::forward<V>(value));
}

void Assign(std::string& sField, std::string_view sValue)
{
    if (sField != sValue)
        sField.assign(sValue);
}

bool Contains(const std::string& sHaystack, const std::string& sNeedle)
{
    return sHaystack.find(sNeedle) != std::string::npos;
}

// Gives sText in lower case and keeps the result together with the text it was made from. A rename
// needs no reset: the next call sees that sFrom differs and lowers the text anew.
const std::string& Lowered(const std::string& sText, std::string& sFrom, std::string& sLower)
{
    if (sFrom != sText) {
        sLower = Platform::LowerText(sText);
        sFrom = sText;
    }
    return sLower;
}

} // namespace

// Ties a row to a record. The row must have left its old record first, or that one would keep a
// pointer to it.
void JoinData(TItem* pItem, TItemData* pData)
{
    pItem->pData = pData;
    pData->rows.push_back(pItem);
}

// Cuts the tie from both sides and deletes the record when its last row has gone. A row without a
// record is left as it is.
void LeaveData(TItem* pItem)
{
    TItemData* pData = pItem->pData;
    if (pData == nullptr)
        return;
    pItem->pData = nullptr;
    Erase(pData->rows, pItem);
    if (pData->rows.empty())
        delete pData;
}

// Deletes the whole branch below the row. The model's lists and indexes are not touched here, so a
// row still in the model has to go through Forget first.
TItem::~TItem()
{
    for (TItem* pChild : children)
        delete pChild;
    LeaveData(this);
}

CContactListModel::CContactListModel(int64_t (*pNow)())
    : m_pNow(pNow != nullptr ? pNow : SystemNow)
{
}

// The rows in m_flat are the same objects as those in the tree, so deleting the top rows, which
// take their children along, frees each row once.
CContactListModel::~CContactListModel()
{
    for (TItem* pItem : m_tree)
        delete pItem;
}

// The window and control id that Notify sends its messages to; with kNoWindow nothing is sent.
void CContactListModel::SetNotifyTarget(Platform::HWND hParent, int iControlId)
{
    m_hParent = hParent;
    m_iControlId = iControlId;
}

// The record belongs to no one until JoinData ties it to a row, so callers do that at once. Both
// times start at the model's clock.
TItemData* CContactListModel::NewData() const
{
    auto* pData = new TItemData;
    pData->tLastCall = pData->tLastSms = m_pNow();
    return pData;
}

// Visits a row before the rows below it and stops as soon as visit returns true, which is then the
// result. With bOpenOnly the children of closed headers are left out. The header test is needed
// because bOpen on a contact row means its detail panel.
template <class F>
bool CContactListModel::Walk(const std::vector<TItem*>& items, bool bOpenOnly, F&& visit) const
{
    for (TItem* pItem : items) {
        if (visit(pItem))
            return true;
        if (IsHeader(pItem) && (pItem->bOpen || !bOpenOnly) && Walk(pItem->children, bOpenOnly, visit))
            return true;
    }
    return false;
}

// Walks what the list is showing: the tree, or the flat list during a search, where bOpenOnly has
// no effect. Rows hidden by the filter are visited too, so a caller that wants visible rows tests
// bVisible itself.
template <class F>
bool CContactListModel::WalkShown(bool bOpenOnly, F&& visit) const
{
    if (!m_bSearch)
        return Walk(m_tree, bOpenOnly, visit);
    return std::any_of(m_flat.begin(), m_flat.end(), visit);
}

// ---- rows ----

TItem* CContactListModel::AddContact(const TContactInfo& info)
{
    // A new contact starts at the top level and reaches its group through MoveToGroup. A second
    // contact with the same name and type is accepted as a row of its own.
    auto* pItem = new TItem;
    pItem->eKind = kContact;
    TItemData* pData = NewData();
    JoinData(pItem, pData);
    pData->sUserName = pData->sDestination = info.sUserName;
    pData->iType = pData->iDestinationType = info.iType;
    pData->sDisplayName = info.sDisplayName;
    if (EqualsIgnoringAsciiCase(info.sUserName, kEchoTestUser)) {
        pData->sFirstName = info.sUserName;
    } else {
        pData->sFirstName = info.sFirstName;
        pData->sMiddleName = info.sMiddleName;
        pData->sLastName = info.sLastName;
    }
    pData->sCompany = info.sCompany;
    m_tree.push_back(pItem);
    m_flat.push_back(pItem);
    Place(pItem, nullptr);
    // The type and user name must be in the record by now, as the index key is made from them.
    IndexContact(pItem);
    Filter(pItem);
    m_bOrderStale = true;
    return pItem;
}

TItem* CContactListModel::AddGroup(const TGroupInfo& info)
{
    // A group id names one header. A second request leaves the existing group untouched and
    // returns null.
    if (FindGroup(info.iGroupId) != nullptr)
        return nullptr;
    auto* pHeader = new TItem;
    pHeader->eKind = kGroup;
    pHeader->bOpen = info.bOpen;
    TItemData* pData = NewData();
    JoinData(pHeader, pData);
    pData->sUserName = pData->sDisplayName = info.sName;
    pData->iGroupId = info.iGroupId;
    pData->iParentGroupId = info.iParentGroupId;
    // Rows that arrived before their group: contacts of it and its sub-groups.
    std::vector<TItem*> kept;
    // Only top rows can be waiting for this group. Take a top-level contact and MoveToGroup with
    // id 7 while there is no group 7: the contact stays at the top but keeps the 7, and adding
    // group 7 takes it in here. The new header joins m_tree after the loop, so it is not looked at
    // itself.
    for (TItem* pItem : m_tree) {
        const bool bMember = (pItem->eKind == kContact && pItem->pData->iGroupId == info.iGroupId) ||
            (pItem->eKind == kGroup && pItem->pData->iParentGroupId == info.iGroupId);
        (bMember ? pHeader->children : kept).push_back(pItem);
    }
    for (TItem* pMember : pHeader->children)
        m_parents[pMember] = pHeader;
    m_tree = std::move(kept);
    m_tree.push_back(pHeader);
    Place(pHeader, nullptr);
    m_groups[info.iGroupId] = pHeader;
    Filter(pHeader);
    m_bOrderStale = true;
    return pHeader;
}

// The list that holds a parent's rows; null stands for the top level. Moving and removing use it
// to treat both cases alike.
std::vector<TItem*>* CContactListModel::ChildrenOf(TItem* pParent)
{
    return pParent != nullptr ? &pParent->children : &m_tree;
}

bool CContactListModel::MoveToGroup(TItem* pItem, int32_t iGroupId)
{
    if (pItem == nullptr || pItem->pData == nullptr)
        return false;
    // The row's entry is found once: it tells the row is ours, gives its
    // parent and takes the new one.
    auto placed = m_parents.find(pItem);
    if (placed == m_parents.end())
        return false;
    if (pItem->eKind == kContact) {
        if (pItem->pData->iGroupId == iGroupId)
            return false;
        // The id is stored before the target is looked up, so it is kept even if the group does
        // not exist yet and the result below is false. AddGroup relies on it.
        pItem->pData->iGroupId = iGroupId;
    }
    // Both -1 and an id without a group lead to the top level.
    TItem* pTarget = iGroupId == -1 ? nullptr : FindGroup(iGroupId);
    // A header never goes below itself: the rows would leave the tree. A
    // contact row is no one's parent.
    for (TItem* pAbove = pTarget; pItem->eKind != kContact && pAbove != nullptr; pAbove = GetParentItem(pAbove)) {
        // If group 1 holds group 2, moving 1 into 2 climbs from 2 to 1, meets the row being moved
        // and is refused.
        if (pAbove == pItem)
            return false;
    }
    TItem* pParent = placed->second;
    if (pParent == pTarget)
        return false;
    Erase(*ChildrenOf(pParent), pItem);
    std::vector<TItem*>& target = *ChildrenOf(pTarget);
    // The row goes to the front for now; the stale mark lets the next Sort give it its proper
    // place.
    target.insert(target.begin(), pItem);
    placed->second = pTarget;
    m_bOrderStale = true;
    return true;
}

// An entry here is what makes a row count as part of the model. Top rows have one too, with a null
// parent.
void CContactListModel::Place(TItem* pItem, TItem* pParent)
{
    m_parents[pItem] = pParent;
}

void CContactListModel::IndexContact(TItem* pItem)
{
    m_contacts.emplace(ContactKey(*pItem->pData), pItem);
}

// Must run while the record still holds the name and type the row was indexed under, or the entry
// is not found. Comparing the row itself leaves other contacts of the same key in place.
void CContactListModel::UnindexContact(TItem* pItem)
{
    auto [first, last] = m_contacts.equal_range(ContactKey(*pItem->pData));
    auto found = std::find_if(first, last, [pItem](const auto& entry) { return entry.second == pItem; });
    if (found != last)
        m_contacts.erase(found);
}

// Changes a record whose name or type is part of the index key. The contact rows sharing the
// record are taken out under the old key and put back under the new one after the change.
// Most-used rows on the same record have no index entry and are passed over.
template <class F>
void CContactListModel::RekeyRecord(TItem* pItem, F&& change)
{
    if (pItem == nullptr || pItem->pData == nullptr)
        return;
    std::vector<TItem*> contacts;
    for (TItem* pRow : pItem->pData->rows) {
        if (pRow->eKind == kContact && ContainsItem(pRow))
            contacts.push_back(pRow);
    }
    for (TItem* pRow : contacts)
        UnindexContact(pRow);
    change(*pItem->pData);
    for (TItem* pRow : contacts)
        IndexContact(pRow);
}

// Creates the header on the first call and returns the same one afterwards. It is in the flat list
// as well as in the tree, unlike a group header.
TItem* CContactListModel::GetMostUsedGroup()
{
    // The only kind-3 row there is.
    if (m_pMostUsed != nullptr)
        return m_pMostUsed;
    auto* pHeader = new TItem;
    pHeader->eKind = kMostUsedHeader;
    pHeader->bOpen = true;
    TItemData* pData = NewData();
    JoinData(pHeader, pData);
    pData->sUserName = pData->sDisplayName = std::string(kMostUsedTitle);
    pData->iGroupId = pData->iParentGroupId = 0;
    m_tree.push_back(pHeader);
    m_flat.push_back(pHeader);
    Place(pHeader, nullptr);
    m_pMostUsed = pHeader;
    Filter(pHeader);
    // Brings the header to the front at once, without waiting for the next Sort.
    SortList(ShownList());
    m_bOrderStale = true;
    return pHeader;
}

// Needs the header from GetMostUsedGroup and returns null without it. The user name stays empty,
// which is how UpdateMostUsed knows a row with a record of its own. The row limit is not applied
// here but after the counts are in.
TItem* CContactListModel::AddMostUsed(std::string_view sDestination, int32_t iDestinationType)
{
    if (m_pMostUsed == nullptr)
        return nullptr;
    auto* pItem = new TItem;
    pItem->eKind = kMostUsed;
    TItemData* pData = NewData();
    JoinData(pItem, pData);
    pData->sDisplayName = pData->sDestination = std::string(sDestination);
    pData->iDestinationType = iDestinationType;
    // A row added while the group is hidden has to stay hidden, and Filter below reads this flag.
    pItem->bShownUnfiltered = m_pMostUsed->bShownUnfiltered;
    m_pMostUsed->children.insert(m_pMostUsed->children.begin(), pItem);
    m_flat.push_back(pItem);
    Place(pItem, m_pMostUsed);
    Filter(pItem);
    m_bOrderStale = true;
    return pItem;
}

void CContactListModel::UpdateMostUsed(const TMostUsedUpdate& update)
{
    TItem* pItem = update.pItem;
    if (pItem == nullptr || pItem->eKind != kMostUsed)
        return;
    // Gives the row a fresh record, so that what follows is no longer written into a contact's.
    // The old record lives on if other rows still use it.
    auto ownRecord = [&] {
        LeaveData(pItem);
        TItemData* pData = NewData();
        JoinData(pItem, pData);
        pData->sDisplayName = pData->sDestination = update.sDestination;
        pData->iDestinationType = update.iDestinationType;
    };
    TItem* pContact =
        update.sContactUserName.empty() ? nullptr : FindContact(update.sContactUserName, update.iContactType);
    if (pContact != nullptr) {
        TItemData* pShared = pContact->pData;
        // From here on the row shows the contact's own record, so renames and new numbers reach
        // both rows. A row that already shares it is not tied a second time.
        if (pItem->pData != pShared) {
            LeaveData(pItem);
            JoinData(pItem, pShared);
            // A contact with no name parts and no company gets its destination as first name;
            // being shared, this changes the contact row too.
            if (pShared->sFirstName.empty() && pShared->sMiddleName.empty() && pShared->sLastName.empty() &&
                pShared->sCompany.empty())
                pShared->sFirstName = pShared->sDestination;
        }
    } else if (!update.sContactUserName.empty() || (pItem->pData != nullptr && !pItem->pData->sUserName.empty()) ||
               pItem->pData == nullptr) {
        // Taken when the named contact is not found, when the row still has a record with a user
        // name though no contact is named now, or when it has no record. Otherwise the row keeps
        // the record it has.
        ownRecord();
    }
    TItemData* pData = pItem->pData;
    // On a shared record these values become the contact's as well.
    pData->tLastCall = update.tLastCall;
    pData->uiCallCount = update.uiCallCount;
    pData->tLastSms = update.tLastSms;
    pData->uiSmsCount = update.uiSmsCount;
    if (m_pMostUsed != nullptr)
        pItem->bVisible = m_pMostUsed->bVisible;
    m_bOrderStale = true;
    // This can delete the very row just updated. With a limit of 2 and usages 15, 5 and now 3, the
    // updated row is the smallest and goes, so a caller must not use its pointer afterwards
    // without asking ContainsItem.
    TrimMostUsed();
}

// Takes a row and everything below it out of the indexes and clears the pointers kept to them. It
// reads the records and children, so it runs before the delete. The parent's list and m_flat are
// left to the caller.
void CContactListModel::Forget(TItem* pItem)
{
    if (pItem->eKind == kContact)
        UnindexContact(pItem);
    if (pItem->eKind == kGroup && FindGroup(pItem->pData->iGroupId) == pItem)
        m_groups.erase(pItem->pData->iGroupId);
    m_parents.erase(pItem);
    if (pItem == m_pMostUsed)
        m_pMostUsed = nullptr;
    if (pItem == m_pTypeAheadStart)
        m_pTypeAheadStart = nullptr;
    for (TItem* pChild : pItem->children)
        Forget(pChild);
}

void CContactListModel::RemoveItem(TItem* pItem)
{
    if (pItem == nullptr || !ContainsItem(pItem))
        return;
    // The parent is looked up in m_parents, so this has to come before Forget erases the entry.
    Erase(*ChildrenOf(GetParentItem(pItem)), pItem);
    Forget(pItem);
    // Every row of the flat list is in the tree: the forgotten ones leave it
    // in one pass.
    std::erase_if(m_flat, [this](const TItem* pRow) { return !m_parents.contains(pRow); });
    // Deletes the rows below as well, so removing a group removes its contacts. A record shared
    // with a row elsewhere stays: a most-used row keeps the name and numbers of a contact that was
    // removed.
    delete pItem;
    m_bOrderStale = true;
}

// Where a name is repeated, one call removes one row, the one FindContact picks.
void CContactListModel::RemoveContact(std::string_view sUserName, int32_t iType)
{
    RemoveItem(FindContact(sUserName, iType));
}

void CContactListModel::RemoveGroup(int32_t iGroupId)
{
    RemoveItem(FindGroup(iGroupId));
}

void CContactListModel::RemoveAllMostUsed()
{
    // The header stays. Each round removes one child, and the header is read afresh every time.
    while (m_pMostUsed != nullptr && !m_pMostUsed->children.empty())
        RemoveItem(m_pMostUsed->children.front());
}

// Drops the rows and all indexes, the most-used header included, without sending deselect or close
// messages. The search text, sort mode and row limit stay as they are.
void CContactListModel::RemoveAll()
{
    for (TItem* pItem : m_tree)
        delete pItem;
    m_tree.clear();
    m_flat.clear();
    m_parents.clear();
    m_groups.clear();
    m_contacts.clear();
    m_pMostUsed = nullptr;
    m_pTypeAheadStart = nullptr;
    m_bOrderStale = true;
}

void CContactListModel::TrimMostUsed()
{
    // The smallest usage goes first, the earliest of equal ones.
    while (m_pMostUsed != nullptr && m_pMostUsed->children.size() > m_uiMostUsedLimit) {
        TItem* pSmallest = nullptr;
        for (TItem* pChild : m_pMostUsed->children) {
            // With a limit of 2 and usages 15, 5, 5 the first 5 is removed, as the strict
            // comparison keeps the earlier of equals as the pick. A limit of 0 removes every row.
            if (pSmallest == nullptr || UsageOf(pChild) < UsageOf(pSmallest))
                pSmallest = pChild;
        }
        RemoveItem(pSmallest);
    }
}

// ---- finding ----

TItem* CContactListModel::FindGroup(int32_t iGroupId) const
{
    auto found = m_groups.find(iGroupId);
    return found != m_groups.end() ? found->second : nullptr;
}

TItem* CContactListModel::FindContact(std::string_view sUserName, int32_t iType) const
{
    // Plain names, not a structured binding: the lambda below takes them,
    // which clang before 16 refuses for a binding.
    const auto range = m_contacts.equal_range({iType, ToLowerAscii(sUserName)});
    const auto first = range.first;
    const auto last = range.second;
    if (first == last)
        return nullptr;
    // A single hit needs no look at the flat list, whose scan takes longer the more rows there
    // are.
    if (std::next(first) == last)
        return first->second;
    // A repeated name: the first of them in the flat list.
    auto shown = std::find_if(m_flat.begin(), m_flat.end(), [&](const TItem* pItem) {
        return std::any_of(first, last, [pItem](const auto& entry) { return entry.second == pItem; });
    });
    return shown != m_flat.end() ? *shown : nullptr;
}

TItem* CContactListModel::FindMostUsed(
    std::string_view sDestination, CVoipCommonTypes::ECountry country, int32_t iDestinationType) const
{
    if (m_pMostUsed == nullptr)
        return nullptr;
    // The first row that passes any of the tests wins, so a phone match in an early row comes
    // before an exact match in a later one.
    for (TItem* pChild : m_pMostUsed->children) {
        const TItemData& data = *pChild->pData;
        const bool bSameType = data.iDestinationType == iDestinationType;
        if (bSameType &&
            (EqualsIgnoringAsciiCase(data.sUserName, sDestination) ||
                EqualsIgnoringAsciiCase(data.sDestination, sDestination)))
            return pChild;
        // Phone numbers are compared whatever the destination type; only the plain text comparison
        // above asks for the same type.
        if (IsSamePhoneNumber(sDestination, data.sDestination, country, true, true))
            return pChild;
        if (iDestinationType != 0) {
            // On a record shared with a contact these are the contact's numbers, so the row is
            // found by any of them.
            for (const std::string& sNumber : data.sNumber) {
                if (IsSamePhoneNumber(sDestination, sNumber, country, true, true))
                    return pChild;
            }
        }
    }
    return nullptr;
}

// Null means either a top row or a row that is not in the model; ContainsItem tells the two apart.
TItem* CContactListModel::GetParentItem(const TItem* pItem) const
{
    auto found = m_parents.find(pItem);
    return found != m_parents.end() ? found->second : nullptr;
}

bool CContactListModel::ContainsItem(const TItem* pItem) const
{
    return pItem != nullptr && m_parents.contains(pItem);
}

// ---- writing a row ----

void CContactListModel::SetStatus(TItem* pItem, int32_t iStatus)
{
    if (pItem == nullptr || pItem->pData == nullptr || pItem->pData->iStatus == iStatus)
        return;
    // Order depends on being online or not, so a change between two online states needs no new
    // sort. Sort looks at this mark in mode 1 only.
    if (TContact::IsOnlineStatus(pItem->pData->iStatus) != TContact::IsOnlineStatus(iStatus))
        m_bOnlineStale = true;
    pItem->pData->iStatus = iStatus;
}

void CContactListModel::SetNumber(TItem* pItem, int iIndex, std::string_view sNumber, int32_t iNumberType)
{
    if (pItem == nullptr || pItem->pData == nullptr || iIndex < 0 || iIndex >= kNumbers)
        return;
    TItemData& data = *pItem->pData;
    if (data.sNumber[iIndex] == sNumber && data.iNumberType[iIndex] == iNumberType)
        return;
    data.sNumber[iIndex] = std::string(sNumber);
    data.iNumberType[iIndex] = iNumberType;
    // The number type switches a mark on: 3 the SMS mark, and 2, 4 or 5 the phone mark. Emptying
    // the number later leaves the marks as they are.
    if (!sNumber.empty()) {
        if (iNumberType == 3)
            data.bSmsMark = true;
        else if (iNumberType == 2 || iNumberType == 4 || iNumberType == 5)
            data.bPhoneMark = true;
    }
    // During a search the new number may bring the row in or take it out.
    Filter(pItem);
}

void CContactListModel::SetDisplayName(TItem* pItem, std::string_view sName)
{
    if (pItem == nullptr || pItem->pData == nullptr || pItem->pData->sDisplayName == sName)
        return;
    pItem->pData->sDisplayName = sName;
    m_bOrderStale = true;
}

void CContactListModel::SetItemType(TItem* pItem, int32_t iType)
{
    // Both types must already match before the work is skipped, as they can differ.
    if (pItem != nullptr && pItem->pData != nullptr && pItem->pData->iType == iType
        && pItem->pData->iDestinationType == iType)
        return;
    RekeyRecord(pItem, [&](TItemData& data) { data.iType = data.iDestinationType = iType; });
    m_bOrderStale = true;
}

void CContactListModel::SetCallCount(TItem* pItem, uint32_t uiCount)
{
    Store(pItem, &TItemData::uiCallCount, uiCount);
    // Usage places the most-used rows, so their order may be out of date now.
    m_bOrderStale = true;
}

void CContactListModel::SetSmsCount(TItem* pItem, uint32_t uiCount)
{
    Store(pItem, &TItemData::uiSmsCount, uiCount);
    m_bOrderStale = true;
}

void CContactListModel::SetLastCall(TItem* pItem, int64_t tWhen)
{
    // The time of a call plays no part in the comparison of rows, hence no stale mark.
    Store(pItem, &TItemData::tLastCall, tWhen);
}

void CContactListModel::SetRightText(TItem* pItem, std::string_view sText)
{
    Store(pItem, &TItemData::sRightText, sText);
}

void CContactListModel::SetSmsMark(TItem* pItem, bool bMark)
{
    Store(pItem, &TItemData::bSmsMark, bMark);
}

void CContactListModel::SetPhoneMark(TItem* pItem, bool bMark)
{
    Store(pItem, &TItemData::bPhoneMark, bMark);
}

void CContactListModel::SetChatMark(TItem* pItem, bool bMark)
{
    Store(pItem, &TItemData::bChatMark, bMark);
}

void CContactListModel::SetNoteMark(TItem* pItem, bool bMark)
{
    Store(pItem, &TItemData::bNoteMark, bMark);
}

void CContactListModel::SetContactFlags(TItem* pItem, bool bA, bool bB, bool bC)
{
    if (pItem == nullptr || pItem->pData == nullptr)
        return;
    pItem->pData->btContactFlag = {bA, bB, bC};
    // Presence is shown if at least one of the three flags is set.
    pItem->pData->bPresenceShown = bA || bB || bC;
}

void CContactListModel::SetUserName(TItem* pItem, std::string_view sUserName)
{
    // The name is part of the index key. A most-used row on the same record gets the new
    // destination too.
    RekeyRecord(pItem, [&](TItemData& data) { data.sUserName = data.sDestination = std::string(sUserName); });
}

void CContactListModel::SetInfoText(TItem* pItem, std::string_view sFirst, std::string_view sMiddle,
    std::string_view sLast, std::string_view sCompany)
{
    if (pItem == nullptr || pItem->pData == nullptr)
        return;
    TItemData& data = *pItem->pData;
    // Rows are ordered by display name, not by these texts, so the order stays valid.
    Assign(data.sFirstName, sFirst);
    Assign(data.sMiddleName, sMiddle);
    Assign(data.sLastName, sLast);
    Assign(data.sCompany, sCompany);
}

// ---- reading a row ----

int32_t CContactListModel::GetItemKind(const TItem* pItem)
{
    // Like the readers that follow, this takes a null row and answers with a neutral value.
    return pItem != nullptr ? pItem->eKind : 0;
}

int32_t CContactListModel::GetItemType(const TItem* pItem)
{
    return pItem != nullptr && pItem->pData != nullptr ? pItem->pData->iType : 0;
}

std::string CContactListModel::GetUserName(const TItem* pItem)
{
    return pItem != nullptr && pItem->pData != nullptr ? pItem->pData->sUserName : std::string();
}

std::string CContactListModel::GetDisplayName(const TItem* pItem)
{
    return pItem != nullptr && pItem->pData != nullptr ? pItem->pData->sDisplayName : std::string();
}

std::string CContactListModel::GetInfoText(const TItem* pItem, int iIndex)
{
    if (pItem == nullptr || pItem->pData == nullptr)
        return {};
    const TItemData& data = *pItem->pData;
    const std::string* texts[] = {&data.sFirstName, &data.sMiddleName, &data.sLastName, &data.sCompany};
    if (iIndex < 0 || iIndex > 3)
        return {};
    // The user name stands in for the first name only if all four texts are empty. A contact with
    // just a company gives an empty text for index 0.
    if (iIndex == 0 && std::all_of(std::begin(texts), std::end(texts), [](auto* p) { return p->empty(); }))
        return data.sUserName;
    return *texts[iIndex];
}

std::string CContactListModel::GetNumber(const TItem* pItem, int iIndex)
{
    if (pItem == nullptr || pItem->pData == nullptr)
        return {};
    const auto& numbers = pItem->pData->sNumber;
    // Index -1 asks for the first number that is filled in: with slot 0 empty and "555" in slot 1
    // the answer is "555".
    if (iIndex == -1) {
        auto found = std::find_if(numbers.begin(), numbers.end(), [](const std::string& s) { return !s.empty(); });
        return found != numbers.end() ? *found : std::string();
    }
    return iIndex >= 0 && iIndex < kNumbers ? numbers[iIndex] : std::string();
}

bool CContactListModel::HasNumbers(const TItem* pItem)
{
    return !GetNumber(pItem, -1).empty();
}

int32_t CContactListModel::GetGroupId(const TItem* pItem)
{
    // Contacts and the most-used header give -1 as well, whatever id their record holds.
    return pItem != nullptr && pItem->pData != nullptr && pItem->eKind == kGroup ? pItem->pData->iGroupId : -1;
}

std::string CContactListModel::GetDestination(const TItem* pItem)
{
    return pItem != nullptr && pItem->pData != nullptr ? pItem->pData->sDestination : std::string();
}

int32_t CContactListModel::GetDestinationType(const TItem* pItem)
{
    return pItem != nullptr && pItem->pData != nullptr ? pItem->pData->iDestinationType : 0;
}

void CContactListModel::GetContactFlags(const TItem* pItem, bool* pbPresenceShown, bool* pbFirst)
{
    const bool bData = pItem != nullptr && pItem->pData != nullptr;
    *pbPresenceShown = bData && pItem->pData->bPresenceShown;
    *pbFirst = bData && pItem->pData->btContactFlag[0];
}

uint32_t CContactListModel::GetUsage(const TItem* pItem)
{
    return pItem != nullptr && pItem->pData != nullptr ? UsageOf(pItem) : 0;
}

// The row must not be null here, unlike in most readers above.
bool CContactListModel::IsHeader(const TItem* pItem)
{
    return pItem->eKind == kGroup || pItem->eKind == kMostUsedHeader;
}

bool CContactListModel::IsSelected(const TItem* pItem)
{
    return pItem != nullptr && pItem->bSelected;
}

bool CContactListModel::IsExpanded(const TItem* pItem) const
{
    // Group headers are not in the flat list, so an open group gives false here.
    return pItem != nullptr && pItem->bOpen && std::find(m_flat.begin(), m_flat.end(), pItem) != m_flat.end();
}

// ---- selection and opening ----

void CContactListModel::Notify(TItem* pItem, bool TNotify::*pbWhat)
{
    // Callers change the row first and then come here, so a handler finds the new state. The
    // message carries a pointer to the row, not a copy of it.
    if (m_hParent == Platform::kNoWindow)
        return;
    auto pNotify = std::make_unique<TNotify>();
    pNotify->pItem = pItem;
    pNotify->bGroup = IsHeader(pItem);
    (*pNotify).*pbWhat = true;
    Platform::SendNotifyMessage(
        m_hParent, Platform::WM_NOTIFY, static_cast<Platform::WPARAM>(m_iControlId), 0, std::move(pNotify));
}

int CContactListModel::GetSelectedCount() const
{
    int iCount = 0;
    // Counts selected rows in closed groups and hidden ones as well.
    Walk(m_tree, false, [&](TItem* pItem) {
        iCount += pItem->bSelected ? 1 : 0;
        return false;
    });
    return iCount;
}

TItem* CContactListModel::GetFirstSelected() const
{
    TItem* pFound = nullptr;
    // Looks only at rows below open headers; GetFirstSelectedAny includes closed ones.
    WalkShown(true, [&](TItem* pItem) {
        if (pItem->bSelected)
            pFound = pItem;
        return pFound != nullptr;
    });
    return pFound;
}

TItem* CContactListModel::GetNextSelected(const TItem* pItem) const
{
    bool bPassed = false;
    TItem* pFound = nullptr;
    WalkShown(false, [&](TItem* pCandidate) {
        // Tested before the row itself is marked as passed, so pItem is never its own successor.
        // Closed groups are included; starting at GetFirstSelectedAny and repeating this call goes
        // through the whole selection. An unknown pItem gives null.
        if (bPassed && pCandidate->bSelected)
            pFound = pCandidate;
        bPassed = bPassed || pCandidate == pItem;
        return pFound != nullptr;
    });
    return pFound;
}

TItem* CContactListModel::GetFirstSelectedAny() const
{
    TItem* pFound = nullptr;
    WalkShown(false, [&](TItem* pItem) {
        if (pItem->bSelected)
            pFound = pItem;
        return pFound != nullptr;
    });
    return pFound;
}

TItem* CContactListModel::GetFocusItem() const
{
    TItem* pFound = nullptr;
    Walk(m_tree, false, [&](TItem* pItem) {
        if (pItem->bFocused)
            pFound = pItem;
        return pFound != nullptr;
    });
    return pFound;
}

void CContactListModel::SelectItem(TItem* pItem, bool bClearOthers)
{
    // If pItem was selected already, it is deselected here and selected again below, and both
    // messages are sent. A null row just clears the selection.
    if (bClearOthers)
        DeselectAll();
    if (pItem != nullptr && !pItem->bSelected) {
        pItem->bSelected = true;
        Notify(pItem, &TNotify::bSelected);
    }
}

void CContactListModel::DeselectItem(TItem* pItem)
{
    if (pItem != nullptr && pItem->bSelected) {
        pItem->bSelected = false;
        Notify(pItem, &TNotify::bDeselected);
    }
}

void CContactListModel::DeselectAll()
{
    Walk(m_tree, false, [&](TItem* pItem) {
        // The focus goes with the selection, so whoever needs the focused row has to read it
        // before this call.
        pItem->bFocused = false;
        DeselectItem(pItem);
        return false;
    });
}

void CContactListModel::SetFocusItem(TItem* pItem)
{
    Walk(m_tree, false, [&](TItem* pCandidate) {
        pCandidate->bFocused = pCandidate == pItem;
        return false;
    });
}

void CContactListModel::ClickSelect(TItem* pItem, bool bCtrl, bool bShift)
{
    if (pItem == nullptr)
        return;
    // A search shows one flat list, so all rows count as siblings then.
    TItem* pParent = m_bSearch ? nullptr : GetParentItem(pItem);
    if (bShift) {
        const std::vector<TItem*>& siblings = pParent != nullptr ? pParent->children : Shown();
        // The range runs from the focused row to the clicked one. With siblings A, B, C, D, the
        // focus on D and a click on B, the ends are swapped and B to D are selected. A focus
        // outside the siblings starts the range at the first of them.
        TItem* pFocus = GetFocusItem();
        auto from = std::find(siblings.begin(), siblings.end(), pFocus);
        if (from == siblings.end())
            from = siblings.begin();
        auto to = std::find(siblings.begin(), siblings.end(), pItem);
        if (from > to)
            std::swap(from, to);
        // Copied before the selection changes: that sends messages, and a handler that reorders
        // the siblings would upset the iterators.
        const std::vector<TItem*> range(from, to + 1);
        if (!bCtrl)
            DeselectAll();
        for (TItem* pRow : range)
            SelectItem(pRow, false);
    } else if (bCtrl) {
        TItem* pFirst = GetFirstSelectedAny();
        // A selection stays within one parent. A Ctrl-click elsewhere shows the refusal and leaves
        // selection and focus alone.
        if (pFirst != nullptr && pFirst != pItem && (m_bSearch ? nullptr : GetParentItem(pFirst)) != pParent) {
            Platform::GetMessageBoxes().MessageBox(nullptr, kMultiSelectRefusal, "", Platform::MB_OK);
            return;
        }
        if (pItem->bSelected)
            DeselectItem(pItem);
        else
            SelectItem(pItem, false);
    } else {
        SelectItem(pItem, true);
    }
    // Comes last because selecting with clearing wipes the focus. The next Shift-click starts from
    // this row.
    SetFocusItem(pItem);
}

void CContactListModel::ExpandItem(TItem* pItem, bool bForHeaders, bool bForContacts)
{
    const bool bHeader = pItem != nullptr && IsHeader(pItem);
    // The two flags let a caller open only headers or only contacts. A null row passes and closes
    // whatever panel is open.
    if (pItem != nullptr && !(bHeader ? bForHeaders : bForContacts))
        return;
    if (bHeader) {
        // Headers open independently of each other; only detail panels exclude one another.
        if (!pItem->bOpen) {
            pItem->bOpen = true;
            Notify(pItem, &TNotify::bOpened);
        }
        return;
    }
    // One detail panel at a time.
    Walk(m_tree, false, [&](TItem* pOther) {
        if (pOther != pItem && !IsHeader(pOther) && pOther->bOpen) {
            pOther->bOpen = false;
            Notify(pOther, &TNotify::bClosed);
        }
        return false;
    });
    if (pItem != nullptr && !pItem->bOpen) {
        pItem->bOpen = true;
        Notify(pItem, &TNotify::bOpened);
    }
}

void CContactListModel::CollapseItem(TItem* pItem)
{
    if (pItem != nullptr && pItem->bOpen) {
        pItem->bOpen = false;
        Notify(pItem, &TNotify::bClosed);
    }
}

void CContactListModel::CollapseAllContacts()
{
    Walk(m_tree, false, [&](TItem* pItem) {
        // Groups stay open or closed as they are.
        if (!IsHeader(pItem))
            CollapseItem(pItem);
        return false;
    });
}

// ---- order, search and most-used rows ----

int CContactListModel::CompareItems(const TItem* pA, const TItem* pB, int iSortMode)
{
    bool bByName = false;
    // Names are collated only when nothing before them decides, as CompareBeforeNames reports
    // through bByName.
    const int iOrder = CompareBeforeNames(pA, pB, iSortMode, bByName);
    return bByName ? Platform::CollateTextNoCase(pA->pData->sDisplayName, pB->pData->sDisplayName) : iOrder;
}

// Ranks two rows by everything but their names: the most-used header, then groups, then most-used
// rows by falling usage, then contacts. Mode 1 also puts type 2 and then online rows first. A
// negative result puts pA first, for example usage 15 against 5. bByName comes back true when the
// names must decide; 0 without it means equal.
int CContactListModel::CompareBeforeNames(const TItem* pA, const TItem* pB, int iSortMode, bool& bByName)
{
    bByName = false;
    if (pA->eKind == kMostUsedHeader || pB->eKind == kMostUsedHeader)
        return (pB->eKind == kMostUsedHeader) - (pA->eKind == kMostUsedHeader);
    const bool bGroupA = pA->eKind == kGroup;
    const bool bGroupB = pB->eKind == kGroup;
    if (bGroupA != bGroupB)
        return bGroupA ? -1 : 1;
    if (pA->pData == nullptr || pB->pData == nullptr)
        return 0;
    if (!bGroupA) {
        const bool bUsedA = pA->eKind == kMostUsed;
        const bool bUsedB = pB->eKind == kMostUsed;
        if (bUsedA && bUsedB && UsageOf(pA) != UsageOf(pB))
            return UsageOf(pA) > UsageOf(pB) ? -1 : 1;
        if (bUsedA != bUsedB)
            return bUsedA ? -1 : 1;
        if (iSortMode == 1) {
            const bool bCompanyA = pA->pData->iType == 2;
            const bool bCompanyB = pB->pData->iType == 2;
            if (bCompanyA != bCompanyB)
                return bCompanyA ? -1 : 1;
            const bool bOnlineA = TContact::IsOnlineStatus(pA->pData->iStatus);
            const bool bOnlineB = TContact::IsOnlineStatus(pB->pData->iStatus);
            if (bOnlineA != bOnlineB)
                return bOnlineA ? -1 : 1;
        }
    }
    bByName = true;
    return 0;
}

void CContactListModel::SortList(std::vector<TItem*>& items)
{
    // Each name is placed in collating order once, not at every comparison.
    std::vector<std::string_view> names;
    names.reserve(items.size());
    for (const TItem* pItem : items)
        names.emplace_back(pItem->pData != nullptr ? std::string_view(pItem->pData->sDisplayName) : std::string_view());
    const std::vector<int> ranks = Platform::CollationRanksNoCase(names);
    std::vector<std::pair<int, TItem*>> ranked;
    ranked.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        ranked.emplace_back(ranks[i], items[i]);
    // Being stable, the sort leaves rows of equal rank in the order they had.
    std::stable_sort(ranked.begin(), ranked.end(), [this](const auto& a, const auto& b) {
        bool bByName = false;
        const int iOrder = CompareBeforeNames(a.second, b.second, m_iSortMode, bByName);
        return bByName ? a.first < b.first : iOrder < 0;
    });
    for (size_t i = 0; i < items.size(); ++i)
        items[i] = ranked[i].second;
}

void CContactListModel::Sort(int iSortMode)
{
    m_iSortMode = iSortMode;
    // A stable sort leaves rows that are in order as they are: it need not
    // run when nothing that places a row changed since the last one.
    const uint64_t uiLocale = Platform::CollationLocaleStamp();
    // An online change counts in mode 1 only. It is not lost in another mode: switching to mode 1
    // differs from the mode sorted last and so sorts anyway.
    if (iSortMode == m_iSortedMode && uiLocale == m_uiSortedLocale && !m_bOrderStale
        && !(iSortMode == 1 && m_bOnlineStale))
        return;
    SortList(ShownList());
    // Walk calls this for a header before it steps into the children, so they are never reordered
    // while being walked.
    Walk(m_tree, false, [&](TItem* pItem) {
        if (IsHeader(pItem))
            SortList(pItem->children);
        return false;
    });
    m_iSortedMode = iSortMode;
    m_uiSortedLocale = uiLocale;
    m_bOrderStale = m_bOnlineStale = false;
}

void CContactListModel::Filter(TItem* pItem) const
{
    switch (pItem->eKind) {
    case kContact: {
        const TItemData& data = *pItem->pData;
        // Any one match is enough: display name, user name or a number. The names are lowered like
        // the search text.
        bool bMatch = m_sSearch.empty()
            || Contains(Lowered(data.sDisplayName, data.sLowerDisplayFrom, data.sLowerDisplay), m_sSearch)
            || Contains(Lowered(data.sUserName, data.sLowerUserFrom, data.sLowerUser), m_sSearch);
        for (int i = 0; !bMatch && i < kNumbers; ++i)
            bMatch = Contains(data.sNumber[i], m_sSearch);
        pItem->bVisible = bMatch;
        break;
    }
    case kGroup:
        // Headers disappear during a search, which leaves the matching contacts alone on show.
        pItem->bVisible = m_sSearch.empty();
        break;
    case kMostUsed:
    case kMostUsedHeader:
        // The separate flag remembers through a search whether the most-used rows were switched
        // on.
        pItem->bVisible = m_sSearch.empty() && pItem->bShownUnfiltered;
        break;
    }
}

void CContactListModel::FilterAll()
{
    Walk(m_tree, false, [&](TItem* pItem) {
        Filter(pItem);
        return false;
    });
}

void CContactListModel::SetFilter(std::string_view sText)
{
    m_sSearch = Platform::LowerText(sText);
    const bool bSearch = !m_sSearch.empty();
    // Runs when a search begins or ends, not at each letter: going from "a" to "an" just filters
    // again. Beginning a search drops the selection; ending one keeps it.
    if (bSearch != m_bSearch) {
        if (bSearch)
            DeselectAll();
        m_bSearch = bSearch;
        // The tree and the flat list take turns on show, and Sort orders only the one shown at top
        // level, so the one coming back may be out of order.
        SortList(ShownList());
        m_bOrderStale = true;
    }
    FilterAll();
}

void CContactListModel::ShowMostUsed(bool bShow, uint32_t uiLimit)
{
    // The new limit takes effect at the next UpdateMostUsed; no row is removed here.
    m_uiMostUsedLimit = uiLimit;
    // Ending the search first gives the header its unfiltered visibility back, which the
    // comparison below needs.
    if (bShow && m_bSearch)
        SetFilter("");
    if (m_pMostUsed != nullptr && m_pMostUsed->bVisible != bShow) {
        m_pMostUsed->bVisible = m_pMostUsed->bShownUnfiltered = m_pMostUsed->bOpen = bShow;
        for (TItem* pChild : m_pMostUsed->children)
            pChild->bVisible = pChild->bShownUnfiltered = bShow;
    }
}

std::string CContactListModel::GetOpenGroupsText() const
{
    std::string sText;
    Walk(m_tree, false, [&](TItem* pItem) {
        // With groups 1 and 3 open and 2 closed the text is ";1;3;", and with none open ";". An id
        // has a semicolon on both sides, so a look for ";1;" does not hit 11. An open most-used
        // header adds its id 0.
        if (IsHeader(pItem) && pItem->bOpen)
            sText += ";" + std::to_string(pItem->pData->iGroupId);
        return false;
    });
    return sText + ";";
}

void CContactListModel::CountContacts(const TItem* pHeader, int* piTotal, int* piOnline) const
{
    *piTotal = *piOnline = 0;
    if (pHeader == nullptr)
        return;
    // Contacts in sub-groups and those hidden by a search are counted too; headers are not.
    Walk(pHeader->children, false, [&](TItem* pItem) {
        if (pItem->eKind == kContact) {
            ++*piTotal;
            *piOnline += TContact::IsOnlineStatus(pItem->pData->iStatus) ? 1 : 0;
        }
        return false;
    });
}

// ---- display order and type-ahead ----

uint32_t CContactListModel::NextItemId()
{
    // One counter serves all models in the process, starting at 1, and is atomic so that threads
    // do not draw the same number.
    static std::atomic<uint32_t> uiNext {1};
    return uiNext++;
}

TItem* CContactListModel::FindItemById(uint32_t uiId) const
{
    TItem* pFound = nullptr;
    // An id may outlive its row: once the row is gone the search gives null, where a kept pointer
    // would dangle.
    Walk(m_tree, false, [&](TItem* pItem) {
        if (pItem->uiId == uiId)
            pFound = pItem;
        return pFound != nullptr;
    });
    return pFound;
}

std::vector<TItem*> CContactListModel::DisplayOrder() const
{
    std::vector<TItem*> rows;
    // The visible rows from top to bottom, without those below closed headers. The list is built
    // anew on each call, and the functions below step through it.
    WalkShown(true, [&](TItem* pItem) {
        if (pItem->bVisible)
            rows.push_back(pItem);
        return false;
    });
    return rows;
}

TItem* CContactListModel::GetNextItem(const TItem* pItem) const
{
    const std::vector<TItem*> rows = DisplayOrder();
    // A null row asks for the first one. The last row, and one that is not on show, have no next.
    if (pItem == nullptr)
        return rows.empty() ? nullptr : rows.front();
    auto it = std::find(rows.begin(), rows.end(), pItem);
    return it == rows.end() || it + 1 == rows.end() ? nullptr : *(it + 1);
}

TItem* CContactListModel::GetPrevItem(const TItem* pItem) const
{
    // For a null row this gives the last visible top row, which is the header even when the last
    // group is open.
    if (pItem == nullptr) {
        const std::vector<TItem*>& top = Shown();
        auto it = std::find_if(top.rbegin(), top.rend(), [](const TItem* p) { return p->bVisible; });
        return it == top.rend() ? nullptr : *it;
    }
    const std::vector<TItem*> rows = DisplayOrder();
    auto it = std::find(rows.begin(), rows.end(), pItem);
    return it == rows.end() || it == rows.begin() ? nullptr : *(it - 1);
}

void CContactListModel::ResetTypeAhead()
{
    // Begins a new word. The class does not time the pauses between keys here, so the caller
    // decides when a word is over.
    m_sTyped.clear();
    m_pTypeAheadStart = nullptr;
}

TItem* CContactListModel::TypeAhead(char32_t chTyped)
{
    // Values from 0x110000 up are outside Unicode and leave the typed word as it was.
    if (static_cast<uint32_t>(chTyped) >= 0x110000)
        return nullptr;
    std::string sChar;
    Platform::AppendUtf8(sChar, chTyped);
    sChar = Platform::LowerText(sChar);
    // A new word searches from the row selected when it began; a repeated
    // lone character steps on from the row it found last.
    if (m_sTyped.empty() || m_sTyped == sChar)
        m_pTypeAheadStart = GetFirstSelected();
    if (m_sTyped != sChar)
        m_sTyped += sChar;

    const std::vector<TItem*> rows = DisplayOrder();
    const auto matches = [&](const TItem* pItem) {
        // A search from the back that may start at 0 only tests the beginning of the name.
        return pItem->pData != nullptr && Platform::LowerText(pItem->pData->sDisplayName).rfind(m_sTyped, 0) == 0;
    };
    // The start row may have gone from view since, for example in a group that was closed; the
    // search then begins at the top.
    const auto start = std::find(rows.begin(), rows.end(), m_pTypeAheadStart);
    auto found = std::find_if(start == rows.end() ? rows.begin() : start + 1, rows.end(), matches);
    if (found != rows.end())
        return *found;
    // The first search began at the top in this case and has covered all rows.
    if (start == rows.end())
        return nullptr;
    // From the top up to the row it started at.
    found = std::find_if(rows.begin(), start + 1, matches);
    // The start row is part of this second search, so a word that fits it alone finds it again.
    return found == start + 1 ? nullptr : *found;
}

} // namespace Zeq::Ng
