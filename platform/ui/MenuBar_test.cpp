/*
 * Tests menu bars and menus through real windows. Resource tables made here supply one menu and
 * two dialogs, one with that menu and one without. A window class that records its messages, and
 * can mark items when a pop-up opens, shows what reached the window and in what order. Helpers
 * choose commands from the bar or read the texts of an open pop-up, and since commands are posted,
 * the tests pump the event loop before they look at them. The last tests need no bar and check
 * tracking, insertion and the default item on menus alone.
 */
#include "platform/ui/MenuBar.h"

#include <map>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWidget>

#include "platform/ui/Controls.h"
#include "platform/ui/Dc.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/MenuInput.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"

namespace Zeq::Platform {
namespace {

constexpr UINT kOpen = 101;
constexpr UINT kExit = 102;
constexpr UINT kRecentOne = 103;
constexpr UINT kOptions = 104;
constexpr UINT kHelp = 105;

// The first number is the depth. File holds Open, a separator, Recent with One inside, and Exit;
// Tools holds Options; Help is a plain item on the bar itself. The separator counts as a position,
// so Recent is at 2 in File.
const TMenuItemTemplate kMenuBarMenuItems[] = {
    {0, MF_POPUP, 0, "&File"},
    {1, MF_STRING, kOpen, "&Open"},
    {1, MF_SEPARATOR, 0, ""},
    {1, MF_POPUP, 0, "&Recent"},
    {2, MF_STRING, kRecentOne, "One"},
    {1, MF_STRING, kExit, "E&xit"},
    {0, MF_POPUP, 0, "&Tools"},
    {1, MF_STRING, kOptions, "&Options"},
    {0, MF_STRING, kHelp, "&Help"},
};
const TMenuTemplate kMenuBarMenus[] = {{600, kMenuBarMenuItems, std::size(kMenuBarMenuItems)}};
const TDialogItemTemplate kMenuBarItems[] = {
    {"Button", "Push", 10, BS_PUSHBUTTON | WS_CHILD | WS_VISIBLE, 0, 4, 4, 40, 14},
};
// The two differ in the menu id, 600 against 0 for none, and otherwise share size and button, so
// the same client size can be expected of both.
const TDialogTemplate kMenuBarDialogs[] = {
    {500, WS_POPUP | WS_CAPTION, 0, 0, 0, 160, 100, "Menu", "", "MS Shell Dlg", 8, 600, kMenuBarItems, std::size(kMenuBarItems)},
    {501, WS_POPUP | WS_CAPTION, 0, 0, 0, 160, 100, "Plain", "", "MS Shell Dlg", 8, 0, kMenuBarItems, std::size(kMenuBarItems)},
};
const TResourceTables kMenuBarTables = {nullptr, 0, kMenuBarDialogs, std::size(kMenuBarDialogs), kMenuBarMenus, std::size(kMenuBarMenus)};

// Records commands, pop-up openings, sizes and clicks; greys and checks the
// items it is told to when a pop-up opens.
template<class TBase> class CMenuWindow : public TBase
{
public:
    using TBase::TBase;
    std::vector<UINT> m_commands;
    std::vector<std::pair<HMENU, int>> m_openings;
    std::vector<SIZE> m_sizes;
    std::vector<POINT> m_clicks;
    // Maps an item id to the state bits it gets at each opening. An entry stays in force until the
    // test clears it.
    std::map<UINT, UINT> m_greyOnOpen;
    std::map<UINT, UINT> m_checkOnOpen;

protected:
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override
    {
        switch (uiMsg) {
        case WM_COMMAND:
            // The low word holds the command id. Returning here keeps the message from the base
            // class.
            m_commands.push_back(LOWORD(wParam));
            return 0;
        case WM_INITMENUPOPUP: {
            m_openings.emplace_back(static_cast<HMENU>(wParam), LOWORD(static_cast<uintptr_t>(lParam)));
            CMenu* pPopup = CMenu::FromHandle(static_cast<HMENU>(wParam));
            // The search by id goes into sub-menus, so the opening of File already marks an item
            // of Recent. An id that the opened menu lacks changes nothing.
            for (const auto& [uiId, uiState] : m_greyOnOpen)
                pPopup->EnableMenuItem(uiId, MF_BYCOMMAND | uiState);
            for (const auto& [uiId, uiState] : m_checkOnOpen)
                pPopup->CheckMenuItem(uiId, MF_BYCOMMAND | uiState);
            return 0;
        }
        case WM_SIZE:
            // The low word is the client width and the high word its height. The message still
            // goes on to the base class.
            m_sizes.push_back({int32_t(LOWORD(static_cast<uintptr_t>(lParam))), int32_t(HIWORD(static_cast<uintptr_t>(lParam)))});
            break;
        case WM_LBUTTONDOWN:
            m_clicks.push_back({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            break;
        default:
            break;
        }
        return TBase::WindowProc(uiMsg, wParam, lParam);
    }
};

class CMenuDialog : public CMenuWindow<CDialog>
{
public:
    explicit CMenuDialog(UINT uiTemplate)
        : CMenuWindow<CDialog>(uiTemplate)
    {
    }
};

// Fills its client area red and a 10-pixel square at its client 0, 0 green.
class CPaintedWindow : public CMenuWindow<CWnd>
{
protected:
    void OnPaint()
    {
        CPaintDC dc(this);
        RECT client;
        GetClientRect(&client);
        // The whole area is filled first, since the green corner would be painted over otherwise.
        dc.FillSolidRect(client, RGB(255, 0, 0));
        const RECT corner {0, 0, 10, 10};
        dc.FillSolidRect(corner, RGB(0, 255, 0));
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPaintedWindow, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

int BarHeight(const CWnd& wnd)
{
    const QMenuBar* pBar = CWindowRecord::Find(wnd.m_hWnd)->m_pMenuBar;
    // 0 stands for a window without a bar, so the result can always be added to a client
    // coordinate.
    return pBar != nullptr ? pBar->height() : 0;
}

class MenuBarTest : public ::testing::Test
{
protected:
    void SetUp() override { SetResourceTables(&kMenuBarTables); }
    void TearDown() override
    {
        // Pop-ups are closed and pending events handled while the resource tables are still
        // installed.
        CloseMenuPopups();
        PumpUntilIdle();
        SetResourceTables(nullptr);
    }

    // The dialog of template 500, shown.
    void Open(CMenuDialog& dialog)
    {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(dialog.Create(500, nullptr));
        dialog.ShowWindow(SW_SHOW);
        PumpUntilIdle();
    }
};

TEST_F(MenuBarTest, TemplateMenuShowsAboveAClientAreaOfTheTemplatesSize)
{
    CMenuDialog dialog(500);
    Open(dialog);
    ASSERT_NE(dialog.GetMenu(), nullptr);
    // Only the top level counts: File, Tools and Help.
    EXPECT_EQ(dialog.GetMenu()->GetMenuItemCount(), 3);
    EXPECT_EQ(MenuBarTexts(dialog), (std::vector<std::string> {"&File", "&Tools", "&Help"}));
    const int iBar = BarHeight(dialog);
    EXPECT_GE(iBar, GetSystemMetrics(SM_CYMENU));

    // The client area keeps the template's size; the window adds the bar.
    RECT client;
    dialog.GetClientRect(&client);
    // 160 by 100 template units become 240 by 162 pixels, which agrees with 6/4 and 13/8 pixels a
    // unit, rounded down.
    EXPECT_EQ(client, (RECT {0, 0, 240, 162}));
    RECT window;
    dialog.GetWindowRect(&window);
    EXPECT_EQ(window.Height(), 162 + iBar);
    EXPECT_EQ(window.Width(), 240);

    // A control keeps its client coordinates and lies below the bar.
    POINT origin {0, 0};
    dialog.ClientToScreen(&origin);
    // Client 0, 0 is the widget's point just below the bar.
    EXPECT_EQ(origin.y, WidgetOf(dialog)->mapToGlobal(QPoint(0, iBar)).y());
    RECT button;
    dialog.GetDlgItem(10)->GetWindowRect(&button);
    dialog.ScreenToClient(&button);
    // The same factors apply to the edges: left 4 gives 6, top 4 gives 6, right 44 gives 66 and
    // bottom 18 gives 29.
    EXPECT_EQ(button, (RECT {6, 6, 66, 29}));
    // Qt counts from the widget's top, which includes the bar, so the bar's height comes on top of
    // the client coordinate.
    EXPECT_EQ(WidgetOf(*dialog.GetDlgItem(10))->y(), 6 + iBar);

    // A template without a menu has no bar.
    CMenuDialog plain(501);
    ASSERT_TRUE(plain.Create(501, nullptr));
    EXPECT_EQ(plain.GetMenu(), nullptr);
    plain.GetClientRect(&client);
    EXPECT_EQ(client, (RECT {0, 0, 240, 162}));
}

TEST_F(MenuBarTest, ChoosingAnItemPostsItsCommandToTheWindow)
{
    CMenuDialog dialog(500);
    Open(dialog);
    // The ids cover a pop-up's items, an item of a nested sub-menu and, with kHelp, an item that
    // sits on the bar itself.
    for (const UINT uiId : {kOpen, kExit, kRecentOne, kOptions, kHelp}) {
        SCOPED_TRACE(uiId);
        dialog.m_commands.clear();
        ASSERT_TRUE(ChooseMenuBarCommand(dialog, uiId));
        EXPECT_TRUE(dialog.m_commands.empty()) << "posted, not sent";
        PumpUntilIdle();
        EXPECT_EQ(dialog.m_commands, std::vector<UINT> {uiId});
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
    EXPECT_FALSE(ChooseMenuBarCommand(dialog, 999));
    PumpUntilIdle();
    // The list was cleared in each round, so the one entry left is from kHelp and the unknown id
    // added none.
    EXPECT_TRUE(dialog.m_commands.size() == 1);
}

TEST_F(MenuBarTest, InitMenuPopupComesFirstAndItsChangesShow)
{
    CMenuDialog dialog(500);
    Open(dialog);
    CMenu* pFile = dialog.GetMenu()->GetSubMenu(0);
    CMenu* pRecent = pFile->GetSubMenu(2);
    // Set before the pop-up opens, so the marks are made while it handles WM_INITMENUPOPUP.
    dialog.m_greyOnOpen = {{kExit, MF_GRAYED}};
    dialog.m_checkOnOpen = {{kOpen, MF_CHECKED}};

    // Greyed while the pop-up opened: not chosen, no command.
    EXPECT_FALSE(ChooseMenuBarCommand(dialog, kExit));
    ASSERT_FALSE(dialog.m_openings.empty());
    EXPECT_EQ(dialog.m_openings.front(), std::make_pair(pFile->GetSafeHmenu(), 0));
    // The window's change is made in the CMenu itself, not just in the Qt action, so it can be
    // read back here.
    EXPECT_EQ(pFile->GetMenuState(kExit, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);

    // A sub-menu of a pop-up: its own handle and position.
    dialog.m_openings.clear();
    ASSERT_TRUE(ChooseMenuBarCommand(dialog, kRecentOne));
    // The outer pop-up is announced before the inner one, each with its position in its own
    // parent.
    EXPECT_EQ(dialog.m_openings,
        (std::vector<std::pair<HMENU, int>> {{pFile->GetSafeHmenu(), 0}, {pRecent->GetSafeHmenu(), 2}}));
    PumpUntilIdle();
    EXPECT_EQ(dialog.m_commands, std::vector<UINT> {kRecentOne});

    // The open pop-up shows the states the window set.
    QMenuBar* pBar = CWindowRecord::Find(dialog.m_hWnd)->m_pMenuBar;
    // A real click opens the pop-up and leaves it open, so that its items can be read.
    QTest::mouseClick(pBar, Qt::LeftButton, {}, pBar->actionGeometry(pBar->actions()[0]).center());
    ASSERT_TRUE(PumpUntil([] { return QApplication::activePopupWidget() != nullptr; }, 5000));
    // The marks were set again at this opening, before the items were filled in.
    EXPECT_EQ(OpenPopupItems(), (std::vector<std::string> {"&Open [checked]", "-", "&Recent", "E&xit [grey]"}));
    CloseMenuPopups();

    // Changes made outside the pop-up's opening show the next time too.
    dialog.m_greyOnOpen.clear();
    // With the marks left in place, the next opening would grey Exit and check Open again and undo
    // the changes below.
    dialog.m_checkOnOpen.clear();
    dialog.GetMenu()->EnableMenuItem(kExit, MF_BYCOMMAND | MF_ENABLED);
    dialog.GetMenu()->CheckMenuItem(kOpen, MF_BYCOMMAND | MF_UNCHECKED);
    // The search starts at the bar's menu and finds the item inside Tools.
    dialog.GetMenu()->EnableMenuItem(kOptions, MF_BYCOMMAND | MF_GRAYED);
    dialog.m_commands.clear();
    EXPECT_FALSE(ChooseMenuBarCommand(dialog, kOptions));
    // Exit was refused while grey; it can be chosen now because the pop-up is filled from the menu
    // at each opening.
    ASSERT_TRUE(ChooseMenuBarCommand(dialog, kExit));
    PumpUntilIdle();
    EXPECT_EQ(dialog.m_commands, std::vector<UINT> {kExit});
}

TEST_F(MenuBarTest, MnemonicsOpenAndChooseWithTheKeyboard)
{
    CMenuDialog dialog(500);
    Open(dialog);
    QWidget* pWindow = WidgetOf(dialog);
    pWindow->activateWindow();
    // Key mnemonics work only in the active window, so the test waits for it before it types.
    ASSERT_TRUE(QTest::qWaitForWindowActive(pWindow));
    QTest::keyClick(pWindow, Qt::Key_T, Qt::AltModifier);
    ASSERT_TRUE(PumpUntil([] { return QApplication::activePopupWidget() != nullptr; }, 5000));
    EXPECT_EQ(OpenPopupItems(), std::vector<std::string> {"&Options"});
    // Inside an open pop-up the mnemonic needs no Alt, and the key goes to the pop-up instead of
    // the window.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_O);
    PumpUntilIdle();
    EXPECT_EQ(dialog.m_commands, std::vector<UINT> {kOptions});
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(MenuBarTest, ClientAreaOfAWindowGivenAMenuExcludesTheBar)
{
    CPaintedWindow window;
    // The corners 100, 100 and 300, 250 give a window of 200 by 150 without a caption, the numbers
    // used below.
    ASSERT_TRUE(window.CreateEx(0, "MenuWindow", "w", WS_POPUP | WS_VISIBLE, {100, 100, 300, 250}, nullptr, 0));
    CWnd child;
    ASSERT_TRUE(child.Create("Static", "", WS_CHILD | WS_VISIBLE, {5, 5, 25, 25}, &window, 7));
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(600));
    PumpUntilIdle();
    // Drops the sizes from creation, so that what follows comes from SetMenu.
    window.m_sizes.clear();

    ASSERT_TRUE(window.SetMenu(&menu));
    EXPECT_EQ(window.GetMenu(), &menu);
    const int iBar = BarHeight(window);
    ASSERT_GT(iBar, 0);
    RECT rect;
    window.GetWindowRect(&rect);
    EXPECT_EQ(rect, (RECT {100, 100, 300, 250})) << "the window keeps its size";
    window.GetClientRect(&rect);
    // The bar takes its height out of the client area; the window does not grow as a dialog from a
    // template does.
    EXPECT_EQ(rect, (RECT {0, 0, 200, 150 - iBar}));
    ASSERT_FALSE(window.m_sizes.empty());
    EXPECT_EQ(window.m_sizes.back().cx, 200);
    EXPECT_EQ(window.m_sizes.back().cy, 150 - iBar);

    // The child keeps its client coordinates, so it moves down.
    child.GetWindowRect(&rect);
    window.ScreenToClient(&rect);
    EXPECT_EQ(rect, (RECT {5, 5, 25, 25}));
    child.MoveWindow(8, 0, 20, 20);
    child.GetWindowRect(&rect);
    // Client top 0 is the screen's 100 plus the bar.
    EXPECT_EQ(rect.top, 100 + iBar);
    POINT point {8, 0};
    child.MapWindowPoints(&window, &point, 1);
    // The child lies at 8, 0, so its point 8, 0 is 16, 0 in the window. Both sides are client
    // coordinates, so the bar does not appear in the result.
    EXPECT_EQ(point.x, 16);
    EXPECT_EQ(point.y, 0);

    // Clicks and painting speak client coordinates.
    QTest::mouseClick(WidgetOf(window), Qt::LeftButton, {}, QPoint(150, iBar + 30));
    ASSERT_EQ(window.m_clicks.size(), 1U);
    EXPECT_EQ(window.m_clicks[0].x, 150);
    EXPECT_EQ(window.m_clicks[0].y, 30);
    // The child lies at 8, 0 to 28, 20 and would cover the pixel at 12, 2 that is read below.
    child.ShowWindow(SW_HIDE);
    const QImage image = WidgetOf(window)->grab().toImage();
    EXPECT_EQ(image.pixelColor(2, iBar + 2), QColor(0, 255, 0));
    // x of 12 is past the 10-pixel square, so the background shows.
    EXPECT_EQ(image.pixelColor(12, iBar + 2), QColor(255, 0, 0));
    // This is the last pixel of the 200 by 150 window, so the painting reaches the bottom although
    // it starts below the bar.
    EXPECT_EQ(image.pixelColor(199, 149), QColor(255, 0, 0));
    EXPECT_NE(image.pixelColor(2, iBar - 3), QColor(0, 255, 0)) << "the bar is not client area";

    // Without the menu the client area is the whole window again.
    ASSERT_TRUE(window.SetMenu(nullptr));
    EXPECT_EQ(window.GetMenu(), nullptr);
    window.GetClientRect(&rect);
    EXPECT_EQ(rect, (RECT {0, 0, 200, 150}));
    child.GetWindowRect(&rect);
    // The child's client top is still 0, so it moves back up by the bar's height.
    EXPECT_EQ(rect.top, 100);
    EXPECT_FALSE(ChooseMenuBarCommand(window, kOpen));

    // A child window has no menu bar.
    EXPECT_FALSE(child.SetMenu(&menu));
}

TEST_F(MenuBarTest, BarShowsItsOwnItemsAnewOnlyWhenRedrawn)
{
    CMenuWindow<CWnd> window;
    ASSERT_TRUE(window.CreateEx(0, "MenuWindow", "w", WS_POPUP | WS_VISIBLE, {0, 0, 300, 200}, nullptr, 0));
    auto pMenu = std::make_unique<CMenu>();
    ASSERT_TRUE(pMenu->LoadMenu(600));
    ASSERT_TRUE(window.SetMenu(pMenu.get()));
    // MF_POPUP must be given because item 0 opens a sub-menu. The new id is ignored for such an
    // item.
    pMenu->ModifyMenu(0, MF_BYPOSITION | MF_POPUP, static_cast<UINT>(-1), "&Datei");
    // The bar's row holds a copy of the texts, which stays as it was until DrawMenuBar fills it
    // again.
    EXPECT_EQ(MenuBarTexts(window).front(), "&File");
    window.DrawMenuBar();
    EXPECT_EQ(MenuBarTexts(window), (std::vector<std::string> {"&Datei", "&Tools", "&Help"}));

    // A menu destroyed under the bar: nothing left to choose.
    pMenu.reset();
    // The window kept only the handle, which no longer resolves, so it gives no dangling pointer.
    EXPECT_EQ(window.GetMenu(), nullptr);
    EXPECT_FALSE(ChooseMenuBarCommand(window, kOpen));
    PumpUntilIdle();
    EXPECT_TRUE(window.m_commands.empty());
}

// A pop-up menu: the owner marks its items before it opens, the menu and
// each sub-menu in turn, and the runner sees the marks.
TEST_F(MenuBarTest, TrackedMenuAsksItsOwnerForMarksFirst)
{
    class CCheckRecordingRunner : public IPopupMenuRunner
    {
    public:
        UINT Run(const CMenu& menu, POINT, CWnd*) override
        {
            // The states are read during Run, which shows that the marks were made before the
            // runner was called.
            uiOpenState = menu.GetMenuState(kOpen, MF_BYCOMMAND);
            uiRecentState = menu.GetMenuState(kRecentOne, MF_BYCOMMAND);
            return kExit;
        }
        UINT uiOpenState = 0;
        UINT uiRecentState = 0;
    } runner;
    CMenuWindow<CWnd> window;
    // The window is never shown; messages reach it all the same.
    ASSERT_TRUE(window.CreateEx(0, "MenuWindow", "w", WS_POPUP, {0, 0, 100, 100}, nullptr, 0));
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(600));
    CMenu* pFile = menu.GetSubMenu(0);
    window.m_checkOnOpen = {{kOpen, MF_CHECKED}, {kRecentOne, MF_CHECKED}};
    // From here the runner answers in place of a QMenu, so nothing waits for a person.
    SetPopupMenuRunner(&runner);
    EXPECT_EQ(pFile->TrackPopupMenu(TPM_RETURNCMD, 5, 5, &window), kExit);
    // The runner is a local object, so it is taken out before it goes out of scope.
    SetPopupMenuRunner(nullptr);
    // The tracked menu itself is announced with position 0, then Recent with its position 2 in
    // File.
    EXPECT_EQ(window.m_openings,
        (std::vector<std::pair<HMENU, int>> {{pFile->GetSafeHmenu(), 0}, {pFile->GetSubMenu(2)->GetSafeHmenu(), 2}}));
    EXPECT_EQ(runner.uiOpenState & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(runner.uiRecentState & MF_CHECKED, MF_CHECKED);
    // TPM_RETURNCMD hands the id back to the caller, so no WM_COMMAND is posted.
    EXPECT_TRUE(window.m_commands.empty());
}

TEST_F(MenuBarTest, InsertedItemsGoBeforeTheirPosition)
{
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 1, "one");
    EXPECT_TRUE(menu.InsertMenu(0, MF_BYPOSITION | MF_STRING, 2, "two"));
    // Position 9 is past the two items, so the separator goes to the end, at index 2.
    EXPECT_TRUE(menu.InsertMenu(9, MF_BYPOSITION | MF_SEPARATOR));
    // A pop-up item needs a sub-menu, which this call cannot supply.
    EXPECT_FALSE(menu.InsertMenu(0, MF_BYPOSITION | MF_POPUP, 3, "sub"));
    ASSERT_EQ(menu.GetMenuItemCount(), 3);
    EXPECT_EQ(menu.GetMenuItemID(0), 2u);
    EXPECT_EQ(menu.GetMenuItemID(1), 1u);
    EXPECT_EQ(menu.GetMenuState(2, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
}

// One default item per menu, shown as the QMenu's default action.
TEST_F(MenuBarTest, TheDefaultItemIsTheMenusOneBoldAction)
{
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 1, "one");
    menu.AppendMenu(MF_STRING, 2, "two");
    EXPECT_EQ(menu.GetDefaultItem(), 0xFFFFFFFFu);
    // No item has the id 7, so the call fails and no default is set.
    EXPECT_FALSE(menu.SetDefaultItem(7));
    EXPECT_TRUE(menu.SetDefaultItem(2));
    // Item 2 is the default at this point. Choosing position 0, which has id 1, must take the mark
    // from it, as the state read below shows.
    EXPECT_TRUE(menu.SetDefaultItem(0, true));
    EXPECT_EQ(menu.GetDefaultItem(), 1u);
    EXPECT_EQ(menu.GetDefaultItem(true), 0u);
    EXPECT_EQ(menu.GetMenuState(2, MF_BYCOMMAND) & MFS_DEFAULT, 0u);
    QMenu shown;
    FillQMenu(shown, menu);
    ASSERT_NE(shown.defaultAction(), nullptr);
    EXPECT_EQ(shown.defaultAction()->text(), "one");
}

} // namespace
} // namespace Zeq::Platform
