/*
 * Keeps two pieces of process-wide state: an atomic pointer to the installed backend, where null
 * selects the built-in one, and the latest failed open, guarded by a mutex.
 */
#include "platform/audio/AudioBackend.h"

#include <atomic>
#include <ctime>
#include <mutex>

#include "platform/audio/AlsaBackend.h"

namespace Zeq::Platform::Audio {

namespace {

std::atomic<IAudioBackend*> g_pBackend { nullptr };

// A reason is the library's text; a device name comes from the user's
// settings or the system: both are cut.
constexpr size_t kMaxFailureText = 256;

std::mutex g_failureMutex;
TOpenFailure g_lastFailure;

} // namespace

void ReportOpenFailure(EDataFlow eFlow, const std::string& sDevice, const std::string& sReason)
{
    const std::lock_guard lock(g_failureMutex);
    // Counts repeats too, so a caller comparing numbers can tell a new failure from an identical
    // older one.
    ++g_lastFailure.uiNumber;
    g_lastFailure.eFlow = eFlow;
    g_lastFailure.sDevice = sDevice.substr(0, kMaxFailureText);
    g_lastFailure.sReason = sReason.substr(0, kMaxFailureText);
}

TOpenFailure LastOpenFailure()
{
    const std::lock_guard lock(g_failureMutex);
    // Copied while the lock is held, so a later report cannot change the caller's strings.
    return g_lastFailure;
}

IAudioBackend& GetAudioBackend()
{
    if (IAudioBackend* pBackend = g_pBackend.load())
        return *pBackend;
    // Constructed on the first call that finds no backend installed.
    static CAlsaBackend system;
    return system;
}

void SetAudioBackend(IAudioBackend* pBackend)
{
    g_pBackend.store(pBackend);
}

// Scopes nest, provided they end in reverse order.
CScopedAudioBackend::CScopedAudioBackend(IAudioBackend& backend)
    : m_pPrevious(g_pBackend.exchange(&backend))
{
}

CScopedAudioBackend::~CScopedAudioBackend()
{
    g_pBackend.store(m_pPrevious);
}

uint64_t GetMonotonicTime100ns()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Fractions below 100 ns are dropped: 2 s and 550 ns give 20000005.
    return static_cast<uint64_t>(ts.tv_sec) * 10000000 + static_cast<uint64_t>(ts.tv_nsec) / 100;
}

} // namespace Zeq::Platform::Audio
