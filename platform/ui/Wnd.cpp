/*
 * Binds CWnd objects to windows, each kept as a CWindowRecord with a Qt widget, and runs the
 * messages those windows receive. Dispatch notes the message in a stack frame and calls
 * WindowProc, which tries the message maps through OnWndMsg and falls back on DefWindowProc.
 * Commands and notifications are offered to the control that sent them before the receiving
 * window's own map. The window operations find their record through Record() and translate between
 * client coordinates and Qt's widget coordinates. A handler may destroy the window or delete the
 * object, so code that goes on after sending a message has to look the record up again.
 */
#include "platform/ui/Wnd.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QWidget>

#include "platform/ui/ControlMessages.h"
#include "platform/ui/GdiData.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollBars.h"
#include "platform/ui/StandardControls.h"
#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {

// One frame for each Dispatch in progress on this object, kept on the call stack and linked
// outwards through pOuter, since a handler may send its own window another message.
struct CWnd::TCurrentMessage
{
    UINT uiMsg;
    WPARAM wParam;
    LPARAM lParam;
    TPayloadPtr* pPayload;
    // Set by DefWindowProc when the message was passed on unchanged and the class's default
    // processing did not take it; Dispatch hands it to its caller.
    bool bDefaulted;
    TCurrentMessage* pOuter;
    // Set when the window object is deleted inside its own handler.
    bool bObjectGone;
};

namespace {

CWnd* ObjectOf(QWidget* pWidget)
{
    CWindowRecord* pRecord = CWindowRecord::FromWidget(pWidget);
    return pRecord != nullptr ? pRecord->m_pWnd : nullptr;
}

// The object of a window of this thread, or of its first ancestor that has
// one: windows without an object are invisible to these queries.
CWnd* ObjectOfHandle(HWND hWnd)
{
    CWindowRecord* pRecord = CWindowRecord::Find(hWnd);
    return pRecord != nullptr ? pRecord->m_pWnd : nullptr;
}

// Lets GetPayload return a reference when there is no payload. It is shared and reset on each such
// call, so nothing stored in it lasts.
TPayloadPtr g_noPayload;

} // namespace

CWnd::CWnd() = default;

// Derived parts are already gone here, so messages sent while the window is destroyed reach CWnd's
// own virtuals and empty map. A class that wants its WM_DESTROY handler to run must call
// DestroyWindow before its destructor ends.
CWnd::~CWnd()
{
    // Marks every nested frame, not just the innermost: each Dispatch still on the stack checks
    // its own flag before it touches m_pCurrent.
    for (TCurrentMessage* pMessage = m_pCurrent; pMessage != nullptr; pMessage = pMessage->pOuter)
        pMessage->bObjectGone = true;
    if (CWindowRecord* pRecord = Record(); pRecord != nullptr) {
        pRecord->Destroy();
    }
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    return ObjectOfHandle(hWnd);
}

// Looks the record up by handle on each call instead of keeping a pointer, and accepts it only
// while it is bound to this object. Comparing a fresh Record() with an earlier pointer is how the
// other methods notice that a handler destroyed or rebound the window.
CWindowRecord* CWnd::Record() const
{
    CWindowRecord* pRecord = CWindowRecord::Find(m_hWnd);
    return pRecord != nullptr && pRecord->m_pWnd == this ? pRecord : nullptr;
}

bool CWnd::CreateEx(DWORD dwExStyle, std::string_view sClassName, std::string_view sWindowName, DWORD dwStyle,
    const RECT& rect, CWnd* pParent, UINT uiId)
{
    if (m_hWnd != kNoWindow)
        return false;
    // Visible only once the object is bound, so the first events reach it.
    const HWND hWnd = CWindowRecord::Create(dwExStyle, sClassName, sWindowName, dwStyle & ~WS_VISIBLE, rect,
        pParent != nullptr ? pParent->m_hWnd : kNoWindow, uiId);
    if (hWnd == kNoWindow)
        return false;
    CWindowRecord* pRecord = CWindowRecord::Find(hWnd);
    // The record was created without WS_VISIBLE and gets the full style here. Until the widget
    // really shows, GetStyle still reports the window hidden, because it takes that bit from the
    // widget.
    pRecord->m_dwStyle = dwStyle;
    Attach(pRecord);
    // As for a subclassed window: the object may change the window before
    // it hears of its creation.
    pRecord->m_bCreating = true;
    PreSubclassWindow();
    // PreSubclassWindow may destroy or release the window, so pRecord must not be touched before
    // this check.
    if (Record() == nullptr)
        return false;
    pRecord->m_bCreating = false;
    // -1 from WM_CREATE refuses the window.
    if (SendMessage(WM_CREATE) == -1) {
        DestroyWindow();
        return false;
    }
    // The WM_CREATE handler may have destroyed the window, hence the fresh Record() check before
    // showing it.
    if ((dwStyle & WS_VISIBLE) != 0 && Record() != nullptr)
        ShowWindow((dwExStyle & WS_EX_NOACTIVATE) != 0 ? SW_SHOWNOACTIVATE : SW_SHOW);
    return m_hWnd != kNoWindow;
}

