/*
 * Backs window handles with Qt widgets and turns Qt events into window messages. Create makes the
 * widget, whose host owns the record, and enters the record in a per-thread map that Find reads;
 * Destroy takes it out again. HandleEvent translates an event and passes it on through
 * DispatchInput for input or Send for the rest, and Send reaches the attached CWnd or else the
 * class's default processing. A handler may destroy the window, so Find(hWnd) != this is the
 * recurring test after a Send for whether members may still be used. The paint members lend
 * WM_PAINT its region and target for the length of one message.
 */
#include "platform/ui/WindowRecord.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QThread>
#include <QWheelEvent>
#include <QWindow>

#include "platform/ui/CommonControls.h"
#include "platform/ui/ControlMessages.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dc.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/QtSurface.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StandardControls.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/UiLoop.h"
#include "platform/ui/WindowMove.h"

namespace Zeq::Platform {
namespace {

// The windows of this thread.
thread_local std::unordered_map<HWND, CWindowRecord*> t_records;
// Events being dispatched on this thread; a widget destroyed meanwhile is
// deleted later, never under its own event handler.
thread_local int t_iDispatchDepth = 0;

// Held by Send for the length of one message. Nested sends add up, so the count is back at zero
// only when the outermost one has returned, and the destructor lowers it on an exception too.
struct TDepthGuard
{
    TDepthGuard() { ++t_iDispatchDepth; }
    ~TDepthGuard() { --t_iDispatchDepth; }
};

// pHost receives the host side of the same object that is returned. Create dereferences it
// unchecked, so it has to be set on both paths.
QWidget* MakeWidget(std::string_view sClassName, DWORD dwStyle, QWidget* pParent, CHostBase*& pHost)
{
    if (QWidget* pControl = MakeStandardControl(sClassName, dwStyle, pParent, pHost))
        return pControl;
    auto* pWidget = new CHost<QWidget>(pParent);
    pHost = pWidget;
    return pWidget;
}

// Qt leaves the released button out of buttons(), so a left release carries no MK_LBUTTON, as
// window messages expect.
WPARAM MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    WPARAM wFlags = 0;
    if (buttons & Qt::LeftButton)
        wFlags |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        wFlags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        wFlags |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        wFlags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        wFlags |= MK_CONTROL;
    return wFlags;
}

// The messages of each button lie three apart in the order left, right, middle: a right release is
// WM_LBUTTONUP (0x0202) + 3 = 0x0205, which is WM_RBUTTONUP. A move ignores the offset.
UINT MouseMessage(QEvent::Type type, Qt::MouseButton button)
{
    const int iBase = button == Qt::RightButton ? 3 : button == Qt::MiddleButton ? 6 : 0;
    switch (type) {
    case QEvent::MouseButtonPress:
        return static_cast<UINT>(WM_LBUTTONDOWN + iBase);
    case QEvent::MouseButtonRelease:
        return static_cast<UINT>(WM_LBUTTONUP + iBase);
    case QEvent::MouseButtonDblClick:
        return static_cast<UINT>(WM_LBUTTONDBLCLK + iBase);
    default:
        return WM_MOUSEMOVE;
    }
}

// Repeat count 1 in the low word; bit 30 for a held key, bit 31 on release.
LPARAM KeyData(const QKeyEvent& event, bool bUp)
{
    // A first press gives 0x00000001, an auto-repeat 0x40000001 and a release 0xC0000001.
    uint32_t uiData = 1;
    if (event.isAutoRepeat() || bUp)
        uiData |= 1u << 30;
    if (bUp)
        uiData |= 1u << 31;
    return static_cast<LPARAM>(uiData);
}

} // namespace

// Returns 0 for a key without a counterpart here. HandleEvent sends WM_KEYDOWN with that 0 all the
// same, and the key's text still follows as WM_CHAR.
UINT VirtualKeyOfQtKey(int iKey)
{
    // Qt numbers letters and digits by their upper-case ASCII codes, which are the virtual key
    // codes too, so Key_A (0x41) passes through unchanged.
    if ((iKey >= Qt::Key_A && iKey <= Qt::Key_Z) || (iKey >= Qt::Key_0 && iKey <= Qt::Key_9))
        return static_cast<UINT>(iKey);
    // Both sides number the function keys without gaps: Key_F5 is Key_F1 + 4 and becomes VK_F1 +
    // 4.
    if (iKey >= Qt::Key_F1 && iKey <= Qt::Key_F24)
        return VK_F1 + static_cast<UINT>(iKey - Qt::Key_F1);
    switch (iKey) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: // Shift+Tab
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        return 0;
    }
}

// A record's memory goes with its host, through m_pOwnedRecord, and so with the widget. That is
// why a record outlives its Destroy when the widget is only marked for later deletion.
CHostBase::~CHostBase() = default;

