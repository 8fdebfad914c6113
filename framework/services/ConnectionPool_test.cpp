/*
 * Runs the pool service with its queries and transactions against real SQLite files, through an
 * ODBC layer that can inject faults, hold calls and count them. Timers are fired by hand and
 * status messages are recorded. The work is done by the thread pool's workers, which need the
 * framework lock to deliver results, so the tests start requests and read results under the lock
 * but leave it before they wait. The fixture gives each test a fresh database and ends by checking
 * that no pool is left alive. Two plain tests cover the result classification and the parameter
 * normalisation without a database.
 */
#include "framework/services/ConnectionPool.h"

#include "framework/core/FrameworkLock.h"
#include "framework/services/MQTesting.h"
#include "framework/services/odbc/OdbcTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sql.h>
#include <sqlext.h>
#include <sys/stat.h>
#include <thread>

namespace Zeq::Ng::DbsV2::ConnectionPool {
namespace {

using Connections::MQ::_Private::Testing::CManualTimers;
using Connections::MQ::_Private::Testing::CRecordingStatusSender;
using Database::Testing::CFaultOdbcApi;
using Database::Testing::WaitFor;
using Private::CConnectionPoolImplementation;
using Private::CConnectionPoolInstance;
using Query::Private::CQueryInstance;
using Synchronization::CFrameworkLock;
using Transaction::Private::CTransactionInstance;

// SQLite reports HY000 for every error, so it is no reason to reconnect there.
TPoolSettings SqliteSettings()
{
    TPoolSettings settings;
    // The default statement reads a DB2 catalog table that SQLite does not have, so each probe
    // would fail.
    settings.sKeepAliveStatement = "SELECT 1";
    // An entry may be a prefix: "58" also covers "58004", which a case further down relies on.
    settings.reconnectStates = {"58", "40003", "08S01", "08001", "08007", "HY010"};
    return settings;
}

// Writes down each signal with the number of available connections at that moment, for instance
// "up 3". The pool updates its counters before it calls the listener, so the number belongs to the
// signal.
class CPoolListener final : public IConnectionPoolState
{
public:
    void OnPoolUp(IDbsV2Reference* pPool, uint32_t) override
    {
        events.push_back("up " + std::to_string(static_cast<CConnectionPoolInstance*>(pPool)->GetInfo().iAvailable));
    }
    void OnPoolDown(IDbsV2Reference* pPool, uint32_t) override
    {
        events.push_back(
            "down " + std::to_string(static_cast<CConnectionPoolInstance*>(pPool)->GetInfo().iAvailable));
    }
    std::vector<std::string> events;
};

// Memory layout of one fetched row. Where TOdbcLen has 8 bytes, iPad fills the gap before it: the
// id lies at offset 0, the indicator at 8, and a row takes 16 bytes.
struct TRow
{
    int32_t iId;
    int32_t iPad;
    Database::TOdbcLen iIdIndicator;
};

// Collects what a query delivers. A block is noted as its row count, with " last" added for the
// final one, and bEnded turns true on the final block or on an error, so a test can wait for
// either outcome.
class CReader final : public Query::IQueryReader
{
public:
    void OnError(CQueryInstance* pQuery, uint32_t, std::string sText, std::string sState) override
    {
        // Turned off from within the callback, which is early enough to keep the status message of
        // this same error from being sent.
        if (bSilence) {
            Query::Private::CQueryImplementation::GetInstance().SetReportErrors(pQuery, false);
        }
        errors.push_back(sText + "|" + sState);
        bEnded = true;
    }
    void OnRows(CQueryInstance*, uint32_t, const uint8_t* pRows, uint32_t uiCount, bool bLast) override
    {
        blocks.push_back(std::to_string(uiCount) + (bLast ? " last" : ""));
        // The final block may hold no rows, so the row pointer is used only when it is set.
        for (uint32_t i = 0; i < uiCount && pRows != nullptr; ++i) {
            ids.push_back(reinterpret_cast<const TRow*>(pRows)[i].iId);
        }
        bEnded = bLast;
    }
    bool bSilence = false;
    bool bEnded = false;
    std::vector<std::string> blocks;
    std::vector<int32_t> ids;
    std::vector<std::string> errors;
};

// Results become one text each, "done 3" or "error text|state". The prefix "error " has six
// characters, which the reconnect test cuts off again.
class CCommand final : public Query::INonQueryResult
{
public:
    void OnError(CQueryInstance*, uint32_t, std::string sText, std::string sState) override
    {
        results.push_back("error " + sText + "|" + sState);
    }
    void OnDone(CQueryInstance*, uint32_t, int32_t iRowCount) override
    {
        results.push_back("done " + std::to_string(iRowCount));
    }
    std::vector<std::string> results;
};

class CTransactionResult final : public Transaction::ITransactionResult
{
public:
    // The answer written to pbKeep decides whether the transaction goes on after its commit or
    // rollback. With bKeep set, the same instance takes further statements.
    void OnDone(CTransactionInstance*, uint32_t, bool bCommitted, bool* pbKeep) override
    {
        results.push_back(bCommitted ? "committed" : "rolled back");
        *pbKeep = bKeep;
    }
    void OnError(CTransactionInstance*, uint32_t, std::string sText, std::string sState) override
    {
        results.push_back("error " + sText + "|" + sState);
    }
    bool bKeep = false;
    std::vector<std::string> results;
};

class DbsV2Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CThreadPool::GetInstance().Init();
        static int iDatabase = 0;
        // The counter gives each test its own file, pool1.db, pool2.db and so on, so no table or
        // lock is carried over.
        sDataSource = Database::Testing::SqliteDataSource("pool" + std::to_string(++iDatabase) + ".db");
    }
    void TearDown() override
    {
        // Exit comes before StopAll, because the pools' connections still need their workers to
        // finish. A count other than 0 means that a pool did not end within the wait.
        service.Exit();
        EXPECT_EQ(service.GetLivePoolCount(), 0u);
        CThreadPool::GetInstance().StopAll();
    }

