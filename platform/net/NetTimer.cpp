/*
 * Repeats a callback by arming a one-shot steady timer again after each tick. Start builds a fresh
 * shared state, and the pending wait holds a reference to it, so the state outlives the timer
 * object while a handler is still due. The mutex guards the cancelled flag and the timer, so a
 * cancel and a re-arm cannot cross.
 */
#include "platform/net/NetTimer.h"

#include <mutex>

#include "platform/net/AsioPort.h"

namespace Zeq::Platform::Net {

struct CNetTimer::TState
{
    explicit TState(asio::io_context& io)
        : timer(io)
    {
    }
    std::mutex mutex;
    asio::steady_timer timer;
    std::chrono::milliseconds interval {0};
    std::function<void()> onTick;
    bool bCancelled = false;

    // Runs with the mutex held. The interval counts from the end of a tick: 100 ms with a 30 ms
    // callback starts ticks about 130 ms apart.
    static void Arm(const std::shared_ptr<TState>& pState)
    {
        pState->timer.expires_after(pState->interval);
        pState->timer.async_wait([pState](const asio::error_code& error) {
            if (error)
                return;
            {
                // Cancelling cannot recall a handler already queued as successful, so the flag
                // decides.
                std::lock_guard guard(pState->mutex);
                if (pState->bCancelled)
                    return;
            }
            // Runs without the mutex, which Cancel takes, so a callback that cancels its own timer
            // does not deadlock.
            pState->onTick();
            std::lock_guard guard(pState->mutex);
            if (!pState->bCancelled)
                Arm(pState);
        });
    }
};

CNetTimer::CNetTimer(CCompletionPort& port)
    : m_port(port)
{
}

CNetTimer::~CNetTimer()
{
    Cancel();
}

void CNetTimer::Start(uint32_t uiIntervalMs, std::function<void()> onTick)
{
    Cancel();
    m_pState = std::make_shared<TState>(m_port.Impl().io);
    m_pState->interval = std::chrono::milliseconds(uiIntervalMs);
    m_pState->onTick = std::move(onTick);
    std::lock_guard guard(m_pState->mutex);
    TState::Arm(m_pState);
}

void CNetTimer::Cancel()
{
    if (!m_pState)
        return;
    {
        std::lock_guard guard(m_pState->mutex);
        m_pState->bCancelled = true;
        m_pState->timer.cancel();
    }
    m_pState.reset();
}

} // namespace Zeq::Platform::Net
