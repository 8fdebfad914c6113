// The View menu's switches (most-used group, address-book contacts), the
// commands greyed while logged off, the "Size" button, the verification
// code's item, and the address-book plug-in's reports in the contact list.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <array>
#include <string>
#include <thread>
#include <vector>

#include "client/kernel/SettingsZeriDarevo.h"
#include "client/stores/Contact.h"
#include "client/stores/ContactStore.h"
#include "client/stores/WallClock.h"
#include "platform/ui/Menu.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/MenuInput.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/app/OptionsKernel.h"
#include "ui/app/OutlookContactEvent.h"
#include "ui/app/SessionKernelTesting.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/skin/SkinButton2.h"

namespace Zeq::Ng {
namespace {

constexpr UINT kMostUsed = 33169;
constexpr UINT kOutlook = 33175;

// The account's settings in memory; a save goes into the log.
class CSettingsOnlyKernel final : public IOptionsKernel
{
public:
    explicit CSettingsOnlyKernel(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    void SetCodecMode(int32_t) override { }
    void SetAutoPhonebookEnabled(bool) override { }
    void SetUdpPort(int32_t) override { }
    bool IsVtpDroppedWhileConnecting() override { return false; }
    std::string GetConnectionServerAddressText() override { return {}; }
    void SetConnectionServerAddressText(const std::string&) override { }
    void UpdateProfile(const TContact&) override { }
    CSettingsZeriDarevo& GetAccountSettings() override { return settings; }
    void SaveAccountSettings() override { m_log.push_back("save account"); }

    CSettingsZeriDarevo settings;

private:
    std::vector<std::string>& m_log;
};

class ViewMenuTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        KernelEventsTest::SetUp();
        links.kernelUi.pContactStore = &store;
        pWindow->UseOptionsSeams(&optionsKernel, nullptr);
        pWindow->UseSessionKernel(sessionKernel);
    }
    void LogOn()
    {
        sessionKernel.eState = CFakeSessionKernel::EState::LoggedOn;
        links.kernelUi.sLoggedOnUser = "alice";
    }
    CChildDlgContacts& Pane()
    {
        return *dynamic_cast<CChildDlgContacts*>(pWindow->GetPane(CZeriDarevoDlg::kContactsPaneIndex));
    }
    CContactListModel& Model() { return Pane().GetList().Model(); }
    std::vector<std::string> Boxes()
    {
        std::vector<std::string> boxes;
        for (const std::string& sLine : log)
            if (sLine.rfind("MessageBox ", 0) == 0)
                boxes.push_back(sLine);
        return boxes;
    }
    // The row's ten numbers as "number/type".
    std::vector<std::string> RowNumbers(const std::string& sName)
    {
        std::vector<std::string> numbers;
        CContactListModel::TItem* pItem = Model().FindContact(sName, int32_t(TContact::kOutlook));
        if (pItem == nullptr || pItem->pData == nullptr)
            return numbers;
        for (int i = 0; i < CContactListModel::kNumbers; ++i)
            numbers.push_back(CContactListModel::GetNumber(pItem, i) + "/"
                + std::to_string(pItem->pData->iNumberType[size_t(i)]));
        return numbers;
    }
    void Report(int32_t iKind, const std::string& sName, const std::vector<const char*>& numbers,
        const std::vector<uint32_t>& types, int32_t iError = 0)
    {
        CZeriDarevoDlg::OnOutlookContactEvent(pWindow->GetSafeHwnd(), iKind, sName.c_str(), numbers.data(),
            types.data(), int32_t(numbers.size()), iError);
    }

