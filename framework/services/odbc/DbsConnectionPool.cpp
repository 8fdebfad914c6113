/*
 * Forwards each query notification to the listener that the query itself carries, so the hub needs
 * no registration table and keeps no state. A query relay reads one listener pointer from the
 * query and passes the arguments on unchanged, on the caller's thread, or returns quietly when
 * that pointer is null. The object relay is the only one that takes a lock.
 */
#include "framework/services/odbc/DbsConnectionPool.h"

#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng::Database::Dbs {

using _Private::CDbsQuery;

CConnectionPool& CConnectionPool::GetInstance()
{
    // Built on first use; the language makes that step thread-safe.
    static CConnectionPool pool;
    return pool;
}

void CConnectionPool::OnObject(_Private::IDbsPoolHandler& handler, void* pObject, uint32_t uiValue)
{
    // Held until the handler returns, so the handler runs inside the lock.
    Synchronization::CFrameworkLock lock;
    handler.OnObjectValue(pObject, uiValue);
}

void CConnectionPool::OnFixed1(uint32_t uiValue, CDbsQuery* pQuery, uint32_t uiArgument)
{
    // Only the listener is tested for null: pQuery is dereferenced first and must be valid, here
    // and in the relays below.
    if (pQuery->pFixedReader != nullptr) {
        pQuery->pFixedReader->OnFixed1(uiValue, pQuery, uiArgument);
    }
}

void CConnectionPool::OnFixed2(uint32_t uiValue, CDbsQuery* pQuery)
{
    if (pQuery->pFixedReader != nullptr) {
        pQuery->pFixedReader->OnFixed2(uiValue, pQuery);
    }
}

void CConnectionPool::OnFixed3(uint32_t uiValue, CDbsQuery* pQuery, uint32_t uiFirst, uint32_t uiSecond)
{
    if (pQuery->pFixedReader != nullptr) {
        pQuery->pFixedReader->OnFixed3(uiValue, pQuery, uiFirst, uiSecond);
    }
}

void CConnectionPool::OnNonQuery1(uint32_t uiValue, CDbsQuery* pQuery, uint32_t uiArgument)
{
    if (pQuery->pNonQuery != nullptr) {
        pQuery->pNonQuery->OnNonQuery1(uiValue, pQuery, uiArgument);
    }
}

void CConnectionPool::OnNonQuery2(uint32_t uiValue, CDbsQuery* pQuery, uint32_t uiArgument)
{
    if (pQuery->pNonQuery != nullptr) {
        pQuery->pNonQuery->OnNonQuery2(uiValue, pQuery, uiArgument);
    }
}

void CConnectionPool::OnReader1(uint32_t uiValue, CDbsQuery* pQuery, uint32_t uiArgument)
{
    if (pQuery->pReader != nullptr) {
        pQuery->pReader->OnReader1(uiValue, pQuery, uiArgument);
    }
}

void CConnectionPool::OnReader2(uint32_t uiValue, CDbsQuery* pQuery)
{
    if (pQuery->pReader != nullptr) {
        pQuery->pReader->OnReader2(uiValue, pQuery);
    }
}

void CConnectionPool::OnReader3(uint32_t uiValue, CDbsQuery* pQuery, uint32_t uiFirst, uint32_t uiSecond)
{
    if (pQuery->pReader != nullptr) {
        pQuery->pReader->OnReader3(uiValue, pQuery, uiFirst, uiSecond);
    }
}

void CConnectionPool::OnReader4(uint32_t uiValue, CDbsQuery* pQuery)
{
    if (pQuery->pReader != nullptr) {
        pQuery->pReader->OnReader4(uiValue, pQuery);
    }
}

void CConnectionPool::OnClosed(uint32_t uiValue, CDbsQuery* pQuery)
{
    // Nothing reads pQuery after the listener returns, so the relay itself does not need the query
    // to outlive this call.
    if (pQuery->pClosed != nullptr) {
        pQuery->pClosed->OnClosed(uiValue, pQuery);
    }
}

} // namespace Zeq::Ng::Database::Dbs
