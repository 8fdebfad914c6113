/*
 * Carries a signal from the handler, where hardly anything may be called, to the event loop.
 * NoteSignal writes one byte into a pipe, and the QSocketNotifier on the read end wakes the GUI
 * thread, which runs onEnd once.
 */
#include "platform/ui/session/TerminationSignals.h"

#include <csignal>

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace Zeq::Platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP};
// A handler gets no context pointer, so it finds the pipe here; -1 while no object lives.
volatile int g_fdWrite = -1;

void NoteSignal(int)
{
    // The signal may interrupt code about to read errno, which write can change.
    const int iSavedErrno = errno;
    const char c = 's';
    if (g_fdWrite >= 0 && write(g_fdWrite, &c, 1) < 0) {
        // A full pipe already says that a signal came.
    }
    errno = iSavedErrno;
}

} // namespace

struct CTerminationSignals::TState
{
    int fds[2] = {-1, -1};
    struct sigaction previous[2] = {};
    bool bHandlers = false;
    bool bEnded = false;
    std::function<void()> onEnd;
    std::unique_ptr<QSocketNotifier> pNotifier;
};

CTerminationSignals::CTerminationSignals(std::function<void()> onEnd) : m_pState(std::make_unique<TState>())
{
    TState& state = *m_pState;
    state.onEnd = std::move(onEnd);
    // Non-blocking on both ends: the handler cannot hang on a full pipe, and the draining loop
    // ends when the pipe is empty.
    if (pipe2(state.fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_fdWrite = state.fds[1];
    state.pNotifier = std::make_unique<QSocketNotifier>(state.fds[0], QSocketNotifier::Read);
    QObject::connect(state.pNotifier.get(), &QSocketNotifier::activated, [&state] {
        char buffer[64];
        while (read(state.fds[0], buffer, sizeof buffer) > 0) {
        }
        if (state.bEnded)
            return;
        state.bEnded = true;
        state.onEnd();
    });
    struct sigaction action = {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    state.bHandlers = true;
    // sigaction stands before the &&, so the second handler is installed even when the first one
    // failed.
    for (size_t i = 0; i < std::size(kSignals); ++i)
        state.bHandlers = sigaction(kSignals[i], &action, &state.previous[i]) == 0 && state.bHandlers;
}

CTerminationSignals::~CTerminationSignals()
{
    TState& state = *m_pState;
    if (state.fds[0] < 0)
        return;
    // The old handlers return first, so no later signal reaches a pipe that is being closed.
    for (size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &state.previous[i], nullptr);
    g_fdWrite = -1;
    state.pNotifier.reset();
    close(state.fds[0]);
    close(state.fds[1]);
}

bool CTerminationSignals::IsWatching() const
{
    return m_pState->bHandlers;
}

} // namespace Zeq::Platform
