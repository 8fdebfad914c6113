/*
 * Creates the real main window against recording links and an in-memory profile, then compares
 * what it did with what is expected. The window subclass and the links append to one shared log,
 * so a test can check the order of calls across both. A test first sets switches, stored values or
 * failures, then creates the window, and then reads the log or asks the window for its state.
 * Inputs have to be in place before creation, because the start-up under test runs inside it.
 */
#include "ui/app/ZeriDarevoDlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "client/kernel/CommandLine.h"
#include "client/kernel/KernelTesting.h"
#include "resources/ClientResources.h"
#include "ui/app/MainWindowLinksTesting.h"
#include "platform/ui/testing/WidgetOf.h"
#include "ui/skin/SkinDocument.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// The window with its timers written into the links' log.
class CTestMainWindow : public CZeriDarevoDlg
{
public:
    // Keeps only a reference to the log, so the log must outlive the window.
    CTestMainWindow(IMainWindowLinks& links, IProfileStore& profile, std::vector<std::string>& log)
        : CZeriDarevoDlg(links, profile)
        , m_log(log)
    {
    }
    // Opens up the inherited m_iSkinSource, so that a test can compare the skin source really
    // loaded with the choice the window reports.
    int32_t GetLoadedSkinSource() const { return m_iSkinSource; }

protected:
    // Writes an entry such as "timer 36 150" (id, then milliseconds) and still starts the timer
    // through the base class, so logging does not change how the window behaves.
    void StartTimer(UINT_PTR uiId, UINT uiElapseMs) override
    {
        m_log.push_back("timer " + std::to_string(uiId) + " " + std::to_string(uiElapseMs));
        CZeriDarevoDlg::StartTimer(uiId, uiElapseMs);
    }

private:
    std::vector<std::string>& m_log;
};

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Resources go in before the skin document loads. That document is one shared instance,
        // and the button layout test parses its own XML into it, so it is loaded anew before each
        // test.
        Resources::InstallClientResources();
        SkinDocument::GetInstance().Load();
    }
    void TearDown() override
    {
        // The window goes first, while the links, profile and log it was given still exist. The
        // command line is not part of the fixture, so it is emptied here to keep switches out of
        // the next test.
        pWindow.reset();
        SetCommandLine({});
    }
    // Sets the switches, then builds and creates the window, and returns the result of Create.
    // Assigning to pWindow destroys an older window only after the new one is constructed, so the
    // loops below reset pWindow themselves before they start again.
    bool Start(std::vector<std::string> arguments = {})
    {
        SetCommandLine(std::move(arguments));
        pWindow = std::make_unique<CTestMainWindow>(links, profile, log);
        return pWindow->Create(CZeriDarevoDlg::kTemplateId, nullptr);
    }
    // Compares whole entries: "timer 36" would not find "timer 36 150".
    bool Has(const std::string& sEntry) const { return std::find(log.begin(), log.end(), sEntry) != log.end(); }

    // Members are destroyed in reverse order, so the log, declared first, outlives the links and
    // the window that write to it.
    std::vector<std::string> log;
    CMemoryProfile profile;
    CRecordingMainWindowLinks links {log};
    std::unique_ptr<CTestMainWindow> pWindow;
};

