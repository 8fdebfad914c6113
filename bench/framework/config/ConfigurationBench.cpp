// Reads of the configuration tree per second: single values and the section
// search that configured classes run at start-up.
#include "framework/config/ConfigurationStore.h"

#include <benchmark/benchmark.h>

namespace {

using namespace Zeq::Ng::Configuration;

// Fills a CConfigurationStore with 200 server sections and measures two ways of reading them.
// BM_GetValue asks for one value by its path, while BM_FindAllSections steps through the sections
// with a TServer, whose constructor ties its members to value names. Both build the tree before
// the timed loop.
struct TServer : CConfigItemList
{
    std::string sName;
    int32_t iPort = 0;
    TServer()
    {
        AddString(&sName, "Name");
        AddInteger(&iPort, "Port", 80);
    }
};

// A tree of a few thousand values below the system root.
void Fill(CConfigurationStore& store)
{
    store.SetRoot();
    // Each section takes 2 values and 10 more below "detail", so the tree holds 200 * 12 = 2400.
    for (int iSection = 0; iSection < 200; ++iSection) {
        const std::string sKey = "\\system\\connections\\tcp\\server\\s" + std::to_string(iSection);
        store.SetValue(sKey, "name", CConfigurationValue("server " + std::to_string(iSection)));
        store.SetValue(sKey, "port", CConfigurationValue(5000 + iSection));
        for (int i = 0; i < 10; ++i) {
            store.SetValue(sKey + "\\detail", "v" + std::to_string(i), CConfigurationValue(i));
        }
    }
}

void BM_GetValue(benchmark::State& state)
{
    CConfigurationStore store;
    Fill(store);
    CConfigurationValue value;
    int i = 0;
    for (auto _ : state) {
        // The path differs in case from the one Fill wrote and leaves out "\system", so a hit
        // needs the store to ignore case and to start from its root.
        store.GetValue("Connections\\tcp\\Server\\s" + std::to_string(i++ % 200), "Port", value);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetValue);

void BM_FindAllSections(benchmark::State& state)
{
    CConfigurationStore store;
    Fill(store);
    TServer server;
    int64_t iSections = 0;
    for (auto _ : state) {
        for (bool bFound = store.FindFirst("Connections\\tcp\\Server", server); bFound;
             bFound = store.FindNext(server)) {
            ++iSections;
        }
    }
    // The rate is per section found, not per pass over the tree.
    state.SetItemsProcessed(iSections);
}
BENCHMARK(BM_FindAllSections);

} // namespace
