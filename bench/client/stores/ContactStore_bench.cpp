// The contact store with 10,000 account contacts (two numbers each, every
// tenth with a VoIP-in number): loading them, finding one by a number typed
// in national form and by its display name. Peers in the same run: a hash
// map and an in-memory SQLite table keyed by the converted number (the query
// converted the same way first), and a hash map of names. No contact has a
// picture file; the data folder is a fresh temporary one.
#include "client/stores/ContactStore.h"
#include "countries/PhoneNumber.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Zeq::Ng::CContactStore;
using Zeq::Ng::TContact;

// Measures loading and searching 10,000 generated contacts in a CContactStore, in SQLite and in
// hash maps. MakeContact derives a contact from its index alone, so every benchmark works on the
// same data. The number searches ask for TypedNumber's national form, and the two peers turn it
// into a key with the function that made their stored keys. The searches fill their container
// before the timed loop and then go round the last 16 contacts, while the load benchmarks build a
// new container in every iteration.
constexpr int kContacts = 10000;
// The country used to convert numbers, so that 030 2009999 can meet the stored +49302009999.
constexpr auto kGermany = Zeq::Ng::CVoipCommonTypes::ECountry::Germany;

// Points XDG_DATA_HOME to a folder of its own. It must be declared before the store, so that the
// variable is set when the store is built and the folder is removed only after the store is gone.
class CTempDataFolder
{
public:
    CTempDataFolder()
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array.
        char szFolder[] = "/tmp/zd-contact-bench-XXXXXX";
        m_sFolder = mkdtemp(szFolder) != nullptr ? szFolder : "/tmp";
        ::setenv("XDG_DATA_HOME", m_sFolder.c_str(), 1);
    }
    ~CTempDataFolder() { std::filesystem::remove_all(m_sFolder); }

private:
    std::string m_sFolder;
};

// The number after the prefix has seven digits for every index used, so text order equals index
// order: 0 gives +49302000000 and 9999 gives +49302009999.
std::string LandLine(int i)
{
    return "+4930" + std::to_string(2000000 + i);
}

// Index 20 gives user100020, Person 20, +49302000020 and +491703000020, and, as a multiple of ten,
// the VoIP-in number +49324000020. Index 21 leaves the VoIP-in number empty.
TContact MakeContact(int i)
{
    TContact contact;
    contact.kind = TContact::kAccount;
    contact.userName = "user" + std::to_string(100000 + i);
    contact.displayName = "Person " + std::to_string(i);
    contact.numbers[0] = LandLine(i);
    contact.numbers[1] = "+49170" + std::to_string(3000000 + i);
    if (i % 10 == 0)
        contact.voipInNumber = "+4932" + std::to_string(4000000 + i);
    return contact;
}

// A number of a contact late in key order, as a user types it.
std::string TypedNumber(int i)
{
    // Index 0 gives 030 2009999, the land line of contact 9999; 15 gives that of contact 9984, and
    // 16 starts again at 9999.
    return "030 " + std::to_string(2000000 + kContacts - 1 - i % 16);
}

// Nothing here deletes the contacts after Put: the raw pointers pass to the store.
void Fill(CContactStore& store)
{
    for (int i = 0; i < kContacts; ++i)
        store.Put(new TContact(MakeContact(i)));
}

