// Rows per second read through a connection pool (queue, worker thread,
// rowset fetches, callbacks under the framework lock) beside the same reads
// made with direct unixODBC calls on one thread, both from one SQLite file.
#include "framework/core/FrameworkLock.h"
#include "framework/services/ConnectionPool.h"
#include "framework/services/odbc/OdbcTesting.h"
#include "platform/Event.h"

#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>

namespace {

using namespace Zeq::Ng;
using namespace Zeq::Ng::DbsV2::ConnectionPool;

// One read yields 10000 rows, and at 100 rows a rowset that is 100 full rowsets on either side of
// the comparison.
constexpr int kRows = 10000;
constexpr uint32_t kRowset = 100;

// One row as both benchmarks receive it. With an 8-byte SQLLEN the offsets are iId 0, iIdLength 8,
// szName 16 and iNameLength 40, and the stride is 48. iPad fills bytes 4 to 7, which alignment
// would leave empty anyway. Changing a field shifts the offsets that the bindings below derive
// from this struct.
struct TRow
{
    int32_t iId;
    int32_t iPad;
    SQLLEN iIdLength;
    char szName[24];
    SQLLEN iNameLength;
};

// Creates and fills the table on the first call only, since the lambda initialises a
// function-local static. Later calls return the same connection string, so both benchmarks read
// the same rows, and each calls this before its timed loop.
const std::string& DataSource()
{
    static const std::string sDataSource = [] {
        const std::string s = Database::Testing::SqliteDataSource("bench.db");
        Database::COdbcLink link;
        link.Connect(s, "", "", nullptr, nullptr, nullptr);
        // The order matters: the INSERT needs the table from the first statement. The recursive
        // part adds 1 while i < 10000, giving ids 1 to 10000. The longest name, "name 10000", has
        // 10 characters and so fits szName with its terminator.
        for (const std::string& sSql : {std::string("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)"),
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kRows)
                     + ") INSERT INTO t SELECT i, 'name ' || i FROM n"}) {
            Database::TOdbcHandle statement = nullptr;
            link.Prepare(statement, sSql, nullptr, nullptr, nullptr);
            link.Execute(statement, nullptr, nullptr, nullptr);
            link.FreeStatement(statement, nullptr, nullptr, nullptr);
        }
        return s;
    }();
    return sDataSource;
}

class CNoStatus final : public IStatusMessageSender
{
public:
    void SendStatusMessage(CStatusMessage&) override { }
};

class CNoTimers final : public TimersV2::Timers
{
public:
    // Hands back a fixed handle and never calls the ITimers it was given, so no timer callback
    // comes from this object during a run.
    void SetTimer(uint32_t, bool, TimersV2::ITimers&, uintptr_t, TimersV2::TimerHandle& handle) override { handle = 1; }
    void SetTimer(uint32_t, TimersV2::ITimers&, uintptr_t, TimersV2::TimerHandle& handle) override { handle = 1; }
    void ResetTimer(TimersV2::TimerHandle, uint32_t) override { }
    void ResetTimer(TimersV2::TimerHandle) override { }
    void KillTimer(TimersV2::TimerHandle) override { }
};

class CUp final : public IConnectionPoolState
{
public:
    void OnPoolUp(IDbsV2Reference*, uint32_t) override { up.Set(); }
    void OnPoolDown(IDbsV2Reference*, uint32_t) override { }
    // Manual reset keeps the event set, so a pool that comes up before the benchmark reaches Wait
    // is not missed.
    Zeq::Platform::CEvent up {Zeq::Platform::EEventReset::Manual};
};

class CReader final : public Query::IQueryReader
{
public:
    // A failed query also has to release the waiting benchmark thread. Its undelivered rows are
    // simply absent from uiRows.
    void OnError(Query::Private::CQueryInstance*, uint32_t, std::string, std::string) override { done.Set(); }
    void OnRows(Query::Private::CQueryInstance*, uint32_t, const uint8_t* pRows, uint32_t uiCount, bool bLast) override
    {
        // The cast relies on the sizeof(TRow) stride in the column bindings: pRows must hold
        // uiCount rows laid out exactly as TRow.
        for (uint32_t i = 0; i < uiCount; ++i) {
            iSum += reinterpret_cast<const TRow*>(pRows)[i].iId;
        }
        uiRows += uiCount;
        // Earlier blocks only add to the totals. Setting the event after the last one means iSum
        // and uiRows are complete for that query when Wait returns.
        if (bLast) {
            done.Set();
        }
    }
    int64_t iSum = 0;
    uint64_t uiRows = 0;
    // Auto reset lets each Wait consume one Set, so the next iteration waits for its own query and
    // not for the signal of the previous one.
    Zeq::Platform::CEvent done {Zeq::Platform::EEventReset::Auto};
};

