#pragma once
// Driving the GUI thread in tests without sleeping: window timers run on a
// test clock that the pump advances, and Qt's events and window messages
// are served in between.
#include <cstdint>
#include <functional>

#include "platform/TickSource.h"

namespace Zeq::Platform {

// Serves Qt's events, deferred deletions and window messages until none wait.
void PumpUntilIdle();

// Advances the clock by uiMs, stopping at every moment a window timer of this
// thread falls due to serve it, so timers fire in due order as in real time.
void AdvanceAndPump(CTestTickSource& clock, uint32_t uiMs);

// Pumps, waiting for Qt's events and window messages, until done() holds or
// uiTimeoutMs of real time have passed. For work of other threads.
bool PumpUntil(const std::function<bool()>& done, uint32_t uiTimeoutMs = 20000);

} // namespace Zeq::Platform
