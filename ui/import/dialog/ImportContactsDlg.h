#pragma once
// The contacts import dialog (template 782): one of its three pages above
// the separator, then "< Back", "Next >" and Cancel. What shows and what
// each act does is the toolkit-free CImportRun's; the dialog is its host:
// the kernel's requests go to the kernel half handed in, whose answers
// (searches WM_APP+0, adds +1, mails +2) come back to this window, as do
// the run's timers and the add-contact dialog's answers (+3), and after
// each the pages show the run anew. Add and
// mail runs wait in the modal busy dialog; a close the run asks for
// during that wait is posted once the wait is over. The owner keeps one
// per purpose for its own lifetime and starts it again for every run; the
// window is hidden, not destroyed, when a run ends. UI thread.
#include <string>

#include "ui/controls/CaptionDialog.h"
#include "ui/controls/Separator.h"
#include "ui/dialogs/BusyDlg.h"
#include "ui/import/ImportRun.h"
#include "ui/import/dialog/ImportPages.h"

namespace Zeq::Ng {

// What the dialog asks of its owner (the main window).
class IImportDialogOwner
{
public:
    virtual ~IImportDialogOwner() = default;
    virtual void CloseContactProfile() = 0;
    virtual void ShowContactProfile(const TContact& contact) = 0;
    // The second and third sources' readers, started by "Next >" on the
    // information page; the third reports its progress to hProgressPage.
    virtual void StartSkypeImporter() = 0;
    virtual void CancelSkypeImporter() = 0;
    virtual void StartOutlookImporter(Platform::HWND hProgressPage) = 0;
    // The web configuration's invitation text; false when it has none.
    virtual bool GetTellAFriendText(std::string& sText) = 0;
    // The main window and its pane to the front.
    virtual void BringToFront() = 0;
    virtual void OnContactAdded() = 0;
    // "Add (mobile) Contact": the add-contact dialog for a number.
    virtual void ShowAddPhoneContact() = 0;
    // The add-contact dialog's answer that came to the picker (query id in
    // the high word of wParam, 0 = answered in the low word), for the
    // user to see; pAnswer null without one.
    virtual void ShowAddContactResult(Platform::WPARAM wParam, const CVoipSignalingMessageV2* pAnswer) = 0;
    // Who is signed in now.
    virtual TImportOwner GetImportOwner() = 0;
};

class CImportContactsDlg : public CCaptionDialog, private IImportRunHost, private IImportPageEvents
{
public:
    static constexpr Platform::UINT IDD = 782;
    static constexpr Platform::UINT kNextId = 1047;
    static constexpr Platform::UINT kBackId = 1099;
    static constexpr Platform::UINT kSeparatorId = 1572;
    // The add-contact dialog's answers while this is the SMS picker: a
    // contact added while the picker shows joins its list.
    static constexpr Platform::UINT kAddedContactMsg = Platform::WM_APP + 3;
    static constexpr Platform::UINT kMessagesSentMsg = Platform::WM_APP + 5;

    // kernel: the kernel half of the host (requests, their answers to this
    // window once it exists, picks, the list separator).
    CImportContactsDlg(IImportKernel& kernel, IImportDialogOwner& owner, Platform::CWnd* pParent);
    ~CImportContactsDlg() override;

    // The window (hidden) when it does not exist yet; its handle.
    Platform::HWND EnsureWindow();
    // Prepares a run in the mode; shows the dialog as the mode wants.
    void StartImport(EImportContactsMode eMode);
    // Shows the dialog on its owner.
    void ShowDialog();
    // After its reader failed: in front, ready to try again.
    void ShowFailedRead();
    void HideDialog();
    void Retranslate();
    // The run, for the owners' hand-overs (records, addresses, targets);
    // ShowRun after them.
    CImportRun& GetRun() { return m_run; }
    const CImportRun& GetRun() const { return m_run; }
    void ShowRun();

