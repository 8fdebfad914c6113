#pragma once
// The framework's worker-thread resolver: DNS queries run one at a time on a
// worker thread of its own and each ends in one report to its listener,
// made with the lock object held (the framework lock). A query asks the
// system's DNS (libresolv) for address or text records, over UDP or TCP only,
// at the system's servers or a given one, or asks the service's web DNS at a
// given URL. The worker starts with the first query and ends after it has
// had nothing to do for kIdleEndMs, so a program that resolves at log-on
// keeps no idle thread for the rest of its run.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/RecursiveMutex.h"
#include "platform/Thread.h"

namespace Zeq::Ng::DnsOld {

using CStringList = std::vector<std::string>;

// Implemented by the users; called on the resolver's worker with the lock
// object held.
class IDnsQuery
{
public:
    // The text and code are valid during the call.
    virtual void OnDnsQueryFailed(uint32_t uiUser, const std::string& sErrorText, uint32_t uiErrorCode) = 0;
    // The lists are valid during the call.
    virtual void OnDnsQueryResult(
        uint32_t uiUser, const CStringList& addresses, const CStringList& names, const CStringList& texts)
        = 0;

protected:
    ~IDnsQuery() = default;
};

class CDnsQuery
{
public:
    // Record types.
    static constexpr uint32_t kTypeAddress = 0;
    static constexpr uint32_t kTypeText = 1;
    // Methods.
    static constexpr uint32_t kMethodSystem = 0;
    static constexpr uint32_t kMethodSystemTcp = 1;
    static constexpr uint32_t kMethodWeb = 2;

    struct TDnsQuery
    {
        std::string sName;
        // Empty: the system's servers; else a server's dotted address or
        // host name, or for the web method the web-DNS URL.
        std::string sServer;
        uint32_t uiType = kTypeAddress;
        uint32_t uiMethod = kMethodSystem;
        IDnsQuery* pListener = nullptr;
        uint32_t uiUser = 0;
        uint32_t uiExtraOptions = 0;
    };

    // The process-wide resolver; stopped when the process ends.
    static CDnsQuery& GetInstance();

    // uiIdleEndMs: how long an idle worker stays (tests shorten it).
    explicit CDnsQuery(uint32_t uiIdleEndMs = kIdleEndMs)
        : m_uiIdleEndMs(uiIdleEndMs)
    {
    }
    ~CDnsQuery();
    CDnsQuery(const CDnsQuery&) = delete;
    CDnsQuery& operator=(const CDnsQuery&) = delete;

    // How long the worker waits for the next query before it ends.
    static constexpr uint32_t kIdleEndMs = 5000;

    // Stores the lock; true at once when started. Without a lock it counts
    // as started, and queries are refused. Any thread.
    bool Start(Platform::CRecursiveMutex* pLock);
    // Runs every queued request, then ends the worker. Not with the lock
    // object held: a report in progress needs it.
    void Stop();

    // Queue one request, starting the worker when none runs; false when
    // not started or the worker cannot start (the error text says so). Any
    // thread.
    bool Query(const std::string& sName, uint32_t uiType, IDnsQuery* pListener, uint32_t uiUser);
    bool QueryWithOptions(const std::string& sName, uint32_t uiType, uint32_t uiExtraOptions,
        IDnsQuery* pListener, uint32_t uiUser);
    bool QueryAtServer(const std::string& sName, const std::string& sServer, uint32_t uiType,
        IDnsQuery* pListener, uint32_t uiUser);
    bool QueryWeb(const std::string& sName, const std::string& sWebUrl, uint32_t uiType, IDnsQuery* pListener,
        uint32_t uiUser);

    // Drops the listener's queued requests and the report of its running one.
    void Cancel(IDnsQuery* pListener);

    // One query on the calling thread: fills the lists that are given and
    // the error text and code. The socket engine's resolver runs its
    // queries through this too.
    static bool RunQuery(const TDnsQuery& query, CStringList* pAddresses, CStringList* pNames,
        CStringList* pTexts, std::string& sErrorText, uint32_t& uiErrorCode);

    const std::string& GetErrorText() const { return m_sErrorText; }
    uint32_t GetErrorCode() const { return m_uiErrorCode; }

private:
    bool Enqueue(const TDnsQuery& query);
    void WorkerThread();
    static bool RunWebQuery(const TDnsQuery& query, CStringList* pAddresses, CStringList* pNames,
        CStringList* pTexts, std::string& sErrorText, uint32_t& uiErrorCode);

    const uint32_t m_uiIdleEndMs;
    Platform::CRecursiveMutex* m_pLock = nullptr;
    bool m_bStarted = false;
    Platform::CThread m_worker;
    // Under the lock object.
    bool m_bStopRequested = false;
    bool m_bWorkerRunning = false;
    Platform::CEvent m_wake {Platform::EEventReset::Auto};
    IDnsQuery* m_pCurrentListener = nullptr;
    std::deque<TDnsQuery> m_queue;
    std::string m_sErrorText;
    uint32_t m_uiErrorCode = 0;
};

} // namespace Zeq::Ng::DnsOld
