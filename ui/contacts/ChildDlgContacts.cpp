/*
 * Keeps the list's rows equal to the stored contacts and groups and passes the user's selection on
 * to the host. Store changes enter through UpdateContact, RefreshContactStatus and UpdateGroup,
 * which read the record, find or add its row, set the row's fields and ask for a sort. RequestSort
 * joins many such requests into one posted message. In the other direction OnNotify hands the
 * list's notices to OnItemChanged, which saves the open groups and sets the dial text. The host
 * may be null, so its use is guarded throughout.
 */
#include "ui/contacts/ChildDlgContacts.h"

#include <cctype>

#include "client/kernel/SettingsZeriDarevo.h"
#include "client/stores/Contact.h"
#include "client/stores/ContactGroupStore.h"
#include "client/stores/ContactStore.h"
#include "desktop/MainWindow.h"
#include "framework/core/FrameworkLock.h"
#include "ui/contacts/ContactMenu.h"
#include "ui/panes/KernelUi.h"
#include "ui/skin/SkinControlKinds.h"
#include "ui/skin/base/BitmapFunctions.h"
#include "util/LabelSettings.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;
using TItem = CContactListModel::TItem;

namespace {

// The colour in the image strip that is treated as transparent.
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr uint16_t kPaneImages = 203;

} // namespace

// WM_SHOWWINDOW is mapped as a plain message, so its handler has to call Default itself. The
// entries taken from kListMessages are indexed by the list's own constants and must match the
// array handed to SetMessageTarget.
BEGIN_MESSAGE_MAP(CChildDlgContacts, CSkinDialog)
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_MESSAGE(kChargeAnswer, OnChargeAnswer)
    ON_MESSAGE(kSortPending, OnSortPending)
    ON_MESSAGE(WM_SHOWWINDOW, OnShowWindow)
    ON_MESSAGE(kListMessages[CContactListCtrl::kChatMarkClicked], OnChatMark)
    ON_MESSAGE(kListMessages[CContactListCtrl::kSmsMarkClicked], OnSmsMark)
    ON_MESSAGE(kListMessages[CContactListCtrl::kNumberClicked], OnNumberClicked)
    ON_MESSAGE(kListMessages[CContactListCtrl::kGlobeClicked], OnGlobeClicked)
    ON_MESSAGE(kListMessages[CContactListCtrl::kContactEdited], OnContactEdited)
    ON_MESSAGE(kListMessages[CContactListCtrl::kGroupRenamed], OnGroupRenamed)
    ON_MESSAGE(kListMessages[CContactListCtrl::kContactDropped], OnContactDropped)
    ON_MESSAGE(kListMessages[CContactListCtrl::kGroupDropped], OnGroupDropped)
    ON_MESSAGE(kGroupAnswer, OnGroupAnswer)
    ON_MESSAGE(WM_CONTEXTMENU, OnContextMenu)
    ON_COMMAND(ContactCommand::kCallContact, OnCallContactCommand)
    ON_COMMAND(ContactCommand::kComputerToComputer, OnComputerToComputer)
    ON_COMMAND(ContactCommand::kVoipIn, OnCallVoipIn)
    ON_COMMAND_RANGE(ContactCommand::kFirstNumber, ContactCommand::kLastNumber, OnCallNumber)
    ON_COMMAND(ContactCommand::kSendSms, OnSendSms)
    ON_COMMAND(ContactCommand::kChat, OnChat)
    ON_COMMAND(ContactCommand::kSendEmail, OnSendEmail)
    ON_COMMAND(ContactCommand::kVisitWebpage, OnVisitWebpage)
    ON_COMMAND(ContactCommand::kRenameContact, OnRenameContact)
    ON_COMMAND(ContactCommand::kModifyContact, OnModifyContact)
    ON_COMMAND(ContactCommand::kAddContact, OnAddContact)
    ON_COMMAND(ContactCommand::kGroupAddContact, OnAddContact)
    ON_COMMAND(ContactCommand::kDeleteContact, OnDeleteContact)
    ON_COMMAND(ContactCommand::kSetSpeedDial, OnSetSpeedDial)
    ON_COMMAND(ContactCommand::kRemoveMostUsed, OnRemoveFromMostUsed)
    ON_COMMAND(ContactCommand::kProfile, OnShowProfile)
    ON_COMMAND(ContactCommand::kMessageHistory, OnMessageHistory)
    ON_COMMAND(ContactCommand::kSendContacts, OnSendContacts)
    ON_COMMAND(ContactCommand::kSendVcard, OnSendAsVcard)
    ON_COMMAND(ContactCommand::kCreateGroup, OnCreateGroup)
    ON_COMMAND(ContactCommand::kCreateSubgroup, OnCreateGroup)
    ON_COMMAND(ContactCommand::kRenameGroup, OnRenameGroup)
    ON_COMMAND(ContactCommand::kDeleteGroup, OnDeleteGroup)
    ON_COMMAND(ContactCommand::kClearMostUsed, OnClearMostUsed)
