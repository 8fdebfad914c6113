/*
 * Runs the real pane in a real parent window against a fake kernel and a recording host. Tests set
 * up calls in the fake, drive the pane through its methods or through simulated mouse, key and
 * menu events, and then check the rows or what the kernel and host were told. Menus and message
 * boxes are replaced by recorders, so nothing waits for a user. Many events arrive through the
 * queue, so PumpUntilIdle has to run before the checks.
 */
#include "ui/panes/ChildDlgActiveCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include "platform/TickSource.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/Menu.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/panes/ActiveCallRowsTesting.h"
#include "ui/skin/SkinProgressCtrl.h"
#include "ui/skin/SkinSliderCtrl.h"
#include "util/LabelSettings.h"
#include "client/stores/DisplayPicture.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// The pane's menu as "text" items (" [checked]" added); it chooses the
// command it is told to.
class CMenuRecorder : public IPopupMenuRunner
{
public:
    // Registers itself for the whole process and takes itself out in the destructor, so a recorder
    // must stay in scope while menus open, and two should not overlap.
    CMenuRecorder() { SetPopupMenuRunner(this); }
    ~CMenuRecorder() override { SetPopupMenuRunner(nullptr); }
    UINT Run(const CMenu& menu, POINT, CWnd*) override
    {
        // Keeps the latest menu alone, while iRuns goes on counting.
        items.clear();
        for (const CMenu::TItem& item : menu.Items())
            items.push_back(item.sText + ((item.uiFlags & MF_CHECKED) != 0 ? " [checked]" : ""));
        ++iRuns;
        // Stands for the user's choice; the default 0 picks no command.
        return uiChoice;
    }

    std::vector<std::string> items;
    int iRuns = 0;
    UINT uiChoice = 0;
};

// Notes the text of each message box and answers OK at once, so a test does not hang on a modal
// box.
class CBoxRecorder : public IMessageBoxes
{
public:
    CBoxRecorder() { SetMessageBoxes(this); }
    ~CBoxRecorder() override { SetMessageBoxes(nullptr); }
    int MessageBox(CWnd*, std::string_view sText, std::string_view, UINT) override
    {
        texts.emplace_back(sText);
        return IDOK;
    }
    std::vector<std::string> texts;
};

class CHostRecorder : public IActiveCallsHost
{
public:
    void AnswerIncomingCall(int32_t iCallId) override { answered.push_back(iCallId); }
    void ApplyVolumeSlider(int iPosition) override { volumes.push_back(iPosition); }
    // Records the key whether or not it takes it, so a test can tell which keys were offered.
    bool TranslateShortcutKey(MSG* pMsg) override
    {
        keys.push_back(UINT(pMsg->wParam));
        return bTakesKeys;
    }
    bool IsOtherWindowInForeground() override { return bForeground; }
    void OpenUrl(const std::string& sUrl) override { opened.push_back(sUrl); }
    std::vector<std::string> opened;
    std::vector<int32_t> answered;
    std::vector<int> volumes;
    std::vector<UINT> keys;
    bool bTakesKeys = false;
    bool bForeground = false;
};