bool CWnd::Create(std::string_view sClassName, std::string_view sWindowName, DWORD dwStyle, const RECT& rect,
    CWnd* pParent, UINT uiId)
{
    return CreateEx(0, sClassName, sWindowName, dwStyle, rect, pParent, uiId);
}

// Sets both directions of the binding together. A record takes one object at a time; the callers
// make sure beforehand that this object has no window yet, as m_hWnd is overwritten without a
// check.
bool CWnd::Attach(CWindowRecord* pRecord)
{
    if (pRecord == nullptr || pRecord->m_pWnd != nullptr)
        return false;
    pRecord->m_pWnd = this;
    m_hWnd = pRecord->m_hWnd;
    return true;
}

// An object that is no longer bound fails here, so it cannot destroy a window that has since
// passed to another object.
bool CWnd::DestroyWindow()
{
    CWindowRecord* pRecord = Record();
    return pRecord != nullptr && pRecord->Destroy();
}

bool CWnd::SubclassWindow(HWND hWnd)
{
    // One object holds one window at a time; UnsubclassWindow has to come first.
    if (m_hWnd != kNoWindow)
        return false;
    CWindowRecord* pRecord = CWindowRecord::Find(hWnd);
    if (pRecord == nullptr)
        return false;
    // A temporary object of GetDlgItem gives way.
    if (pRecord->m_pWnd != nullptr && pRecord->m_pWnd == pRecord->m_pTemporary.get()) {
        // Without its handle the temporary finds no record any more. The object itself stays in
        // m_pTemporary, so a pointer handed out earlier now refers to a CWnd without a window.
        pRecord->m_pTemporary->m_hWnd = kNoWindow;
        pRecord->m_pWnd = nullptr;
    }
    // A window bound to a lasting object is not taken over.
    if (pRecord->m_pWnd != nullptr)
        return false;
    // Bound first, so that PreSubclassWindow may already change the
    // window (its style, its font) through this object.
    if (!Attach(pRecord))
        return false;
    PreSubclassWindow();
    return true;
}

// Clears both sides of the binding but leaves the window alive. The returned handle is what the
// caller needs to bind it again.
HWND CWnd::UnsubclassWindow()
{
    CWindowRecord* pRecord = Record();
    if (pRecord == nullptr)
        return kNoWindow;
    pRecord->m_pWnd = nullptr;
    const HWND hWnd = m_hWnd;
    m_hWnd = kNoWindow;
    return hWnd;
}

// Returns the handler's answer directly. 0 can also mean that there is no window, so it does not
// prove that the message was handled.
LRESULT CWnd::SendMessage(UINT uiMsg, WPARAM wParam, LPARAM lParam)
{
    CWindowRecord* pRecord = Record();
    return pRecord != nullptr ? pRecord->Send(uiMsg, wParam, lParam, nullptr, nullptr) : 0;
}

bool CWnd::PostMessage(UINT uiMsg, WPARAM wParam, LPARAM lParam)
{
    // The Platform:: prefix is needed: name lookup would otherwise stop at the member of the same
    // name.
    return Platform::PostMessage(m_hWnd, uiMsg, wParam, lParam);
}

bool CWnd::SendNotifyMessage(UINT uiMsg, WPARAM wParam, LPARAM lParam)
{
    return Platform::SendNotifyMessage(m_hWnd, uiMsg, wParam, lParam);
}

LRESULT CWnd::Dispatch(UINT uiMsg, WPARAM wParam, LPARAM lParam, TPayloadPtr* pPayload, bool* pDefaulted)
{
    // The frame lives on the stack, so it outlasts an object that its own handler deletes.
    TCurrentMessage current {uiMsg, wParam, lParam, pPayload, false, m_pCurrent, false};
    m_pCurrent = &current;
    const LRESULT lResult = WindowProc(uiMsg, wParam, lParam);
    // A window may delete itself in its handler (PostNcDestroy): then it is not touched again.
    if (!current.bObjectGone)
        m_pCurrent = current.pOuter;
    // Read from the local frame, which makes it valid even when the object is gone.
    if (pDefaulted != nullptr)
        *pDefaulted = current.bDefaulted;
    return lResult;
}

// The maps come first and default processing follows only when no entry took the message. An
// override sees every message that Dispatch delivers, before either of them.
LRESULT CWnd::WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam)
{
    LRESULT lResult = 0;
    if (!OnWndMsg(uiMsg, wParam, lParam, &lResult))
        lResult = DefWindowProc(uiMsg, wParam, lParam);
    return lResult;
}

