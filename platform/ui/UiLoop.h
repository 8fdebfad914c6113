#pragma once
// Joins the calling thread's window-message queue (platform/winmsg) to Qt's
// event loop: a socket notifier on the queue's eventfd pumps posted and sent
// messages, and a single-shot Qt timer wakes the loop when the next window
// timer is due. The layer attaches it with the first window; the GUI thread
// must have its QApplication by then.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace Zeq::Platform {

// Attaches the calling thread's queue to the Qt loop once; later calls only
// re-arm the timer. False without a QApplication on this thread.
bool AttachUiLoop();

// Serves what waits in the queue and in Qt's event queue now, then re-arms
// the timer. Returns how many window messages were served.
size_t PumpUi();

// Runs Qt's event loop until QCoreApplication::exit; returns its code.
int RunUiLoop();

// From now on SIGTERM, SIGINT and SIGHUP ask endGently to take the program
// down its own way, on the GUI thread; without it, or when it returns false,
// they end the loop of RunUiLoop with code 0. A second one while the program
// ends ends the process at once. Once, on the GUI thread; false without a
// QApplication or when the signals cannot be caught.
bool QuitUiLoopOnSignals(std::function<bool()> endGently = {});

// The look every window of the program has, on every machine: the Fusion
// style and DejaVu Sans at 8 points. Call once the QApplication exists.
void ApplyFixedLook();

// Qt scales and converts large images on its global thread pool, a worker
// per core, whose workers would then idle for half a minute: they end a
// second after their last job. Call once the QApplication exists.
void LetIdlePoolWorkersEnd();

} // namespace Zeq::Platform
