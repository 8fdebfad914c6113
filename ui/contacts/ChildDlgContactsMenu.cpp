// The contacts pane's popups and the contact commands they offer: calls by
// user name, VoipIn or number, SMS, chat, e-mail, webpage, renaming,
// modifying, adding and deleting contacts, profile, history and sending.
#include <filesystem>

#include "client/kernel/CommandLine.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/Contact.h"
#include "desktop/MainWindow.h"
#include "desktop/translation/Translator.h"
#include "platform/Process.h"
#include "ui/app/base/AppTexts.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/contacts/ContactCallKinds.h"
#include "ui/contacts/ContactMenu.h"
#include "ui/controls/MyHyperLink.h"
#include "ui/panes/ChatHistory.h"
#include "ui/panes/KernelUi.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;
using TItem = CContactListModel::TItem;

namespace {

using namespace ContactCallKinds;

// Builds the popup for the selected row and runs the commands chosen from it. OnContextMenu picks
// one of the popups, prunes or fills it and keeps the numbers of a number-only popup in
// m_popupNumbers, where OnCallNumber finds them. The commands read the selection afresh when they
// run: SelectedContactItem gives the row, and SelectedContactRow adds the stored contact for
// commands that need its details. Calls, SMS and dialogs go through m_pPaneHost, deletions through
// the kernel, and web pages and e-mail to the desktop.
constexpr uint32_t kDeleteContactQuestion = 175;
constexpr uint32_t kDeleteContactsQuestion = 176;

// Group rows and the most-used header are not contact rows; commands that go through the whole
// selection use this to skip them.
bool IsContactRow(const TItem* pItem)
{
    const int32_t iKind = CContactListModel::GetItemKind(pItem);
    return pItem != nullptr && (iKind == CContactListModel::kContact || iKind == CContactListModel::kMostUsed);
}

// Only web addresses leave for the desktop; one without a scheme is taken
// for http.
bool IsWebAddress(std::string& sUrl)
{
    const size_t uiScheme = sUrl.find("://");
    if (uiScheme == std::string::npos) {
        sUrl = "http://" + sUrl;
        return true;
    }
    const std::string_view sScheme = std::string_view(sUrl).substr(0, uiScheme);
    return EqualsIgnoringAsciiCase(sScheme, "http") || EqualsIgnoringAsciiCase(sScheme, "https");
}

} // namespace

const TItem* CChildDlgContacts::SelectedContactItem()
{
    const TItem* pItem = m_list.Model().GetFirstSelected();
    return IsContactRow(pItem) ? pItem : nullptr;
}

// True only if the selected row is a contact or most-used entry and FindContact knows it. pItem is
// set even when the lookup fails, so callers must go by the return value before they use contact.
bool CChildDlgContacts::SelectedContactRow(const TItem*& pItem, TContact& contact)
{
    pItem = SelectedContactItem();
    return pItem != nullptr
        && FindContact(CContactListModel::GetUserName(pItem),
            static_cast<uint32_t>(CContactListModel::GetItemType(pItem)), contact);
}

// Climbs from the selected row to the nearest group header, so a selected header gives its own
// number and a contact that of the group around it. Returns -1 when no group lies above;
// OnCreateGroup and OnAddContact each turn that into group 0.
int32_t CChildDlgContacts::SelectedGroupNumber()
{
    CContactListModel& model = m_list.Model();
    for (const TItem* pItem = model.GetFirstSelected(); pItem != nullptr; pItem = model.GetParentItem(pItem))
        if (CContactListModel::GetItemKind(pItem) == CContactListModel::kGroup)
            return CContactListModel::GetGroupId(pItem);
    return -1;
}

