#include "ui/panes/ChildDlgStarting.h"

#include <gtest/gtest.h>

#include "client/kernel/TranslatedStrings.h"
#include "client/stores/controls/AppProfileStore.h"
#include "desktop/MainWindowTesting.h"
#include "platform/TestFolder.h"
#include "platform/TickSource.h"
#include "platform/registry/RegistryStore.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/panes/ChildDlgLogon.h"
#include "util/LabelSettings.h"
#include "util/Registry.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

class CProgressHost : public ILogonPaneHost
{
public:
    TLogonAccount SelectAccount(const std::string& sUserName) override { return {sUserName, {}, false}; }
    void StoreAccount(const std::string&, std::string, bool, bool) override { }
    bool ForgetUser(const std::string&) override { return true; }
    void Logon() override { log.push_back("logon"); }
    void Logoff(int32_t iCode, const std::string& sReason) override
    {
        log.push_back("logoff " + std::to_string(iCode) + " " + sReason);
    }
    int32_t GetConnectionState() override { return 0; }
    void ListenToKernel(HWND, UINT, bool bListen) override { log.push_back(bListen ? "listen" : "unlisten"); }
    void ExitApplication(int32_t, const std::string&) override { log.push_back("exit"); }
    void OpenProviderLink(int) override { }

    std::vector<std::string> log;
};

class ChildDlgStartingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Resources::InstallClientResources();
        InstallStringTable(GetEnglishStringTable());
        SetAppRegistryStore(&m_store);
        ASSERT_TRUE(m_parent.CreateEx(0, "Static", "", WS_VISIBLE, RECT {20, 20, 460, 540}, nullptr, 0));
        ASSERT_TRUE(m_pane.Create(CChildDlgStarting::kTemplateId, &m_parent));
        ASSERT_TRUE(m_logon.Create(CChildDlgLogon::kTemplateId, &m_parent));
        m_pane.SetLogonPane(&m_logon);
    }
    void TearDown() override
    {
        m_logon.DestroyWindow();
        m_pane.DestroyWindow();
        m_parent.DestroyWindow();
        PumpUntilIdle();
        SetAppRegistryStore(nullptr);
    }
    void State(int32_t iState) { m_pane.SendMessage(CChildDlgStarting::kStateMsg, WPARAM(iState), 0); }
    std::string Product() { return "<B>" + GetProductName() + "</B><BR><FONT SIZE=14>"; }

    CTestTickSource m_clock {1000};
    CScopedTickSource m_useClock {m_clock};
    CTestFolder m_folder;
    Registry::CRegistryStore m_store {m_folder / "registry.db"};
    CAppProfileStore m_profile;
    CProgressHost m_host;
    CRecordingMainWindow m_mainWindow;
    CWnd m_parent;
    CChildDlgStarting m_pane {m_mainWindow, m_host, &m_parent};
    CChildDlgLogon m_logon {m_mainWindow, m_host, m_profile, m_pane, &m_parent};
};

TEST_F(ChildDlgStartingTest, StatesBecomeTheirTextsWithThePreviousOneBelowWhereItStays)
{
    struct TCase
    {
        int32_t iState;
        const char* pszText;
    };
    // Each step follows the one before.
    const TCase cases[] = {
        {1, "Checking internet availability"},
        {2, "Connecting"},
        {6, "Logging on"},
        // Another state keeps the text, with the one before below it.
        {3, "Logging on<BR>Connecting"},
        {8, "Logging off"},
        {0, "Logged off<BR>Logging off"},
        {7, "Logged on"},
    };
    m_pane.ShowProgress({});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.iState);
        State(c.iState);
        EXPECT_EQ(m_pane.GetProgressText(), Product() + c.pszText + "</FONT>");
    }
    // Logged on closes the pane and stops listening.
    EXPECT_FALSE(m_pane.IsWindowVisible());
    EXPECT_EQ(m_host.log.back(), "unlisten");
}

TEST_F(ChildDlgStartingTest, TheDotsMoveEvery300MsAndStopWhenLoggedOff)
{
    m_pane.ShowProgress({});
    State(2);
    const char* const steps[] = {" .", " . .", " . . .", "", " ."};
    for (const char* pszDots : steps) {
        AdvanceAndPump(m_clock, CChildDlgStarting::kDotsMs - 1);
        AdvanceAndPump(m_clock, 1);
        EXPECT_EQ(m_pane.GetDots(), pszDots);
    }
    EXPECT_EQ(m_pane.GetProgressText(), Product() + "Connecting .</FONT>");
    State(0);
    AdvanceAndPump(m_clock, 3 * CChildDlgStarting::kDotsMs);
    EXPECT_EQ(m_pane.GetDots(), "");
}

TEST_F(ChildDlgStartingTest, TextPlaceAndMarkupInTheTextsEscaped)
{
    const RECT& text = m_pane.GetTextRect();
    EXPECT_EQ(text.left, 100);
    EXPECT_EQ(text.top, 150);
    EXPECT_EQ(text.right - text.left, 300);
    EXPECT_EQ(text.bottom - text.top, 125);
    EXPECT_EQ(CChildDlgStarting::kDotsMs, 300u);

    InstallStringTable({{989, "<B>Connecting & more</B>"}});
    m_pane.ShowProgress({});
    State(2);
    EXPECT_EQ(m_pane.GetProgressText(), Product() + "&lt;B&gt;Connecting &amp; more&lt;/B&gt;</FONT>");
    InstallStringTable(GetEnglishStringTable());
}

TEST_F(ChildDlgStartingTest, CancelLogsOffAndBringsTheLogonPaneBack)
{
    m_pane.ShowProgress("Connecting");
    EXPECT_TRUE(m_pane.IsWindowVisible());
    m_host.log.clear();
    m_pane.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    PumpUntilIdle();
    EXPECT_EQ(m_host.log.front(), "logoff 9 Logon aborted");
    EXPECT_FALSE(m_pane.IsWindowVisible());
    EXPECT_TRUE(m_logon.IsWindowVisible());
    EXPECT_EQ(m_pane.GetDots(), "");
}

TEST_F(ChildDlgStartingTest, LookMidWay)
{
    m_pane.ShowProgress({});
    State(2);
    State(6);
    AdvanceAndPump(m_clock, 2 * CChildDlgStarting::kDotsMs);
    EXPECT_TRUE(MatchesGolden(WidgetOf(m_pane)->grab().toImage(), "pane-logon-progress", {24, 400}));
}

} // namespace
} // namespace Zeq::Ng
