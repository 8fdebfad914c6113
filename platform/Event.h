#pragma once
// Events in place of the Win32 ones. An auto-reset event lets one waiter
// through per Set and clears itself; a manual-reset event stays set, letting
// every waiter through, until Reset. Any thread may call every operation.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/TickSource.h"

namespace Zeq::Platform {

enum class EEventReset { Auto, Manual };

class CEvent
{
public:
    explicit CEvent(EEventReset eReset, bool bInitiallySet = false);
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set();
    void Reset();
    // True when the event was set within uiTimeoutMs (kInfinite: without end).
    bool Wait(uint32_t uiTimeoutMs = kInfinite);

private:
    const EEventReset m_eReset;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bSet;
};

} // namespace Zeq::Platform