LRESULT CChildDlgContacts::OnContextMenu(WPARAM, LPARAM lParam)
{
    // Cleared for each popup, so numbers left from an earlier row cannot be dialled: OnCallNumber
    // prefers these entries to the contact's own.
    m_popupNumbers.fill({});
    CContactListModel& model = m_list.Model();
    const TItem* pItem = model.GetFirstSelected();
    const int32_t iKind = pItem != nullptr ? CContactListModel::GetItemKind(pItem) : -1;
    const EContactPopup ePopup = ChooseContactPopup(iKind, CContactListModel::GetItemType(pItem));
    CMenu menu;
    if (ePopup == EContactPopup::None || !menu.LoadMenu(kContactPopupMenus))
        return 0;
    // Declared outside the switch because pPopup may point to it until TrackPopupMenu returns.
    CMenu numbers;
    CMenu* pPopup = nullptr;
    switch (ePopup) {
    case EContactPopup::Groups:
        pPopup = menu.GetSubMenu(kGroupsPopupPosition);
        if (pPopup != nullptr)
            PruneGroupPopup(*pPopup);
        break;
    case EContactPopup::MostUsedHeader: pPopup = menu.GetSubMenu(kMostUsedPopupPosition); break;
    case EContactPopup::NumberOnly: {
        const CMenu* pContacts = menu.GetSubMenu(kContactsPopupPosition);
        // A number popup lists the numbers of one row, so it is not shown for a multiple
        // selection.
        if (model.GetSelectedCount() != 1 || pContacts == nullptr || !numbers.CreatePopupMenu())
            return 0;
        // The row's numbers are copied by position, and OnCallNumber turns the command id back
        // into the same position.
        for (int i = 0; i < CContactListModel::kNumbers; ++i)
            m_popupNumbers[static_cast<size_t>(i)] = CContactListModel::GetNumber(pItem, i);
        BuildNumberPopup(numbers, *pContacts, m_popupNumbers);
        pPopup = &numbers;
        break;
    }
    default: {
        pPopup = menu.GetSubMenu(kContactsPopupPosition);
        if (pPopup == nullptr)
            return 0;
        // The facts are gathered here and PruneContactPopup decides from them which items stay;
        // when it returns false no popup is shown.
        TContactMenuFacts facts;
        facts.iSelectedCount = model.GetSelectedCount();
        facts.bRow = pItem != nullptr;
        facts.iRowKind = iKind;
        bool bFirstFlag = false;
        CContactListModel::GetContactFlags(pItem, &facts.bPresenceShown, &bFirstFlag);
        facts.uiUsage = CContactListModel::GetUsage(pItem);
        // Without a stored contact the facts keep their empty contact, and the history check below
        // is skipped.
        facts.bStored = pItem != nullptr
            && FindContact(CContactListModel::GetUserName(pItem),
                static_cast<uint32_t>(CContactListModel::GetItemType(pItem)), facts.contact);
        facts.bForceChat = HasCommandLineSwitch("forcechat");
        std::string sHistory;
        // True only when the history path is known and no file is there. If the contact is not
        // stored or no path can be made, it stays false.
        facts.bNoMessageHistory = facts.bStored
            && CChatHistory::GetFilePath(m_kernel.GetLoggedOnUserName(), facts.contact.userName, sHistory)
            && !std::filesystem::exists(sHistory);
        if (!PruneContactPopup(*pPopup, facts))
            return 0;
        break;
    }
    }
    if (pPopup == nullptr)
        return 0;
    // Translated last, when the popup is complete, so that items added by BuildNumberPopup are
    // included.
    GetTranslator().TranslateMenu(pPopup, this, false);
    pPopup->TrackPopupMenu(TPM_LEFTALIGN, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), this);
    return 0;
}

void CChildDlgContacts::OnCallContactCommand()
{
    const TItem* pItem = SelectedContactItem();
    if (pItem == nullptr || m_pPaneHost == nullptr)
        return;
    // A contact row goes through CallContact, with its echo test and its warning. A most-used row
    // is called by its own number or destination, with no contact lookup.
    if (CContactListModel::GetItemKind(pItem) == CContactListModel::kContact) {
        TContact contact;
        if (SelectedContactRow(pItem, contact))
            CallContact(contact, nullptr, false);
        return;
    }
    if (const std::string sNumber = CContactListModel::GetNumber(pItem, -1); !sNumber.empty())
        m_pPaneHost->StartCall(kCallNumber, sNumber, false, nullptr);
    // A most-used user name that is no contact has no number: its name is
    // called, or the item would do nothing.
    else if (CContactListModel::GetDestinationType(pItem) == kCallUserName)
        m_pPaneHost->StartCall(kCallUserName, CContactListModel::GetDestination(pItem), false, nullptr);
}