// Tells of the context menus that reach it.
class CMenuParent : public CWnd
{
public:
    int iContextMenus = 0;

protected:
    LRESULT OnContextMenu(WPARAM, LPARAM)
    {
        ++iContextMenus;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMenuParent, CWnd)
    ON_MESSAGE(WM_CONTEXTMENU, OnContextMenu)
END_MESSAGE_MAP()

class ChildDlgActiveCallsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Resources go in first because the pane is created from a dialog template. The host is
        // set before creation so that showing the pane can already ask it.
        Resources::InstallClientResources();
        m_pane.SetHost(&m_host);
        ASSERT_TRUE(m_parent.CreateEx(0, "Static", "", WS_VISIBLE, RECT {20, 20, 460, 420}, nullptr, 0));
        ASSERT_TRUE(m_pane.Create(CChildDlgActiveCalls::kTemplateId, &m_parent));
        m_pane.ShowWindow(SW_SHOW);
        // Fixes the list at the top left with a known size; the click positions in the tests rely
        // on it.
        m_pane.GetList().MoveWindow(0, 0, 400, 300);
        PumpUntilIdle();
    }
    void TearDown() override
    {
        // The pane goes before its parent, and the last pump lets pending events finish before the
        // members are destroyed.
        m_pane.DestroyWindow();
        m_parent.DestroyWindow();
        PumpUntilIdle();
    }
    const std::string& TextOf(int iRow, ECallRowText eText)
    {
        return m_pane.GetList().Model().GetItem(iRow)->Text(eText);
    }

    // Selects exactly the rows of these call ids, as the user would.
    void Select(std::initializer_list<int32_t> ids)
    {
        for (int i = 0; i < m_pane.GetCallCount(); ++i) {
            // A Ctrl click toggles a single row, so just the rows whose state differs are clicked
            // and the others keep theirs.
            const bool bWanted = std::find(ids.begin(), ids.end(), m_pane.GetCallIdAt(i)) != ids.end();
            if (bWanted != m_pane.IsCallSelectedAt(i)) {
                // Rows are 88 pixels high, so the click lands 40 pixels into row i, less what is
                // scrolled away. Row 1 unscrolled is hit at 128.
                QTest::mouseClick(WidgetOf(m_pane.GetList()), Qt::LeftButton, Qt::ControlModifier,
                    QPoint(100, i * 88 + 40 - m_pane.GetList().Model().GetScrollPos()));
                PumpUntilIdle();
            }
        }
    }
    void OpenMenu() { m_pane.SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(50, 60)); }

    // Order matters here: the clock is in use before any window exists, and the kernel, host and
    // parent are built before the pane and destroyed after it.
    CTestTickSource m_clock {1000};
    CScopedTickSource m_useClock {m_clock};
    CFakeRowKernel m_kernel;
    CHostRecorder m_host;
    CMenuParent m_parent;
    CChildDlgActiveCalls m_pane {m_kernel, &m_parent};
};

TEST_F(ChildDlgActiveCallsTest, RowsFollowTheCallsAndReadTheKernel)
{
    m_kernel.contactNames["bob"] = "Bob Smith";
    m_kernel.calls[1] = {.sStatus = "Connected", .sRate = "0.02 EUR/min", .sOtherParty = "bob", .sNumber = "+3120"};
    // The id 66 stands between 1 and 3 to show that rows follow the given order and not the size
    // of the ids.
    m_kernel.calls[66] = {.sStatus = "Ringing...", .sNumber = "0201", .sName = "Dora", .bHeld = true};
    m_kernel.calls[3] = {.iKind = 3, .sStatus = "Call ended<a href=https://x.test/>Buy</a>", .iEndCause = 5,
        .sASide = "+31201", .sBSide = "+31202", .sRate = "A 0.02 B-side 0.05"};
    m_pane.SetCalls({1, 66, 3});
    ASSERT_EQ(m_pane.GetCallCount(), 3);
    EXPECT_EQ(m_pane.GetCallIdAt(1), 66);
    // One past the last row gives -1 instead of failing.
    EXPECT_EQ(m_pane.GetCallIdAt(3), -1);
    EXPECT_EQ(TextOf(0, ECallRowText::Name), "Bob Smith (+3120)");
    EXPECT_EQ(TextOf(0, ECallRowText::RateLine1), "0.02 EUR/min");
    EXPECT_EQ(TextOf(1, ECallRowText::Name), "Dora (0201)");
    EXPECT_TRUE(m_pane.GetList().Model().GetItem(1)->bOnHold);
    EXPECT_EQ(TextOf(2, ECallRowText::Name), "Phone-to-phone (+31201 to +31202)");
    EXPECT_EQ(TextOf(2, ECallRowText::RateLine2), "B-side 0.05");
    EXPECT_EQ(TextOf(2, ECallRowText::LinkLine), "<a href=https://x.test/>Buy</a>");
    EXPECT_TRUE(m_pane.GetList().Model().GetItem(2)->bAccountLink);

    // A refresh reads the call again; a status without a link keeps the
    // link line, and the account link stays.
    m_kernel.calls[3].sStatus = "Call ended";
    m_kernel.calls[66].bHeld = false;
    m_pane.UpdateCall(3);
    m_pane.UpdateCall(66);
    // Call 9 has no row, so this must change nothing.
    m_pane.UpdateCall(9);
    EXPECT_EQ(TextOf(2, ECallRowText::StatusLine1), "Call ended");
    EXPECT_EQ(TextOf(2, ECallRowText::LinkLine), "<a href=https://x.test/>Buy</a>");
    EXPECT_TRUE(m_pane.GetList().Model().GetItem(2)->bAccountLink);
    EXPECT_FALSE(m_pane.GetList().Model().GetItem(1)->bOnHold);

    // 66 stays, 1 and 3 go, and 4, which the fake has no entry for, still gets its row.
    m_pane.SetCalls({66, 4});
    ASSERT_EQ(m_pane.GetCallCount(), 2);
    EXPECT_EQ(m_pane.GetCallIdAt(0), 66);
    EXPECT_EQ(m_pane.GetCallIdAt(1), 4);
    EXPECT_FALSE(m_pane.ContainsCall(1));
}

