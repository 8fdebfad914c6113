/*
 * Finds a command in a window's Qt menus and clicks its way there, pumping the event loop until
 * each pop-up shows. ChooseMenuBarCommand() tries the bar's items from the first on, and
 * ChooseInPopup() searches the opened menu and calls itself for sub-menus. Qt's active pop-up is
 * the shared state: WaitForPopup() compares it with the menu open before the click, and a failed
 * branch has to close its pop-ups before the next is tried.
 */
#include "platform/ui/testing/MenuInput.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"

namespace Zeq::Platform {
namespace {

QMenuBar* BarOf(CWnd& wnd)
{
    const CWindowRecord* pRecord = CWindowRecord::Find(wnd.m_hWnd);
    return pRecord != nullptr ? pRecord->m_pMenuBar : nullptr;
}

QMenu* OpenPopup()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// An action without data would convert to 0 and match a command id of 0, hence the test for
// validity.
bool HasCommand(const QAction& action, UINT uiId)
{
    return action.data().isValid() && action.data().toUInt() == uiId;
}

// The pop-up opened by the last click; nullptr when none opened.
QMenu* WaitForPopup(QMenu* pBefore)
{
    // A timeout is not checked here, since the comparison below covers it: no pop-up, or still the
    // old one, gives nullptr.
    PumpUntil([&] { return OpenPopup() != nullptr && OpenPopup() != pBefore; }, 5000);
    QMenu* pMenu = OpenPopup();
    return pMenu != pBefore ? pMenu : nullptr;
}

// Inside the open pop-up: clicks the command, or opens each sub-menu in turn
// and looks there.
bool ChooseInPopup(QMenu& menu, UINT uiId)
{
    // The menu's own items come first, so no sub-menu is opened for a command that stands in this
    // one.
    for (QAction* pAction : menu.actions()) {
        if (!pAction->isEnabled() || pAction->isSeparator())
            continue;
        if (HasCommand(*pAction, uiId)) {
            QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(pAction).center());
            return true;
        }
    }
    for (QAction* pAction : menu.actions()) {
        if (pAction->menu() == nullptr || !pAction->isEnabled())
            continue;
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(pAction).center());
        // The parent stays open while its sub-menu shows, so it is passed in to keep it from being
        // taken for the new pop-up.
        QMenu* pSub = WaitForPopup(&menu);
        if (pSub != nullptr && ChooseInPopup(*pSub, uiId))
            return true;
        // Closes just the sub-menu; this menu has to stay open for the items still to be tried.
        if (pSub != nullptr)
            pSub->close();
    }
    return false;
}

} // namespace

bool ChooseMenuBarCommand(CWnd& wnd, UINT uiId)
{
    QMenuBar* pBar = BarOf(wnd);
    if (pBar == nullptr)
        return false;
    for (QAction* pAction : pBar->actions()) {
        if (!pAction->isEnabled() || pAction->isSeparator())
            continue;
        if (pAction->menu() == nullptr && !HasCommand(*pAction, uiId))
            continue;
        QTest::mouseClick(pBar, Qt::LeftButton, {}, pBar->actionGeometry(pAction).center());
        // A bar item without a menu is itself the command, as checked above, so the click has done
        // the work.
        if (pAction->menu() == nullptr)
            return true;
        QMenu* pPopup = WaitForPopup(nullptr);
        if (pPopup != nullptr && ChooseInPopup(*pPopup, uiId)) {
            // Lets the pop-ups finish closing, so the caller's next step does not meet one still
            // open.
            PumpUntil([] { return OpenPopup() == nullptr; }, 5000);
            return true;
        }
        // Clears this branch, since the next item's WaitForPopup(nullptr) would accept a pop-up
        // left open.
        CloseMenuPopups();
    }
    return false;
}

std::vector<std::string> MenuBarTexts(CWnd& wnd)
{
    std::vector<std::string> texts;
    if (QMenuBar* pBar = BarOf(wnd)) {
        for (const QAction* pAction : pBar->actions())
            texts.push_back(pAction->text().toStdString());
    }
    return texts;
}

std::vector<std::string> OpenPopupItems()
{
    std::vector<std::string> items;
    QMenu* pMenu = OpenPopup();
    if (pMenu == nullptr)
        return items;
    for (const QAction* pAction : pMenu->actions()) {
        std::string sItem = pAction->isSeparator() ? "-" : pAction->text().toStdString();
        // The marks are added in a fixed order: a disabled, checked item "Sort" reads "Sort [grey]
        // [checked]".
        if (!pAction->isEnabled())
            sItem += " [grey]";
        if (pAction->isChecked())
            sItem += " [checked]";
        items.push_back(sItem);
    }
    return items;
}

void CloseMenuPopups()
{
    // Closing a sub-menu can leave its parent as the active pop-up, so this asks again until none
    // is left.
    while (QWidget* pPopup = QApplication::activePopupWidget()) {
        pPopup->close();
        PumpUntilIdle();
    }
}

QImage GrabPoppedUpMenu(const std::function<void()>& open)
{
    // The menu's loop runs the watch.
    QImage shown;
    QTimer watch;
    // open() does not return while the menu's loop runs, so the grabbing and closing must happen
    // in this timer. It skips ticks until a pop-up is visible, and closing it lets open() return.
    QObject::connect(&watch, &QTimer::timeout, [&shown] {
        QWidget* pPopup = QApplication::activePopupWidget();
        if (pPopup == nullptr || !pPopup->isVisible())
            return;
        shown = pPopup->grab().toImage();
        CloseMenuPopups();
    });
    watch.start(10);
    open();
    return shown;
}

} // namespace Zeq::Platform
