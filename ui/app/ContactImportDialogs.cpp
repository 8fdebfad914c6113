/*
 * Connects the main window with the import dialogs and the readers that fill them.
 * CContactImportDialogs keeps one dialog per purpose in a map, made on first use and then reused;
 * the readers get a window and a message to report to, and the records come back through
 * TakeContacts into the dialog's run. The same object takes contact lists received from others and
 * serves the search's invitations. CNumberPicker uses the dialog to choose a number. Both derive
 * from CWindowImportOwner, through which a dialog reaches the main window.
 */
#include "ui/app/ContactImportDialogs.h"

#include <map>

#include "client/kernel/Kernel.h"
#include "client/kernel/web/WebConfig.h"
#include "client/stores/ContactMessage.h"
#include "client/stores/ContactStore.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/ZeqBase.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/MainWindowSearch.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/contacts/SearchKernel.h"
#include "ui/import/EdsAddressBookSource.h"
#include "ui/import/ImportKernelHost.h"
#include "ui/import/ImportRecords.h"
#include "ui/import/MsnContactsReader.h"
#include "ui/import/OutlookContactsImporter.h"
#include "ui/import/SkypeContactsImporter.h"
#include "ui/import/dialog/ImportContactsDlg.h"
#include "util/Registry.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// The imports that send addresses without asking (hidden tell-a-friend,
// automatic Messenger import, hidden card search) run only when the user
// has switched this on.
constexpr const char* kSection = "Contacts";
constexpr const char* kHiddenImports = "ImportWithoutAsking";

// What every import dialog of the window asks of the window.
class CWindowImportOwner : public IImportDialogOwner
{
public:
    explicit CWindowImportOwner(CZeriDarevoDlg& window)
        : m_window(window)
    {
    }

    void CloseContactProfile() override { m_window.CloseContactProfileDialog(); }
    void ShowContactProfile(const TContact& contact) override { m_window.ShowContactProfile(contact, false); }
    // Only the window's own imports have readers.
    void StartSkypeImporter() override {}
    void CancelSkypeImporter() override {}
    void StartOutlookImporter(HWND) override {}
    // Without a web configuration there is no text and the result is false.
    bool GetTellAFriendText(std::string& sText) override
    {
        const CWebConfig* pConfig = GetWebConfig();
        return pConfig != nullptr && pConfig->GetTellAFriendText(sText);
    }
    void BringToFront() override { m_window.BringToFront(); }
    // The panes read the contact store when they draw; nothing to tell.
    void OnContactAdded() override {}
    void ShowAddPhoneContact() override
    {
        m_window.ShowAddContactDialog({}, {}, 0, IAddContactOwner::EContext::SmsContactsList);
    }
    void ShowAddContactResult(WPARAM wParam, const CVoipSignalingMessageV2* pAnswer) override
    {
        m_window.ShowAddContactOutcome(wParam, pAnswer);
    }
    TImportOwner GetImportOwner() override
    {
        const TContact& own = m_window.GetOwnContact();
        std::string sName = own.FormatName("FMLC");
        // The display name stands in when the formatted name is empty.
        return {own.userName, sName.empty() ? own.displayName : sName, own.email};
    }

protected:
    // One dialog and the kernel half of its host, its window made at once
    // so that the kernel's answers have an address.
    struct TDialog
    {
        // Dialog and host need each other: the dialog takes the host by reference, while the host
        // wants the dialog's window. So the host starts with kNoWindow and gets the real one once
        // the dialog has made it.
        TDialog(CZeriDarevoDlg& window, IImportDialogOwner& owner)
            : host(GetKernel(), kNoWindow)
            , dialog(host, owner, &window)
        {
            host.SetWindow(dialog.EnsureWindow());
        }
        // Has to stay above the dialog, which refers to it: members are built in this order and
        // destroyed in reverse.
        CKernelImportHost host;
        CImportContactsDlg dialog;
    };

    // Not owned; the window must outlive this object and its dialogs.
    CZeriDarevoDlg& m_window;
};

