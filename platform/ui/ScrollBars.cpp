/*
 * Gives windows Win32-style scroll bars made of Qt widgets. A QAbstractScrollArea keeps its own
 * bars; other windows get QScrollBar children, found again by object name and held at the edges by
 * an event filter. SetScrollInfo attaches a CBarRange to the vertical bar, which stores range,
 * page and position. A user's action goes to the window as WM_VSCROLL, and the bar moves only when
 * the window answers by setting a position. Horizontal child bars are shown and placed, but no
 * range is kept for them.
 */
#include "platform/ui/ScrollBars.h"

#include <algorithm>

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>

#include "platform/ui/CommonControls.h"
#include "platform/ui/StandardControls.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {
namespace {

// Indexed by SB_HORZ (0) and SB_VERT (1), so the order matters.
const char* const kBarNames[] = {"zdWindowHScroll", "zdWindowVScroll"};

QScrollBar* FindBar(const QWidget* pWidget, int iBar)
{
    return pWidget->findChild<QScrollBar*>(kBarNames[iBar], Qt::FindDirectChildrenOnly);
}

bool Shows(const QWidget* pWidget, int iBar)
{
    const QScrollBar* pBar = FindBar(pWidget, iBar);
    // isHidden tells the bar's own state; isVisible would also be false whenever the window itself
    // is not shown.
    return pBar != nullptr && !pBar->isHidden();
}

// Along the right and bottom edges, the corner left to neither, below a
// menu bar.
void PlaceBars(QWidget* pWidget)
{
    const int iWidth = GetSystemMetrics(SM_CXVSCROLL);
    const int iHeight = GetSystemMetrics(SM_CYHSCROLL);
    const bool bVertical = Shows(pWidget, SB_VERT);
    const bool bHorizontal = Shows(pWidget, SB_HORZ);
    const CWindowRecord* pRecord = CWindowRecord::FromWidget(pWidget);
    const int iTop = pRecord != nullptr ? pRecord->ClientOrigin().y() : 0;
    // Each bar is shortened only if the other one shows. In a 200 by 100 window with 16 pixel
    // bars, both shown, and a client top of 20, the vertical bar gets x 184, y 20 and height 64,
    // the horizontal one y 84 and width 184.
    if (QScrollBar* pBar = FindBar(pWidget, SB_VERT)) {
        pBar->setGeometry(
            pWidget->width() - iWidth, iTop, iWidth, pWidget->height() - iTop - (bHorizontal ? iHeight : 0));
        // Keeps the bar above sibling widgets that would cover it.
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
    // Owned by the window as its child, so it needs no deletion; the object name is how
    // ShowScrollBar finds it and avoids a second one.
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
        // The event is only observed; the window still handles its resize.
        return false;
    }
};

// The range and position a window keeps on its vertical bar; the bar's own
// moves go to the window as WM_VSCROLL and the bar stays where the window
// leaves the position.
class CBarRange : public QObject
{
public:
    CBarRange(QScrollBar& bar, HWND hWnd)
        : QObject(&bar)
        , m_bar(bar)
        , m_hWnd(hWnd)
    {
        setObjectName("zdWindowScrollRange");
        connect(&bar, &QAbstractSlider::actionTriggered, this, [this](int iAction) { OnAction(iAction); });
        // A drag ends here with its final position; OnAction leaves out SB_ENDSCROLL while the
        // thumb is tracked.
        connect(&bar, &QAbstractSlider::sliderReleased, this, [this] {
            Tell(SB_THUMBPOSITION, m_info.nTrackPos);
            Tell(SB_ENDSCROLL, 0);
        });
    }

    static CBarRange* Of(const QScrollBar* pBar)
    {
        return pBar != nullptr ? pBar->findChild<CBarRange*>("zdWindowScrollRange", Qt::FindDirectChildrenOnly)
                               : nullptr;
    }

    void Apply()
    {
        // The last position that still shows a full page: 0 to 99 with a page of 10 ends at 90. A
        // page of 0 takes nothing off, and a page beyond the range leaves nMin, so the clamp below
        // has valid limits.
        const int iLast = std::max(m_info.nMin, m_info.nMax - std::max(static_cast<int>(m_info.nPage) - 1, 0));
        m_info.nPos = std::clamp(m_info.nPos, m_info.nMin, iLast);
        // The window's own update must not reach listeners as a move of the bar. The range goes in
        // before the value, because setValue clamps to the range in force.
        const QSignalBlocker block(&m_bar);
        m_bar.setRange(m_info.nMin, iLast);
        m_bar.setPageStep(static_cast<int>(m_info.nPage));
        m_bar.setValue(m_info.nPos);
    }