    // Synchronous, beside the pools.
    void Exec(const std::string& sSql)
    {
        // Uses a link of its own instead of the fixture's api, so these calls do not appear in the
        // call counts that the tests check.
        Database::COdbcLink link;
        std::string sText;
        ASSERT_EQ(link.Connect(sDataSource, "", "", &sText, nullptr, nullptr), Database::kOdbcSuccess) << sText;
        Database::TOdbcHandle statement = nullptr;
        ASSERT_TRUE(Database::OdbcSucceeded(link.Prepare(statement, sSql, &sText, nullptr, nullptr))) << sText;
        ASSERT_TRUE(Database::OdbcSucceeded(link.Execute(statement, &sText, nullptr, nullptr))) << sText;
        link.FreeStatement(statement, nullptr, nullptr, nullptr);
    }
    void Seed(int iRows)
    {
        Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)");
        // The recursive query starts with the row 1 whatever the limit is, so an empty table needs
        // the insert left out. With three rows it yields the ids 1 to 3 and the names row1 to
        // row3.
        if (iRows > 0) {
            Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(iRows)
                + ") INSERT INTO t SELECT i, 'row' || i FROM n");
        }
    }
    // A size of 0 gives a pool without any connection. The cast is valid because the service hands
    // out its own pool objects as handles.
    CConnectionPoolInstance* Create(int32_t iSize, uint32_t uiMinAvailable = 1, const std::string& sName = "p")
    {
        CFrameworkLock lock;
        IDbsV2Reference* pPool = nullptr;
        EXPECT_TRUE(service.CreatePool(
            &listener, 7, pPool, sName, iSize, sDataSource, "", "", uiMinAvailable, SqliteSettings()));
        return static_cast<CConnectionPoolInstance*>(pPool);
    }
    CConnectionPoolInstance* CreateUp(int32_t iSize, uint32_t uiMinAvailable = 1)
    {
        CConnectionPoolInstance* pPool = Create(iSize, uiMinAvailable);
        // The first up signal comes when the whole list is available, so the test starts with all
        // configured connections ready.
        EXPECT_TRUE(WaitFor([pPool] { return pPool->IsUp(); }));
        return pPool;
    }
    // Binds the first result column to TRow::iId. The indicator's offset is passed in units of
    // four bytes, the value's offset in bytes. The new query is left in pQuery, where the cancel
    // test picks it up.
    bool Read(IDbsV2Reference* pHandle, CReader& reader, const std::string& sSql, uint32_t uiRowset = 100)
    {
        const std::vector<Query::TColumnBinding> columns = {
            {1, SQL_C_LONG, 4, sizeof(TRow), offsetof(TRow, iIdIndicator) / 4, offsetof(TRow, iId), true}};
        CFrameworkLock lock;
        return service.pQuery->CreateReader(pHandle, &reader, 0, pQuery, sSql, uiRowset, nullptr, &columns);
    }
    // The handle decides what is seen: a transaction counts its own uncommitted changes, the pool
    // counts from a connection outside it. The result is -1 when no row came.
    int32_t Count(IDbsV2Reference* pHandle)
    {
        CReader reader;
        EXPECT_TRUE(Read(pHandle, reader, "SELECT COUNT(*) FROM t"));
        EXPECT_TRUE(WaitFor([&reader] { return reader.bEnded; }));
        CFrameworkLock lock;
        return reader.ids.empty() ? -1 : reader.ids.front();
    }
    void Run(IDbsV2Reference* pHandle, CCommand& command, const std::string& sSql,
        std::vector<Query::TParameterBinding>* pParameters = nullptr, bool bIdempotent = false)
    {
        // A command object may be used several times, so the wait is for one result more than
        // before.
        const size_t uiBefore = command.results.size();
        {
            // The lock is held for the start alone. Keeping it through the wait would block the
            // worker that has to deliver the result.
            CFrameworkLock lock;
            ASSERT_TRUE(
                service.pQuery->CreateNonQuery(pHandle, &command, 0, pQuery, sSql, pParameters, bIdempotent));
        }
        ASSERT_TRUE(WaitFor([&] { return command.results.size() > uiBefore; }));
    }
    // Returns the recorded messages that start with the prefix, in the order they were sent.
    std::vector<std::string> Reports(const std::string& sPrefix)
    {
        std::vector<std::string> matching;
        CFrameworkLock lock;
        for (const std::string& sReport : status.reports) {
            if (sReport.compare(0, sPrefix.size(), sPrefix) == 0) {
                matching.push_back(sReport);
            }
        }
        return matching;
    }

    std::string sDataSource;
    // The service works on the api, timers and status by reference, so these are declared before
    // it and destroyed after it.
    CFaultOdbcApi api;
    CManualTimers timers;
    CRecordingStatusSender status;
    CConnectionPoolImplementation service {TDbsV2Services {api, status, timers, CThreadPool::GetInstance(), 20}};
    CPoolListener listener;
    CQueryInstance* pQuery = nullptr;
};