TEST_F(ChildDlgActiveCallsTest, ASelectionByTheUserReachesTheHandler)
{
    m_kernel.calls[1] = {};
    m_kernel.calls[2] = {};
    m_pane.SetCalls({1, 2});
    std::vector<std::vector<int32_t>> seen;
    m_pane.SetSelectionHandler([&] { seen.push_back(m_pane.GetSelectedCallIds()); });
    EXPECT_EQ(m_pane.GetFirstSelectedCallId(), -1);
    // y 130 is 42 pixels into the second row, so call 2 is selected.
    QTest::mouseClick(WidgetOf(m_pane.GetList()), Qt::LeftButton, Qt::ControlModifier, QPoint(100, 130));
    PumpUntilIdle();
    // One click must reach the handler exactly once, with the new selection already readable.
    EXPECT_EQ(seen, (std::vector<std::vector<int32_t>> {{2}}));
    EXPECT_EQ(m_pane.GetFirstSelectedCallId(), 2);
    EXPECT_TRUE(m_pane.IsCallSelectedAt(1));
    EXPECT_EQ(m_pane.GetSelectedCallCount(), 1);
}

TEST_F(ChildDlgActiveCallsTest, TheMenuOffersWhatTheCallsStateAllows)
{
    struct TCase
    {
        const char* pszWhat;
        CFakeRowKernel::TCall call;
        std::vector<std::string> items;
    };
    const TCase cases[] = {
        {"rings in", {.iRinging = 1}, {"Answer Call", "End Call", "Add to conference"}},
        {"rings out", {.iRinging = 2}, {"End Call", "Add to conference"}},
        {"connected", {.bConnectedOrHeld = true}, {"End Call", "Hold the Call", "Add to conference"}},
        {"held", {.bHeld = true, .bConnectedOrHeld = true},
            {"End Call", "Hold the Call [checked]", "Add to conference"}},
        {"in the conference", {.bConnectedOrHeld = true, .bInConference = true},
            {"End Call", "Hold the Call", "Remove from conference"}},
    };
    CMenuRecorder menu;
    for (const TCase& c : cases) {
        // The row stays from one case to the next and is not refreshed. The menu still changes
        // because it asks the kernel about the call each time it opens.
        m_kernel.calls[5] = c.call;
        m_pane.SetCalls({5});
        Select({5});
        OpenMenu();
        EXPECT_EQ(menu.items, c.items) << c.pszWhat;
    }
    EXPECT_EQ(menu.iRuns, 5);
}

