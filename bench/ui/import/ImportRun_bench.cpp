// The address book's records read into the import list, and the import
// dialog's add runs over 10 to 10,000 found rows (users, or one person's
// phone numbers): the run takes every row by its position
// (GetContactAt). Beside them the same rows read by position from the
// found-contact table, by a walk from its first row for each position, by
// a walk in key order, by index from a std::vector, and by
// position from a std::map (std::next), the container the table replaced.
#include <benchmark/benchmark.h>

#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "ui/import/FoundContacts.h"
#include "ui/import/ImportRun.h"
#include "ui/import/testing/FakeImportHost.h"
#include "ui/import/testing/ImportAnswers.h"

namespace {

using namespace Zeq::Ng;

TContact MakeUser(int i)
{
    TContact contact;
    contact.kind = TContact::kAccount;
    contact.userName = "user" + std::to_string(100000 + i);
    contact.email = contact.userName + "@example.org";
    return contact;
}

std::vector<TContact> Users(int iCount)
{
    std::vector<TContact> users;
    for (int i = 0; i < iCount; ++i)
        users.push_back(MakeUser(i));
    return users;
}

// The whole run: every user ticked, each add answered at once.
void BM_AddRunThroughGetContactAt(benchmark::State& state)
{
    const std::vector<TContact> users = Users(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto pHost = std::make_unique<CFakeRunHost>();
        CFakeRunHost& host = *pHost;
        // The stand-in keeps every add: its room is not the run's time.
        host.adds.reserve(users.size());
        auto pRun = std::make_unique<CImportRun>(host);
        CImportRun& run = *pRun;
        run.StartImport(EImportContactsMode::ImportOutlook, {"me", "Me", "me@example.org"});
        for (TContact user : users) {
            run.InsertContact(user, false);
            run.AddRow({user.userName + " <" + user.email + ">", EImportImage::FoundUser, true, {}});
        }
        state.ResumeTiming();
        run.StartAddRun();
        const CVoipSignalingMessageV2 added = ImportAnswers::Result(1);
        while (host.iCloses == 0) {
            host.Answered(host.uiLastQuery);
            run.OnAddContactResult(ImportAnswers::WParam(host.uiLastQuery), &added);
        }
        if (host.adds.size() != users.size())
            state.SkipWithError("not every user was added");
        // Both are freed outside the time.
        state.PauseTiming();
        pRun.reset();
        pHost.reset();
        state.ResumeTiming();
    }
}

// "Select all" over every found user's row, each unticked before.
void BM_SelectAll(benchmark::State& state)
{
    const std::vector<TContact> users = Users(int(state.range(0)));
    CFakeRunHost host;
    CImportRun run(host);
    run.StartImport(EImportContactsMode::ImportOutlook, {"me", "Me", "me@example.org"});
    for (TContact user : users) {
        run.InsertContact(user, false);
        run.AddRow({user.userName + " <" + user.email + ">", EImportImage::FoundUser, false, {}});
    }
    for (auto _ : state) {
        run.SelectAll(true);
        state.PauseTiming();
        run.SelectAll(false);
        state.ResumeTiming();
    }
    if (run.GetList(CImportRun::kToAdd).size() != 0)
        state.SkipWithError("a tick was left");
}

// One person each, one number each: every chosen row gathers the numbers
// of its person from the rows after it.
void BM_PhoneAddRunThroughGetContactAt(benchmark::State& state)
{
    const int iCount = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto pHost = std::make_unique<CFakeRunHost>();
        CFakeRunHost& host = *pHost;
        host.adds.reserve(size_t(iCount));
        auto pRun = std::make_unique<CImportRun>(host);
        CImportRun& run = *pRun;
        run.StartImport(EImportContactsMode::ImportOutlook, {"me", "Me", "me@example.org"});
        for (int i = 0; i < iCount; ++i) {
            TContact contact;
            contact.kind = TContact::kPhone;
            contact.userName = "Person " + std::to_string(100000 + i);
            contact.numbers[0] = "+4930" + std::to_string(100000 + i);
            run.InsertContact(contact, false);
            run.AddRow({contact.userName + "<" + contact.numbers[0] + ">", EImportImage::PhoneEntry, true, {}});
        }
        state.ResumeTiming();
        run.StartAddRun();
        const CVoipSignalingMessageV2 added = ImportAnswers::Result(1);
        while (host.iCloses == 0) {
            host.Answered(host.uiLastQuery);
            run.OnAddContactResult(ImportAnswers::WParam(host.uiLastQuery), &added);
        }
        if (host.adds.size() != size_t(iCount))
            state.SkipWithError("not every number was added");
        state.PauseTiming();
        pRun.reset();
        pHost.reset();
        state.ResumeTiming();
    }
}

// The address book's records read into the list at once: each with a name
// and an address, every tenth with two numbers as well. Beside it the same
// entries kept once each through a hash set, the least the step must do.
std::vector<TImportRecord> Records(int iCount)
{
    std::vector<TImportRecord> records(static_cast<size_t>(iCount));
    for (int i = 0; i < iCount; ++i) {
        TImportRecord& record = records[size_t(i)];
        record.sFirstName = "First" + std::to_string(100000 + i);
        record.sLastName = "Last";
        record.sEmail = "user" + std::to_string(100000 + i) + "@example.org";
        if (i % 10 == 0)
            record.numbers = {{"+4930" + std::to_string(100000 + i), {}}, {"+4917" + std::to_string(100000 + i), {}}};
    }
    return records;
}

