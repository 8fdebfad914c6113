#pragma once
// The contacts pane of the main window (template 164): a skinned child
// dialog holding the contact list (1407). It keeps the list's rows in step
// with the kernel's contact and group stores, remembers which groups are
// open in the account's "ExpandedGroups" setting, and turns the list's
// selection into the main window's dial text. The main window fills it
// through IContactsView as its kernel events arrive. GUI thread, under the
// framework lock.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/CommonControls.h"
#include "platform/ui/ImageList.h"
#include "countries/VoipCommonTypes.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/contacts/ContactListCtrl.h"
#include "ui/panes/ContactsView.h"
#include "ui/skin/SkinDialog.h"

namespace Zeq::Ng {

class CSpeedDialStore;
class IKernelUi;
class IMainWindow;
struct TContact;

// What the pane asks of the main window beyond the kernel.
class IContactsPaneHost
{
public:
    virtual ~IContactsPaneHost() = default;
    // The dial field shows the text and the window's controls follow it;
    // with bAnnounce the command service's clients hear of it.
    virtual void SetDialText(const std::string& sText, bool bAnnounce) = 0;
    // "%d OPENED" or "%d CLOSED" to the command service's clients.
    virtual void NotifyGroup(const std::string& sText) = 0;
    virtual void RequestDisplayPicture(const std::string& sUserName) = 0;
    // The contact's speed-dial number; empty for none.
    virtual std::string GetSpeedDialNumber(const std::string& sUserName, uint32_t uiKind) = 0;
    // The window's speed-dial numbers; null when it keeps none.
    virtual CSpeedDialStore* GetSpeedDialStore() = 0;
    // The user's own country, in which numbers are compared.
    virtual CVoipCommonTypes::ECountry GetHomeCountry() = 0;
    // 1 sorts by presence, anything else by name.
    virtual int GetSortMethod() const = 0;
    // Whether the web configuration asks for charge information.
    virtual bool WantsChargeInfo() = 0;
    // Asks what a call of the kind (1 a call, 4 phone-to-phone) to the
    // number costs; the answer comes to the window as the message with the
    // query id written here. False when it could not be asked.
    virtual bool RequestChargeInfo(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId, int32_t iKind,
        const std::string& sNumber) = 0;
    virtual void CancelRequest(uint16_t uiQueryId) = 0;
    // Another window of the program is in front: showing the pane leaves
    // the focus there.
    virtual bool IsOtherWindowInForeground() = 0;
    // A call of the kind (1 a user name, 2 a number, 3 a user name of the
    // third kind); bPhoneToPhone has the service call both sides. The new
    // call's id goes to *piCallId when given.
    virtual void StartCall(int32_t iKind, const std::string& sDestination, bool bPhoneToPhone, int32_t* piCallId) = 0;
    // The SMS pane with the recipient, shown.
    virtual void SetSmsRecipients(const std::string& sNumber, const std::string& sName) = 0;
    // The window's own keys (Enter calls, Escape ends the call, ...); true
    // when it took the key.
    virtual bool TranslateShortcutKey(Platform::MSG* pMsg) = 0;
    virtual void ShowWarning(const std::string& sText) = 0;
    // The open profile dialog follows the selection: it shows the contact
    // while it is visible, and nothing happens otherwise.
    virtual void ShowInVisibleProfile(const TContact& contact) = 0;
    // "Modify Contact...": the stored contact in the modify-contact dialog
    // (not while logged off: the window says so).
    virtual void ShowModifyContact(const std::string& sUserName, uint32_t uiKind) = 0;
    // A contact card as an SMS to the number.
    virtual void SendVcard(const std::string& sNumber, const CVoipSignalingMessageV2::IESmsVcardV1& card) = 0;
    // The popup's commands that open the window's dialogs: adding a contact
    // to the groups of the mask, the contact's profile, the user's message
    // history and sending contacts to the user.
    virtual void ShowAddContactDialog(uint64_t uiGroupMask) = 0;
    virtual void ShowContactProfile(const TContact& contact) = 0;
    virtual void ShowMessageHistory(const std::string& sUserName) = 0;
    virtual void SendContacts(const std::string& sUserName) = 0;
};

class CChildDlgContacts : public CSkinDialog, public IContactsView
{
public:
    static constexpr Platform::UINT kTemplateId = 164;
    // The kernel's answer to a charge request.
    static constexpr Platform::UINT kChargeAnswer = Platform::WM_APP + 25;
    // The sort a burst of refreshes asked for, once.
    static constexpr Platform::UINT kSortPending = Platform::WM_APP + 40;
    static constexpr Platform::UINT kListId = 1407;
    // The kernel's answer to an added group.
    static constexpr Platform::UINT kGroupAnswer = Platform::WM_APP + 6;
    // The popup's commands (ContactMenu.h has them all).
    static constexpr Platform::UINT kCallContactCommand = 32780;
    static constexpr Platform::UINT kSetSpeedDialCommand = 32962;
    static constexpr Platform::UINT kRemoveMostUsedCommand = 33174;
    static constexpr Platform::UINT kClearMostUsedCommand = 33168;
    static constexpr Platform::UINT kModifyContactCommand = 32779;
    static constexpr Platform::UINT kSendVcardCommand = 33183;
    // The messages the list sends the pane: SMS mark, chat mark, number,
    // call image, contact edit, group rename, contact drop, group drop.
    static constexpr Platform::UINT kListMessages[CContactListCtrl::kOwnerMessageCount] = {Platform::WM_APP,
        Platform::WM_APP + 1, Platform::WM_APP + 2, Platform::WM_APP + 3, Platform::WM_APP + 4, Platform::WM_APP + 7,
        Platform::WM_APP + 5, Platform::WM_APP + 8};

