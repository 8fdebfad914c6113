#pragma once
// The log-on dialog: log on with an existing account, or register a new
// one with the service and explain every refusal. One object per process;
// its window exists while RunModal runs. A new account is stored only once
// the service accepted it: while the request runs the kernel reads the
// candidate account instead of the stored one.
#include <mutex>
#include <string>

#include "client/kernel/AccountStore.h"
#include "client/kernel/Kernel.h"
#include "platform/ui/CommonControls.h"
#include "ui/controls/CaptionDialog.h"
#include "ui/controls/TabHost.h"
#include "ui/dialogs/BusyDlg.h"
#include "ui/app/base/RegistrationAnswer.h"
#include "ui/dialogs/LogonAnswers.h"
#include "ui/dialogs/LogonDlgV2Existing.h"
#include "ui/dialogs/LogonDlgV2New.h"
#include "ui/dialogs/LogonDlgV2Suggestions.h"

namespace Zeq::Ng {

class AccountStore;
class ILogonKernel;

class CLogonDlgV2 : public CCaptionDialog, public ITabHost
{
public:
    static constexpr Platform::UINT IDD = 722;
    static constexpr int kExistingPage = 0;
    static constexpr int kNewPage = 1;
    static constexpr int kSuggestionsPage = 2;
    static constexpr Platform::UINT kRegistrationMsg = Platform::WM_APP;
    static constexpr Platform::UINT kAbortMsg = Platform::WM_APP + 1;
    static constexpr Platform::UINT kNewsletterMsg = Platform::WM_APP + 2;
    // RunModal's answer while the dialog is open already.
    static constexpr int kAlreadyOpen = 5;
    static constexpr int kAbortReason = 9;

    // Over the process-wide account store and kernel.
    static CLogonDlgV2& GetInstance();
    CLogonDlgV2(AccountStore& account, ILogonKernel& kernel);
    ~CLogonDlgV2() override;

    // Shows a page now, or remembers it for the next opening.
    void ShowPage(int iPage);
    // IDOK or IDCANCEL; kAlreadyOpen at once while the dialog is open. The
    // framework lock is released meanwhile.
    Platform::INT_PTR RunModal(bool bTaskbar);

    Platform::CWnd* GetTabControl() override;

    // Registrations accepted by this dialog; once this run of the program
    // registered its accounts, here or elsewhere, no "New user" page is
    // offered.
    int GetRegisteredAccounts() const { return m_iRegisteredAccounts; }
    bool IsRegistrationLimitReached() const
    {
        return m_iRegisteredAccounts >= kMaxRegisteredAccounts || IsRegistrationClosed();
    }

    int GetCurrentPage() const { return m_iPage; }
    int GetFailureCount() const { return m_iFailures; }
    const TRegistrationRefusals& GetRefusals() const { return m_refusals; }
    CLogonDlgV2Existing& GetExistingPage() { return m_existing; }
    CLogonDlgV2New& GetNewPage() { return m_new; }
    CLogonDlgV2Suggestions& GetSuggestionsPage() { return m_suggestions; }
    CBusyDlg& GetBusyDialog() { return m_busy; }
    Platform::CTabCtrl& GetTabs() { return m_tabs; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnOK() override;
    void OnTabChanged(Platform::NMHDR* pHeader, Platform::LRESULT* pResult);
    void OnTimer(Platform::UINT_PTR uiId);
    void OnDestroy();
    Platform::LRESULT OnRegistrationResult(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnRegistrationAbort(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnNewsletterResult(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // What the kernel reads while a registration runs.
    class CCandidateAccount : public IAccountStore
    {
    public:
        void Set(const std::string& sUserName, const std::string& sPassword);
        void Clear();
        std::string GetUserName() const override;
        std::string GetPassword() const override;

    private:
        mutable std::mutex m_mutex;
        std::string m_sUserName;
        std::string m_sPassword;
    };

    void LogOnWithExistingAccount();
    void RegisterNewAccount();
    // False after a message: the checks of the new-account form.
    bool CheckNewAccount(const std::string& sUserName);
    void HandleAnswer(const TRegistrationAnswer& answer);
    void AcceptNewAccount();
    void DropCandidate();
    void SendNewsletterRequest();
    void RemoveSuggestionsTab();
    CLogonPage& Page(int iPage);
    int Message(const std::string& sText, const char* pszCaption, Platform::UINT uiType);

    AccountStore& m_account;
    ILogonKernel& m_kernel;
    int m_iFailures = 0;
    int m_iRegisteredAccounts = 0;
    TRegistrationRefusals m_refusals;
    CLogonDlgV2Existing m_existing;
    CLogonDlgV2New m_new;
    CLogonDlgV2Suggestions m_suggestions;
    CBusyDlg m_busy;
    uint32_t m_uiBusyRun = 0;
    TRegistrationData m_registration;
    Platform::CTabCtrl m_tabs;
    int m_iPage = kExistingPage;
    bool m_bTaskbar = false;
    bool m_bOpen = false;
    CCandidateAccount m_candidate;
    const IAccountStore* m_pStoredAccount = nullptr;
    bool m_bCandidateAutoLogon = false;
    bool m_bMailRequestPending = false;
};

// What the main window calls: the process-wide dialog on the "New user" page
// (bRegister) or the "Existing user" page; IDOK once it logged on.
Platform::INT_PTR RunLogonDialog(bool bRegister, bool bTaskbar);

} // namespace Zeq::Ng
