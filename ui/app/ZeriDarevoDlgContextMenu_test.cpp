/*
 * Checks which commands the main window's context menu holds and how the opened menu looks. The
 * fixture puts a fake call kernel and factory into the window, and both tests add a call by
 * storing it in the fake kernel and then sending the window its id. One test compares the built
 * menu's item ids with and without skin editing and a call; the other opens the menu by message
 * and compares a grabbed image with a stored one.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <vector>

#include "client/calls/Call.h"
#include "platform/TickSource.h"
#include "platform/ui/Menu.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/MenuInput.h"
#include "ui/app/CallControlTesting.h"
#include "ui/app/MainWindowTray.h"
#include "ui/app/ZeriDarevoDlgTesting.h"

namespace Zeq::Ng {
namespace {

// Separators have no command and show up as id 0 in these lists.
std::vector<UINT> ItemIds(const CMenu& menu)
{
    std::vector<UINT> ids;
    for (const CMenu::TItem& item : menu.Items())
        ids.push_back(item.uiId);
    return ids;
}

class ContextMenuTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        KernelEventsTest::SetUp();
        pWindow->UseCallSeams(kernel, factory);
    }

    // Declared before useClock, which refers to it, so the clock is destroyed after the scoped
    // source that uses it.
    CTestTickSource clock {100000};
    CScopedTickSource useClock {clock};
    CFakeCallKernel kernel {log};
    CFakeCallFactory factory {log};
};

// Options, About and Exit stay; the skin items only with skin editing;
// sign-in, sign-out and the testers' items never; the calls' end items on
// top.
TEST_F(ContextMenuTest, TheMenuHoldsTheProgramsCommandsAndTheCallsOnTop)
{
    {
        CMenu menu;
        CMenu* pPopup = pWindow->BuildContextMenu(menu);
        ASSERT_NE(pPopup, nullptr);
        EXPECT_EQ(ItemIds(*pPopup), (std::vector<UINT> {32774, 32784, 0, 32772}));
    }
    // The switches are looked up on every build, so the same window gives a different menu from
    // here on.
    SetCommandLine({"-donotlogon", "-noversioncheck", "-editskin"});
    // The message carries only the id 4, so the call has to be in the kernel first.
    kernel.calls[4] = TFakeCall {.bConnected = true, .sName = "Bob"};
    SendNotifyMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::kCallMsg, CCall::msgAddCallToUI, 4, nullptr);
    CMenu menu;
    CMenu* pPopup = pWindow->BuildContextMenu(menu);
    ASSERT_NE(pPopup, nullptr);
    // With skin editing the separator otherwise deleted by position stays, which leaves two zeros
    // before 32772 instead of one.
    EXPECT_EQ(ItemIds(*pPopup),
        (std::vector<UINT> {CMainWindowTray::kFirstEndCallCommand, 0, 32771, 32773, 32774, 32784, 0, 0, 32772}));
}

// The menu a right-click opens, as the toolkit shows it with a call on top.
TEST_F(ContextMenuTest, TheOpenMenuLooksAsReviewed)
{
    kernel.calls[4] = TFakeCall {.bConnected = true, .sName = "Bob"};
    SendNotifyMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::kCallMsg, CCall::msgAddCallToUI, 4, nullptr);
    pWindow->ShowWindow(SW_SHOW);
    const QImage shown =
        GrabPoppedUpMenu([this] { pWindow->SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(40, 40)); });
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(MatchesGolden(shown, "app_context_menu_call", {24, 200}));
}

} // namespace
} // namespace Zeq::Ng
