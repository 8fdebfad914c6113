// The contacts pane's commands that open the contact dialogs: modifying a
// contact and sending a contact's card as an SMS.
#include "client/stores/Contact.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/contacts/SmsVcardDlg.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// The row a contact command acts on: a contact or a most-used entry.
const CContactListModel::TItem* ContactRow(CContactListModel& model)
{
    const CContactListModel::TItem* pItem = model.GetFirstSelected();
    const int32_t iKind = CContactListModel::GetItemKind(pItem);
    if (pItem == nullptr || (iKind != CContactListModel::kContact && iKind != CContactListModel::kMostUsed))
        return nullptr;
    return pItem;
}

} // namespace

void CChildDlgContacts::OnModifyContact()
{
    const CContactListModel::TItem* pItem = ContactRow(m_list.Model());
    if (pItem == nullptr || m_pPaneHost == nullptr)
        return;
    m_pPaneHost->ShowModifyContact(
        CContactListModel::GetUserName(pItem), static_cast<uint32_t>(CContactListModel::GetItemType(pItem)));
}

void CChildDlgContacts::OnSendAsVcard()
{
    const CContactListModel::TItem* pItem = ContactRow(m_list.Model());
    TContact contact;
    if (pItem == nullptr || m_pPaneHost == nullptr
        || !FindContact(CContactListModel::GetUserName(pItem),
            static_cast<uint32_t>(CContactListModel::GetItemType(pItem)), contact))
        return;
    CSmsVcardDlg dialog(this);
    if (dialog.DoModal() != IDOK)
        return;
    m_pPaneHost->SendVcard(dialog.m_sNumber, CSmsVcardDlg::MakeCard(contact));
}

} // namespace Zeq::Ng