// The flags enter as ok true, reconnect true and retry false, so a row shows what the rule
// changes. Success clears reconnect. An error from the list clears ok and asks for reconnect and
// retry, 08506 asks for a retry alone, and results that are neither leave all three as they were.
TEST(DbsV2, ClassifyResultFollowsTheReconnectRule)
{
    struct TCase
    {
        Database::TOdbcReturn iResult;
        const char* pszState;
        bool bOk, bReconnect, bRetry; // expected, from ok and reconnect set and retry clear
    };
    const TCase cases[] = {
        {SQL_SUCCESS, "", true, false, false},
        {SQL_SUCCESS_WITH_INFO, "01000", true, false, false},
        {SQL_NEED_DATA, "", true, false, false},
        {SQL_NO_DATA, "", true, false, false},
        {SQL_ERROR, "58004", false, true, true},
        {SQL_ERROR, "40003", false, true, true},
        {SQL_ERROR, "08S01", false, true, true},
        {SQL_ERROR, "08001", false, true, true},
        {SQL_ERROR, "08007", false, true, true},
        {SQL_ERROR, "HY000", false, true, true},
        {SQL_ERROR, "HY010", false, true, true},
        {SQL_ERROR, "08506", true, false, true},
        {SQL_ERROR, "42S02", true, false, false},
        {SQL_ERROR, "", true, false, false},
        {SQL_INVALID_HANDLE, "08S01", true, true, false},
        {SQL_STILL_EXECUTING, "08S01", true, true, false},
    };
    for (const TCase& row : cases) {
        bool bOk = true;
        bool bReconnect = true;
        bool bRetry = false;
        ClassifyResult(TPoolSettings {}, row.iResult, row.pszState, bOk, bReconnect, bRetry);
        EXPECT_EQ(bOk, row.bOk) << row.iResult << " " << row.pszState;
        EXPECT_EQ(bReconnect, row.bReconnect) << row.iResult << " " << row.pszState;
        EXPECT_EQ(bRetry, row.bRetry) << row.iResult << " " << row.pszState;
    }
    // The pool's own list replaces DB2's.
    bool bOk = true;
    bool bReconnect = false;
    bool bRetry = false;
    // The same state asked for a reconnect in the table above. With a list that lacks HY000 it is
    // an ordinary statement error.
    ClassifyResult(SqliteSettings(), SQL_ERROR, "HY000", bOk, bReconnect, bRetry);
    EXPECT_TRUE(bOk);
    EXPECT_FALSE(bReconnect);
    EXPECT_FALSE(bRetry);
}

// SQL_C_DEFAULT is replaced by the C type that fits most SQL types, while an explicit type such as
// SQL_C_SHORT stays. Numeric types get a fixed length, for instance 8 for SQL_BIGINT, and text and
// binary keep the caller's length. Dates and timestamps keep SQL_C_DEFAULT and get the sizes 6 and
// 16.
TEST(DbsV2, ParametersAreNormalisedBySqlType)
{
    struct TCase
    {
        int16_t iSqlType;
        int16_t iCType;
        int32_t iLength;
        int16_t iExpectedCType;
        uint32_t uiExpectedColumnSize;
        int32_t iExpectedLength;
    };
    const TCase cases[] = {
        {SQL_WVARCHAR, SQL_C_DEFAULT, 6, SQL_C_WCHAR, 0, 6},
        {SQL_WCHAR, SQL_C_DEFAULT, 6, SQL_C_WCHAR, 0, 6},
        {SQL_BIGINT, SQL_C_DEFAULT, 0, SQL_C_SBIGINT, 8, 8},
        {SQL_BINARY, SQL_C_DEFAULT, 3, SQL_C_BINARY, 0, 3},
        {SQL_DECIMAL, SQL_C_DEFAULT, 0, SQL_C_DOUBLE, 12, 8},
        {SQL_INTEGER, SQL_C_DEFAULT, 0, SQL_C_LONG, 4, 4},
        {SQL_INTEGER, SQL_C_SHORT, 0, SQL_C_SHORT, 4, 4},
        {SQL_SMALLINT, SQL_C_DEFAULT, 0, SQL_C_SHORT, 2, 2},
        {SQL_FLOAT, SQL_C_DEFAULT, 0, SQL_C_DOUBLE, 0, 8},
        {SQL_DOUBLE, SQL_C_DEFAULT, 8, SQL_C_DOUBLE, 0, 8},
        {SQL_VARCHAR, SQL_C_DEFAULT, 5, SQL_C_CHAR, 0, 5},
        {SQL_TYPE_DATE, SQL_C_DEFAULT, 0, SQL_C_DEFAULT, 6, 6},
        {SQL_TYPE_TIME, SQL_C_TYPE_TIME, 0, SQL_C_TYPE_TIME, 6, 6},
        {SQL_TYPE_TIMESTAMP, SQL_C_DEFAULT, 0, SQL_C_DEFAULT, 16, 16},
        {SQL_CHAR, SQL_C_DEFAULT, 2, SQL_C_DEFAULT, 0, 2},
    };
    const char szData[16] = {};
    for (const TCase& row : cases) {
        Query::TParameterBinding parameter {1, row.iSqlType, row.iCType, szData, row.iLength, 0, 0};
        EXPECT_TRUE(Query::Private::NormaliseParameter(parameter)) << row.iSqlType;
        EXPECT_EQ(parameter.iCType, row.iExpectedCType) << row.iSqlType;
        EXPECT_EQ(parameter.uiColumnSize, row.uiExpectedColumnSize) << row.iSqlType;
        EXPECT_EQ(parameter.iLength, row.iExpectedLength) << row.iSqlType;
    }
    // A negative length is refused, and so is a missing buffer with a length above 0.
    Query::TParameterBinding negative {1, SQL_VARCHAR, SQL_C_DEFAULT, szData, -1, 0, 0};
    EXPECT_FALSE(Query::Private::NormaliseParameter(negative));
    Query::TParameterBinding missing {1, SQL_VARCHAR, SQL_C_DEFAULT, nullptr, 4, 0, 0};
    EXPECT_FALSE(Query::Private::NormaliseParameter(missing));
}