    SCROLLINFO m_info;

private:
    void OnAction(int iAction)
    {
        // During actionTriggered the slider position already holds the target, and Qt adopts it as
        // the value afterwards. Putting the old position back cancels the move: a page step from
        // 10 to 20 leaves the bar at 10 unless the window sets 20 while handling the message.
        const int iTarget = m_bar.sliderPosition();
        m_bar.setSliderPosition(m_info.nPos);
        const UINT uiCode = SliderActionCode(iAction);
        // Stored before the message goes out, so the handler can read it through GetScrollInfo.
        // The message has only 16 bits for the position: 70000 would arrive as 4464.
        m_info.nTrackPos = iTarget;
        Tell(uiCode, uiCode == SB_THUMBTRACK ? iTarget : 0);
        if (uiCode != SB_THUMBTRACK)
            Tell(SB_ENDSCROLL, 0);
    }

    void Tell(UINT uiCode, int iPos)
    {
        // Looked up by handle at each send; without a record nothing is sent.
        if (CWindowRecord* pRecord = CWindowRecord::Find(m_hWnd))
            pRecord->Send(WM_VSCROLL, MAKEWPARAM(uiCode, static_cast<uint32_t>(iPos)), 0, nullptr, nullptr);
    }

    QScrollBar& m_bar;
    HWND m_hWnd;
};

// nullptr for a horizontal bar or a vertical one never given scroll info, which makes
// GetScrollInfo fail and GetScrollPos return 0.
CBarRange* RangeOf(const CWnd& wnd, int iBar)
{
    const CWindowRecord* pRecord = CWindowRecord::Find(wnd.GetSafeHwnd());
    return pRecord != nullptr && iBar == SB_VERT ? CBarRange::Of(FindBar(pRecord->m_pWidget, SB_VERT)) : nullptr;
}

} // namespace

bool ShowScrollBar(CWnd& wnd, int iBar, bool bShow)
{
    CWindowRecord* pRecord = CWindowRecord::Find(wnd.GetSafeHwnd());
    if (pRecord == nullptr || (iBar != SB_HORZ && iBar != SB_VERT && iBar != SB_BOTH))
        return false;
    QWidget* pWidget = pRecord->m_pWidget;
    // A scrolling control's own bars: shown as needed, or never.
    if (auto* pArea = qobject_cast<QAbstractScrollArea*>(pWidget)) {
        // Setting a policy lays the area out again, even an unchanged one.
        const Qt::ScrollBarPolicy policy = bShow ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
        if (iBar != SB_VERT && pArea->horizontalScrollBarPolicy() != policy)
            pArea->setHorizontalScrollBarPolicy(policy);
        if (iBar != SB_HORZ && pArea->verticalScrollBarPolicy() != policy)
            pArea->setVerticalScrollBarPolicy(policy);
        return true;
    }
    if (pWidget->findChild<CBarPlacer*>("zdWindowScrollPlacer", Qt::FindDirectChildrenOnly) == nullptr)
        new CBarPlacer(*pWidget);
    for (const int iEach : {SB_HORZ, SB_VERT}) {
        if (iBar != SB_BOTH && iBar != iEach)
            continue;
        QScrollBar* pBar = FindBar(pWidget, iEach);
        // Hiding a bar that was never made creates none.
        if (pBar == nullptr && bShow) {
            pBar = new QScrollBar(iEach == SB_VERT ? Qt::Vertical : Qt::Horizontal, pWidget);
            pBar->setObjectName(kBarNames[iEach]);
        }
        // A hidden bar is kept with its CBarRange, so range and position survive until it shows
        // again.
        if (pBar != nullptr)
            pBar->setVisible(bShow);
    }
    // Placed after the loop, when the visibility of both bars is settled, as each one's length
    // depends on the other.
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
    // A missing or hidden bar is not a failure: the call succeeds and reports the state as
    // invisible.
    if (pBar == nullptr || pBar->isHidden()) {
        pInfo->rgstate[0] = STATE_SYSTEM_INVISIBLE;
        return true;
    }
    const QPoint topLeft = pBar->mapToGlobal(QPoint(0, 0));
    pInfo->rcScrollBar = {topLeft.x(), topLeft.y(), topLeft.x() + pBar->width(), topLeft.y() + pBar->height()};
    pInfo->rgstate[0] = pBar->isEnabled() ? 0 : STATE_SYSTEM_UNAVAILABLE;
    return true;
}

