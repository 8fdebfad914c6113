// The twelve dial-key tones (100 ms each at 8000 Hz, two frequencies of
// about 7170 each) made as the program makes them, beside spandsp's dtmf_tx
// making the same twelve tones at the same level (-10 dBm0 per frequency).
#include "ui/app/KeyTones.h"

#include <benchmark/benchmark.h>
#include <spandsp.h>

#include <vector>

namespace {

constexpr char kKeys[] = "0123456789*#";
constexpr int kKeyCount = 12;

void BM_KeyTones(benchmark::State& state)
{
    for (auto _ : state) {
        Zeq::Ng::CKeyTones tones;
        benchmark::DoNotOptimize(tones.Find('#'));
    }
    state.SetItemsProcessed(state.iterations() * kKeyCount);
}
BENCHMARK(BM_KeyTones);

void BM_SpandspDtmfTx(benchmark::State& state)
{
    std::vector<int16_t> samples(Zeq::Ng::CKeyTones::kSamples * kKeyCount);
    for (auto _ : state) {
        dtmf_tx_state_t* pTx = dtmf_tx_init(nullptr);
        dtmf_tx_set_level(pTx, -10, 0);
        dtmf_tx_set_timing(pTx, 100, 0);
        dtmf_tx_put(pTx, kKeys, kKeyCount);
        int iMade = 0;
        while (iMade < static_cast<int>(samples.size())) {
            const int iNow = dtmf_tx(pTx, samples.data() + iMade, static_cast<int>(samples.size()) - iMade);
            if (iNow <= 0)
                break;
            iMade += iNow;
        }
        benchmark::DoNotOptimize(samples.data());
        dtmf_tx_free(pTx);
    }
    state.SetItemsProcessed(state.iterations() * kKeyCount);
}
BENCHMARK(BM_SpandspDtmfTx);

} // namespace