// Answers kNoWindow when the UI loop cannot be attached, when a parent is given but not found on
// this thread, or when no handle can be made; each of these is settled before a widget exists.
HWND CWindowRecord::Create(DWORD dwExStyle, std::string_view sClassName, std::string_view sWindowName,
    DWORD dwStyle, const RECT& rect, HWND hParent, UINT uiId)
{
    if (!AttachUiLoop())
        return kNoWindow;
    CWindowRecord* pParent = hParent != kNoWindow ? Find(hParent) : nullptr;
    if (hParent != kNoWindow && pParent == nullptr)
        return kNoWindow;
    // WS_CHILD without a parent makes a top-level window. A parent without WS_CHILD becomes the
    // owner, kept in m_hOwner only, while a real child is tied to its parent through the Qt widget
    // tree.
    const bool bChild = (dwStyle & WS_CHILD) != 0 && pParent != nullptr;

    auto pRecord = std::make_unique<CWindowRecord>();
    const HWND hWnd = CreateWindowHandle(*pRecord);
    if (hWnd == kNoWindow)
        return kNoWindow;
    CWindowRecord& record = *pRecord;
    record.m_hWnd = hWnd;
    record.m_hOwner = bChild ? kNoWindow : hParent;
    record.m_uiId = uiId;
    record.m_dwStyle = dwStyle;
    record.m_dwExStyle = dwExStyle;
    record.m_sClassName = std::string(sClassName);

    CHostBase* pHost = nullptr;
    record.m_pWidget = MakeWidget(sClassName, dwStyle, bChild ? pParent->m_pWidget : nullptr, pHost);
    pHost->m_pRecord = &record;
    // Ownership passes to the host, leaving pRecord empty. The reference taken above stays valid
    // because the record itself does not move.
    pHost->m_pOwnedRecord = std::move(pRecord);
    // Windows get WM_MOUSEMOVE while the pointer hovers, not only while a
    // button is down.
    record.m_pWidget->setMouseTracking(true);
    // Entered before the styles, geometry and text are applied, since these can raise events whose
    // handling looks the handle up.
    t_records.emplace(hWnd, &record);

    record.ApplyStyles();
    ApplyWindowClass(record);
    // A child's rectangle counts from its parent's client area, Qt's geometry from the parent
    // widget's corner. With a client origin of 0, 20 a child asked for at 5, 5 is placed at 5, 25.
    const QPoint origin = bChild ? pParent->ClientOrigin() : QPoint();
    record.m_pWidget->setGeometry(rect.left + origin.x(), rect.top + origin.y(), rect.Width(),
        ShownHeight(record.m_pWidget, rect.Height()));
    if (!sWindowName.empty())
        record.SetText(sWindowName);
    ConnectNotifications(record);
    record.m_pWidget->setEnabled((dwStyle & WS_DISABLED) == 0);
    if ((dwStyle & WS_VISIBLE) != 0) {
        record.UpdateTransientParent();
        record.m_pWidget->show();
    } else if (record.m_pWidget->parentWidget() != nullptr) {
        // Else Qt shows the child with its parent.
        record.m_pWidget->hide();
    }
    return hWnd;
}

// The map belongs to the thread, so a handle made on another thread gives null just as a destroyed
// one does.
CWindowRecord* CWindowRecord::Find(HWND hWnd)
{
    const auto it = t_records.find(hWnd);
    return it == t_records.end() ? nullptr : it->second;
}

// Starts with the widget itself and climbs, so an inner widget of a composite control resolves to
// the control's record. Hosts whose record Destroy has cleared are passed over.
CWindowRecord* CWindowRecord::FromWidget(QWidget* pWidget)
{
    for (; pWidget != nullptr; pWidget = pWidget->parentWidget()) {
        if (auto* pHost = dynamic_cast<CHostBase*>(pWidget); pHost != nullptr && pHost->m_pRecord != nullptr)
            return pHost->m_pRecord;
    }
    return nullptr;
}

void CWindowRecord::ApplyStyles()
{
    if (m_pWidget->parentWidget() == nullptr) {
        // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared. A
        // plain test for non-zero would give a window with only WS_BORDER a caption.
        const bool bCaption = (m_dwStyle & WS_CAPTION) == WS_CAPTION;
        Qt::WindowFlags flags = (m_dwExStyle & WS_EX_TOOLWINDOW) != 0 ? Qt::Tool : Qt::Window;
        // A caption-less pop-up that must not take the activation is a
        // tool-tip kind of window: neither X11 nor the offscreen platform
        // activates those when they show.
        if ((m_dwExStyle & WS_EX_NOACTIVATE) != 0 && !bCaption)
            flags = Qt::ToolTip;
        if (!bCaption)
            flags |= Qt::FramelessWindowHint;
        if ((m_dwExStyle & WS_EX_TOPMOST) != 0)
            flags |= Qt::WindowStaysOnTopHint;
        if ((m_dwExStyle & WS_EX_NOACTIVATE) != 0)
            flags |= Qt::WindowDoesNotAcceptFocus;
        if ((m_dwExStyle & WS_EX_TRANSPARENT) != 0)
            flags |= Qt::WindowTransparentForInput;
        // setWindowFlags hides a widget, so one that was showing has to be shown again.
        const bool bVisible = m_pWidget->isVisible();
        m_pWidget->setWindowFlags(flags);
        if (bVisible)
            m_pWidget->show();
    }
    const bool bNoActivate = (m_dwExStyle & WS_EX_NOACTIVATE) != 0;
    m_pWidget->setAttribute(Qt::WA_ShowWithoutActivating, bNoActivate);
    if (bNoActivate)
        m_pWidget->setFocusPolicy(Qt::NoFocus);
    m_pWidget->setEnabled((m_dwStyle & WS_DISABLED) == 0);
    if (auto* pSlider = qobject_cast<QSlider*>(m_pWidget))
        pSlider->setOrientation((m_dwStyle & TBS_VERT) != 0 ? Qt::Vertical : Qt::Horizontal);
    ApplyControlStyles(*this);
}

