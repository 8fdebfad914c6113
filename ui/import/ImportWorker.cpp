#include "ui/import/ImportWorker.h"

#include "framework/core/ZeqBase.h"
#include "platform/DetachedThread.h"

namespace Zeq::Ng {

bool CImportWorker::CRun::Deliver(const std::function<void()>& deliver)
{
    const std::lock_guard lock(m_mutex);
    if (m_stop.stop_requested())
        return false;
    deliver();
    return true;
}

CImportWorker::CImportWorker(std::string sThreadName, uint32_t uiStopWaitMs)
    : m_sThreadName(std::move(sThreadName))
    , m_uiStopWaitMs(uiStopWaitMs)
{
}

CImportWorker::~CImportWorker()
{
    Stop();
}

bool CImportWorker::Start(std::function<void(CRun&)> job, std::string& sError)
{
    Stop();
    auto pRun = std::make_shared<CRun>();
    // A detached thread: one that hangs must not hold up its owner's end.
    const bool bStarted = Platform::StartDetachedThread(
        m_sThreadName,
        [pRun, job = std::move(job)] {
            job(*pRun);
            pRun->m_done.Set();
        },
        sError);
    if (bStarted)
        m_pRun = std::move(pRun);
    return bStarted;
}

bool CImportWorker::Stop()
{
    if (!m_pRun)
        return true;
    const std::shared_ptr<CRun> pRun = std::move(m_pRun);
    // Stop callbacks run here, outside the run's lock; taking the lock after
    // waits out a delivery that saw no stop yet.
    pRun->m_stop.request_stop();
    {
        const std::lock_guard lock(pRun->m_mutex);
    }
    if (pRun->m_done.Wait(m_uiStopWaitMs))
        return true;
    CZeqBase::GetInstance().Log("%s: a read did not stop within %u ms; it is left to end on its own",
        m_sThreadName.c_str(), m_uiStopWaitMs);
    return false;
}

} // namespace Zeq::Ng
