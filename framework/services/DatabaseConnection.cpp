/*
 * Runs one pooled database connection on its own worker thread. Callers queue requests and set the
 * wake event; Work connects, takes requests one at a time, runs them and frees them together with
 * the object they carry, where that is theirs to free. ODBC calls on the link are made outside
 * CFrameworkLock, while queue, transaction and request pointers are read and changed by the worker
 * in short locked sections. ClassifyResult turns driver results into the ok, reconnect and retry
 * flags that steer this loop. An ending worker disconnects, tells the owning pool and deletes the
 * connection object.
 */
#include "framework/services/DatabaseConnection.h"

#include "framework/core/FrameworkLock.h"
#include "framework/services/ConnectionPoolInstance.h"
#include "framework/services/DbsV2Query.h"
#include "framework/services/DbsV2Transaction.h"

#include <algorithm>
#include <ctime>

namespace Zeq::Ng::DbsV2::ConnectionPool {

using Database::TOdbcReturn;
using Synchronization::CFrameworkLock;

namespace {

// A two-character entry matches a whole SQLSTATE class, and longer entries must match exactly:
// "08" matches "08S01" and "08001", while "40001" matches only itself. An empty state is safe to
// compare, since position 0 is valid even in an empty string.
bool Listed(const std::vector<std::string>& states, const std::string& sSqlState)
{
    return std::any_of(states.begin(), states.end(), [&sSqlState](const std::string& sEntry) {
        return sEntry.size() == 2 ? sSqlState.compare(0, 2, sEntry) == 0 : sSqlState == sEntry;
    });
}

} // namespace

// The reconnect list is checked before the retry list, so a state found in both causes a
// reconnect. On some paths bOk keeps the value it came in with, so callers must initialise the
// flags, as ConnectPhase does with false.
void ClassifyResult(const TPoolSettings& settings, TOdbcReturn iResult, const std::string& sSqlState, bool& bOk,
    bool& bReconnect, bool& bRetry)
{
    switch (iResult) {
    case Database::kOdbcSuccess:
    case Database::kOdbcSuccessWithInfo:
    case Database::kOdbcNeedData:
    case Database::kOdbcNoData:
        bOk = true;
        bReconnect = false;
        bRetry = false;
        return;
    case Database::kOdbcError:
        if (Listed(settings.reconnectStates, sSqlState)) {
            bOk = false;
            bReconnect = true;
            bRetry = true;
        } else if (Listed(settings.retryStates, sSqlState)) {
            // bOk is true here although the driver reported an error, so it must be read together
            // with bRetry and not taken alone as success.
            bOk = true;
            bReconnect = false;
            bRetry = true;
        } else {
            // An unlisted error leaves bOk as the caller set it: with false going in, ConnectPhase
            // treats the attempt as failed.
            bReconnect = false;
            bRetry = false;
        }
        return;
    default:
        return;
    }
}

namespace Private {

CDatabaseConnection::CDatabaseConnection(CConnectionPoolInstance& owner, bool bIdleClose)
    : m_owner(owner)
    , m_link(owner.GetServices().api)
    , m_bIdleClose(bIdleClose)
{
}

CDatabaseConnection::~CDatabaseConnection()
{
    // Only requests that never finished are still here. m_pCurrentRequest needs no handling of its
    // own, because at this point it can only be null or the same request as m_pRetryRequest.
    for (TDatabaseRequest* pRequest : m_queue) {
        Destroy(pRequest);
    }
    if (m_pRetryRequest != nullptr) {
        Destroy(m_pRetryRequest);
    }
}

bool CDatabaseConnection::Start()
{
    return m_owner.GetServices().threads.StartThread(&WorkerProcedure, this, "Database connection");
}

void CDatabaseConnection::Stop()
{
    // The flag is set before the event so that a worker woken by it sees the stop. A request
    // already running is finished first; those left in the queue are destroyed unexecuted by the
    // destructor.
    m_bStopping = true;
    m_wakeEvent.Set();
}

// Takes ownership of pObject according to the rules in Destroy. No lock is taken here, yet the
// worker uses the same queue under CFrameworkLock, so the caller has to hold it.
void CDatabaseConnection::Enqueue(EDatabaseRequest eType, void* pObject)
{
    // New work cancels a pending idle close; otherwise the timer could stop the connection with
    // this request still queued.
    if (m_idleTimer != 0) {
        m_owner.GetServices().timers.KillTimer(m_idleTimer);
        m_idleTimer = 0;
    }
    auto* pRequest = new TDatabaseRequest;
    pRequest->eType = eType;
    pRequest->pObject = pObject;
    pRequest->i64Created = static_cast<int64_t>(time(nullptr));
    m_queue.push_back(pRequest);
    m_wakeEvent.Set();
    if (eType == eRequestQuery) {
        m_owner.CountQuery();
    }
}

bool CDatabaseConnection::IsBusy() const
{
    // A broken connection counts as busy until the worker has picked up the flag, and a request
    // waiting for its retry keeps m_pCurrentRequest set, so it counts too.
    return m_pTransaction != nullptr || m_bBroken || m_pCurrentRequest != nullptr || !m_queue.empty();
}

void CDatabaseConnection::UpdateAvailability()
{
    // The owner gets both the new and the previous state and is called even if they are equal, so
    // it can tell a real change from a repeat.
    const bool bWasAvailable = m_bLastAvailable;
    m_bLastAvailable = IsAvailable();
    m_owner.OnConnectionStateChanged(this, m_bLastAvailable, bWasAvailable);
}

void CDatabaseConnection::SetConnected(bool bConnected)
{
    m_bConnected = bConnected;
    UpdateAvailability();
}

void CDatabaseConnection::SetTransaction(Transaction::Private::CTransactionInstance* pTransaction)
{
    m_pTransaction = pTransaction;
    if (pTransaction == nullptr) {
        // Auto-commit is switched back on by the worker, not here, so that the link is not used
        // from the calling thread. The event wakes a worker that would otherwise sleep until the
        // next request.
        m_bRestoreAutoCommit = true;
        m_wakeEvent.Set();
    }
}

// Lets the connection become available again while its request is still inside Run. The request
// itself is not freed here; Work does that once Run returns.
void CDatabaseConnection::ReleaseCurrentItem()
{
    m_pCurrentRequest = nullptr;
    UpdateAvailability();
}

// Only sets the flag and wakes the worker, which then drops m_bConnected and goes back through
// ConnectPhase. The owner's KeepAlive is left out when the call comes from a probe.
void CDatabaseConnection::MarkBroken(bool bProbe)
{
    m_bBroken = true;
    m_wakeEvent.Set();
    UpdateAvailability();
    if (!bProbe) {
        m_owner.KeepAlive();
    }
}

void CDatabaseConnection::OnTimer(TimersV2::TimerHandle, uintptr_t)
{
    // Zero means that no timer is pending, so the handle is cleared before stopping to keep the
    // worker's shutdown from killing a timer that has already fired.
    m_idleTimer = 0;
    Stop();
}

void CDatabaseConnection::WorkerProcedure(void* pArgument)
{
    static_cast<CDatabaseConnection*>(pArgument)->Work();
}

// Returns when connected, when stopping, or after one failed attempt if a retry request is
// waiting. Otherwise it keeps trying, with a pause between attempts.
void CDatabaseConnection::ConnectPhase()
{
    TDbsV2Services& services = m_owner.GetServices();
    while (!m_bConnected && !m_bStopping) {
        {
            CFrameworkLock lock;
            if (m_pTransaction != nullptr) {
                // A transaction cannot continue on a new database session, so a bound one is
                // invalidated before the old link is dropped.
                m_pTransaction->Invalidate();
            }
        }
        std::string sText;
        std::string sState;
        int32_t iNative = 0;
        m_link.Disconnect(nullptr, nullptr, nullptr);
        const TOdbcReturn iResult
            = m_link.Connect(m_owner.GetDataSource(), m_owner.GetUserName(), m_owner.GetPassword(), &sText, &sState,
                &iNative);
        bool bOk = false;
        bool bReconnect = false;
        bool bRetry = false;
        ClassifyResult(m_owner.GetSettings(), iResult, sState, bOk, bReconnect, bRetry);
        bool bRetryWaiting = false;
        {
            CFrameworkLock lock;
            CStatusMessage message(
                1002, iResult == Database::kOdbcSuccess ? CStatusMessage::eOk : CStatusMessage::eError);
            // The data source and the driver's text pass through Masked before they enter the
            // status message.
            message.AddKeyString(1012, m_owner.Masked(m_owner.GetDataSource()));
            message.AddString(1014, sState);
            message.AddString(1460, m_owner.Masked(sText));
            services.status.SendStatusMessage(message);
            SetConnected(bOk);
            bRetryWaiting = m_pRetryRequest != nullptr;
        }
        if (m_bConnected) {
            m_wakeEvent.Set();
        } else if (bRetryWaiting) {
            // The request runs on the unconnected connection and fails.
            m_wakeEvent.Set();
            return;
        } else {
            // Waits at most uiReconnectMs; Enqueue or Stop sets the same event and so cuts the
            // pause short.
            m_wakeEvent.Wait(services.uiReconnectMs);
        }
    }
}

void CDatabaseConnection::Work()
{
    TDbsV2Services& services = m_owner.GetServices();
    while (!m_bStopping) {
        ConnectPhase();
        bool bSkipWait = false;
        {
            CFrameworkLock lock;
            UpdateAvailability();
            // One wake-up may stand for several queued requests (the event
            // resets itself), so a non-empty queue never waits.
            bSkipWait = m_pRetryRequest != nullptr || !m_queue.empty() || m_bStopping || m_bRestoreAutoCommit;
        }
        if (!bSkipWait) {
            m_wakeEvent.Wait();
        }
        bool bRestore = false;
        {
            CFrameworkLock lock;
            UpdateAvailability();
            // Restoring waits until no transaction is bound, because turning auto-commit on in
            // ODBC commits whatever is open.
            bRestore = m_bRestoreAutoCommit && m_pTransaction == nullptr;
            if (bRestore) {
                m_bRestoreAutoCommit = false;
            }
        }
        if (bRestore && m_bConnected
            && m_link.SetAutoCommit(true, nullptr, nullptr, nullptr) != Database::kOdbcSuccess) {
            CFrameworkLock lock;
            // If auto-commit cannot be restored, later statements would run in the wrong mode, so
            // the link is marked broken and the block below forces a reconnect.
            m_bBroken = true;
        }
        {
            CFrameworkLock lock;
            if (m_bBroken) {
                m_bConnected = false;
                m_bBroken = false;
                continue;
            }
        }
        TDatabaseRequest* pRequest = nullptr;
        {
            CFrameworkLock lock;
            // Queued requests stay in the queue while there is no connection; only a retry request
            // may run without one. It also goes ahead of the queue, which keeps the original
            // order.
            if (m_bConnected || m_pRetryRequest != nullptr) {
                if (m_pRetryRequest != nullptr) {
                    pRequest = m_pRetryRequest;
                    m_pRetryRequest = nullptr;
                } else if (!m_queue.empty()) {
                    pRequest = m_queue.front();
                    m_queue.pop_front();
                }
                if (pRequest != nullptr) {
                    m_pCurrentRequest = pRequest;
                }
            }
        }
        if (pRequest != nullptr) {
            Run(*pRequest);
            CFrameworkLock lock;
            // The request goes back to the retry slot instead of being destroyed, and
            // m_pCurrentRequest stays set so that the connection remains busy until the repeat is
            // done.
            if (pRequest->bRetry) {
                m_pRetryRequest = pRequest;
                m_pCurrentRequest = pRequest;
                continue;
            }
            // ReleaseCurrentItem may have cleared the pointer during Run, so it is reset only if
            // it still refers to this request.
            if (m_pCurrentRequest == pRequest) {
                m_pCurrentRequest = nullptr;
            }
            Destroy(pRequest);
            UpdateAvailability();
        }
        CFrameworkLock lock;
        // The idle timer is started only when nothing is queued and no transaction is bound, and
        // only if none is pending, so repeated passes do not extend the idle period.
        if (m_queue.empty() && m_pTransaction == nullptr && m_bIdleClose) {
            if (m_bStopping) {
                break;
            }
            if (m_idleTimer == 0) {
                services.timers.SetTimer(services.uiIdleCloseMs, *this, 0, m_idleTimer);
            }
        }
    }
    bool bInTransaction = false;
    {
        CFrameworkLock lock;
        bInTransaction = m_pTransaction != nullptr;
    }
    if (bInTransaction && m_bConnected) {
        // A driver refuses to disconnect in the middle of a transaction.
        m_link.Rollback(nullptr, nullptr, nullptr);
    }
    m_link.Disconnect(nullptr, nullptr, nullptr);
    CFrameworkLock lock;
    // The timer calls back into this object, so it must be gone before the object is deleted.
    if (m_idleTimer != 0) {
        services.timers.KillTimer(m_idleTimer);
        m_idleTimer = 0;
    }
    // A transaction still bound can no longer be ended by its owner; one
    // with its end still queued goes with that request.
    const bool bEndQueued = std::any_of(m_queue.begin(), m_queue.end(), [this](const TDatabaseRequest* pRequest) {
        return pRequest->pObject == m_pTransaction
            && (pRequest->eType == eRequestCommit || pRequest->eType == eRequestRollback);
    });
    if (!bEndQueued) {
        delete m_pTransaction;
    }
    m_pTransaction = nullptr;
    m_owner.OnConnectionEnded(this);
    // The object must have been created with new, and nothing may touch its members after this
    // line. The destructor frees what is left in the queue while the lock is still held.
    delete this;
}

void CDatabaseConnection::Run(TDatabaseRequest& request)
{
    ++request.iAttempt;
    switch (request.eType) {
    case eRequestQuery:
        static_cast<Query::Private::CQueryInstance*>(request.pObject)->Execute(request.iAttempt, request.bRetry);
        break;
    case eRequestBegin:
        static_cast<Transaction::Private::CTransactionInstance*>(request.pObject)
            ->ExecuteBegin(request.iAttempt, request.bRetry);
        break;
    case eRequestCommit:
        static_cast<Transaction::Private::CTransactionInstance*>(request.pObject)->ExecuteCommit();
        // Commit and rollback are executed once and never repeated, so Work always goes on to
        // destroy the request.
        request.bRetry = false;
        break;
    case eRequestRollback:
        static_cast<Transaction::Private::CTransactionInstance*>(request.pObject)->ExecuteRollback();
        request.bRetry = false;
        break;
    }
}

// Frees the request and, depending on its type, the object it carries. A query is always deleted
// with its request, whether or not it ran.
void CDatabaseConnection::Destroy(TDatabaseRequest* pRequest)
{
    switch (pRequest->eType) {
    case eRequestQuery:
        delete static_cast<Query::Private::CQueryInstance*>(pRequest->pObject);
        break;
    case eRequestBegin:
        // The transaction outlives its begin request, as its commit or rollback is still to come.
        break;
    case eRequestCommit:
    case eRequestRollback: {
        auto* pTransaction = static_cast<Transaction::Private::CTransactionInstance*>(pRequest->pObject);
        // The transaction survives its end only if it is both valid and kept; a kept one that was
        // invalidated by a reconnect is deleted here.
        if (!pTransaction->IsValid() || !pTransaction->IsKept()) {
            delete pTransaction;
        }
        break;
    }
    }
    delete pRequest;
}

} // namespace Private
} // namespace Zeq::Ng::DbsV2::ConnectionPool