void BM_ThroughThePool(benchmark::State& state)
{
    CThreadPool::GetInstance().Init();
    CNoStatus status;
    CNoTimers timers;
    Private::CConnectionPoolImplementation service(
        TDbsV2Services {Database::GetOdbcApi(), status, timers, CThreadPool::GetInstance()});
    CUp listener;
    IDbsV2Reference* pPool = nullptr;
    {
        // The scope ends before the wait below. The pool's callbacks run under this same lock, so
        // waiting while holding it would keep OnPoolUp from ever setting the event.
        Synchronization::CFrameworkLock lock;
        service.CreatePool(&listener, 0, pPool, "bench", 2, DataSource(), "", "", 1);
    }
    listener.up.Wait();
    // With the 48-byte TRow, the id column has data at offset 0 and its length at 8 / 4 = 2. The
    // name column has data at 16 and its length at 40 / 4 = 10. The length positions are thus
    // counted in 4-byte units, the data offsets in bytes.
    const std::vector<Query::TColumnBinding> columns = {
        {1, SQL_C_LONG, 4, sizeof(TRow), offsetof(TRow, iIdLength) / 4, offsetof(TRow, iId), true},
        {2, SQL_C_CHAR, sizeof(TRow::szName), sizeof(TRow), offsetof(TRow, iNameLength) / 4, offsetof(TRow, szName),
            true}};
    CReader reader;
    for (auto _ : state) {
        {
            Synchronization::CFrameworkLock lock;
            Query::Private::CQueryInstance* pQuery = nullptr;
            service.pQuery->CreateReader(
                pPool, &reader, 0, pQuery, "SELECT id, name FROM t", kRowset, nullptr, &columns);
        }
        // One query is in flight at a time, and the lock is already released so that OnRows can
        // run.
        reader.done.Wait();
    }
    benchmark::DoNotOptimize(reader.iSum);
    state.SetItemsProcessed(static_cast<int64_t>(reader.uiRows));
    // Shutdown mirrors the setup: the service exits while the threads still run, and only then are
    // they stopped.
    service.Exit();
    CThreadPool::GetInstance().StopAll();
}
// The rows are read on the pool's worker, so only wall time counts.
BENCHMARK(BM_ThroughThePool)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectOdbc(benchmark::State& state)
{
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // ODBC requires the version to be set on the environment before a connection handle is
    // allocated from it.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string sConnection = DataSource();
    SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(sConnection.data()), SQL_NTS, nullptr, 0, nullptr,
        SQL_DRIVER_NOPROMPT);
    std::vector<TRow> rows(kRowset);
    SQLULEN uiFetched = 0;
    int64_t iSum = 0;
    uint64_t uiRows = 0;
    for (auto _ : state) {
        // A new statement per iteration puts preparing, binding and freeing inside the measured
        // time, along with the fetches.
        SQLHSTMT stmt = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>("SELECT id, name FROM t")), SQL_NTS);
        // Only row 0 is bound. With row-wise binding the driver finds row i by adding i *
        // sizeof(TRow) to these addresses, so row 3 lies 144 bytes further on.
        SQLBindCol(stmt, 1, SQL_C_LONG, &rows[0].iId, 4, &rows[0].iIdLength);
        SQLBindCol(stmt, 2, SQL_C_CHAR, rows[0].szName, sizeof(TRow::szName), &rows[0].iNameLength);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(uintptr_t {kRowset}), 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(TRow)), 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &uiFetched, 0);
        SQLExecute(stmt);
        // Each successful fetch sets uiFetched to the number of rows it delivered. For 10000 rows,
        // 100 fetches return data and the next returns SQL_NO_DATA, which ends the loop.
        while (SQL_SUCCEEDED(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0))) {
            for (SQLULEN i = 0; i < uiFetched; ++i) {
                iSum += rows[i].iId;
            }
            uiRows += uiFetched;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    benchmark::DoNotOptimize(iSum);
    state.SetItemsProcessed(static_cast<int64_t>(uiRows));
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}
BENCHMARK(BM_DirectOdbc)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
