/*
 * Runs SQL queries on pooled ODBC connections. Creating a query normalises its parameters, asks
 * the pool or transaction for a connection, copies the inputs into a query object and puts it in
 * that connection's queue. The worker then calls Execute, which prepares, binds and executes
 * through Run, and passes rows, a row count or an error to the caller's callback under the
 * framework lock. A failed run ends in Fail, which decides between a second attempt and a report.
 * Cancel can arrive from another thread at any point, so the statement handle, the cancelled flag
 * and the callback pointer are shared under the lock, and an event keeps the statement alive until
 * the cancel call has finished.
 */
#include "framework/services/DbsV2Query.h"

#include "framework/core/FormatText.h"
#include "framework/core/FrameworkLock.h"
#include "framework/services/ConnectionPoolInstance.h"

#include <cstring>
#include <sql.h>
#include <sqlext.h>

namespace Zeq::Ng::DbsV2::ConnectionPool::Query {

using DbsV2::ConnectionPool::Private::CDatabaseConnection;
using Database::OdbcSucceeded;
using Database::TOdbcReturn;
using Synchronization::CFrameworkLock;

namespace Private {

namespace {

// Either type is enough, so a parameter with a binary C type takes the binary path in
// BindParameters whatever its SQL type is.
bool IsBinary(int16_t iSqlType, int16_t iCType)
{
    return iSqlType == SQL_BINARY || iCType == SQL_C_BINARY;
}

// Decides whether BindParameters passes the length indicator; without one, ODBC takes the size of
// a fixed-length value from its C type.
bool IsCharacter(int16_t iCType)
{
    return iCType == SQL_C_CHAR || iCType == SQL_C_WCHAR;
}

} // namespace

// Applies the first rule that matches the SQL type; a type without a rule keeps the caller's
// values. For example, SQL_INTEGER with length 0 and C type SQL_C_DEFAULT becomes column size 4,
// length 4 and SQL_C_LONG.
bool NormaliseParameter(TParameterBinding& parameter)
{
    struct TRule
    {
        int16_t iSqlType;
        uint32_t uiColumnSize; // 0: unchanged
        int32_t iLength; // 0: unchanged
        int16_t iCType; // SQL_C_DEFAULT: unchanged
    };
    // SQL_FLOAT is a double-precision type, so its value is a double.
    static constexpr TRule kRules[] = {
        {SQL_WVARCHAR, 0, 0, SQL_C_WCHAR},
        {SQL_WCHAR, 0, 0, SQL_C_WCHAR},
        {SQL_BIGINT, 8, 8, SQL_C_SBIGINT},
        {SQL_BINARY, 0, 0, SQL_C_BINARY},
        {SQL_DECIMAL, 12, 8, SQL_C_DOUBLE},
        {SQL_INTEGER, 4, 4, SQL_C_LONG},
        {SQL_SMALLINT, 2, 2, SQL_C_SHORT},
        {SQL_FLOAT, 0, 8, SQL_C_DOUBLE},
        {SQL_DOUBLE, 0, 0, SQL_C_DOUBLE},
        {SQL_VARCHAR, 0, 0, SQL_C_CHAR},
        {SQL_TYPE_DATE, 6, 6, SQL_C_DEFAULT},
        {SQL_TYPE_TIME, 6, 6, SQL_C_DEFAULT},
        {SQL_TYPE_TIMESTAMP, 16, 16, SQL_C_DEFAULT},
    };
    for (const TRule& rule : kRules) {
        if (rule.iSqlType != parameter.iSqlType) {
            continue;
        }
        if (rule.uiColumnSize != 0) {
            parameter.uiColumnSize = rule.uiColumnSize;
        }
        // A length in the table replaces the caller's, because the constructor copies exactly this
        // many bytes from pData.
        if (rule.iLength != 0) {
            parameter.iLength = rule.iLength;
        }
        // Unlike size and length, a C type that the caller chose is kept. The date and time rules
        // have none to offer, so SQL_C_DEFAULT stays for them.
        if (parameter.iCType == SQL_C_DEFAULT && rule.iCType != SQL_C_DEFAULT) {
            parameter.iCType = rule.iCType;
        }
        break;
    }
    // Checked after the rules, since they can change the length: an SQL_INTEGER without data now
    // has length 4 and is refused, while an SQL_VARCHAR of length 0 without data passes as an
    // empty value.
    return parameter.iLength >= 0 && (parameter.pData != nullptr || parameter.iLength == 0);
}

// Copies each value, because the worker runs the query after the creating call has returned and a
// second attempt binds the same values again. Lengths must already have passed NormaliseParameter:
// a negative one would turn into a huge size here.
CQueryInstance::CQueryInstance(CDatabaseConnection& connection, std::string sSqlText, uint32_t uiContext,
    const std::vector<TParameterBinding>& parameters, bool bMayRunTwice)
    : m_connection(connection)
    , m_sSqlText(std::move(sSqlText))
    , m_uiContext(uiContext)
    , m_bMayRunTwice(bMayRunTwice)
{
    m_parameters.reserve(parameters.size());
    for (const TParameterBinding& parameter : parameters) {
        TPrivParameterBinding& copy = m_parameters.emplace_back();
        copy.iNumber = parameter.iNumber;
        copy.iSqlType = parameter.iSqlType;
        copy.iCType = parameter.iCType;
        copy.iDecimalDigits = parameter.iDecimalDigits;
        copy.uiColumnSize = parameter.uiColumnSize;
        // One byte at least, so that an empty value has an address.
        copy.buffer.resize(std::max<size_t>(1, static_cast<size_t>(parameter.iLength)));
        if (parameter.iLength > 0) {
            std::memcpy(copy.buffer.data(), parameter.pData, static_cast<size_t>(parameter.iLength));
        }
        copy.iIndicator = parameter.iLength;
    }
    // Keyed by the buffer address that BindParameters gives the driver, since ODBC identifies a
    // parameter that wants its data during execution by that pointer. Run passes the map to
    // PutData.
    for (TPrivParameterBinding& copy : m_parameters) {
        m_parameterMap[copy.buffer.data()] = {copy.buffer.data(), copy.iIndicator};
    }
}

CQueryInstance::~CQueryInstance() = default;

// ODBC keeps the addresses given here and reads the values at execution, so m_parameters and its
// buffers must not be resized or moved while the statement is in use.
TOdbcReturn CQueryInstance::BindParameters()
{
    Database::COdbcLink& link = m_connection.GetLink();
    TOdbcReturn iResult = Database::kOdbcSuccess;
    for (TPrivParameterBinding& parameter : m_parameters) {
        const auto uiNumber = static_cast<uint16_t>(parameter.iNumber);
        if (IsBinary(parameter.iSqlType, parameter.iCType)) {
            iResult = link.BindParameter(m_statement, uiNumber, SQL_PARAM_INPUT, parameter.iCType, parameter.iSqlType,
                0, 0, parameter.buffer.data(), 0, &parameter.iIndicator, &m_sErrorText, &m_sSqlState, &m_iNativeError);
            continue;
        }
        // A character value is bound with its length: the copy has no terminating zero.
        iResult = link.BindParameter(m_statement, uiNumber, SQL_PARAM_INPUT, parameter.iCType, parameter.iSqlType,
            parameter.uiColumnSize, parameter.iDecimalDigits, parameter.buffer.data(), 0,
            IsCharacter(parameter.iCType) ? &parameter.iIndicator : nullptr, &m_sErrorText, &m_sSqlState,
            &m_iNativeError);
        if (!OdbcSucceeded(iResult)) {
            break;
        }
    }
    return iResult;
}

// Each step depends on the success of the one before, and the first other result is returned with
// its diagnostics left in the members. The statement stays open on return in every case; the
// caller has to call CloseStatement.
template <typename FExtra>
TOdbcReturn CQueryInstance::Run(FExtra extra)
{
    Database::COdbcLink& link = m_connection.GetLink();
    Database::TOdbcHandle statement = nullptr;
    TOdbcReturn iResult = link.Prepare(statement, m_sSqlText, &m_sErrorText, &m_sSqlState, &m_iNativeError);
    // Stored even when preparing failed, so that CloseStatement frees the handle. The lock is
    // needed because Cancel and its thread read m_statement.
    if (statement != nullptr) {
        CFrameworkLock lock;
        m_statement = statement;
    }
    if (OdbcSucceeded(iResult)) {
        iResult = BindParameters();
    }
    if (OdbcSucceeded(iResult)) {
        iResult = extra();
    }
    if (OdbcSucceeded(iResult)) {
        iResult = link.Execute(m_statement, &m_sErrorText, &m_sSqlState, &m_iNativeError);
    }
    // The driver asks for parameter data piece by piece; the loop ends with the final result of
    // the execution, which may also be an error or "no data".
    while (iResult == Database::kOdbcNeedData) {
        iResult = link.PutData(m_statement, m_parameterMap, &m_sErrorText, &m_sSqlState, &m_iNativeError);
    }
    return iResult;
}

// Frees the statement once; a further call finds a null handle and returns. It must be called
// without the framework lock, because it may wait for the cancel thread, which needs that lock to
// finish.
void CQueryInstance::CloseStatement()
{
    Database::TOdbcHandle statement = nullptr;
    bool bCancelled = false;
    {
        // Handle and flag are taken in one hold of the lock. Either Cancel came first, and
        // m_cancelDone is or will be set, or it comes later, finds no statement and starts no
        // thread.
        CFrameworkLock lock;
        statement = m_statement;
        m_statement = nullptr;
        bCancelled = m_bCancelled;
    }
    if (statement == nullptr) {
        return;
    }
    if (bCancelled) {
        // The cancel thread may still be using the statement.
        m_cancelDone.Wait();
    }
    {
        // The event is set with the lock held, so getting the lock here means that the cancelling
        // side has finished with the event and released the lock. Without this the query could be
        // destroyed while Set is still running.
        CFrameworkLock lock;
    }
    m_connection.GetLink().FreeStatement(statement, nullptr, nullptr, nullptr);
}

// Leaves bRetry true only for a first attempt that may be repeated; the caller then hears nothing
// yet. Otherwise the failure is final: the connection's current item is released first, then the
// callback and the status message follow.
void CQueryInstance::Fail(int32_t iAttempt, TOdbcReturn iResult, bool& bRetry)
{
    bool bOk = true;
    bool bReconnect = false;
    ClassifyResult(m_connection.GetOwner().GetSettings(), iResult, m_sSqlState, bOk, bReconnect, bRetry);
    if (!bOk || bReconnect) {
        m_connection.MarkBroken(m_bProbe);
    }
    // Comes after MarkBroken on purpose: a command that must not run twice still has its broken
    // connection replaced, and only the repetition is dropped.
    if (!m_bMayRunTwice) {
        bRetry = false;
    }
    // The first attempt's diagnostics are kept, because the second may fail without any of its
    // own.
    if (bRetry && iAttempt == 1) {
        m_sSavedErrorText = m_sErrorText;
        m_sSavedSqlState = m_sSqlState;
        if (m_bCancelled) {
            bRetry = false;
        }
        return;
    }
    bRetry = false;
    m_connection.ReleaseCurrentItem();
    // If attempt 1 failed with 08S01 and attempt 2 ends without an SQLSTATE, the caller gets the
    // text and state of attempt 1, which say more about the cause.
    const bool bUseSaved = m_sSqlState.empty() && !m_sSavedSqlState.empty();
    const std::string sText = bUseSaved ? m_sSavedErrorText : m_sErrorText;
    const std::string sState = bUseSaved ? m_sSavedSqlState : m_sSqlState;
    // A cancelled query ends silently, with neither callback nor status message, though the
    // connection has already been marked broken if the result called for it.
    if (m_bCancelled) {
        return;
    }
    CallOnError(sText, sState);
    ReportError(sText, sState);
}

// Turning reports off suppresses only the status message; the caller's OnError is called
// separately. The state is left out when empty, as for the column check in CReaderQuery::Execute.
void CQueryInstance::ReportError(const std::string& sText, const std::string& sState)
{
    if (!m_bReportErrors) {
        return;
    }
    const DbsV2::ConnectionPool::Private::CConnectionPoolInstance& pool = m_connection.GetOwner();
    CStatusMessage message(1029, CStatusMessage::eUnattended);
    message.AddKeyString(1012, pool.GetName());
    message.AddString(1429, pool.Masked(pool.GetDataSource()));
    if (!sState.empty()) {
        message.AddString(1014, sState);
    }
    message.AddString(1460, pool.Masked(sText));
    message.AddString(1133, m_sSqlText);
    pool.GetServices().status.SendStatusMessage(message);
}

// Callbacks are made under the lock that the caller holds here, so once the callback is detached
// none arrives after this returns. The ODBC cancel call goes to a thread of its own to keep it
// outside the lock.
void CQueryInstance::Cancel()
{
    // One query sets m_cancelDone once, to match the single wait in CloseStatement; a repeated
    // Cancel must not start a second thread.
    if (m_bCancelled) {
        return;
    }
    m_bCancelled = true;
    DetachCallback();
    if (m_statement == nullptr
        || !m_connection.GetOwner().GetServices().threads.StartThread(&CancelProcedure, this,
            "Cancel Query Connection[%p] Query[%p]", static_cast<void*>(&m_connection), static_cast<void*>(this))) {
        // With no thread to do it, the event is set here. A query cancelled before it was prepared
        // may still open a statement later, and CloseStatement would then wait forever.
        m_cancelDone.Set();
    }
}

// The handle is copied under the lock and used outside it. It stays valid because CloseStatement,
// having seen the cancelled flag, waits for the event before freeing. If the worker has already
// taken the handle, there is nothing left to cancel.
void CQueryInstance::CancelProcedure(void* pArgument)
{
    auto* pQuery = static_cast<CQueryInstance*>(pArgument);
    Database::TOdbcHandle statement = nullptr;
    {
        CFrameworkLock lock;
        statement = pQuery->m_statement;
    }
    if (statement != nullptr) {
        pQuery->m_connection.GetLink().CancelStatement(statement, nullptr, nullptr, nullptr);
    }
    CFrameworkLock lock;
    // The worker may free the query as soon as this is set.
    pQuery->m_cancelDone.Set();
}

// Passes true for bMayRunTwice, so for a reader the classification of the error alone decides
// whether a first failure may be repeated.
CReaderQuery::CReaderQuery(CDatabaseConnection& connection, IQueryReader* pReader, uint32_t uiContext,
    std::string sSqlText, uint32_t uiRowsetSize, const std::vector<TParameterBinding>& parameters,
    const std::vector<TColumnBinding>& columns)
    : CQueryInstance(connection, std::move(sSqlText), uiContext, parameters, true)
    , m_pReader(pReader)
    , m_uiRowsetSize(uiRowsetSize)
    , m_columns(columns)
{
}

void CReaderQuery::CallOnError(const std::string& sText, const std::string& sState)
{
    if (m_pReader != nullptr) {
        m_pReader->OnError(this, m_uiContext, sText, sState);
    }
}

// Binds the addresses of the first row; the row size set afterwards lets the driver step to the
// others. With a row size of 24 and a value offset of 8, the value of the third row lands at byte
// 56. An indicator index of 3 means byte 12 of the row.
TOdbcReturn CReaderQuery::BindColumns(uint8_t* pRows)
{
    TOdbcReturn iResult = Database::kOdbcSuccess;
    for (const TColumnBinding& column : m_columns) {
        iResult = m_connection.GetLink().BindColumn(m_statement, column.uiColumn, column.iCType,
            pRows + column.uiValueOffset, column.iBufferLength,
            column.bHasIndicator ? reinterpret_cast<Database::TOdbcLen*>(pRows + 4 * column.uiIndicatorIndex)
                                 : nullptr,
            &m_sErrorText, &m_sSqlState, &m_iNativeError);
        if (!OdbcSucceeded(iResult)) {
            break;
        }
    }
    return iResult;
}

// Fetches block by block into one buffer and hands over each block under the lock, while the fetch
// itself runs outside it.
void CReaderQuery::Execute(int32_t iAttempt, bool& bRetry)
{
    bRetry = false;
    uint32_t uiRowSize = 0;
    if (!m_columns.empty()) {
        uiRowSize = m_columns.front().uiRowSize;
        // One row size serves the whole rowset, so differing sizes are refused before any ODBC
        // call. The error has no SQLSTATE and is not retried.
        for (const TColumnBinding& column : m_columns) {
            if (column.uiRowSize != uiRowSize) {
                CFrameworkLock lock;
                m_connection.ReleaseCurrentItem();
                const std::string sText = "Not all columns are bound to the same structure. This is not allowed.";
                if (!m_bCancelled) {
                    CallOnError(sText, std::string());
                    ReportError(sText, std::string());
                }
                return;
            }
        }
    }
    std::vector<uint8_t> rows(static_cast<size_t>(uiRowSize) * m_uiRowsetSize);
    uint8_t* pRows = rows.empty() ? nullptr : rows.data();
    // The counter belongs to the connection; the driver writes to it on each fetch through the
    // pointer given to SetRowsetAttributes.
    Database::TOdbcULen& uiRowsFetched = m_connection.RowsFetched();
    uiRowsFetched = 0;
    Database::COdbcLink& link = m_connection.GetLink();
    TOdbcReturn iResult = Run([&] {
        const TOdbcReturn iBound = BindColumns(pRows);
        if (!OdbcSucceeded(iBound)) {
            return iBound;
        }
        return link.SetRowsetAttributes(
            m_statement, m_uiRowsetSize, uiRowSize, &uiRowsFetched, &m_sErrorText, &m_sSqlState, &m_iNativeError);
    });
    bool bFinal = false;
    while (OdbcSucceeded(iResult) && !bFinal) {
        {
            // Looks for a cancellation between blocks, which also catches one that came before
            // there was a statement to cancel.
            CFrameworkLock lock;
            if (m_bCancelled) {
                break;
            }
        }
        iResult = link.Fetch(m_statement, &m_sErrorText, &m_sSqlState, &m_iNativeError);
        // The driver need not touch the counter when there are no more rows.
        const uint32_t uiCount
            = iResult == Database::kOdbcNoData ? 0 : static_cast<uint32_t>(uiRowsFetched);
        // A block that is not full ends the result set. With a rowset of 100, 250 rows arrive as
        // 100, 100 and a last block of 50; 200 rows arrive as 100, 100 and a last block of 0, so
        // the reader must accept an empty last block.
        bFinal = iResult == Database::kOdbcNoData || uiCount < m_uiRowsetSize;
        // The statement is freed and the current item released before the reader sees the last
        // block. This has to happen ahead of taking the lock, as CloseStatement may wait for the
        // cancel thread.
        if (bFinal) {
            CloseStatement();
        }
        if (OdbcSucceeded(iResult) || iResult == Database::kOdbcNoData) {
            CFrameworkLock lock;
            if (bFinal) {
                m_connection.ReleaseCurrentItem();
            }
            if (m_pReader != nullptr) {
                m_pReader->OnRows(this, m_uiContext, pRows, uiCount, bFinal);
            }
        }
    }
    // Covers the ways out of the loop that left the statement open, namely an error or a
    // cancellation; after a last block it does nothing.
    CloseStatement();
    if (!OdbcSucceeded(iResult) && iResult != Database::kOdbcNoData) {
        CFrameworkLock lock;
        Fail(iAttempt, iResult, bRetry);
    }
}

CNonQuery::CNonQuery(CDatabaseConnection& connection, INonQueryResult* pCallback, uint32_t uiContext,
    std::string sSqlText, const std::vector<TParameterBinding>& parameters, bool bIdempotent)
    : CQueryInstance(connection, std::move(sSqlText), uiContext, parameters, bIdempotent)
    , m_pCallback(pCallback)
{
}

void CNonQuery::CallOnError(const std::string& sText, const std::string& sState)
{
    if (m_pCallback != nullptr) {
        m_pCallback->OnError(this, m_uiContext, sText, sState);
    }
}

// Has no extra step to give Run. The row count is read while the statement is still open, and a
// failure to read it counts as a failure of the command.
void CNonQuery::Execute(int32_t iAttempt, bool& bRetry)
{
    bRetry = false;
    TOdbcReturn iResult = Run([] { return Database::kOdbcSuccess; });
    Database::TOdbcLen iRows = 0;
    if (OdbcSucceeded(iResult)) {
        // ODBC reports an update or delete that touched no rows as "no data"; for the caller this
        // is a success with 0 rows.
        iResult = m_connection.GetLink().RowCount(m_statement, iRows, &m_sErrorText, &m_sSqlState, &m_iNativeError);
    } else if (iResult == Database::kOdbcNoData) {
        iRows = 0;
        iResult = Database::kOdbcSuccess;
    }
    // Must stay ahead of the lock: waiting for the cancel thread while holding it would block
    // both.
    CloseStatement();
    CFrameworkLock lock;
    if (!OdbcSucceeded(iResult)) {
        Fail(iAttempt, iResult, bRetry);
        return;
    }
    m_connection.ReleaseCurrentItem();
    if (m_pCallback != nullptr) {
        m_pCallback->OnDone(this, m_uiContext, static_cast<int32_t>(iRows));
    }
}

CQueryImplementation& CQueryImplementation::GetInstance()
{
    static CQueryImplementation service;
    return service;
}

} // namespace Private

namespace {

// Parameters are checked before a connection is requested, so a bad one does not occupy or add a
// connection. They are changed in the caller's vector, and those ahead of a refused one stay
// changed.
bool Prepare(IDbsV2Reference* pHandle, std::vector<TParameterBinding>* pParameters,
    DbsV2::ConnectionPool::Private::CDatabaseConnection*& pConnection)
{
    if (pHandle == nullptr) {
        return false;
    }
    if (pParameters != nullptr) {
        for (TParameterBinding& parameter : *pParameters) {
            if (!Private::NormaliseParameter(parameter)) {
                return false;
            }
        }
    }
    return pHandle->GetConnection(pConnection);
}

// Returns a reference, so the empty list is static and outlives the call.
const std::vector<TParameterBinding>& Parameters(const std::vector<TParameterBinding>* pParameters)
{
    static const std::vector<TParameterBinding> none;
    return pParameters != nullptr ? *pParameters : none;
}

} // namespace

// A rowset size of 0 is refused, as it would leave no room for a single row. On false pQuery is
// untouched; on success it is set before the request is queued, and the columns are copied into
// the query.
bool Query::CreateReader(IDbsV2Reference* pHandle, IQueryReader* pReader, uint32_t uiContext,
    Private::CQueryInstance*& pQuery, std::string sSqlText, uint32_t uiRowsetSize,
    std::vector<TParameterBinding>* pParameters, const std::vector<TColumnBinding>* pColumns)
{
    DbsV2::ConnectionPool::Private::CDatabaseConnection* pConnection = nullptr;
    if (uiRowsetSize == 0 || !Prepare(pHandle, pParameters, pConnection)) {
        return false;
    }
    static const std::vector<TColumnBinding> noColumns;
    pQuery = new Private::CReaderQuery(*pConnection, pReader, uiContext, std::move(sSqlText), uiRowsetSize,
        Parameters(pParameters), pColumns != nullptr ? *pColumns : noColumns);
    pConnection->Enqueue(DbsV2::ConnectionPool::Private::eRequestQuery, pQuery);
    return true;
}

// bIdempotent ends up as m_bMayRunTwice, which Fail consults before it allows a second attempt.
bool Query::CreateNonQuery(IDbsV2Reference* pHandle, INonQueryResult* pCallback, uint32_t uiContext,
    Private::CQueryInstance*& pQuery, std::string sSqlText, std::vector<TParameterBinding>* pParameters,
    bool bIdempotent)
{
    DbsV2::ConnectionPool::Private::CDatabaseConnection* pConnection = nullptr;
    if (!Prepare(pHandle, pParameters, pConnection)) {
        return false;
    }
    pQuery = new Private::CNonQuery(
        *pConnection, pCallback, uiContext, std::move(sSqlText), Parameters(pParameters), bIdempotent);
    pConnection->Enqueue(DbsV2::ConnectionPool::Private::eRequestQuery, pQuery);
    return true;
}

void Query::Cancel(Private::CQueryInstance* pQuery)
{
    if (pQuery != nullptr) {
        pQuery->Cancel();
    }
}

void Query::SetReportErrors(Private::CQueryInstance* pQuery, bool bEnabled)
{
    if (pQuery != nullptr) {
        pQuery->SetReportErrors(bEnabled);
    }
}

} // namespace Zeq::Ng::DbsV2::ConnectionPool::Query