END_MESSAGE_MAP()

CChildDlgContacts::CChildDlgContacts(IKernelUi& kernel, IContactsPaneHost* pPaneHost, CWnd* pParent)
    : CSkinDialog(kTemplateId, false, pParent)
    , m_kernel(kernel)
    , m_pPaneHost(pPaneHost)
{
}

// The window is destroyed here, while the list and the other members still exist and messages
// still reach this class's handlers. Left to the base destructor, OnDestroy could no longer run on
// a whole object.
CChildDlgContacts::~CChildDlgContacts()
{
    DestroyWindow();
}

void CChildDlgContacts::DoDataExchange(CDataExchange* pDX)
{
    CSkinDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kListId, m_list);
}

bool CChildDlgContacts::OnInitDialog()
{
    // The base call runs the data exchange that ties m_list to its control, so everything that
    // uses the list comes after it.
    CSkinDialog::OnInitDialog();
    AttachSkinControl(kSkinKindContactList, "contactlist", &m_list);
    std::vector<uint8_t> bytes;
    m_images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 16, 16);
    // If the resource cannot be loaded, the image list stays empty and the pane opens without
    // these pictures.
    if (LoadResourceBytes(kPaneImages, TResourceId {2, ""}, bytes)) {
        CBitmap strip;
        strip.Attach(LoadBitmapFromMemory(bytes.data(), bytes.size()));
        m_images.Add(&strip, kMagenta);
    }
    m_list.SetImageList(&m_images);
    // Position in this array is the meaning: entry n is the message the list sends for its
    // notification n, so kListMessages has to follow the order of the list's constants.
    std::array<UINT, CContactListCtrl::kOwnerMessageCount> messages {};
    std::copy(std::begin(kListMessages), std::end(kListMessages), messages.begin());
    m_list.SetMessageTarget(m_hWnd, messages);
    // "\n" breaks the tooltip's lines.
    m_tooltip.Create(this);
    m_tooltip.SetMaxTipWidth(10000);
    m_tooltip.AddTool(&m_list, "");
    m_tooltip.Activate(true);
    return true;
}

LRESULT CChildDlgContacts::OnShowWindow(WPARAM wParam, LPARAM)
{
    // The default handling goes first and the focus is moved afterwards, only when the pane is
    // being shown (wParam not 0). Without a host nothing can hold the focus back.
    const LRESULT result = Default();
    if (wParam != 0 && (m_pPaneHost == nullptr || !m_pPaneHost->IsOtherWindowInForeground()))
        m_list.SetFocus();
    return result;
}

LRESULT CChildDlgContacts::OnChatMark(WPARAM, LPARAM lParam)
{
    const auto* pContact = reinterpret_cast<const CContactListCtrl::TContactRef*>(lParam);
    if (pContact != nullptr && !pContact->sUserName.empty() && m_pMainWindow != nullptr)
        m_pMainWindow->OpenChatWindow(pContact->sUserName);
    return 0;
}