LRESULT CWnd::DefWindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam)
{
    // A control's own messages: its class's default processing.
    if (CWindowRecord* pRecord = Record(); pRecord != nullptr) {
        LRESULT lResult = 0;
        // Default processing may destroy the window and the object with it. The handle is
        // therefore copied first, and once the record has changed the method returns without
        // reading another member.
        const HWND hWnd = m_hWnd;
        if (DefaultWindowMessage(*pRecord, uiMsg, wParam, lParam, &lResult) || CWindowRecord::Find(hWnd) != pRecord)
            return lResult;
    }
    // Only the message being handled, with its parameters unchanged, counts as passed on. If the
    // current wParam is 65 and a handler calls this with 66, nothing is marked and the answer is
    // 0.
    if (m_pCurrent != nullptr && m_pCurrent->uiMsg == uiMsg && m_pCurrent->wParam == wParam
        && m_pCurrent->lParam == lParam)
        m_pCurrent->bDefaulted = true;
    return 0;
}

// Repeats the message with the parameters it arrived with, so the comparison in DefWindowProc
// holds even if the handler changed its own copies. Outside a message it does nothing and returns
// 0.
LRESULT CWnd::Default()
{
    return m_pCurrent != nullptr ? DefWindowProc(m_pCurrent->uiMsg, m_pCurrent->wParam, m_pCurrent->lParam)
                                 : 0;
}

// Refers to the innermost message's own payload slot, so moving from it takes the payload away
// from whoever passed it in.
TPayloadPtr& CWnd::GetPayload()
{
    if (m_pCurrent == nullptr || m_pCurrent->pPayload == nullptr) {
        g_noPayload.reset();
        return g_noPayload;
    }
    return *m_pCurrent->pPayload;
}

bool CWnd::PreTranslateMessage(MSG*)
{
    return false;
}

const TMessageMap* CWnd::GetThisMessageMap()
{
    // The root of each map chain: no base map and only the terminating entry, so a search that
    // gets here ends without a match.
    static const TMessageMapEntry entries[] = {{0, 0, 0, 0, nullptr}};
    static const TMessageMap map = {nullptr, entries};
    return &map;
}

const TMessageMap* CWnd::GetMessageMap() const
{
    return GetThisMessageMap();
}

// The first entry from this class down to its bases; commands and
// notifications match their code and an id range as well.
const TMessageMapEntry* CWnd::FindEntry(UINT uiMsg, UINT uiCode, UINT_PTR uiId) const
{
    const bool bById = uiMsg == WM_COMMAND || uiMsg == WM_NOTIFY;
    // Reflected notifications come back to the control: by code alone.
    const bool bByCode = uiMsg == WM_REFLECT_BASE + WM_COMMAND || uiMsg == WM_REFLECT_BASE + WM_NOTIFY;
    // Starts with the virtual GetMessageMap, hence at the most derived class, then follows the
    // static base links. A derived entry thereby hides a base entry for the same message.
    for (const TMessageMap* pMap = GetMessageMap(); pMap != nullptr;
         pMap = pMap->pfnGetBaseMap != nullptr ? pMap->pfnGetBaseMap() : nullptr) {
        for (const TMessageMapEntry* pEntry = pMap->pEntries; pEntry->pfnCall != nullptr; ++pEntry) {
            if (pEntry->uiMsg != uiMsg)
                continue;
            // Plain messages match on the number alone. With an ON_COMMAND_RANGE of 100 to 199,
            // code 0 and id 150 match while id 200 goes on to later entries. The first match wins,
            // so a range placed early hides a single id listed after it.
            if (bByCode ? pEntry->uiCode == uiCode
                        : !bById || (pEntry->uiCode == uiCode && uiId >= pEntry->uiIdFirst && uiId <= pEntry->uiIdLast))
                return pEntry;
        }
    }
    return nullptr;
}

bool CWnd::OnWndMsg(UINT uiMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Commands and notifications leave the plain lookup because they need a code and an id to
    // match, and because their sender is offered them first.
    if (uiMsg == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return false;
        *pResult = 0;
        return true;
    }
    if (uiMsg == WM_NOTIFY)
        return OnNotify(wParam, lParam, pResult);
    const TMessageMapEntry* pEntry = FindEntry(uiMsg, 0, 0);
    if (pEntry == nullptr)
        return false;
    *pResult = pEntry->pfnCall(*this, wParam, lParam);
    return true;
}

bool CWnd::OnChildNotify(UINT uiMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // A command carries its code in the high word of wParam; a notification carries it in the
    // header that lParam points at. The sender's id is not needed, as reflected entries match by
    // code alone.
    UINT uiCode = HIWORD(wParam);
    if (uiMsg == WM_NOTIFY)
        uiCode = reinterpret_cast<const NMHDR*>(lParam)->code;
    const TMessageMapEntry* pEntry = FindEntry(WM_REFLECT_BASE + uiMsg, uiCode, 0);
    if (pEntry == nullptr)
        return false;
    *pResult = pEntry->pfnCall(*this, wParam, lParam);
    return true;
}

