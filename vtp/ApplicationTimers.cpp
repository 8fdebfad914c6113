/*
 * Runs timers named by an id and a client on a queue whose keys are four 32-bit words. SetTimer
 * and KillTimer pack the pair alike, so both reach the same timer. OnTimersDue unpacks the key and
 * calls the client under the mutex given to Start.
 */
#include "vtp/ApplicationTimers.h"

#include <array>
#include <cstdint>

namespace Zav::Os {
namespace {

// The id widened with its sign, then the client's address.
std::array<uint32_t, 4> KeyOf(int iTimerId, IApplicationTimers* pClient)
{
    // An id of -1 fills both words with ones, and OnTimersDue narrows them back to -1.
    const auto uiId = static_cast<uint64_t>(static_cast<int64_t>(iTimerId));
    const auto uiClient = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pClient));
    return {static_cast<uint32_t>(uiId), static_cast<uint32_t>(uiId >> 32), static_cast<uint32_t>(uiClient),
        static_cast<uint32_t>(uiClient >> 32)};
}

} // namespace

CApplicationTimers::~CApplicationTimers()
{
    Stop();
}

bool CApplicationTimers::Start(Zeq::Platform::CRecursiveMutex& frameworkMutex)
{
    // Stored before the queue starts, because OnTimersDue gives up while this is null.
    m_pMutex.store(&frameworkMutex);
    return m_queue.Start(*this);
}

void CApplicationTimers::Stop()
{
    m_queue.Stop();
}

void CApplicationTimers::SetTimer(int iTimerId, unsigned uiIntervalMs, IApplicationTimers* pClient)
{
    const auto key = KeyOf(iTimerId, pClient);
    m_queue.SetTimer(key[0], key[1], key[2], key[3], uiIntervalMs, false);
}

void CApplicationTimers::KillTimer(int iTimerId, IApplicationTimers* pClient)
{
    const auto key = KeyOf(iTimerId, pClient);
    m_queue.KillTimer(key[0], key[1], key[2], key[3]);
}

void CApplicationTimers::OnTimersDue()
{
    Zeq::Platform::CRecursiveMutex* pMutex = m_pMutex.load();
    if (pMutex == nullptr) {
        return;
    }
    // Held from the fetch through OnTimer, so no other thread holding this mutex can run between
    // them.
    const Zeq::Platform::CRecursiveMutexGuard guard(*pMutex);
    uint32_t k0 = 0;
    uint32_t k1 = 0;
    uint32_t k2 = 0;
    uint32_t k3 = 0;
    if (!m_queue.GetExpiredTimer(k0, k1, k2, k3)) {
        return;
    }
    const auto iTimerId = static_cast<int>(static_cast<int64_t>((uint64_t {k1} << 32) | k0));
    // The key carries a bare address, so the client must still exist here.
    auto* pClient = reinterpret_cast<IApplicationTimers*>(static_cast<uintptr_t>((uint64_t {k3} << 32) | k2));
    pClient->OnTimer(iTimerId);
}

CApplicationTimers& GetApplicationTimers()
{
    static CApplicationTimers timers;
    return timers;
}

} // namespace Zav::Os