void CChildDlgContacts::OnDestroy()
{
    // The rows go while the list's window still exists; Default then finishes the destruction.
    m_list.RemoveAll();
    Default();
}

// ---- rows ----

bool CChildDlgContacts::FindContact(const std::string& sUserName, uint32_t uiType, TContact& contact)
{
    uint32_t uiKind = uiType;
    return m_kernel.GetContactStore().Find(sUserName, uiKind, contact);
}

// Gives the answer of UpdateContact as a return value: true only when a new row was added.
bool CChildDlgContacts::RefreshContact(const std::string& sUserName, uint32_t uiKind, const std::string& sPreviousName)
{
    bool bAdded = false;
    UpdateContact(sUserName, uiKind, sPreviousName, &bAdded);
    return bAdded;
}

void CChildDlgContacts::UpdateContact(
    const std::string& sUserName, uint32_t uiType, const std::string& sPreviousName, bool* pbAdded)
{
    UpdateContactRow(sUserName, uiType, sPreviousName, pbAdded, nullptr);
}

// Works in the order find or add, place, fill, sort. A contact missing from the store changes
// nothing, so its row has to be taken away through RemoveContact. A row passed in pFound saves the
// search, unless a rename makes the old name the one to look for.
void CChildDlgContacts::UpdateContactRow(
    const std::string& sUserName, uint32_t uiType, const std::string& sPreviousName, bool* pbAdded, TItem* pFound)
{
    if (pbAdded != nullptr)
        *pbAdded = false;
    // The stored record is read where it is, under the lock that keeps it
    // there: a presence event would otherwise copy every field of it.
    Synchronization::CFrameworkLock lock;
    const TContact* pContact = m_kernel.GetContactStore().FindPtr(sUserName, uiType);
    if (pContact == nullptr)
        return;
    const TContact& contact = *pContact;
    CContactListModel& model = m_list.Model();
    const auto iType = static_cast<int32_t>(uiType);
    TItem* pItem = pFound;
    // A rename searches under the old name and gives that row the new one, so the existing row
    // lives on instead of a second one being added.
    if (!sPreviousName.empty() && sPreviousName != sUserName) {
        pItem = model.FindContact(sPreviousName, iType);
        model.SetUserName(pItem, sUserName);
    } else if (pItem == nullptr) {
        pItem = model.FindContact(sUserName, iType);
    }
    if (pItem == nullptr) {
        // Without any name part or company the display name takes the first name's place, so that
        // the row is not blank.
        const bool bNames = !contact.firstName.empty() || !contact.middleName.empty() || !contact.lastName.empty()
            || !contact.company.empty();
        CContactListModel::TContactInfo info {sUserName, iType, sUserName, bNames ? contact.firstName : contact.displayName,
            bNames ? contact.middleName : "", bNames ? contact.lastName : "", bNames ? contact.company : ""};
        pItem = model.AddContact(info);
        if (pbAdded != nullptr)
            *pbAdded = true;
    }
    // The lowest group bit places the row.
    for (int iBit = 0; iBit < 64; ++iBit) {
        if ((contact.groupMask >> iBit) & 1U) {
            model.MoveToGroup(pItem, iBit);
            break;
        }
    }
    // The echo test user skips the stored names, speed dial, marks and numbers and appears under
    // the plain user name; status and reach flags are still set below.
    const bool bEcho = EqualsIgnoringAsciiCase(sUserName, GetEchoTestUserName());
    if (!bEcho) {
        model.SetItemType(pItem, iType);
        const bool bNames = !contact.firstName.empty() || !contact.middleName.empty() || !contact.lastName.empty()
            || !contact.company.empty();
        // Middle and last name need no test here: when bNames is false they are empty anyway. The
        // company is passed on for phone contacts only.
        model.SetInfoText(pItem, bNames ? contact.firstName : contact.displayName, contact.middleName,
            contact.lastName, uiType == TContact::kPhone ? contact.company : "");
        model.SetRightText(pItem, m_pPaneHost != nullptr ? m_pPaneHost->GetSpeedDialNumber(sUserName, uiType) : "");
        model.SetSmsMark(pItem, contact.GetMobileNumber(nullptr, nullptr));
        model.SetPhoneMark(pItem, contact.GetFirstNonFaxNumber(nullptr, nullptr));
        for (int i = 0; i < CContactListModel::kNumbers; ++i) {
            // The row's numbers are two stored sets end to end: the first kNumberSlots come from
            // numbers, and index kNumberSlots itself reads slot 0 of phoneNrInfoNumbers.
            const bool bFirstSet = i < TContact::kNumberSlots;
            const auto uiSlot = static_cast<size_t>(bFirstSet ? i : i - TContact::kNumberSlots);
            model.SetNumber(pItem, i, bFirstSet ? contact.numbers[uiSlot] : contact.phoneNrInfoNumbers[uiSlot],
                bFirstSet ? contact.numberTypes[uiSlot] : contact.phoneNrInfoTypes[uiSlot]);
        }
    }
    std::string sDisplay;
    if (bEcho)
        sDisplay = sUserName;
    else
        FormatContactDescription(sDisplay, contact, "FMLC");
    if (pItem->pData->sDisplayName != sDisplay)
        model.SetDisplayName(pItem, sDisplay);
    // The changed record may have a new call target, so the dial text follows it, but only when
    // this row is the sole selection; with several selected, no single contact owns the dial
    // field.
    if (pItem->bSelected && m_pPaneHost != nullptr && model.GetSelectedCount() == 1) {
        std::string sDial;
        if (DialTextOf(pItem, sDial))
            m_pPaneHost->SetDialText(sDial, true);
    }
    model.SetStatus(pItem, contact.status);
    // The record keeps the three flags as reachFlag3 (chat), reachFlag1 (a
    // call on the user name) and reachFlag2.
    const bool bChat = contact.reachFlag3;
    model.SetContactFlags(pItem, contact.reachFlag3, contact.reachFlag1, contact.reachFlag2);
    model.SetNoteMark(pItem, contact.forwardingActive);
    model.SetChatMark(pItem, bChat);
    RequestSort();
}