// The control that sent a notification gets it back first; true when it
// took it.
bool CWnd::ReflectToChild(HWND hChild, UINT uiMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // A window that names itself as the sender is left out, so its message goes to its ordinary
    // entries. A sender without a bound object has no map to ask.
    CWnd* pChild = hChild != kNoWindow && hChild != m_hWnd ? FromHandle(hChild) : nullptr;
    // Receives the control's answer for OnCommand, which has no result to pass back and gives
    // nullptr.
    LRESULT lIgnored = 0;
    return pChild != nullptr && pChild->OnChildNotify(uiMsg, wParam, lParam, pResult != nullptr ? pResult : &lIgnored);
}

// Here lParam is the sending control's handle, or 0 when there is none, as with a menu item.
// wParam packs the code above the id: 0x03000005 is looked up as code 0x300 and id 5.
bool CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (lParam != 0 && ReflectToChild(static_cast<HWND>(lParam), WM_COMMAND, wParam, lParam, nullptr))
        return true;
    const TMessageMapEntry* pEntry = FindEntry(WM_COMMAND, HIWORD(wParam), LOWORD(wParam));
    if (pEntry == nullptr)
        return false;
    pEntry->pfnCall(*this, wParam, lParam);
    return true;
}

// Once the sending control takes the notification, this window's map is not consulted. A null
// header counts as unhandled and leads to default processing.
bool CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* pHeader = reinterpret_cast<const NMHDR*>(lParam);
    if (pHeader == nullptr)
        return false;
    if (ReflectToChild(pHeader->hwndFrom, WM_NOTIFY, wParam, lParam, pResult))
        return true;
    const TMessageMapEntry* pEntry = FindEntry(WM_NOTIFY, pHeader->code, pHeader->idFrom);
    if (pEntry == nullptr)
        return false;
    *pResult = pEntry->pfnCall(*this, wParam, lParam);
    return true;
}

// Returns whether the window was visible before, not whether the call worked; false also stands
// for no window.
bool CWnd::ShowWindow(int iCmdShow)
{
    CWindowRecord* pRecord = Record();
    if (pRecord == nullptr)
        return false;
    QWidget* pWidget = pRecord->m_pWidget;
    const bool bWasVisible = pWidget->isVisible();
    if (iCmdShow == SW_HIDE) {
        pWidget->hide();
        pRecord->m_dwStyle &= ~WS_VISIBLE;
        return bWasVisible;
    }
    pRecord->UpdateTransientParent();
    // WS_EX_NOACTIVATE outweighs the command: even SW_SHOW leaves such a window inactive.
    const bool bNoActivate = iCmdShow == SW_SHOWNOACTIVATE || iCmdShow == SW_SHOWNA
        || (pRecord->m_dwExStyle & WS_EX_NOACTIVATE) != 0;
    // Written on every show, because the attribute stays on the widget and would otherwise carry
    // over from an earlier show without activation.
    pWidget->setAttribute(Qt::WA_ShowWithoutActivating, bNoActivate);
    switch (iCmdShow) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        pWidget->showMinimized();
        break;
    case SW_SHOWMAXIMIZED:
        pWidget->showMaximized();
        break;
    case SW_RESTORE:
        pWidget->showNormal();
        break;
    default:
        pWidget->show();
        break;
    }
    pRecord->m_dwStyle |= WS_VISIBLE;
    // A window may answer its limits only once it shows.
    if (Record() == pRecord)
        pRecord->AskSizeLimits();
    return bWasVisible;
}

// Qt counts a child as visible only while its ancestors are visible too, so a control in a hidden
// dialog gives false.
bool CWnd::IsWindowVisible() const
{
    const CWindowRecord* pRecord = Record();
    return pRecord != nullptr && pRecord->m_pWidget->isVisible();
}

bool CWnd::IsIconic() const
{
    const CWindowRecord* pRecord = Record();
    return pRecord != nullptr && pRecord->m_pWidget->isMinimized();
}

bool CWnd::IsZoomed() const
{
    const CWindowRecord* pRecord = Record();
    return pRecord != nullptr && pRecord->m_pWidget->isMaximized();
}

// The result is inverted: true means the window was disabled before. In Qt a child of a disabled
// parent counts as disabled, and enabling it takes effect only once the parent is enabled.
bool CWnd::EnableWindow(bool bEnable)
{
    CWindowRecord* pRecord = Record();
    if (pRecord == nullptr)
        return false;
    const bool bWasDisabled = !pRecord->m_pWidget->isEnabled();
    pRecord->m_pWidget->setEnabled(bEnable);
    pRecord->m_dwStyle = bEnable ? pRecord->m_dwStyle & ~WS_DISABLED : pRecord->m_dwStyle | WS_DISABLED;
    return bWasDisabled;
}

bool CWnd::IsWindowEnabled() const
{
    const CWindowRecord* pRecord = Record();
    return pRecord != nullptr && pRecord->m_pWidget->isEnabled();
}

