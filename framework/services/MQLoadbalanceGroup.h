#pragma once
// The messages waiting for one logical Message Queuing destination, sent one
// at a time, in queue order, by a store thread to one of the group's remote
// queues. A group with a load-balance group name spreads its messages over
// any number of remote queues by their outgoing backlog; a group without one
// has exactly one remote queue. A failed send puts the message back at the
// tail and tries again after kRetryMs. A stopped group delivers what it holds
// (or discards it when it has no remote queue left) and then tells its owner
// OnGroupFinished, in which the owner deletes it.
//
// Every operation runs with the framework lock held; the memory queue's
// worker, the store thread (except while it sends) and the retry timer call
// in with it held.
#include "framework/core/ThreadPool.h"
#include "framework/core/TimersV2.h"
#include "framework/services/MQDestination.h"
#include "framework/services/MemQueue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zeq::Ng::Connections::MQ::_Private {

class CMQLoadbalanceGroup;

// What the groups, destinations and the sender use of the framework.
struct TMQServices
{
    IMQRuntime& runtime;
    CMQErrorReporter& reporter;
    TimersV2::Timers& timers;
    CThreadPool& pool;
};

class IMQLoadbalanceGroup
{
public:
    virtual void OnGroupFinished(CMQLoadbalanceGroup* pGroup) = 0;

protected:
    ~IMQLoadbalanceGroup() = default;
};

class CMQLoadbalanceGroup final : public MemQueue::IReader<CMQMessage*>, public TimersV2::ITimers
{
public:
    using TQueue = MemQueue::_Private::CMemQueueInstance<CMQMessage*>;

    static constexpr uint32_t kRetryMs = 3000;
    // Backlogs are read again at every selection after this many.
    static constexpr uint32_t kRefreshAfter = 1000;
    static constexpr const char* kStoreThreadName = "Store thread MQ";

    CMQLoadbalanceGroup(TMQServices& services, std::string sConfigurationName, std::string sGroupName);
    // Deletes the waiting messages too.
    ~CMQLoadbalanceGroup();
    CMQLoadbalanceGroup(const CMQLoadbalanceGroup&) = delete;
    CMQLoadbalanceGroup& operator=(const CMQLoadbalanceGroup&) = delete;

    void SetGroupName(const std::string& sGroupName) { m_sGroupName = sGroupName; }
    // Ignored by a group without a group name that has its remote queue.
    void AddDestination(const std::string& sQueue, const std::string& sAddress);
    bool RemoveDestination(const std::string& sQueue, const std::string& sAddress);
    size_t GetDestinationCount() const { return m_destinations.size(); }
    CMQDestination* GetDestination(size_t uiIndex) const { return m_destinations[uiIndex].get(); }
    size_t GetWaitingCount() const { return m_pQueue->GetCount(); }
    // "%s@%s" of queue and address of a group without a group name; empty otherwise.
    std::string GetDestinationKey() const;
    const std::string& GetGroupName() const { return m_sGroupName; }
    uint64_t GetSentCount() const { return m_uiSentCount; }
    // Where messages for this destination are put.
    TQueue& GetQueue() { return *m_pQueue; }

    void Stop(IMQLoadbalanceGroup& owner);
    // Deletes every waiting message.
    void Flush();

    // The index of the remote queue with the smallest backlog counted so far
    // (the lowest on a tie), counted up by one. At least one remote queue.
    size_t PickDestination();

    void OnRead(MemQueue::_Private::TAsyncReaderBase* pReader, void* pCookie, CMQMessage* pMessage) override;
    void OnClosed(MemQueue::_Private::TAsyncReaderBase* pReader, void* pCookie) override;
    void OnTimer(TimersV2::TimerHandle handle, uintptr_t uiUserData) override;

private:
    struct TStoreJob
    {
        CMQLoadbalanceGroup* pGroup;
        CMQMessage* pMessage;
    };

    static void StoreThread(void* pArgument);
    void Dispatch(CMQMessage* pMessage);
    // No remote queue for the message: wait and try again, or, when stopping,
    // drop what waits and finish.
    void WaitForDestination(CMQMessage* pMessage);
    void SetRetryTimer();
    void ResetEstimates();
    // After a message left or the timer: the next message, a new read or the end.
    void Continue();
    void Finish();
    // Deletes the current destination when it was removed meanwhile.
    void ReleaseCurrent();

    TMQServices& m_services;
    uint64_t m_uiSentCount = 0;
    std::vector<std::unique_ptr<CMQDestination>> m_destinations;
    std::vector<uint32_t> m_estimates;
    uint32_t m_uiSelections = 0;
    std::unique_ptr<TQueue> m_pQueue;
    MemQueue::_Private::TAsyncReaderBase* m_pPendingRead = nullptr;
    TimersV2::TimerHandle m_timer = 0;
    IMQLoadbalanceGroup* m_pOwner = nullptr;
    std::string m_sConfigurationName;
    std::string m_sGroupName;
    bool m_bStopping = false;
    CMQDestination* m_pCurrent = nullptr;
    // A removed destination the store thread still sends through.
    std::unique_ptr<CMQDestination> m_pRemovedCurrent;
};

} // namespace Zeq::Ng::Connections::MQ::_Private
