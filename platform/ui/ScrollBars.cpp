#include "platform/ui/ScrollBars.h"

#include <QEvent>
#include <QScrollBar>
#include <QWidget>

#include "platform/ui/SysColors.h"
#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {
namespace {

const char* const kBarNames[] = {"zdWindowHScroll", "zdWindowVScroll"};

QScrollBar* FindBar(const QWidget* pWidget, int iBar)
{
    return pWidget->findChild<QScrollBar*>(kBarNames[iBar], Qt::FindDirectChildrenOnly);
}

bool Shows(const QWidget* pWidget, int iBar)
{
    const QScrollBar* pBar = FindBar(pWidget, iBar);
    return pBar != nullptr && !pBar->isHidden();
}

// Along the right and bottom edges, the corner left to neither.
void PlaceBars(QWidget* pWidget)
{
    const int iWidth = GetSystemMetrics(SM_CXVSCROLL);
    const int iHeight = GetSystemMetrics(SM_CYHSCROLL);
    const bool bVertical = Shows(pWidget, SB_VERT);
    const bool bHorizontal = Shows(pWidget, SB_HORZ);
    if (QScrollBar* pBar = FindBar(pWidget, SB_VERT)) {
        pBar->setGeometry(pWidget->width() - iWidth, 0, iWidth, pWidget->height() - (bHorizontal ? iHeight : 0));
        pBar->raise();
    }
    if (QScrollBar* pBar = FindBar(pWidget, SB_HORZ)) {
        pBar->setGeometry(0, pWidget->height() - iHeight, pWidget->width() - (bVertical ? iWidth : 0), iHeight);
        pBar->raise();
    }
}

// Keeps a window's bars at its edges as it changes size.
class CBarPlacer : public QObject
{
public:
    explicit CBarPlacer(QWidget& window)
        : QObject(&window)
    {
        setObjectName("zdWindowScrollPlacer");
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Resize)
            PlaceBars(static_cast<QWidget*>(pWatched));
        return false;
    }
};

} // namespace

bool ShowScrollBar(CWnd& wnd, int iBar, bool bShow)
{
    CWindowRecord* pRecord = CWindowRecord::Find(wnd.GetSafeHwnd());
    if (pRecord == nullptr || (iBar != SB_HORZ && iBar != SB_VERT && iBar != SB_BOTH))
        return false;
    QWidget* pWidget = pRecord->m_pWidget;
    if (pWidget->findChild<CBarPlacer*>("zdWindowScrollPlacer", Qt::FindDirectChildrenOnly) == nullptr)
        new CBarPlacer(*pWidget);
    for (const int iEach : {SB_HORZ, SB_VERT}) {
        if (iBar != SB_BOTH && iBar != iEach)
            continue;
        QScrollBar* pBar = FindBar(pWidget, iEach);
        if (pBar == nullptr && bShow) {
            pBar = new QScrollBar(iEach == SB_VERT ? Qt::Vertical : Qt::Horizontal, pWidget);
            pBar->setObjectName(kBarNames[iEach]);
        }
        if (pBar != nullptr)
            pBar->setVisible(bShow);
    }
    PlaceBars(pWidget);
    return true;
}

SIZE ScrollBarRoom(const CWnd& wnd)
{
    const CWindowRecord* pRecord = CWindowRecord::Find(wnd.GetSafeHwnd());
    if (pRecord == nullptr)
        return {0, 0};
    return {Shows(pRecord->m_pWidget, SB_VERT) ? GetSystemMetrics(SM_CXVSCROLL) : 0,
        Shows(pRecord->m_pWidget, SB_HORZ) ? GetSystemMetrics(SM_CYHSCROLL) : 0};
}

bool GetScrollBarInfo(const CWnd& wnd, LONG idObject, SCROLLBARINFO* pInfo)
{
    const CWindowRecord* pRecord = CWindowRecord::Find(wnd.GetSafeHwnd());
    if (pRecord == nullptr || pInfo == nullptr || (idObject != OBJID_VSCROLL && idObject != OBJID_HSCROLL))
        return false;
    // A hidden window hears of its new size only once it shows.
    PlaceBars(pRecord->m_pWidget);
    const QScrollBar* pBar = FindBar(pRecord->m_pWidget, idObject == OBJID_VSCROLL ? SB_VERT : SB_HORZ);
    *pInfo = {};
    if (pBar == nullptr || pBar->isHidden()) {
        pInfo->rgstate[0] = STATE_SYSTEM_INVISIBLE;
        return true;
    }
    const QPoint topLeft = pBar->mapToGlobal(QPoint(0, 0));
    pInfo->rcScrollBar = {topLeft.x(), topLeft.y(), topLeft.x() + pBar->width(), topLeft.y() + pBar->height()};
    pInfo->rgstate[0] = pBar->isEnabled() ? 0 : STATE_SYSTEM_UNAVAILABLE;
    return true;
}

} // namespace Zeq::Platform