// An owned window stays above its owner only while the owner shows; a
// hidden owner would otherwise take the owned window's taskbar entry.
void CWindowRecord::UpdateTransientParent()
{
    // Only top-level widgets have an owner to follow; a child moves and stacks with its parent
    // widget.
    if (!m_pWidget->isWindow())
        return;
    const CWindowRecord* pOwner = m_hOwner != kNoWindow ? Find(m_hOwner) : nullptr;
    QWidget* pOwnerWindow = pOwner != nullptr ? pOwner->m_pWidget->window() : nullptr;
    // windowHandle() is null until the native window exists. Forcing it here lets Create set the
    // owner before the first show; the owner's window gets the same treatment below.
    m_pWidget->createWinId();
    QWindow* pWindow = m_pWidget->windowHandle();
    if (pWindow == nullptr)
        return;
    if (pOwnerWindow != nullptr && pOwnerWindow->isVisible()) {
        pOwnerWindow->createWinId();
        pWindow->setTransientParent(pOwnerWindow->windowHandle());
    } else {
        pWindow->setTransientParent(nullptr);
    }
}

// Asks the window for its size limits with WM_GETMINMAXINFO and puts them on the widget.
// HandleEvent calls it on each resize, so a changed answer takes effect with the next one.
// Children are left out, and so are pop-ups without a sizing frame.
void CWindowRecord::AskSizeLimits()
{
    if (!m_pWidget->isWindow() || ((m_dwStyle & WS_THICKFRAME) == 0 && (m_dwStyle & WS_POPUP) != 0))
        return;
    const HWND hWnd = m_hWnd;
    const RECT area = GetScreen().GetWorkArea();
    MINMAXINFO info {};
    info.ptMaxSize = {area.Width(), area.Height()};
    info.ptMaxPosition = {area.left, area.top};
    // QWIDGETSIZE_MAX is Qt's value for no limit. If both fields come back unchanged, the handler
    // set no maximum and the widget stays unbounded.
    info.ptMaxTrackSize = {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    Send(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info), nullptr, nullptr);
    if (Find(hWnd) != this)
        return;
    // The sizes count the frame the system would draw; here the window
    // manager draws it outside the window.
    const bool bSizing = (m_dwStyle & WS_THICKFRAME) != 0;
    const bool bDialogFrame = (m_dwStyle & WS_DLGFRAME) != 0;
    const int iFrameX = bSizing ? GetSystemMetrics(SM_CXSIZEFRAME) : bDialogFrame ? GetSystemMetrics(SM_CXDLGFRAME) : 0;
    const int iFrameY = bSizing ? GetSystemMetrics(SM_CYSIZEFRAME) : bDialogFrame ? GetSystemMetrics(SM_CYDLGFRAME) : 0;
    const int iCaption = (m_dwStyle & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) : 0;
    // Takes the frame off both sides and the caption off the height. With a 4-pixel frame and a
    // 20-pixel caption, a minimum of 200 x 150 becomes 192 x 122. Clamping keeps an unanswered
    // minimum of 0 from turning negative.
    const auto bounded = [&](POINT size) {
        return QSize(std::clamp<int>(size.x - 2 * iFrameX, 0, QWIDGETSIZE_MAX),
            std::clamp<int>(size.y - 2 * iFrameY - iCaption, 0, QWIDGETSIZE_MAX));
    };
    const QSize minimum = bounded(info.ptMinTrackSize);
    const bool bMaximumAnswered = info.ptMaxTrackSize.x != QWIDGETSIZE_MAX || info.ptMaxTrackSize.y != QWIDGETSIZE_MAX;
    // Widened to the minimum if the answers contradict each other, so that the minimum wins.
    const QSize maximum = bMaximumAnswered ? bounded(info.ptMaxTrackSize).expandedTo(minimum)
                                           : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Set only on a change, as a new limit can resize the widget and bring another Resize event
    // back here. Handlers of that event may destroy the window, hence the second lookup before the
    // maximum is set.
    if (m_pWidget->minimumSize() != minimum)
        m_pWidget->setMinimumSize(minimum);
    if (Find(hWnd) == this && m_pWidget->maximumSize() != maximum)
        m_pWidget->setMaximumSize(maximum);
}