    // pPaneHost may be null: no dial field, speed dial or pictures then.
    CChildDlgContacts(IKernelUi& kernel, IContactsPaneHost* pPaneHost, Platform::CWnd* pParent);
    ~CChildDlgContacts() override;

    CContactListCtrl& GetList() { return m_list; }
    // Where a click on a row's chat mark opens the chat window; none
    // leaves the mark without effect.
    void SetMainWindow(IMainWindow* pMainWindow) { m_pMainWindow = pMainWindow; }
    // The row's tip goes when the program loses the active state.
    void HideHoverWindows() { m_tooltip.Pop(); }
    // What the tooltip shows for the row under the pointer now.
    const std::string& GetTooltipText() const { return m_sTooltip; }
    const std::string& GetChargeText() const { return m_sCharge; }

    bool PreTranslateMessage(Platform::MSG* pMsg) override;

    // Adds or refreshes the contact's row; sPreviousName renames the row
    // filed under it. *pbAdded tells whether a row was added.
    void UpdateContact(const std::string& sUserName, uint32_t uiType, const std::string& sPreviousName, bool* pbAdded);
    // Only a contact that has a row.
    void RefreshContactStatus(const std::string& sUserName, uint32_t uiType);
    void UpdateGroup(int32_t iGroupId, bool* pbAdded);
    void RemoveAllContacts();
    void SortContacts();
    // Calls the contact the way its kind and reach ask for; an account
    // contact with nothing to dial gets a warning.
    void CallContact(const TContact& contact, int32_t* piCallId, bool bPhoneToPhone);
    // The stored contact of the first selected row; false when no row is
    // selected or it names no contact.
    bool GetSelectedContact(TContact& contact);
    // Adds or refreshes the most-used row of a destination that the
    // kernel's most-used store holds (type 0 a number, else a contact kind);
    // *pbAdded tells whether a row was added.
    void AddToMostUsed(const std::string& sDestination, uint32_t uiType, bool* pbAdded);
    // The most-used header and at most uiLimit rows under it, or none.
    void ShowMostUsed(bool bShow, uint32_t uiLimit);
    // "Add Contact...": the add-contact dialog for the selected group.
    void OnAddContact();
    // The Delete key: the selected group or contacts, after asking.
    void DeleteSelected();
    // The name a new group under the parent gets: "New group", or with a
    // count when a sibling has that name.
    std::string MakeNewGroupName(int32_t iParent);

