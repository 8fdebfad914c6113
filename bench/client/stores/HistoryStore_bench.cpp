// Loading a history file of 10^5 and 10^6 calls into an empty store, and
// loading it again into the store that holds it (the second load first
// empties the store entry by entry). A second load taking about as long as
// the first shows that emptying costs no more than a constant per entry.
// The peer reads the same file's lines into a std::map of records and then
// empties that map from the front the same way.
#include "client/stores/HistoryStore.h"
#include "client/stores/HistoryTesting.h"
#include "platform/Files.h"
#include "platform/TestFolder.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

namespace {

using namespace Zeq::Ng;

class CBenchAccount : public IHistoryAccount
{
public:
    bool IsLoggedOn() const override { return true; }
    std::string GetUserName() const override { return "anna"; }
};

// The history folder with the file of n calls, made once per size.
class CHistoryFolder
{
public:
    explicit CHistoryFolder(int64_t iEntries)
    {
        std::string sContent = "FILEVERSION=2\r\n----------\r\n";
        for (int64_t i = 0; i < iEntries; ++i) {
            sContent += "TYPE=CALL\r\nNUMBER=+4930" + std::to_string(1000000 + i) + "\r\nCALLSTARTTIME=" +
                        std::to_string(1700000000 + i) + "\r\nNEWVOICEMAIL=0\r\n----------\r\n";
        }
        std::string sError;
        Zeq::Platform::SaveFileAtomically(GetPath(), sContent, sError);
    }
    std::string GetFolder() const { return m_folder.Path(); }
    std::string GetPath() const { return m_folder / "History_anna.dat"; }

private:
    Zeq::Platform::CTestFolder m_folder;
};

const CHistoryFolder& FolderOf(int64_t iEntries)
{
    static std::map<int64_t, std::unique_ptr<CHistoryFolder>> folders;
    auto& pFolder = folders[iEntries];
    if (!pFolder)
        pFolder = std::make_unique<CHistoryFolder>(iEntries);
    return *pFolder;
}

// Argument 1: the timed load is the second one, into the loaded store.
void BM_HistoryLoad(benchmark::State& state)
{
    const CHistoryFolder& folder = FolderOf(state.range(0));
    Testing::CFakeRecordFactory factory;
    CBenchAccount account;
    for (auto _ : state) {
        state.PauseTiming();
        auto pStore = std::make_unique<CHistoryStore>(factory, account, folder.GetFolder());
        if (state.range(1) != 0)
            pStore->Load();
        state.ResumeTiming();
        pStore->Load();
        state.PauseTiming();
        pStore.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HistoryLoad)
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The peer: the file read whole, its records read into a map by id, and the
// map emptied from the front before the same records are read again.
void BM_MapLoad(benchmark::State& state)
{
    const CHistoryFolder& folder = FolderOf(state.range(0));
    Testing::CFakeRecordFactory factory;
    const auto load = [&](std::map<uint32_t, std::unique_ptr<IHistoryRecord>>& records) {
        while (!records.empty())
            records.erase(records.begin());
        std::string sContent;
        std::string sError;
        Zeq::Platform::ReadWholeFile(folder.GetPath(), sContent, sError);
        CHistoryReader reader(sContent);
        std::string sLine;
        uint32_t uiId = 0;
        while (reader.ReadLine(sLine)) {
            if (sLine != "TYPE=CALL")
                continue;
            std::unique_ptr<IHistoryRecord> pCall = factory.NewCall();
            if (pCall->Read(reader))
                records.emplace(uiId++, std::move(pCall));
        }
    };
    for (auto _ : state) {
        state.PauseTiming();
        auto pRecords = std::make_unique<std::map<uint32_t, std::unique_ptr<IHistoryRecord>>>();
        if (state.range(1) != 0)
            load(*pRecords);
        state.ResumeTiming();
        load(*pRecords);
        state.PauseTiming();
        pRecords.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MapLoad)->ArgsProduct({{100000, 1000000}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
