#pragma once
// The public records and listener interfaces of the connection pools, their
// queries and their transactions. Every callback is made with the framework
// lock held, on the caller's thread or on a connection's worker.
#include <cstdint>
#include <string>

namespace Zeq::Ng::DbsV2::ConnectionPool {

namespace Private {
class CDatabaseConnection;
}
namespace Query::Private {
class CQueryInstance;
}
namespace Transaction::Private {
class CTransactionInstance;
}

// A pool or a transaction: what a query runs on.
class IDbsV2Reference
{
public:
    virtual bool IsTransaction() const = 0;
    // The connection a new request goes to; false (with a status message)
    // when there is none.
    virtual bool GetConnection(Private::CDatabaseConnection*& pConnection) = 0;

protected:
    virtual ~IDbsV2Reference() = default;
};

struct TConnectionPoolInfo
{
    IDbsV2Reference* pOwner = nullptr;
    std::string sDisplayName;
    int32_t iConnections = 0;
    int32_t iConnected = 0;
    int32_t iAvailable = 0;
    int32_t iBusy = 0;
    uint32_t uiPeakBusy = 0;
    int32_t iQueries = 0;
};

class IConnectionPoolState
{
public:
    virtual void OnPoolUp(IDbsV2Reference* pPool, uint32_t uiContext) = 0;
    virtual void OnPoolDown(IDbsV2Reference* pPool, uint32_t uiContext) = 0;

protected:
    ~IConnectionPoolState() = default;
};

class IConnectionPoolSignaling
{
public:
    virtual void OnPoolCreated(IDbsV2Reference* pPool, std::string sName) = 0;
    virtual void OnPoolDestroyed(IDbsV2Reference* pPool) = 0;

protected:
    ~IConnectionPoolSignaling() = default;
};

namespace Query {

// One input parameter as the caller gives it; normalised in place.
struct TParameterBinding
{
    int32_t iNumber = 0;
    int16_t iSqlType = 0;
    int16_t iCType = 99;
    const void* pData = nullptr;
    int32_t iLength = 0;
    uint32_t uiColumnSize = 0;
    int16_t iDecimalDigits = 0;
};

// One result column, bound row-wise into the caller's row structure.
struct TColumnBinding
{
    uint16_t uiColumn = 0;
    int16_t iCType = 0;
    int32_t iBufferLength = 0;
    uint32_t uiRowSize = 0;
    // In 4-byte units from the start of the row.
    uint32_t uiIndicatorIndex = 0;
    uint32_t uiValueOffset = 0;
    bool bHasIndicator = false;
};

class IQueryReader
{
public:
    virtual void OnError(Private::CQueryInstance* pQuery, uint32_t uiContext, std::string sErrorText,
        std::string sSqlState)
        = 0;
    // count rows of the row size, row-wise; the buffer serves the next block
    // too, so the reader copies what it keeps.
    virtual void OnRows(Private::CQueryInstance* pQuery, uint32_t uiContext, const uint8_t* pRows, uint32_t uiCount,
        bool bLast)
        = 0;

protected:
    ~IQueryReader() = default;
};

class INonQueryResult
{
public:
    virtual void OnError(Private::CQueryInstance* pQuery, uint32_t uiContext, std::string sErrorText,
        std::string sSqlState)
        = 0;
    virtual void OnDone(Private::CQueryInstance* pQuery, uint32_t uiContext, int32_t iRowCount) = 0;

protected:
    ~INonQueryResult() = default;
};

} // namespace Query

namespace Transaction {

class ITransactionResult
{
public:
    // committed: after a commit (false after a rollback); setting *pbKeep
    // keeps the transaction open for further work.
    virtual void OnDone(Private::CTransactionInstance* pTransaction, uint32_t uiContext, bool bCommitted,
        bool* pbKeep)
        = 0;
    virtual void OnError(Private::CTransactionInstance* pTransaction, uint32_t uiContext, std::string sErrorText,
        std::string sSqlState)
        = 0;

protected:
    ~ITransactionResult() = default;
};

} // namespace Transaction
} // namespace Zeq::Ng::DbsV2::ConnectionPool