TEST_F(DbsV2Test, PoolSignalsUpWhenAllAreAvailableAndDownBelowTheMinimum)
{
    Seed(0);
    // Three connections with a minimum of 2: the first transaction leaves two available, which is
    // still enough, and the second leaves one, which is below the minimum.
    CConnectionPoolInstance* pPool = CreateUp(3, 2);
    CTransactionInstance* pFirst = nullptr;
    CTransactionInstance* pSecond = nullptr;
    {
        CFrameworkLock lock;
        EXPECT_EQ(listener.events, (std::vector<std::string> {"up 3"}));
        EXPECT_EQ(pPool->GetInfo().iConnections, 3);
        EXPECT_EQ(pPool->GetInfo().sDisplayName, "p (" + sDataSource + ")");
        ASSERT_TRUE(service.pTransaction->Begin(pPool, 0, pFirst));
        ASSERT_TRUE(service.pTransaction->Begin(pPool, 0, pSecond));
        EXPECT_NE(&pFirst->GetDatabaseConnection(), &pSecond->GetDatabaseConnection());
        EXPECT_EQ(pPool->GetInfo().iConnections, 3); // neither was the last of the list
    }
    ASSERT_TRUE(WaitFor([this] { return listener.events.size() == 2; }));
    {
        CFrameworkLock lock;
        EXPECT_EQ(listener.events.back(), "down 1");
        // Gives one connection back. Since the pool was up before, reaching the minimum is now
        // enough and it need not wait for all three.
        service.pTransaction->Commit(pFirst, nullptr);
    }
    ASSERT_TRUE(WaitFor([this] { return listener.events.size() == 3; }));
    CFrameworkLock lock;
    EXPECT_EQ(listener.events.back(), "up 2");
    EXPECT_EQ(pPool->GetInfo().uiPeakBusy, 2u);
    // The second transaction is still open; abandoning it gives its connection back before the
    // fixture ends the service.
    service.pTransaction->Abandon(pSecond);
}

TEST_F(DbsV2Test, HandingOutTheLastConnectionAddsOneThatClosesWhenIdle)
{
    Seed(0);
    CConnectionPoolInstance* pPool = CreateUp(1);
    CTransactionInstance* pTransaction = nullptr;
    {
        CFrameworkLock lock;
        ASSERT_TRUE(service.pTransaction->Begin(pPool, 0, pTransaction));
        // The only connection was also the last of the list, so handing it out added a second one
        // at once.
        EXPECT_EQ(pPool->GetInfo().iConnections, 2);
    }
    // The added connection waits for work with a timer of 30 seconds; the configured one starts
    // none. Firing it by hand stands for 30 idle seconds.
    ASSERT_TRUE(WaitFor([&] { return timers.Count() == 1; }));
    EXPECT_EQ(timers.OldestInterval(), 30000u);
    {
        CFrameworkLock lock;
        service.pTransaction->Abandon(pTransaction);
    }
    ASSERT_TRUE(timers.FireOldest());
    // The abandoned transaction's rollback hands its connection back on the worker.
    ASSERT_TRUE(WaitFor([pPool] {
        CFrameworkLock lock;
        return pPool->GetInfo().iConnections == 1 && pPool->GetInfo().iAvailable == 1;
    }));
    EXPECT_EQ(Count(pPool), 0); // the configured connection still serves
}

TEST_F(DbsV2Test, RequestsFailAtOnceWithoutConnectedConnections)
{
    {
        CFrameworkLock lock;
        IDbsV2Reference* pPool = nullptr;
        // Size 0 leaves the list empty, so GetConnection finds nothing connected and CreateReader
        // fails within the call, without a callback to the reader.
        ASSERT_TRUE(service.CreatePool(&listener, 0, pPool, "empty", 0, sDataSource, "", "", 1));
        CReader reader;
        EXPECT_FALSE(service.pQuery->CreateReader(pPool, &reader, 0, pQuery, "SELECT 1", 10, nullptr, nullptr));
        EXPECT_EQ(status.reports, (std::vector<std::string> {"Unattended 1002: 1012=empty 1043=Could not get a "
                                                             "connection because there are no connected "
                                                             "connections at this moment."}));
    }
    // A data source that refuses: one Error 1002 per attempt, never available.
    {
        CFrameworkLock lock;
        IDbsV2Reference* pPool = nullptr;
        // The driver does not exist, so the connection never comes up and keeps trying. The
        // password stands in the data source itself, where the messages have to mask it too.
        ASSERT_TRUE(service.CreatePool(&listener, 0, pPool, "down", 1, "DRIVER=Missing;PWD=s3cret", "", "", 1));
    }
    ASSERT_TRUE(WaitFor([this] { return Reports("Error 1002").size() >= 3; }));
    for (const std::string& sReport : Reports("Error 1002")) {
        EXPECT_EQ(sReport.find("s3cret"), std::string::npos) << sReport;
        EXPECT_NE(sReport.find("1012=DRIVER=Missing;PWD=*****"), std::string::npos) << sReport;
    }
    CFrameworkLock lock;
    // A pool that was never up sends no down signal either.
    EXPECT_TRUE(listener.events.empty());
}