bool CWnd::SetWindowPos(const CWnd* pInsertAfter, int x, int y, int cx, int cy, UINT uiFlags)
{
    CWindowRecord* pRecord = Record();
    if (pRecord == nullptr)
        return false;
    QWidget* pWidget = pRecord->m_pWidget;
    // The position is relative to the parent's client area, while Qt places a child relative to
    // the parent widget; the added origin makes up the difference.
    if ((uiFlags & SWP_NOMOVE) == 0)
        pWidget->move(QPoint(x, y) + pRecord->ParentClientOrigin());
    if ((uiFlags & SWP_NOSIZE) == 0) {
        pRecord->AskSizeLimits();
        // Asking for the limits may run a handler that destroys the window. The move above has
        // already been made when this returns false.
        if (Record() != pRecord)
            return false;
        pWidget->resize(cx, ShownHeight(pWidget, cy));
    }
    if ((uiFlags & SWP_NOZORDER) == 0) {
        // The window goes directly below pInsertAfter only if both have the same parent widget,
        // since Qt stacks siblings. In other cases, including nullptr, it is raised to the top.
        const CWindowRecord* pAfter = pInsertAfter != nullptr ? pInsertAfter->Record() : nullptr;
        if (pAfter != nullptr && pAfter->m_pWidget->parentWidget() == pWidget->parentWidget())
            pWidget->stackUnder(pAfter->m_pWidget);
        else
            pWidget->raise();
    }
    // Hiding wins when both flags are given.
    if ((uiFlags & SWP_HIDEWINDOW) != 0)
        ShowWindow(SW_HIDE);
    else if ((uiFlags & SWP_SHOWWINDOW) != 0)
        ShowWindow((uiFlags & SWP_NOACTIVATE) != 0 ? SW_SHOWNA : SW_SHOW);
    return true;
}

bool CWnd::MoveWindow(int x, int y, int iWidth, int iHeight, bool bRepaint)
{
    CWindowRecord* pRecord = Record();
    if (pRecord == nullptr)
        return false;
    // Asked before anything moves, unlike in SetWindowPos, so a window lost here has not been
    // moved first.
    pRecord->AskSizeLimits();
    if (Record() != pRecord)
        return false;
    QWidget* pWidget = pRecord->m_pWidget;
    const QPoint origin = pRecord->ParentClientOrigin();
    if (pWidget->isWindow()) {
        // A window's place is its frame's, as GetWindowRect reads it back
        // and SetWindowPos sets it; its size is the widget's.
        pWidget->move(QPoint(x, y) + origin);
        pWidget->resize(iWidth, ShownHeight(pWidget, iHeight));
    } else {
        // A child has no frame to allow for, so place and size can change in one step.
        pWidget->setGeometry(x + origin.x(), y + origin.y(), iWidth, ShownHeight(pWidget, iHeight));
    }
    if (bRepaint)
        pRecord->m_pWidget->update();
    return true;
}

bool CWnd::MoveWindow(const RECT& rect, bool bRepaint)
{
    return MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), bRepaint);
}

void CWnd::GetWindowRect(RECT* pRect) const
{
    *pRect = {};
    const CWindowRecord* pRecord = Record();
    if (pRecord == nullptr)
        return;
    const QWidget* pWidget = pRecord->m_pWidget;
    // pos() of a top-level window includes its frame, while a child's corner has to be mapped to
    // the screen. Right and bottom are exclusive: a child 80 by 25 at 200, 100 gives 200, 100,
    // 280, 125.
    const QPoint origin = pWidget->isWindow() ? pWidget->pos() : pWidget->mapToGlobal(QPoint(0, 0));
    *pRect = {origin.x(), origin.y(), origin.x() + pWidget->width(), origin.y() + pWidget->height()};
}

void CWnd::GetClientRect(RECT* pRect) const
{
    *pRect = {};
    if (const CWindowRecord* pRecord = Record(); pRecord != nullptr) {
        // The window's own scroll bars, its menu bar and the frame of a
        // bordered list or multi-line edit lie outside its client area.
        const SIZE bars = ScrollBarRoom(*this);
        const QPoint origin = pRecord->ClientOrigin();
        const auto* pArea = qobject_cast<const QAbstractScrollArea*>(pRecord->m_pWidget);
        // The frame is counted on both sides. A 200 by 100 widget with a bar 17 wide, a client
        // origin of 0, 20 and a frame width of 1 has a client area of 181 by 78.
        const int iFrame = pArea != nullptr ? 2 * pArea->frameWidth() : 0;
        *pRect = {0, 0, pRecord->m_pWidget->width() - bars.cx - origin.x() - iFrame,
            pRecord->m_pWidget->height() - bars.cy - origin.y() - iFrame};
    }
}

// Client 0, 0 is not the widget's corner when something such as a menu bar lies above it, so the
// client origin is added before mapping. Without a window the point is left unchanged.
void CWnd::ClientToScreen(POINT* pPoint) const
{
    if (const CWindowRecord* pRecord = Record(); pRecord != nullptr) {
        const QPoint point = pRecord->m_pWidget->mapToGlobal(QPoint(pPoint->x, pPoint->y) + pRecord->ClientOrigin());
        *pPoint = {point.x(), point.y()};
    }
}

