/*
 * Answers which window is active and brings windows forward through Qt, unless a test has
 * installed its own IWindowAttention. Separately, CActivationMessages watches the window events of
 * the whole application and posts WM_ACTIVATEAPP when the program as a whole changes between
 * active and not.
 */
#include "platform/ui/session/WindowAttention.h"

#include <QApplication>
#include <QWidget>

#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {

namespace {

class CQtWindowAttention : public IWindowAttention
{
public:
    HWND GetForegroundWindow() const override
    {
        const CWindowRecord* pRecord = CWindowRecord::FromWidget(QApplication::activeWindow());
        return pRecord != nullptr ? pRecord->m_hWnd : kNoWindow;
    }

    bool BringToAttention(CWnd& wnd) override
    {
        QWidget* pWidget = WidgetAs<QWidget>(wnd);
        if (pWidget == nullptr)
            return false;
        QWidget* pWindow = pWidget->window();
        // showNormal also undoes a maximized state, so a window that is already visible and not
        // minimized is left as it is.
        if (pWindow->isMinimized() || !pWindow->isVisible())
            pWindow->showNormal();
        pWindow->raise();
        pWindow->activateWindow();
        if (!pWindow->isActiveWindow())
            QApplication::alert(pWindow);
        return true;
    }

    bool Flash(CWnd& wnd) override
    {
        QWidget* pWidget = WidgetAs<QWidget>(wnd);
        if (pWidget == nullptr)
            return false;
        // No duration: until the window is activated.
        QApplication::alert(pWidget->window(), 0);
        return true;
    }
};

CQtWindowAttention g_qtAttention;
IWindowAttention* g_pAttention = nullptr;

} // namespace

// Every change of the active window shows as a window (de)activation; the
// program's state is read once the change is complete.
struct CActivationMessages::TConnection : QObject
{
    // Starts from the present state, so only later changes are posted.
    explicit TConnection(HWND hTarget)
        : hWnd(hTarget)
        , bActive(QApplication::activeWindow() != nullptr)
    {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        // Between two of our windows the first may be deactivated before the second is activated.
        // The queued check runs after both, finds the program still active and posts nothing.
        // Being bound to this object, it is dropped if the object goes first.
        if (pEvent->type() == QEvent::WindowActivate || pEvent->type() == QEvent::WindowDeactivate)
            QMetaObject::invokeMethod(this, [this] { Check(); }, Qt::QueuedConnection);
        // Only watches; the event goes on to its receiver.
        return false;
    }
    void Check()
    {
        if ((QApplication::activeWindow() != nullptr) != bActive) {
            bActive = !bActive;
            PostMessage(hWnd, WM_ACTIVATEAPP, bActive ? 1 : 0, 0);
        }
    }

    HWND hWnd;
    bool bActive;
};

CActivationMessages::CActivationMessages(HWND hWnd)
    : m_pConnection(std::make_unique<TConnection>(hWnd))
{
}

CActivationMessages::~CActivationMessages() = default;

IWindowAttention& GetWindowAttention()
{
    // Looked up on each call, so a reference kept from earlier does not follow a later
    // SetWindowAttention.
    return g_pAttention != nullptr ? *g_pAttention : g_qtAttention;
}

void SetWindowAttention(IWindowAttention* pAttention)
{
    g_pAttention = pAttention;
}

} // namespace Zeq::Platform