// The search comes first so that a status event for a contact without a row does not add one. The
// row found is passed on, which saves a second search.
void CChildDlgContacts::RefreshContactStatus(const std::string& sUserName, uint32_t uiType)
{
    TItem* pItem = m_list.Model().FindContact(sUserName, static_cast<int32_t>(uiType));
    if (pItem != nullptr)
        UpdateContactRow(sUserName, uiType, "", nullptr, pItem);
}

void CChildDlgContacts::RemoveContact(const std::string& sUserName, uint32_t uiKind)
{
    m_list.RemoveItem(m_list.Model().FindContact(sUserName, static_cast<int32_t>(uiKind)));
}

// The setting holds the numbers with a semicolon on both sides, as in ";3;13;". Searching for the
// number with both semicolons keeps group 3 from matching inside 13.
bool CChildDlgContacts::IsOpenInSettings(int32_t iGroupId) const
{
    Synchronization::CFrameworkLock lock;
    return GetSettingsZeriDarevo().GetExpandedGroups().find(";" + std::to_string(iGroupId) + ";") != std::string::npos;
}

void CChildDlgContacts::UpdateGroup(int32_t iGroupId, bool* pbAdded)
{
    if (pbAdded != nullptr)
        *pbAdded = false;
    TContactGroup group;
    if (!m_kernel.GetContactGroupStore().Find(iGroupId, group))
        return;
    CContactListModel& model = m_list.Model();
    TItem* pHeader = model.FindGroup(iGroupId);
    if (pHeader == nullptr) {
        // The saved open state is applied only when the header is created. A later refresh leaves
        // the group open or closed as the user has it.
        pHeader = model.AddGroup({group.parentNumber, iGroupId, group.name, IsOpenInSettings(iGroupId)});
        if (pbAdded != nullptr)
            *pbAdded = pHeader != nullptr;
    }
    // Parent and name are set on every update, since either may have changed in the store. A group
    // header carries its name both as user name and as display name.
    model.MoveToGroup(pHeader, group.parentNumber);
    model.SetUserName(pHeader, group.name);
    model.SetDisplayName(pHeader, group.name);
    RequestSort();
}

