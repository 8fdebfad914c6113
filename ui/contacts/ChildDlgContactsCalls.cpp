// The contacts pane's calls and hand-overs: double-clicks, the rows' SMS
// marks, numbers and globes.
#include <cctype>

#include "client/kernel/TranslatedStrings.h"
#include "client/stores/Contact.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/contacts/ContactCallKinds.h"
#include "ui/contacts/SelectNumber.h"
#include "util/LabelSettings.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;
using TItem = CContactListModel::TItem;

namespace {

using namespace ContactCallKinds;

// Turns double-clicks, clicked numbers and SMS marks into requests to m_pPaneHost; without a host
// nothing happens. A row is resolved to a stored contact by FindContact, which needs both its user
// name and its type, and CallContact then chooses the target and the call kind. Clicked numbers
// and rows that are not account contacts go to StartCall directly. The SMS mark only sets the
// recipients and sends nothing itself.
constexpr uint32_t kNothingToDial = 560;
constexpr uint32_t IDS_SEVERAL_MOBILE_NUMBERS = 888;

} // namespace

// Returns the name in capitals if it matches the echo test user in any case, else an empty string,
// which CallContact reads as "not the echo test". If that user were "Abc1", a contact stored as
// "abc1" would be dialled as "ABC1".
std::string CChildDlgContacts::EchoDialText(const std::string& sUserName)
{
    if (!EqualsIgnoringAsciiCase(sUserName, GetEchoTestUserName()))
        return {};
    std::string sText = sUserName;
    // toupper is undefined for negative values, so a char goes through unsigned char first.
    for (char& c : sText)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return sText;
}

// Phone and Outlook contacts are called by number. An account contact is called by its first
// filled number when bPhoneToPhone is set, else by the echo name or whatever GetCallTarget picks.
// piCallId is handed on to StartCall, and the handlers here pass null.
void CChildDlgContacts::CallContact(const TContact& contact, int32_t* piCallId, bool bPhoneToPhone)
{
    if (m_pPaneHost == nullptr)
        return;
    std::string sTarget;
    bool bIsUserName = false;
    if (contact.kind == TContact::kPhone || contact.kind == TContact::kOutlook) {
        contact.GetCallTarget(sTarget, bIsUserName);
        if (!sTarget.empty())
            m_pPaneHost->StartCall(kCallNumber, sTarget, bPhoneToPhone, piCallId);
        return;
    }
    if (contact.kind != TContact::kAccount)
        return;
    if (bPhoneToPhone) {
        // The slots are tried in order and the first filled one wins: with slots "", "123", "456"
        // the call goes to 123. With no number at all the method ends without a warning.
        for (const std::string& sNumber : contact.numbers)
            if (!sNumber.empty()) {
                m_pPaneHost->StartCall(kCallNumber, sNumber, true, piCallId);
                return;
            }
        return;
    }
    // The echo test comes first, because its capitalised name has to take the place of the target
    // GetCallTarget would give.
    sTarget = EchoDialText(contact.userName);
    if (!sTarget.empty())
        bIsUserName = true;
    else
        contact.GetCallTarget(sTarget, bIsUserName);
    if (sTarget.empty()) {
        m_pPaneHost->ShowWarning(FormatTranslatedString(kNothingToDial, contact.userName));
        return;
    }
    // The contact's status matters only for a user name; a number goes out as kCallNumber whatever
    // the status is.
    int32_t iKind = kCallNumber;
    if (bIsUserName)
        iKind = contact.status == kStatusThirdKind ? kCallThirdKind : kCallUserName;
    m_pPaneHost->StartCall(iKind, sTarget, false, piCallId);
}

// Group rows and the most-used header stand for no contact and give false, as does a row whose
// name and type FindContact cannot match.
bool CChildDlgContacts::GetSelectedContact(TContact& contact)
{
    const TItem* pItem = m_list.Model().GetFirstSelected();
    const int32_t iKind = CContactListModel::GetItemKind(pItem);
    return pItem != nullptr && iKind != CContactListModel::kGroup && iKind != CContactListModel::kMostUsedHeader
        && FindContact(CContactListModel::GetUserName(pItem),
            static_cast<uint32_t>(CContactListModel::GetItemType(pItem)), contact);
}

void CChildDlgContacts::OnDoubleClick()
{
    const TItem* pItem = m_list.Model().GetFirstSelected();
    const int32_t iKind = CContactListModel::GetItemKind(pItem);
    if (pItem == nullptr || m_pPaneHost == nullptr || iKind == CContactListModel::kGroup
        || iKind == CContactListModel::kMostUsedHeader)
        return;
    const int32_t iType = CContactListModel::GetItemType(pItem);
    if (iType == static_cast<int32_t>(TContact::kAccount)) {
        TContact contact;
        if (FindContact(CContactListModel::GetUserName(pItem), TContact::kAccount, contact))
            CallContact(contact, nullptr, false);
        return;
    }
    if (iType == 0) {
        // A most-used entry of a user name that is no contact.
        if (iKind == CContactListModel::kMostUsed && CContactListModel::GetDestinationType(pItem) == kCallUserName)
            m_pPaneHost->StartCall(kCallUserName, CContactListModel::GetDestination(pItem), false, nullptr);
        return;
    }
    // Rows of the remaining types are dialled by the number the row itself holds, with no contact
    // lookup.
    if (const std::string sNumber = CContactListModel::GetNumber(pItem, -1); !sNumber.empty())
        m_pPaneHost->StartCall(kCallNumber, sNumber, false, nullptr);
}

// lParam points to the contact reference of the clicked row. One mobile number is taken at once;
// with several the user picks, and cancelling leaves the recipients as they were.
LRESULT CChildDlgContacts::OnSmsMark(WPARAM, LPARAM lParam)
{
    const auto* pRef = reinterpret_cast<const CContactListCtrl::TContactRef*>(lParam);
    TContact contact;
    if (pRef == nullptr || pRef->sUserName.empty() || m_pPaneHost == nullptr
        || !FindContact(pRef->sUserName, static_cast<uint32_t>(pRef->iType), contact))
        return 0;
    std::vector<std::string> numbers;
    contact.GetMobileNumbers(numbers);
    // Without a mobile number the picker would offer nothing.
    if (numbers.empty())
        return 0;
    if (numbers.size() == 1) {
        m_pPaneHost->SetSmsRecipients(numbers.front(), contact.userName);
        return 0;
    }
    CSelectNumber picker(this);
    if (picker.Choose(LoadTranslatedString(IDS_SEVERAL_MOBILE_NUMBERS), numbers) == IDOK)
        m_pPaneHost->SetSmsRecipients(picker.m_sNumber, contact.userName);
    return 0;
}

LRESULT CChildDlgContacts::OnNumberClicked(WPARAM wParam, LPARAM)
{
    const auto* psNumber = reinterpret_cast<const std::string*>(wParam);
    if (psNumber != nullptr && !psNumber->empty() && m_pPaneHost != nullptr)
        m_pPaneHost->StartCall(kCallNumber, *psNumber, false, nullptr);
    return 0;
}

// Differs from OnNumberClicked only in the true passed to StartCall, which asks for a
// phone-to-phone call.
LRESULT CChildDlgContacts::OnGlobeClicked(WPARAM wParam, LPARAM)
{
    const auto* psNumber = reinterpret_cast<const std::string*>(wParam);
    if (psNumber != nullptr && !psNumber->empty() && m_pPaneHost != nullptr)
        m_pPaneHost->StartCall(kCallNumber, *psNumber, true, nullptr);
    return 0;
}

} // namespace Zeq::Ng