TEST_F(ChildDlgActiveCallsTest, WithoutOneSelectedRowTheMainWindowsMenuOpens)
{
    m_kernel.calls[1] = {};
    m_kernel.calls[2] = {};
    m_pane.SetCalls({1, 2});
    CMenuRecorder menu;
    // Two rows and no row are the two ways of not having exactly one. In both the pane passes the
    // event on, and the parent counts it.
    for (const auto& selection : {std::initializer_list<int32_t> {1, 2}, std::initializer_list<int32_t> {}}) {
        Select(selection);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(100, 40), QPoint(300, 300));
        QCoreApplication::sendEvent(WidgetOf(m_pane.GetList()), &event);
        PumpUntilIdle();
    }
    EXPECT_EQ(menu.iRuns, 0);
    EXPECT_EQ(m_parent.iContextMenus, 2);

    // With one row selected the pane runs its own menu, and the parent's count stays at 2.
    Select({2});
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(100, 130), QPoint(300, 300));
    QCoreApplication::sendEvent(WidgetOf(m_pane.GetList()), &event);
    PumpUntilIdle();
    EXPECT_EQ(menu.iRuns, 1);
    EXPECT_EQ(m_parent.iContextMenus, 2);
}

TEST_F(ChildDlgActiveCallsTest, MenuCommandsReachTheCalls)
{
    m_kernel.calls[1] = {.bConnectedOrHeld = true};
    m_kernel.calls[66] = {.bConnectedOrHeld = true};
    m_kernel.calls[3] = {.iRinging = 1};
    m_kernel.iConnectedCall = 1;
    m_pane.SetCalls({1, 66, 3});
    CMenuRecorder menu;

    // A group's row is ended by its id; the kernel ends its calls.
    Select({66});
    menu.uiChoice = CChildDlgActiveCalls::kEndCommand;
    OpenMenu();
    PumpUntilIdle();
    // The recorded call must carry the pane's own text, reason and clean-up time.
    const CFakeRowKernel::TEnd end {66, "Call ended through popup in activecalls window", 1, 8000};
    EXPECT_EQ(m_kernel.ended, std::vector<CFakeRowKernel::TEnd> {end});

    menu.uiChoice = CChildDlgActiveCalls::kHoldCommand;
    OpenMenu();
    PumpUntilIdle();
    // 66 is not held yet, so the command holds it and leaves call 1 alone.
    EXPECT_EQ(m_kernel.holds, (std::vector<std::pair<int32_t, bool>> {{66, true}}));

    menu.uiChoice = CChildDlgActiveCalls::kAddToConferenceCommand;
    OpenMenu();
    PumpUntilIdle();
    // The connected call 1 joins although it is not selected, and it comes first.
    EXPECT_EQ(m_kernel.conferenceAdded, (std::vector<int32_t> {1, 66}));

    Select({3});
    menu.uiChoice = CChildDlgActiveCalls::kAnswerCommand;
    OpenMenu();
    PumpUntilIdle();
    // Answering goes to the host and not to the kernel.
    EXPECT_EQ(m_host.answered, std::vector<int32_t> {3});
    EXPECT_EQ(m_pane.FindRingingCall(), 3);

    // Without this the menu would lack the remove command, as a call outside the conference is
    // offered joining instead.
    m_kernel.calls[66].bInConference = true;
    Select({66});
    menu.uiChoice = CChildDlgActiveCalls::kRemoveFromConferenceCommand;
    OpenMenu();
    PumpUntilIdle();
    EXPECT_EQ(m_kernel.conferenceRemoved, std::vector<int32_t> {66});
}

