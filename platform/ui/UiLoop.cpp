/*
 * Ties the calling thread's window-message queue to Qt's loop through one helper object, created
 * on first use. The queue's wake descriptor and a single-shot timer both lead to Serve, which
 * pumps the queue and sets the timer for the next deadline. Quit signals take a separate path: the
 * handler writes a byte to a pipe, and a notifier on the read end does the real work from the
 * loop.
 */
#include "platform/ui/UiLoop.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QPointer>
#include <QSocketNotifier>
#include <QStyle>
#include <QStyleFactory>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include "platform/TickSource.h"
#include "platform/winmsg/MessageQueue.h"

namespace Zeq::Platform {
namespace {

constexpr int kIdlePoolWorkerMs = 1000;

// Child of the application object, so it ends with it.
class CLoopObject : public QObject
{
public:
    explicit CLoopObject(QObject* pParent)
        : QObject(pParent)
    {
        CMessageQueue& queue = CMessageQueue::ForCurrentThread();
        const int fdWake = queue.WakeFd();
        if (fdWake >= 0) {
            m_pNotifier = new QSocketNotifier(fdWake, QSocketNotifier::Read, this);
            QObject::connect(m_pNotifier, &QSocketNotifier::activated, this, [this] { Serve(); });
        }
        m_pTimer = new QTimer(this);
        m_pTimer->setSingleShot(true);
        QObject::connect(m_pTimer, &QTimer::timeout, this, [this] { Serve(); });
        // A window timer set outside Serve, say from a Qt event, would otherwise not reach the Qt
        // timer until something else woke the loop.
        queue.SetTimerSetHook([this] { Rearm(); });
    }
    // The hook captures this object, so the queue must drop it before the object is gone.
    ~CLoopObject() override { CMessageQueue::ForCurrentThread().SetTimerSetHook({}); }

    size_t Serve()
    {
        // Armed before the handlers run: one of them may run a nested loop
        // (a modal dialog), in which the timers due meanwhile must fire.
        Rearm();
        const size_t uiServed = CMessageQueue::ForCurrentThread().PumpPending();
        Rearm();
        return uiServed;
    }

    // The wait is clamped because the timer takes a signed int: 3,000,000,000 ms becomes
    // 2,147,483,647, and the early wake just re-arms.
    void Rearm()
    {
        const uint32_t uiWaitMs = CMessageQueue::ForCurrentThread().GetTimerWaitMs();
        if (uiWaitMs == kInfinite)
            m_pTimer->stop();
        else
            m_pTimer->start(static_cast<int>(std::min<uint32_t>(uiWaitMs, 0x7FFFFFFF)));
    }

private:
    QSocketNotifier* m_pNotifier = nullptr;
    QTimer* m_pTimer = nullptr;
};

// Turns null when the application deletes the object, so a later application gets a fresh one.
thread_local QPointer<CLoopObject> t_pLoop;

CLoopObject* Loop()
{
    if (t_pLoop.isNull()) {
        QCoreApplication* pApp = QCoreApplication::instance();
        if (pApp == nullptr || pApp->thread() != QThread::currentThread())
            return nullptr;
        t_pLoop = new CLoopObject(pApp);
    }
    return t_pLoop.data();
}

int g_aiSignalPipe[2] = {-1, -1};

// Runs in signal context, so it keeps to async-signal-safe calls and restores errno for the code
// it interrupted. With the default action back, the same signal arriving again ends the process.
void OnQuitSignal(int iSignal)
{
    const int iSavedErrno = errno;
    const char cSignal = static_cast<char>(iSignal);
    [[maybe_unused]] const ssize_t iWritten = ::write(g_aiSignalPipe[1], &cSignal, 1);
    std::signal(iSignal, SIG_DFL);
    errno = iSavedErrno;
}

} // namespace

bool QuitUiLoopOnSignals(std::function<bool()> endGently)
{
    QCoreApplication* pApp = QCoreApplication::instance();
    if (pApp == nullptr || g_aiSignalPipe[0] >= 0 || ::pipe2(g_aiSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto* pNotifier = new QSocketNotifier(g_aiSignalPipe[0], QSocketNotifier::Read, pApp);
    QObject::connect(pNotifier, &QSocketNotifier::activated, pApp, [endGently = std::move(endGently)] {
        char acSignals[16];
        // Empties the pipe so the notifier does not fire again for old bytes; being non-blocking,
        // read fails once nothing is left instead of hanging the GUI thread.
        while (::read(g_aiSignalPipe[0], acSignals, sizeof acSignals) > 0) {
        }
        if (!endGently || !endGently())
            QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int iSignal : {SIGTERM, SIGINT, SIGHUP}) {
        if (::sigaction(iSignal, &action, nullptr) != 0)
            return false;
    }
    return true;
}

bool AttachUiLoop()
{
    CLoopObject* pLoop = Loop();
    if (pLoop == nullptr)
        return false;
    pLoop->Rearm();
    return true;
}

size_t PumpUi()
{
    CLoopObject* pLoop = Loop();
    if (pLoop == nullptr)
        return CMessageQueue::ForCurrentThread().PumpPending();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return pLoop->Serve();
}

int RunUiLoop()
{
    if (Loop() == nullptr)
        return -1;
    return QCoreApplication::exec();
}

void ApplyFixedLook()
{
    // Set first, since the palette below is taken from the style in force.
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    // The style's own colours, not the desktop's; they agree with the
    // fixed system colours (button face 239, 239, 239).
    QApplication::setPalette(QApplication::style()->standardPalette());
    QApplication::setFont(QFont("DejaVu Sans", 8));
}

void LetIdlePoolWorkersEnd()
{
    QThreadPool::globalInstance()->setExpiryTimeout(kIdlePoolWorkerMs);
}

} // namespace Zeq::Platform