    CTestWallClock clock {1'700'000'000};
    CContactStore store {clock};
    CSettingsOnlyKernel optionsKernel {log};
    CFakeSessionKernel sessionKernel {log};
};

// The commands that need the service are greyed while logged off; both
// switches are enabled, and checked by their settings, only while logged
// on.
TEST_F(ViewMenuTest, MenuStatesFollowTheLogOnAndTheSettings)
{
    const std::array<UINT, 12> kExpected
        = {32813, 32931, 32930, 32785, 32951, 32955, 32959, 33108, 33106, 33153, 32945, 33185};
    EXPECT_EQ(CZeriDarevoDlg::kLoggedOnCommands, kExpected);
    const struct
    {
        bool bLoggedOn;
        bool bMostUsed;
        bool bOutlook;
        UINT uiMostUsedState;
        UINT uiOutlookState;
    } cases[] = {
        {false, true, true, MF_GRAYED, MF_GRAYED},
        {true, true, false, MF_CHECKED, 0},
        {true, false, true, 0, MF_CHECKED},
        {true, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bLoggedOn) + std::to_string(c.bMostUsed) + std::to_string(c.bOutlook));
        sessionKernel.eState
            = c.bLoggedOn ? CFakeSessionKernel::EState::LoggedOn : CFakeSessionKernel::EState::LoggedOff;
        optionsKernel.settings.SetShowMostUsedContactList(c.bMostUsed);
        optionsKernel.settings.SetShowYourOutlookContacts(c.bOutlook);
        // The whole menu as the resource has it: the bar lacks the items
        // taken out at start.
        CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(CZeriDarevoDlg::kMenuId));
        pWindow->MarkViewCommands(menu);
        for (const UINT uiCommand : kExpected)
            EXPECT_EQ(menu.GetMenuState(uiCommand, MF_BYCOMMAND) & MF_GRAYED, c.bLoggedOn ? 0u : MF_GRAYED)
                << uiCommand;
        EXPECT_EQ(menu.GetMenuState(kMostUsed, MF_BYCOMMAND) & (MF_GRAYED | MF_CHECKED), c.uiMostUsedState);
        EXPECT_EQ(menu.GetMenuState(kOutlook, MF_BYCOMMAND) & (MF_GRAYED | MF_CHECKED), c.uiOutlookState);
    }
}

// "Most Used Contact List" hides and shows the group and saves each time.
TEST_F(ViewMenuTest, MostUsedSwitchTogglesTheGroupAndSaves)
{
    LogOn();
    optionsKernel.settings.SetMaxMostUsedContactListItems(7);
    Model().AddMostUsed("bob", 1);
    ASSERT_NE(Model().GetMostUsedGroup(), nullptr);
    for (const bool bShown : {false, true}) {
        log.clear();
        pWindow->SendMessage(WM_COMMAND, kMostUsed);
        EXPECT_EQ(optionsKernel.settings.GetShowMostUsedContactList(), bShown);
        EXPECT_EQ(Model().GetMostUsedGroup()->bVisible, bShown);
        EXPECT_EQ(Model().MostUsedLimit(), 7u);
        EXPECT_EQ(log, std::vector<std::string> {"save account"});
    }
}

// Only "largex" and "largey": the first press makes the window large and
// latches the button; the second unlatches it and keeps the size, since
// the missing compact size keeps the current one. With both sizes the
// second press returns to the compact size; autohide never latches.
TEST_F(ViewMenuTest, SizeButtonSwitchesBetweenTheSkinsSizes)
{
    const struct
    {
        const char* pszAttributes;
        SIZE first;
        SIZE second;
        bool bLatches;
    } cases[] = {
        {R"(largex="700" largey="800")", {700, 800}, {700, 800}, true},
        {R"(smallx="600" smally="650" largex="700" largey="800")", {700, 800}, {600, 650}, true},
        {R"(smallx="600" smally="650" largex="700" largey="800" autohide="yes")", {700, 800}, {700, 800}, false},
    };
    auto* pButton = dynamic_cast<CSkinButton2*>(pWindow->GetSkinControl("button.size"));
    ASSERT_NE(pButton, nullptr);
    const auto size = [this] {
        RECT window {};
        pWindow->GetWindowRect(&window);
        return SIZE {window.right - window.left, window.bottom - window.top};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszAttributes);
        ASSERT_TRUE(SkinDocument::GetInstance().ParseXml(
            std::string(R"(<skin><view id="MainView"><button id="button.size" )") + c.pszAttributes
            + "/></view></skin>"));
        pWindow->ApplyButtonLayout();
        pButton->SetChecked(false);
        // Above the least size the built-in skin's view gives the window.
        pWindow->SetWindowPos(nullptr, 0, 0, 620, 620, SWP_NOZORDER | SWP_NOMOVE);
        pWindow->SendMessage(WM_COMMAND, 1057);
        EXPECT_EQ(size().cx, c.first.cx);
        EXPECT_EQ(size().cy, c.first.cy);
        EXPECT_EQ(pButton->IsChecked(), c.bLatches);
        if (!c.bLatches)
            continue;
        pWindow->SendMessage(WM_COMMAND, 1057);
        EXPECT_FALSE(pButton->IsChecked());
        EXPECT_EQ(size().cx, c.second.cx);
        EXPECT_EQ(size().cy, c.second.cy);
    }
}

