/*
 * Moves messages from a group's memory queue to its remote queues, with at most one message in
 * hand at a time. OnRead, or OnTimer after a wait, leads to Dispatch, which starts a store thread;
 * that thread goes on sending until the queue is empty and only then begins a new read. So one of
 * a pending read, a retry timer or a store thread drives the group, and each path must end by
 * setting up the next one or by calling Finish.
 */
#include "framework/services/MQLoadbalanceGroup.h"

#include "framework/core/FrameworkLock.h"
#include "framework/core/LogTrace.h"

#include <algorithm>

namespace Zeq::Ng::Connections::MQ::_Private {

using Synchronization::CFrameworkLock;

CMQLoadbalanceGroup::CMQLoadbalanceGroup(
    TMQServices& services, std::string sConfigurationName, std::string sGroupName)
    : m_services(services)
    , m_sConfigurationName(std::move(sConfigurationName))
    , m_sGroupName(std::move(sGroupName))
{
    m_services.reporter.ReportMissingConfiguration(false, m_sConfigurationName);
    m_pQueue = std::make_unique<TQueue>(m_services.pool);
    m_pPendingRead = m_pQueue->BeginRead(*this, this);
}

CMQLoadbalanceGroup::~CMQLoadbalanceGroup()
{
    // A timer left running would call into the deleted group. The queue holds plain pointers, so
    // the waiting messages are deleted while it still exists.
    if (m_timer != 0) {
        m_services.timers.KillTimer(m_timer);
    }
    Flush();
    // Waits for the queue's worker unless this runs on it.
    m_pQueue.reset();
}

// The estimates run parallel to m_destinations, so a change of that vector must be followed by
// this call. All start at 0, which spreads the next selections evenly until the backlogs are read.
void CMQLoadbalanceGroup::ResetEstimates()
{
    m_estimates.assign(m_destinations.size(), 0);
    m_uiSelections = 0;
}

void CMQLoadbalanceGroup::AddDestination(const std::string& sQueue, const std::string& sAddress)
{
    if (!m_destinations.empty() && m_sGroupName.empty()) {
        return;
    }
    m_destinations.push_back(std::make_unique<CMQDestination>(
        m_services.runtime, m_services.reporter, m_sConfigurationName, sQueue, sAddress));
    ResetEstimates();
}

bool CMQLoadbalanceGroup::RemoveDestination(const std::string& sQueue, const std::string& sAddress)
{
    const auto it = std::find_if(m_destinations.begin(), m_destinations.end(),
        [&](const std::unique_ptr<CMQDestination>& pDestination) {
            return pDestination->GetRemoteQueue() == sQueue && pDestination->GetRemoteAddress() == sAddress;
        });
    if (it == m_destinations.end()) {
        return false;
    }
    if (it->get() == m_pCurrent) {
        // The store thread sends through it: it goes when the send is done.
        (*it)->MarkForRemoval();
        // Leaves a null pointer in the vector for the erase below; the object lives on until
        // ReleaseCurrent.
        m_pRemovedCurrent = std::move(*it);
    }
    m_destinations.erase(it);
    ResetEstimates();
    return true;
}

std::string CMQLoadbalanceGroup::GetDestinationKey() const
{
    if (!m_sGroupName.empty() || m_destinations.empty()) {
        return {};
    }
    return m_destinations[0]->GetRemoteQueue() + "@" + m_destinations[0]->GetRemoteAddress();
}

// Does not call Finish itself: the end comes from OnClosed, OnTimer or the store thread, so a
// caller that holds the lock can go on using its groups.
void CMQLoadbalanceGroup::Stop(IMQLoadbalanceGroup& owner)
{
    m_pOwner = &owner;
    m_bStopping = true;
    m_pQueue->Stop();
    if (m_destinations.empty()) {
        // Nothing can leave any more: what waits goes, and a waiting retry
        // ends at once so that the group finishes.
        Flush();
        if (m_timer != 0) {
            m_services.timers.ResetTimer(m_timer, 0);
        }
    }
}

void CMQLoadbalanceGroup::Flush()
{
    CMQMessage* pMessage = nullptr;
    while (m_pQueue->TryGet(pMessage) == 0) {
        delete pMessage;
    }
}

size_t CMQLoadbalanceGroup::PickDestination()
{
    if (m_destinations.size() == 1) {
        return 0;
    }
    // The selections counted 1 to 1000 use the estimates as they are; the next one reads the real
    // backlogs. Each pick adds 1 to its own estimate, so backlogs of 5 and 2 give the second queue
    // three picks until both stand at 5, and the tie then goes to the first.
    if (++m_uiSelections > kRefreshAfter) {
        m_uiSelections = 0;
        for (size_t i = 0; i < m_destinations.size(); ++i) {
            m_estimates[i] = m_destinations[i]->GetQueueLength();
        }
    }
    const size_t uiIndex
        = static_cast<size_t>(std::min_element(m_estimates.begin(), m_estimates.end()) - m_estimates.begin());
    // An unreadable backlog stays the largest instead of wrapping to 0.
    if (m_estimates[uiIndex] != CMQDestination::kNoLength) {
        ++m_estimates[uiIndex];
    }
    return uiIndex;
}

void CMQLoadbalanceGroup::SetRetryTimer()
{
    m_services.timers.SetTimer(kRetryMs, *this, 0, m_timer);
}

void CMQLoadbalanceGroup::Finish()
{
    // No owner is known before Stop. The owner deletes the group in this call, so callers must not
    // touch a member afterwards.
    if (m_pOwner != nullptr) {
        m_pOwner->OnGroupFinished(this);
    }
}

void CMQLoadbalanceGroup::WaitForDestination(CMQMessage* pMessage)
{
    m_services.reporter.ReportMissingConfiguration(true, m_sConfigurationName);
    if (m_bStopping) {
        delete pMessage;
        Flush();
        Finish();
        return;
    }
    m_pQueue->Put(pMessage);
    SetRetryTimer();
}

void CMQLoadbalanceGroup::Dispatch(CMQMessage* pMessage)
{
    if (m_destinations.empty()) {
        WaitForDestination(pMessage);
        return;
    }
    m_services.reporter.ReportMissingConfiguration(false, m_sConfigurationName);
    auto* pJob = new TStoreJob {this, pMessage};
    if (!m_services.pool.StartThread(&StoreThread, pJob, "%s", kStoreThreadName)) {
        delete pJob;
        m_pQueue->Put(pMessage);
        SetRetryTimer();
    }
}

void CMQLoadbalanceGroup::Continue()
{
    CMQMessage* pMessage = nullptr;
    // 0 is a message and 1 an empty queue that is still open; any other result ends the group, as
    // nothing more will come.
    switch (m_pQueue->TryGet(pMessage)) {
    case 0:
        Dispatch(pMessage);
        break;
    case 1:
        m_pPendingRead = m_pQueue->BeginRead(*this, this);
        break;
    default:
        Finish();
        break;
    }
}

void CMQLoadbalanceGroup::ReleaseCurrent()
{
    m_pCurrent = nullptr;
    m_pRemovedCurrent.reset();
}

void CMQLoadbalanceGroup::StoreThread(void* pArgument)
{
    const std::unique_ptr<TStoreJob> pJob(static_cast<TStoreJob*>(pArgument));
    CMQLoadbalanceGroup& group = *pJob->pGroup;
    CMQMessage* pMessage = pJob->pMessage;
    for (;;) {
        CMQDestination* pDestination = nullptr;
        {
            CFrameworkLock lock;
            if (group.m_destinations.empty()) {
                // The last remote queue went after the dispatch.
                group.WaitForDestination(pMessage);
                return;
            }
            pDestination = group.m_destinations[group.PickDestination()].get();
            // Marks the destination as in use, so that RemoveDestination keeps it alive while the
            // send runs without the lock.
            group.m_pCurrent = pDestination;
            // The reporter is silent on an unchanged state, so clearing the failure before each
            // attempt lets a failed retry be reported again.
            group.m_services.reporter.ReportSendFailure(false, group.m_sConfigurationName,
                pDestination->GetRemoteQueue(), pDestination->GetRemoteAddress());
        }
        std::string sErrorText;
        const bool bSent = pDestination->Send(*pMessage, sErrorText);
        CFrameworkLock lock;
        if (!bSent) {
            LogTrace::CLogTrace::GetInstance().Log("%s", sErrorText.c_str());
            group.m_pQueue->Put(pMessage);
            group.m_services.reporter.ReportSendFailure(true, group.m_sConfigurationName,
                pDestination->GetRemoteQueue(), pDestination->GetRemoteAddress());
            group.SetRetryTimer();
            // Comes after the report, which still reads the destination that this may delete.
            group.ReleaseCurrent();
            return;
        }
        ++group.m_uiSentCount;
        delete pMessage;
        group.ReleaseCurrent();
        const uint32_t uiNext = group.m_pQueue->TryGet(pMessage);
        if (uiNext == 1) {
            group.m_pPendingRead = group.m_pQueue->BeginRead(group, &group);
            return;
        }
        if (uiNext != 0) {
            // The owner may delete the group here.
            group.Finish();
            return;
        }
    }
}

void CMQLoadbalanceGroup::OnRead(MemQueue::_Private::TAsyncReaderBase*, void*, CMQMessage* pMessage)
{
    m_pPendingRead = nullptr;
    Dispatch(pMessage);
}

void CMQLoadbalanceGroup::OnClosed(MemQueue::_Private::TAsyncReaderBase*, void*)
{
    m_pPendingRead = nullptr;
    Finish();
}

void CMQLoadbalanceGroup::OnTimer(TimersV2::TimerHandle, uintptr_t)
{
    // Cleared first, because Finish may delete the group and the destructor kills the timer of a
    // nonzero handle.
    m_timer = 0;
    if (m_destinations.empty()) {
        if (m_bStopping) {
            Flush();
            Finish();
        } else {
            SetRetryTimer();
        }
        return;
    }
    Continue();
}

} // namespace Zeq::Ng::Connections::MQ::_Private