TEST_F(DbsV2Test, ReaderDeliversRowsInBlocks)
{
    Seed(250);
    CConnectionPoolInstance* pPool = CreateUp(1);
    struct TCase
    {
        const char* pszSql;
        std::vector<std::string> blocks;
    };
    // 250 rows in blocks of 100 give 100, 100 and 50. With exactly 100 rows the first block is
    // full and cannot be known as the last, so an empty block follows to mark the end. No rows at
    // all give just that empty block.
    const TCase cases[] = {
        {"SELECT id FROM t ORDER BY id", {"100", "100", "50 last"}},
        {"SELECT id FROM t WHERE id <= 100", {"100", "0 last"}},
        {"SELECT id FROM t WHERE id < 0", {"0 last"}},
    };
    for (const TCase& row : cases) {
        CReader reader;
        ASSERT_TRUE(Read(pPool, reader, row.pszSql));
        ASSERT_TRUE(WaitFor([&reader] { return reader.bEnded; }));
        CFrameworkLock lock;
        EXPECT_EQ(reader.blocks, row.blocks) << row.pszSql;
        EXPECT_TRUE(reader.errors.empty());
        if (row.blocks.size() == 3) {
            ASSERT_EQ(reader.ids.size(), 250u);
            EXPECT_EQ(reader.ids.front(), 1);
            EXPECT_EQ(reader.ids.back(), 250);
        }
    }
}

TEST_F(DbsV2Test, CommandsTakeParametersAndReportRowCounts)
{
    Seed(3);
    CConnectionPoolInstance* pPool = CreateUp(1);
    CCommand command;
    // The text has no terminating zero: it is bound with its length.
    const char szName[] = {'n', 'e', 'w', 'X'};
    const int32_t iId = 2;
    // Three of the four characters are bound. If the length were ignored, the stored name would
    // also contain the X.
    std::vector<Query::TParameterBinding> parameters = {
        {1, SQL_VARCHAR, SQL_C_DEFAULT, szName, 3, 10, 0}, {2, SQL_INTEGER, SQL_C_DEFAULT, &iId, 0, 0, 0}};
    Run(pPool, command, "UPDATE t SET name = ? WHERE id = ?", &parameters);
    // The normalised types are written back into the caller's own vector.
    EXPECT_EQ(parameters[1].iCType, SQL_C_LONG);
    EXPECT_EQ(parameters[1].uiColumnSize, 4u);
    // A statement that touches no row is a success with count 0, not an error.
    Run(pPool, command, "UPDATE t SET name = 'x' WHERE id < 0");
    CCommand check;
    // Finds its row by the exact name, which proves that the first update stored the three
    // characters and nothing more.
    Run(pPool, check, "UPDATE t SET id = 9 WHERE name = 'new'");
    CFrameworkLock lock;
    EXPECT_EQ(command.results, (std::vector<std::string> {"done 1", "done 0"}));
    EXPECT_EQ(check.results, (std::vector<std::string> {"done 1"}));
    std::vector<Query::TParameterBinding> negative = {{1, SQL_VARCHAR, SQL_C_DEFAULT, szName, -3, 10, 0}};
    // An invalid parameter is refused in the call itself, before a connection does any work.
    EXPECT_FALSE(service.pQuery->CreateNonQuery(pPool, &command, 0, pQuery, "SELECT ?", &negative));
}

TEST_F(DbsV2Test, StatementErrorsReachTheCallerAndTheStatus)
{
    Seed(0);
    CConnectionPoolInstance* pPool = CreateUp(1);
    // The statement fails twice, once with the reader silencing the report. Both times the reader
    // itself gets the full error.
    for (const bool bSilence : {false, true}) {
        CReader reader;
        reader.bSilence = bSilence;
        ASSERT_TRUE(Read(pPool, reader, "SELEC 1"));
        ASSERT_TRUE(WaitFor([&reader] { return reader.bEnded; }));
        CFrameworkLock lock;
        EXPECT_EQ(reader.errors,
            (std::vector<std::string> {
                "[SQLite]near \"SELEC\": syntax error (1) -- SQLstate{HY000} NativeErrorCode{1}|HY000"}));
    }
    // Two failures but one message: the second was silenced by the reader.
    EXPECT_EQ(Reports("Unattended 1029"),
        (std::vector<std::string> {"Unattended 1029: 1012=p 1014=HY000 1133=SELEC 1 1429=" + sDataSource
            + " 1460=[SQLite]near \"SELEC\": syntax error (1) -- SQLstate{HY000} NativeErrorCode{1}"}));
    // Neither broken nor retried: one connect per connection.
    ASSERT_TRUE(WaitFor([pPool] { return pPool->GetInfo().iAvailable == pPool->GetInfo().iConnections; }));
    CFrameworkLock lock;
    EXPECT_EQ(api.Count("Connect"), pPool->GetInfo().iConnections);
    // Two statements and two prepares, so neither was run again. HY000 is not in the list of these
    // settings.
    EXPECT_EQ(api.Count("Prepare"), 2);
}

