// The main window on the built-in skin as a person sees it: offscreen
// goldens of its offline face at the skin's size and after a resize, and
// online on the dial pad.
#include "ui/app/ZeriDarevoDlg.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <set>

#include "client/kernel/CommandLine.h"
#include "client/kernel/KernelNotifications.h"
#include "client/kernel/PhoneInfoList.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/ContactMessage.h"
#include "desktop/shell/TaskbarWnd.h"
#include "desktop/shell/TaskbarWndV2.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/app/MainWindowLinksTesting.h"
#include "ui/panes/ChildDlgSms.h"
#include "ui/panes/SmsTestMoment.h"
#include "ui/skin/SkinDocument.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// The program's main window over recording links, created from its template.
class MainWindowLookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Resources::InstallClientResources();
        InstallStringTable(GetEnglishStringTable());
        SkinDocument::GetInstance().Load();
        SetCommandLine({});
        // The dial field of a logged-on user shows that user's history.
        CRegistryKey app;
        if (app.OpenAppKey())
            app.DeleteSubKey("CallHistory");
        ASSERT_TRUE(window.Create(CZeriDarevoDlg::kTemplateId, nullptr));
        PumpUntilIdle();
    }

    void TearDown() override
    {
        window.DestroyWindow();
        PumpUntilIdle();
        // The log-on filled the process-wide caller-id list.
        CPhoneInfoList::GetInstance() = CPhoneInfoList();
    }

    std::vector<std::string> log;
    CRecordingMainWindowLinks links{log};
    CMemoryProfile profile;
    CZeriDarevoDlg window{links, profile};
};

// The pop-ups wear the skin's "TaskBarWnd" picture and colour.
TEST_F(MainWindowLookTest, TaskbarPopupsTakeTheSkinsBackground)
{
    for (const CTaskbarPopup::TBackground& background : {CTaskbarWnd::GetBackground(), CTaskbarWndV2::GetBackground()}) {
        EXPECT_NE(background.hBitmap, nullptr);
        EXPECT_EQ(background.colour, RGB(0xDC, 0xE6, 0xF2));
    }
}

TEST_F(MainWindowLookTest, OfflineAtTheSkinsSizeResizedAndOnline)
{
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
}

// Each pane as its button shows it, on line at the skin's size; the
// pane's button is drawn selected.
TEST_F(MainWindowLookTest, EachPaneWithItsButtonSelected)
{
    window.GoOnline();
    // The SMS pane's pickers show a fixed moment, not today.
    const std::time_t noon = SmsTestMoment();
    window.GetSmsPane().SetClock([noon] { return noon; });
    for (const CZeriDarevoDlg::TPaneInfo& pane : CZeriDarevoDlg::kPanes) {
        window.ShowPane(int(pane.uiButton));
        PumpUntilIdle();
        EXPECT_TRUE(MatchesGolden(WidgetOf(window)->grab().toImage(),
            "app_main_window_pane_" + std::to_string(pane.uiButton), {24, 100}))
            << pane.uiButton;
    }
}

// What the kernel's log-on events show: the text while logging on, then
// the logged-on face with its status text.
TEST_F(MainWindowLookTest, LoggingOnAndLoggedOn)
{
    SendNotifyMessage(window.GetSafeHwnd(), CZeriDarevoDlg::kKernelMsg, msgLOGGING_ON, 0);
    PumpUntilIdle();
    EXPECT_TRUE(MatchesGolden(WidgetOf(window)->grab().toImage(), "app_main_window_logging_on", {24, 400}));

    TContact own;
    own.userName = "alice";
    auto pAnswer = std::make_unique<TKernelMessagePayload>();
    pAnswer->pMessage = std::make_unique<CVoipSignalingMessageV2>();
    ContactToUserInfo(own, pAnswer->pMessage.get(), nullptr);
    pAnswer->pMessage->HasUserInfoV2 = true;
    SendNotifyMessage(window.GetSafeHwnd(), CZeriDarevoDlg::kKernelMsg, msgLOGGED_ON, 0, std::move(pAnswer));
    PumpUntilIdle();
    EXPECT_TRUE(MatchesGolden(WidgetOf(window)->grab().toImage(), "app_main_window_logged_on", {24, 400}));
}

