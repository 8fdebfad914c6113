/*
 * Queues changes of the callto: handler and the autostart entry and carries them out on a worker
 * thread. Request starts the worker when none is running, Work takes the requests in order and
 * posts each result, and Run does one request without touching the object's state. One mutex
 * guards the queue, the flags and the last result.
 */
#include "ui/app/DesktopRegistration.h"

#include <string>

#include "framework/core/ZeqBase.h"

namespace Zeq::Ng {

CDesktopRegistration::CDesktopRegistration(Platform::CDesktopEntries entries)
    : m_entries(std::move(entries))
{
}

CDesktopRegistration::~CDesktopRegistration()
{
    {
        // The lock ends before the join because Work needs it to leave its loop. A request already
        // running still finishes and posts its answer.
        const std::lock_guard<std::mutex> lock(m_lock);
        m_bStopping = true;
        m_queue.clear();
    }
    m_thread.Join();
}

bool CDesktopRegistration::Request(const TRequest& request, Platform::HWND hWnd, Platform::UINT uiDoneMsg)
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_queue.push_back({request, hWnd, uiDoneMsg});
    if (m_bWorking)
        return true;
    m_bWorking = true;
    lock.unlock();
    // The last thread has left its loop (m_bWorking was clear): joining it
    // waits for no work.
    m_thread.Join();
    std::string sError;
    if (m_thread.Start("desktop-entries", [this] { Work(); }, sError))
        return true;
    CZeqBase::GetInstance().Log("Unable to start the desktop registration: %s", sError.c_str());
    lock.lock();
    m_queue.clear();
    m_bWorking = false;
    return false;
}

bool CDesktopRegistration::IsCalltoRegistered() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_bRegistered;
}

void CDesktopRegistration::Work()
{
    // The empty test and the clearing of m_bWorking happen under one hold of the lock, so a
    // Request either has its entry picked up here or finds the flag clear and starts a thread.
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_queue.empty() && !m_bStopping) {
        const TQueued queued = m_queue.front();
        m_queue.pop_front();
        lock.unlock();
        int iOtherAssociate = 0;
        bool bRegistered = false;
        Run(m_entries, queued.request, iOtherAssociate, bRegistered);
        lock.lock();
        // Stored before the post, so a window handling the message reads this result or a later
        // one.
        m_bRegistered = bRegistered;
        Platform::PostMessage(queued.hWnd, queued.uiDoneMsg, Platform::WPARAM(iOtherAssociate),
            Platform::LPARAM(bRegistered ? 1 : 0));
    }
    m_bWorking = false;
}

void CDesktopRegistration::Run(
    const Platform::CDesktopEntries& entries, const TRequest& request, int& iOtherAssociate, bool& bRegistered)
{
    const bool bWanted = request.bCalltoWanted;
    iOtherAssociate = bWanted ? 1 : 0;
    bRegistered = entries.IsCalltoProtocolRegistered();
    // Not wanted but registered: Follow removes the handler, giving 0 and false, or 1 and true if
    // that fails; RegisterWhenWanted changes nothing and gives 0 and true.
    const bool bChange = bWanted != bRegistered && (bWanted || request.eCallto == ECallto::Follow);
    // Another program's handler was chosen on purpose; ours never replaces it.
    if (bChange && bWanted && entries.IsCalltoProtocolTakenByOther()) {
        iOtherAssociate = 0;
        CZeqBase::GetInstance().Log("Another program handles callto: links; left as it is");
    } else if (bChange) {
        std::string sError;
        if (entries.SetCalltoProtocol(bWanted, sError)) {
            bRegistered = bWanted;
        } else {
            iOtherAssociate = bWanted ? 0 : 1;
            CZeqBase::GetInstance().Log("Unable to change the callto: handler: %s", sError.c_str());
        }
    }
    if (std::string sError; request.bApplyAutorun && !entries.SetAutorun(request.bAutorun, sError))
        CZeqBase::GetInstance().Log("Unable to change the autostart entry: %s", sError.c_str());
}

} // namespace Zeq::Ng