    // IContactsView, as the main window's kernel events call it.
    bool RefreshContact(const std::string& sUserName, uint32_t uiKind, const std::string& sPreviousName) override;
    void RemoveContact(const std::string& sUserName, uint32_t uiKind) override;
    void RefreshGroup(int32_t iNumber) override { UpdateGroup(iNumber, nullptr); }
    void RemoveGroup(int32_t iNumber) override;
    void Clear() override { RemoveAllContacts(); }
    void SetLoggedOnMode(bool bLoggedOn) override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    bool OnNotify(Platform::WPARAM wParam, Platform::LPARAM lParam, Platform::LRESULT* pResult) override;
    void OnOK() override { }
    void OnCancel() override { }
    void OnClose() { }
    void OnDestroy();
    Platform::LRESULT OnChargeAnswer(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnSortPending(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnShowWindow(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnChatMark(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnSmsMark(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnNumberClicked(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnGlobeClicked(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnContextMenu(Platform::WPARAM wParam, Platform::LPARAM lParam);
    // The contact popup's commands (ChildDlgContactsMenu.cpp).
    void OnCallContactCommand();
    void OnComputerToComputer();
    void OnCallVoipIn();
    void OnCallNumber(Platform::UINT uiId);
    void OnSendSms();
    void OnChat();
    void OnSendEmail();
    void OnVisitWebpage();
    void OnRenameContact();
    void OnDeleteContact();
    void OnShowProfile();
    void OnMessageHistory();
    void OnSendContacts();
    // Groups, in-place edits and drops (ChildDlgContactsGroups.cpp).
    void OnCreateGroup();
    void OnRenameGroup();
    void OnDeleteGroup();
    Platform::LRESULT OnGroupAnswer(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnContactEdited(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnGroupRenamed(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnContactDropped(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnGroupDropped(Platform::WPARAM wParam, Platform::LPARAM lParam);
    // Asks for the selected contact's speed-dial number and binds it.
    void OnSetSpeedDial();
    void OnRemoveFromMostUsed();
    void OnClearMostUsed();
    // The contact dialogs (ChildDlgContactsDialogs.cpp).
    void OnModifyContact();
    void OnSendAsVcard();
    DECLARE_MESSAGE_MAP()

private:
    bool FindContact(const std::string& sUserName, uint32_t uiType, TContact& contact);
    // UpdateContact for a row already found (nullptr: look it up).
    void UpdateContactRow(const std::string& sUserName, uint32_t uiType, const std::string& sPreviousName,
        bool* pbAdded, CContactListModel::TItem* pFound);
    // The first selected row when it is a contact or most-used row (the
    // rows contact commands take), and its stored contact; false otherwise.
    bool SelectedContactRow(const CContactListModel::TItem*& pItem, TContact& contact);
    const CContactListModel::TItem* SelectedContactItem();
    // The selected group header's number, or that of the header holding
    // the selected row; -1 for none.
    int32_t SelectedGroupNumber();
    void OnItemChanged(const CContactListModel::TNotify& notify);
    void OnDoubleClick();
    // The dial text of a contact row: the echo user's in capitals, else the
    // contact's call target.
    bool DialTextOf(const CContactListModel::TItem* pItem, std::string& sText);
    // The echo user's name in capitals; empty for anyone else.
    static std::string EchoDialText(const std::string& sUserName);
    bool IsOpenInSettings(int32_t iGroupId) const;
    // Refreshes sort once their burst is over: a log-on brings thousands.
    void RequestSort();
    // The row, marks and numbers under the pointer; a change shows a new
    // tooltip and may ask what a call to the number costs.
    void UpdateHover(Platform::POINT point);
    void UpdateChargeRequest(const std::string& sNumber, int32_t iKind);
    void ShowTooltip();

    struct THover
    {
        const CContactListModel::TItem* pItem = nullptr;
        bool bOverSms = false;
        bool bOverChat = false;
        std::string sNumber;
        std::string sGlobeNumber;
        bool operator==(const THover&) const = default;
    };

    IKernelUi& m_kernel;
    IContactsPaneHost* m_pPaneHost;
    IMainWindow* m_pMainWindow = nullptr;
    CContactListCtrl m_list;
    Platform::CImageList m_images;
    Platform::CToolTipCtrl m_tooltip;
    THover m_hover;
    std::string m_sTooltip;
    std::string m_sCharge;
    std::string m_sChargeNumber;
    int32_t m_iChargeKind = 0;
    uint16_t m_uiChargeQuery = 0;
    bool m_bSortPending = false;
    // The numbers the last number-only popup showed, by position.
    std::array<std::string, CContactListModel::kNumbers> m_popupNumbers;
    uint16_t m_uiGroupQuery = 0;
};

// What the main window's contact events fill: the pane, which the window
// keeps among its panes.
std::unique_ptr<IContactsView> MakeContactsViewOf(CChildDlgContacts& pane);

} // namespace Zeq::Ng