void CWnd::ClientToScreen(RECT* pRect) const
{
    POINT topLeft {pRect->left, pRect->top};
    POINT bottomRight {pRect->right, pRect->bottom};
    ClientToScreen(&topLeft);
    ClientToScreen(&bottomRight);
    *pRect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void CWnd::ScreenToClient(POINT* pPoint) const
{
    if (const CWindowRecord* pRecord = Record(); pRecord != nullptr) {
        // The reverse of ClientToScreen: map first, then subtract the client origin.
        const QPoint point = pRecord->m_pWidget->mapFromGlobal(QPoint(pPoint->x, pPoint->y)) - pRecord->ClientOrigin();
        *pPoint = {point.x(), point.y()};
    }
}

void CWnd::ScreenToClient(RECT* pRect) const
{
    POINT topLeft {pRect->left, pRect->top};
    POINT bottomRight {pRect->right, pRect->bottom};
    ScreenToClient(&topLeft);
    ScreenToClient(&bottomRight);
    *pRect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void CWnd::MapWindowPoints(const CWnd* pTo, POINT* pPoints, UINT uiCount) const
{
    ::Zeq::Platform::MapWindowPoints(m_hWnd, pTo != nullptr ? pTo->m_hWnd : kNoWindow, pPoints, uiCount);
}

void CWnd::MapWindowPoints(const CWnd* pTo, RECT* pRect) const
{
    // Right and bottom are moved as a point like the top left corner, so the rectangle keeps its
    // size.
    POINT corners[2] = {{pRect->left, pRect->top}, {pRect->right, pRect->bottom}};
    MapWindowPoints(pTo, corners, 2);
    *pRect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// Shifts every point by the distance between the two client origins. From an origin at 100, 50 to
// one at 30, 80 the offset is 70, -30, and the point 5, 5 becomes 75, -25. The answer is also 0
// when the two origins coincide.
int MapWindowPoints(HWND hFrom, HWND hTo, POINT* pPoints, UINT uiCount)
{
    const CWindowRecord* pFrom = hFrom != kNoWindow ? CWindowRecord::Find(hFrom) : nullptr;
    const CWindowRecord* pTo = hTo != kNoWindow ? CWindowRecord::Find(hTo) : nullptr;
    // kNoWindow means the screen, but a handle that finds no record is an error and leaves the
    // points untouched.
    if ((hFrom != kNoWindow && pFrom == nullptr) || (hTo != kNoWindow && pTo == nullptr))
        return 0;
    const QPoint fromOrigin = pFrom != nullptr ? pFrom->m_pWidget->mapToGlobal(pFrom->ClientOrigin()) : QPoint(0, 0);
    const QPoint toOrigin = pTo != nullptr ? pTo->m_pWidget->mapToGlobal(pTo->ClientOrigin()) : QPoint(0, 0);
    const QPoint offset = fromOrigin - toOrigin;
    for (UINT i = 0; i < uiCount; ++i) {
        pPoints[i].x += offset.x();
        pPoints[i].y += offset.y();
    }
    return static_cast<int>(MAKELPARAM(offset.x(), offset.y()));
}

void CWnd::SetFont(CFont* pFont, bool bRedraw)
{
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont != nullptr ? pFont->GetSafeHandle() : nullptr),
        bRedraw ? 1 : 0);
}

HICON CWnd::SetIcon(HICON hIcon, bool bBigIcon)
{
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

HICON CWnd::GetIcon(bool bBigIcon) const
{
    // Asked through the window procedure, so a class may answer with its own icon. The cast is
    // needed because SendMessage is not const.
    return reinterpret_cast<HICON>(const_cast<CWnd*>(this)->SendMessage(WM_GETICON, bBigIcon ? ICON_BIG : ICON_SMALL));
}

CFont* CWnd::GetFont() const
{
    CWindowRecord* pRecord = Record();
    if (pRecord == nullptr)
        return nullptr;
    const auto hFont = reinterpret_cast<HFONT>(const_cast<CWnd*>(this)->SendMessage(WM_GETFONT));
    if (hFont == nullptr)
        return nullptr;
    // The record has a single view, pointed at the current font on each call. A CFont obtained
    // earlier from the same window therefore changes with it.
    pRecord->m_fontView.Detach();
    pRecord->m_fontView.Attach(hFont);
    return &pRecord->m_fontView;
}

void CWnd::SetWindowText(std::string_view sText)
{
    if (Record() == nullptr)
        return;
    // Through the window procedure, so a class may watch or refuse a change.
    const std::string sCopy(sText);
    // A string_view need not end in a null character and the message carries no length, so the
    // copy supplies the terminator. The pointer is good only until the send returns.
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(sCopy.c_str()));
}

std::string CWnd::GetWindowText() const
{
    const CWindowRecord* pRecord = Record();
    return pRecord != nullptr ? pRecord->Text() : std::string();
}

std::string GetClassName(HWND hWnd)
{
    const CWindowRecord* pRecord = CWindowRecord::Find(hWnd);
    return pRecord != nullptr ? pRecord->m_sClassName : std::string();
}

UINT CWnd::GetDlgCtrlID() const
{
    const CWindowRecord* pRecord = Record();
    return pRecord != nullptr ? pRecord->m_uiId : 0;
}


UINT CWnd::SetDlgCtrlID(UINT uiId)
{
    CWindowRecord* pRecord = Record();
    if (pRecord == nullptr)
        return 0;
    const UINT uiOld = pRecord->m_uiId;
    pRecord->m_uiId = uiId;
    return uiOld;
}

// Unlike GetParent, this can answer with a temporary object for a child that has none bound. Such
// a pointer loses its window when SubclassWindow binds another object, so it should not be kept.
CWnd* CWnd::GetDlgItem(UINT uiId) const
{
    const CWindowRecord* pRecord = Record();
    if (pRecord == nullptr)
        return nullptr;
    CWindowRecord* pChild = pRecord->FindChild(uiId);
    return pChild != nullptr ? pChild->Object() : nullptr;
}

CWnd* CWnd::GetParent() const
{
    const CWindowRecord* pRecord = Record();
    if (pRecord == nullptr)
        return nullptr;
    // The widget's state decides, not WS_CHILD: a top-level window answers its owner, others the
    // object of their parent widget.
    if (pRecord->m_pWidget->isWindow())
        return ObjectOfHandle(pRecord->m_hOwner);
    return ObjectOf(pRecord->m_pWidget->parentWidget());
}

CWnd* CWnd::GetWindow(UINT uiCmd) const
{
    const CWindowRecord* pRecord = Record();
    if (pRecord == nullptr)
        return nullptr;
    if (uiCmd == GW_OWNER)
        return pRecord->m_pWidget->isWindow() ? ObjectOfHandle(pRecord->m_hOwner) : nullptr;
    // Siblings in Z order, top first. A new child goes to the bottom, so a
    // dialog's controls follow its template: the order Qt keeps its
    // children in. Each step looks from the window's own place, so a walk
    // over all children stays linear.
    QWidget* pList = uiCmd == GW_CHILD ? pRecord->m_pWidget : pRecord->m_pWidget->parentWidget();
    if (pList == nullptr)
        return nullptr;
    const QObjectList& children = pList->children();
    // For GW_CHILD the list holds the window's own children, so the window is not in it and iSelf
    // is -1.
    const qsizetype iSelf = children.indexOf(pRecord->m_pWidget);
    qsizetype iFrom = 0;
    qsizetype iStep = 1;
    switch (uiCmd) {
    case GW_CHILD:
    case GW_HWNDFIRST:
        break;
    case GW_HWNDLAST:
        iFrom = children.size() - 1;
        iStep = -1;
        break;
    case GW_HWNDNEXT:
        iFrom = iSelf + 1;
        break;
    case GW_HWNDPREV:
        iFrom = iSelf - 1;
        iStep = -1;
        break;
    default:
        return nullptr;
    }
    // Without this check an iSelf of -1 would make GW_HWNDNEXT start at index 0 and return the
    // first child as if it were the next.
    if (iSelf < 0 && (uiCmd == GW_HWNDNEXT || uiCmd == GW_HWNDPREV))
        return nullptr;
    // Qt's child list also holds objects that are not windows of this layer, as well as owned
    // top-level windows; both are skipped. With a window at 0, a layout at 1 and a window at 2,
    // GW_HWNDNEXT from the first starts at 1 and answers the one at 2.
    for (qsizetype i = iFrom; i >= 0 && i < children.size(); i += iStep) {
        auto* pHost = dynamic_cast<CHostBase*>(children[i]);
        if (pHost != nullptr && pHost->m_pRecord != nullptr && !static_cast<QWidget*>(children[i])->isWindow())
            return pHost->m_pRecord->Object();
    }
    return nullptr;
}

DWORD CWnd::GetStyle() const
{
    const CWindowRecord* pRecord = Record();
    if (pRecord == nullptr)
        return 0;
    // The visible and disabled bits come from the widget, since its ancestors affect them in ways
    // the stored style does not follow.
    DWORD dwStyle = pRecord->m_dwStyle & ~(WS_VISIBLE | WS_DISABLED);
    if (pRecord->m_pWidget->isVisible())
        dwStyle |= WS_VISIBLE;
    if (!pRecord->m_pWidget->isEnabled())
        dwStyle |= WS_DISABLED;
    return dwStyle;
}

DWORD CWnd::GetExStyle() const
{
    const CWindowRecord* pRecord = Record();
    return pRecord != nullptr ? pRecord->m_dwExStyle : 0;
}

bool CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT)
{
    CWindowRecord* pRecord = Record();
    if (pRecord == nullptr)
        return false;
    const DWORD dwOld = pRecord->m_dwStyle;
    // Bits in both masks end up set, as adding comes last: 0x5 with 0x4 removed and 0x2 added
    // gives 0x3. An unchanged result returns false, just as a missing window does.
    pRecord->m_dwStyle = (dwOld & ~dwRemove) | dwAdd;
    if (pRecord->m_dwStyle == dwOld)
        return false;
    pRecord->ApplyStyles();
    return true;
}