// Calls the user name itself, without the numbers or the echo test that CallContact would
// consider.
void CChildDlgContacts::OnComputerToComputer()
{
    const TItem* pItem = nullptr;
    TContact contact;
    if (m_pPaneHost == nullptr || !SelectedContactRow(pItem, contact))
        return;
    // An Outlook row takes the third kind whatever its status. For other rows the status counts
    // only while the connection method is not known.
    const bool bThirdKind = CContactListModel::GetItemType(pItem) == static_cast<int32_t>(TContact::kOutlook)
        || (!contact.connectionMethodKnown && contact.status == kStatusThirdKind);
    m_pPaneHost->StartCall(bThirdKind ? kCallThirdKind : kCallUserName, contact.userName, false, nullptr);
}

void CChildDlgContacts::OnCallVoipIn()
{
    const TItem* pItem = nullptr;
    TContact contact;
    // A plus sign is put in front of the stored digits, so 49301 is dialled as +49301.
    if (m_pPaneHost != nullptr && SelectedContactRow(pItem, contact) && !contact.voipInNumber.empty())
        m_pPaneHost->StartCall(kCallNumber, "+" + contact.voipInNumber, false, nullptr);
}

void CChildDlgContacts::OnCallNumber(UINT uiId)
{
    // The subtraction is unsigned, so an id below kFirstNumber wraps to a huge position and the
    // range check rejects it as well.
    const auto uiPosition = static_cast<size_t>(uiId - ContactCommand::kFirstNumber);
    if (m_pPaneHost == nullptr || uiPosition >= m_popupNumbers.size())
        return;
    // The numbers shown in a number-only popup come first. After other popups the entry is empty,
    // and the number is read from the stored contact.
    std::string sNumber = m_popupNumbers[uiPosition];
    const TItem* pItem = nullptr;
    TContact contact;
    // Positions run through numbers first and then through phoneNrInfoNumbers: position
    // kNumberSlots + 1 is phoneNrInfoNumbers[1].
    if (sNumber.empty() && SelectedContactRow(pItem, contact))
        sNumber = uiPosition < TContact::kNumberSlots ? contact.numbers[uiPosition]
                                                     : contact.phoneNrInfoNumbers[uiPosition - TContact::kNumberSlots];
    if (!sNumber.empty())
        m_pPaneHost->StartCall(kCallNumber, sNumber, false, nullptr);
}

// Collects a mobile number for every selected contact row that has one and skips the rest, then
// hands numbers and names over as two joined strings.
void CChildDlgContacts::OnSendSms()
{
    if (m_pPaneHost == nullptr)
        return;
    CContactListModel& model = m_list.Model();
    std::vector<std::string> numbers;
    std::vector<std::string> names;
    for (const TItem* pItem = model.GetFirstSelectedAny(); pItem != nullptr; pItem = model.GetNextSelected(pItem)) {
        TContact contact;
        std::string sNumber;
        if (IsContactRow(pItem)
            && FindContact(CContactListModel::GetUserName(pItem),
                static_cast<uint32_t>(CContactListModel::GetItemType(pItem)), contact)
            && contact.GetMobileNumber(&sNumber, nullptr)) {
            // Both lists grow together, so the name at a position belongs to the number at that
            // position.
            numbers.push_back(sNumber);
            names.push_back(contact.userName);
        }
    }
    if (numbers.empty())
        return;
    // With ";" as the locale's list separator, the numbers 111 and 222 are joined with a semicolon
    // between them, and the names likewise.
    const std::string sSeparator = GetLocaleListSeparator();
    std::string sNumbers;
    std::string sNames;
    JoinStringArray(numbers, sSeparator, sNumbers);
    JoinStringArray(names, sSeparator, sNames);
    m_pPaneHost->SetSmsRecipients(sNumbers, sNames);
}

void CChildDlgContacts::OnChat()
{
    // Needs only the name from the row, so it also works for a most-used entry that is no stored
    // contact.
    if (const TItem* pItem = SelectedContactItem(); pItem != nullptr && m_pMainWindow != nullptr)
        m_pMainWindow->OpenChatWindow(CContactListModel::GetUserName(pItem));
}

void CChildDlgContacts::OnSendEmail()
{
    const TItem* pItem = nullptr;
    TContact contact;
    // Only a well-formed address: no other scheme or option reaches the desktop.
    if (!SelectedContactRow(pItem, contact) || !IsValidEmailAddress(contact.email))
        return;
    std::string sError;
    OpenWithDesktop("mailto:" + contact.email, sError);
}

