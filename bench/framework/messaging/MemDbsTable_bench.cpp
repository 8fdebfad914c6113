// Insert, find, erase, an ordered walk (of an unchanged table, and after
// a change) and a drain from the front after a walk on in-memory tables of 32-bit,
// 64-bit and 40-character text keys, beside std::map and
// std::unordered_map holding the same keys (the latter walks unordered).
#include "framework/messaging/MemDbsScalarKeys.h"
#include "framework/messaging/MemDbsString.h"
#include "framework/messaging/MemDbsTable.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace Zeq::Ng;

// Runs six operations on CMemDbsTable, std::map and std::unordered_map over the same keys. TMemDbs
// and TStd give the containers one set of methods, so each benchmark template is written once, and
// ZD_TABLE_BENCHMARKS registers all six for one wrapper. The keys come from KeysOf, which keeps
// them per type, size and order and makes them from fixed seeds, so runs can be compared. This
// primary template has no body: a key type without its own specialization fails to link.
template<class V> std::vector<V> MakeKeys(size_t n);

// Keys may repeat: among 100000 random 32-bit values about 100000² / 2^33, or one equal pair, is
// to be expected. A table can therefore hold slightly fewer rows than n.
template<> std::vector<uint32_t> MakeKeys<uint32_t>(size_t n)
{
    std::mt19937 random(1);
    std::vector<uint32_t> keys(n);
    for (auto& key : keys) {
        key = random();
    }
    return keys;
}

// Needs the 64-bit generator, as one call of std::mt19937 would fill only the lower half of a key.
template<> std::vector<uint64_t> MakeKeys<uint64_t>(size_t n)
{
    std::mt19937_64 random(2);
    std::vector<uint64_t> keys(n);
    for (auto& key : keys) {
        key = random();
    }
    return keys;
}

// The 40 characters use the full length of the CMemDbsString<40> keys. They also exceed the inline
// buffer of the usual std::string, so each such key has its own heap block.
template<> std::vector<std::string> MakeKeys<std::string>(size_t n)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::mt19937 random(3);
    std::vector<std::string> keys(n);
    for (auto& key : keys) {
        key.resize(40);
        for (char& c : key) {
            // 36 is the number of letters and digits in kLetters without its terminating NUL.
            c = kLetters[random() % 36];
        }
    }
    return keys;
}

// The keys of a run, and the same keys shuffled for the lookups.
template<class V> const std::vector<V>& KeysOf(size_t n, bool bShuffled)
{
    // Being static in a template, there is one cache for each key type. Callers may keep the
    // returned reference, since std::map does not move its entries and a filled vector is not
    // changed again.
    static std::map<std::pair<size_t, bool>, std::vector<V>> cache;
    auto& keys = cache[{n, bShuffled}];
    if (keys.empty()) {
        keys = MakeKeys<V>(n);
        if (bShuffled) {
            // The keys were made anew from the same seed, so this is the same set in another
            // order. Look-ups thus do not follow the order of insertion, which could favour memory
            // laid out in that order.
            std::shuffle(keys.begin(), keys.end(), std::mt19937(4));
        }
    }
    return keys;
}

template<class K> struct TMemDbs
{
    using V = typename K::TValue;
    CMemDbsTable<K, uint64_t> table {eMemDbsReplace};
    void Insert(const V& key, uint64_t value) { table.Insert(key, value); }
    bool Find(const V& key, uint64_t& value) { return table.Get(key, value) != 0; }
    void Erase(const V& key) { table.Delete(key); }
    uint64_t Walk()
    {
        V key {};
        uint64_t value = 0;
        uint64_t sum = 0;
        // key goes back into GetNext as the last call left it and tells it where the walk stands,
        // so the loop body must not change it.
        for (int32_t r = table.GetFirst(key, value); r != 0; r = table.GetNext(key, value)) {
            sum += value;
        }
        return sum;
    }
    // Takes the first row until none is left, as a store's clear does.
    void DrainFront()
    {
        V key {};
        uint64_t value = 0;
        // Begins again at GetFirst after each Delete instead of going on with GetNext, so finding
        // the new first row is part of the cost. The loop ends only because Delete takes out the
        // very key just returned.
        while (table.GetFirst(key, value) != 0) {
            table.Delete(key);
        }
    }
};

