/*
 * Puts a window's menu on a QMenuBar and keeps the client area below it. The bar's own row is
 * filled when the bar is shown or redrawn, while a sub-menu is filled anew each time it opens,
 * after the window had its chance to change it. Callbacks hold window and menu handles instead of
 * pointers and look them up when they run. When the bar appears or goes, the child windows shift
 * and the window gets a WM_SIZE with its new client size.
 */
#include "platform/ui/MenuBar.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include "platform/ui/SysColors.h"
#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {
namespace {

// The sub-menus of a bar or pop-up go with its items, once nothing runs
// inside them any more.
void ClearQMenu(QWidget& target)
{
    for (QMenu* pSub : target.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        target.removeAction(pSub->menuAction());
        // Deletion waits for the event loop, because this may run from a signal of a menu that is
        // still in use.
        pSub->deleteLater();
    }
    for (QAction* pAction : target.actions()) {
        target.removeAction(pAction);
        // A sub-menu's action has its QMenu as parent and goes with it, so it must not be deleted
        // here as well.
        if (pAction->parent() == &target)
            pAction->deleteLater();
    }
}

// Each time the pop-up opens: WM_INITMENUPOPUP to the window, then the
// items as the menu holds them now.
void FillOnShow(QMenu& qmenu, HWND hWnd, HMENU hMenu, int iPosition)
{
    QObject::connect(&qmenu, &QMenu::aboutToShow, &qmenu, [&qmenu, hWnd, hMenu, iPosition] {
        CWindowRecord* pRecord = CWindowRecord::Find(hWnd);
        if (pRecord != nullptr && CMenu::FromHandle(hMenu) != nullptr)
            pRecord->Send(WM_INITMENUPOPUP, static_cast<WPARAM>(hMenu), MAKELPARAM(iPosition, 0), nullptr, nullptr);
        ClearQMenu(qmenu);
        // Looked up again, because the window's handler may have destroyed the menu or the window.
        // The pop-up then stays empty.
        const CMenu* pMenu = CMenu::FromHandle(hMenu);
        if (pMenu == nullptr || CWindowRecord::Find(hWnd) == nullptr)
            return;
        // A nested sub-menu only gets its hook here; its items come when it opens.
        FillQMenu(qmenu, *pMenu, [hWnd](QMenu& qsub, const CMenu& sub, int iSub) {
            FillOnShow(qsub, hWnd, sub.GetSafeHmenu(), iSub);
        });
    });
}

void MoveChildren(QWidget& widget, QPoint shift)
{
    for (QObject* pChild : widget.children()) {
        auto* pHost = dynamic_cast<CHostBase*>(pChild);
        // Owned top-level windows are positioned on the screen, not in the client area, so they
        // stay put.
        if (pHost != nullptr && pHost->m_pRecord != nullptr && !pHost->m_pRecord->m_pWidget->isWindow())
            pHost->m_pRecord->m_pWidget->move(pHost->m_pRecord->m_pWidget->pos() + shift);
    }
}

} // namespace

QPoint CWindowRecord::ClientOrigin() const
{
    return m_pMenuBar != nullptr ? QPoint(0, m_pMenuBar->height()) : QPoint();
}

void PlaceMenuBar(CWindowRecord& record)
{
    if (record.m_pMenuBar != nullptr)
        record.m_pMenuBar->setGeometry(0, 0, record.m_pWidget->width(), record.m_pMenuBar->height());
}

void ShowMenuBar(CWindowRecord& record)
{
    // Must be read before the bar is made or deleted, or the shift below would be lost.
    const QPoint oldOrigin = record.ClientOrigin();
    const CMenu* pMenu = CMenu::FromHandle(record.m_hMenu);
    if (pMenu == nullptr) {
        delete record.m_pMenuBar;
        record.m_pMenuBar = nullptr;
    } else {
        const bool bNew = record.m_pMenuBar == nullptr;
        if (bNew) {
            auto* pBar = new QMenuBar(record.m_pWidget);
            // The menu font, not the window's.
            pBar->setFont(QApplication::font("QMenuBar"));
            const HWND hWnd = record.m_hWnd;
            QObject::connect(pBar, &QMenuBar::triggered, pBar, [hWnd](QAction* pAction) {
                // Separators and sub-menu actions carry no data and so send no command.
                if (pAction->data().isValid())
                    PostMessage(hWnd, WM_COMMAND, MAKEWPARAM(pAction->data().toUInt(), 0), 0);
            });
            record.m_pMenuBar = pBar;
        }
        QMenuBar& bar = *record.m_pMenuBar;
        ClearQMenu(bar);
        const HWND hWnd = record.m_hWnd;
        FillQMenu(bar, *pMenu, [hWnd](QMenu& qsub, const CMenu& sub, int iPosition) {
            FillOnShow(qsub, hWnd, sub.GetSafeHmenu(), iPosition);
        });
        // One row, whatever the items: the client area must not move as
        // they change.
        if (bNew)
            bar.setFixedHeight(std::max(bar.sizeHint().height(), GetSystemMetrics(SM_CYMENU)));
        PlaceMenuBar(record);
        bar.raise();
        bar.show();
    }
    // A new bar 24 pixels high gives a shift of +24, and removing it gives -24. Refilling an
    // existing bar gives 0, so nothing moves and no WM_SIZE is sent.
    const QPoint shift = record.ClientOrigin() - oldOrigin;
    if (shift.isNull())
        return;
    MoveChildren(*record.m_pWidget, shift);
    const QPoint origin = record.ClientOrigin();
    record.Send(WM_SIZE, SIZE_RESTORED,
        MAKELPARAM(record.m_pWidget->width(), record.m_pWidget->height() - origin.y()), nullptr, nullptr);
}

bool ShowTemplateMenu(CWindowRecord& record, UINT uiMenuId)
{
    auto pMenu = std::make_unique<CMenu>();
    if (!pMenu->LoadMenu(uiMenuId))
        return false;
    record.m_pTemplateMenu = std::move(pMenu);
    record.m_hMenu = record.m_pTemplateMenu->GetSafeHmenu();
    // Taken before the bar exists: this is the client size that the resize below restores by
    // adding the bar's height.
    const QSize client = record.m_pWidget->size();
    ShowMenuBar(record);
    record.m_pWidget->resize(client.width(), client.height() + record.ClientOrigin().y());
    return true;
}

bool CWnd::SetMenu(CMenu* pMenu)
{
    CWindowRecord* pRecord = Record();
    if (pRecord == nullptr || !pRecord->m_pWidget->isWindow())
        return false;
    // Only the handle is kept, so the caller still owns the menu and may destroy it while it is
    // set.
    pRecord->m_hMenu = pMenu != nullptr ? pMenu->GetSafeHmenu() : 0;
    ShowMenuBar(*pRecord);
    return true;
}

CMenu* CWnd::GetMenu() const
{
    const CWindowRecord* pRecord = Record();
    return pRecord != nullptr ? CMenu::FromHandle(pRecord->m_hMenu) : nullptr;
}

void CWnd::DrawMenuBar()
{
    if (CWindowRecord* pRecord = Record(); pRecord != nullptr && pRecord->m_pMenuBar != nullptr)
        ShowMenuBar(*pRecord);
}

} // namespace Zeq::Platform
