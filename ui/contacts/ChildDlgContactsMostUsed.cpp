// The contacts pane's most-used rows and speed-dial numbers: setting the
// selected row's speed-dial number, removing it from the most-used list
// and clearing that list.
#include "client/kernel/MostUsedStore.h"
#include "client/stores/Contact.h"
#include "client/stores/ContactStore.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/contacts/SpeedDialDlg.h"
#include "ui/contacts/SpeedDialStore.h"
#include "ui/panes/KernelUi.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;
using TItem = CContactListModel::TItem;

// A row appears only for a destination the most-used store already knows under this country and
// type; otherwise nothing changes. A contact found through its number is shown on the row as well.
// The flag turns true just for a new row: adding "bob" twice reports true, then false, and the
// second call refreshes times and counts.
void CChildDlgContacts::AddToMostUsed(const std::string& sDestination, uint32_t uiType, bool* pbAdded)
{
    if (pbAdded != nullptr)
        *pbAdded = false;
    const CVoipCommonTypes::ECountry country =
        m_pPaneHost != nullptr ? m_pPaneHost->GetHomeCountry() : CVoipCommonTypes::NoCountry;
    TMostUsedEntry entry;
    if (!m_kernel.GetMostUsedStore().Find(sDestination, country, uiType, entry))
        return;
    // The contact behind it: by name and type, else the one contact that
    // holds the number.
    CContactStore& contacts = m_kernel.GetContactStore();
    TContact contact;
    uint32_t uiKind = uiType;
    // Type 0 stands for a bare number, so the lookup by name is skipped and the search by number
    // below takes over.
    bool bContact = uiType != 0 && contacts.Find(sDestination, uiKind, contact);
    if (!bContact) {
        std::string sName;
        bool bAmbiguous = false;
        uiKind = 0;
        bContact = contacts.FindByNumber(sDestination, country, sName, uiKind, bAmbiguous, true) && !bAmbiguous
            && !sName.empty() && contacts.Find(sName, uiKind, contact);
    }
    // A typed destination whose contact is gone gets no row, while a bare number goes on without a
    // contact.
    if (!bContact && uiType != 0)
        return;
    CContactListModel& model = m_list.Model();
    model.GetMostUsedGroup();
    TItem* pItem = nullptr;
    // The contact's name is tried first, then the destination, so a call to a contact's number
    // updates the row its name already has.
    if (bContact)
        pItem = model.FindMostUsed(contact.userName, country, static_cast<int32_t>(contact.kind));
    if (pItem == nullptr)
        pItem = model.FindMostUsed(sDestination, country, static_cast<int32_t>(uiType));
    if (pItem == nullptr) {
        pItem = model.AddMostUsed(sDestination, static_cast<int32_t>(uiType));
        if (pbAdded != nullptr)
            *pbAdded = pItem != nullptr;
    }
    if (pItem == nullptr)
        return;
    model.UpdateMostUsed({pItem, sDestination, static_cast<int32_t>(uiType), entry.tLastUsed, entry.uiUsageCount,
        entry.tLastUsedSms, entry.uiUsageCountSms, bContact ? contact.userName : "",
        bContact ? static_cast<int32_t>(contact.kind) : 0});
    RequestSort();
}

void CChildDlgContacts::ShowMostUsed(bool bShow, uint32_t uiLimit)
{
    m_list.Model().ShowMostUsed(bShow, uiLimit);
    m_list.Refresh();
}

// The number is asked for in a modal dialog, then the store is changed and the row's right text
// after it. Cancel, or a number equal to the old one, leaves both untouched.
void CChildDlgContacts::OnSetSpeedDial()
{
    CSpeedDialStore* pStore = m_pPaneHost != nullptr ? m_pPaneHost->GetSpeedDialStore() : nullptr;
    CContactListModel& model = m_list.Model();
    TItem* pItem = model.GetFirstSelected();
    const int32_t iKind = CContactListModel::GetItemKind(pItem);
    if (pStore == nullptr || pItem == nullptr
        || (iKind != CContactListModel::kContact && iKind != CContactListModel::kMostUsed))
        return;
    // Name and type are copied out before the dialog opens, because the row pointer may be stale
    // once it closes.
    const std::string sUserName = CContactListModel::GetUserName(pItem);
    const auto uiType = static_cast<uint32_t>(CContactListModel::GetItemType(pItem));
    std::string sDisplayName;
    if (TContact contact; FindContact(sUserName, uiType, contact))
        FormatContactDescription(sDisplayName, contact, "FMLC");
    const std::string sOld = pStore->GetNumberForContact(sUserName, uiType);
    CSpeedDialDlg dialog(this);
    dialog.m_sNumber = sOld;
    if (dialog.RunForContact(sUserName, sDisplayName, uiType) != IDOK
        || EqualsIgnoringAsciiCase(dialog.m_sNumber, sOld))
        return;
    // The row may have gone while the dialog was open.
    pItem = model.FindContact(sUserName, static_cast<int32_t>(uiType));
    const std::string& sNumber = dialog.m_sNumber;
    std::string sOtherUser;
    uint32_t uiOtherKind = 0;
    // A speed-dial number belongs to one contact. If bob holds 7 and carl is given 7, bob's entry
    // is removed and his row's text cleared before carl is entered.
    if (!sNumber.empty() && pStore->GetByNumber(sNumber, sOtherUser, uiOtherKind)) {
        pStore->RemoveByNumber(sNumber);
        if (TItem* pOther = model.FindContact(sOtherUser, static_cast<int32_t>(uiOtherKind)))
            model.SetRightText(pOther, "");
    }
    // An empty number means unbind. When the store refuses a new entry, the selected row keeps its
    // old text.
    if (sNumber.empty())
        pStore->RemoveByContact(sUserName, uiType);
    else if (!pStore->AddEntry(sUserName, uiType, sNumber, true))
        return;
    if (pItem != nullptr)
        model.SetRightText(pItem, sNumber);
    m_list.Refresh();
}

void CChildDlgContacts::OnRemoveFromMostUsed()
{
    TItem* pItem = m_list.Model().GetFirstSelected();
    if (CContactListModel::GetItemKind(pItem) != CContactListModel::kMostUsed)
        return;
    // A row bound to a contact is stored under the contact's name.
    const CVoipCommonTypes::ECountry country =
        m_pPaneHost != nullptr ? m_pPaneHost->GetHomeCountry() : CVoipCommonTypes::NoCountry;
    const std::string sUserName = CContactListModel::GetUserName(pItem);
    // The removal key must match the one the entry was stored with: name and type for a bound row,
    // else destination and destination type.
    if (!sUserName.empty())
        m_kernel.GetMostUsedStore().Remove(
            sUserName, country, static_cast<uint32_t>(CContactListModel::GetItemType(pItem)));
    else
        m_kernel.GetMostUsedStore().Remove(CContactListModel::GetDestination(pItem), country,
            static_cast<uint32_t>(CContactListModel::GetDestinationType(pItem)));
    // The row goes last, since the store key is read from it.
    m_list.DeleteItem(pItem);
}

// The store is cleared first, and its failure keeps the rows, so the list doesn't look empty while
// the entries remain.
void CChildDlgContacts::OnClearMostUsed()
{
    if (!m_kernel.GetMostUsedStore().Clear())
        return;
    m_list.Model().RemoveAllMostUsed();
    m_list.Refresh();
}

} // namespace Zeq::Ng
