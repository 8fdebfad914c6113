#pragma once
// What the main window's start-up joins around the kernel and the process:
// the socket engine, the kernel's links before and after its Init, the
// command service, the log-on dialogs, the fatal-start answers. The program
// uses CMainWindowLinks over the process-wide pieces; tests record. UI
// thread, under the framework lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/kernel/AccountStore.h"
#include "client/kernel/Kernel.h"
#include "platform/ui/Wnd.h"
#include "desktop/VoipApiCallbacks.h"
#include "desktop/VoipApiClientGate.h"
#include "ui/contacts/OutlookContactsPlugin.h"
#include "ui/panes/KernelUi.h"

namespace Zeq::Ng {

class IMainWindowLinks
{
public:
    virtual ~IMainWindowLinks() = default;

    // The application socket engine; false with its two error values.
    virtual bool StartSocketEngine(uint32_t& uiCode, uint32_t& uiSystemCode) = 0;
    // The lower layers the kernel's Init needs in place.
    virtual void BeforeKernelInit() = 0;
    // The kernel's Init with the window's four notification messages; false
    // with the stage and the code that failed.
    virtual bool InitKernel(void* pMainDlg, Platform::HWND hWnd, Platform::UINT uiKernelMsg, Platform::UINT uiCallMsg,
        Platform::UINT uiSessionMsg, Platform::UINT uiClick2CallMsg, int32_t& iStage, int32_t& iCode)
        = 0;
    // What needs the started kernel: its data sessions, the control-key query.
    virtual void AfterKernelInit() = 0;
    // The command service in the other messenger's naming when asked,
    // answered by callbacks until it stops.
    virtual bool StartCommandService(
        bool bAlternativeNames, VoipApi::IVoipApiCallbacks& callbacks, VoipApi::IVoipApiClientGate& gate)
        = 0;
    // A call's report to the command service's programs (none when it does
    // not run).
    virtual void NotifyCommandServiceCallInfo(int32_t iCallId, int iOperation, const std::string& sText) = 0;
    // The devices calls use now, for the command service's programs (none
    // when it does not run).
    virtual void NotifyCommandServiceAudioDevices(const std::string& sInput, const std::string& sOutput,
        bool bSpeakerphone)
        = 0;

    // The log-on at start: the stored account, the first-run wizard, the
    // log-on dialog (bRegister without a stored user) and the kernel's
    // log-on.
    virtual std::string GetStoredUserName() = 0;
    virtual std::string GetStoredPassword() = 0;
    virtual void SetStoredAccount(const std::string& sUserName, const std::string& sPassword) = 0;
    // The stored account keeps its user name, saved without a password and
    // without automatic log-on.
    virtual void ForgetStoredPassword() = 0;
    // Stored as the user enters it, with its automatic log-on.
    virtual void StoreAccount(const std::string& sUserName, const std::string& sPassword, bool bAutoLogon) = 0;
    // The service changed the password: the stored account takes it and
    // keeps its choices to remember the password and to log on by itself.
    virtual void StoreChangedPassword(const std::string& sPassword) = 0;
    // The kernel registers the stored account with this data and sends
    // the answer to the window.
    virtual void RegisterAccount(Platform::HWND hWnd, Platform::UINT uiMsg, const TRegistrationData& data) = 0;
    virtual void RunFirstRunWizard() = 0;
    // The live-update dialog, modal, without the framework lock; it ends
    // the program through exitApplication after installing.
    virtual void RunLiveUpdate(
        bool bStartNow, uint32_t uiReason, std::function<void(int32_t, const std::string&)> exitApplication)
        = 0;
    // The dialog's result (IDOK when the user confirmed it).
    virtual int ShowLogonDialog(bool bRegister) = 0;
    virtual void Logon() = 0;

    // A start-up step that cannot go on: the Yes/No question, the restart
    // when Yes, then the exit code the process ends with.
    virtual int AskYesNo(Platform::CWnd* pOwner, const std::string& sText, const std::string& sCaption) = 0;
    // A new instance with the present switches, shown and logging on; this
    // one goes on until it exits. False with the system's error code.
    virtual bool Restart(uint32_t& uiError) = 0;
    virtual void ShowFatalMessage(Platform::CWnd* pOwner, const std::string& sText) = 0;
    // The kernel as the window and its panes use it.
    virtual IKernelUi& GetKernelUi() = 0;
    // A message box of the kernel's events; its result.
    virtual int ShowMessageBox(
        Platform::CWnd* pOwner, const std::string& sText, const std::string& sCaption, Platform::UINT uiStyle)
        = 0;