// "Received Verification Code..." is the verification offer with reason
// 4: it goes to the profile editor whatever the offer count says (logged
// off, the editor says it needs the log-on).
TEST_F(ViewMenuTest, VerificationCodeItemPostsTheOfferWithReasonFour)
{
    const std::string sCount = "Verification\\alice";
    profile.WriteProfileInt(sCount, "Count", 3);
    pWindow->SendMessage(WM_COMMAND, CZeriDarevoDlg::kVerificationCodeCommand);
    EXPECT_TRUE(Boxes().empty());
    PumpUntilIdle();
    EXPECT_EQ(profile.GetProfileInt(sCount, "Count", 0), 3);
    EXPECT_EQ(Boxes(), std::vector<std::string> {"MessageBox 0 ZeriDarevo: The client is not logged on"});
}

// This system ships no plug-in: switching the view on, or a log-on while it
// is on, tells "ModuleNotLoadable (1)" once and switches it off; the next
// log-on asks nothing. A plug-in that does not start gives its own code.
TEST_F(ViewMenuTest, APlugInThatCannotRunIsToldOnceAndSwitchedOff)
{
    const std::string kFailed = "MessageBox 16 Outlook contacts error: Unable to display your outlook "
                                "contacts.\r\n\r\nError: %s\r\n\r\nThis feature is now disabled. You can "
                                "re-enable it in the view menu.";
    const auto box = [&kFailed](const std::string& sError) {
        std::string sText = kFailed;
        return sText.replace(sText.find("%s"), 2, sError);
    };
    LogOn();
    pWindow->SendMessage(WM_COMMAND, kOutlook);
    EXPECT_EQ(Boxes(), std::vector<std::string> {box("ModuleNotLoadable (1)")});
    EXPECT_FALSE(optionsKernel.settings.GetShowYourOutlookContacts());
    EXPECT_EQ(std::count(log.begin(), log.end(), "save account"), 2);

    optionsKernel.settings.SetShowYourOutlookContacts(true);
    for (const char* pszTrace : {"first log-on", "second log-on"}) {
        SCOPED_TRACE(pszTrace);
        log.clear();
        Send(msgLOGGED_ON);
        EXPECT_EQ(Boxes().size(), std::string(pszTrace) == "first log-on" ? 1u : 0u);
        EXPECT_FALSE(optionsKernel.settings.GetShowYourOutlookContacts());
    }

    int32_t iResult = 0;
    ASSERT_TRUE(links.contactsPlugin.Load(iResult, ZD_OUTLOOK_PLUGIN_DIR "/start_fails.so"));
    log.clear();
    pWindow->SendMessage(WM_COMMAND, kOutlook);
    EXPECT_EQ(Boxes(), std::vector<std::string> {box("StartFunctionFailed (11)")});
    EXPECT_FALSE(optionsKernel.settings.GetShowYourOutlookContacts());
}

// A plug-in that loads starts with the window's callback and reports on it;
// switching the view off stops it.
TEST_F(ViewMenuTest, AWorkingPlugInRunsUntilTheViewIsSwitchedOff)
{
    LogOn();
    int32_t iResult = 0;
    ASSERT_TRUE(links.contactsPlugin.Load(iResult, ZD_OUTLOOK_PLUGIN_DIR "/single.so"));
    pWindow->SendMessage(WM_COMMAND, kOutlook);
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(log);
    EXPECT_TRUE(optionsKernel.settings.GetShowYourOutlookContacts());
    EXPECT_TRUE(links.contactsPlugin.IsRunning());
    pWindow->SendMessage(WM_COMMAND, kOutlook);
    EXPECT_FALSE(links.contactsPlugin.IsRunning());
    EXPECT_FALSE(optionsKernel.settings.GetShowYourOutlookContacts());
    EXPECT_TRUE(Boxes().empty());
}

TEST(OutlookContactEventTest, NumberTypesMapToTheListsTypes)
{
    const std::pair<uint32_t, int32_t> kMap[] = {{0, 6}, {1, 6}, {2, 2}, {3, 5}, {4, 3}, {5, 6}, {0xFFFFFFFFu, 6}};
    for (const auto& [uiPlugin, iList] : kMap)
        EXPECT_EQ(MapOutlookNumberType(uiPlugin), iList) << uiPlugin;
}

