/*
 * Joins the main window's start and exit to the process-wide kernel, socket engine, command
 * service, account store and dialogs. At start the socket engine comes up, then BeforeKernelInit,
 * InitKernel and AfterKernelInit run in that order; at exit the kernel goes down in seven numbered
 * steps, followed by the socket engine. m_bKernel and m_bSocketEngine record what is up, so
 * shutting down a part that never started, or is already down, does nothing. The destructor runs
 * the same shut-down for whatever is left.
 */
#include "ui/app/MainWindowLinks.h"

#include "desktop/VoipAPI.h"

#include <QCoreApplication>

#include "client/calls/KernelSessionHost.h"
#include "client/calls/p2p/P2PConnection.h"
#include "client/kernel/ConnectionServices.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "client/kernel/verification/VerificationTasks.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/ZeqBase.h"
#include "framework/net/ZeqAsyncSocket.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/KeyState.h"
#include "ui/app/ExitWatchdog.h"
#include "ui/app/base/AppTexts.h"
#include "ui/app/base/LoopbackService.h"
#include "ui/app/base/RestartApplication.h"
#include "ui/app/MainWindowGettingStarted.h"
#include "ui/dialogs/AccountStore.h"
#include "ui/dialogs/DlgLiveUpdateV2.h"
#include "ui/dialogs/LogonDlgV2.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

CMainWindowLinks::CMainWindowLinks()
{
}

CMainWindowLinks::~CMainWindowLinks()
{
    // The watchdog, if started, is still armed during this, so a step that hangs cannot keep the
    // process alive; it is dropped only afterwards.
    Shutdown();
    // The application's exit is done: the process ends normally.
    m_pWatchdog.reset();
}

// Takes the kernel down before the socket engine, the reverse of the start. Step 7 clears
// m_bKernel, so when the exit stages have got that far the loop passes without touching the
// kernel, and a second call does nothing.
void CMainWindowLinks::Shutdown()
{
    for (int iStep = 1; iStep <= 7; ++iStep)
        ShutdownKernelStep(iStep, 0, "User exited");
    ShutdownSocketEngine();
}

// The watchdog is made once, and a later call starts the same object with the new time. A failed
// start is only logged: the exit goes on without it.
void CMainWindowLinks::StartExitWatchdog(uint32_t uiMs)
{
    if (m_pWatchdog == nullptr)
        m_pWatchdog = std::make_unique<CExitWatchdog>();
    if (std::string sError; !m_pWatchdog->Start(uiMs, sError))
        CZeqBase::GetInstance().Log("No exit watchdog: %s", sError.c_str());
}

bool CMainWindowLinks::UnloadContactsPlugin(bool bForce)
{
    m_contactsPlugin.Stop();
    return m_contactsPlugin.Unload(nullptr, bForce, 0);
}

int32_t CMainWindowLinks::CountConnectedCalls()
{
    return GetKernel().CountConnectedCalls();
}

void CMainWindowLinks::Logoff(int32_t iCode, const std::string& sReason)
{
    GetKernel().Logoff(iCode, sReason);
}

bool CMainWindowLinks::IsLoggedOff()
{
    return GetKernel().IsLoggedOff();
}

void CMainWindowLinks::ResetAccountSettings()
{
    Synchronization::CFrameworkLock lock;
    GetSettingsZeriDarevo().Reset();
}

// A null pointer is how the two notify methods know that no service runs, so reports that come
// after this are dropped.
void CMainWindowLinks::StopCommandService()
{
    if (m_pCommandService == nullptr)
        return;
    m_pCommandService->Stop();
    m_pCommandService.reset();
}

void CMainWindowLinks::NotifyCommandServiceCallInfo(int32_t iCallId, int iOperation, const std::string& sText)
{
    if (m_pCommandService != nullptr)
        m_pCommandService->NotifyCallInfo(iCallId, iOperation, sText);
}

void CMainWindowLinks::NotifyCommandServiceAudioDevices(
    const std::string& sInput, const std::string& sOutput, bool bSpeakerphone)
{
    if (m_pCommandService != nullptr)
        m_pCommandService->NotifyAudioDevices(sInput, sOutput, bSpeakerphone);
}