void CChildDlgContacts::RemoveGroup(int32_t iNumber)
{
    m_list.RemoveItem(m_list.Model().FindGroup(iNumber));
}

void CChildDlgContacts::RemoveAllContacts()
{
    m_list.RemoveAll();
}

// The flag is cleared before sorting, so a message still in the queue finds nothing left to do.
// Only method 1 gives the list 1; every other method, or no host, gives 0.
void CChildDlgContacts::SortContacts()
{
    m_bSortPending = false;
    m_list.Sort(m_pPaneHost != nullptr && m_pPaneHost->GetSortMethod() == 1 ? 1 : 0);
}

// In a burst of 1000 refreshes the first posts the message and the other 999 return at once, so
// the list is sorted once when the queue is served. If posting fails, the sort runs immediately,
// because no message will come to do it.
void CChildDlgContacts::RequestSort()
{
    if (m_bSortPending)
        return;
    m_bSortPending = PostMessage(kSortPending);
    if (!m_bSortPending)
        SortContacts();
}

// A direct SortContacts call may have done the work since the message was posted; the flag then is
// false and a second sort is spared.
LRESULT CChildDlgContacts::OnSortPending(WPARAM, LPARAM)
{
    if (m_bSortPending)
        SortContacts();
    return 0;
}

void CChildDlgContacts::SetLoggedOnMode(bool bLoggedOn)
{
    m_list.ShowSearchBox(bLoggedOn);
}

// ---- the list's notifications ----

bool CChildDlgContacts::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The list's own notice arrives with lParam 0 and its data in the payload. The cast checks the
    // payload's type, and anything else falls through to the base class.
    if (lParam == 0 && wParam == kListId) {
        if (const auto* pNotify = dynamic_cast<const CContactListModel::TNotify*>(GetPayload().get())) {
            OnItemChanged(*pNotify);
            *pResult = 0;
            return true;
        }
    }
    // Ordinary control notices bring an NMHDR, so lParam is tested before it is read through.
    if (lParam != 0 && wParam == kListId && reinterpret_cast<const NMHDR*>(lParam)->code == NM_DBLCLK) {
        OnDoubleClick();
        *pResult = 0;
        return true;
    }
    return CSkinDialog::OnNotify(wParam, lParam, pResult);
}

// The echo name is tried first and needs no stored contact. Otherwise false means that the row's
// contact is not in the store, while true may still come with an empty text if the contact has no
// call target.
bool CChildDlgContacts::DialTextOf(const TItem* pItem, std::string& sText)
{
    const std::string sUserName = CContactListModel::GetUserName(pItem);
    if (sText = EchoDialText(sUserName); !sText.empty())
        return true;
    TContact contact;
    if (!FindContact(sUserName, static_cast<uint32_t>(CContactListModel::GetItemType(pItem)), contact))
        return false;
    bool bIsUserName = false;
    contact.GetCallTarget(sText, bIsUserName);
    return true;
}

