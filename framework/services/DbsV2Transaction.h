#pragma once
// Transactions of the connection pools: Begin reserves one connection of a
// pool and switches its auto-commit off; queries created on the transaction
// run on that connection in order; Commit or Rollback ends it and reports
// the outcome. A transaction is also a handle the query service accepts in
// place of a pool.
//
// Begin, Commit, Rollback, Abandon and GetConnection run under the framework
// lock; the Execute steps run on the connection's worker.
#include "framework/services/DatabaseConnection.h"
#include "framework/services/DbsV2Interfaces.h"

#include <string>

namespace Zeq::Ng::DbsV2::ConnectionPool::Transaction {

namespace Private {

class CTransactionInstance final : public IDbsV2Reference
{
public:
    CTransactionInstance(ConnectionPool::Private::CDatabaseConnection& connection, uint32_t uiContext);
    ~CTransactionInstance() override = default;
    CTransactionInstance(const CTransactionInstance&) = delete;
    CTransactionInstance& operator=(const CTransactionInstance&) = delete;

    bool IsTransaction() const override { return true; }
    bool GetConnection(ConnectionPool::Private::CDatabaseConnection*& pConnection) override;

    void Invalidate();
    void ExecuteBegin(int32_t iAttempt, bool& bRetry);
    void ExecuteCommit() { ExecuteEnd(true); }
    void ExecuteRollback() { ExecuteEnd(false); }

    void SetCallback(ITransactionResult* pCallback) { m_pCallback = pCallback; }
    ConnectionPool::Private::CDatabaseConnection& GetDatabaseConnection() const { return m_connection; }
    bool IsValid() const { return m_bValid; }
    bool IsKept() const { return m_bKeep; }

private:
    void ExecuteEnd(bool bCommit);

    ITransactionResult* m_pCallback = nullptr;
    ConnectionPool::Private::CDatabaseConnection& m_connection;
    uint32_t m_uiContext;
    bool m_bValid = true;
    bool m_bKeep = false;
    std::string m_sSavedErrorText;
    std::string m_sSavedSqlState;
};

} // namespace Private

class Transaction
{
public:
    // pool: a pool handle; false when it is a transaction or has no connection.
    virtual bool Begin(IDbsV2Reference* pPool, uint32_t uiContext, Private::CTransactionInstance*& pTransaction);
    virtual void Commit(Private::CTransactionInstance* pTransaction, ITransactionResult* pCallback);
    virtual void Rollback(Private::CTransactionInstance* pTransaction, ITransactionResult* pCallback);
    virtual void Abandon(Private::CTransactionInstance* pTransaction) { Rollback(pTransaction, nullptr); }

protected:
    ~Transaction() = default;
};

namespace Private {

class CTransactionImplementation final : public Transaction
{
public:
    static CTransactionImplementation& GetInstance();
};

} // namespace Private
} // namespace Zeq::Ng::DbsV2::ConnectionPool::Transaction