// The caller keeps the order of the steps; nothing here checks it. The code and reason are used in
// step 3 alone, and a number outside 1 to 7 does nothing.
void CMainWindowLinks::ShutdownKernelStep(int iStep, int32_t iCode, const std::string& sReason)
{
    if (!m_bKernel)
        return;
    CKernel& kernel = GetKernel();
    switch (iStep) {
    case 1: kernel.ShutdownStep1(); break;
    case 2: kernel.ShutdownStep2(); break;
    case 3: kernel.ShutdownStep3(iCode, sReason); break;
    case 4: kernel.ShutdownStep4(); break;
    case 5:
        kernel.DeleteLeftCalls();
        kernel.ShutdownStep5();
        break;
    case 6: kernel.ShutdownStep6(); break;
    case 7:
        // The kernel finishes while its links are still in place. Then the port, which points into
        // the kernel, the query, the factory and the connection layer are taken out, and clearing
        // m_bKernel turns every later step into a no-op.
        kernel.ShutdownStep7();
        // What AfterKernelInit and BeforeKernelInit joined, in reverse.
        Task::Verification::SetRequestPort(nullptr, nullptr);
        kernel.SetControlKeyQuery({});
        kernel.SetIncomingSessionFactory(nullptr);
        SetP2PConnectionLayer(nullptr);
        m_bKernel = false;
        break;
    default: break;
    }
}

void CMainWindowLinks::ShutdownSocketEngine()
{
    if (m_bSocketEngine) {
        CZeqAsyncSocket::GetInstance().Shutdown();
        m_bSocketEngine = false;
    }
}

// Qt's exit only asks the loop to end: the code after this call still runs, and without a running
// loop it has no effect.
void CMainWindowLinks::EndMessageLoop()
{
    QCoreApplication::exit(0);
}

bool CMainWindowLinks::StartSocketEngine(uint32_t& uiCode, uint32_t& uiSystemCode)
{
    m_bSocketEngine = CZeqAsyncSocket::GetInstance().Start(&uiCode, &uiSystemCode);
    return m_bSocketEngine;
}

void CMainWindowLinks::BeforeKernelInit()
{
    SetP2PConnectionLayer(&CP2PConnection::GetInstance());
}

bool CMainWindowLinks::InitKernel(void* pMainDlg, HWND hWnd, UINT uiKernelMsg, UINT uiCallMsg, UINT uiSessionMsg,
    UINT uiClick2CallMsg, int32_t& iStage, int32_t& iCode)
{
    // After a failed Init the flag stays false, so the shut-down steps leave the kernel alone.
    m_bKernel = GetKernel().Init(pMainDlg, hWnd, uiKernelMsg, uiCallMsg, uiSessionMsg, uiClick2CallMsg, &iStage, &iCode);
    return m_bKernel;
}

// Runs only after a successful Init, since it hands out pointers to the kernel and its pending
// requests. The query reads the key at the moment the kernel asks and captures nothing, so it
// depends on no object's lifetime.
void CMainWindowLinks::AfterKernelInit()
{
    StartKernelSessions();
    GetKernel().SetControlKeyQuery([] { return IsKeyDown(VK_CONTROL); });
    Task::Verification::SetRequestPort(&GetKernel().GetPendingRequests(), &GetKernel());
    SetLoopbackTransportProxy();
}

bool CMainWindowLinks::StartCommandService(
    bool bAlternativeNames, VoipApi::IVoipApiCallbacks& callbacks, VoipApi::IVoipApiClientGate& gate)
{
    // Held locally until Start succeeds: a service that failed is destroyed on return and never
    // becomes the member, which the notify methods take for a running service. The callbacks and
    // the gate are passed by reference and must outlive the service.
    auto pService = std::make_unique<VoipAPI>();
    if (std::string sError; !pService->Start(bAlternativeNames, callbacks, sError, &gate)) {
        CZeqBase::GetInstance().Log("The command service did not start: %s", sError.c_str());
        return false;
    }
    m_pCommandService = std::move(pService);
    return true;
}

