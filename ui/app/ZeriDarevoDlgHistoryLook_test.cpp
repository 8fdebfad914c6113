// The call history pane in the main window on the built-in skin as a person
// sees it: offscreen goldens of six rows of mixed kinds and of a selected
// row, whose menu offers what its kind allows.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "client/calls/CallTesting.h"
#include "client/kernel/CommandLine.h"
#include "client/kernel/TranslatedStrings.h"
#include "platform/ui/Menu.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/MenuInput.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/app/MainWindowLinksTesting.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/panes/ChildDlgHistory.h"
#include "ui/panes/HistoryRowsTesting.h"
#include "ui/skin/SkinDocument.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// The texts of the menu the pane shows; nothing is chosen.
class CMenuTexts : public IPopupMenuRunner
{
public:
    CMenuTexts() { SetPopupMenuRunner(this); }
    ~CMenuTexts() override { SetPopupMenuRunner(nullptr); }
    UINT Run(const CMenu& menu, POINT, CWnd*) override
    {
        for (const CMenu::TItem& item : menu.Items())
            texts.push_back(item.sText + (item.uiId == menu.GetDefaultItem() && item.uiId != 0 ? " [default]" : ""));
        return 0;
    }
    std::vector<std::string> texts;
};

class HistoryPaneLookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Before the window: the list loads its icons when it is made.
        Resources::InstallClientResources();
        pWindow = std::make_unique<CZeriDarevoDlg>(links, profile);
        CZeriDarevoDlg& window = *pWindow;
        InstallStringTable(GetEnglishStringTable());
        SkinDocument::GetInstance().Load();
        SetCommandLine({"-donotlogon", "-noversioncheck"});
        ASSERT_TRUE(window.Create(CZeriDarevoDlg::kTemplateId, nullptr));
        window.GoOnline();
        window.ShowPane(1055);
        const std::time_t noon = Testing::LocalTime(2026, 3, 10, 12, 0, 0);
        Pane().SetClock([noon] { return noon; });
        for (uint32_t uiId : Testing::AddMixedHistory(window.GetHistoryStore()))
            window.RefreshHistoryEntry(uiId);
        PumpUntilIdle();
    }
    void TearDown() override
    {
        pWindow->DestroyWindow();
        SetCommandLine({});
        PumpUntilIdle();
    }
    CChildDlgHistory& Pane() { return pWindow->GetHistoryPane(); }
    QImage Grab()
    {
        PumpUntilIdle();
        return WidgetOf(Pane())->grab().toImage();
    }

    Testing::CScopedTimeZone zone {"CET-1CEST,M3.5.0,M10.5.0/3"};
    std::vector<std::string> log;
    CRecordingMainWindowLinks links {log};
    CMemoryProfile profile;
    std::unique_ptr<CZeriDarevoDlg> pWindow;
};

TEST_F(HistoryPaneLookTest, SixRowsAndASelectedRowsMenu)
{
    CHistoryListCtrl& list = Pane().GetList();
    ASSERT_EQ(list.GetItemCount(), 6);
    EXPECT_TRUE(list.IsWindowVisible());
    EXPECT_EQ(list.GetItem(0)->title, "0044201234");
    EXPECT_EQ(list.GetItem(5)->title, "0201234567");
    // The skin's colour of "CallList1".
    EXPECT_EQ(list.GetBkColor(), RGB(0xFF, 0xFF, 0xFF));
    EXPECT_TRUE(MatchesGolden(Grab(), "app_history_pane_six_rows", {24, 400}));

    list.SelectItem(list.GetItem(1), true, true);
    EXPECT_TRUE(MatchesGolden(Grab(), "app_history_pane_selected_sms", {24, 400}));
    CMenuTexts menu;
    Pane().SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(100, 100));
    EXPECT_EQ(menu.texts, (std::vector<std::string> {"View... [default]", "Call...", "", "Delete...",
                              "Clear History...", "", "Add to Contacts..."}));
}

// The menu of a selected SMS row as the toolkit shows it: View is the
// default, there is nothing to play.
TEST_F(HistoryPaneLookTest, TheOpenMenuOfASelectedSmsLooksAsReviewed)
{
    CHistoryListCtrl& list = Pane().GetList();
    list.SelectItem(list.GetItem(1), true, true);
    pWindow->ShowWindow(SW_SHOW);
    const QImage shown = GrabPoppedUpMenu([this] { Pane().SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(100, 100)); });
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(MatchesGolden(shown, "app_history_pane_sms_menu", {24, 200}));
}

} // namespace
} // namespace Zeq::Ng
