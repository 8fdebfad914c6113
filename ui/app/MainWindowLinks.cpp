#include "ui/app/MainWindowLinks.h"

#include "client/calls/KernelSessionHost.h"
#include "client/calls/p2p/P2PConnection.h"
#include "client/kernel/ConnectionServices.h"
#include "client/kernel/Kernel.h"
#include "framework/core/ZeqBase.h"
#include "framework/net/ZeqAsyncSocket.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/KeyState.h"
#include "ui/app/base/AppTexts.h"
#include "ui/app/base/LoopbackService.h"
#include "ui/app/base/RestartApplication.h"
#include "ui/dialogs/AccountStore.h"
#include "ui/dialogs/LogonDlgV2.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

CMainWindowLinks::CMainWindowLinks()
{
}

CMainWindowLinks::~CMainWindowLinks()
{
    Shutdown();
}

void CMainWindowLinks::Shutdown()
{
    if (m_bKernel) {
        CKernel& kernel = GetKernel();
        kernel.ShutdownStep1();
        kernel.ShutdownStep2();
        kernel.ShutdownStep3(0, "User exited");
        kernel.ShutdownStep4();
        kernel.ShutdownStep5();
        kernel.ShutdownStep6();
        kernel.ShutdownStep7();
        kernel.SetControlKeyQuery({});
        m_bKernel = false;
    }
    if (m_bSocketEngine) {
        CZeqAsyncSocket::GetInstance().Shutdown();
        m_bSocketEngine = false;
    }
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
    m_bKernel = GetKernel().Init(pMainDlg, hWnd, uiKernelMsg, uiCallMsg, uiSessionMsg, uiClick2CallMsg, &iStage, &iCode);
    return m_bKernel;
}

void CMainWindowLinks::AfterKernelInit()
{
    StartKernelSessions();
    GetKernel().SetControlKeyQuery([] { return IsKeyDown(VK_CONTROL); });
    SetLoopbackTransportProxy();
}

bool CMainWindowLinks::StartCommandService(bool)
{
    // The command service starts once its bridge to the window exists.
    CZeqBase::GetInstance().Log("The command service is not started: it has no bridge to the window yet");
    return false;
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
    // A name alone asks for its password in the log-on dialog; a password
    // given with it is this run's only, never remembered.
    AccountStore& store = AccountStore::GetInstance();
    store.SelectUser(sUserName);
    store.ClearPassword();
    if (!sPassword.empty())
        store.StorePassword(sUserName, sPassword, false, false);
}

void CMainWindowLinks::RunFirstRunWizard()
{
    CZeqBase::GetInstance().Log("No account is stored; the first-run wizard comes with the account dialogs");
}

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

void CMainWindowLinks::Restart()
{
    RestartApplication(true, false, "", nullptr, false);
}

void CMainWindowLinks::ShowFatalMessage(CWnd* pOwner, const std::string& sText)
{
    AppMessageBox(pOwner, sText, nullptr, MB_OK | MB_ICONERROR);
}

int CMainWindowLinks::ShowMessageBox(CWnd* pOwner, const std::string& sText, const std::string& sCaption, UINT uiStyle)
{
    return GetMessageBoxes().MessageBox(pOwner, sText, sCaption, uiStyle);
}

} // namespace Zeq::Ng