// The owner base is private, so the dialogs' callbacks are no part of what the window sees. The
// two StartImport overloads serve different interfaces: one picks the dialog by source, the other
// opens the invitation.
class CContactImportDialogs final : public IContactImports,
                                    public IContactsImport,
                                    public IReceivedContacts,
                                    private CWindowImportOwner
{
public:
    explicit CContactImportDialogs(CZeriDarevoDlg& window)
        : CWindowImportOwner(window)
        , m_outlook(MakeEdsAddressBookSource())
        , m_pSkypeTransport(MakeNullSkypeTransport())
        , m_skype(*m_pSkypeTransport)
    {
        // Registered last, when all members are ready to serve a call.
        SetContactsImport(this);
    }
    ~CContactImportDialogs() override
    {
        // Withdrawn first, so that no invitation arrives while the dialogs are going.
        SetContactsImport(nullptr);
        // The dialogs hold this object as their owner. Ending them here means that a callback
        // during their end still finds the readers and the rest of the object in place.
        m_dialogs.clear();
    }

    // IContactImports.
    void StartMsnReader(HWND hWnd) override { m_msn.Start(hWnd, kMsnImportMsg); }
    bool IsSkypeInstalled() override { return CSkypeContactsImporter::IsInstalledForCurrentUser(); }
    bool IsSkypeInstalledForOtherUser() override { return CSkypeContactsImporter::IsInstalledOnMachine(); }
    void RunSkypeStep() override { m_skype.HandleExpiredTimers(); }
    void GetOutlookError(std::string& sText, std::string& sCaption) override { m_outlook.GetStatus(sText, sCaption); }
    std::string GetOutlookText() override
    {
        std::string sText;
        std::string sCaption;
        m_outlook.GetStatus(sText, sCaption);
        return sText;
    }
    // Shown: the list or the message page shows.
    bool IsDialogShown(EImportSource eSource) override
    {
        // Find, not Dialog: a question about a dialog must not create it.
        const CImportContactsDlg* pDialog = Find(eSource);
        return pDialog != nullptr && pDialog->GetSafeHwnd() != kNoWindow && pDialog->IsWindowVisible()
            && (pDialog->GetRun().GetPages().bList || pDialog->GetRun().GetPages().bMessage);
    }
    // Weaker than IsDialogShown, as the page on display does not matter.
    bool IsDialogWindowVisible(EImportSource eSource) override
    {
        const CImportContactsDlg* pDialog = Find(eSource);
        return pDialog != nullptr && pDialog->GetSafeHwnd() != kNoWindow && pDialog->IsWindowVisible();
    }
    // Busy: its list shows, or the window is hidden.
    bool IsDialogBusy(EImportSource eSource) override
    {
        // A dialog that was never made is not busy, but one that has a window and is hidden is.
        const CImportContactsDlg* pDialog = Find(eSource);
        return pDialog != nullptr && pDialog->GetSafeHwnd() != kNoWindow
            && (pDialog->GetRun().GetPages().bList || !pDialog->IsWindowVisible());
    }
    void StartImport(EImportSource eSource, EImportContactsMode eMode, HWND hOwner) override
    {
        // Set before the start, because the dialog may start a reader during it and the Skype and
        // Outlook readers report to this window.
        m_hOwner = hOwner;
        Dialog(eSource).StartImport(eMode);
    }
    void ShowDialog(EImportSource eSource) override { Dialog(eSource).ShowDialog(); }
    // The dialog returned still belongs to the map; the caller must not delete it.
    CWnd* ShowFailedRead(EImportSource eSource) override
    {
        CImportContactsDlg& dialog = Dialog(eSource);
        dialog.ShowFailedRead();
        return &dialog;
    }
    // The payload's type decides how the records are added. A null payload or one of another type
    // adds nothing, but the dialog still shows its run.
    void TakeContacts(EImportSource eSource, TPayloadPtr pContacts, const std::string&) override
    {
        CImportContactsDlg& dialog = Dialog(eSource);
        if (const auto* pRecords = dynamic_cast<const TImportRecordsPayload*>(pContacts.get()))
            dialog.GetRun().AddImportedRecords(pRecords->records);
        else if (const auto* pSkype = dynamic_cast<const TSkypeImportRecords*>(pContacts.get()))
            dialog.GetRun().AddSkypeContacts(pSkype->records);
        dialog.ShowRun();
    }
    void SetTellAFriendUser(const std::string& sUserName) override
    {
        CImportContactsDlg& dialog = Dialog(EImportSource::TellAFriend);
        dialog.GetRun().SetTellAFriendAddress(sUserName);
        dialog.ShowRun();
    }

    // IContactsImport: the search and add-contact dialogs' invitation.
    void StartImport(int iMode, const std::string& sInvitationAddress) override
    {
        // Has a key of its own, so an invitation does not disturb the dialog kept for
        // EImportSource::TellAFriend.
        CImportContactsDlg& dialog = Dialog(kInvitationKey);
        dialog.GetRun().SetInviteAddress(sInvitationAddress);
        dialog.StartImport(EImportContactsMode(iMode));
    }

    // IReceivedContacts.
    bool CanTakeContactList() override { return !IsDialogWindowVisible(kReceivedKey); }
    // Starts a run for incoming contacts, adds the entries worth offering and shows the dialog if
    // any are left. CanTakeContactList is to be asked first, as the start here would replace a
    // list the user is looking at.
    void TakeContactList(const CVoipSignalingMessageV2& message, const std::string& sSender) override
    {
        // The whole entry is needed, since the host half knows which contacts exist already.
        TDialog& entry = Entry(kReceivedKey);
        CImportContactsDlg& dialog = entry.dialog;
        dialog.StartImport(EImportContactsMode::IncomingContacts);
        CImportRun& run = dialog.GetRun();
        const TContact& own = m_window.GetOwnContact();
        // A null pInfo stands for the message's single user info, a pointer for one element of its
        // list.
        const auto take = [&](const CVoipSignalingMessageV2::IEUserInfoV2* pInfo) {
            TContact contact;
            UserInfoToContact(message, contact, pInfo);
            // Leaves out entries without a name, the user's own account and contacts already
            // stored. The own account must match in name and kind: "ABC" and "abc" of the same
            // kind are one, but the same name with another kind is offered.
            if (contact.userName.empty() || (EqualsIgnoringAsciiCase(contact.userName, own.userName) && contact.kind == own.kind)
                || entry.host.IsContact(contact.userName, contact.kind))
                return;
            run.InsertContact(contact, true);
        };
        if (message.HasUserInfoV2)
            take(nullptr);
        // Not an alternative to the single info: a message with both has both read.
        if (message.HasUserInfoV2List)
            for (const CVoipSignalingMessageV2::IEUserInfoV2& info : message.UserInfoV2List)
                take(&info);
        run.SetIncomingSender(FindSender(sSender));
        // From the own account, a stored contact and a new one, the new one is left and the dialog
        // shows; from the first two alone nothing is left and it is hidden.
        if (run.GetContactCount() > 0)
            dialog.ShowDialog();
        else
            dialog.HideDialog();
    }

private:
    // The tell-a-friend invitation from the search and the received
    // contact lists are purposes of their own.
    static constexpr auto kInvitationKey = EImportSource(100);
    // Must differ from the invitation's key and from the sources the window uses, because all of
    // them share one map.
    static constexpr auto kReceivedKey = EImportSource(101);

    // IImportDialogOwner: the readers.
    void StartSkypeImporter() override { m_skype.Start(m_hOwner, kSkypeImportMsg); }
    void CancelSkypeImporter() override { m_skype.Cancel(); }
    void StartOutlookImporter(HWND hProgressPage) override { m_outlook.Start(m_hOwner, kOutlookImportMsg, hProgressPage); }

    // The stored contact of that name (any kind), else just the name.
    static TContact FindSender(const std::string& sSender)
    {
        TContact sender;
        // Covers the look-up in the store; the result is a contact of its own, so the lock can end
        // with the function.
        Synchronization::CFrameworkLock lock;
        uint32_t uiKind = TContact::kNone;
        if (!GetKernel().GetContactStore().Find(sSender, uiKind, sender)) {
            // Starts afresh, so nothing a failed look-up may have written is kept.
            sender = TContact();
            sender.userName = sSender;
        }
        return sender;
    }

    // Null for a purpose not used so far; adds nothing to the map.
    const CImportContactsDlg* Find(EImportSource eSource) const
    {
        const auto it = m_dialogs.find(eSource);
        return it != m_dialogs.end() ? &it->second->dialog : nullptr;
    }
    // Makes the dialog on first use: the map's operator puts in an empty pointer, which is then
    // filled. Later calls return the same dialog with whatever its run holds.
    TDialog& Entry(EImportSource eSource)
    {
        std::unique_ptr<TDialog>& pDialog = m_dialogs[eSource];
        // The cast is made here because the owner base is private and make_unique could not
        // convert to it from outside the class.
        if (!pDialog)
            pDialog = std::make_unique<TDialog>(m_window, static_cast<IImportDialogOwner&>(*this));
        // Read again at each use, so a changed setting takes effect without a restart. A missing
        // value counts as 0, and no value but 1 allows the hidden modes.
        pDialog->dialog.GetRun().SetHiddenModesAllowed(AppRegGetInt(kSection, kHiddenImports, 0) == 1);
        return *pDialog;
    }
    CImportContactsDlg& Dialog(EImportSource eSource) { return Entry(eSource).dialog; }

    // Shared by the Skype and Outlook readers and replaced by each import started for a source;
    // the invitation and the received lists leave it as it is.
    HWND m_hOwner = kNoWindow;
    CMsnContactsReader m_msn;
    COutlookContactsImporter m_outlook;
    // Declared before m_skype, which is built on the transport and must end before it.
    std::unique_ptr<ISkypeTransport> m_pSkypeTransport;
    CSkypeContactsImporter m_skype;
    std::map<EImportSource, std::unique_ptr<TDialog>> m_dialogs;
};

