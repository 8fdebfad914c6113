#pragma once
// The physical store that keeps the configuration tree in the registry of
// the current user, below "Software\Travik\ManagementServiceNG\NGConfiguration\"
// (configuration source 2). The registry key base + P holds the tree key
// "\" + P. The load copies that part of the registry into the tree on a pool
// thread; writes and deletions are queued and carried out in order by the
// writer thread, which retries a failing request every second and reports a
// lasting failure as a status message every fifth retry.
//
// Requests arrive under the framework lock; answers and changes of the tree
// are made under it. Retry ticks come from the second timer service's thread.
#include "framework/config/ConfigurationStore.h"
#include "framework/config/FrameworkRegistry.h"
#include "framework/config/PhysicalStore.h"
#include "framework/core/ThreadPool.h"
#include "framework/core/TimersV2.h"
#include "platform/Event.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace Zeq::Ng::Configuration {

class CPhysicalStoreReg : public CPhysicalStore, public TimersV2::ITimers
{
public:
    static constexpr const char* kBasePath = "Software\\Travik\\ManagementServiceNG\\NGConfiguration\\";
    static constexpr const char* kEncryptedMarker = "@@ENCRYPTED@@";
    static constexpr uint32_t kRetryIntervalMs = 1000;
    static constexpr int32_t kRetryStatus = 1098;
    static constexpr uint32_t kRetryTextField = 1043;

    CPhysicalStoreReg(
        CFrameworkRegistry& registry, TimersV2::Timers& timers, CThreadPool& pool, CConfigurationStore& tree);
    // Stops, waits for the store's threads and drops the requests still queued.
    ~CPhysicalStoreReg() override;
    CPhysicalStoreReg(const CPhysicalStoreReg&) = delete;
    CPhysicalStoreReg& operator=(const CPhysicalStoreReg&) = delete;

    // The first load starts the loader thread (ePending); any later one is not taken.
    uint32_t Load(IPhysicalStore* pResult, TResultContext* pContext) override;
    uint32_t Write(const std::string& sKey, const std::string& sValueName, const CConfigurationValue& value,
        IPhysicalStore* pResult, TResultContext* pContext, bool bLastOne) override;
    uint32_t Delete(const std::string& sKey, const std::string& sValueName, IPhysicalStore* pResult,
        TResultContext* pContext, bool bLastOne) override;

    // Starts the writer thread, which first removes the obsolete
    // HKEY_LOCAL_MACHINE\software\ng tree; true at once while it runs.
    bool StartWriter();
    // Kills the retry timer, forgets the load's result interface, ends the
    // writer and waits until the writer and the loader have ended; the
    // requests still queued stay. Not from the store's own threads.
    void Stop();

    // A retry tick; called with the framework lock held.
    void OnTimer(TimersV2::TimerHandle handle, uintptr_t uiUserData) override;

    bool IsRetrying() const { return m_eState == EWriterState::eRetrying; }
    uint32_t GetRetryCount() const { return m_uiRetryCount; }

private:
    enum class EWriterState { eIdle, eRetrying };
    enum class EProcessResult { eDone, eQueueEmpty, eFailed };

    struct TRegistryRequest
    {
        bool bDelete = false;
        std::string sKey;
        std::string sValueName;
        CConfigurationValue value;
        TResultContext* pContext = nullptr;
        IPhysicalStore* pResult = nullptr;
        bool bLastOne = false;
    };

    static void LoadThread(void* pStore);
    static void WriterThread(void* pStore);
    uint32_t Enqueue(TRegistryRequest request);
    bool LoadKey(const std::string& sPath);
    void HandleIdle();
    void HandleRetrying();
    EProcessResult ProcessRequest();
    bool ExecuteWrite(const TRegistryRequest& request);
    bool ExecuteDelete(const TRegistryRequest& request);
    void PruneEmptyKeys(std::string sPath);
    void ReportRetryStatus(bool bFailure);
    void ArmRetryTimer();
    void SetRunning(bool& bRunning, bool bNow);

    CFrameworkRegistry& m_registry;
    TimersV2::Timers& m_timers;
    CThreadPool& m_pool;
    CConfigurationStore& m_tree;

    std::atomic<EWriterState> m_eState {EWriterState::eIdle};
    std::mutex m_queueMutex;
    std::deque<TRegistryRequest> m_queue;
    Platform::CEvent m_wake {Platform::EEventReset::Auto};
    std::atomic<bool> m_bStop {false};
    // Changed by the thread that handles the retry state.
    uint32_t m_uiRetryCount = 0;
    TimersV2::TimerHandle m_retryTimer = 0;

    IPhysicalStore* m_pLoadResult = nullptr;
    bool m_bLoading = false;
    TResultContext* m_pLoadContext = nullptr;
    // Whether the writer and the loader run; Stop waits until neither does.
    std::mutex m_endMutex;
    std::condition_variable m_ended;
    bool m_bWriterRunning = false;
    bool m_bLoaderRunning = false;
};

} // namespace Zeq::Ng::Configuration
