// The main window on the built-in skin, as a person sees it: offscreen
// goldens at the skin's size and after a resize.
#include "ui/skin/testing/StandInMainWindow.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "platform/ui/SysColors.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/skin/SkinDocument.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// The skin document is one shared instance, so each test loads it again after installing the
// resources and does not depend on what an earlier test left there.
class StandInMainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Resources::InstallClientResources();
        SkinDocument::GetInstance().Load();
    }
    void TearDown() override
    {
        PumpUntilIdle();
        // Installs the resources once more, so later tests start from the same set.
        Resources::InstallClientResources();
    }
};

TEST_F(StandInMainWindowTest, TheBuiltInSkinAtItsSizeAndResized)
{
    CStandInMainWindow window;
    ASSERT_TRUE(window.Create());
    PumpUntilIdle();
    CSkinDialog& main = window.Main();
    // The credit row once its texts were drawn, as the main window's timer
    // lays it out.
    main.LayoutCreditRow();
    PumpUntilIdle();
    RECT client;
    main.GetClientRect(&client);
    RECT bar;
    // These are screen coordinates; the height can be used at once, but the position only after
    // ScreenToClient below.
    main.GetStatusBar().GetWindowRect(&bar);
    EXPECT_EQ(client.Width(), 435);
    EXPECT_EQ(client.Height(), 560 + bar.Height());
    // The status bar along the bottom, drawn over the skin's background.
    main.ScreenToClient(&bar);
    // The parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(bar, (RECT {0, 560, 435, client.bottom}));
    EXPECT_TRUE(main.GetStatusBar().IsWindowVisible());
    {
        const QImage shown = WidgetOf(main)->grab().toImage();
        // Samples halfway down the bar, away from its upper and lower borders.
        const QColor face = shown.pixelColor(200, 560 + bar.Height() / 2);
        const COLORREF expected = GetSysColor(COLOR_BTNFACE);
        EXPECT_EQ(face, QColor(GetRValue(expected), GetGValue(expected), GetBValue(expected)))
            << face.name().toStdString();
    }
    // The dial pad, the busiest pane.
    window.ShowPane("numpad");
    PumpUntilIdle();
    EXPECT_TRUE(MatchesGolden(WidgetOf(main)->grab().toImage(), "skin_main_window_435x560", {24, 400}));

    // SWP_NOMOVE makes the two zeros irrelevant; only the size changes.
    main.SetWindowPos(nullptr, 0, 0, 600, 700, SWP_NOMOVE | SWP_NOZORDER);
    PumpUntilIdle();
    // The resize is pumped through before the layout is recalculated, and the second pump lets the
    // moved controls settle before they are measured and grabbed.
    main.RecalcLayout();
    PumpUntilIdle();
    RECT keys;
    window.Pane("numpad")->GetSkinControl("numpad.5")->GetWindowRect(&keys);
    window.Pane("numpad")->ScreenToClient(&keys);
    RECT pane;
    window.Pane("numpad")->GetClientRect(&pane);
    // The window grows from 435 to 600, and the pane takes up all 165 extra pixels: 415 + 165 =
    // 580.
    EXPECT_EQ(pane.Width(), 415 + 165) << "the pane stretches with the window";
    // Each half is rounded down on its own: 207 - 40 + 82 = 249. Halving 580 in one step would
    // give 250.
    EXPECT_EQ(keys.left, 415 / 2 - 40 + 165 / 2) << "the keys keep to the centre";
    EXPECT_TRUE(MatchesGolden(WidgetOf(main)->grab().toImage(), "skin_main_window_600x700", {24, 400}));
}

TEST_F(StandInMainWindowTest, OfflineTheControlsShownOnlyOnlineGo)
{
    CStandInMainWindow window;
    ASSERT_TRUE(window.Create());
    CSkinDialog& main = window.Main();
    TSkinControl* pCall = nullptr;
    ASSERT_TRUE(main.FindSkinControl("offhook", pCall));
    // The flag is set by hand, so the test does not depend on the skin marking this control.
    pCall->bShownOnlyOnline = true;
    main.SetOfflineText("You are offline");
    main.GoOffline();
    PumpUntilIdle();
    EXPECT_FALSE(pCall->pControl->IsWindowVisible());
    // "onhook" was not flagged and serves as the counter-check that going offline does not hide
    // everything.
    EXPECT_TRUE(main.GetSkinControl("onhook")->IsWindowVisible());
    main.GoOnline();
    // Going online must bring back the control that going offline hid.
    EXPECT_TRUE(pCall->pControl->IsWindowVisible());
}

} // namespace
} // namespace Zeq::Ng
