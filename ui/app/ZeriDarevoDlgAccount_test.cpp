// The Account menu: the account menu's own sign-in loop, registration, which items it greys, and the
// window's side of the first-run wizard's sign-up page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/kernel/KernelNotifications.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/Menu.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/app/SessionKernelTesting.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/app/base/RegistrationAnswer.h"
#include "ui/app/MainWindowGettingStarted.h"
#include "ui/panes/ChildBusyDlg.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {
namespace {

using EState = CFakeSessionKernel::EState;
using TLog = std::vector<std::string>;

// The sign-up page's own boxes.
class CCountedBoxes : public IMessageBoxes
{
public:
    int MessageBox(CWnd*, std::string_view, std::string_view, UINT) override
    {
        ++iShown;
        return IDOK;
    }
    int iShown = 0;
};

class AccountMenuTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        ReopenRegistration();
        KernelEventsTest::SetUp();
        pWindow->UseSessionKernel(kernel);
        SetMessageBoxes(&boxes);
    }
    void TearDown() override
    {
        SetMessageBoxes(nullptr);
        KernelEventsTest::TearDown();
        ReopenRegistration();
    }
    void Command(UINT uiId) { pWindow->SendMessage(WM_COMMAND, MAKEWPARAM(uiId, 0), 0); }
    // The Account menu's items that are not greyed, of those given.
    std::vector<UINT> EnabledAccountItems(std::vector<UINT> items)
    {
        CMenu* pAccount = pWindow->GetMenuBar().GetSubMenu(0);
        pWindow->SendMessage(WM_INITMENUPOPUP, static_cast<WPARAM>(pAccount->GetSafeHmenu()), 0);
        std::erase_if(items, [&](UINT uiId) { return (pAccount->GetMenuState(uiId, MF_BYCOMMAND) & MF_GRAYED) != 0; });
        return items;
    }

    CFakeSessionKernel kernel {log};
    CCountedBoxes boxes;
};

// The account menu's "Sign in" always shows the dialog and asks again
// until a name and a password are stored; Cancel ends it.
TEST_F(AccountMenuTest, TheAccountMenusSignInAsksUntilBothAreStored)
{
    links.logonAnswers = {{IDOK, "", ""}, {IDOK, "alice", ""}, {IDOK, "", "secret"}, {IDOK, "alice", "secret"}};
    const std::string sBox = "MessageBox 64 " + GetProductName() + ": ";
    profile.values.clear();
    Command(CZeriDarevoDlg::kAccountSignInCommand);
    EXPECT_EQ(log, (TLog {"ShowLogonDialog",
                       sBox + "The username and password are mandatory and should be at least 4 characters long",
                       "ShowLogonDialog", sBox + "The password is mandatory and should be at least 4 characters long",
                       "ShowLogonDialog", sBox + "The username is mandatory and should be at least 4 characters long",
                       "ShowLogonDialog"}));
    EXPECT_EQ(profile.values["Settings\\SelectedLanguageFile"], "english") << "the settings saved";
    log.clear();
    links.sPassword.clear();
    profile.values.clear();
    Command(CZeriDarevoDlg::kAccountSignInCommand);
    EXPECT_EQ(log, TLog {"ShowLogonDialog"});
    EXPECT_TRUE(profile.values.empty()) << "nothing saved after Cancel";
    log.clear();
    Command(CZeriDarevoDlg::kRegisterCommand);
    EXPECT_EQ(log, TLog {"ShowLogonDialog register"});
}

TEST_F(AccountMenuTest, ItemsFollowTheLogOnAndOneRegistrationPerRun)
{
    const std::vector<UINT> items = {CZeriDarevoDlg::kAccountSignInCommand, CZeriDarevoDlg::kRegisterCommand};
    EXPECT_EQ(EnabledAccountItems(items), items);
    kernel.eState = EState::LoggedOn;
    EXPECT_EQ(EnabledAccountItems(items), std::vector<UINT> {});
    kernel.eState = EState::LoggedOff;
    // The log-on dialog registered an account.
    CloseRegistration();
    EXPECT_EQ(EnabledAccountItems(items), std::vector<UINT> {CZeriDarevoDlg::kAccountSignInCommand});
}

