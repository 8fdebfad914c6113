/*
 * Serves the tick count and the monotonic clock from one process-wide atomic pointer to a source.
 * While that pointer is null, readings come from the system source. The pointer is loaded anew for
 * each reading, so an installed source takes effect at once in every thread that reads afterwards.
 * Deadlines bypass it and read CLOCK_MONOTONIC directly.
 */
#include "platform/TickSource.h"

#include <ctime>

namespace Zeq::Platform {
namespace {

uint64_t ReadClockMs(clockid_t clock)
{
    timespec ts {};
    clock_gettime(clock, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

class CSystemTickSource : public ITickSource
{
public:
    uint64_t GetBootMilliseconds() const override { return ReadClockMs(CLOCK_BOOTTIME); }
    uint64_t GetMonotonicMilliseconds() const override { return ReadClockMs(CLOCK_MONOTONIC); }
};

std::atomic<ITickSource*>& Installed()
{
    // Constant-initialised and without a destructor to run, so it can be used before and after the
    // other statics of the process live.
    static std::atomic<ITickSource*> pSource {nullptr};
    return pSource;
}

} // namespace

ITickSource& GetSystemTickSource()
{
    // Never destroyed: threads that stop in the destructor of a process-wide
    // object (an engine's workers and timers) still read the clock while the
    // statics made after them are already gone.
    static CSystemTickSource* const pSource = new CSystemTickSource;
    return *pSource;
}

ITickSource& GetTickSource()
{
    ITickSource* pSource = Installed().load(std::memory_order_acquire);
    return pSource ? *pSource : GetSystemTickSource();
}

void SetTickSource(ITickSource* pSource)
{
    Installed().store(pSource, std::memory_order_release);
}

uint32_t GetTickCount()
{
    return static_cast<uint32_t>(GetTickSource().GetBootMilliseconds());
}

uint64_t GetMonotonicMilliseconds()
{
    return GetTickSource().GetMonotonicMilliseconds();
}

timespec GetMonotonicDeadline(uint32_t uiTimeoutMs)
{
    timespec deadline {};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += uiTimeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(uiTimeoutMs % 1000) * 1000000L;
    // Both parts are below one second, so one carry is enough: 1500 ms from 10 s + 700000000 ns
    // gives 11 s + 1200000000 ns, carried to 12 s + 200000000 ns.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

CScopedTickSource::CScopedTickSource(ITickSource& source)
    : m_pPrevious(Installed().exchange(&source))
{
}

// Scopes have to end in the reverse order of their start; otherwise this puts back a source whose
// own scope is already over.
CScopedTickSource::~CScopedTickSource()
{
    Installed().store(m_pPrevious);
}

} // namespace Zeq::Platform
