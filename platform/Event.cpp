#include "platform/Event.h"

#include <chrono>

namespace Zeq::Platform {

CEvent::CEvent(EEventReset eReset, bool bInitiallySet)
    : m_eReset(eReset)
    , m_bSet(bInitiallySet)
{
}

void CEvent::Set()
{
    // Notified under the mutex: a waiter that wakes may destroy the event at
    // once, so Set must be done with the condition variable before it can return.
    std::lock_guard lock(m_mutex);
    m_bSet = true;
    if (m_eReset == EEventReset::Manual)
        m_changed.notify_all();
    else
        m_changed.notify_one();
}

void CEvent::Reset()
{
    std::lock_guard lock(m_mutex);
    m_bSet = false;
}

bool CEvent::Wait(uint32_t uiTimeoutMs)
{
    std::unique_lock lock(m_mutex);
    auto isSet = [this] { return m_bSet; };
    if (uiTimeoutMs == kInfinite) {
        m_changed.wait(lock, isSet);
    } else if (uiTimeoutMs == 0) {
        // A poll only looks: a timed wait with no time left still sleeps in
        // the kernel, a thread switch on every pass of a polling loop.
        if (!m_bSet)
            return false;
    } else if (!m_changed.wait_for(lock, std::chrono::milliseconds(uiTimeoutMs), isSet)) {
        return false;
    }
    if (m_eReset == EEventReset::Auto)
        m_bSet = false;
    return true;
}

} // namespace Zeq::Platform