// The sign-up page on the window: it logs on and registers through the
// window's links, and its first success greys "Register New User..." for
// the rest of the run.
TEST_F(AccountMenuTest, TheSignUpPageWorksThroughTheWindowAndItsSuccessClosesRegistration)
{
    CChildBusyDlg page(pWindow.get());
    page.SetHost(&pWindow->GetSignUpHost());
    ASSERT_TRUE(page.Create(CChildBusyDlg::IDD, pWindow.get()));
    page.SetLogonMode(true);
    page.m_sUserName = "alice";
    page.m_sPassword = "secret";
    page.m_bAutoLogon = true;
    page.OnPageActivated();
    EXPECT_EQ(log, (TLog {"StoreAccount alice 'secret' 1", "Logon"}));
    EXPECT_EQ(pWindow->GetLastConnectionEvent(), 3);

    log.clear();
    page.SetLogonMode(false);
    page.m_sUserName = "carol2";
    page.m_sPassword = page.m_sPasswordConfirmation = "pass1234";
    page.m_sEmail = "carol@example.org";
    page.OnPageActivated();
    EXPECT_EQ(log, (TLog {"StoreAccount carol2 'pass1234' 1", "RegisterAccount 32768 carol@example.org"}));
    auto pRecord = std::make_unique<TKernelMessagePayload>();
    pRecord->pMessage = std::make_unique<CVoipSignalingMessageV2>();
    pRecord->pMessage->HasResultV1 = true;
    pRecord->pMessage->ResultV1.uiResultCode = 1;
    SendNotifyMessage(page.GetSafeHwnd(), CChildBusyDlg::kAnswerMsg, 0, 0, std::move(pRecord));
    EXPECT_TRUE(page.IsPageSucceeded());
    EXPECT_EQ(boxes.iShown, 1);
    EXPECT_EQ(pWindow->GetAccountsRegistered(), 1);
    EXPECT_EQ(profile.values["GettingStarted\\RegisterUserSucceeded"], "1");
    EXPECT_TRUE(IsRegistrationClosed());
    const UINT uiState = pWindow->GetMenuBar().GetMenuState(CZeriDarevoDlg::kRegisterCommand, MF_BYCOMMAND);
    EXPECT_NE(uiState & MF_GRAYED, 0u);
    page.DestroyWindow();
}

// Help's "Getting Started..." is offered while not logged on and runs the
// wizard; while it shows, the window keeps the kernel's connection events
// and a log-on failure for it instead of a box and the log-on dialog.
TEST_F(AccountMenuTest, TheFirstRunWizardFromTheHelpMenuGetsTheLogOnsEvents)
{
    CMenu* pHelp = nullptr;
    for (int i = 0; pHelp == nullptr && i < pWindow->GetMenuBar().GetMenuItemCount(); ++i) {
        CMenu* pSub = pWindow->GetMenuBar().GetSubMenu(i);
        if (pSub != nullptr && pSub->GetMenuState(kGettingStartedCommand, MF_BYCOMMAND) != UINT(-1))
            pHelp = pSub;
    }
    ASSERT_NE(pHelp, nullptr);
    const auto offered = [&] {
        pWindow->SendMessage(WM_INITMENUPOPUP, static_cast<WPARAM>(pHelp->GetSafeHmenu()), 0);
        return (pHelp->GetMenuState(kGettingStartedCommand, MF_BYCOMMAND) & MF_GRAYED) == 0;
    };
    EXPECT_TRUE(offered());
    kernel.eState = EState::LoggedOn;
    EXPECT_FALSE(offered());
    kernel.eState = EState::LoggedOff;
    log.clear();
    Command(kGettingStartedCommand);
    EXPECT_EQ(log, TLog {"RunFirstRunWizard"});
    EXPECT_FALSE(IsGettingStartedRunning());

    std::vector<int> events;
    {
        const CGettingStartedMark mark;
        Send(msgLOGGING_ON);
        events.push_back(pWindow->GetLastConnectionEvent());
        log.clear();
        Send(msgLOGON_FAIL, 0, Failure(3));
        events.push_back(pWindow->GetLastConnectionEvent());
    }
    EXPECT_EQ(events, (std::vector<int> {msgLOGGING_ON, msgLOGON_FAIL}));
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                  [](const std::string& s) { return s.rfind("MessageBox", 0) == 0 || s == "ShowLogonDialog"; }),
        0);
    std::string sText;
    std::string sCaption;
    UINT uiStyle = 1;
    GetGettingStartedLogonFailure(sText, sCaption, uiStyle);
    EXPECT_EQ(sText, "The username/password is invalid.");
    EXPECT_EQ(sCaption, "ZeriDarevo - (3)");
    EXPECT_EQ(uiStyle, 0u);
    // Without the wizard the events are not kept.
    Send(msgLOGGED_ON);
    EXPECT_EQ(pWindow->GetLastConnectionEvent(), msgLOGON_FAIL);
}

} // namespace
} // namespace Zeq::Ng
