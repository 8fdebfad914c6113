#pragma once
// Queries of the connection pools: a reader fetches its result set in blocks
// of rows into the caller's row structure and hands each block to its
// IQueryReader; a command reports the number of affected rows. Both take
// typed input parameters (copied at creation), run on a connection of a pool
// or of a transaction, run once more after a reconnect-class error (a
// command only when marked idempotent), can be cancelled, and report
// failures to the caller and as status 1029.
//
// Creation, Cancel and SetReportErrors run under the framework lock; Execute
// runs on the connection's worker, with the ODBC calls outside the lock.
#include "framework/services/DatabaseConnection.h"
#include "framework/services/DbsV2Interfaces.h"
#include "platform/Event.h"

#include <map>
#include <string>
#include <vector>

namespace Zeq::Ng::DbsV2::ConnectionPool::Query {

namespace Private {

struct TPrivParameterBinding
{
    int32_t iNumber = 0;
    int16_t iSqlType = 0;
    int16_t iCType = 0;
    Database::TOdbcLen iIndicator = 0;
    int16_t iDecimalDigits = 0;
    uint32_t uiColumnSize = 0;
    std::vector<uint8_t> buffer;
};

class CQueryInstance
{
public:
    CQueryInstance(ConnectionPool::Private::CDatabaseConnection& connection, std::string sSqlText,
        uint32_t uiContext, const std::vector<TParameterBinding>& parameters, bool bMayRunTwice);
    virtual ~CQueryInstance();
    CQueryInstance(const CQueryInstance&) = delete;
    CQueryInstance& operator=(const CQueryInstance&) = delete;

    // On the worker; iAttempt counts from 1.
    virtual void Execute(int32_t iAttempt, bool& bRetry) = 0;
    virtual void DetachCallback() = 0;

    void Cancel();
    void SetReportErrors(bool bEnabled) { m_bReportErrors = bEnabled; }
    bool IsCancelled() const { return m_bCancelled; }
    // A keep-alive probe of its pool.
    void MarkProbe() { m_bProbe = true; }

protected:
    using TOnError = void (*)(CQueryInstance& query, const std::string& sText, const std::string& sState);

    // Prepare, parameters, the extra step (columns and rowset for a reader),
    // execute and put-data; each after a success only.
    template <typename FExtra>
    Database::TOdbcReturn Run(FExtra extra);
    void CloseStatement();
    // The end of a failed run, under the framework lock.
    void Fail(int32_t iAttempt, Database::TOdbcReturn iResult, bool& bRetry);
    virtual void CallOnError(const std::string& sText, const std::string& sState) = 0;
    void ReportError(const std::string& sText, const std::string& sState);

    ConnectionPool::Private::CDatabaseConnection& m_connection;
    std::string m_sSqlText;
    uint32_t m_uiContext;
    bool m_bCancelled = false;
    bool m_bReportErrors = true;
    bool m_bMayRunTwice;
    bool m_bProbe = false;
    std::string m_sSavedErrorText;
    std::string m_sSavedSqlState;
    Database::TOdbcHandle m_statement = nullptr;
    Platform::CEvent m_cancelDone {Platform::EEventReset::Auto};
    std::vector<TPrivParameterBinding> m_parameters;
    std::map<void*, Database::TOdbcParameterBinding> m_parameterMap;
    // The last ODBC step's diagnostics.
    std::string m_sErrorText;
    std::string m_sSqlState;
    int32_t m_iNativeError = 0;

private:
    static void CancelProcedure(void* pArgument);
    Database::TOdbcReturn BindParameters();
};

class CReaderQuery final : public CQueryInstance
{
public:
    CReaderQuery(ConnectionPool::Private::CDatabaseConnection& connection, IQueryReader* pReader,
        uint32_t uiContext, std::string sSqlText, uint32_t uiRowsetSize,
        const std::vector<TParameterBinding>& parameters, const std::vector<TColumnBinding>& columns);

    void Execute(int32_t iAttempt, bool& bRetry) override;
    void DetachCallback() override { m_pReader = nullptr; }

private:
    void CallOnError(const std::string& sText, const std::string& sState) override;
    Database::TOdbcReturn BindColumns(uint8_t* pRows);

    IQueryReader* m_pReader;
    uint32_t m_uiRowsetSize;
    std::vector<TColumnBinding> m_columns;
};

class CNonQuery final : public CQueryInstance
{
public:
    CNonQuery(ConnectionPool::Private::CDatabaseConnection& connection, INonQueryResult* pCallback,
        uint32_t uiContext, std::string sSqlText, const std::vector<TParameterBinding>& parameters,
        bool bIdempotent);

    void Execute(int32_t iAttempt, bool& bRetry) override;
    void DetachCallback() override { m_pCallback = nullptr; }

private:
    void CallOnError(const std::string& sText, const std::string& sState) override;

    INonQueryResult* m_pCallback;
};

// Fills in the C type, column size and length that the SQL type implies;
// false for a record that cannot be bound (negative length, or a length
// without data).
bool NormaliseParameter(TParameterBinding& parameter);

class CQueryImplementation;

} // namespace Private

class Query
{
public:
    // handle: a pool or a transaction. reader may be null (rows are then
    // dropped); parameters and columns may be null. False when no connection
    // can take it or a parameter cannot be bound.
    virtual bool CreateReader(IDbsV2Reference* pHandle, IQueryReader* pReader, uint32_t uiContext,
        Private::CQueryInstance*& pQuery, std::string sSqlText, uint32_t uiRowsetSize,
        std::vector<TParameterBinding>* pParameters, const std::vector<TColumnBinding>* pColumns);
    // A command runs a second time after a reconnect-class error only when
    // bIdempotent says that running it twice does no harm.
    virtual bool CreateNonQuery(IDbsV2Reference* pHandle, INonQueryResult* pCallback, uint32_t uiContext,
        Private::CQueryInstance*& pQuery, std::string sSqlText, std::vector<TParameterBinding>* pParameters,
        bool bIdempotent = false);
    virtual void Cancel(Private::CQueryInstance* pQuery);
    virtual void SetReportErrors(Private::CQueryInstance* pQuery, bool bEnabled);

protected:
    ~Query() = default;
};

namespace Private {

class CQueryImplementation final : public Query
{
public:
    static CQueryImplementation& GetInstance();
};

} // namespace Private
} // namespace Zeq::Ng::DbsV2::ConnectionPool::Query