// Each row injects faults into Execute and states how often the statement runs, which error
// arrives and whether a connection is opened anew. Reads run a second time, commands do so only
// when marked idempotent, and no statement runs a third time. If the second run fails with a
// state, that error is reported; if it fails without one, the first error is.
TEST_F(DbsV2Test, ReconnectClassErrorsRunReadsOnceMore)
{
    Seed(5);
    CConnectionPoolInstance* pPool = CreateUp(1);
    using TFault = CFaultOdbcApi::TFault;
    struct TCase
    {
        std::vector<TFault> faults;
        bool bCommand;
        bool bIdempotent;
        int iRuns;
        const char* pszError; // empty: the rows arrive
        bool bReconnects;
    };
    const TCase cases[] = {
        {{{SQL_ERROR, "08S01", "lost"}}, false, false, 2, "", true},
        {{{SQL_ERROR, "08506", "moved"}}, false, false, 2, "", false},
        {{{SQL_ERROR, "08S01", "first"}, {SQL_ERROR, "40003", "second"}}, false, false, 2,
            "second -- SQLstate{40003} NativeErrorCode{0}|40003", true},
        {{{SQL_ERROR, "08S01", "first"}, {SQL_ERROR, "", ""}}, false, false, 2,
            "first -- SQLstate{08S01} NativeErrorCode{0}|08S01", true},
        {{{SQL_ERROR, "HY010", "sequence"}}, true, false, 1, "sequence -- SQLstate{HY010} NativeErrorCode{0}|HY010",
            true},
        {{{SQL_ERROR, "58004", "system"}}, true, true, 2, "", true},
    };
    for (const TCase& row : cases) {
        const char* pszSql = row.bCommand ? "UPDATE t SET name = 'y' WHERE id = 1" : "SELECT id FROM t";
        for (TFault fault : row.faults) {
            // Ties the fault to this statement, so a probe running on another connection cannot
            // use it up.
            fault.sSql = pszSql;
            api.Script("Execute", fault);
        }
        const int iExecutes = api.Count("Execute");
        const int iQueries = pPool->GetInfo().iQueries;
        // Connects beyond one per present connection, which are the reconnects of the earlier
        // rows. The row's own reconnects are measured against this number.
        const int iConnects = api.Count("Connect") - pPool->GetInfo().iConnections;
        std::string sError;
        if (row.bCommand) {
            CCommand command;
            Run(pPool, command, pszSql, nullptr, row.bIdempotent);
            CFrameworkLock lock;
            // Removes the prefix "error ", so commands and readers compare against the same
            // expected text.
            sError = command.results.front() == "done 1" ? "" : command.results.front().substr(6);
        } else {
            CReader reader;
            ASSERT_TRUE(Read(pPool, reader, pszSql));
            ASSERT_TRUE(WaitFor([&reader] { return reader.bEnded; }));
            CFrameworkLock lock;
            sError = reader.errors.empty() ? "" : reader.errors.front();
            EXPECT_EQ(reader.ids.size(), sError.empty() ? 5u : 0u);
        }
        EXPECT_EQ(sError, row.pszError) << row.faults.front().sState;
        // Waits until broken connections are back and the probes are done; counting earlier could
        // miss some of their calls.
        ASSERT_TRUE(WaitFor([pPool] { return pPool->GetInfo().iAvailable == pPool->GetInfo().iConnections; }));
        // Each probe of the other connections ran one statement too.
        const int iProbes = pPool->GetInfo().iQueries - iQueries - 1;
        EXPECT_EQ(api.Count("Execute") - iExecutes - iProbes, row.iRuns) << row.faults.front().sState;
        // Connects beyond one per connection are reconnects.
        EXPECT_EQ(api.Count("Connect") - pPool->GetInfo().iConnections > iConnects, row.bReconnects)
            << row.faults.front().sState;
    }
}

TEST_F(DbsV2Test, BrokenConnectionProbesTheOthers)
{
    Seed(1);
    CConnectionPoolInstance* pPool = CreateUp(2);
    // Names no statement, so it hits the first Execute, which is the reader's.
    api.Script("Execute", {SQL_ERROR, "08S01", "lost"});
    CReader reader;
    ASSERT_TRUE(Read(pPool, reader, "SELECT id FROM t"));
    ASSERT_TRUE(WaitFor([&reader] { return reader.bEnded; }));
    // The reader on the first connection and one probe on the second.
    ASSERT_TRUE(WaitFor([pPool] { return pPool->GetInfo().iQueries >= 2 && pPool->GetInfo().iBusy == 0; }));
    CFrameworkLock lock;
    // The reader took the first of two connections, so the pool did not grow and exactly one other
    // connection was there to probe.
    EXPECT_EQ(pPool->GetInfo().iQueries, 2);
    // The second run on the reconnected link succeeded, so the lost connection shows neither at
    // the reader nor in the status.
    EXPECT_TRUE(reader.errors.empty());
    EXPECT_TRUE(Reports("Unattended 1029").empty());
}

TEST_F(DbsV2Test, RollbackRestoresRowsAndKeepContinuesTheTransaction)
{
    Seed(250);
    CConnectionPoolInstance* pPool = CreateUp(2);
    CTransactionResult result;
    CCommand command;
    CTransactionInstance* pTransaction = nullptr;
    {
        CFrameworkLock lock;
        ASSERT_TRUE(service.pTransaction->Begin(pPool, 0, pTransaction));
    }
    Run(pTransaction, command, "DELETE FROM t");
    // Counted inside the transaction, where the delete is visible before any commit.
    EXPECT_EQ(Count(pTransaction), 0);
    {
        CFrameworkLock lock;
        service.pTransaction->Rollback(pTransaction, &result);
    }
    ASSERT_TRUE(WaitFor([&result] { return result.results.size() == 1; }));
    EXPECT_EQ(Count(pPool), 250);

    // From here the commit answers with keep, so the same transaction instance can be used again
    // afterwards.
    result.bKeep = true;
    {
        CFrameworkLock lock;
        ASSERT_TRUE(service.pTransaction->Begin(pPool, 0, pTransaction));
    }
    Run(pTransaction, command, "DELETE FROM t WHERE id <= 10");
    {
        CFrameworkLock lock;
        service.pTransaction->Commit(pTransaction, &result);
    }
    ASSERT_TRUE(WaitFor([&result] { return result.results.size() == 2; }));
    // Cleared before the rollback, which therefore ends the transaction for good.
    result.bKeep = false;
    Run(pTransaction, command, "DELETE FROM t WHERE id <= 20");
    {
        CFrameworkLock lock;
        service.pTransaction->Rollback(pTransaction, &result);
    }
    ASSERT_TRUE(WaitFor([&result] { return result.results.size() == 3; }));
    // The commit removed the ids 1 to 10 for good. The second delete then found 11 to 20, and the
    // rollback restored those, which leaves 240 of 250.
    EXPECT_EQ(Count(pPool), 240);
    CFrameworkLock lock;
    EXPECT_EQ(result.results, (std::vector<std::string> {"rolled back", "committed", "rolled back"}));
    EXPECT_EQ(command.results, (std::vector<std::string> {"done 250", "done 10", "done 10"}));
}

