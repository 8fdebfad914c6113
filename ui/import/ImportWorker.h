#pragma once
// The runs of one contacts reader, each on a thread of its own, one at a
// time. A new run and the owner's end stop the running one: it is asked to
// stop and waited for at most a bound. A run that does not end in time (a
// call of another program that hangs) is left to end on its own; it can no
// longer deliver, so nothing of it reaches the host after Stop returned.
// Start and Stop belong to the owner's thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "platform/Event.h"

namespace Zeq::Ng {

class CImportWorker
{
public:
    static constexpr uint32_t kStopWaitMs = 5000;

    // What a run's job sees of its run; it may outlive the worker.
    class CRun
    {
    public:
        std::stop_token GetStopToken() const { return m_stop.get_token(); }
        // Runs deliver unless a stop was asked; false when it was. A stop
        // waits for a delivery under way, so that the owner may touch its
        // own members in deliver.
        bool Deliver(const std::function<void()>& deliver);

    private:
        friend class CImportWorker;
        std::mutex m_mutex;
        std::stop_source m_stop;
        Platform::CEvent m_done {Platform::EEventReset::Manual};
    };

    explicit CImportWorker(std::string sThreadName, uint32_t uiStopWaitMs = kStopWaitMs);
    // Stops the running job.
    ~CImportWorker();
    CImportWorker(const CImportWorker&) = delete;
    CImportWorker& operator=(const CImportWorker&) = delete;

    // Stops the running job, then starts job on a new thread. The job must
    // keep what it uses alive itself, except inside CRun::Deliver. False,
    // with the reason, when the system gives no thread.
    bool Start(std::function<void(CRun&)> job, std::string& sError);
    // True when no job is left running: none ran, or it ended within the
    // bound.
    bool Stop();

private:
    const std::string m_sThreadName;
    const uint32_t m_uiStopWaitMs;
    std::shared_ptr<CRun> m_pRun;
};

} // namespace Zeq::Ng
