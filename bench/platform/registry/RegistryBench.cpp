// Registry reads and writes per second on a store in a temporary folder.
#include "platform/registry/RegKey.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

using namespace Zeq::Platform::Registry;

class CTempStore
{
public:
    CTempStore()
    {
        char folder[] = "/tmp/zd-registry-bench-XXXXXX";
        m_sFolder = mkdtemp(folder) != nullptr ? folder : "/tmp";
        m_pStore = std::make_unique<CRegistryStore>(m_sFolder + "/registry.db");
        CRegKey::Hive(EHive::eCurrentUser, *m_pStore).Create("Software\\Bench\\Values", m_key);
    }
    ~CTempStore()
    {
        m_pStore.reset();
        std::filesystem::remove_all(m_sFolder);
    }
    const CRegKey& Key() const { return m_key; }
    CRegistryStore& Store() { return *m_pStore; }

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
        store.Key().QueryValue("NAME" + std::to_string(i++ % 64), &uiType, &sData);
        benchmark::DoNotOptimize(sData);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueryValue);

void BM_OpenKeyPath(benchmark::State& state)
{
    CTempStore store;
    const CRegKey root = CRegKey::Hive(EHive::eCurrentUser, store.Store());
    CRegKey key;
    for (auto _ : state) {
        root.Open("software\\bench\\values", key);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenKeyPath);

} // namespace