TEST_F(DbsV2Test, ReleasingAPoolRollsAnOpenTransactionBack)
{
    Seed(3);
    CConnectionPoolInstance* pPool = CreateUp(1);
    CCommand command;
    CTransactionInstance* pTransaction = nullptr;
    {
        CFrameworkLock lock;
        ASSERT_TRUE(service.pTransaction->Begin(pPool, 0, pTransaction));
    }
    Run(pTransaction, command, "DELETE FROM t");
    // The transaction is neither committed nor rolled back here, so ending the service has to undo
    // its delete. Exit takes the framework lock itself and waits for the workers.
    service.Exit();
    EXPECT_EQ(service.GetLivePoolCount(), 0u);
    // The connection was let go: the rows are back and the file is not locked.
    CConnectionPoolInstance* pAfter = Create(1, 1, "after");
    // SQLite locks the whole file for a writer, so a transaction left open by the old connection
    // would get in the way of the new pool.
    ASSERT_TRUE(WaitFor([pAfter] { return pAfter->IsUp(); }));
    EXPECT_EQ(Count(pAfter), 3);
}

TEST_F(DbsV2Test, TransactionEndsAsNoLongerValidAfterItsConnectionReconnected)
{
    Seed(1);
    CConnectionPoolInstance* pPool = CreateUp(1);
    CTransactionResult result;
    CCommand command;
    CTransactionInstance* pTransaction = nullptr;
    {
        CFrameworkLock lock;
        ASSERT_TRUE(service.pTransaction->Begin(pPool, 0, pTransaction));
    }
    // Breaks the connection in the middle of the transaction. Its earlier state is lost with the
    // old link, so the transaction cannot continue on the new one.
    api.Script("Execute", {SQL_ERROR, "08S01", "lost"});
    Run(pTransaction, command, "DELETE FROM t");
    ASSERT_TRUE(WaitFor([&] { return !pTransaction->IsValid(); }));
    {
        CFrameworkLock lock;
        // Refused within the call, with a status message and no callback.
        EXPECT_FALSE(service.pQuery->CreateNonQuery(pTransaction, &command, 0, pQuery, "DELETE FROM t", nullptr));
        EXPECT_EQ(Reports("Unattended 1029").back(),
            "Unattended 1029: 1012=p 1043=Could not get a connection for this query because the transaction is no "
            "longer valid.");
        // Even an invalid transaction has to be ended by its owner, and the result object then
        // receives an error instead of a commit.
        service.pTransaction->Commit(pTransaction, &result);
    }
    ASSERT_TRUE(WaitFor([&result] { return result.results.size() == 1; }));
    CFrameworkLock lock;
    EXPECT_EQ(result.results.front(), "error Transaction is no longer valid|");
    // No commit or rollback went to the driver, since the new link knows nothing of the
    // transaction.
    EXPECT_EQ(api.Count("EndTran"), 0);
}

// Starting a transaction is stricter than running a statement, where success with info counts as
// success. Begin still returns true, because the failure arises later on the worker and shows in
// IsValid.
TEST_F(DbsV2Test, BeginWithInfoCountsAsFailed)
{
    Seed(1);
    CConnectionPoolInstance* pPool = CreateUp(1);
    api.Script("SetConnectAttr", {SQL_SUCCESS_WITH_INFO, "01000", "note"});
    CTransactionResult result;
    CTransactionInstance* pTransaction = nullptr;
    {
        CFrameworkLock lock;
        ASSERT_TRUE(service.pTransaction->Begin(pPool, 0, pTransaction));
    }
    ASSERT_TRUE(WaitFor([&] { return !pTransaction->IsValid(); }));
    {
        CFrameworkLock lock;
        service.pTransaction->Commit(pTransaction, &result);
    }
    ASSERT_TRUE(WaitFor([&result] { return result.results.size() == 1; }));
    CFrameworkLock lock;
    EXPECT_EQ(result.results.front(), "error Transaction is no longer valid|");
}

TEST_F(DbsV2Test, CancelFromAnotherThreadSilencesTheReader)
{
    Seed(250);
    CConnectionPoolInstance* pPool = CreateUp(1);
    // Stops the worker inside the fetch, so the cancel meets a statement that is really running.
    api.Hold("FetchScroll");
    CReader reader;
    ASSERT_TRUE(Read(pPool, reader, "SELECT id FROM t"));
    // Without this wait the cancel could arrive before the query has reached the driver, and the
    // test would cover another path.
    ASSERT_TRUE(api.held.Wait(10000));
    {
        CFrameworkLock lock;
        service.pQuery->Cancel(pQuery);
        // A repeated cancel must do no harm and must not reach the driver a second time.
        service.pQuery->Cancel(pQuery);
    }
    ASSERT_TRUE(WaitFor([this] { return api.Count("Cancel") == 1; }));
    api.Open();
    // Waits until the connection is free again, so that a late callback to the reader would have
    // happened by now.
    ASSERT_TRUE(WaitFor([pPool] {
        return pPool->GetInfo().iBusy == 0 && pPool->GetInfo().iAvailable == pPool->GetInfo().iConnections;
    }));
    // The cancelled connection is still usable: requests take the first available entry of the
    // list, which is the same one.
    EXPECT_EQ(Count(pPool), 250);
    CFrameworkLock lock;
    EXPECT_TRUE(reader.blocks.empty());
    EXPECT_TRUE(reader.errors.empty());
    EXPECT_EQ(api.Count("Cancel"), 1);
}

