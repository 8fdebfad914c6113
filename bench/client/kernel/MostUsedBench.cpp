// Counting a call in a most-used store of 10 to 10,000 numbers: the
// number's look-up and the save of the whole file, beside a SQLite file that
// takes one UPSERT per use, in the same run.
// And an SMS sent to 100 of those numbers: counted one by one (a write per
// recipient) and together (one write), beside 100 UPSERTs in one
// transaction.
#include "client/kernel/MostUsedStore.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

constexpr auto kGermany = Zeq::Ng::CVoipCommonTypes::ECountry::Germany;

std::string Number(int i)
{
    return "+4930" + std::to_string(1000000 + i);
}

class CTempFolder
{
public:
    CTempFolder()
    {
        char szFolder[] = "/tmp/zd-most-used-bench-XXXXXX";
        m_sFolder = mkdtemp(szFolder) != nullptr ? szFolder : "/tmp";
    }
    ~CTempFolder() { std::filesystem::remove_all(m_sFolder); }
    const std::string& Path() const { return m_sFolder; }

private:
    std::string m_sFolder;
};

void FillStore(Zeq::Ng::CMostUsedStore& store, int iEntries)
{
    std::string sFile = "FILEVERSION=2\r\n----------\r\n";
    for (int i = 0; i < iEntries; ++i)
        sFile += "DESTINATION=" + Number(i) + "\r\nDESTINATIONTYPE=0\r\nUSAGECOUNT=1\r\n----------\r\n";
    std::string sError;
    store.ReadContent(sFile, sError);
    store.SetUserName("bench");
}

constexpr int kRecipients = 100;

void BM_AddCallUse(benchmark::State& state)
{
    const auto iEntries = static_cast<int>(state.range(0));
    CTempFolder folder;
    ::setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
    Zeq::Platform::CRecursiveMutex mutex;
    Zeq::Ng::CMostUsedStore store(mutex);
    FillStore(store, iEntries);
    int i = 0;
    for (auto _ : state) {
        // The last numbers in key order, which a walk would meet last.
        benchmark::DoNotOptimize(store.AddCallUse(Number(iEntries - 1 - i % std::min(16, iEntries)), kGermany, 0));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddCallUse)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One SMS to 100 stored numbers (the last in key order), the way the main
// window counts its recipients: range(1) 0 one by one, 1 together.
void BM_SmsToManyRecipients(benchmark::State& state)
{
    const auto iEntries = static_cast<int>(state.range(0));
    const bool bTogether = state.range(1) != 0;
    CTempFolder folder;
    ::setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
    Zeq::Platform::CRecursiveMutex mutex;
    Zeq::Ng::CMostUsedStore store(mutex);
    FillStore(store, iEntries);
    for (auto _ : state) {
        if (bTogether)
            store.BeginUses();
        for (int r = 0; r < kRecipients; ++r)
            benchmark::DoNotOptimize(store.AddSmsUse(Number(iEntries - 1 - r), kGermany, 0));
        if (bTogether)
            benchmark::DoNotOptimize(store.EndUses());
    }
    state.SetItemsProcessed(state.iterations() * kRecipients);
}
BENCHMARK(BM_SmsToManyRecipients)
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The peers' table: the destinations keyed by destination and type, filled
// with iEntries numbers used once each.
sqlite3* OpenPeerTable(const CTempFolder& folder, int iEntries)
{
    sqlite3* pDb = nullptr;
    sqlite3_open((folder.Path() + "/most-used.db").c_str(), &pDb);
    sqlite3_exec(pDb,
        "PRAGMA synchronous=FULL;"
        "CREATE TABLE used(destination TEXT COLLATE NOCASE, type INTEGER, last_used INTEGER, count INTEGER,"
        " last_used_sms INTEGER, count_sms INTEGER, PRIMARY KEY(destination, type));",
        nullptr, nullptr, nullptr);
    sqlite3_exec(pDb, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* pInsert = nullptr;
    sqlite3_prepare_v2(pDb, "INSERT INTO used VALUES(?, 0, 0, 1, 0, 0)", -1, &pInsert, nullptr);
    for (int i = 0; i < iEntries; ++i) {
        const std::string sNumber = Number(i);
        sqlite3_bind_text(pInsert, 1, sNumber.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(pInsert);
        sqlite3_reset(pInsert);
    }
    sqlite3_finalize(pInsert);
    sqlite3_exec(pDb, "COMMIT", nullptr, nullptr, nullptr);
    return pDb;
}

// The peer: the same destinations in a table keyed by destination and
// type, one durable UPSERT statement per counted use.
void BM_SqliteUpsert(benchmark::State& state)
{
    const auto iEntries = static_cast<int>(state.range(0));
    CTempFolder folder;
    sqlite3* pDb = OpenPeerTable(folder, iEntries);
    sqlite3_stmt* pUpsert = nullptr;
    sqlite3_prepare_v2(pDb,
        "INSERT INTO used VALUES(?, 0, strftime('%s','now'), 1, 0, 0) ON CONFLICT(destination, type)"
        " DO UPDATE SET count = count + 1, last_used = excluded.last_used",
        -1, &pUpsert, nullptr);
    int i = 0;
    for (auto _ : state) {
        const std::string sNumber = Number(iEntries - 1 - i % std::min(16, iEntries));
        sqlite3_bind_text(pUpsert, 1, sNumber.c_str(), -1, SQLITE_TRANSIENT);
        benchmark::DoNotOptimize(sqlite3_step(pUpsert));
        sqlite3_reset(pUpsert);
        ++i;
    }
    sqlite3_finalize(pUpsert);
    sqlite3_close(pDb);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SqliteUpsert)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The peer of one SMS to 100 numbers: their UPSERTs in one transaction.
void BM_SqliteUpsertSend(benchmark::State& state)
{
    const auto iEntries = static_cast<int>(state.range(0));
    CTempFolder folder;
    sqlite3* pDb = OpenPeerTable(folder, iEntries);
    sqlite3_stmt* pUpsert = nullptr;
    sqlite3_prepare_v2(pDb,
        "INSERT INTO used VALUES(?, 0, 0, 0, strftime('%s','now'), 1) ON CONFLICT(destination, type)"
        " DO UPDATE SET count_sms = count_sms + 1, last_used_sms = excluded.last_used_sms",
        -1, &pUpsert, nullptr);
    for (auto _ : state) {
        sqlite3_exec(pDb, "BEGIN", nullptr, nullptr, nullptr);
        for (int r = 0; r < kRecipients; ++r) {
            const std::string sNumber = Number(iEntries - 1 - r);
            sqlite3_bind_text(pUpsert, 1, sNumber.c_str(), -1, SQLITE_TRANSIENT);
            benchmark::DoNotOptimize(sqlite3_step(pUpsert));
            sqlite3_reset(pUpsert);
        }
        benchmark::DoNotOptimize(sqlite3_exec(pDb, "COMMIT", nullptr, nullptr, nullptr));
    }
    sqlite3_finalize(pUpsert);
    sqlite3_close(pDb);
    state.SetItemsProcessed(state.iterations() * kRecipients);
}
BENCHMARK(BM_SqliteUpsertSend)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

} // namespace
