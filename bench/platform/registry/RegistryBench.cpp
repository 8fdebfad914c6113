// Registry reads and writes per second on a store in a temporary folder,
// the reads beside the same queries on a plain SQLite connection to the file.
#include "platform/registry/RegKey.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <unistd.h>

namespace {

using namespace Zeq::Platform::Registry;

class CTempStore
{
public:
    CTempStore()
    {
        // A writable array, because mkdtemp replaces the X characters in place and the result is
        // read back from it.
        char folder[] = "/tmp/zd-registry-bench-XXXXXX";
        m_sFolder = mkdtemp(folder) != nullptr ? folder : "/tmp";
        m_pStore = std::make_unique<CRegistryStore>(m_sFolder + "/registry.db");
        // Creates the three levels below the current-user hive that the raw queries later look up
        // as software, bench and values. m_key stays on the last one.
        CRegKey::Hive(EHive::eCurrentUser, *m_pStore).Create("Software\\Bench\\Values", m_key);
    }
    ~CTempStore()
    {
        // The store must go first, so that its database is closed before the files are removed.
        m_pStore.reset();
        std::filesystem::remove_all(m_sFolder);
    }
    const CRegKey& Key() const { return m_key; }
    CRegistryStore& Store() { return *m_pStore; }
    std::string DatabasePath() const { return m_sFolder + "/registry.db"; }

private:
    std::string m_sFolder;
    std::unique_ptr<CRegistryStore> m_pStore;
    CRegKey m_key;
};

void BM_SetDword(benchmark::State& state)
{
    CTempStore store;
    uint32_t uiValue = 0;
    for (auto _ : state) {
        // The names cycle through Counter0 to Counter63. Iteration 64 writes the value 64 to
        // Counter0 again, so after the first round each write replaces a value and the key stays
        // at 64 values.
        store.Key().SetDword("Counter" + std::to_string(uiValue % 64), uiValue);
        ++uiValue;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetDword);

void BM_QueryValue(benchmark::State& state)
{
    CTempStore store;
    for (int i = 0; i < 64; ++i) {
        store.Key().SetString("Name" + std::to_string(i), "some text of a setting");
    }
    std::string sData;
    uint32_t uiType = 0;
    int i = 0;
    for (auto _ : state) {
        // The values were stored as "Name0" to "Name63" but are asked for in capitals, so each
        // read depends on names matching regardless of case. For example, i = 65 reads "NAME1".
        store.Key().QueryValue("NAME" + std::to_string(i++ % 64), &uiType, &sData);
        benchmark::DoNotOptimize(sData);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueryValue);

// The peer: one prepared statement on its own connection, bound, stepped
// and reset per read, the data copied out as ours is.
class CRawQuery
{
public:
    CRawQuery(const std::string& sPath, const char* pszSql)
    {
        // SQLITE_OPEN_NOMUTEX leaves out the connection's own locking, so one thread at a time may
        // use it. That holds here, as each CRawQuery is local to one function.
        sqlite3_open_v2(sPath.c_str(), &m_pDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_prepare_v3(m_pDb, pszSql, -1, SQLITE_PREPARE_PERSISTENT, &m_pStmt, nullptr);
    }
    ~CRawQuery()
    {
        // The statement is finalized before the connection, because sqlite3_close refuses to close
        // while a statement is still open.
        sqlite3_finalize(m_pStmt);
        sqlite3_close(m_pDb);
    }
    // A copy would finalize the same statement and close the same connection twice.
    CRawQuery(const CRawQuery&) = delete;
    CRawQuery& operator=(const CRawQuery&) = delete;
    sqlite3_stmt* Stmt() const { return m_pStmt; }
    // Covers both steps of the constructor: whether opening or preparing fails, for instance
    // because a table is missing, no statement results.
    bool IsValid() const { return m_pStmt != nullptr; }

private:
    sqlite3* m_pDb = nullptr;
    sqlite3_stmt* m_pStmt = nullptr;
};

// Finds the id of software\bench\<pszFold> in one query that joins the keys table to itself, one
// alias per level, starting below the row with id 1. pszFold must be in lower case like the other
// two names. Returns 0 when there is no such row.
int64_t KeyIdOf(const std::string& sPath, const char* pszFold)
{
    CRawQuery query(sPath,
        "SELECT c.id FROM keys a JOIN keys b ON b.parent=a.id JOIN keys c ON c.parent=b.id"
        " WHERE a.parent=1 AND a.fold='software' AND b.fold='bench' AND c.fold=?1");
    sqlite3_bind_text(query.Stmt(), 1, pszFold, -1, SQLITE_STATIC);
    return sqlite3_step(query.Stmt()) == SQLITE_ROW ? sqlite3_column_int64(query.Stmt(), 0) : 0;
}

void BM_RawSqlite_QueryValue(benchmark::State& state)
{
    CTempStore store;
    for (int i = 0; i < 64; ++i) {
        store.Key().SetString("Name" + std::to_string(i), "some text of a setting");
    }
    // Looked up once outside the loop, as the other benchmark also reads through a key that is
    // already open.
    const int64_t iKey = KeyIdOf(store.DatabasePath(), "values");
    CRawQuery query(store.DatabasePath(), "SELECT type, data FROM vals WHERE key=?1 AND fold=?2");
    if (iKey == 0 || !query.IsValid()) {
        state.SkipWithError("the store's tables are not as expected");
        return;
    }
    sqlite3_stmt* pStmt = query.Stmt();
    std::string sData;
    uint32_t uiType = 0;
    int i = 0;
    for (auto _ : state) {
        // Already in lower case, because this query compares the fold column directly. Building
        // the name inside the loop matches the string work of BM_QueryValue.
        const std::string sName = "name" + std::to_string(i++ % 64);
        sqlite3_bind_int64(pStmt, 1, iKey);
        sqlite3_bind_text(pStmt, 2, sName.data(), static_cast<int>(sName.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(pStmt) == SQLITE_ROW) {
            uiType = static_cast<uint32_t>(sqlite3_column_int64(pStmt, 0));
            const void* pData = sqlite3_column_blob(pStmt, 1);
            // The copy has to come before the reset, since the blob pointer is valid only while
            // the statement stays on this row.
            sData.assign(static_cast<const char*>(pData), sqlite3_column_bytes(pStmt, 1));
        }
        // A stepped statement must be reset before new values can be bound in the next iteration.
        sqlite3_reset(pStmt);
        benchmark::DoNotOptimize(sData);
        benchmark::DoNotOptimize(uiType);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawSqlite_QueryValue);

void BM_OpenKeyPath(benchmark::State& state)
{
    CTempStore store;
    const CRegKey root = CRegKey::Hive(EHive::eCurrentUser, store.Store());
    CRegKey key;
    for (auto _ : state) {
        // The path is in lower case while the key was created as Software\Bench\Values, so opening
        // it also includes the case-insensitive match.
        root.Open("software\\bench\\values", key);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenKeyPath);

// The peer resolves the same three levels, one query each.
void BM_RawSqlite_OpenKeyPath(benchmark::State& state)
{
    CTempStore store;
    CRawQuery query(store.DatabasePath(), "SELECT id FROM keys WHERE parent=?1 AND fold=?2");
    if (!query.IsValid()) {
        state.SkipWithError("the store's tables are not as expected");
        return;
    }
    sqlite3_stmt* pStmt = query.Stmt();
    static const char* const kLevels[] = {"software", "bench", "values"};
    for (auto _ : state) {
        // Starts at id 1, the same parent that KeyIdOf begins with. Each id found becomes the
        // parent bound for the next level, and a level that is not found passes on 0.
        int64_t iKey = 1;
        for (const char* pszFold : kLevels) {
            sqlite3_bind_int64(pStmt, 1, iKey);
            sqlite3_bind_text(pStmt, 2, pszFold, -1, SQLITE_TRANSIENT);
            iKey = sqlite3_step(pStmt) == SQLITE_ROW ? sqlite3_column_int64(pStmt, 0) : 0;
            sqlite3_reset(pStmt);
        }
        benchmark::DoNotOptimize(iKey);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawSqlite_OpenKeyPath);

} // namespace