std::string CMainWindowLinks::GetStoredUserName()
{
    return GetAccountStore().GetUserName();
}

std::string CMainWindowLinks::GetStoredPassword()
{
    return GetAccountStore().GetPassword();
}

void CMainWindowLinks::SetStoredAccount(const std::string& sUserName, const std::string& sPassword)
{
    // An account given at start never logs on by itself, now or at the next
    // start: a name alone is stored without a password and asks for it in
    // the log-on dialog; a password given with it is this run's only.
    AccountStore::GetInstance().StorePassword(sUserName, sPassword, false, false);
}

void CMainWindowLinks::ForgetStoredPassword()
{
    AccountStore& store = AccountStore::GetInstance();
    store.SetPassword(store.GetUserName(), {}, false);
}

void CMainWindowLinks::StoreAccount(const std::string& sUserName, const std::string& sPassword, bool bAutoLogon)
{
    AccountStore::GetInstance().SetPassword(sUserName, sPassword, bAutoLogon);
}

// The name and both choices are read from the store before StorePassword is entered, so only the
// password changes: remembered but without automatic log-on stays just that.
void CMainWindowLinks::StoreChangedPassword(const std::string& sPassword)
{
    AccountStore& store = AccountStore::GetInstance();
    store.StorePassword(store.GetUserName(), sPassword, store.IsRemembered(), store.IsAutoLogon());
}

void CMainWindowLinks::RegisterAccount(HWND hWnd, UINT uiMsg, const TRegistrationData& data)
{
    GetKernel().RegisterAccount(hWnd, uiMsg, data);
}

// Works only inside RunGettingStarted, which names the window first; called on its own it shows
// nothing.
void CMainWindowLinks::RunFirstRunWizard()
{
    ShowGettingStarted();
}

void CMainWindowLinks::RunLiveUpdate(
    bool bStartNow, uint32_t uiReason, std::function<void(int32_t, const std::string&)> exitApplication)
{
    CDlgLiveUpdateV2& dialog = CDlgLiveUpdateV2::GetInstance();
    dialog.SetExitApplication(std::move(exitApplication));
    // Released only after the exit function is handed over, and for the whole modal run; otherwise
    // threads waiting for the lock would stand still while the dialog is open.
    Synchronization::CFrameworkLockRelease release;
    dialog.Run(bStartNow, uiReason);
}

// The second argument is the opposite of the first: bRegister true calls RunLogonDialog(true,
// false), and false calls RunLogonDialog(false, true).
int CMainWindowLinks::ShowLogonDialog(bool bRegister)
{
    // The dialog logs on itself when it ends with OK.
    return static_cast<int>(RunLogonDialog(bRegister, !bRegister));
}

void CMainWindowLinks::Logon()
{
    GetKernel().Logon();
}

int CMainWindowLinks::AskYesNo(CWnd* pOwner, const std::string& sText, const std::string& sCaption)
{
    return AppMessageBox(pOwner, sText, sCaption.c_str(), MB_YESNO | MB_ICONERROR);
}

// On success uiError is 0, whatever the shell returned. On failure the shell's result is passed
// on: a result of 2 gives uiError 2.
bool CMainWindowLinks::Restart(uint32_t& uiError)
{
    int iShellResult = 0;
    const bool bStarted = RestartApplication(true, false, "", &iShellResult, false);
    // The shell's failure results are the system's error codes.
    uiError = bStarted ? 0 : static_cast<uint32_t>(iShellResult);
    return bStarted;
}

void CMainWindowLinks::ShowFatalMessage(CWnd* pOwner, const std::string& sText)
{
    AppMessageBox(pOwner, sText, nullptr, MB_OK | MB_ICONERROR);
}

int CMainWindowLinks::ShowMessageBox(CWnd* pOwner, const std::string& sText, const std::string& sCaption, UINT uiStyle)
{
    // Without a caption the box is the product's, not the program file's.
    return AppMessageBox(pOwner, sText, sCaption.empty() ? nullptr : sCaption.c_str(), uiStyle);
}

} // namespace Zeq::Ng
