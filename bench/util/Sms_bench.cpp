// Re-encoding the composer's text after each change: a full 612-character
// 7-bit text and a 268-unit UCS-2 text.
#include "util/EncodedSms.h"

#include <benchmark/benchmark.h>

namespace {

void BM_EncodeSms(benchmark::State& state)
{
    std::string sText;
    for (int i = 0; i < (state.range(0) ? 268 : 612); ++i)
        sText += state.range(0) ? "\xD0\x90" : "a";
    Zeq::Ng::CEncodedSms sms;
    for (auto _ : state) {
        sms.SetText(sText);
        benchmark::DoNotOptimize(sms.GetPartCount());
    }
}
BENCHMARK(BM_EncodeSms)->Arg(0)->Arg(1);

} // namespace
