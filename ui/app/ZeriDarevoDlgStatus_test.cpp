// The own-status commands: what each does in each log-on state, which
// items the status menus offer and mark, and the sign-in and sign-out they
// hand over to.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/calls/Call.h"
#include "client/kernel/KernelNotifications.h"
#include "platform/ui/Menu.h"
#include "ui/app/CallControlTesting.h"
#include "ui/app/SessionKernelTesting.h"
#include "ui/app/ZeriDarevoDlgTesting.h"

namespace Zeq::Ng {
namespace {

using EState = CFakeSessionKernel::EState;

class StatusTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        KernelEventsTest::SetUp();
        pWindow->UseSessionKernel(kernel);
        pWindow->UseCallSeams(callKernel, callFactory);
    }
    void Command(UINT uiId) { pWindow->SendMessage(WM_COMMAND, MAKEWPARAM(uiId, 0), 0); }
    void SetState(EState eState, int iOwnStatus)
    {
        kernel.eState = eState;
        links.bLoggedOff = eState == EState::LoggedOff;
        Send(msgSTATUS_CHANGE, iOwnStatus);
        log.clear();
    }

    CFakeSessionKernel kernel {log};
    CFakeCallKernel callKernel {log};
    CFakeCallFactory callFactory {log};
};

// The table as the menus name it: each command, its status, when it is
// enabled and the account command it hands over to.
TEST_F(StatusTest, TheStatusCommandTable)
{
    using E = CZeriDarevoDlg::EStatusEnable;
    const std::vector<std::tuple<UINT, int, E, UINT>> expected = {
        {32819, 3, E::Always, 0}, {32822, 4, E::LoggedOn, 0}, {32823, 5, E::LoggedOn, 0},
        {32824, 6, E::LoggedOn, 0}, {32825, 7, E::LoggedOn, 0}, {32827, 0, E::LoggedOff, 32790},
        {32820, 0, E::Connecting, 32789}, {32821, 0, E::LoggedOn, 32789}, {32826, 0, E::LoggedOn, 33225},
    };
    std::vector<std::tuple<UINT, int, E, UINT>> table;
    for (const auto& c : CZeriDarevoDlg::kStatusCommands)
        table.emplace_back(c.uiId, c.iStatus, c.eEnable, c.uiAccountCommand);
    EXPECT_EQ(table, expected);
}

// Each command while logged on and while logged off (with a stored
// account, so the sign-in logs on at once).
TEST_F(StatusTest, EachCommandInEachLogOnState)
{
    struct Case
    {
        UINT uiId;
        EState eState;
        std::vector<std::string> expected;
    };
    const std::string kLogoff = "Logoff 1 Manual logoff from the popupmenu";
    const Case cases[] = {
        {32819, EState::LoggedOn, {"status 3", "timer 6 1000"}},
        {32819, EState::LoggedOff, {"Logon"}},
        {32822, EState::LoggedOn, {"kill 6", "status 4"}},
        {32823, EState::LoggedOn, {"kill 6", "status 5"}},
        {32824, EState::LoggedOn, {"kill 6", "status 6"}},
        {32825, EState::LoggedOn, {"kill 6", "status 7"}},
        {32827, EState::LoggedOff, {"kill 6", "Logon"}},
        {32827, EState::LoggedOn, {"kill 6"}},
        {32820, EState::Connecting, {"kill 6", kLogoff}},
        {32821, EState::LoggedOn, {"kill 6", kLogoff}},
        {32826, EState::LoggedOn, {"kill 6", "ForgetStoredPassword", kLogoff}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.uiId) + " in state " + std::to_string(int(c.eState)));
        SetState(c.eState, 3);
        Command(c.uiId);
        EXPECT_EQ(log, c.expected);
        links.sPassword = "secret";
    }
}

// Which items the status menus grey and which one carries the mark, per
// connection state.
TEST_F(StatusTest, TheMenusEnableAndMarkItemsByConnectionState)
{
    struct Case
    {
        const char* pszName;
        EState eState;
        int iOwnStatus;
        std::vector<UINT> enabled;
        UINT uiMarked;
    };
    const Case cases[] = {
        {"logged off", EState::LoggedOff, 2, {32819, 32827}, 0},
        {"connecting", EState::Connecting, 2, {32819, 32820}, 0},
        {"online", EState::LoggedOn, 3, {32819, 32822, 32823, 32824, 32825, 32821, 32826}, 32819},
        {"away", EState::LoggedOn, 4, {32819, 32822, 32823, 32824, 32825, 32821, 32826}, 32822},
        {"appear offline", EState::LoggedOn, 7, {32819, 32822, 32823, 32824, 32825, 32821, 32826}, 32825},
    };
    // The status-bar pop-up, the tray's "Change Status" and the Account
    // menu's "Change Status" hold the same commands.
    struct Popup
    {
        const char* pszName;
        UINT uiMenu;
        std::vector<int> path;
    };
    const Popup popups[] = {
        {"status bar", 138, {5}},
        {"tray", 138, {1, 4}},
        {"Account menu", 214, {0, 0}},
    };
    for (const Popup& p : popups) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(p.pszName) + ", " + c.pszName);
            SetState(c.eState, c.iOwnStatus);
            CMenu menu;
            ASSERT_TRUE(menu.LoadMenu(p.uiMenu));
            CMenu* pPopup = &menu;
            for (const int iPosition : p.path) {
                pPopup = pPopup->GetSubMenu(iPosition);
                ASSERT_NE(pPopup, nullptr);
            }
            pWindow->SendMessage(WM_INITMENUPOPUP, static_cast<WPARAM>(pPopup->GetSafeHmenu()), 0);
            std::vector<UINT> enabled;
            UINT uiMarked = 0;
            for (const auto& command : CZeriDarevoDlg::kStatusCommands) {
                const UINT uiState = pPopup->GetMenuState(command.uiId, MF_BYCOMMAND);
                if ((uiState & MF_GRAYED) == 0)
                    enabled.push_back(command.uiId);
                if ((uiState & MF_CHECKED) != 0) {
                    EXPECT_EQ(uiMarked, 0u) << "one mark";
                    uiMarked = command.uiId;
                }
            }
            EXPECT_EQ(enabled, c.enabled);
            EXPECT_EQ(uiMarked, c.uiMarked);
        }
    }
}

// Signing out during calls asks first; Cancel keeps the calls and the
// log-on.
TEST_F(StatusTest, SigningOutDuringCallsAsksFirst)
{
    SetState(EState::LoggedOn, 3);
    callKernel.calls[4] = TFakeCall {.bConnected = true};
    SendNotifyMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::kCallMsg, CCall::msgAddCallToUI, 4, nullptr);
    links.iConnectedCalls = 1;
    for (const int iAnswer : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(iAnswer);
        links.iMessageBoxAnswer = iAnswer;
        log.clear();
        Command(32821);
        ASSERT_EQ(std::count_if(log.begin(), log.end(),
                      [](const std::string& s) {
                          return s.rfind("MessageBox", 0) == 0
                              && s.find("There are 1 calls in progress, logging off will end them.") != std::string::npos;
                      }),
            1);
        EXPECT_EQ(std::count(log.begin(), log.end(), "Logoff 1 Manual logoff from the popupmenu"), iAnswer == IDOK);
    }
}

} // namespace
} // namespace Zeq::Ng