// Uses only what the two standard maps have in common, so one wrapper serves both.
template<class Container> struct TStd
{
    using V = typename Container::key_type;
    Container table;
    // emplace leaves the old value in place when the key is already there.
    void Insert(const V& key, uint64_t value) { table.emplace(key, value); }
    bool Find(const V& key, uint64_t& value)
    {
        auto it = table.find(key);
        if (it == table.end()) {
            return false;
        }
        // Reached only on a hit; on a miss the caller's value stays as it was.
        value = it->second;
        return true;
    }
    void Erase(const V& key) { table.erase(key); }
    uint64_t Walk()
    {
        uint64_t sum = 0;
        for (const auto& entry : table) {
            sum += entry.second;
        }
        return sum;
    }
    // The unordered map takes whichever entry it holds first.
    void DrainFront()
    {
        while (!table.empty()) {
            // Erases by iterator and so needs no search for the key, while TMemDbs::DrainFront has
            // to delete by key.
            table.erase(table.begin());
        }
    }
};

template<class Table> void Fill(Table& table, size_t n)
{
    uint64_t value = 0;
    // Uses the unshuffled order and numbers the rows from 0, so with distinct keys the values are
    // 0 to n - 1.
    for (const auto& key : KeysOf<typename Table::V>(n, false)) {
        table.Insert(key, value++);
    }
}