// Destroys the children, sends the two closing messages, unlinks record and object, then disposes
// of the widget. Returns false if a handler destroyed this window along the way, because that
// inner call has done the work already.
bool CWindowRecord::Destroy()
{
    const HWND hWnd = m_hWnd;
    // Children first, as the system destroys them.
    for (QObject* pChild : m_pWidget->children()) {
        // A child's Destroy ends in deleteLater because its widget has a parent, so it does not
        // alter the list this loop walks.
        if (auto* pHost = dynamic_cast<CHostBase*>(pChild); pHost != nullptr && pHost->m_pRecord != nullptr)
            pHost->m_pRecord->Destroy();
    }
    if (Find(hWnd) != this)
        return false;
    Send(WM_DESTROY, 0, 0, nullptr, nullptr);
    Send(WM_NCDESTROY, 0, 0, nullptr, nullptr);
    if (Find(hWnd) != this)
        return false;
    // Record and handle are gone before PostNcDestroy runs, so a lookup made there no longer finds
    // the window. PostNcDestroy may delete the object, which is why pWnd is not used after it.
    t_records.erase(hWnd);
    DestroyWindowHandle(hWnd);
    CWnd* pWnd = m_pWnd;
    m_pWnd = nullptr;
    if (pWnd != nullptr && pWnd->m_hWnd == hWnd) {
        pWnd->m_hWnd = kNoWindow;
        pWnd->PostNcDestroy();
    }
    QWidget* pWidget = m_pWidget;
    // The widget can live on until Qt deletes it. With the pointer cleared, FromWidget, FindChild
    // and the loop above no longer take it for a window.
    dynamic_cast<CHostBase*>(pWidget)->m_pRecord = nullptr;
    pWidget->hide();
    // Inside a Send the widget and its record must survive until the handlers on the stack have
    // returned. Only a top-level widget outside any dispatch is deleted at once.
    if (t_iDispatchDepth > 0 || pWidget->parentWidget() != nullptr)
        pWidget->deleteLater();
    else
        delete pWidget;
    return true;
}

void CWindowRecord::WindowProc(HWND hWnd, UINT uiMsg, WPARAM wParam, LPARAM lParam, TPayloadPtr& pPayload)
{
    bool bDefaulted = false;
    // pDefaulted tells whether the message was left unhandled. The lookup below then keeps a press
    // whose handler destroyed the window from starting a move.
    Send(uiMsg, wParam, lParam, &pPayload, &bDefaulted);
    // A press on the bottom-right sizing border or on the caption that
    // nobody handled starts the window system's sizing or moving.
    if (bDefaulted && uiMsg == WM_NCLBUTTONDOWN && Find(hWnd) == this && (wParam == HTBOTTOMRIGHT || wParam == HTCAPTION))
        StartSystemMoveOrResize(hWnd, wParam == HTBOTTOMRIGHT);
}

// The way for a message into this window. pDefaulted may be null; callers that pass it start their
// flag with the value they want if nothing sets it.
LRESULT CWindowRecord::Send(UINT uiMsg, WPARAM wParam, LPARAM lParam, TPayloadPtr* pPayload, bool* pDefaulted)
{
    // While this lives, a Destroy called by a handler puts off the widget's deletion, so this is
    // still valid memory when the handler returns.
    const TDepthGuard depth;
    if (m_pWnd == nullptr) {
        // No object: the class's default processing alone.
        LRESULT lResult = 0;
        const bool bTaken = DefaultWindowMessage(*this, uiMsg, wParam, lParam, &lResult);
        if (pDefaulted != nullptr)
            *pDefaulted = !bTaken;
        return lResult;
    }
    return m_pWnd->Dispatch(uiMsg, wParam, lParam, pPayload, pDefaulted);
}

// Offers the input to PreTranslateMessage of this window and then of each ancestor, and sends it
// only if none takes it. True means taken by a filter or by a handler; pTranslated is set only for
// a filter, and is never reset here.
bool CWindowRecord::DispatchInput(UINT uiMsg, WPARAM wParam, LPARAM lParam, bool* pTranslated)
{
    MSG msg {m_hWnd, uiMsg, wParam, lParam};
    for (CWindowRecord* pRecord = this; pRecord != nullptr;
         pRecord = FromWidget(pRecord->m_pWidget->parentWidget())) {
        if (pRecord->m_pWnd != nullptr && pRecord->m_pWnd->PreTranslateMessage(&msg)) {
            if (pTranslated != nullptr)
                *pTranslated = true;
            return true;
        }
    }
    bool bDefaulted = false;
    // Sent from msg and not from the parameters, so a filter's changes to the message carry
    // through.
    Send(msg.message, msg.wParam, msg.lParam, nullptr, &bDefaulted);
    return !bDefaulted;
}

