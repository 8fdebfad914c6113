// The main window's side of the log-on pane and the log-on progress pane:
// built on first use, over the stored account, the kernel and the window's
// exit.
#include "client/kernel/Kernel.h"
#include "framework/core/ZeqBase.h"
#include "platform/Files.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/dialogs/AccountStore.h"
#include "ui/panes/ChildDlgLogon.h"
#include "ui/panes/ChildDlgStarting.h"
#include "util/LabelSettings.h"
#include "util/Registry.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

// Gives both log-on panes their way to the stored account, the kernel and the main window. It
// keeps a reference to the window, which must outlive it.
class CZeriDarevoDlg::CLogonPaneHost final : public ILogonPaneHost
{
public:
    explicit CLogonPaneHost(CZeriDarevoDlg& window)
        : m_window(window)
    {
    }

    TLogonAccount SelectAccount(const std::string& sUserName) override
    {
        // With "bob" stored, selecting "alice" gives her name with no password and no automatic
        // log-on, so one user's password is not offered for another.
        AccountStore& store = AccountStore::GetInstance();
        store.SelectUser(sUserName);
        // The store keeps one account: its password and flag belong to the
        // name stored with them only.
        if (sUserName.empty() || AccountStore::ReadLastUserName() != store.GetUserName())
            return {store.GetUserName(), {}, false};
        return {store.GetUserName(), store.GetPassword(), store.IsAutoLogon()};
    }
    void StoreAccount(const std::string& sUserName, std::string sPassword, bool bRemember, bool bAutoLogon) override
    {
        AccountStore::GetInstance().StorePassword(sUserName, std::move(sPassword), bRemember, bAutoLogon);
    }
    // Deletes the user's key and, if the stored account is this user's, empties that too. The
    // result is false for a name that is not plain or a key that could not be deleted.
    bool ForgetUser(const std::string& sUserName) override
    {
        // The user name names one key below the application's; nothing to
        // delete is no failure.
        if (!IsPlainName(sUserName))
            return false;
        bool bDeleted = true;
        CRegKey app;
        if (OpenAppRegistryKey(app) && HasKey(app, sUserName))
            bDeleted = RegDeleteKeyRecursive(app, sUserName);
        // Done even when deleting the key failed, so the password does not stay behind. Another
        // user's stored account is left as it is.
        if (AccountStore::ReadLastUserName() == sUserName)
            AccountStore::GetInstance().StorePassword({}, {}, false, false);
        return bDeleted;
    }
    void Logon() override { m_window.m_links.Logon(); }
    void Logoff(int32_t iCode, const std::string& sReason) override { m_window.m_links.Logoff(iCode, sReason); }
    int32_t GetConnectionState() override { return GetKernel().GetState(); }
    void ListenToKernel(HWND hWnd, UINT uiMsg, bool bListen) override
    {
        CKernel& kernel = GetKernel();
        // Removed first in either case, so a pane that asks to listen twice is not registered
        // twice.
        kernel.RegisterStateListener(false, hWnd, uiMsg);
        if (bListen)
            kernel.RegisterStateListener(true, hWnd, uiMsg);
    }
    void ExitApplication(int32_t iCode, const std::string& sReason) override
    {
        m_window.ExitApplication(iCode, sReason, false);
    }
    void OpenProviderLink(int iLinkType) override { OpenProviderWebLink(iLinkType); }
    void ShowAbout() override { m_window.OnAboutCommand(); }

private:
    static bool HasKey(const CRegKey& app, const std::string& sName)
    {
        CRegKey key;
        return app.Open(sName, key) == ERROR_SUCCESS;
    }

    CZeriDarevoDlg& m_window;
};

void CZeriDarevoDlg::ShowLogonPane(const std::string& sError)
{
    // The panes refer to each other: the log-on pane takes the progress pane in its constructor,
    // so the progress pane is made first and is told of the log-on pane afterwards. Both use the
    // same host. Later calls find the panes made and go straight to showing the log-on.
    if (m_pLogonPane == nullptr) {
        m_pLogonHost = std::make_unique<CLogonPaneHost>(*this);
        m_pProgressPane = std::make_unique<CChildDlgStarting>(*this, *m_pLogonHost, this);
        m_pLogonPane = std::make_unique<CChildDlgLogon>(*this, *m_pLogonHost, GetProfile(), *m_pProgressPane, this);
        m_pProgressPane->SetLogonPane(m_pLogonPane.get());
        if (!m_pProgressPane->Create(CChildDlgStarting::kTemplateId, this)
            || !m_pLogonPane->Create(CChildDlgLogon::kTemplateId, this)) {
            CZeqBase::GetInstance().Log("Unable to create the log-on panes");
            return;
        }
    }
    m_pLogonPane->ShowLogon(sError);
}

bool CZeriDarevoDlg::IsLogonPaneEngaged() const
{
    // Checking one pointer is enough, because ShowLogonPane sets the progress pane before the
    // log-on pane.
    return m_pLogonPane != nullptr
        && (m_pLogonPane->IsWindowVisible() || m_pProgressPane->IsWindowVisible());
}

void CZeriDarevoDlg::ForwardPowerEventToLogonPane(WPARAM wParam)
{
    // The pane object can exist without a window if its creation failed, so the handle is checked
    // as well. A hidden pane still gets the event.
    if (m_pLogonPane != nullptr && m_pLogonPane->GetSafeHwnd() != kNoWindow)
        m_pLogonPane->SendMessage(CChildDlgLogon::kPowerMsg, wParam, 0);
}

} // namespace Zeq::Ng