// First argument 1: account contacts, each looking for its picture file; 2:
// phone contacts, which have none. Second argument 1: one list, as the
// kernel stores the contact list at log-on; 0: one Put per contact.
void BM_ContactStoreLoad(benchmark::State& state)
{
    CTempDataFolder folder;
    std::vector<TContact> contacts;
    for (int i = 0; i < kContacts; ++i) {
        contacts.push_back(MakeContact(i));
        contacts.back().kind = static_cast<uint32_t>(state.range(0));
    }
    for (auto _ : state) {
        // The store is handed raw pointers, so every iteration needs new copies. Making them and
        // the empty store is kept out of the measured time.
        state.PauseTiming();
        std::vector<TContact*> fresh;
        for (const TContact& contact : contacts)
            fresh.push_back(new TContact(contact));
        auto pStore = std::make_unique<CContactStore>();
        state.ResumeTiming();
        if (state.range(1) != 0) {
            pStore->PutList(fresh);
        } else {
            for (TContact* pContact : fresh)
                pStore->Put(pContact);
        }
        // Taking down the store with its 10,000 contacts is not part of loading, so the timer
        // stands still meanwhile.
        state.PauseTiming();
        pStore.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ContactStoreLoad)
    ->Args({TContact::kAccount, 1})
    ->Args({TContact::kAccount, 0})
    ->Args({TContact::kPhone, 1})
    ->Unit(benchmark::kMillisecond);

// Opening the database, creating tables and indexes and converting the numbers all count as
// loading; only closing is left out.
void BM_SqliteLoad(benchmark::State& state)
{
    std::vector<TContact> contacts;
    for (int i = 0; i < kContacts; ++i)
        contacts.push_back(MakeContact(i));
    for (auto _ : state) {
        sqlite3* pDb = nullptr;
        sqlite3_open(":memory:", &pDb);
        sqlite3_exec(pDb,
            "CREATE TABLE contact(name TEXT, kind INTEGER, display TEXT, PRIMARY KEY(name, kind));"
            "CREATE TABLE number(key TEXT, name TEXT, kind INTEGER);"
            "CREATE INDEX number_key ON number(key);"
            "CREATE INDEX contact_display ON contact(display);",
            nullptr, nullptr, nullptr);
        // One transaction for all rows; without it every INSERT would be a transaction of its own.
        sqlite3_exec(pDb, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* pContact = nullptr;
        sqlite3_stmt* pNumber = nullptr;
        sqlite3_prepare_v2(pDb, "INSERT INTO contact VALUES(?, ?, ?)", -1, &pContact, nullptr);
        sqlite3_prepare_v2(pDb, "INSERT INTO number VALUES(?, ?, ?)", -1, &pNumber, nullptr);
        for (const TContact& contact : contacts) {
            // SQLITE_STATIC makes no copy, which works because contacts outlives both statements.
            sqlite3_bind_text(pContact, 1, contact.userName.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int(pContact, 2, static_cast<int>(contact.kind));
            sqlite3_bind_text(pContact, 3, contact.displayName.c_str(), -1, SQLITE_STATIC);
            sqlite3_step(pContact);
            // A statement that has been stepped must be reset before new values can be bound.
            sqlite3_reset(pContact);
            for (const std::string& sNumber : {contact.numbers[0], contact.numbers[1], contact.voipInNumber}) {
                std::string sKey;
                // A number that yields no key gets no row, so a contact has at most three.
                if (!Zeq::Ng::GetPhoneNumberMatchKey(sNumber, kGermany, sKey))
                    continue;
                // sKey ends with this round of the loop, so SQLite must take its own copy.
                sqlite3_bind_text(pNumber, 1, sKey.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(pNumber, 2, contact.userName.c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_int(pNumber, 3, static_cast<int>(contact.kind));
                sqlite3_step(pNumber);
                sqlite3_reset(pNumber);
            }
        }
        // Both statements must be finalized before the close below; sqlite3_close refuses while
        // any is left.
        sqlite3_finalize(pContact);
        sqlite3_finalize(pNumber);
        sqlite3_exec(pDb, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(pDb);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SqliteLoad)->Unit(benchmark::kMillisecond);

void BM_ContactStoreFindByNumber(benchmark::State& state)
{
    CTempDataFolder folder;
    CContactStore store;
    Fill(store);
    std::string sName;
    uint32_t uiKind = 0;
    bool bAmbiguous = false;
    int i = 0;
    for (auto _ : state) {
        // Building the typed number is inside the measured time, here and in both peers.
        benchmark::DoNotOptimize(store.FindByNumber(
            TypedNumber(i++), static_cast<int32_t>(kGermany), sName, uiKind, bAmbiguous, false));
    }
}
BENCHMARK(BM_ContactStoreFindByNumber)->Unit(benchmark::kMicrosecond);

// The peer: the same converted numbers as keys of a hash map.
void BM_HashMapFindByNumber(benchmark::State& state)
{
    std::unordered_map<std::string, std::string> byNumber;
    for (int i = 0; i < kContacts; ++i) {
        const TContact contact = MakeContact(i);
        for (const std::string& sNumber : {contact.numbers[0], contact.numbers[1], contact.voipInNumber}) {
            std::string sKey;
            // emplace keeps the first entry, so if two contacts shared a key, the earlier one
            // would be found.
            if (Zeq::Ng::GetPhoneNumberMatchKey(sNumber, kGermany, sKey))
                byNumber.emplace(sKey, contact.displayName);
        }
    }
    int i = 0;
    for (auto _ : state) {
        std::string sKey;
        // The map compares exact text, so the typed form has to be converted inside the loop
        // before it can match.
        Zeq::Ng::GetPhoneNumberMatchKey(TypedNumber(i++), kGermany, sKey);
        benchmark::DoNotOptimize(byNumber.find(sKey));
    }
}
BENCHMARK(BM_HashMapFindByNumber)->Unit(benchmark::kMicrosecond);

void BM_SqliteFindByNumber(benchmark::State& state)
{
    sqlite3* pDb = nullptr;
    sqlite3_open(":memory:", &pDb);
    sqlite3_exec(pDb, "CREATE TABLE number(key TEXT, display TEXT); CREATE INDEX number_key ON number(key);",
        nullptr, nullptr, nullptr);
    sqlite3_exec(pDb, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* pInsert = nullptr;
    sqlite3_prepare_v2(pDb, "INSERT INTO number VALUES(?, ?)", -1, &pInsert, nullptr);
    for (int i = 0; i < kContacts; ++i) {
        const TContact contact = MakeContact(i);
        for (const std::string& sNumber : {contact.numbers[0], contact.numbers[1], contact.voipInNumber}) {
            std::string sKey;
            if (!Zeq::Ng::GetPhoneNumberMatchKey(sNumber, kGermany, sKey))
                continue;
            sqlite3_bind_text(pInsert, 1, sKey.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(pInsert, 2, contact.displayName.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(pInsert);
            sqlite3_reset(pInsert);
        }
    }
    sqlite3_finalize(pInsert);
    sqlite3_exec(pDb, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt* pFind = nullptr;
    // Two rows are enough to tell a single match from an ambiguous one; the index on key saves a
    // walk through the table.
    sqlite3_prepare_v2(pDb, "SELECT display FROM number WHERE key = ? LIMIT 2", -1, &pFind, nullptr);
    int i = 0;
    for (auto _ : state) {
        std::string sKey;
        Zeq::Ng::GetPhoneNumberMatchKey(TypedNumber(i++), kGermany, sKey);
        sqlite3_bind_text(pFind, 1, sKey.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(pFind) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_text(pFind, 0));
        // Ends the finished query so that the next key can be bound.
        sqlite3_reset(pFind);
    }
    sqlite3_finalize(pFind);
    sqlite3_close(pDb);
}
BENCHMARK(BM_SqliteFindByNumber)->Unit(benchmark::kMicrosecond);

void BM_ContactStoreFindByName(benchmark::State& state)
{
    CTempDataFolder folder;
    CContactStore store;
    Fill(store);
    TContact found;
    bool bAmbiguous = false;
    int i = 0;
    for (auto _ : state) {
        // Goes from Person 9999 down to Person 9984 and round again; the name is built inside the
        // measured time.
        const std::string sName = "Person " + std::to_string(kContacts - 1 - i++ % 16);
        benchmark::DoNotOptimize(store.FindByName(sName, found, bAmbiguous));
    }
}
BENCHMARK(BM_ContactStoreFindByName)->Unit(benchmark::kMicrosecond);

// The peer: a hash map of user and display names to copies of the contacts.
void BM_HashMapFindByName(benchmark::State& state)
{
    // Holds 20,000 entries, as every contact is copied in twice, under its user name and its
    // display name. A multimap lets several contacts share a name.
    std::unordered_multimap<std::string, TContact> byName;
    for (int i = 0; i < kContacts; ++i) {
        const TContact contact = MakeContact(i);
        byName.emplace(contact.userName, contact);
        byName.emplace(contact.displayName, contact);
    }
    TContact found;
    int i = 0;
    for (auto _ : state) {
        const std::string sName = "Person " + std::to_string(kContacts - 1 - i++ % 16);
        auto range = byName.equal_range(sName);
        // Takes the first match if there is one. The copy of the whole contact is measured along
        // with the search.
        if (range.first != range.second)
            found = range.first->second;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_HashMapFindByName)->Unit(benchmark::kMicrosecond);

} // namespace
