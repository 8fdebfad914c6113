#pragma once
// The first-run wizard's progress page: it registers a new account with the
// service, or logs on with an existing one, shows one line of progress
// while the request runs and turns the service's answer to a registration
// into messages and into the page's outcome (succeeded, failed, or diverted
// to the user-name suggestions). UI thread only.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/kernel/Kernel.h"
#include "client/kernel/TextFormat.h"
#include "ui/panes/ChildDialog.h"

namespace Zeq::Ng {

struct TRegistrationAnswer;

// What the page asks of the main window and, through it, of the kernel and
// the stored account. The main window implements it; tests record.
class ISignUpHost
{
public:
    virtual ~ISignUpHost() = default;
    // The wizard watches the log-on through these.
    virtual void SetLastConnectionEvent(int iEvent) = 0;
    virtual void SetLogonRequested() = 0;
    virtual void StoreAccount(const std::string& sUserName, const std::string& sPassword, bool bAutoLogon) = 0;
    virtual void Logon() = 0;
    virtual void Logoff(int32_t iCode, const std::string& sText) = 0;
    virtual void RegisterAccount(Platform::HWND hWnd, Platform::UINT uiMsg, const TRegistrationData& data) = 0;
    // The service accepted a new account: the host counts it, remembers it
    // in the profile and closes registration at the limit.
    virtual void OnAccountRegistered() = 0;
};

class CChildBusyDlg : public CChildDialog
{
public:
    static constexpr Platform::UINT IDD = 1067;
    static constexpr Platform::UINT kTextId = 1075;
    static constexpr Platform::UINT kAnswerMsg = Platform::WM_APP;
    static constexpr Platform::UINT kFinishMsg = Platform::WM_APP + 1;
    static constexpr Platform::UINT_PTR kPollTimer = 1;
    static constexpr uint32_t kPollMs = 250;
    // Results that are no code of the service's.
    static constexpr int kResultUnknownRefusal = 22;
    static constexpr int kResultNoResult = 45;
    static constexpr int kAbortReason = 9;

    explicit CChildBusyDlg(Platform::CWnd* pParent);

    // Set by the wizard before the page shows; the host outlives the page.
    void SetHost(ISignUpHost* pHost) { m_pHost = pHost; }
    template<class... TArgs> void SetBusyText(std::string_view sFormat, const TArgs&... args)
    {
        ShowBusyText(FormatTextWith(sFormat, args...));
    }
    void SetLogonMode(bool bLogon) { m_bLogonMode = bLogon; }
    // Any thread: the work the page waits for is done.
    void Complete(int iValue);

    void OnPageActivated() override;
    void OnPageAbort() override;
    bool IsPageSucceeded() override { return m_iResult == 1; }
    bool IsPageFailed() override;
    bool IsPageDiverted() override { return m_iResult == 2; }

    // The account data the wizard fills before the page is activated.
    std::string m_sUserName;
    std::string m_sFirstName;
    std::string m_sMiddleName;
    std::string m_sLastName;
    std::string m_sPassword;
    std::string m_sPasswordConfirmation;
    std::string m_sEmail;
    std::string m_sHomePhone;
    std::string m_sMobilePhone;
    std::string m_sCity;
    bool m_bAutoLogon = false;
    TDate m_birthDate {1980, 1, 1};
    // 0 none, 1 and 2 as the new-account page's gender box.
    int m_iGender = 0;
    int32_t m_iCountry = 0;

    // The fields the service refused; the wizard reads them when it returns
    // to the new-account page.
    bool m_bUserNameRejected = false;
    bool m_bPasswordRejected = false;
    bool m_bEmailRejected = false;

    int GetResult() const { return m_iResult; }
    int GetFailedAttempts() const { return m_iFailedAttempts; }
    bool IsFinished() const { return m_bFinished; }
    const std::string& GetBusyText() const { return m_sBusyText; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnTimer(Platform::UINT_PTR uiId);
    Platform::LRESULT OnAnswer(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnFinish(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void ShowBusyText(std::string sText);
    void StartLogon();
    void StartRegistration();
    // False after its message: the checks of the account data.
    bool CheckAccountData();
    void HandleAnswer(const TRegistrationAnswer& answer);
    int Message(const std::string& sText, const char* pszCaption, Platform::UINT uiType);

    ISignUpHost* m_pHost = nullptr;
    bool m_bFinished = false;
    bool m_bLogonMode = false;
    int m_iResult = 0;
    int m_iFailedAttempts = 0;
    std::string m_sBusyText;
    std::atomic<bool> m_bCompleted {false};
    std::atomic<int> m_iCompletion {1};
};

// The user-name rules of a new account: 4 to 39 characters of '-', '_',
// '.', '(', ')', digits and ASCII letters, at least one a letter. 0 when the
// name passes; otherwise the message's string id and its text.
uint32_t CheckNewUserName(std::string_view sName, std::string& sMessage);

} // namespace Zeq::Ng