// Looks at direct children only and returns the first with this id; ids are not checked for
// duplicates.
CWindowRecord* CWindowRecord::FindChild(UINT uiId) const
{
    for (QObject* pChild : m_pWidget->children()) {
        auto* pHost = dynamic_cast<CHostBase*>(pChild);
        if (pHost != nullptr && pHost->m_pRecord != nullptr && pHost->m_pRecord->m_uiId == uiId)
            return pHost->m_pRecord;
    }
    return nullptr;
}

void CWindowRecord::SetText(std::string_view sText)
{
    // Kept for controls as well, but Text prefers what the control shows, since the user may have
    // edited it. For a plain child this copy is the only place the text lives.
    m_sText = std::string(sText);
    const QString sQtText = QString::fromUtf8(sText.data(), static_cast<qsizetype>(sText.size()));
    if (!SetControlText(m_pWidget, sQtText) && m_pWidget->isWindow())
        m_pWidget->setWindowTitle(sQtText);
}

std::string CWindowRecord::Text() const
{
    const std::optional<QString> sText = ControlText(m_pWidget);
    return sText.has_value() ? sText->toStdString() : m_sText;
}

// For a window made without an object, makes a temporary one that the record owns. Attach is
// relied on to set m_pWnd, which is what gets returned and what keeps a second call from making
// another.
CWnd* CWindowRecord::Object()
{
    if (m_pWnd == nullptr) {
        m_pTemporary = std::make_unique<CWnd>();
        m_pTemporary->Attach(this);
    }
    return m_pWnd;
}

// The id goes in the low word and the code in the high word: id 7 with code 2 arrives as
// 0x00020007. A window without a parent notifies nobody.
void CWindowRecord::NotifyParent(UINT uiCode)
{
    CWindowRecord* pParent = ParentRecord();
    if (pParent != nullptr)
        pParent->Send(WM_COMMAND, MAKEWPARAM(m_uiId, uiCode), static_cast<LPARAM>(m_hWnd), nullptr, nullptr);
}

// Runs ahead of a paint so that the control already has its colours. Control kinds with no colour
// message, and windows without a parent, are left alone.
void CWindowRecord::AskParentForColours()
{
    const UINT uiMsg = CtlColorMessage(*this);
    CWindowRecord* pParent = ParentRecord();
    if (uiMsg == 0 || pParent == nullptr)
        return;
    // The parent sets the colours on a DC of no surface and answers a brush;
    // what it leaves to default processing goes back to the control
    // (ON_WM_CTLCOLOR_REFLECT).
    CDC dc;
    const HWND hWnd = m_hWnd;
    bool bDefaulted = false;
    HBRUSH hBrush = reinterpret_cast<HBRUSH>(
        pParent->Send(uiMsg, reinterpret_cast<WPARAM>(&dc), static_cast<LPARAM>(m_hWnd), nullptr, &bDefaulted));
    if (Find(hWnd) != this)
        return;
    // The first brush stands if the parent handled the message or if there is no object to reflect
    // it to; otherwise the object's answer replaces it.
    if (bDefaulted && m_pWnd != nullptr)
        hBrush = reinterpret_cast<HBRUSH>(
            Send(WM_REFLECT_BASE + uiMsg, reinterpret_cast<WPARAM>(&dc), static_cast<LPARAM>(uiMsg - 0x0132u),
                nullptr, nullptr));
    if (Find(hWnd) != this)
        return;
    ApplyControlColours(*this, dc.GetTextColor(), hBrush);
}

LRESULT CWindowRecord::NotifyParent(NMHDR& header)
{
    // The sender is filled in here, so callers set only the code and their own fields. The header
    // travels by address, so what the parent writes into it is there for the caller afterwards.
    header.hwndFrom = m_hWnd;
    header.idFrom = m_uiId;
    CWindowRecord* pParent = ParentRecord();
    if (pParent == nullptr)
        return 0;
    return pParent->Send(WM_NOTIFY, m_uiId, reinterpret_cast<LPARAM>(&header), nullptr, nullptr);
}

bool CWindowRecord::PaintOwnerDrawn()
{
    const UINT uiType = OwnerDrawType(*this);
    if (uiType == 0)
        return false;
    // The DC draws on the surface, so the surface is declared first and destroyed last.
    CQtSurface surface(*m_pWidget, m_paintRegion);
    CDC dc(surface);
    DRAWITEMSTRUCT item;
    item.CtlType = uiType;
    item.hDC = &dc;
    item.rcItem = {0, 0, m_pWidget->width(), m_pWidget->height()};
    item.itemState = OwnerDrawState(*this);
    OwnerDraw(item);
    return true;
}

QPoint CWindowRecord::ParentClientOrigin() const
{
    const CWindowRecord* pParent = ParentRecord();
    return pParent != nullptr ? pParent->ClientOrigin() : QPoint();
}

