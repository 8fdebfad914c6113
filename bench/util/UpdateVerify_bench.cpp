// The live update's check of a staged set before the swap: SHA-256 and
// size of ten 5 MB files (50 MB) against their signed entries, beside the
// system's sha256sum over the same files in the same run.
#include "platform/TestFolder.h"
#include "util/UpdateManifest.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace Zeq::Ng;

constexpr int kFiles = 10;
constexpr size_t kFileBytes = 5 * 1024 * 1024;

// The staged files, written once for every benchmark of the run.
class CStagedSet
{
public:
    CStagedSet()
    {
        std::string sBytes(kFileBytes, '\0');
        for (int iFile = 0; iFile < kFiles; ++iFile) {
            for (size_t i = 0; i < sBytes.size(); ++i)
                sBytes[i] = static_cast<char>((i * 131 + static_cast<size_t>(iFile) * 7) % 251);
            const std::string sName = "file" + std::to_string(iFile) + ".new";
            std::ofstream(m_folder / sName, std::ios::binary) << sBytes;
            paths.push_back(m_folder / sName);
            entries.push_back({sName, sBytes.size(), HashUpdateBytes(sBytes)});
        }
    }
    std::vector<std::string> paths;
    std::vector<TUpdateManifestEntry> entries;

private:
    Zeq::Platform::CTestFolder m_folder;
};

CStagedSet& Staged()
{
    static CStagedSet set;
    return set;
}

void BM_VerifyStagedSet(benchmark::State& state)
{
    CStagedSet& set = Staged();
    for (auto _ : state) {
        for (int i = 0; i < kFiles; ++i) {
            if (!MatchesUpdateEntry(set.paths[i], set.entries[i]))
                std::abort();
        }
    }
    state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(kFileBytes));
}
BENCHMARK(BM_VerifyStagedSet)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: coreutils' sha256sum in a child process over the same files.
void BM_Sha256sumStagedSet(benchmark::State& state)
{
    CStagedSet& set = Staged();
    std::string sCommand = "sha256sum";
    for (const std::string& sPath : set.paths)
        sCommand += " '" + sPath + "'";
    sCommand += " >/dev/null";
    for (auto _ : state) {
        if (std::system(sCommand.c_str()) != 0) {
            state.SkipWithError("sha256sum did not run");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(kFileBytes));
}
// Wall time: the child's work is not this process's CPU time.
BENCHMARK(BM_Sha256sumStagedSet)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
