#pragma once
// Named worker threads, kept for reuse when their job ends; a worker that
// found no job for kIdleEndMs ends. The framework and the client start
// long-running threads (timer threads, connection threads) and short jobs
// here; the framework's exit stops them all at once.
// Jobs run without the framework lock; a worker passes through the lock once
// after each job before it becomes idle.
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Event.h"
#include "platform/Thread.h"

namespace Zeq::Ng {

class CThreadPool
{
public:
    using TProcedure = void (*)(void* pArgument);

    static constexpr uint32_t kIdleEndMs = 5000;

    static CThreadPool& GetInstance();

    CThreadPool();
    ~CThreadPool();
    CThreadPool(const CThreadPool&) = delete;
    CThreadPool& operator=(const CThreadPool&) = delete;

    // Marks the pool running, also after StopAll. Any thread.
    void Init();

    // Runs procedure(pArgument) on an idle worker, or on a new one named after
    // the job. False when the pool was stopped or no thread can be created;
    // the job then does not run. Any thread.
    bool StartThread(TProcedure procedure, void* pArgument, const char* pszNameFormat, ...)
        __attribute__((format(printf, 4, 5)));

    // Ends every worker: waits for running jobs with every hold of the
    // framework lock released, then refuses further jobs. Does nothing on a
    // pool that was never marked running. Not from a worker of this pool.
    void StopAll();

    // Workers started and not yet stopped or ended idle; idle workers among them.
    size_t GetWorkerCount();
    size_t GetIdleCount();
    // Tests shorten it; for workers that become idle from now on.
    void SetIdleEnd(uint32_t uiMs) { m_uiIdleEndMs = uiMs; }

private:
    struct TWorkerThread;

    void WorkerLoop(TWorkerThread& worker);
    // Joins and frees the workers that ended idle; under the list lock.
    void ReapEnded();

    std::list<std::unique_ptr<TWorkerThread>> m_workers;
    std::list<TWorkerThread*> m_idle;
    std::mutex m_listLock;
    bool m_bRunning = false;
    bool m_bStopped = false;
    std::atomic<uint32_t> m_uiIdleEndMs {kIdleEndMs};
};

} // namespace Zeq::Ng