// Links whose boxes are the desktop's own, as the program's are.
class CDesktopBoxLinks : public CRecordingMainWindowLinks
{
public:
    using CRecordingMainWindowLinks::CRecordingMainWindowLinks;
    int ShowMessageBox(CWnd* pOwner, const std::string& sText, const std::string& sCaption, UINT uiStyle) override
    {
        return GetMessageBoxes().MessageBox(pOwner, sText, sCaption, uiStyle);
    }
};

// A failed log-on's box over the window: the last attempt before a
// lock-out, with its minutes and warning icon.
TEST_F(MainWindowLookTest, LogonFailureBox)
{
    std::vector<std::string> boxLog;
    CDesktopBoxLinks boxLinks {boxLog};
    CZeriDarevoDlg boxWindow {boxLinks, profile};
    ASSERT_TRUE(boxWindow.Create(CZeriDarevoDlg::kTemplateId, nullptr));
    PumpUntilIdle();

    auto pAnswer = std::make_unique<TKernelMessagePayload>();
    pAnswer->pMessage = std::make_unique<CVoipSignalingMessageV2>();
    pAnswer->pMessage->HasResultV1 = true;
    pAnswer->pMessage->ResultV1.uiResultCode = 51;
    pAnswer->pMessage->HasIntervalV1 = true;
    pAnswer->pMessage->IntervalV1.uiUnit = 2;
    pAnswer->pMessage->IntervalV1.iValue = 300000;
    QImage box;
    std::string sTitle;
    QTimer::singleShot(0, [&] {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(pBox, nullptr);
        sTitle = pBox->windowTitle().toStdString();
        box = pBox->grab().toImage();
        pBox->accept();
    });
    SendNotifyMessage(boxWindow.GetSafeHwnd(), CZeriDarevoDlg::kKernelMsg, msgLOGON_FAIL, 0, std::move(pAnswer));
    PumpUntilIdle();
    EXPECT_EQ(sTitle, "ZeriDarevo - (51)");
    EXPECT_TRUE(MatchesGolden(box, "app_logon_failure_box", {24, 400}));
    boxWindow.DestroyWindow();
    PumpUntilIdle();
}

void CollectActions(const QList<QAction*>& actions, std::set<unsigned>& ids, std::set<std::string>& titles)
{
    for (QAction* pAction : actions) {
        if (pAction->menu() != nullptr) {
            titles.insert(pAction->text().toStdString());
            // The bar fills a menu as it opens.
            Q_EMIT pAction->menu()->aboutToShow();
            CollectActions(pAction->menu()->actions(), ids, titles);
        } else if (pAction->data().isValid()) {
            ids.insert(pAction->data().toUInt());
        }
    }
}

// What a person can click in the bar: no tester's popup, none of the
// items taken out.
TEST_F(MainWindowLookTest, MenuBarActionsLeaveOutTheTestersItems)
{
    auto* pBar = WidgetOf(window)->findChild<QMenuBar*>();
    ASSERT_NE(pBar, nullptr);
    std::set<unsigned> ids;
    std::set<std::string> titles;
    CollectActions(pBar->actions(), ids, titles);
    EXPECT_EQ(titles.count("#Test"), 0u);
    EXPECT_EQ(titles.count("Help"), 1u);
    for (unsigned uiRemoved : {33181u, 32928u, 32929u, 32965u, 33210u, 33211u, 33197u, 33194u, 32951u, 32955u,
             32959u, 32933u, 32937u, 32964u, 33178u, 33179u})
        EXPECT_EQ(ids.count(uiRemoved), 0u) << uiRemoved;
    for (unsigned uiKept : {32772u, 32773u, 32771u, 32784u, 33000u})
        EXPECT_EQ(ids.count(uiKept), 1u) << uiKept;
}

} // namespace
} // namespace Zeq::Ng
