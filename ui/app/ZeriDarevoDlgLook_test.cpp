// The main window on the built-in skin as a person sees it: offscreen
// goldens of its offline face at the skin's size and after a resize, and
// online on the dial pad.
#include "ui/app/ZeriDarevoDlg.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "client/kernel/CommandLine.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/app/MainWindowLinksTesting.h"
#include "ui/skin/SkinDocument.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

TEST(MainWindowLookTest, OfflineAtTheSkinsSizeResizedAndOnline)
{
    Resources::InstallClientResources();
    SkinDocument::GetInstance().Load();
    SetCommandLine({});
    std::vector<std::string> log;
    CRecordingMainWindowLinks links(log);
    CMemoryProfile profile;
    CZeriDarevoDlg window(links, profile);
    ASSERT_TRUE(window.Create(CZeriDarevoDlg::kTemplateId, nullptr));
    PumpUntilIdle();
    window.LayoutCreditRow();
    PumpUntilIdle();
    RECT client;
    window.GetClientRect(&client);
    EXPECT_EQ(client.Width(), 435);
    EXPECT_FALSE(window.IsOnline());
    EXPECT_TRUE(MatchesGolden(WidgetOf(window)->grab().toImage(), "app_main_window_offline_435x560", {24, 400}));

    window.SetWindowPos(nullptr, 0, 0, 600, 700, SWP_NOMOVE | SWP_NOZORDER);
    PumpUntilIdle();
    window.RecalcLayout();
    PumpUntilIdle();
    EXPECT_TRUE(MatchesGolden(WidgetOf(window)->grab().toImage(), "app_main_window_offline_600x700", {24, 400}));

    window.GoOnline();
    window.ShowPane(1052);
    PumpUntilIdle();
    EXPECT_TRUE(MatchesGolden(WidgetOf(window)->grab().toImage(), "app_main_window_dialpad_600x700", {24, 400}));
    window.DestroyWindow();
    PumpUntilIdle();
}

} // namespace
} // namespace Zeq::Ng