// The kernel's real Init over fake services, inside the window's start.
TEST_F(MainWindowTest, StartsTheKernelBetweenItsLinksAndThenItsTimers)
{
    CKernel kernel(std::make_unique<CFakeKernelServices>(CFakeKernelServices::TScript {}, log));
    // The fixture's own links know no kernel, so this test builds its window by hand instead of
    // calling Start. Window, links and kernel services share one log, which shows their steps
    // interleaved.
    CRecordingMainWindowLinks kernelLinks(log, &kernel);
    SetCommandLine({});
    pWindow = std::make_unique<CTestMainWindow>(kernelLinks, profile, log);
    ASSERT_TRUE(pWindow->Create(CZeriDarevoDlg::kTemplateId, nullptr));
    // The whole log must match, in order: an extra, missing or moved step fails the test. The
    // kernel's own steps, from InitWebRequests to InitTransport, have to fall between
    // BeforeKernelInit and AfterKernelInit.
    const std::vector<std::string> expected = {"StartCommandService", "timer 36 150", "StartSocketEngine",
        "BeforeKernelInit", "InitKernel 32773 32774 32775 32786", "InitWebRequests", "StartEngine zeridarevo.test", "StartResolver zeridarevo.test",
        "StartTimerQueue", "AcquireKeyContainer S6K OakhOjhgme", "SetWebConfigListener", "StartTimerService",
        "InitTransport 0.0.0 ZeriDarevo", "AfterKernelInit", "timer 55 60000", "RunFirstRunWizard", "timer 6 1000", "timer 7 500",
        "timer 12 30000", "timer 13 3600000", "timer 38 1000", "timer 44 1000",
        // Offscreen there is no notification area: the tray icon is added again later.
        "timer 29 5000"};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(kernel.IsInitialized());
    EXPECT_EQ(pWindow->GetFatalExitCode(), 0);
    // The window goes before the kernel is shut down, since its links point to that kernel.
    pWindow.reset();
    // Steps run in order from 1 to 7. Step 3 takes arguments and so cannot be called through the
    // same loop, which is why the list is split around it.
    for (auto step : {&CKernel::ShutdownStep1, &CKernel::ShutdownStep2})
        (kernel.*step)();
    kernel.ShutdownStep3(0, "Closing");
    for (auto step : {&CKernel::ShutdownStep4, &CKernel::ShutdownStep5, &CKernel::ShutdownStep6,
             &CKernel::ShutdownStep7})
        (kernel.*step)();
}

// One start of the window: switches and stored account go in; the command service, the visibility
// and the exact sequence of log-on entries are expected out.
struct TSwitchCase
{
    const char* pszName;
    std::vector<std::string> arguments;
    std::string sStoredUser;
    std::string sStoredPassword;
    bool bCommandService;
    bool bVisible;
    std::vector<std::string> logon;
};

TEST_F(MainWindowTest, SwitchesDecideTheCommandServiceTheShowingAndTheLogOn)
{
    // A stored name with a password logs on, a name without one opens the dialog, and no name at
    // all runs the wizard. Adding -Password to -Username changes nothing in the expected entries.
    // The last two rows expect no log-on entry at all, "donotlogon" even with a complete stored
    // account.
    const TSwitchCase cases[] = {
        {"plain", {}, "", "", true, true, {"RunFirstRunWizard"}},
        {"novoipapi", {"-novoipapi"}, "", "", false, true, {"RunFirstRunWizard"}},
        {"minimized", {"-minimized"}, "", "", true, false, {"RunFirstRunWizard"}},
        {"user alone", {"-Username:bob"}, "", "", true, true, {"SetStoredAccount bob ''", "ShowLogonDialog"}},
        {"user and password", {"-Username:bob", "-Password:secret"}, "", "", true, true,
            {"SetStoredAccount bob ''", "ShowLogonDialog"}},
        {"stored account", {}, "alice", "pw", true, true, {"Logon"}},
        {"stored without password", {}, "alice", "", true, true, {"ShowLogonDialog"}},
        {"donotlogon", {"-donotlogon"}, "alice", "pw", true, true, {}},
        {"live update", {"-DoLiveUpdate:5"}, "", "", true, true, {}},
    };
    const std::set<std::string> logonEntries = {"RunFirstRunWizard", "ShowLogonDialog", "Logon"};
    for (const TSwitchCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Cleared before the start, so that entries of the previous case, including those from
        // closing its window, are not counted.
        log.clear();
        links.sUserName = c.sStoredUser;
        links.sPassword = c.sStoredPassword;
        ASSERT_TRUE(Start(c.arguments));
        EXPECT_EQ(Has("StartCommandService"), c.bCommandService);
        EXPECT_EQ(pWindow->IsCommandServiceStarted(), c.bCommandService);
        EXPECT_EQ(pWindow->IsWindowVisible(), c.bVisible);
        std::vector<std::string> logon;
        // Keeps only the log-on entries, in their order. SetStoredAccount is matched by its
        // beginning because the account follows in the same entry; rfind from position 0 succeeds
        // only at the start of the text.
        std::copy_if(log.begin(), log.end(), std::back_inserter(logon), [&](const std::string& s) {
            return logonEntries.count(s) != 0 || s.rfind("SetStoredAccount", 0) == 0;
        });
        EXPECT_EQ(logon, c.logon);
        pWindow.reset();
    }
}