TEST_F(ChildDlgActiveCallsTest, HoldToggles)
{
    CBoxRecorder boxes;
    m_kernel.calls[1] = {.bConnectedOrHeld = true};
    m_kernel.calls[2] = {.bHeld = true, .bConnectedOrHeld = true};
    m_pane.SetCalls({1, 2});

    // A double click on a row holds its call.
    QTest::mouseClick(WidgetOf(m_pane.GetList()), Qt::LeftButton, Qt::NoModifier, QPoint(100, 40));
    QTest::mouseDClick(WidgetOf(m_pane.GetList()), Qt::LeftButton, Qt::NoModifier, QPoint(100, 40));
    PumpUntilIdle();
    EXPECT_EQ(m_kernel.holds, (std::vector<std::pair<int32_t, bool>> {{1, true}}));

    // Resuming one call holds the others first.
    m_kernel.holds.clear();
    m_kernel.calls[1].bHeld = false;
    m_pane.ToggleHold(2);
    // The order is part of the check: call 1 is held before call 2 is released.
    EXPECT_EQ(m_kernel.holds, (std::vector<std::pair<int32_t, bool>> {{1, true}, {2, false}}));

    // Not while another call rings, and a ringing call is not held.
    m_kernel.holds.clear();
    m_kernel.calls[3] = {.iRinging = 1, .iSettingUp = 1};
    m_pane.AddCall(3);
    // Call 1 was held by the step before, so this asks for a resume, which call 3 being set up
    // blocks with a message.
    m_pane.ToggleHold(1);
    // Call 3 is itself being set up, so it is not held, and no message appears. The -1 after it
    // stands for no selection.
    m_pane.ToggleHold(3);
    m_pane.ToggleHold(-1);
    EXPECT_TRUE(m_kernel.holds.empty());
    EXPECT_EQ(boxes.texts,
        std::vector<std::string> {"Sorry, you cannot resume a call while another call is being set-up."});
}

TEST_F(ChildDlgActiveCallsTest, MetersShowTheConnectedCallsLevels)
{
    CSkinProgressCtrl* pSpeaker = m_pane.GetSpeakerMeter();
    CSkinProgressCtrl* pMic = m_pane.GetMicMeter();
    ASSERT_NE(pSpeaker, nullptr);
    ASSERT_NE(pMic, nullptr);
    // Seventy pixels for the 70 dB between floor and zero make a level's width equal to its dB
    // above -70.
    pSpeaker->MoveWindow(0, 300, 70, 10);
    pMic->MoveWindow(0, 320, 70, 10);
    m_kernel.calls[1] = {};
    m_kernel.iConnectedCall = 1;
    // One pixel per dB: -70 is the empty bar, 0 the full one. A fall takes
    // the meter's own ticks, so it may lag a tick behind.
    struct TCase
    {
        std::vector<float> levels;
        double dSpeaker;
        double dMic;
    };
    // The speaker reads index 3 and the microphone index 1. -20.9 is cut to -20 and gives 50
    // pixels; -12.7 becomes -12 and gives 58. -90 and 3 are held to the ends of the scale, a NaN
    // counts as the floor, and a call without levels empties both bars.
    const TCase cases[] = {
        {{0.0F, -12.7F, 0.0F, -20.9F}, 50, 58},
        {{0.0F, -90.0F, 0.0F, 3.0F}, 70, 0},
        {{0.0F, std::numeric_limits<float>::quiet_NaN(), 0.0F, -1.0F}, 69, 0},
        {{}, 0, 0},
    };
    for (const TCase& c : cases) {
        m_kernel.levels = c.levels;
        // Passes the poll interval and adds 200 ms for the bars to move to their new place.
        AdvanceAndPump(m_clock, CChildDlgActiveCalls::kLevelIntervalMs + 200);
        EXPECT_NEAR(pSpeaker->GetLevel(), c.dSpeaker, 1.0);
        EXPECT_NEAR(pMic->GetLevel(), c.dMic, 1.0);
    }
}

TEST_F(ChildDlgActiveCallsTest, TheVolumeSliderGoesToTheHost)
{
    CSkinSliderCtrl* pVolume = m_pane.GetVolumeSlider();
    ASSERT_NE(pVolume, nullptr);
    pVolume->SetRange(0, 100);
    pVolume->SetPos(40);
    pVolume->MoveWindow(0, 300, 200, 30);
    // The right arrow moves the slider one step, from 40 to 41. The host must hear the new
    // position, not the old one.
    QTest::keyClick(WidgetOf(*pVolume), Qt::Key_Right);
    PumpUntilIdle();
    // Stops here when nothing arrived, since back() on an empty vector is undefined.
    ASSERT_FALSE(m_host.volumes.empty());
    EXPECT_EQ(m_host.volumes.back(), 41);
}