template<class Table> void Insert(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    // Fetched before the loop, so that making the keys is not timed.
    const auto& keys = KeysOf<typename Table::V>(n, false);
    for (auto _ : state) {
        state.PauseTiming();
        // On the heap so that the table can be destroyed while the timer is paused. A local object
        // would be destroyed at the end of the body, after ResumeTiming.
        auto pTable = std::make_unique<Table>();
        state.ResumeTiming();
        uint64_t value = 0;
        for (const auto& key : keys) {
            pTable->Insert(key, value++);
        }
        state.PauseTiming();
        pTable.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

template<class Table> void Find(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    Table table;
    // Filled once, as the look-ups leave the table unchanged.
    Fill(table, n);
    const auto& keys = KeysOf<typename Table::V>(n, true);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const auto& key : keys) {
            // Set to zero for each key, so a miss would add nothing instead of the previous key's
            // value.
            uint64_t value = 0;
            table.Find(key, value);
            sum += value;
        }
        // Uses the sum so that the look-ups cannot be optimized away. With 1000 distinct keys it
        // is 0 + 1 + ... + 999 = 499500.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

template<class Table> void Erase(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    const auto& keys = KeysOf<typename Table::V>(n, true);
    for (auto _ : state) {
        state.PauseTiming();
        auto pTable = std::make_unique<Table>();
        // Each pass leaves the table empty, so it has to be filled again, with the timer paused.
        Fill(*pTable, n);
        state.ResumeTiming();
        for (const auto& key : keys) {
            pTable->Erase(key);
        }
        state.PauseTiming();
        pTable.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

template<class Table> void Walk(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    Table table;
    Fill(table, n);
    for (auto _ : state) {
        // The table is not changed between passes, so later walks can profit from what the first
        // one recorded; WalkChanged measures the walk without that help.
        benchmark::DoNotOptimize(table.Walk());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

// A walk after each change: the table takes out and puts back one key, so
// no walk finds the rows an earlier walk recorded.
template<class Table> void WalkChanged(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    Table table;
    Fill(table, n);
    // Refers to the key in the cache, not in the table, so it stays valid when the row is erased.
    const auto& key = KeysOf<typename Table::V>(n, true).front();
    for (auto _ : state) {
        // Erasing comes first so that Insert adds a new row; the other way round the key would be
        // missing during the walk. The row count is the same at each walk.
        table.Erase(key);
        table.Insert(key, 0);
        benchmark::DoNotOptimize(table.Walk());
    }
    // Counts the n rows walked; the one erase and insert per pass are included in the time but not
    // in the count.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

// Fill, one whole walk (which a table records), then take the first entry
// until the table is empty; only the drain is timed.
template<class Table> void DrainFront(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto pTable = std::make_unique<Table>();
        Fill(*pTable, n);
        // The result is not needed, but the walk has to take place, as the drain is meant to start
        // from a table with recorded rows.
        benchmark::DoNotOptimize(pTable->Walk());
        state.ResumeTiming();
        pTable->DrainFront();
        state.PauseTiming();
        pTable.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

using MemDbs32 = TMemDbs<CMemDbsUInt>;
using Map32 = TStd<std::map<uint32_t, uint64_t>>;
using Hash32 = TStd<std::unordered_map<uint32_t, uint64_t>>;
using MemDbs64 = TMemDbs<CMemDbsUInt64>;
using Map64 = TStd<std::map<uint64_t, uint64_t>>;
using Hash64 = TStd<std::unordered_map<uint64_t, uint64_t>>;
using MemDbsText40 = TMemDbs<CMemDbsString<40>>;
using MapText40 = TStd<std::map<std::string, uint64_t>>;
using HashText40 = TStd<std::unordered_map<std::string, uint64_t>>;

// Three sizes, a decade apart, show the growth; a million rows multiplied
// the untimed fills of every erase and insert round into an hour's run.
#define ZD_TABLE_BENCHMARKS(Table)                                                                           \
    BENCHMARK_TEMPLATE(Insert, Table)                                                                        \
        ->RangeMultiplier(10)                                                                                \
        ->Range(1000, 100000)                                                                               \
        ->Unit(benchmark::kMicrosecond);                                                                     \
    BENCHMARK_TEMPLATE(Find, Table)                                                                          \
        ->RangeMultiplier(10)                                                                                \
        ->Range(1000, 100000)                                                                               \
        ->Unit(benchmark::kMicrosecond);                                                                     \
    BENCHMARK_TEMPLATE(Erase, Table)                                                                         \
        ->RangeMultiplier(10)                                                                                \
        ->Range(1000, 100000)                                                                               \
        ->Unit(benchmark::kMicrosecond);                                                                     \
    BENCHMARK_TEMPLATE(Walk, Table)                                                                          \
        ->RangeMultiplier(10)                                                                                \
        ->Range(1000, 100000)                                                                               \
        ->Unit(benchmark::kMicrosecond);                                                                     \
    BENCHMARK_TEMPLATE(WalkChanged, Table)                                                                   \
        ->RangeMultiplier(10)                                                                                \
        ->Range(1000, 100000)                                                                                \
        ->Unit(benchmark::kMicrosecond);                                                                     \
    BENCHMARK_TEMPLATE(DrainFront, Table)                                                                    \
        ->RangeMultiplier(10)                                                                                \
        ->Range(1000, 100000)                                                                                \
        ->Unit(benchmark::kMicrosecond)

// Each use registers six benchmarks at 1000, 10000 and 100000 rows, 18 runs in all. The macro
// takes one argument, so a type with a comma in it has to be passed under an alias.
ZD_TABLE_BENCHMARKS(MemDbs32);
ZD_TABLE_BENCHMARKS(Map32);
// The hash tables walk and drain in no key order, so those two results compare cost, not equal
// work.
ZD_TABLE_BENCHMARKS(Hash32);
ZD_TABLE_BENCHMARKS(MemDbs64);
ZD_TABLE_BENCHMARKS(Map64);
ZD_TABLE_BENCHMARKS(Hash64);
// With text keys, comparing, hashing and copying work on 40 characters instead of one integer, so
// the key's own cost weighs more in these three.
ZD_TABLE_BENCHMARKS(MemDbsText40);
ZD_TABLE_BENCHMARKS(MapText40);
ZD_TABLE_BENCHMARKS(HashText40);

} // namespace