TEST_F(MainWindowTest, FatalStartStepsAskToRestartAndEndTheProcessWithAnError)
{
    // The two flags choose which start step fails, iAnswer is the reply to the question, and tail
    // is what the log must end with.
    struct TCase
    {
        bool bSocketFails;
        bool bKernelFails;
        int iAnswer;
        std::vector<std::string> tail;
    } cases[] = {
        {true, false, IDYES, {"StartSocketEngine", "AskYesNo Critical socket error 7,11: Unable to start the core engine, the application cannot continue.", "Restart"}},
        {true, false, IDNO, {"StartSocketEngine", "AskYesNo Critical socket error 7,11: Unable to start the core engine, the application cannot continue."}},
        {false, true, IDNO, {"InitKernel 32773 32774 32775 32786", "AskYesNo Critical error 3,5: Unable to start the core engine, the application cannot continue."}},
    };
    for (const TCase& c : cases) {
        log.clear();
        links.bSocketEngineFails = c.bSocketFails;
        links.bKernelFails = c.bKernelFails;
        links.iAnswer = c.iAnswer;
        // The result of Start is not checked here; the exit code below tells that the start
        // failed.
        Start();
        // Without this check a log shorter than the tail would put the iterator below before the
        // beginning.
        ASSERT_GE(log.size(), c.tail.size());
        // Comparing the end of the log also shows what did not happen: after IDNO the question is
        // the last entry, so a "Restart" behind it would fail the case.
        EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<long>(c.tail.size()), log.end()), c.tail);
        EXPECT_NE(pWindow->GetFatalExitCode(), 0);
        pWindow.reset();
    }
}

// Walks the menu depth first: an entry with a sub-menu adds its text to popups and is entered,
// another adds its id. Since ids is a set, an id found in two places still counts as one.
void CollectIds(const CMenu& menu, std::vector<std::string>& popups, std::set<UINT>& ids)
{
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
        if (CMenu* pSub = menu.GetSubMenu(i); pSub != nullptr) {
            std::string sText;
            menu.GetMenuString(static_cast<UINT>(i), sText, MF_BYPOSITION);
            popups.push_back(sText);
            CollectIds(*pSub, popups, ids);
        } else {
            ids.insert(menu.GetMenuItemID(i));
        }
    }
}

TEST_F(MainWindowTest, MenuBarLeavesOutTheTestersItems)
{
    ASSERT_TRUE(Start());
    std::vector<std::string> popups;
    std::set<UINT> ids;
    CollectIds(pWindow->GetMenuBar(), popups, ids);
    EXPECT_EQ(std::count(popups.begin(), popups.end(), "#Test"), 0);
    for (UINT uiRemoved : {33181u, 32928u, 32929u, 32965u, 33210u, 33211u, 33197u, 33194u, 32951u, 32955u, 32959u,
             32933u, 32937u, 32964u, 33178u, 33179u, 33175u})
        EXPECT_EQ(ids.count(uiRemoved), 0u) << uiRemoved;
    // These show that the walk really found items; with an empty menu the checks above would pass
    // as well.
    for (UINT uiKept : {32772u, 32773u, 32771u, 32774u, 32784u, 33169u})
        EXPECT_EQ(ids.count(uiKept), 1u) << uiKept;
}

