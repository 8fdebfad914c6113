/*
 * The recording host stands in for the main window: a test fills its account map and connection
 * state, drives the panes, then compares the host's string log with the calls and the order it
 * expects. The fixture hands one such host to both panes, so their calls land in a single
 * sequence. Set-up installs resources, strings and the registry store before it creates a window,
 * and tear-down destroys the windows before it withdraws the store.
 */
#pragma once
// For the tests of the log-on pane and the progress pane: a host that keeps
// accounts by user name and logs every call, and a fixture with both panes
// created over a parent window, on a registry of the test's own.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "client/kernel/TranslatedStrings.h"
#include "client/stores/controls/AppProfileStore.h"
#include "desktop/MainWindowTesting.h"
#include "platform/TestFolder.h"
#include "platform/registry/RegistryStore.h"
#include "platform/ui/testing/UiTest.h"
#include "resources/ClientResources.h"
#include "ui/panes/ChildDlgLogon.h"
#include "ui/panes/ChildDlgStarting.h"
#include "util/Registry.h"

namespace Zeq::Ng {

// Accounts by user name, as the program's store keeps them; every call is
// logged.
class CRecordingLogonHost : public ILogonPaneHost
{
public:
    // An unknown user comes back with the name filled in, an empty password and automatic log-on
    // off; nothing is added to the map.
    TLogonAccount SelectAccount(const std::string& sUserName) override
    {
        log.push_back("select " + sUserName);
        const auto it = accounts.find(sUserName);
        if (it == accounts.end())
            return {sUserName, {}, false};
        return it->second;
    }
    // Only logs, leaving the map as the test filled it. The flags print as 1 or 0: name anna,
    // password pw, remembered, no automatic log-on gives "store anna/pw/1/0".
    void StoreAccount(const std::string& sUserName, std::string sPassword, bool bRemember, bool bAutoLogon) override
    {
        log.push_back("store " + sUserName + "/" + sPassword + "/" + std::to_string(bRemember) + "/"
            + std::to_string(bAutoLogon));
    }
    bool ForgetUser(const std::string& sUserName) override
    {
        log.push_back("forget " + sUserName);
        accounts.erase(sUserName);
        return true;
    }
    void Logon() override { log.push_back("logon"); }
    void Logoff(int32_t iCode, const std::string& sReason) override
    {
        log.push_back("logoff " + std::to_string(iCode) + " " + sReason);
    }
    // Not logged, unlike the other overrides, so a state query leaves no entry in the sequence a
    // test compares.
    int32_t GetConnectionState() override { return iState; }
    void ListenToKernel(Platform::HWND, Platform::UINT, bool bListen) override { log.push_back(bListen ? "listen" : "unlisten"); }
    void ExitApplication(int32_t iCode, const std::string& sReason) override
    {
        log.push_back("exit " + std::to_string(iCode) + " " + sReason);
    }
    void OpenProviderLink(int iLinkType) override { log.push_back("link " + std::to_string(iLinkType)); }
    void ShowAbout() override { log.push_back("about"); }

    std::map<std::string, TLogonAccount> accounts;
    int32_t iState = 0;
    std::vector<std::string> log;
};

class LogonPanesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Resources::InstallClientResources();
        InstallStringTable(GetEnglishStringTable());
        SetAppRegistryStore(&m_store);
        ASSERT_TRUE(m_parent.CreateEx(
            0, "Static", "", Platform::WS_VISIBLE, Platform::RECT {20, 20, 460, 540}, nullptr, 0));
        ASSERT_TRUE(m_progress.Create(CChildDlgStarting::kTemplateId, &m_parent));
        ASSERT_TRUE(m_pane.Create(CChildDlgLogon::kTemplateId, &m_parent));
        // The link back: m_pane already received m_progress in its constructor, so this direction
        // has to be set afterwards.
        m_progress.SetLogonPane(&m_pane);
    }
    void TearDown() override
    {
        m_pane.DestroyWindow();
        m_progress.DestroyWindow();
        m_parent.DestroyWindow();
        // Handles what the destroyed windows left queued while the panes and the registry store
        // still exist.
        Platform::PumpUntilIdle();
        SetAppRegistryStore(nullptr);
    }

    // Declaration order matters: m_store lies inside m_folder and m_pane refers to m_progress, and
    // destruction runs in reverse.
    Platform::CTestFolder m_folder;
    Platform::Registry::CRegistryStore m_store {m_folder / "registry.db"};
    CAppProfileStore m_profile;
    CRecordingLogonHost m_host;
    CRecordingMainWindow m_mainWindow;
    Platform::CWnd m_parent;
    CChildDlgStarting m_progress {m_mainWindow, m_host, &m_parent};
    CChildDlgLogon m_pane {m_mainWindow, m_host, m_profile, m_progress, &m_parent};
};

} // namespace Zeq::Ng