// Handles two independent changes in one notice: opening or closing, and selecting or deselecting.
// A pair of equal flags means that this side did not change.
void CChildDlgContacts::OnItemChanged(const CContactListModel::TNotify& notify)
{
    const TItem* pItem = notify.pItem;
    CContactListModel& model = m_list.Model();
    // The notice may come after the row went.
    if (pItem == nullptr || !model.ContainsItem(pItem))
        return;
    const std::string sOpen = model.GetOpenGroupsText();
    // Exactly one flag set is a real opening or closing, and the whole list of open groups is
    // saved again. This comes before the host test, so the setting is kept even without a host.
    if (notify.bGroup && notify.bClosed != notify.bOpened) {
        Synchronization::CFrameworkLock lock;
        GetSettingsZeriDarevo().SetExpandedGroups(sOpen);
    }
    const int32_t iGroupId = CContactListModel::GetGroupId(pItem);
    // The same search as in IsOpenInSettings, but on the list's present state: group 5 with ";5;"
    // in the text gives "5 OPENED".
    const bool bGroupOpen = sOpen.find(";" + std::to_string(iGroupId) + ";") != std::string::npos;
    const std::string sGroupText = std::to_string(iGroupId) + (bGroupOpen ? " OPENED" : " CLOSED");
    if (m_pPaneHost == nullptr)
        return;
    // With the selection unchanged, only a group has something to report: its new open or closed
    // state.
    if (notify.bSelected == notify.bDeselected) {
        if (notify.bGroup)
            m_pPaneHost->NotifyGroup(sGroupText);
    } else if (notify.bGroup) {
        // A group has nothing to dial, so the field is emptied without an announcement; when
        // selected, the group's own text is announced instead.
        m_pPaneHost->SetDialText("", false);
        if (notify.bSelected)
            m_pPaneHost->NotifyGroup(sGroupText);
    } else {
        std::string sDial;
        // Without a stored contact the dial field keeps its text, and the picture request below is
        // skipped as well.
        if (!DialTextOf(pItem, sDial))
            return;
        // The second argument limits the announcement to a selection; a deselection sets the field
        // silently.
        m_pPaneHost->SetDialText(sDial, notify.bSelected);
        if (TContact contact; FindContact(CContactListModel::GetUserName(pItem),
                static_cast<uint32_t>(CContactListModel::GetItemType(pItem)), contact))
            m_pPaneHost->ShowInVisibleProfile(contact);
    }
    // The picture is asked for when a contact row of type 1 is opened, not when it is merely
    // selected.
    if (!notify.bGroup && notify.bOpened && !notify.bClosed && CContactListModel::GetItemType(pItem) == 1)
        m_pPaneHost->RequestDisplayPicture(CContactListModel::GetUserName(pItem));
}

namespace {

// Forwards each call to the pane and owns nothing. The holder of the returned pointer can
// therefore destroy the view without destroying the pane, which is an IContactsView itself.
class CPaneView : public IContactsView
{
public:
    explicit CPaneView(CChildDlgContacts& pane)
        : m_pane(pane)
    {
    }
    bool RefreshContact(const std::string& sUserName, uint32_t uiKind, const std::string& sPreviousName) override
    {
        return m_pane.RefreshContact(sUserName, uiKind, sPreviousName);
    }
    void RemoveContact(const std::string& sUserName, uint32_t uiKind) override { m_pane.RemoveContact(sUserName, uiKind); }
    void RefreshGroup(int32_t iNumber) override { m_pane.RefreshGroup(iNumber); }
    void RemoveGroup(int32_t iNumber) override { m_pane.RemoveGroup(iNumber); }
    void Clear() override { m_pane.Clear(); }
    void SetLoggedOnMode(bool bLoggedOn) override { m_pane.SetLoggedOnMode(bLoggedOn); }

private:
    // A plain reference, so the pane has to outlive the view.
    CChildDlgContacts& m_pane;
};

} // namespace

std::unique_ptr<IContactsView> MakeContactsViewOf(CChildDlgContacts& pane)
{
    return std::make_unique<CPaneView>(pane);
}

} // namespace Zeq::Ng
