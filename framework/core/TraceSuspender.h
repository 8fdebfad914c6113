#pragma once
// Silences the trace for a block on the calling thread only: frequent work
// (every voice frame, every media packet, a call's display updates) writes
// no trace lines while a guard lives, and other threads keep tracing. Trace
// lines of a suspended thread still reach the memory trace; the base
// object's own lines are dropped. Nested guards keep the trace off until
// the outermost one ends. The stored trace settings are never touched.
#include <cstdint>

namespace Zeq::Ng {

class CTraceSuspender
{
public:
    CTraceSuspender() { Enter(); }
    // Suspends only when bSuspend holds.
    explicit CTraceSuspender(bool bSuspend)
        : m_bSuspended(bSuspend)
    {
        if (m_bSuspended)
            Enter();
    }
    ~CTraceSuspender()
    {
        if (m_bSuspended)
            Leave();
    }
    CTraceSuspender(const CTraceSuspender&) = delete;
    CTraceSuspender& operator=(const CTraceSuspender&) = delete;

    // Whether a guard lives on the calling thread.
    static bool IsSuspended() { return t_uiDepth != 0; }

private:
    static void Enter() { ++t_uiDepth; }
    static void Leave() { --t_uiDepth; }

    static thread_local uint32_t t_uiDepth;
    const bool m_bSuspended = true;
};

} // namespace Zeq::Ng
