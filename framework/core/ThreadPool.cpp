#include "framework/core/ThreadPool.h"

#include <cstdarg>
#include <cstdio>

#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng {

struct CThreadPool::TWorkerThread
{
    Platform::CEvent wake {Platform::EEventReset::Auto};
    Platform::CThread thread;
    // Guarded by the pool's list lock: the pending job and the stop request.
    TProcedure procedure = nullptr;
    void* pArgument = nullptr;
    std::string sName;
    bool bStop = false;
    // It found no job for the idle time and ended; joined by ReapEnded.
    bool bEnded = false;
};

CThreadPool& CThreadPool::GetInstance()
{
    static CThreadPool pool;
    return pool;
}

CThreadPool::CThreadPool() = default;

CThreadPool::~CThreadPool()
{
    // Workers still alive at exit are told to end and joined here, while the
    // list lock and their records, which they read until they end, are
    // still whole; a worker whose job loops forever is the caller's fault.
    std::list<std::unique_ptr<TWorkerThread>> workers;
    {
        std::lock_guard lock(m_listLock);
        for (auto& pWorker : m_workers) {
            pWorker->bStop = true;
            pWorker->wake.Set();
        }
        workers.swap(m_workers);
    }
    for (auto& pWorker : workers)
        pWorker->thread.Join();
}

void CThreadPool::Init()
{
    std::lock_guard lock(m_listLock);
    m_bRunning = true;
    m_bStopped = false; // a framework started again after its exit runs jobs again
}

bool CThreadPool::StartThread(TProcedure procedure, void* pArgument, const char* pszNameFormat, ...)
{
    char szName[256];
    va_list args;
    va_start(args, pszNameFormat);
    vsnprintf(szName, sizeof szName, pszNameFormat, args);
    va_end(args);

    std::lock_guard lock(m_listLock);
    if (m_bStopped)
        return false;
    ReapEnded();
    if (!m_idle.empty()) {
        TWorkerThread* pWorker = m_idle.front();
        m_idle.pop_front();
        pWorker->procedure = procedure;
        pWorker->pArgument = pArgument;
        pWorker->sName = szName;
        pWorker->wake.Set();
        return true;
    }
    auto pWorker = std::make_unique<TWorkerThread>();
    pWorker->procedure = procedure;
    pWorker->pArgument = pArgument;
    pWorker->sName = szName;
    pWorker->wake.Set();
    TWorkerThread* pRaw = pWorker.get();
    std::string sError;
    if (!pWorker->thread.Start(
            szName, [this, pRaw] { WorkerLoop(*pRaw); }, sError))
        return false;
    m_workers.push_back(std::move(pWorker));
    return true;
}

void CThreadPool::ReapEnded()
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if ((*it)->bEnded) {
            // It ended right after it marked itself under this lock.
            (*it)->thread.Join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

void CThreadPool::WorkerLoop(TWorkerThread& worker)
{
    for (;;) {
        const bool bWoken = worker.wake.Wait(m_uiIdleEndMs.load());
        TProcedure procedure;
        void* pArgument;
        {
            std::lock_guard lock(m_listLock);
            if (!bWoken && !worker.procedure && !worker.bStop) {
                // Still idle: a job handed over meanwhile set the wake event.
                m_idle.remove(&worker);
                worker.bEnded = true;
                return;
            }
            // A pending job runs before a stop request is obeyed.
            procedure = worker.procedure;
            pArgument = worker.pArgument;
            worker.procedure = nullptr;
            if (!procedure && worker.bStop)
                return;
            if (procedure)
                Platform::CThread::SetCurrentThreadName(worker.sName);
        }
        if (!procedure)
            continue;
        procedure(pArgument);
        // Pass through the framework lock before becoming idle, and release
        // it before taking the list lock.
        {
            Synchronization::CFrameworkLock pass;
        }
        std::lock_guard lock(m_listLock);
        if (worker.bStop)
            return;
        m_idle.push_back(&worker);
    }
}

void CThreadPool::StopAll()
{
    Synchronization::CFrameworkLock frameworkLock;
    std::list<std::unique_ptr<TWorkerThread>> workers;
    {
        std::lock_guard lock(m_listLock);
        if (!m_bRunning)
            return;
        m_bRunning = false;
        m_bStopped = true;
        for (auto& pWorker : m_workers) {
            pWorker->bStop = true;
            pWorker->wake.Set();
        }
        workers.swap(m_workers);
        m_idle.clear();
    }
    // Jobs still running may need the framework lock to finish.
    Synchronization::CFrameworkLockRelease released;
    for (auto& pWorker : workers)
        pWorker->thread.Join();
}

size_t CThreadPool::GetWorkerCount()
{
    std::lock_guard lock(m_listLock);
    size_t uiCount = 0;
    for (const auto& pWorker : m_workers) {
        if (!pWorker->bEnded)
            ++uiCount;
    }
    return uiCount;
}

size_t CThreadPool::GetIdleCount()
{
    std::lock_guard lock(m_listLock);
    return m_idle.size();
}

} // namespace Zeq::Ng
