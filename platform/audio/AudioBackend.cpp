#include "platform/audio/AudioBackend.h"

#include <atomic>
#include <ctime>

#include "platform/audio/AlsaBackend.h"

namespace Zeq::Platform::Audio {

namespace {

std::atomic<IAudioBackend*> g_pBackend { nullptr };

} // namespace

IAudioBackend& GetAudioBackend()
{
    if (IAudioBackend* pBackend = g_pBackend.load())
        return *pBackend;
    static CAlsaBackend system;
    return system;
}

void SetAudioBackend(IAudioBackend* pBackend)
{
    g_pBackend.store(pBackend);
}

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
    return static_cast<uint64_t>(ts.tv_sec) * 10000000 + static_cast<uint64_t>(ts.tv_nsec) / 100;
}

} // namespace Zeq::Platform::Audio
