/*
 * Carries a database transaction from request to outcome on one pooled connection. Begin creates
 * the instance and queues a begin request; Commit and Rollback store the callback and queue the
 * matching end request, so the calls return before the database has answered. ExecuteBegin and
 * ExecuteEnd do the database work outside the framework lock and take it only to record the
 * result. The shared state is m_bValid: once a failure or Invalidate clears it, GetConnection
 * refuses further queries and ExecuteEnd reports an error without touching the database.
 */
#include "framework/services/DbsV2Transaction.h"

#include "framework/core/FrameworkLock.h"
#include "framework/services/ConnectionPoolInstance.h"

namespace Zeq::Ng::DbsV2::ConnectionPool::Transaction {

using DbsV2::ConnectionPool::Private::CDatabaseConnection;
using Database::TOdbcReturn;
using Synchronization::CFrameworkLock;

namespace Private {

CTransactionInstance::CTransactionInstance(CDatabaseConnection& connection, uint32_t uiContext)
    : m_connection(connection)
    , m_uiContext(uiContext)
{
}

// On false pConnection is left untouched, and the refusal is also reported as a status message, so
// the query is not dropped silently.
bool CTransactionInstance::GetConnection(CDatabaseConnection*& pConnection)
{
    if (m_bValid) {
        pConnection = &m_connection;
        return true;
    }
    const DbsV2::ConnectionPool::Private::CConnectionPoolInstance& pool = m_connection.GetOwner();
    CStatusMessage message(1029, CStatusMessage::eUnattended);
    message.AddKeyString(1012, pool.GetName());
    // Only ExecuteBegin fills the saved state, so after a failed commit or an Invalidate the
    // message may go out without database details.
    if (!m_sSavedSqlState.empty()) {
        message.AddString(1014, m_sSavedSqlState);
        message.AddString(1460, pool.Masked(m_sSavedErrorText));
    }
    message.AddString(1043, "Could not get a connection for this query because the transaction is no longer valid.");
    pool.GetServices().status.SendStatusMessage(message);
    return false;
}

void CTransactionInstance::Invalidate()
{
    m_bValid = false;
    m_connection.SetTransaction(nullptr);
}

void CTransactionInstance::ExecuteBegin(int32_t iAttempt, bool& bRetry)
{
    bRetry = false;
    std::string sText;
    std::string sState;
    int32_t iNative = 0;
    // The driver call runs before the lock is taken; a slow database would otherwise hold up
    // everything that needs the framework lock.
    const TOdbcReturn iResult = m_connection.GetLink().SetAutoCommit(false, &sText, &sState, &iNative);
    CFrameworkLock lock;
    if (iResult == Database::kOdbcSuccess) {
        m_connection.SetTransaction(this);
        return;
    }
    bool bOk = true;
    bool bReconnect = false;
    ClassifyResult(m_connection.GetOwner().GetSettings(), iResult, sState, bOk, bReconnect, bRetry);
    if (!bOk || bReconnect) {
        m_connection.MarkBroken();
    }
    // A retry is granted on the first attempt only. The transaction stays valid and its item is
    // not released, because the same begin is expected to run again.
    if (bRetry && iAttempt == 1) {
        m_sSavedErrorText = sText;
        m_sSavedSqlState = sState;
        return;
    }
    bRetry = false;
    m_bValid = false;
    m_connection.ReleaseCurrentItem();
    m_connection.SetTransaction(nullptr);
    // A last failure without an SQL state keeps the details saved by the first attempt.
    if (!sState.empty()) {
        m_sSavedErrorText = sText;
        m_sSavedSqlState = sState;
    }
}

void CTransactionInstance::ExecuteEnd(bool bCommit)
{
    {
        // The inner block releases the lock before the commit or rollback below goes to the
        // database.
        CFrameworkLock lock;
        if (!m_bValid) {
            if (m_pCallback != nullptr) {
                m_pCallback->OnError(this, m_uiContext, "Transaction is no longer valid", std::string());
            }
            return;
        }
    }
    std::string sText;
    std::string sState;
    int32_t iNative = 0;
    Database::COdbcLink& link = m_connection.GetLink();
    const TOdbcReturn iResult
        = bCommit ? link.Commit(&sText, &sState, &iNative) : link.Rollback(&sText, &sState, &iNative);
    CFrameworkLock lock;
    if (iResult == Database::kOdbcSuccess) {
        // Reset before OnDone, which may set the flag through the pointer to keep the connection
        // bound to this transaction. The members are read again after the callback, so it must not
        // destroy the transaction.
        m_bKeep = false;
        m_connection.ReleaseCurrentItem();
        if (m_pCallback != nullptr) {
            m_pCallback->OnDone(this, m_uiContext, bCommit, &m_bKeep);
        }
        if (!m_bKeep) {
            m_connection.SetTransaction(nullptr);
        }
        return;
    }
    bool bOk = true;
    bool bReconnect = false;
    // Filled by ClassifyResult but not acted on: a failed commit or rollback is final and is not
    // repeated.
    bool bRetry = false;
    ClassifyResult(m_connection.GetOwner().GetSettings(), iResult, sState, bOk, bReconnect, bRetry);
    if (!bOk || bReconnect) {
        m_connection.MarkBroken();
    }
    // Cleared before the callback runs, so a callback that asks for the connection is already
    // refused.
    m_bValid = false;
    m_connection.ReleaseCurrentItem();
    m_connection.SetTransaction(nullptr);
    if (m_pCallback != nullptr) {
        m_pCallback->OnError(this, m_uiContext, m_connection.GetOwner().Masked(sText), sState);
    }
}

CTransactionImplementation& CTransactionImplementation::GetInstance()
{
    static CTransactionImplementation service;
    return service;
}

} // namespace Private

bool Transaction::Begin(IDbsV2Reference* pPool, uint32_t uiContext, Private::CTransactionInstance*& pTransaction)
{
    CDatabaseConnection* pConnection = nullptr;
    // The order of the tests matters: null is excluded before the calls, and a transaction handle
    // is refused before a connection is reserved, so transactions do not nest.
    if (pPool == nullptr || pPool->IsTransaction() || !pPool->GetConnection(pConnection)) {
        return false;
    }
    pTransaction = new Private::CTransactionInstance(*pConnection, uiContext);
    pConnection->Enqueue(DbsV2::ConnectionPool::Private::eRequestBegin, pTransaction);
    // True means that the begin is queued, not that it succeeded; a failure shows later in
    // GetConnection or in the callback of Commit or Rollback.
    return true;
}

void Transaction::Commit(Private::CTransactionInstance* pTransaction, ITransactionResult* pCallback)
{
    if (pTransaction == nullptr) {
        return;
    }
    // Set before the request is queued, since the worker may run ExecuteEnd at once and reads the
    // callback there.
    pTransaction->SetCallback(pCallback);
    pTransaction->GetDatabaseConnection().Enqueue(DbsV2::ConnectionPool::Private::eRequestCommit, pTransaction);
}

void Transaction::Rollback(Private::CTransactionInstance* pTransaction, ITransactionResult* pCallback)
{
    if (pTransaction == nullptr) {
        return;
    }
    // A null callback is allowed, as Abandon passes one: ExecuteEnd then ends the transaction
    // without reporting.
    pTransaction->SetCallback(pCallback);
    pTransaction->GetDatabaseConnection().Enqueue(DbsV2::ConnectionPool::Private::eRequestRollback, pTransaction);
}

} // namespace Zeq::Ng::DbsV2::ConnectionPool::Transaction