// The nearest ancestor widget with a record. An owner does not count, so a top-level window has no
// parent here even if m_hOwner is set.
CWindowRecord* CWindowRecord::ParentRecord() const
{
    QWidget* pParentWidget = m_pWidget->parentWidget();
    return pParentWidget != nullptr ? FromWidget(pParentWidget) : nullptr;
}

// Gives the parent the first say on an owner-draw message, and returns this window's object only
// if the parent left it and the window still exists. The flag starts as true, so a control without
// a parent draws or measures itself.
CWnd* CWindowRecord::ObjectIfParentDefaults(UINT uiMsg, LPARAM lParam)
{
    const HWND hWnd = m_hWnd;
    CWindowRecord* pParent = ParentRecord();
    bool bDefaulted = true;
    if (pParent != nullptr)
        pParent->Send(uiMsg, m_uiId, lParam, nullptr, &bDefaulted);
    return bDefaulted && Find(hWnd) == this ? m_pWnd : nullptr;
}

void CWindowRecord::OwnerDraw(DRAWITEMSTRUCT& item)
{
    item.CtlID = m_uiId;
    item.hwndItem = m_hWnd;
    if (CWnd* pWnd = ObjectIfParentDefaults(WM_DRAWITEM, reinterpret_cast<LPARAM>(&item)))
        pWnd->DrawItem(&item);
}

void CWindowRecord::OwnerMeasure(MEASUREITEMSTRUCT& item)
{
    // The parent or MeasureItem writes the size into the caller's structure, which is passed by
    // address.
    item.CtlID = m_uiId;
    if (CWnd* pWnd = ObjectIfParentDefaults(WM_MEASUREITEM, reinterpret_cast<LPARAM>(&item)))
        pWnd->MeasureItem(&item);
}

void CWindowRecord::ScrollParent(UINT uiMsg, UINT uiCode, int iPos)
{
    CWindowRecord* pParent = ParentRecord();
    if (pParent != nullptr)
        pParent->Send(uiMsg, MAKEWPARAM(uiCode, static_cast<uint32_t>(iPos)), static_cast<LPARAM>(m_hWnd), nullptr,
            nullptr);
}

// The window whose message handling a cursor change belongs to, null outside such handling. It is
// a plain pointer that owns nothing; whoever sets it puts the previous value back, so nested
// messages work.
CWindowRecord*& CWindowRecord::CursorTarget()
{
    thread_local CWindowRecord* t_pTarget = nullptr;
    return t_pTarget;
}

bool CWindowRecord::AskForCursor()
{
    const HWND hWnd = m_hWnd;
    CWindowRecord* pOuter = std::exchange(CursorTarget(), this);
    bool bDefaulted = false;
    const LRESULT lResult = Send(WM_SETCURSOR, hWnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), nullptr, &bDefaulted);
    CursorTarget() = pOuter;
    // Handled takes both a handler and a non-zero answer. A handler that returns 0 still lets the
    // class cursor come back.
    const bool bHandled = !bDefaulted && lResult != 0;
    if (Find(hWnd) != this)
        return bHandled;
    // Goes back to the class cursor once, when an earlier shape is no longer asked for; clearing
    // the flag spares the work on later moves.
    if (!bHandled && m_bCursorSet) {
        ShowClassCursor(*this);
        m_bCursorSet = false;
    }
    return bHandled;
}

// For events of a drop-down list belonging to this window. A key is only offered to
// PreTranslateMessage, and true keeps it from the list. Mouse moves are reported in this window's
// coordinates and still reach the list.
bool CWindowRecord::OfferDropListInput(QEvent* pEvent, QWidget* pList)
{
    if (pEvent->type() == QEvent::KeyPress) {
        const auto* pKey = static_cast<QKeyEvent*>(pEvent);
        MSG msg;
        msg.hwnd = m_hWnd;
        msg.message = WM_KEYDOWN;
        msg.wParam = VirtualKeyOfQtKey(pKey->key());
        msg.lParam = KeyData(*pKey, false);
        return m_pWnd != nullptr && m_pWnd->PreTranslateMessage(&msg);
    }
    if (pEvent->type() == QEvent::MouseMove) {
        const auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        const QPoint point = m_pWidget->mapFromGlobal(pList->mapToGlobal(pMouse->position().toPoint()));
        Send(WM_MOUSEMOVE, MouseFlags(pMouse->buttons(), pMouse->modifiers()), MAKELPARAM(point.x(), point.y()),
            nullptr, nullptr);
    }
    return false;
}

