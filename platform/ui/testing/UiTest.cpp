/*
 * Pumps the GUI thread for tests in two kinds of time. AdvanceAndPump moves a test clock from one
 * timer's due time to the next and drains the queues through PumpUntilIdle at each stop; PumpUntil
 * waits in real time.
 */
#include "platform/ui/testing/UiTest.h"

#include <chrono>

#include <QApplication>

#include "platform/ui/UiLoop.h"
#include "platform/winmsg/MessageQueue.h"

namespace Zeq::Platform {

void PumpUntilIdle()
{
    // A bound, so a handler that keeps posting cannot hang a test.
    for (int i = 0; i < 1000; ++i) {
        // Qt holds deferred deletions back while no event loop runs, so they are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (PumpUi() == 0)
            return;
    }
}

void AdvanceAndPump(CTestTickSource& clock, uint32_t uiMs)
{
    PumpUntilIdle();
    uint32_t uiLeftMs = uiMs;
    for (;;) {
        const uint32_t uiWaitMs = CMessageQueue::ForCurrentThread().GetTimerWaitMs();
        // With 30 ms left and a timer due in 10, the clock moves 10 first.
        const uint32_t uiStepMs = std::min(uiWaitMs, uiLeftMs);
        clock.Advance(uiStepMs);
        uiLeftMs -= uiStepMs;
        PumpUntilIdle();
        if (uiLeftMs == 0)
            return;
    }
}

bool PumpUntil(const std::function<bool()>& done, uint32_t uiTimeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(uiTimeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        PumpUi();
    }
    return true;
}

} // namespace Zeq::Platform
