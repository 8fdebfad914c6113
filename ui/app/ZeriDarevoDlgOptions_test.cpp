// The main window's options: the start's load, the options sheet's apply
// (only a port change logs on anew), the audio wizard, the language menu
// and the WAN test's result.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "client/kernel/KernelNotifications.h"
#include "client/kernel/MostUsedStore.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "platform/Process.h"
#include "platform/TestEnvironment.h"
#include "platform/TestFolder.h"
#include "platform/desktopentries/DesktopEntries.h"
#include "platform/desktopentries/DesktopEntriesTesting.h"
#include "platform/ui/session/GlobalHotkeys.h"
#include "platform/ui/session/IdleTime.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/app/OptionsKernel.h"
#include "ui/app/OptionsPages.h"
#include "ui/app/SessionKernelTesting.h"
#include "ui/app/TimerKernel.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/dialogs/OptionsSheetTesting.h"
#include "ui/dialogs/SetHotkey.h"

namespace Zeq::Ng {
namespace {

// What the options ask of the kernel, in the log: "codec 2", "phonebook 0",
// "udp port 3830", "profile alice", "save account".
class CRecordingOptionsKernel final : public IOptionsKernel
{
public:
    explicit CRecordingOptionsKernel(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    void SetCodecMode(int32_t iMode) override { m_log.push_back("codec " + std::to_string(iMode)); }
    void SetAutoPhonebookEnabled(bool bEnabled) override { m_log.push_back(bEnabled ? "phonebook 1" : "phonebook 0"); }
    void SetUdpPort(int32_t iPort) override { m_log.push_back("udp port " + std::to_string(iPort)); }
    bool IsVtpDroppedWhileConnecting() override { return bTakesGateway; }
    std::string GetConnectionServerAddressText() override { return sGateway; }
    void SetConnectionServerAddressText(const std::string& sText) override
    {
        m_log.push_back("gateway " + sText);
        sGateway = sText;
    }
    void UpdateProfile(const TContact& profile) override { m_log.push_back("profile " + profile.firstName); }
    CSettingsZeriDarevo& GetAccountSettings() override { return settings; }
    void SaveAccountSettings() override { m_log.push_back("save account"); }

    CSettingsZeriDarevo settings;
    bool bTakesGateway = false;
    std::string sGateway;

private:
    std::vector<std::string>& m_log;
};

// The sheet runs the test's edit on the pages and answers as told; the
// wizard picks the test's devices.
class CScriptedOptionsDialogs final : public IOptionsDialogs
{
public:
    explicit CScriptedOptionsDialogs(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    bool RunOptionsSheet(CWnd&, int iStartPage, TOptionsPages& pages) override
    {
        m_log.push_back("sheet " + std::to_string(iStartPage));
        shown = pages;
        if (edit)
            edit(pages);
        return bAccept;
    }
    bool RunAudioWizard(CWnd&, std::string& sInput, std::string& sOutput, std::string& sRing) override
    {
        m_log.push_back("wizard " + sInput + " | " + sOutput + " | " + sRing);
        sInput = "Wizard Mic";
        sOutput = "Wizard Out";
        sRing = "Wizard Bell";
        return bAccept;
    }

    std::function<void(TOptionsPages&)> edit;
    bool bAccept = true;
    TOptionsPages shown;

private:
    std::vector<std::string>& m_log;
};

// Holds what is registered; like the X server it grants a combination to
// one holder only and refuses the next, in the log as "refused 2 3 75".
class COptionsRecordingHotkeys final : public IGlobalHotkeys
{
public:
    explicit COptionsRecordingHotkeys(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    bool RegisterHotKey(HWND, int iId, UINT uiModifiers, UINT uiKey) override
    {
        const std::string sKey = std::to_string(iId) + " " + std::to_string(uiModifiers) + " " + std::to_string(uiKey);
        for (const auto& [iHolder, key] : held) {
            if (key == std::pair {uiModifiers, uiKey}) {
                m_log.push_back("refused " + sKey);
                return false;
            }
        }
        held[iId] = {uiModifiers, uiKey};
        m_log.push_back("register " + sKey);
        return true;
    }
    bool UnregisterHotKey(HWND, int iId) override { return held.erase(iId) != 0; }

    // By id: modifiers, key.
    std::map<int, std::pair<UINT, UINT>> held;

private:
    std::vector<std::string>& m_log;
};

// The idle timer's status requests in the log: "SetUserStatus 4".
class CStatusTimerKernel final : public ITimerKernel
{
public:
    explicit CStatusTimerKernel(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    void SetUserStatus(uint16_t uiStatus) override { m_log.push_back("SetUserStatus " + std::to_string(uiStatus)); }
    bool SendClientInfo(const CUsageStatistics&) override { return false; }
    int32_t FindConnectedCall() override { return -1; }
    bool GetCallLineQuality(int32_t, int32_t&) override { return false; }
    bool StartVersionCheck(const std::string&, VersionChecker::IVersionCheckerCheck*, uint32_t&) override
    {
        return false;
    }
    void CancelVersionCheck(uint32_t) override { }

private:
    std::vector<std::string>& m_log;
};

class CFixedIdleTime final : public IIdleTime
{
public:
    bool GetIdleMilliseconds(uint64_t* pMs) override
    {
        *pMs = uiIdleMs;
        return true;
    }
    uint64_t uiIdleMs = 0;
};

// The window as its tests see it: its own device list.
class COptionsWindow final : public CTimerLoggingWindow
{
public:
    using CTimerLoggingWindow::CTimerLoggingWindow;
    std::vector<std::string> captureDevices;
    std::vector<std::string> playoutDevices;

protected:
    std::vector<std::string> ListAudioDevices(bool bCapture) override
    {
        return bCapture ? captureDevices : playoutDevices;
    }
};

class OptionsTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        SetGlobalHotkeys(&hotkeys);
        SetIdleTime(&idle);
        KernelEventsTest::SetUp();
        pWindow.reset();
        pOptionsWindow = new COptionsWindow(links, profile, log);
        pWindow.reset(pOptionsWindow);
        ASSERT_TRUE(pWindow->Create(CZeriDarevoDlg::kTemplateId, nullptr));
        pWindow->UseOptionsSeams(&kernel, &dialogs);
        pWindow->UseSessionKernel(session);
        pWindow->UseTimerKernel(timers);
        log.clear();
    }
    void TearDown() override
    {
        KernelEventsTest::TearDown();
        SetIdleTime(nullptr);
        SetGlobalHotkeys(nullptr);
    }
    // Waits until every desktop registration asked for has reported back.
    void SettleDesktopEntries()
    {
        EXPECT_TRUE(Platform::PumpUntil([&] { return !pWindow->IsDesktopRegistrationPending(); }))
            << "the desktop registration did not report back";
    }
    size_t Count(const std::string& sPrefix) const
    {
        return size_t(std::count_if(
            log.begin(), log.end(), [&](const std::string& s) { return s.rfind(sPrefix, 0) == 0; }));
    }