TEST_F(ChildDlgActiveCallsTest, KeysGoToTheMainWindowFirstAndAShownPaneFocusesTheList)
{
    m_kernel.calls[1] = {};
    m_kernel.calls[2] = {};
    m_pane.SetCalls({1, 2});
    Select({1});
    // The list keeps its own keys; others go to the main window first.
    m_host.bTakesKeys = true;
    QTest::keyClick(WidgetOf(m_pane.GetList()), Qt::Key_Down);
    QTest::keyClick(WidgetOf(m_pane.GetList()), Qt::Key_5);
    PumpUntilIdle();
    // The Down key moved the selection from call 1 to 2 although the host takes any key it is
    // offered, so it was not offered this one.
    EXPECT_EQ(m_pane.GetFirstSelectedCallId(), 2);
    EXPECT_EQ(m_host.keys, std::vector<UINT> {'5'});

    for (bool bForeground : {false, true}) {
        // Moves the focus away from the list first, so that showing the pane is what brings it
        // back, or does not.
        m_parent.SetFocus();
        m_pane.ShowWindow(SW_HIDE);
        m_host.bForeground = bForeground;
        m_pane.ShowWindow(SW_SHOW);
        PumpUntilIdle();
        EXPECT_EQ(WidgetOf(m_pane.GetList())->hasFocus(), bForeground) << bForeground;
    }
}

// A status link opens when it leads to the service's web site; an account
// link, which needs the service's token, opens nothing.
TEST_F(ChildDlgActiveCallsTest, OnlyTheServicesLinksOpen)
{
    // Built from the configured address, so the test holds whatever that address is.
    const std::string sService = GetWwwUrl() + "/credit";
    const struct
    {
        std::string sUrl;
        int32_t iEndCause;
        bool bOpens;
    } cases[] = {
        {sService, 0, true},
        {"https://elsewhere.test/credit", 0, false},
        {sService, 5, false},
    };
    for (const auto& c : cases) {
        m_kernel.calls[1] = {.sStatus = "Credit low <a href=" + c.sUrl + ">Buy credit</a>", .iEndCause = c.iEndCause};
        // Emptying the list first gives each case a fresh row. A row that stayed would not be read
        // again, and an account link mark would carry over.
        m_pane.SetCalls({});
        m_pane.SetCalls({1});
        m_host.opened.clear();
        // The link's place is known once the row is painted.
        WidgetOf(m_pane.GetList())->repaint();
        // The point lies on the link line near the bottom of the first row.
        QTest::mouseClick(WidgetOf(m_pane.GetList()), Qt::LeftButton, Qt::NoModifier, QPoint(80, 77));
        PumpUntilIdle();
        EXPECT_EQ(m_host.opened, c.bOpens ? std::vector<std::string> {c.sUrl} : std::vector<std::string> {}) << c.sUrl;
    }
}

// A call with an account shows that contact's stored picture; a call
// without one keeps the default picture.
TEST_F(ChildDlgActiveCallsTest, ARowShowsTheContactsStoredPicture)
{
    QImage red(40, 40, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const std::string sPath = GetDisplayPicturePath("bob");
    ASSERT_FALSE(sPath.empty());
    // The file has to be there before SetCalls, because the picture is read when the row is first
    // filled.
    ASSERT_TRUE(red.save(QString::fromStdString(sPath), "PNG"));
    m_kernel.calls[1] = {.sOtherParty = "bob"};
    m_kernel.calls[2] = {.sNumber = "0201"};
    m_pane.SetCalls({1, 2});
    const QImage shown = WidgetOf(m_pane.GetList())->grab().toImage();
    // Samples the middle of the picture's place, away from any frame or edge drawn around it.
    auto centre = [&](int iRow) {
        const RECT rect = m_pane.GetList().Model().GetPictureRect(iRow);
        return shown.pixelColor((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    };
    EXPECT_EQ(centre(0), QColor(Qt::red));
    // Call 2 has a number but no account, so bob's picture must not turn up in its row.
    EXPECT_NE(centre(1), QColor(Qt::red));
    // Removes the stored picture so that later tests and runs do not find one for bob.
    std::remove(sPath.c_str());
}

} // namespace
} // namespace Zeq::Ng