void CChildDlgContacts::OnVisitWebpage()
{
    const TItem* pItem = nullptr;
    TContact contact;
    std::string sUrl;
    if (SelectedContactRow(pItem, contact) && !(sUrl = contact.homePage).empty() && IsWebAddress(sUrl))
        OpenUrlWithLanguageCode(sUrl);
}

void CChildDlgContacts::OnRenameContact()
{
    // This only opens the editor; the typed name is handled in OnContactEdited.
    if (SelectedContactItem() != nullptr)
        m_list.StartEditing();
}

void CChildDlgContacts::OnAddContact()
{
    if (m_pPaneHost == nullptr)
        return;
    const int32_t iGroup = SelectedGroupNumber();
    // The dialog takes a group mask, not a number: group 3 gives 8, and no group or a number
    // outside 0 to 63 gives 1, the bit of group 0.
    m_pPaneHost->ShowAddContactDialog(iGroup >= 0 && iGroup < 64 ? uint64_t {1} << iGroup : 1);
}

// Asks first, with a text for one contact or for several, then gathers the selected contacts and
// removes them through the kernel.
void CChildDlgContacts::OnDeleteContact()
{
    CContactListModel& model = m_list.Model();
    const int iCount = model.GetSelectedCount();
    if (iCount <= 0)
        return;
    const uint32_t uiQuestion = iCount == 1 ? kDeleteContactQuestion : kDeleteContactsQuestion;
    if (AppMessageBox(this, LoadTranslatedString(uiQuestion), nullptr, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The rows go when the kernel reports the deletions.
    std::vector<std::pair<std::string, uint32_t>> contacts;
    if (iCount == 1) {
        if (const TItem* pItem = SelectedContactItem())
            contacts.emplace_back(
                CContactListModel::GetUserName(pItem), static_cast<uint32_t>(CContactListModel::GetItemType(pItem)));
    } else {
        for (const TItem* pItem = model.GetFirstSelectedAny(); pItem != nullptr; pItem = model.GetNextSelected(pItem))
            if (IsContactRow(pItem))
                contacts.emplace_back(CContactListModel::GetUserName(pItem),
                    static_cast<uint32_t>(CContactListModel::GetItemType(pItem)));
    }
    // Names and types were copied beforehand, so no row pointer is used while contacts are being
    // removed.
    for (const auto& [sUserName, uiType] : contacts)
        m_kernel.RemoveContact(sUserName, uiType);
}

// Chooses the deletion by the first selected row: a group goes to OnDeleteGroup and an account or
// phone contact to OnDeleteContact, and both ask before they delete. Outlook contacts, most-used
// entries and the most-used header are left alone.
void CChildDlgContacts::DeleteSelected()
{
    const TItem* pItem = m_list.Model().GetFirstSelected();
    if (pItem == nullptr)
        return;
    const int32_t iType = CContactListModel::GetItemType(pItem);
    if (CContactListModel::GetItemKind(pItem) == CContactListModel::kGroup)
        OnDeleteGroup();
    else if (CContactListModel::GetItemKind(pItem) == CContactListModel::kContact
        && (iType == static_cast<int32_t>(TContact::kAccount) || iType == static_cast<int32_t>(TContact::kPhone)))
        OnDeleteContact();
}

void CChildDlgContacts::OnShowProfile()
{
    const TItem* pItem = nullptr;
    TContact contact;
    // The profile is shown from the stored contact, so a row FindContact does not know opens
    // nothing.
    if (m_pPaneHost != nullptr && SelectedContactRow(pItem, contact))
        m_pPaneHost->ShowContactProfile(contact);
}

void CChildDlgContacts::OnMessageHistory()
{
    if (const TItem* pItem = SelectedContactItem(); pItem != nullptr && m_pPaneHost != nullptr)
        m_pPaneHost->ShowMessageHistory(CContactListModel::GetUserName(pItem));
}

void CChildDlgContacts::OnSendContacts()
{
    // As with chat and history, the row's name is enough and no contact lookup is made.
    if (const TItem* pItem = SelectedContactItem(); pItem != nullptr && m_pPaneHost != nullptr)
        m_pPaneHost->SendContacts(CContactListModel::GetUserName(pItem));
}

} // namespace Zeq::Ng