// True means the event is dealt with or the window is gone, so the widget's own handling is not to
// follow; false lets Qt carry on.
bool CWindowRecord::HandleEvent(QEvent* pEvent)
{
    const HWND hWnd = m_hWnd;
    switch (pEvent->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        if (pEvent->type() == QEvent::MouseMove) {
            // The cursor is asked for ahead of the move itself, and that handler too may destroy
            // the window.
            AskForCursor();
            if (Find(hWnd) != this)
                return true;
        }
        const auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        const QPoint point = pMouse->position().toPoint() - ClientOrigin();
        // A window that does not take double clicks gets a second press instead, so fast clicking
        // loses none.
        const QEvent::Type type = pEvent->type() == QEvent::MouseButtonDblClick && !m_bDoubleClicks
            ? QEvent::MouseButtonPress
            : pEvent->type();
        // SetCursor while the window handles a move gives it the shape.
        CWindowRecord* pOuter = CursorTarget();
        if (type == QEvent::MouseMove)
            CursorTarget() = this;
        const bool bSwallowed = DispatchInput(MouseMessage(type, pMouse->button()),
            MouseFlags(pMouse->buttons(), pMouse->modifiers()), MAKELPARAM(point.x(), point.y()));
        CursorTarget() = pOuter;
        return bSwallowed;
    }
    case QEvent::Leave:
        if (m_bTrackLeave) {
            // Cleared before the message goes out: a request counts for one leave, and the handler
            // can make a new one.
            m_bTrackLeave = false;
            Send(WM_MOUSELEAVE, 0, 0, nullptr, nullptr);
        }
        return false;
    case QEvent::KeyPress: {
        const auto* pKey = static_cast<QKeyEvent*>(pEvent);
        // A key taken by PreTranslateMessage makes no characters.
        bool bTranslated = false;
        bool bSwallowed
            = DispatchInput(WM_KEYDOWN, VirtualKeyOfQtKey(pKey->key()), KeyData(*pKey, false), &bTranslated);
        if (bTranslated)
            return true;
        // One WM_CHAR for each code point; a key without text, such as an arrow, sends none. Any
        // of them may destroy the window, so the lookup is repeated for each.
        for (const char32_t character : pKey->text().toUcs4()) {
            if (Find(hWnd) != this)
                return true;
            // DispatchInput stands on the left of the || so that it runs even when the WM_KEYDOWN
            // was swallowed; the other way round the character would be lost.
            bSwallowed = DispatchInput(WM_CHAR, character, KeyData(*pKey, false)) || bSwallowed;
        }
        return bSwallowed || Find(hWnd) != this;
    }
    case QEvent::Wheel: {
        // The notches' delta in the high word, keys and buttons in the low
        // word, the pointer on the screen.
        const auto* pWheel = static_cast<QWheelEvent*>(pEvent);
        const int iDelta = pWheel->angleDelta().y();
        // A purely horizontal scroll has no vertical delta and is left to Qt.
        if (iDelta == 0)
            return false;
        const QPoint screen = pWheel->globalPosition().toPoint();
        // The delta goes through int16_t to keep its sign in the high word: -120 is stored as
        // 65416 and reads as -120 again when taken as signed 16 bits.
        return DispatchInput(WM_MOUSEWHEEL,
            MAKEWPARAM(static_cast<uint32_t>(MouseFlags(pWheel->buttons(), pWheel->modifiers())),
                static_cast<uint16_t>(static_cast<int16_t>(iDelta))),
            MAKELPARAM(screen.x(), screen.y()));
    }
    case QEvent::KeyRelease: {
        const auto* pKey = static_cast<QKeyEvent*>(pEvent);
        return DispatchInput(WM_KEYUP, VirtualKeyOfQtKey(pKey->key()), KeyData(*pKey, true));
    }
    case QEvent::Paint: {
        AskParentForColours();
        if (Find(hWnd) != this)
            return true;
        // The frame only: the text paints in the viewport (PaintViewport).
        if (qobject_cast<QPlainTextEdit*>(m_pWidget) != nullptr)
            return false;
        bool bDefaulted = false;
        // A paint inside a print of this window (Qt's render of it) draws
        // where Qt says, then the print goes on.
        QImage* const pPrinting = std::exchange(m_pPrint, nullptr);
        // Qt reports the region from the widget's corner, while painting counts from the client's,
        // so the origin is taken off. The old region is kept for a paint nested in a print.
        const QRegion printing = std::exchange(
            m_paintRegion, static_cast<QPaintEvent*>(pEvent)->region().translated(-ClientOrigin()));
        Send(WM_PAINT, 0, 0, nullptr, &bDefaulted);
        if (Find(hWnd) != this)
            return true;
        // Owner drawing, then custom drawing, step in only if WM_PAINT was left unhandled. If
        // neither draws, false is returned and Qt paints the control.
        if (bDefaulted && (PaintOwnerDrawn() || PaintCustomDrawn()))
            bDefaulted = false;
        // Painted after the contents, which would otherwise cover it.
        if (Find(hWnd) == this)
            PaintBorder(*this);
        if (Find(hWnd) == this) {
            m_paintRegion = printing;
            m_pPrint = pPrinting;
        }
        return !bDefaulted;
    }
    case QEvent::Resize: {
        // The limits come first because they may resize the window again or lead to its
        // destruction.
        AskSizeLimits();
        if (Find(hWnd) != this)
            return true;
        const UINT uiType = m_pWidget->isMaximized() ? SIZE_MAXIMIZED
            : m_pWidget->isMinimized()               ? SIZE_MINIMIZED
                                                     : SIZE_RESTORED;
        PlaceMenuBar(*this);
        // Reports the client's size: a widget 200 high whose client starts at y 20 sends 180.
        Send(WM_SIZE, uiType, MAKELPARAM(m_pWidget->width(), m_pWidget->height() - ClientOrigin().y()), nullptr,
            nullptr);
        return false;
    }
    case QEvent::Move:
        Send(WM_MOVE, 0, MAKELPARAM(m_pWidget->x(), m_pWidget->y()), nullptr, nullptr);
        return false;
    case QEvent::Show:
    case QEvent::Hide:
        // Told while Qt shows or hides the widget: a handler that wants to
        // undo it posts itself the opposite.
        if (pEvent->spontaneous())
            return false;
        Send(WM_SHOWWINDOW, pEvent->type() == QEvent::Show ? 1 : 0, 0, nullptr, nullptr);
        return Find(hWnd) != this;
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        // Qt keeps its focus state from these; they always pass on.
        Send(pEvent->type() == QEvent::FocusIn ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0, nullptr, nullptr);
        return Find(hWnd) != this;
    }
    case QEvent::ContextMenu: {
        // Answered: the window showed its own menu, or none.
        const QPoint at = static_cast<QContextMenuEvent*>(pEvent)->globalPos();
        bool bDefaulted = false;
        Send(WM_CONTEXTMENU, m_hWnd, MAKELPARAM(at.x(), at.y()), nullptr, &bDefaulted);
        return !bDefaulted || Find(hWnd) != this;
    }
    case QEvent::Close: {
        bool bDefaulted = false;
        Send(WM_CLOSE, 0, 0, nullptr, &bDefaulted);
        if (bDefaulted)
            return false;
        // The handler decides what closing means, by destroying the window or keeping it. Ignoring
        // the event stops Qt from closing the widget itself.
        pEvent->ignore();
        return true;
    }
    default:
        return false;
    }
}