// The plug-in's arrays are taken only when both are there and the count is
// positive, and never more than ten numbers or 256 bytes of text.
TEST(OutlookContactEventTest, RecordsKeepAtMostTenNumbersOfTheCheckedArrays)
{
    std::vector<std::string> texts;
    std::vector<const char*> numbers;
    std::vector<uint32_t> types;
    for (int i = 0; i < 12; ++i)
        texts.push_back("0" + std::to_string(201234560 + i));
    for (int i = 0; i < 12; ++i) {
        numbers.push_back(texts[size_t(i)].c_str());
        types.push_back(uint32_t(i % 5));
    }
    const std::string sLong(300, 'n');
    const struct
    {
        const char* pszCase;
        const char* const* ppszNumbers;
        const uint32_t* puiTypes;
        int32_t iCount;
        size_t uiKept;
    } cases[] = {
        {"eleven", numbers.data(), types.data(), 11, 10},
        {"two", numbers.data(), types.data(), 2, 2},
        {"negative count", numbers.data(), types.data(), -1, 0},
        {"no numbers", nullptr, types.data(), 5, 0},
        {"no types", numbers.data(), nullptr, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        const auto pEvent = MakeOutlookContactEvent(2, sLong.c_str(), c.ppszNumbers, c.puiTypes, c.iCount, 7);
        EXPECT_EQ(pEvent->iKind, 2);
        EXPECT_EQ(pEvent->iError, 7);
        EXPECT_EQ(pEvent->sName, std::string(256, 'n'));
        ASSERT_EQ(pEvent->numbers.size(), c.uiKept);
        ASSERT_EQ(pEvent->types.size(), c.uiKept);
        for (size_t i = 0; i < c.uiKept; ++i) {
            EXPECT_EQ(pEvent->numbers[i], texts[i]);
            EXPECT_EQ(pEvent->types[i], types[i]);
        }
    }
    const char* const withNull[] = {"0201", nullptr};
    const uint32_t twoTypes[] = {2, 3};
    const auto pEvent = MakeOutlookContactEvent(2, nullptr, withNull, twoTypes, 2, 0);
    EXPECT_EQ(pEvent->sName, "");
    EXPECT_EQ(pEvent->numbers, (std::vector<std::string> {"0201", ""}));
}

// A contact of eleven numbers: its row shows the first ten with the list's
// types and the store keeps the same ten; a change to two numbers empties
// the others (type 6) and leaves the store alone; a removal takes both.
TEST_F(ViewMenuTest, PlugInContactsBecomeRowsAndStoredContacts)
{
    std::vector<std::string> texts;
    std::vector<const char*> numbers;
    std::vector<uint32_t> types;
    for (int i = 0; i < 11; ++i)
        texts.push_back("03055500" + std::to_string(10 + i));
    for (int i = 0; i < 11; ++i) {
        numbers.push_back(texts[size_t(i)].c_str());
        types.push_back(uint32_t(1 + i % 4));
    }
    Report(kOutlookEventContactAdded, "Ann Smith", numbers, types);
    const std::vector<std::string> kAdded = {"0305550010/6", "0305550011/2", "0305550012/5", "0305550013/3",
        "0305550014/6", "0305550015/2", "0305550016/5", "0305550017/3", "0305550018/6", "0305550019/2"};
    EXPECT_EQ(RowNumbers("Ann Smith"), kAdded);
    CContactListModel::TItem* pItem = Model().FindContact("Ann Smith", int32_t(TContact::kOutlook));
    ASSERT_NE(pItem, nullptr);
    EXPECT_EQ(CContactListModel::GetDisplayName(pItem), "Ann Smith");
    TContact stored;
    uint32_t uiKind = TContact::kOutlook;
    ASSERT_TRUE(store.Find("Ann Smith", uiKind, stored));
    EXPECT_EQ(stored.listNumbers, std::vector<std::string>(texts.begin(), texts.begin() + 10));
    // The store's own types: 1 Home, 2 Office, 3 Mobile, 0 other.
    EXPECT_EQ(stored.listNumberTypes, (std::vector<uint32_t> {0, 1, 2, 3, 0, 1, 2, 3, 0, 1}));

    Report(kOutlookEventContactChanged, "Ann Smith", {"0201", "0612"}, {4, 9});
    std::vector<std::string> kChanged = {"0201/3", "0612/6"};
    kChanged.resize(10, "/6");
    EXPECT_EQ(RowNumbers("Ann Smith"), kChanged);
    ASSERT_TRUE(store.Find("Ann Smith", uiKind, stored));
    EXPECT_EQ(stored.listNumbers.size(), 10u);

    // A change for a name without a row makes none.
    Report(kOutlookEventContactChanged, "Nobody", {"0201"}, {2});
    EXPECT_EQ(Model().FindContact("Nobody", int32_t(TContact::kOutlook)), nullptr);

    Report(kOutlookEventContactRemoved, "Ann Smith", {}, {});
    EXPECT_EQ(Model().FindContact("Ann Smith", int32_t(TContact::kOutlook)), nullptr);
    EXPECT_FALSE(store.Find("Ann Smith", uiKind, stored));
}

// An error report stops the plug-in, switches the view off and names the
// error: codes 3 to 10 ask for a new installation, the others do not.
TEST_F(ViewMenuTest, PlugInErrorsAreToldWithTheirNames)
{
    const struct
    {
        int32_t iError;
        const char* pszBox;
    } cases[] = {
        {7, "MessageBox 16 ZeriDarevo: Unable to display your outlook contacts.\r\nThe version of the Outlook "
            "interface is wrong, please reinstall ZeriDarevo\r\n\r\nError: MinorVersionWrong (7)\r\n\r\nThis "
            "feature is now disabled. You can re-enable it in the view menu."},
        {104, "MessageBox 16 ZeriDarevo: Unable to display your outlook contacts.\r\n\r\nError: "
              "UnableToLogonToMapi (104)\r\n\r\nThis feature is now disabled. You can re-enable it in the view "
              "menu."},
        {2, "MessageBox 16 ZeriDarevo: Unable to display your outlook contacts.\r\n\r\nError: Unknown (2)\r\n\r\n"
            "This feature is now disabled. You can re-enable it in the view menu."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iError);
        optionsKernel.settings.SetShowYourOutlookContacts(true);
        log.clear();
        Report(kOutlookEventError, "", {}, {}, c.iError);
        EXPECT_EQ(Boxes(), std::vector<std::string> {c.pszBox});
        EXPECT_FALSE(optionsKernel.settings.GetShowYourOutlookContacts());
        EXPECT_EQ(std::count(log.begin(), log.end(), "save account"), 1);
    }
}

// The plug-in's own thread: the record reaches the window's thread; once
// the window is gone a report is dropped there.
TEST_F(ViewMenuTest, ReportsFromThePlugInsThreadReachTheWindow)
{
    const HWND hWnd = pWindow->GetSafeHwnd();
    std::thread([hWnd] {
        const char* const numbers[] = {"0201"};
        const uint32_t types[] = {2};
        CZeriDarevoDlg::OnOutlookContactEvent(hWnd, kOutlookEventContactAdded, "Bo", numbers, types, 1, 0);
    }).join();
    ASSERT_TRUE(PumpUntil([this] { return Model().FindContact("Bo", int32_t(TContact::kOutlook)) != nullptr; }));
    EXPECT_EQ(RowNumbers("Bo").front(), "0201/2");

    pWindow.reset();
    std::thread([hWnd] {
        CZeriDarevoDlg::OnOutlookContactEvent(hWnd, kOutlookEventContactAdded, "Cy", nullptr, nullptr, 0, 0);
    }).join();
    PumpUntilIdle();
    TContact stored;
    uint32_t uiKind = TContact::kOutlook;
    EXPECT_FALSE(store.Find("Cy", uiKind, stored));
}

// The View menu as a person sees it while logged on, the most-used group
// shown.
TEST_F(ViewMenuTest, TheOpenViewMenuLooksAsReviewed)
{
    LogOn();
    optionsKernel.settings.SetShowMostUsedContactList(true);
    pWindow->ShowWindow(SW_SHOW);
    CMenu* pView = pWindow->GetMenuBar().GetSubMenu(2);
    ASSERT_NE(pView, nullptr);
    const QImage shown
        = GrabPoppedUpMenu([this, pView] { pView->TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY, 40, 40, pWindow.get()); });
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(MatchesGolden(shown, "app_view_menu", {24, 200}));
}

} // namespace
} // namespace Zeq::Ng