    // The exit stages' work outside the window, in the order the stages
    // use it. The watchdog ends the process after uiMs whatever the stages
    // do; the links stop it when they go, after the application's exit.
    virtual void StartExitWatchdog(uint32_t uiMs) = 0;
    // Tells the contacts plug-in to stop; true once none is loaded (bForce:
    // unloaded even while it runs).
    virtual bool UnloadContactsPlugin(bool bForce) = 0;
    // The one loader of the address-book plug-in, for the View menu and
    // the log-on.
    virtual COutlookContactsPlugin& GetContactsPlugin() = 0;
    virtual int32_t CountConnectedCalls() = 0;
    virtual void Logoff(int32_t iCode, const std::string& sReason) = 0;
    virtual bool IsLoggedOff() = 0;
    // The account's settings back to their defaults.
    virtual void ResetAccountSettings() = 0;
    virtual void StopCommandService() = 0;
    // The kernel's shut-down step 1 to 7 (the code and reason go to step
    // 3); after step 7 what the start joined to the kernel goes, in reverse.
    virtual void ShutdownKernelStep(int iStep, int32_t iCode, const std::string& sReason) = 0;
    virtual void ShutdownSocketEngine() = 0;
    // The message loop ends with code 0 once the current message is done.
    virtual void EndMessageLoop() = 0;
};

class CExitWatchdog;
class VoipAPI;

// The program's links: the process-wide socket engine, kernel, P2P
// connection layer and data sessions (the call engines are the program's,
// CInstalledCallEngines); the account is the installed account store's.
// Shut down takes the kernel down in its steps and removes the links in
// reverse order.
class CMainWindowLinks final : public IMainWindowLinks
{
public:
    CMainWindowLinks();
    ~CMainWindowLinks() override;
    CMainWindowLinks(const CMainWindowLinks&) = delete;
    CMainWindowLinks& operator=(const CMainWindowLinks&) = delete;

    // The kernel's shut-down steps and the links out, as far as the exit
    // stages have not done them; once.
    void Shutdown();

    bool StartSocketEngine(uint32_t& uiCode, uint32_t& uiSystemCode) override;
    void BeforeKernelInit() override;
    bool InitKernel(void* pMainDlg, Platform::HWND hWnd, Platform::UINT uiKernelMsg, Platform::UINT uiCallMsg,
        Platform::UINT uiSessionMsg, Platform::UINT uiClick2CallMsg, int32_t& iStage, int32_t& iCode) override;
    void AfterKernelInit() override;
    bool StartCommandService(
        bool bAlternativeNames, VoipApi::IVoipApiCallbacks& callbacks, VoipApi::IVoipApiClientGate& gate) override;
    void NotifyCommandServiceCallInfo(int32_t iCallId, int iOperation, const std::string& sText) override;
    void NotifyCommandServiceAudioDevices(
        const std::string& sInput, const std::string& sOutput, bool bSpeakerphone) override;
    std::string GetStoredUserName() override;
    std::string GetStoredPassword() override;
    void SetStoredAccount(const std::string& sUserName, const std::string& sPassword) override;
    void ForgetStoredPassword() override;
    void StoreAccount(const std::string& sUserName, const std::string& sPassword, bool bAutoLogon) override;
    void StoreChangedPassword(const std::string& sPassword) override;
    void RegisterAccount(Platform::HWND hWnd, Platform::UINT uiMsg, const TRegistrationData& data) override;
    void RunFirstRunWizard() override;
    void RunLiveUpdate(
        bool bStartNow, uint32_t uiReason, std::function<void(int32_t, const std::string&)> exitApplication) override;
    int ShowLogonDialog(bool bRegister) override;
    void Logon() override;
    int AskYesNo(Platform::CWnd* pOwner, const std::string& sText, const std::string& sCaption) override;
    bool Restart(uint32_t& uiError) override;
    void ShowFatalMessage(Platform::CWnd* pOwner, const std::string& sText) override;
    IKernelUi& GetKernelUi() override { return m_kernelUi; }
    int ShowMessageBox(Platform::CWnd* pOwner, const std::string& sText, const std::string& sCaption,
        Platform::UINT uiStyle) override;
    void StartExitWatchdog(uint32_t uiMs) override;
    bool UnloadContactsPlugin(bool bForce) override;
    COutlookContactsPlugin& GetContactsPlugin() override { return m_contactsPlugin; }
    int32_t CountConnectedCalls() override;
    void Logoff(int32_t iCode, const std::string& sReason) override;
    bool IsLoggedOff() override;
    void ResetAccountSettings() override;
    void StopCommandService() override;
    void ShutdownKernelStep(int iStep, int32_t iCode, const std::string& sReason) override;
    void ShutdownSocketEngine() override;
    void EndMessageLoop() override;

private:
    CKernelUi m_kernelUi;
    // The address-book plug-in; only ever loaded from its installed place.
    COutlookContactsPlugin m_contactsPlugin;
    std::unique_ptr<CExitWatchdog> m_pWatchdog;
    std::unique_ptr<VoipAPI> m_pCommandService;
    bool m_bSocketEngine = false;
    bool m_bKernel = false;
};

} // namespace Zeq::Ng