// Keeps one dialog for its whole life and one mode, set at construction. The reader callbacks stay
// the empty ones of the base, as choosing a number reads no outside source.
class CNumberPicker final : public INumberPicker, private CWindowImportOwner
{
public:
    CNumberPicker(CZeriDarevoDlg& window, EImportContactsMode eMode)
        : CWindowImportOwner(window)
        , m_eMode(eMode)
    {
    }

    // Makes the dialog on the first call and reuses it later. The run is started, given its target
    // and filled before the window shows, so the list is complete when it appears.
    void Show(HWND hTarget, UINT uiMsg) override
    {
        if (!m_pDialog)
            m_pDialog = std::make_unique<TDialog>(m_window, static_cast<IImportDialogOwner&>(*this));
        CImportContactsDlg& dialog = m_pDialog->dialog;
        dialog.StartImport(m_eMode);
        CImportRun& run = dialog.GetRun();
        if (m_eMode == EImportContactsMode::SmsContacts) {
            run.SetSmsTarget(hTarget, uiMsg);
            // A contact the user adds from here comes back to the list.
            m_window.GetCalls().GetSearch().SetAddContactResultTarget(
                dialog.GetSafeHwnd(), CImportContactsDlg::kAddedContactMsg);
            run.FillSmsNumbers({}, {}, true);
        } else {
            // Each mode other than SmsContacts ends up here and offers numbers for a direct call.
            run.SetDirectCallTarget(hTarget, uiMsg);
            run.FillDirectCallNumbers();
        }
        dialog.ShowDialog();
    }

private:
    EImportContactsMode m_eMode;
    std::unique_ptr<TDialog> m_pDialog;
};

} // namespace

// The caller owns the result and must let it go before the window, to which it holds a reference.
std::unique_ptr<IContactImports> MakeContactImportDialogs(CZeriDarevoDlg& window)
{
    return std::make_unique<CContactImportDialogs>(window);
}

// EImportContactsMode::SmsContacts gives a picker for SMS numbers, another mode one for direct
// calls. The dialog itself is not made until Show.
std::unique_ptr<INumberPicker> MakeNumberPicker(CZeriDarevoDlg& window, EImportContactsMode eMode)
{
    return std::make_unique<CNumberPicker>(window, eMode);
}

} // namespace Zeq::Ng