    COptionsWindow* pOptionsWindow = nullptr;
    COptionsRecordingHotkeys hotkeys {log};
    CFixedIdleTime idle;
    CRecordingOptionsKernel kernel {log};
    CScriptedOptionsDialogs dialogs {log};
    CFakeSessionKernel session {log};
    CStatusTimerKernel timers {log};
};

// The start loads the profile and writes back what the window then uses:
// a flag of 2 is off, missing devices are chosen, the old language choice
// is taken.
TEST_F(OptionsTest, TheStartLoadsAndWritesBackTheOptions)
{
    pWindow.reset();
    profile.values.clear();
    profile.values["View\\ShowOnIncomingCall"] = "2";
    profile.values["General\\AwayMinutes"] = "0";
    profile.values["Settings\\LanguageType"] = "2";
    pOptionsWindow = new COptionsWindow(links, profile, log);
    pOptionsWindow->captureDevices = {"USB Microphone", "Headset Microphone"};
    pOptionsWindow->playoutDevices = {"Speakers", "Headset Earphone"};
    pWindow.reset(pOptionsWindow);
    ASSERT_TRUE(pWindow->Create(CZeriDarevoDlg::kTemplateId, nullptr));
    EXPECT_FALSE(pWindow->GetOptions().bShowOnIncomingCall);
    EXPECT_EQ(profile.values["View\\ShowOnIncomingCall"], "0");
    EXPECT_EQ(profile.values["General\\AwayMinutes"], "5");
    EXPECT_EQ(profile.values["AudioDevices\\Input"], "Headset Microphone");
    EXPECT_EQ(profile.values["AudioDevices\\Ring"], "Speakers");
    EXPECT_EQ(profile.values["Settings\\SelectedLanguageFile"], CZeriDarevoDlg::FindLanguageFolder() + "/german.lang");
    EXPECT_EQ(profile.values.count("Settings\\LanguageType"), 0u);
}

// Only the media port logs off (code 2) and on again; the new port goes to
// the engine first. Every change saves the options and the account.
TEST_F(OptionsTest, OnlyAPortChangeLogsOnAnew)
{
    const struct
    {
        const char* pszCase;
        int iStoredUse;
        std::function<void(TAppOptions&)> edit;
        const char* pszPort; // nullptr: no new log-on
    } cases[] = {
        {"own port on", 0, [](TAppOptions& o) { o.iUsePortSetting = 1; }, "udp port 3830"},
        {"own port off", 1, [](TAppOptions& o) { o.iUsePortSetting = 0; }, "udp port -1"},
        {"another port while on", 1, [](TAppOptions& o) { o.iUseOwnerPort = 4000; }, "udp port 4000"},
        {"another port while off", 0, [](TAppOptions& o) { o.iUseOwnerPort = 4000; }, nullptr},
        {"away minutes", 0, [](TAppOptions& o) { o.iAwayMinutes = 9; }, nullptr},
        {"speed", 0, [](TAppOptions& o) { o.iSpeed = 2; }, nullptr},
        {"no change", 0, [](TAppOptions&) {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        profile.values["Connection\\UsePortSetting"] = std::to_string(c.iStoredUse);
        profile.values["Connection\\UseOwnerPort"] = "3830";
        pWindow->LoadSettings();
        dialogs.edit = [&](TOptionsPages& pages) { c.edit(pages.options); };
        log.clear();
        pWindow->SendMessage(WM_COMMAND, CZeriDarevoDlg::kOptionsCommand, 0);
        const std::vector<std::string> relogon
            = {c.pszPort != nullptr ? c.pszPort : "", "Logoff 2 Port settings changed in the options screen", "Logon"};
        const auto it = std::search(log.begin(), log.end(), relogon.begin(), relogon.end());
        EXPECT_EQ(it != log.end(), c.pszPort != nullptr);
        EXPECT_EQ(Count("Logoff"), c.pszPort != nullptr ? 1u : 0u);
        EXPECT_EQ(Count("Logon"), c.pszPort != nullptr ? 1u : 0u);
        EXPECT_EQ(Count("save account"), 1u);
        EXPECT_EQ(log.front(), "sheet -1");
        TAppOptions expected = dialogs.shown.options;
        c.edit(expected);
        // Without a port change both port values stay.
        if (c.pszPort == nullptr) {
            expected.iUsePortSetting = dialogs.shown.options.iUsePortSetting;
            expected.iUseOwnerPort = dialogs.shown.options.iUseOwnerPort;
        }
        EXPECT_EQ(profile.values["Connection\\UsePortSetting"], std::to_string(expected.iUsePortSetting));
        EXPECT_EQ(profile.values["Connection\\UseOwnerPort"], std::to_string(expected.iUseOwnerPort));
        EXPECT_EQ(profile.values["General\\AwayMinutes"], std::to_string(expected.iAwayMinutes));
        EXPECT_EQ(profile.values["Connection\\Speed"], std::to_string(expected.iSpeed));
    }
}

// The sheet shows the window's options; cancelled it changes nothing.
TEST_F(OptionsTest, CancellingTheSheetWritesNothing)
{
    profile.values["General\\AwayMinutes"] = "7";
    pWindow->LoadSettings();
    const auto before = profile.values;
    dialogs.bAccept = false;
    dialogs.edit = [](TOptionsPages& pages) {
        pages.options.iAwayMinutes = 30;
        pages.options.iUsePortSetting = 1;
    };
    log.clear();
    for (UINT uiCommand :
        {CZeriDarevoDlg::kOptionsCommand, CZeriDarevoDlg::kOptionsCommand2, CZeriDarevoDlg::kSettingsButton})
        pWindow->SendMessage(WM_COMMAND, uiCommand, 0);
    EXPECT_EQ(log, (std::vector<std::string> {"sheet -1", "sheet -1", "sheet -1"}));
    EXPECT_EQ(dialogs.shown.options.iAwayMinutes, 7);
    EXPECT_EQ(profile.values, before);
}

// The Advanced page shows whether the desktop hands callto: links to this
// program now; accepting it registers or removes the handler and the
// autostart entry, and "OtherAssociate" records what the desktop does.
TEST_F(OptionsTest, TheAdvancedPageDrivesTheDesktopEntries)
{
    const Platform::CTestFolder folder;
    folder.UseForXdgFolders();
    const Platform::CDesktopEntries entries;
    std::string sAutostart;
    std::string sError;
    ASSERT_TRUE(Platform::CDesktopEntries::GetAutostartEntryPath(sAutostart, sError)) << sError;
    const auto HasAutostart = [&] { return access(sAutostart.c_str(), F_OK) == 0; };
    profile.values["Advanced\\StartupOnWindows"] = "0";
    profile.values["Advanced\\OtherAssociate"] = "0";
    pWindow->LoadSettings();

    const struct
    {
        const char* pszStep;
        bool bCallto;
        int iStartup;
        bool bShownRegistered;
        const char* pszOtherAssociate;
        bool bAutostart;
    } steps[] = {
        {"register both", true, 1, false, "1", true},
        {"keep both", true, 1, true, "1", true},
        {"remove both", false, 0, true, "0", false},
        {"remove again", false, 0, false, "0", false},
    };
    for (const auto& step : steps) {
        dialogs.edit = [&](TOptionsPages& pages) {
            pages.bCalltoRegistered = step.bCallto;
            pages.options.iStartupOnWindows = step.iStartup;
        };
        pWindow->ShowOptions(-1);
        SettleDesktopEntries();
        EXPECT_EQ(dialogs.shown.bCalltoRegistered, step.bShownRegistered) << step.pszStep;
        EXPECT_EQ(entries.IsCalltoProtocolRegistered(), step.bCallto) << step.pszStep;
        EXPECT_EQ(profile.values["Advanced\\OtherAssociate"], step.pszOtherAssociate) << step.pszStep;
        EXPECT_EQ(HasAutostart(), step.bAutostart) << step.pszStep;
    }

    // Another program's handler stays when the box is cleared.
    const Platform::CDesktopEntries other("/opt/other/zeridarevo");
    ASSERT_TRUE(other.SetCalltoProtocol(true, sError)) << sError;
    dialogs.edit = [](TOptionsPages& pages) { pages.bCalltoRegistered = false; };
    pWindow->ShowOptions(-1);
    SettleDesktopEntries();
    EXPECT_TRUE(other.IsCalltoProtocolRegistered());
    EXPECT_EQ(profile.values["Advanced\\OtherAssociate"], "0");

    // Another program's handler stays when the box is ticked: our entry is
    // not written, and 0 is stored.
    ASSERT_TRUE(other.SetCalltoProtocol(false, sError)) << sError;
    ASSERT_TRUE(Platform::MakeOtherCalltoHandler(sError)) << sError;
    std::string sCallto;
    ASSERT_TRUE(Platform::CDesktopEntries::GetCalltoEntryPath(sCallto, sError));
    dialogs.edit = [](TOptionsPages& pages) { pages.bCalltoRegistered = true; };
    pWindow->ShowOptions(-1);
    SettleDesktopEntries();
    EXPECT_TRUE(entries.IsCalltoProtocolTakenByOther());
    EXPECT_NE(access(sCallto.c_str(), F_OK), 0);
    EXPECT_EQ(profile.values["Advanced\\OtherAssociate"], "0");
    ASSERT_EQ(unlink((folder / "config/mimeapps.list").c_str()), 0);
    ASSERT_EQ(unlink((folder / "data/applications/other-phone.desktop").c_str()), 0);

    // A registration that cannot be written is recorded as off, and the
    // page shows it off the next time.
    ASSERT_EQ(mkdir(sCallto.c_str(), 0700), 0);
    dialogs.edit = [](TOptionsPages& pages) { pages.bCalltoRegistered = true; };
    pWindow->ShowOptions(-1);
    SettleDesktopEntries();
    EXPECT_EQ(profile.values["Advanced\\OtherAssociate"], "0");
    dialogs.edit = nullptr;
    pWindow->ShowOptions(-1);
    SettleDesktopEntries();
    EXPECT_FALSE(dialogs.shown.bCalltoRegistered);
}

// Once the started window is up, the desktop follows the stored wishes:
// the callto: handler is registered when wanted and not ours yet (and
// "OtherAssociate" says what the desktop does), the autostart entry is
// written or removed. Loading the options alone changes nothing there.
TEST_F(OptionsTest, TheStartRegistersWhatTheOptionsAskFor)
{
    const Platform::CTestFolder folder;
    folder.UseForXdgFolders();
    const Platform::CDesktopEntries entries;
    std::string sAutostart;
    std::string sError;
    ASSERT_TRUE(Platform::CDesktopEntries::GetAutostartEntryPath(sAutostart, sError)) << sError;
    const struct
    {
        const char* pszStep;
        const char* pszOtherAssociate;
        const char* pszStartup;
        bool bCallto;
        bool bAutostart;
    } steps[] = {
        {"not wanted", "0", "0", false, false},
        {"both wanted", "1", "1", true, true},
        // A handler already there stays; nothing removes it at start.
        {"autostart not wanted", "0", "0", true, false},
    };
    profile.values["Advanced\\OtherAssociate"] = "1";
    profile.values["Advanced\\StartupOnWindows"] = "1";
    pWindow->LoadSettings();
    EXPECT_FALSE(entries.IsCalltoProtocolRegistered());
    EXPECT_NE(access(sAutostart.c_str(), F_OK), 0);
    for (const auto& step : steps) {
        profile.values["Advanced\\OtherAssociate"] = step.pszOtherAssociate;
        profile.values["Advanced\\StartupOnWindows"] = step.pszStartup;
        pWindow->LoadSettings();
        pWindow->SendMessage(CZeriDarevoDlg::kDesktopEntriesMsg, 0, 0);
        SettleDesktopEntries();
        EXPECT_EQ(entries.IsCalltoProtocolRegistered(), step.bCallto) << step.pszStep;
        EXPECT_EQ(access(sAutostart.c_str(), F_OK) == 0, step.bAutostart) << step.pszStep;
        EXPECT_EQ(pWindow->GetOptions().iOtherAssociate, std::atoi(step.pszOtherAssociate)) << step.pszStep;
    }
}

// The desktop tools run beside the window: while xdg-mime hangs, the start's
// registration has already handed the window back, and its outcome arrives
// once the tool ends.
TEST_F(OptionsTest, TheWindowAnswersWhileTheDesktopToolsRun)
{
    // The start's own registration, with the real tools, is over first.
    Platform::PumpUntilIdle();
    SettleDesktopEntries();
    const Platform::CTestFolder folder;
    folder.UseForXdgFolders();
    std::string sError;
    ASSERT_TRUE(Platform::CreateFolders(folder / "bin", sError)) << sError;
    // Each run waits up to 5 s for the test's word, then notes its arguments
    // and succeeds with no output (no handler known yet).
    const std::string sTool = folder / "bin/xdg-mime";
    ASSERT_TRUE(Platform::SaveFileAtomically(sTool,
        "#!/bin/sh\n"
        "touch \"$0.started\"\n"
        "i=0\n"
        "while [ ! -e \"$0.go\" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done\n"
        "echo \"$*\" >>\"$0.ran\"\n",
        sError))
        << sError;
    ASSERT_EQ(chmod(sTool.c_str(), 0755), 0);
    Platform::CTestEnvironment environment;
    environment.Set("PATH", folder / "bin:" + std::string(std::getenv("PATH")));
    const auto Exists = [](const std::string& sPath) { return access(sPath.c_str(), F_OK) == 0; };
    std::string sAutostart;
    ASSERT_TRUE(Platform::CDesktopEntries::GetAutostartEntryPath(sAutostart, sError)) << sError;
    profile.values["Advanced\\OtherAssociate"] = "1";
    profile.values["Advanced\\StartupOnWindows"] = "1";
    pWindow->LoadSettings();

    const auto start = std::chrono::steady_clock::now();
    pWindow->SendMessage(CZeriDarevoDlg::kDesktopEntriesMsg, 0, 0);
    const auto handled = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(Platform::PumpUntil([&] { return Exists(sTool + ".started"); })) << "xdg-mime was not run";
    // The window serves its messages while the tool still waits.
    bool bAnswered = false;
    QTimer::singleShot(0, [&] { bAnswered = true; });
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_TRUE(Platform::PumpUntil([&] { return bAnswered; }, 5000));
    const auto answered = std::chrono::steady_clock::now() - asked;
    EXPECT_FALSE(Exists(sTool + ".ran")) << "the window waited for xdg-mime";
    EXPECT_TRUE(pWindow->IsDesktopRegistrationPending());
    std::printf("start's registration handed back after %lld ms, a message answered after %lld ms\n",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(handled).count()),
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(answered).count()));

    ASSERT_TRUE(Platform::SaveFileAtomically(sTool + ".go", "", sError)) << sError;
    SettleDesktopEntries();
    std::string sRan;
    ASSERT_TRUE(Platform::ReadWholeFile(sTool + ".ran", sRan, sError)) << sError;
    EXPECT_EQ(sRan,
        "query default x-scheme-handler/callto\n"
        "query default x-scheme-handler/callto\n"
        "default zeridarevo-callto.desktop x-scheme-handler/callto\n");
    EXPECT_TRUE(Exists(sAutostart));
    EXPECT_EQ(pWindow->GetOptions().iOtherAssociate, 1);
}

// The program's own sheet: it shows the window's values, and what the user
// changes on its pages is applied after OK, the desktop entries included.
TEST_F(OptionsTest, TheOptionsSheetShowsTheWindowsValuesAndItsOkIsApplied)
{
    const Platform::CTestFolder folder;
    folder.UseForXdgFolders();
    std::string sAutostart;
    std::string sError;
    ASSERT_TRUE(Platform::CDesktopEntries::GetAutostartEntryPath(sAutostart, sError)) << sError;
    profile.values["Advanced\\StartupOnWindows"] = "0";
    profile.values["Advanced\\OtherAssociate"] = "0";
    profile.values["General\\AwayMinutes"] = "7";
    pWindow->LoadSettings();
    pWindow->UseOptionsSeams(nullptr, nullptr);
    // The voicemail values pass through the sheet's unlisted page.
    CSettingsZeriDarevo& settings = kernel.settings;
    settings.SetVoiceMailEnabled(true);
    settings.SetVoiceMailDelay(40);
    settings.SetNotifyBySms(true);
    settings.SetNotifyNumbers("+31612345678");
    settings.SetRemotePlayback(true);
    settings.SetRemotePlaybackNumbers("+31201234567,+31301234567");
    settings.SetUseCustomWelcomeMessage(true);
    const auto FindSheet = []() -> COptionsSheetV2* {
        for (QWidget* pWidget : QApplication::topLevelWidgets()) {
            CWindowRecord* pRecord = pWidget->isVisible() ? CWindowRecord::FromWidget(pWidget) : nullptr;
            if (auto* pSheet = pRecord != nullptr ? dynamic_cast<COptionsSheetV2*>(pRecord->Object()) : nullptr)
                return pSheet;
        }
        return nullptr;
    };
    // Runs the settings button; act gets the sheet while it shows.
    const auto Open = [&](const std::function<void(COptionsSheetV2&)>& act) {
        bool bShown = false;
        QTimer::singleShot(0, [&] {
            COptionsSheetV2* pSheet = FindSheet();
            bShown = pSheet != nullptr;
            if (bShown)
                act(*pSheet);
        });
        pWindow->SendMessage(WM_COMMAND, CZeriDarevoDlg::kSettingsButton, 0);
        EXPECT_TRUE(bShown);
        SettleDesktopEntries();
    };
    const auto Checked = [](COptionsSheetV2& sheet, UINT uiId) {
        return IsDlgButtonChecked(sheet.m_pageAdvanced, uiId) != 0;
    };

    std::string sAway;
    std::vector<bool> shownChecks;
    Open([&](COptionsSheetV2& sheet) {
        sAway = sheet.m_pageGeneral.GetDlgItemText(COptionsPageGeneral::kAwayEdit);
        sheet.m_pageGeneral.SetDlgItemText(COptionsPageGeneral::kAwayEdit, "9");
        shownChecks = {Checked(sheet, COptionsPageAdvanced::kStartupCheck),
            Checked(sheet, COptionsPageAdvanced::kCalltoCheck)};
        ClickItem(sheet.m_pageAdvanced, COptionsPageAdvanced::kStartupCheck);
        ClickItem(sheet.m_pageAdvanced, COptionsPageAdvanced::kCalltoCheck);
        ClickItem(sheet, IDOK);
    });
    EXPECT_EQ(sAway, "7");
    EXPECT_EQ(shownChecks, (std::vector<bool> {false, false}));
    EXPECT_EQ(profile.values["General\\AwayMinutes"], "9");
    EXPECT_EQ(profile.values["Advanced\\StartupOnWindows"], "1");
    EXPECT_EQ(profile.values["Advanced\\OtherAssociate"], "1");
    EXPECT_TRUE(settings.GetVoiceMailEnabled());
    EXPECT_EQ(settings.GetVoiceMailDelay(), 40);
    EXPECT_TRUE(settings.GetNotifyBySms());
    EXPECT_EQ(settings.GetNotifyNumbers(), "+31612345678");
    EXPECT_TRUE(settings.GetRemotePlayback());
    EXPECT_EQ(settings.GetRemotePlaybackNumbers(), "+31201234567,+31301234567");
    EXPECT_TRUE(settings.GetUseCustomWelcomeMessage());
    std::string sOutput;
    int iExitCode = -1;
    ASSERT_TRUE(Platform::RunProcessForOutput({"desktop-file-validate", sAutostart}, 4096, sOutput, iExitCode, sError))
        << sError;
    EXPECT_EQ(iExitCode, 0);
    EXPECT_EQ(sOutput, "");
    ASSERT_TRUE(Platform::RunProcessForOutput(
        {"xdg-mime", "query", "default", "x-scheme-handler/callto"}, 4096, sOutput, iExitCode, sError))
        << sError;
    EXPECT_EQ(sOutput, "zeridarevo-callto.desktop\n");

    // The next opening shows both on; clearing them takes the entries away.
    Open([&](COptionsSheetV2& sheet) {
        shownChecks = {Checked(sheet, COptionsPageAdvanced::kStartupCheck),
            Checked(sheet, COptionsPageAdvanced::kCalltoCheck)};
        ClickItem(sheet.m_pageAdvanced, COptionsPageAdvanced::kStartupCheck);
        ClickItem(sheet.m_pageAdvanced, COptionsPageAdvanced::kCalltoCheck);
        ClickItem(sheet, IDOK);
    });
    EXPECT_EQ(shownChecks, (std::vector<bool> {true, true}));
    EXPECT_NE(access(sAutostart.c_str(), F_OK), 0);
    EXPECT_FALSE(Platform::CDesktopEntries().IsCalltoProtocolRegistered());
    EXPECT_EQ(profile.values["Advanced\\StartupOnWindows"], "0");
    EXPECT_EQ(profile.values["Advanced\\OtherAssociate"], "0");

    // Cancel applies nothing.
    log.clear();
    Open([&](COptionsSheetV2& sheet) {
        sheet.m_pageGeneral.SetDlgItemText(COptionsPageGeneral::kAwayEdit, "3");
        ClickItem(sheet, IDCANCEL);
    });
    EXPECT_EQ(profile.values["General\\AwayMinutes"], "9");
    EXPECT_EQ(Count("save account"), 0u);
}

// The hot keys the sheet switches on are registered at once, and the new
// away minutes are what the idle timer goes by.
TEST_F(OptionsTest, TheAppliedOptionsTakeEffect)
{
    dialogs.edit = [](TOptionsPages& pages) {
        pages.options.hotkeys.keys[2].bEnabled = true;
        pages.options.hotkeys.keys[2].uiKey = 75;
        pages.options.iAwayMinutes = 2;
    };
    Send(msgSTATUS_CHANGE, CZeriDarevoDlg::kStatusOnline);
    log.clear();
    pWindow->ShowOptions(-1);
    EXPECT_EQ(Count("register 2 6 75"), 1u);
    EXPECT_EQ(Count("register 0 0 123"), 1u);
    idle.uiIdleMs = 2 * 60000 + 1;
    log.clear();
    pWindow->OnTimer(CZeriDarevoDlg::kIdleTimer);
    EXPECT_EQ(log, (std::vector<std::string> {"SetUserStatus 4"}));
    EXPECT_EQ(CZeriDarevoDlg::ReadHotkeys(profile).keys[2].uiKey, 75u);
    EXPECT_EQ(profile.values["General\\AwayMinutes"], "2");
}

// The proxy, most-used and voicemail values go to the account's settings;
// the own record is sent only when the page changed it.
TEST_F(OptionsTest, AccountValuesAndTheOwnRecord)
{
    const struct
    {
        const char* pszCase;
        bool bEditRecord;
        size_t uiProfiles;
    } cases[] = {{"record unchanged", false, 0}, {"record changed", true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        dialogs.edit = [&](TOptionsPages& pages) {
            pages.sProxyUsername = "proxyuser";
            pages.sProxyPassword = "pw";
            pages.iVoiceMailDelay = 40;
            if (c.bEditRecord)
                pages.ownContact.firstName = "Ally";
        };
        log.clear();
        pWindow->ShowOptions(2);
        EXPECT_EQ(log.front(), "sheet 2");
        EXPECT_EQ(Count("profile Ally"), c.uiProfiles);
        EXPECT_EQ(kernel.settings.GetProxyUsername(), "proxyuser");
        EXPECT_EQ(kernel.settings.GetProxyPassword(), "pw");
        EXPECT_EQ(kernel.settings.GetVoiceMailDelay(), 40);
        const auto save = std::find(log.begin(), log.end(), "save account");
        EXPECT_NE(save, log.end());
    }
    EXPECT_EQ(pWindow->GetOwnContact().firstName, "Ally");
}

// After OK the window's most-used timer rebuilds the contacts pane's
// most-used group as the sheet left it: hidden when switched off, back
// with the new limit when on.
TEST_F(OptionsTest, TheMostUsedGroupFollowsTheSheetOnItsTimer)
{
    CMostUsedStore& store = links.kernelUi.GetMostUsedStore();
    store.RemoveAll();
    for (const char* pszNumber : {"0301111", "0302222", "0303333"})
        store.AddCallUse(pszNumber, CVoipCommonTypes::NoCountry, 0);
    CContactListModel& model =
        static_cast<CChildDlgContacts&>(*pWindow->GetPane(CZeriDarevoDlg::kContactsPaneIndex)).GetList().Model();
    for (const bool bShow : {false, true}) {
        SCOPED_TRACE(bShow);
        dialogs.edit = [&](TOptionsPages& pages) {
            pages.bShowMostUsedContactList = bShow;
            pages.iMaxMostUsedContactListItems = 2;
        };
        log.clear();
        pWindow->ShowOptions(-1);
        EXPECT_EQ(Count("timer 39 "), 1u);
        pWindow->OnTimer(CZeriDarevoDlg::kMostUsedTimer);
        const CContactListModel::TItem* pHeader = model.GetMostUsedGroup();
        ASSERT_NE(pHeader, nullptr);
        EXPECT_EQ(pHeader->bVisible, bShow);
        EXPECT_EQ(pHeader->children.size(), 2u);
        for (const CContactListModel::TItem* pItem : pHeader->children)
            EXPECT_EQ(pItem->bVisible, bShow);
    }
    store.RemoveAll();
}

// The sheet shows the kernel's gateway; a typed one goes back only while
// the kernel takes one.
TEST_F(OptionsTest, TheTypedGatewayGoesToTheKernelOnlyWhileItTakesOne)
{
    for (const bool bTakes : {false, true}) {
        SCOPED_TRACE(bTakes);
        kernel.bTakesGateway = bTakes;
        kernel.sGateway = "127.0.0.10";
        dialogs.edit = [](TOptionsPages& pages) { pages.sManualGateway = "127.0.0.30"; };
        log.clear();
        pWindow->ShowOptions(-1);
        EXPECT_EQ(dialogs.shown.sManualGateway, "127.0.0.10");
        EXPECT_EQ(Count("gateway 127.0.0.30"), bTakes ? 1u : 0u);
        EXPECT_EQ(Count("gateway"), bTakes ? 1u : 0u);
    }
}

// The confirmed devices go to the running calls and to the command
// service's programs: the speakerphone pair while that mode is on.
TEST_F(OptionsTest, ConfirmedDevicesGoToTheCallsAndTheCommandService)
{
    dialogs.edit = [](TOptionsPages& pages) {
        pages.options.sInput = "Mic A";
        pages.options.sOutput = "Speakers";
        pages.options.sInputSP = "Headset Mic";
        pages.options.sOutputSP = "Headset";
        pages.options.sRing = "Bell";
    };
    for (const bool bSpeakerphone : {false, true}) {
        SCOPED_TRACE(bSpeakerphone);
        if (bSpeakerphone)
            pWindow->SendMessage(WM_COMMAND, 1004, 0);
        log.clear();
        pWindow->ShowOptions(-1);
        const std::vector<std::string> expected = bSpeakerphone
            ? std::vector<std::string> {"AudioDevices Headset Mic | Headset | speakerphone",
                  "devices Headset Mic | Headset"}
            : std::vector<std::string> {"AudioDevices Mic A | Speakers", "devices Mic A | Speakers"};
        std::vector<std::string> told;
        std::copy_if(log.begin(), log.end(), std::back_inserter(told), [](const std::string& s) {
            return s.rfind("AudioDevices", 0) == 0 || s.rfind("devices", 0) == 0;
        });
        EXPECT_EQ(told, expected);
        EXPECT_EQ(profile.values["AudioDevices\\Ring"], "Bell");
        EXPECT_EQ(profile.values["AudioDevices\\InputSP"], "Headset Mic");
    }
}

// The wizard starts from the loaded devices (the defaults when none are
// stored) and its choices become Input, Output and Ring for the calls;
// cancelled, nothing changes.
TEST_F(OptionsTest, TheAudioWizard)
{
    pOptionsWindow->captureDevices = {"Headset Mic"};
    pOptionsWindow->playoutDevices = {"Speakers"};
    profile.values.erase("AudioDevices\\Input");
    profile.values.erase("AudioDevices\\Output");
    profile.values.erase("AudioDevices\\Ring");
    profile.values.erase("AudioDevices\\InputSP");
    pWindow->LoadSettings();
    log.clear();
    dialogs.bAccept = false;
    // Tools' "Start Audiowizard..." gives the command.
    std::string sItem;
    pWindow->GetMenuBar().GetMenuString(CZeriDarevoDlg::kAudioWizardCommand, sItem, MF_BYCOMMAND);
    EXPECT_EQ(sItem, "Start Audiowizard...");
    pWindow->SendMessage(WM_COMMAND, CZeriDarevoDlg::kAudioWizardCommand, 0);
    EXPECT_EQ(log, (std::vector<std::string> {"wizard Headset Mic | Speakers | Speakers"}));
    EXPECT_EQ(profile.values.count("AudioDevices\\Input"), 0u);
    dialogs.bAccept = true;
    log.clear();
    pWindow->RunAudioWizard();
    EXPECT_EQ(Count("devices Wizard Mic | Wizard Out"), 1u);
    EXPECT_EQ(profile.values["AudioDevices\\Input"], "Wizard Mic");
    EXPECT_EQ(profile.values["AudioDevices\\Output"], "Wizard Out");
    EXPECT_EQ(profile.values["AudioDevices\\Ring"], "Wizard Bell");
    EXPECT_EQ(profile.values["AudioDevices\\InputSP"], "Headset Mic");
}

// Both ends of a WAN test forget it; a result is kept for the account.
TEST_F(OptionsTest, TheWanTestsResult)
{
    kernel.settings.SetCashedBestWanNumber(-1);
    pWindow->OnError(0, "no servers");
    EXPECT_EQ(pWindow->GetWanTest(), nullptr);
    EXPECT_EQ(kernel.settings.GetCashedBestWanNumber(), -1);
    pWindow->OnFinished(0, 3);
    EXPECT_EQ(pWindow->GetWanTest(), nullptr);
    EXPECT_EQ(kernel.settings.GetCashedBestWanNumber(), 3);
}

// The hot-key page of the program's sheet: the window's defaults on the
// first opening, then what its switches and its dialog change is stored
// and registered after OK.
TEST_F(OptionsTest, TheHotKeyPageChangesTheRegisteredKeys)
{
    pWindow->UseOptionsSeams(nullptr, nullptr);
    const auto Open = [&](const std::function<void(COptionsPageHotKeys&)>& act) {
        bool bShown = false;
        QTimer::singleShot(0, [&] {
            COptionsSheetV2* pSheet = FindShownDialog<COptionsSheetV2>();
            bShown = pSheet != nullptr;
            if (pSheet == nullptr)
                return;
            CListCtrl& list = pSheet->GetPageList();
            for (int i = 0; i < list.GetItemCount(); ++i) {
                if (list.GetItemData(i) == reinterpret_cast<DWORD_PTR>(&pSheet->m_pageHotKeys))
                    pSheet->SelectPage(i);
            }
            PumpUntilIdle();
            act(pSheet->m_pageHotKeys);
            ClickItem(*pSheet, IDOK);
        });
        pWindow->SendMessage(WM_COMMAND, CZeriDarevoDlg::kSettingsButton, 0);
        EXPECT_TRUE(bShown);
    };
    // Sets the row's combination in the dialog, by keys as a person types.
    const auto Change = [](COptionsPageHotKeys& page, int iRow, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        page.GetKeyList().SetItemState(iRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        QTimer::singleShot(0, [&] {
            if (CSetHotkey* pDialog = FindShownDialog<CSetHotkey>()) {
                QTest::keyClick(WidgetOf(*pDialog->GetDlgItem(CSetHotkey::kHotKeyField)), key, modifiers);
                ClickItem(*pDialog, IDOK);
            }
        });
        ClickItem(page, COptionsPageHotKeys::kChangeButton);
    };

    std::vector<std::vector<std::string>> rows;
    Open([&](COptionsPageHotKeys& page) {
        for (int i = 0; i < page.GetKeyList().GetItemCount(); ++i)
            rows.push_back({page.GetKeyList().GetItemText(i, 1), page.GetKeyList().GetItemText(i, 2)});
    });
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>> {{"Enabled", "F12"}, {"Disabled", "CTRL + SHIFT + D"},
                        {"Disabled", "CTRL + SHIFT + H"}, {"Disabled", "CTRL + SHIFT + A"},
                        {"Disabled", "CTRL + SHIFT + O"}}));
    EXPECT_EQ(hotkeys.held, (std::map<int, std::pair<UINT, UINT>> {{0, {0, 123}}}));

    // Two rows with one combination: both stored, the second refused.
    log.clear();
    Open([&](COptionsPageHotKeys& page) {
        Change(page, 1, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        Change(page, 2, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    });
    EXPECT_EQ(profile.values["Hotkeys\\DialKey"], "1");
    EXPECT_EQ(profile.values["Hotkeys\\HangupKey"], "1");
    EXPECT_EQ(profile.values["Hotkeys\\DialVKCode"], "75");
    EXPECT_EQ(profile.values["Hotkeys\\HangupVKCode"], "75");
    EXPECT_EQ(profile.values["Hotkeys\\DialModifiers"], "3");
    EXPECT_EQ(profile.values["Hotkeys\\HangupModifiers"], "3");
    EXPECT_EQ(hotkeys.held, (std::map<int, std::pair<UINT, UINT>> {{0, {0, 123}}, {1, {3, 75}}}));
    EXPECT_EQ(Count("refused 2 3 75"), 1u);

    // The global switch off: no key stays registered.
    Open([&](COptionsPageHotKeys& page) { ClickItem(page, COptionsPageHotKeys::kEnableCheck); });
    EXPECT_EQ(profile.values["Hotkeys\\Enabled"], "0");
    EXPECT_TRUE(hotkeys.held.empty());
}

} // namespace
} // namespace Zeq::Ng