class CObserver final : public IConnectionPoolSignaling
{
public:
    void OnPoolCreated(IDbsV2Reference*, std::string sName) override { events.push_back("created " + sName); }
    void OnPoolDestroyed(IDbsV2Reference*) override { events.push_back("destroyed"); }
    std::vector<std::string> events;
};

TEST_F(DbsV2Test, ServiceKeepsOnePoolPerNameAndTellsObservers)
{
    CObserver observer;
    // Pools of size 0 have no connections, so no worker is involved and releasing one destroys it
    // within the call.
    IDbsV2Reference* pFirst = Create(0, 1, "b");
    Create(0, 1, "a");
    CFrameworkLock lock;
    IDbsV2Reference* pDuplicate = nullptr;
    EXPECT_FALSE(service.CreatePool(&listener, 0, pDuplicate, "b", 0, sDataSource, "", "", 1));
    EXPECT_FALSE(service.CreatePool(nullptr, 0, pDuplicate, "c", 0, sDataSource, "", "", 1));
    service.RegisterSignaling(&observer);
    service.RegisterSignaling(&observer);
    // The observer came after both pools, is told of them in name order instead of creation order,
    // and hears of each once although it registered twice.
    EXPECT_EQ(observer.events, (std::vector<std::string> {"created a", "created b"}));
    std::vector<const TConnectionPoolInfo*> pools;
    service.GetPools(pools);
    ASSERT_EQ(pools.size(), 2u);
    EXPECT_EQ(pools[1]->pOwner, pFirst);
    service.ReleasePool(nullptr);
    service.ReleasePool(pFirst);
    EXPECT_EQ(observer.events.back(), "destroyed");
    // The observer is a local object and pool "a" ends later in TearDown, so it has to leave the
    // list before it goes out of scope.
    service.UnregisterSignaling(&observer);
    pools.clear();
    service.GetPools(pools);
    EXPECT_EQ(pools.size(), 1u);
}

TEST_F(DbsV2Test, OpenedPoolTakesItsConfigurationWithThePasswordFromAFile)
{
    Seed(0);
    const Platform::CTestFolder folder;
    const std::string sPasswordFile = folder / "pool.password";
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the mode changes.
    std::ofstream(sPasswordFile) << "s3cret\n";
    chmod(sPasswordFile.c_str(), 0644);
    CConnectionPoolInstance* pPool = nullptr;
    {
        CFrameworkLock lock;
        IDbsV2Reference* pHandle = nullptr;
        ASSERT_TRUE(service.OpenPool(&listener, 0, pHandle, "cfg", 1));
        pPool = static_cast<CConnectionPoolInstance*>(pHandle);
        // No configuration has arrived for this name, so the pool exists but has nothing to
        // connect to.
        EXPECT_EQ(pPool->GetInfo().iConnections, 0);
    }
    Private::CConnectionPoolConfiguration record;
    record.Reset();
    record.SetString("Name", "cfg");
    // The password is repeated inside the data source to show that its text is masked there as
    // well.
    record.SetString("DataSource", sDataSource + ";Extra=s3cret");
    record.SetString("Username", "");
    record.SetString("PasswordFile", sPasswordFile);
    record.SetString("ReconnectStates", "08S01, 40003");
    ASSERT_TRUE(record.Finish("database\\connectionpools\\cfg"));
    // PoolSize was not set, so this is the default of the record.
    EXPECT_EQ(record.iPoolSize, 1);
    EXPECT_EQ(record.GetPoolSettings().reconnectStates, (std::vector<std::string> {"08S01", "40003"}));
    EXPECT_EQ(record.GetPoolSettings().sKeepAliveStatement, "SELECT * FROM sysibm.sysdummy1 WITH UR");
    // Readable by others: refused.
    service.IPushServiceSetChange(0, "", nullptr, record);
    {
        CFrameworkLock lock;
        EXPECT_EQ(pPool->GetInfo().iConnections, 0);
        // The refused file gave one message, and the pool was left without connections.
        ASSERT_EQ(Reports("Error 1002").size(), 1u);
    }
    chmod(sPasswordFile.c_str(), 0600);
    record.SetInteger("PoolSize", 2);
    // The same record serves as old and new, so its entry is removed and stored again. The pool
    // still has no connection, which is why it now accepts the source and password.
    service.IPushServiceSetChange(0, "", &record, record);
    ASSERT_TRUE(WaitFor([pPool] { return pPool->IsUp(); }));
    CFrameworkLock lock;
    EXPECT_EQ(pPool->GetInfo().iConnections, 2);
    // The line end in the file is not part of the password.
    EXPECT_EQ(pPool->GetPassword(), "s3cret");
    EXPECT_EQ(pPool->GetInfo().sDisplayName, "cfg (" + sDataSource + ";Extra=*****)");
    for (const std::string& sReport : Reports("Ok 1002")) {
        EXPECT_EQ(sReport.find("s3cret"), std::string::npos) << sReport;
    }
    service.IPushServiceSetDelete(0, "", record);
    // Removing the section forgets the stored configuration but does not close the pool that uses
    // it.
    EXPECT_TRUE(pPool->IsUp());
}

} // namespace
} // namespace Zeq::Ng::DbsV2::ConnectionPool
