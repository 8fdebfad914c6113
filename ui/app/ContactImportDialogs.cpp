#include "ui/app/ContactImportDialogs.h"

#include <map>

#include "client/kernel/Kernel.h"
#include "client/kernel/web/WebConfig.h"
#include "framework/core/ZeqBase.h"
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

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// The imports that send addresses without asking (hidden tell-a-friend,
// automatic Messenger import, hidden card search) run only when the user
// has switched this on.
constexpr const char* kSection = "Contacts";
constexpr const char* kHiddenImports = "ImportWithoutAsking";

class CContactImportDialogs final : public IContactImports, public IImportDialogOwner, public IContactsImport
{
public:
    explicit CContactImportDialogs(CZeriDarevoDlg& window)
        : m_window(window)
        , m_outlook(MakeEdsAddressBookSource())
        , m_pSkypeTransport(MakeNullSkypeTransport())
        , m_skype(*m_pSkypeTransport)
    {
        SetContactsImport(this);
    }
    ~CContactImportDialogs() override
    {
        SetContactsImport(nullptr);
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
        const CImportContactsDlg* pDialog = Find(eSource);
        return pDialog != nullptr && pDialog->GetSafeHwnd() != kNoWindow && pDialog->IsWindowVisible()
            && (pDialog->GetRun().GetPages().bList || pDialog->GetRun().GetPages().bMessage);
    }
    bool IsDialogWindowVisible(EImportSource eSource) override
    {
        const CImportContactsDlg* pDialog = Find(eSource);
        return pDialog != nullptr && pDialog->GetSafeHwnd() != kNoWindow && pDialog->IsWindowVisible();
    }
    // Busy: its list shows, or the window is hidden.
    bool IsDialogBusy(EImportSource eSource) override
    {
        const CImportContactsDlg* pDialog = Find(eSource);
        return pDialog != nullptr && pDialog->GetSafeHwnd() != kNoWindow
            && (pDialog->GetRun().GetPages().bList || !pDialog->IsWindowVisible());
    }
    void StartImport(EImportSource eSource, EImportContactsMode eMode, HWND hOwner) override
    {
        m_hOwner = hOwner;
        Dialog(eSource).StartImport(eMode);
    }
    void ShowDialog(EImportSource eSource) override { Dialog(eSource).ShowDialog(); }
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
        CImportContactsDlg& dialog = Dialog(kInvitationKey);
        dialog.GetRun().SetInviteAddress(sInvitationAddress);
        dialog.StartImport(EImportContactsMode(iMode));
    }

    // IImportDialogOwner.
    void CloseContactProfile() override { m_window.CloseContactProfileDialog(); }
    void ShowContactProfile(const TContact& contact) override { m_window.ShowContactProfile(contact, false); }
    void StartSkypeImporter() override { m_skype.Start(m_hOwner, kSkypeImportMsg); }
    void CancelSkypeImporter() override { m_skype.Cancel(); }
    void StartOutlookImporter(HWND hProgressPage) override { m_outlook.Start(m_hOwner, kOutlookImportMsg, hProgressPage); }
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
    TImportOwner GetImportOwner() override
    {
        const TContact& own = m_window.GetOwnContact();
        std::string sName = own.FormatName("FMLC");
        return {own.userName, sName.empty() ? own.displayName : sName, own.email};
    }

private:
    // The tell-a-friend invitation from the search is a purpose of its own.
    static constexpr auto kInvitationKey = EImportSource(100);

    struct TDialog
    {
        TDialog(CZeriDarevoDlg& window, IImportDialogOwner& owner)
            : host(GetKernel(), kNoWindow)
            , dialog(host, owner, &window)
        {
        }
        CKernelImportHost host;
        CImportContactsDlg dialog;
    };

    const CImportContactsDlg* Find(EImportSource eSource) const
    {
        const auto it = m_dialogs.find(eSource);
        return it != m_dialogs.end() ? &it->second->dialog : nullptr;
    }
    CImportContactsDlg& Dialog(EImportSource eSource)
    {
        std::unique_ptr<TDialog>& pDialog = m_dialogs[eSource];
        if (!pDialog) {
            pDialog = std::make_unique<TDialog>(m_window, *this);
            pDialog->host.SetWindow(pDialog->dialog.EnsureWindow());
        }
        pDialog->dialog.GetRun().SetHiddenModesAllowed(AppRegGetInt(kSection, kHiddenImports, 0) == 1);
        return pDialog->dialog;
    }

    CZeriDarevoDlg& m_window;
    HWND m_hOwner = kNoWindow;
    CMsnContactsReader m_msn;
    COutlookContactsImporter m_outlook;
    std::unique_ptr<ISkypeTransport> m_pSkypeTransport;
    CSkypeContactsImporter m_skype;
    std::map<EImportSource, std::unique_ptr<TDialog>> m_dialogs;
};

} // namespace

std::unique_ptr<IContactImports> MakeContactImportDialogs(CZeriDarevoDlg& window)
{
    return std::make_unique<CContactImportDialogs>(window);
}

} // namespace Zeq::Ng