bool CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT)
{
    CWindowRecord* pRecord = Record();
    if (pRecord == nullptr)
        return false;
    const DWORD dwOld = pRecord->m_dwExStyle;
    pRecord->m_dwExStyle = (dwOld & ~dwRemove) | dwAdd;
    if (pRecord->m_dwExStyle == dwOld)
        return false;
    pRecord->ApplyStyles();
    return true;
}

int CWnd::SetWindowRgn(HRGN hRgn, bool bRedraw)
{
    // Taken out of the table first: the window owns it whatever happens.
    std::shared_ptr<TRgnData> pRegion = std::dynamic_pointer_cast<TRgnData>(TakeGdiObject(hRgn));
    CWindowRecord* pRecord = Record();
    // A non-null handle that is not a region fails, whereas a null handle is the valid request to
    // remove the shape.
    if (pRecord == nullptr || (hRgn != nullptr && pRegion == nullptr))
        return 0;
    if (pRegion != nullptr)
        pRecord->m_pWidget->setMask(pRegion->region);
    else
        pRecord->m_pWidget->clearMask();
    if (bRedraw)
        pRecord->m_pWidget->update();
    return 1;
}

void CWnd::Invalidate(bool)
{
    // update() only schedules a paint, and Qt merges several requests into one. UpdateWindow
    // paints before it returns.
    if (CWindowRecord* pRecord = Record(); pRecord != nullptr)
        pRecord->m_pWidget->update();
}