// Prints by running the window's WM_PAINT with an image as its target. Returns false, having done
// nothing, for controls, for windows with a menu bar, and while a viewport paint or another print
// is under way. True also covers a window destroyed by its handler.
bool CWindowRecord::PrintOwnPaint(QImage& print, const QRect& area)
{
    if (m_pWidget->metaObject() != &QWidget::staticMetaObject || m_pMenuBar != nullptr
        || m_pPaintViewport != nullptr || m_pPrint != nullptr)
        return false;
    const HWND hWnd = m_hWnd;
    AskParentForColours();
    if (Find(hWnd) != this)
        return true;
    // A print can be asked for in the middle of this window's own paint, so that paint's region is
    // put back afterwards.
    const QRegion painting = std::exchange(m_paintRegion, QRegion(area));
    m_pPrint = &print;
    m_printArea = area;
    Send(WM_PAINT, 0, 0, nullptr, nullptr);
    if (Find(hWnd) != this)
        return true;
    m_pPrint = nullptr;
    m_paintRegion = painting;
    if ((m_dwStyle & WS_BORDER) != 0) {
        QPainter painter(&print);
        // The image's 0, 0 stands for the area's top left: for an area starting at 15, 20 the
        // client's point 15, 20 lands on the image's corner, and a border outside the area falls
        // off the image.
        painter.translate(-area.topLeft());
        PaintBorder(*this, &painter);
    }
    return true;
}

// Paints a control whose contents live in an inner viewport. The event's region is mapped to the
// widget's coordinates, and paintOwn, the control's own drawing, is at hand during WM_PAINT.
bool CWindowRecord::PaintViewport(QPaintEvent& event, QWidget& viewport, std::function<void()> paintOwn)
{
    const HWND hWnd = m_hWnd;
    m_paintRegion = event.region().translated(viewport.mapTo(m_pWidget, QPoint(0, 0)));
    m_pPaintViewport = &viewport;
    m_paintOwn = std::move(paintOwn);
    bool bDefaulted = false;
    Send(WM_PAINT, 0, 0, nullptr, &bDefaulted);
    if (Find(hWnd) != this)
        return true;
    // Taken out before it runs, so it cannot run twice. If the message was handled, or nothing is
    // left in the member, the control's own drawing is skipped here.
    const std::function<void()> paintLeft = std::exchange(m_paintOwn, nullptr);
    if (bDefaulted && paintLeft)
        paintLeft();
    // Cleared only now, so the control's own drawing above still finds the viewport. PrintOwnPaint
    // refuses to work while this is set.
    m_pPaintViewport = nullptr;
    m_paintRegion = QRegion();
    return true;
}

// Generates the members of these hosts in this translation unit. A host around another widget type
// needs its own instantiation if its members are defined out of its users' sight.
template class CHost<QWidget>;
template class CHost<QLabel>;
template class CHost<QPushButton>;
template class CHost<QLineEdit>;

} // namespace Zeq::Platform
