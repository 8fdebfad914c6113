#pragma once
// One ODBC connection of a connection pool with its own worker thread: the
// worker keeps the connection open (trying again after the reconnect interval
// while the data source cannot be reached), runs the queued requests one at a
// time, decides from each ODBC result whether the connection is broken and
// whether the request runs once more, reports every connect attempt as status
// 1002, and, for a connection the pool added on demand, stops after the idle
// interval without work. The worker destroys the connection after telling
// the pool.
//
// Other threads touch a connection only under the framework lock; the worker
// makes its ODBC calls without it.
#include "framework/core/ThreadPool.h"
#include "framework/core/TimersV2.h"
#include "framework/services/odbc/OdbcLink.h"
#include "framework/services/StatusMessageSender.h"
#include "platform/Event.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace Zeq::Ng::DbsV2::ConnectionPool {

namespace Query::Private {
class CQueryInstance;
}
namespace Transaction::Private {
class CTransactionInstance;
}

// What the pools run on; tests give their own ODBC calls, status sender,
// timers and intervals.
struct TDbsV2Services
{
    Database::IOdbcApi& api;
    IStatusMessageSender& status;
    TimersV2::Timers& timers;
    CThreadPool& threads;
    uint32_t uiReconnectMs = 5000;
    uint32_t uiIdleCloseMs = 30000;
    // How long the service's exit waits for the workers of released pools.
    uint32_t uiExitWaitMs = 10000;
};

// Settings of one pool that depend on the database behind it. The defaults
// are DB2's.
struct TPoolSettings
{
    std::string sKeepAliveStatement = "SELECT * FROM sysibm.sysdummy1 WITH UR";
    // SQLSTATEs after which the connection reconnects and the request runs
    // once more; an entry of two characters stands for its whole class.
    std::vector<std::string> reconnectStates = {"58", "40003", "08S01", "08001", "08007", "HY000", "HY010"};
    // SQLSTATEs after which the request simply runs once more.
    std::vector<std::string> retryStates = {"08506"};
};

// The reconnect rule; ok, reconnect and retry are in-out.
void ClassifyResult(const TPoolSettings& settings, Database::TOdbcReturn iResult, const std::string& sSqlState,
    bool& bOk, bool& bReconnect, bool& bRetry);

namespace Private {

class CConnectionPoolInstance;

enum EDatabaseRequest : int32_t {
    eRequestQuery = 0,
    eRequestBegin = 1,
    eRequestCommit = 2,
    eRequestRollback = 3,
};

struct TDatabaseRequest
{
    EDatabaseRequest eType = eRequestQuery;
    void* pObject = nullptr; // CQueryInstance or CTransactionInstance
    int32_t iAttempt = 0;
    bool bRetry = false;
    int64_t i64Created = 0;
};

class CDatabaseConnection final : public TimersV2::ITimers
{
public:
    CDatabaseConnection(CConnectionPoolInstance& owner, bool bIdleClose);
    CDatabaseConnection(const CDatabaseConnection&) = delete;
    CDatabaseConnection& operator=(const CDatabaseConnection&) = delete;

    // Starts the worker; false when the thread pool refuses (the connection
    // then never runs and the caller still owns it).
    bool Start();
    void Stop();
    void Enqueue(EDatabaseRequest eType, void* pObject);

    bool IsAvailable() const { return !m_bStopping && m_bConnected && !IsBusy(); }
    bool IsBusy() const;
    bool IsConnected() const { return m_bConnected; }
    bool IsStopping() const { return m_bStopping; }
    void UpdateAvailability();
    void SetConnected(bool bConnected);
    void SetTransaction(Transaction::Private::CTransactionInstance* pTransaction);
    void ReleaseCurrentItem();
    // bProbe: a keep-alive probe broke it, so the pool sends no further probes.
    void MarkBroken(bool bProbe = false);

    CConnectionPoolInstance& GetOwner() const { return m_owner; }
    Database::COdbcLink& GetLink() { return m_link; }
    Database::TOdbcULen& RowsFetched() { return m_uiRowsFetched; }
    size_t GetQueueLength() const { return m_queue.size(); }

    void OnTimer(TimersV2::TimerHandle handle, uintptr_t uiUserData) override;

    // Only for a connection whose worker never started; a running worker
    // destroys its connection itself. Discards the waiting requests.
    ~CDatabaseConnection();

private:
    static void WorkerProcedure(void* pArgument);
    void Work();
    void ConnectPhase();
    void Run(TDatabaseRequest& request);
    static void Destroy(TDatabaseRequest* pRequest);

    CConnectionPoolInstance& m_owner;
    Transaction::Private::CTransactionInstance* m_pTransaction = nullptr;
    Platform::CEvent m_wakeEvent {Platform::EEventReset::Auto};
    Database::COdbcLink m_link;
    bool m_bConnected = false;
    std::atomic<bool> m_bStopping {false};
    bool m_bRestoreAutoCommit = false;
    bool m_bBroken = false;
    bool m_bLastAvailable = false;
    bool m_bIdleClose = false;
    TimersV2::TimerHandle m_idleTimer = 0;
    TDatabaseRequest* m_pCurrentRequest = nullptr;
    TDatabaseRequest* m_pRetryRequest = nullptr;
    std::deque<TDatabaseRequest*> m_queue;
    Database::TOdbcULen m_uiRowsFetched = 0;
};

} // namespace Private
} // namespace Zeq::Ng::DbsV2::ConnectionPool