void CWnd::InvalidateRect(const RECT* pRect, bool)
{
    CWindowRecord* pRecord = Record();
    if (pRecord == nullptr)
        return;
    // The rectangle is in client coordinates and must be shifted to the widget's own before Qt can
    // use it.
    if (pRect == nullptr)
        pRecord->m_pWidget->update();
    else
        pRecord->m_pWidget->update(ToQRect(*pRect).translated(pRecord->ClientOrigin()));
}

// Qt then no longer fills the background before a paint, so a pixel the handler leaves out can
// show stale content. The call has no effect before the window exists.
void CWnd::SetPaintsWholeClient()
{
    if (CWindowRecord* pRecord = Record(); pRecord != nullptr)
        pRecord->m_pWidget->setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void CWnd::UpdateWindow()
{
    if (CWindowRecord* pRecord = Record(); pRecord != nullptr)
        pRecord->m_pWidget->repaint();
}

CWnd* CWnd::SetFocus()
{
    // Read before the change, or the window would report itself as the previous holder.
    CWnd* pPrevious = GetFocus();
    if (CWindowRecord* pRecord = Record(); pRecord != nullptr)
        pRecord->m_pWidget->setFocus(Qt::OtherFocusReason);
    return pPrevious;
}

CWnd* CWnd::GetFocus()
{
    return ObjectOf(QApplication::focusWidget());
}

CWnd* CWnd::SetCapture()
{
    CWnd* pPrevious = GetCapture();
    if (CWindowRecord* pRecord = Record(); pRecord != nullptr)
        pRecord->m_pWidget->grabMouse();
    return pPrevious;
}

CWnd* CWnd::GetCapture()
{
    return ObjectOf(QWidget::mouseGrabber());
}

// Frees the mouse whichever widget holds it, not just a window of the caller's, and returns true
// even when none does.
bool CWnd::ReleaseCapture()
{
    QWidget* pGrabber = QWidget::mouseGrabber();
    if (pGrabber != nullptr)
        pGrabber->releaseMouse();
    return true;
}

bool CWnd::TrackMouseEvent(DWORD dwFlags)
{
    CWindowRecord* pRecord = Record();
    if (pRecord == nullptr)
        return false;
    // TME_LEAVE alone arms the notice, and together with TME_CANCEL it disarms it. Other flags are
    // accepted without effect.
    if ((dwFlags & TME_LEAVE) != 0)
        pRecord->m_bTrackLeave = (dwFlags & TME_CANCEL) == 0;
    return true;
}

POINT CWnd::GetCursorPos()
{
    return GetScreen().GetCursorPos();
}

CWnd* CWnd::WindowFromPoint(POINT point)
{
    return ObjectOf(QApplication::widgetAt(point.x, point.y));
}

// Success returns the caller's own id, so a timer with id 0 cannot be told from a failure.
UINT_PTR CWnd::SetTimer(UINT_PTR uiIdEvent, UINT uiElapseMs)
{
    if (Record() == nullptr || !Platform::SetTimer(m_hWnd, uiIdEvent, uiElapseMs))
        return 0;
    return uiIdEvent;
}

bool CWnd::KillTimer(UINT_PTR uiIdEvent)
{
    return Record() != nullptr && Platform::KillTimer(m_hWnd, uiIdEvent);
}

} // namespace Zeq::Platform
