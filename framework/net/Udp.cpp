/*
 * Keeps the process's UDP listeners and gives callers handles to open, close and send through. A
 * listener is entered twice: as a raw pointer in a set that tracks which ones are still around,
 * and as a shared pointer under its handle. Open makes both entries and starts a thread that runs
 * the listener; Close and Exit drop the handle and stop it, while Remove clears the set that
 * WaitForListeners watches. One mutex guards both collections.
 */
#include "framework/net/Udp.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <unistd.h>

#include "framework/core/FrameworkLock.h"
#include "framework/core/ThreadPool.h"
#include "framework/net/UdpSocketListener.h"

using Zeq::Ng::Connections::Udp::CUdpSocketListener;

struct CUdp::TState
{
    std::mutex mutex;
    std::condition_variable empty;
    // Not owning: an entry only counts, and stays until Remove is called for it.
    std::set<CUdpSocketListener*> listeners;
    std::map<uint32_t, std::shared_ptr<CUdpSocketListener>> handles;
    uint32_t uiNextHandle = 0;
};

CUdp& CUdp::GetInstance()
{
    static CUdp instance;
    return instance;
}

CUdp::TState& CUdp::State()
{
    static TState state;
    return state;
}

bool CUdp::Init()
{
    return true;
}

void CUdp::Exit()
{
    std::vector<std::shared_ptr<CUdpSocketListener>> listeners;
    {
        std::lock_guard guard(State().mutex);
        for (auto& [uiHandle, pListener] : State().handles)
            listeners.push_back(pListener);
        State().handles.clear();
    }
    // Stopped outside the mutex, so a Stop that leads to Remove cannot block on it. Exit does not
    // wait for the threads; WaitForListeners does that.
    for (auto& pListener : listeners)
        pListener->Stop();
}

bool CUdp::WaitForListeners(uint32_t uiTimeoutMs)
{
    std::unique_lock lock(State().mutex);
    return State().empty.wait_for(
        lock, std::chrono::milliseconds(uiTimeoutMs), [this] { return State().listeners.empty(); });
}

void CUdp::Add(CUdpSocketListener* pListener)
{
    std::lock_guard guard(State().mutex);
    State().listeners.insert(pListener);
}

void CUdp::Remove(CUdpSocketListener* pListener)
{
    std::lock_guard guard(State().mutex);
    // Removing a pointer that is not in the set wakes nobody.
    if (State().listeners.erase(pListener) != 0 && State().listeners.empty())
        State().empty.notify_all();
}

uint32_t CUdp::RegisterHandle(std::shared_ptr<CUdpSocketListener> pListener)
{
    std::lock_guard guard(State().mutex);
    TState& state = State();
    // After 4294967295 the counter wraps to 0, which is skipped because 0 means no handle; 1 comes
    // next unless it is still in use.
    do {
        ++state.uiNextHandle;
    } while (state.uiNextHandle == 0 || state.handles.count(state.uiNextHandle) != 0);
    state.handles[state.uiNextHandle] = std::move(pListener);
    return state.uiNextHandle;
}

std::shared_ptr<CUdpSocketListener> CUdp::FindHandle(uint32_t uiHandle)
{
    std::lock_guard guard(State().mutex);
    auto it = State().handles.find(uiHandle);
    // The returned copy keeps the listener alive for the caller even if another thread closes the
    // handle meanwhile.
    return it == State().handles.end() ? nullptr : it->second;
}

std::shared_ptr<CUdpSocketListener> CUdp::ReleaseHandle(uint32_t uiHandle)
{
    std::lock_guard guard(State().mutex);
    auto it = State().handles.find(uiHandle);
    if (it == State().handles.end())
        return nullptr;
    // Of two concurrent closes only one gets the listener; the other finds no entry.
    auto pListener = std::move(it->second);
    State().handles.erase(it);
    return pListener;
}

namespace Zeq::Ng::Connections::Udp {
namespace {

struct TRunArgument
{
    std::shared_ptr<CUdpSocketListener> pListener;
};

void RunListener(void* pArgument)
{
    // Takes over the argument from Open, and with it the reference that keeps the listener alive
    // until Run returns.
    std::unique_ptr<TRunArgument> pRun(static_cast<TRunArgument*>(pArgument));
    pRun->pListener->Run();
}

} // namespace

void Open(uint32_t uiProtocol, uint32_t uiContext, IUdp* pCallback, uint32_t& uiHandle, uint16_t uiPort,
    uint32_t uiBindAddress, uint32_t uiBufferSize)
{
    auto pListener = std::make_shared<CUdpSocketListener>(
        uiProtocol, uiContext, pCallback, uiPort, uiBindAddress, uiBufferSize);
    // Entered before the thread starts, so WaitForListeners cannot miss a listener that is just
    // opening.
    CUdp::GetInstance().Add(pListener.get());
    const uint32_t uiNew = CUdp::GetInstance().RegisterHandle(pListener);
    pListener->SetHandle(uiNew);
    // Written before StateInit and the thread start, so the caller's variable is already set if a
    // callback comes early.
    uiHandle = uiNew;
    pListener->StateInit();
    auto* pRun = new TRunArgument {pListener};
    if (!CThreadPool::GetInstance().StartThread(&RunListener, pRun, "Udp socket listener")) {
        // No thread will ever serve the handle: it must not stay usable.
        delete pRun;
        CUdp::GetInstance().ReleaseHandle(uiNew);
        uiHandle = 0;
        // The local pListener still owns the object here, after the map and the run argument have
        // let go of it.
        pListener->Stop();
        CUdp::GetInstance().Remove(pListener.get());
    }
}

void Close(uint32_t uiHandle)
{
    if (auto pListener = CUdp::GetInstance().ReleaseHandle(uiHandle))
        pListener->Stop();
}

bool SendTo(uint32_t uiHandle, const char* pszAddress, uint16_t uiPort, const void* pData, uint32_t uiLength,
    TUdpError* pError)
{
    auto pListener = CUdp::GetInstance().FindHandle(uiHandle);
    return pListener && pListener->SendTo(pszAddress, uiPort, pData, uiLength, pError);
}

CUdpPortCounter& CUdpPortCounter::GetInstance()
{
    // The seed lies between 10000 and 65534, so processes tend to start at different ports:
    // process id 60000 gives 4465 + 10000 = 14465.
    static CUdpPortCounter instance(static_cast<uint16_t>(getpid() % 55535 + 10000));
    return instance;
}

CUdpPortCounter::CUdpPortCounter(uint16_t uiSeed)
    : m_uiValue(uiSeed)
{
}

uint16_t CUdpPortCounter::Next()
{
    Synchronization::CFrameworkLock lock;
    ++m_uiValue;
    // 65535 wraps to 0 and is lifted to 10000, which keeps the results within 10000 to 65535.
    if (m_uiValue < 10000)
        m_uiValue = 10000;
    return m_uiValue;
}

} // namespace Zeq::Ng::Connections::Udp