    CImportContactsInfoDlg& GetInfoPage() { return m_info; }
    CImportContactsListDlg& GetListPage() { return m_list; }
    CImportContactsMessageDlg& GetMessagePage() { return m_message; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
    void OnNext();
    void OnBack();
    void OnTimer(Platform::UINT_PTR uiId);
    Platform::LRESULT OnSearchResult(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnAddContactResult(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnMailResult(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnAddedContact(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnMessagesSent(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void TakeAnswer(Platform::UINT uiMsg, Platform::WPARAM wParam);

    // IImportRunHost: the kernel half forwards, the rest is the dialog's.
    void PostClose() override;
    void CloseContactProfile() override { m_owner.CloseContactProfile(); }
    void ShowContactProfile(const TContact& contact) override { m_owner.ShowContactProfile(contact); }
    bool IsRequestPending(uint16_t uiQueryId) override { return m_kernel.IsRequestPending(uiQueryId); }
    void CancelRequest(uint16_t uiQueryId) override { m_kernel.CancelRequest(uiQueryId); }
    void CancelSkypeImporter() override { m_owner.CancelSkypeImporter(); }
    bool GetTellAFriendText(std::string& sText) override { return m_owner.GetTellAFriendText(sText); }
    bool IsLoggedOn() override { return m_kernel.IsLoggedOn(); }
    bool SearchUsers(uint16_t& uiQueryId, const CVoipSignalingMessageV2::IESearchInfoV2& search) override
    {
        return m_kernel.SearchUsers(uiQueryId, search);
    }
    bool SearchUsersV3(uint16_t& uiQueryId, const CVoipSignalingMessageV2::IESearchInfoV3& search) override
    {
        return m_kernel.SearchUsersV3(uiQueryId, search);
    }
    bool AddContact(uint16_t& uiQueryId, const TContact& contact) override
    {
        return m_kernel.AddContact(uiQueryId, contact);
    }
    void SendMailRequest(const TMailRequest& request) override { m_kernel.SendMailRequest(request); }
    void CancelMailRequest() override { m_kernel.CancelMailRequest(); }
    bool IsContact(const std::string& sUserName, uint32_t uiKind) override
    {
        return m_kernel.IsContact(sUserName, uiKind);
    }
    std::vector<TContact> GetContacts() override { return m_kernel.GetContacts(); }
    void SetTimer(EImportContactsTimer eTimer, uint32_t uiMs) override;
    void KillTimer(EImportContactsTimer eTimer) override;
    void ShowBusy(const std::string& sText) override;
    void EndBusy() override;
    void ShowMessage(const std::string& sText) override;
    void BringToFront() override { m_owner.BringToFront(); }
    void OnContactAdded() override { m_owner.OnContactAdded(); }
    void SendPicks(Platform::HWND hWnd, Platform::UINT uiMsg, const std::string& sText) override
    {
        m_kernel.SendPicks(hWnd, uiMsg, sText);
    }
    std::string GetListSeparator() override { return m_kernel.GetListSeparator(); }

    // IImportPageEvents.
    void OnReaderProgress(Platform::WPARAM wParam, Platform::LPARAM lParam) override;
    void OnBoxToggled(int iRow, bool bTicked) override;
    void OnRowClick(int iRow, int iX) override;
    void OnSelectAll(bool bTick) override;
    void OnPause() override;
    void OnAddPhoneContact() override { m_owner.ShowAddPhoneContact(); }
    void OnMessageEdited(const std::string& sText) override;
    bool OnMessageReturn(int iCaret, int& iNewCaret) override;
    void OnSendToggled(bool bSend) override;

    IImportKernel& m_kernel;
    IImportDialogOwner& m_owner;
    CImportRun m_run;
    CImportContactsInfoDlg m_info;
    CImportContactsListDlg m_list;
    CImportContactsMessageDlg m_message;
    CSeparator m_separator;
    CBusyDlg m_busy;
    // The busy dialog's run while it shows; 0 when none does.
    uint32_t m_uiBusyRun = 0;
    bool m_bCloseAfterBusy = false;
};

} // namespace Zeq::Ng