int SetScrollInfo(CWnd& wnd, int iBar, const SCROLLINFO* pInfo, bool)
{
    CWindowRecord* pRecord = CWindowRecord::Find(wnd.GetSafeHwnd());
    if (pRecord == nullptr || iBar != SB_VERT || pInfo == nullptr)
        return 0;
    if (!Shows(pRecord->m_pWidget, SB_VERT))
        ShowScrollBar(wnd, SB_VERT, true);
    QScrollBar* pBar = FindBar(pRecord->m_pWidget, SB_VERT);
    CBarRange* pRange = CBarRange::Of(pBar);
    if (pRange == nullptr)
        pRange = new CBarRange(*pBar, wnd.GetSafeHwnd());
    SCROLLINFO& info = pRange->m_info;
    // Members whose mask bit is unset keep their earlier values. An inverted range collapses onto
    // its minimum: 5 to 2 is stored as 5 to 5.
    if ((pInfo->fMask & SIF_RANGE) != 0) {
        info.nMin = pInfo->nMin;
        info.nMax = std::max(pInfo->nMin, pInfo->nMax);
    }
    if ((pInfo->fMask & SIF_PAGE) != 0)
        info.nPage = pInfo->nPage;
    if ((pInfo->fMask & SIF_POS) != 0)
        info.nPos = pInfo->nPos;
    pRange->Apply();
    // The position after clamping, which may differ from the one asked for: 95 in a range of 0 to
    // 99 with a page of 10 returns 90.
    return info.nPos;
}

bool GetScrollInfo(const CWnd& wnd, int iBar, SCROLLINFO* pInfo)
{
    const CBarRange* pRange = RangeOf(wnd, iBar);
    if (pRange == nullptr || pInfo == nullptr)
        return false;
    // The copy overwrites the caller's mask, so it is saved and put back. The mask does not select
    // anything here; the whole stored info is returned.
    const UINT uiMask = pInfo->fMask;
    *pInfo = pRange->m_info;
    pInfo->fMask = uiMask;
    return true;
}

// A scrolling control's own bar (a list's, in rows); nullptr for others.
QScrollBar* AreaBar(const CWnd& wnd, int iBar)
{
    const CWindowRecord* pRecord = CWindowRecord::Find(wnd.GetSafeHwnd());
    auto* pArea = pRecord != nullptr ? qobject_cast<QAbstractScrollArea*>(pRecord->m_pWidget) : nullptr;
    if (pArea == nullptr)
        return nullptr;
    return iBar == SB_VERT ? pArea->verticalScrollBar() : pArea->horizontalScrollBar();
}

int SetScrollPos(CWnd& wnd, int iBar, int iPos, bool bRedraw)
{
    // A scroll area's bar is moved directly, with Qt's own clamping and signals, so its contents
    // follow.
    if (QScrollBar* pBar = AreaBar(wnd, iBar)) {
        const int iOld = pBar->value();
        pBar->setValue(iPos);
        return iOld;
    }
    // Read first, because SetScrollInfo replaces the position that has to be returned.
    const int iPrevious = GetScrollPos(wnd, iBar);
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = iPos;
    SetScrollInfo(wnd, iBar, &info, bRedraw);
    return iPrevious;
}

int GetScrollPos(const CWnd& wnd, int iBar)
{
    if (const QScrollBar* pBar = AreaBar(wnd, iBar))
        return pBar->value();
    const CBarRange* pRange = RangeOf(wnd, iBar);
    return pRange != nullptr ? pRange->m_info.nPos : 0;
}

bool EnableScrollBar(CWnd& wnd, int iBar, UINT uiArrows)
{
    const CWindowRecord* pRecord = CWindowRecord::Find(wnd.GetSafeHwnd());
    QScrollBar* pBar = pRecord != nullptr && iBar == SB_VERT ? FindBar(pRecord->m_pWidget, SB_VERT) : nullptr;
    if (pBar == nullptr)
        return false;
    // A QScrollBar is enabled or disabled as a whole, so any value but ESB_DISABLE_BOTH enables
    // it, also one naming a single arrow.
    pBar->setEnabled(uiArrows != ESB_DISABLE_BOTH);
    return true;
}

bool ScrollWindow(CWnd& wnd, int dx, int dy)
{
    const CWindowRecord* pRecord = CWindowRecord::Find(wnd.GetSafeHwnd());
    if (pRecord == nullptr)
        return false;
    const SIZE bars = ScrollBarRoom(wnd);
    QWidget* pWidget = pRecord->m_pWidget;
    const QPoint origin = pRecord->ClientOrigin();
    // The rectangle leaves out the bars and the strip above the client area, so these stay in
    // place. Given a rectangle, QWidget::scroll moves pixels only and leaves child widgets where
    // they are.
    pWidget->scroll(
        dx, dy, QRect(origin, QSize(pWidget->width() - bars.cx, pWidget->height() - bars.cy - origin.y())));
    return true;
}

} // namespace Zeq::Platform