TEST_F(MainWindowTest, SkinChoiceFallsBackToTheBuiltInSkinAndRenumbersOldIndexes)
{
    struct TCase
    {
        const char* pszName;
        std::map<std::string, std::string> stored;
        std::vector<std::string> arguments;
        // In the order of the rows: the file's path, the skin source and the built-in skin's
        // index. An index stored under version 1 is renumbered (5 becomes 4, while 0 and 40 become
        // 2); under version 2 the 7 stays 7 when the editor switch is given.
        TSkinChoice expected;
    } cases[] = {
        {"first start", {}, {}, {"", 0, 2}},
        {"stored file without editor", {{"Skins\\Version", "2"}, {"ActiveSkin\\iSkinSource", "1"},
             {"ActiveSkin\\sSkinSource", "/nonexistent/skin.zip"}, {"ActiveSkin\\iInternalSkin", "7"}}, {},
            {"/nonexistent/skin.zip", 0, 0}},
        {"missing file with editor", {{"Skins\\Version", "2"}, {"ActiveSkin\\iSkinSource", "1"},
             {"ActiveSkin\\sSkinSource", "/nonexistent/skin.zip"}, {"ActiveSkin\\iInternalSkin", "7"}},
            {"-editskin"}, {"/nonexistent/skin.zip", 1, 7}},
        {"old 0", {{"Skins\\Version", "1"}, {"ActiveSkin\\iInternalSkin", "0"}}, {"-skinedit"}, {"", 0, 2}},
        {"old 5", {{"Skins\\Version", "1"}, {"ActiveSkin\\iInternalSkin", "5"}}, {"-skinedit"}, {"", 0, 4}},
        {"old 40", {{"Skins\\Version", "1"}, {"ActiveSkin\\iInternalSkin", "40"}}, {"-skinedit"}, {"", 0, 2}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Replaces all stored values, so nothing the previous window wrote carries over.
        profile.values = c.stored;
        ASSERT_TRUE(Start(c.arguments));
        EXPECT_EQ(pWindow->GetSkinChoice(), c.expected);
        // The file does not exist, so the built-in skin is loaded even where the reported choice
        // still names the file as source 1.
        EXPECT_EQ(pWindow->GetLoadedSkinSource(), CSkinDialog::SkinSourceResource);
        // Version 2 is stored after each start, which keeps an index from being renumbered a
        // second time.
        EXPECT_EQ(profile.values["Skins\\Version"], "2");
        pWindow.reset();
    }
}

TEST_F(MainWindowTest, ButtonLayoutFollowsTheSizeButtonsAttributes)
{
    struct TCase
    {
        const char* pszSizeAttributes;
        const char* pszActiveCallsAttributes;
        // Small x and y, large x and y, then the autohide flags of the size button and of the
        // active calls button; a missing number is -1. The size button stays only with a complete
        // pair: smallx with largey is not enough, so that row hides it.
        CZeriDarevoDlg::TButtonLayout expected;
        bool bSizeButtonHidden;
    } cases[] = {
        {R"(smallx="300" smally="400" largex="500" largey="600")", "", {300, 400, 500, 600, false, false}, false},
        {R"(smallx="300" smally="400")", "", {300, 400, -1, -1, false, false}, false},
        {R"(smallx="300" largey="600")", "", {300, -1, -1, 600, false, false}, true},
        {"", R"(autohide="true")", {-1, -1, -1, -1, false, true}, true},
        {R"(largex="500" largey="600" autohide="yes")", "", {-1, -1, 500, 600, true, false}, false},
    };
    ASSERT_TRUE(Start());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszSizeAttributes);
        const std::string sXml = std::string(R"(<skin><view id="MainView"><button id="button.size" )")
            + c.pszSizeAttributes + R"(/><button id="show.activecalls" )" + c.pszActiveCallsAttributes
            + "/></view></skin>";
        ASSERT_TRUE(SkinDocument::GetInstance().ParseXml(sXml));
        // One window serves all rows, and an earlier row may have hidden the button. Showing it
        // first makes the check below depend on this row's layout alone.
        pWindow->GetDlgItem(1057)->ShowWindow(SW_SHOW);
        pWindow->ApplyButtonLayout();
        EXPECT_EQ(pWindow->GetButtonLayout(), c.expected);
        EXPECT_EQ(pWindow->GetDlgItem(1057)->IsWindowVisible(), !c.bSizeButtonHidden);
        CSkinDialog::TSkinControl* pRecord = nullptr;
        ASSERT_TRUE(pWindow->FindSkinControl("show.activecalls", pRecord));
        EXPECT_EQ(pRecord->bKeptHidden, c.expected.bActiveCallsAutoHide);
    }
}

// Of the three links along the bottom only the account link shows, offline
// and online.
TEST_F(MainWindowTest, OnlyTheAccountLinkOfTheBottomRowShows)
{
    ASSERT_TRUE(Start());
    const auto hidden = [&](UINT uiId) { return WidgetOf(*pWindow->GetDlgItem(uiId))->isHidden(); };
    // Offline comes first because GoOnline changes the same window for good within this test.
    for (bool bOnline : {false, true}) {
        if (bOnline)
            pWindow->GoOnline();
        EXPECT_FALSE(hidden(1079)) << bOnline;
        EXPECT_TRUE(hidden(1080)) << bOnline;
        EXPECT_TRUE(hidden(1081)) << bOnline;
    }
}

} // namespace
} // namespace Zeq::Ng