// A fresh run in the mode for each pass; only the step is timed, not the
// run's making or freeing.
template<class F> void StepOfAFreshRun(benchmark::State& state, EImportContactsMode eMode, F step)
{
    for (auto _ : state) {
        state.PauseTiming();
        CFakeRunHost host;
        auto pRun = std::make_unique<CImportRun>(host);
        pRun->StartImport(eMode, {"me", "Me", "me@example.org"});
        state.ResumeTiming();
        if (!step(*pRun))
            state.SkipWithError("a row or an entry is missing");
        state.PauseTiming();
        pRun.reset();
        state.ResumeTiming();
    }
}

void BM_RecordsIntoTheList(benchmark::State& state)
{
    const std::vector<TImportRecord> records = Records(int(state.range(0)));
    StepOfAFreshRun(state, EImportContactsMode::ImportOutlook, [&](CImportRun& run) {
        run.AddImportedRecords(records);
        return run.GetSearchList().size() >= records.size();
    });
}

void BM_RecordsIntoAHashSet(benchmark::State& state)
{
    const std::vector<TImportRecord> records = Records(int(state.range(0)));
    for (auto _ : state) {
        std::vector<std::string> entries;
        std::unordered_set<std::string> seen;
        for (const TImportRecord& record : records) {
            std::string sEntry = record.sFirstName + " " + record.sLastName + "<" + record.sEmail + ">";
            if (seen.insert(sEntry).second)
                entries.push_back(std::move(sEntry));
            for (const TImportNumber& number : record.numbers)
                entries.push_back(record.sFirstName + "<" + number.sNumber + ">");
        }
        benchmark::DoNotOptimize(entries.data());
    }
}

// The Skype tool's friends with a number read into the list at once, then
// sorted by name and by leading number as the list shows them.
void BM_SkypeContactsIntoTheList(benchmark::State& state)
{
    std::vector<std::string> records;
    for (int i = 0; i < state.range(0); ++i)
        records.push_back("Friend " + std::to_string((i * 7919) % 100000) + "<#SKYPEOUT#><+4930" + std::to_string(i) + ">");
    StepOfAFreshRun(state, EImportContactsMode::ImportSkypeTool, [&](CImportRun& run) {
        run.AddSkypeContacts(records);
        return run.GetRows().size() == records.size();
    });
}

CFoundContacts& Table(int iCount)
{
    static std::map<int, CFoundContacts> tables;
    CFoundContacts& table = tables[iCount];
    if (table.IsEmpty())
        for (const TContact& user : Users(iCount))
            table.Insert(user);
    return table;
}

void BM_TableByPosition(benchmark::State& state)
{
    CFoundContacts& table = Table(int(state.range(0)));
    for (auto _ : state)
        for (size_t i = 0; i < table.GetCount(); ++i)
            benchmark::DoNotOptimize(table.GetAt(i));
}

// Each position by a walk from the first row, as the add runs' position
// reads were before the table kept the last one.
void BM_TableFromTheFirstRow(benchmark::State& state)
{
    CFoundContacts& table = Table(int(state.range(0)));
    for (auto _ : state) {
        for (size_t i = 0; i < table.GetCount(); ++i) {
            std::string sKey;
            const TContact* pContact = table.First(sKey);
            for (size_t j = 0; j < i; ++j)
                pContact = table.Next(sKey);
            benchmark::DoNotOptimize(pContact);
        }
    }
}

void BM_TableInKeyOrder(benchmark::State& state)
{
    CFoundContacts& table = Table(int(state.range(0)));
    for (auto _ : state) {
        std::string sKey;
        for (const TContact* pContact = table.First(sKey); pContact != nullptr; pContact = table.Next(sKey))
            benchmark::DoNotOptimize(pContact);
    }
}

void BM_VectorByIndex(benchmark::State& state)
{
    const std::vector<TContact> users = Users(int(state.range(0)));
    for (auto _ : state)
        for (size_t i = 0; i < users.size(); ++i)
            benchmark::DoNotOptimize(&users[i]);
}

void BM_StdMapByPosition(benchmark::State& state)
{
    std::map<std::string, TContact> users;
    for (const TContact& user : Users(int(state.range(0))))
        users.emplace(user.userName, user);
    for (auto _ : state)
        for (size_t i = 0; i < users.size(); ++i)
            benchmark::DoNotOptimize(&std::next(users.begin(), std::ptrdiff_t(i))->second);
}

BENCHMARK(BM_AddRunThroughGetContactAt)->Arg(10)->Arg(1000)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhoneAddRunThroughGetContactAt)
    ->Arg(10)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2500)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAll)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkypeContactsIntoTheList)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordsIntoTheList)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordsIntoAHashSet)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableByPosition)->Arg(2500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableFromTheFirstRow)->Arg(2500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableInKeyOrder)->Arg(2500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorByIndex)->Arg(2500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMapByPosition)->Arg(2500)->Unit(benchmark::kMillisecond);

} // namespace
