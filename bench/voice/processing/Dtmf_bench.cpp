// DTMF detection per 20 ms frame at 8000 Hz, ours beside spandsp's dtmf_rx,
// on the same audio: ten seconds of digits and pauses.
#include "voice/processing/DtmfDetector.h"

#include <benchmark/benchmark.h>
#include <spandsp.h>

#include <vector>

namespace {

// Feeds two DTMF detectors the same cached tone sequence, 160 samples at a time, with each
// detector keeping its state across frames and across the wrap. Audio builds the sequence on its
// first call, which both benchmarks make before their timed loop.
constexpr int kFrame = 160;

const std::vector<int16_t>& Audio()
{
    static const std::vector<int16_t> audio = [] {
        std::vector<int16_t> samples;
        const char* pDigits = "123456789*0#ABCD";
        // Both loops test the size, because the target can be reached in the middle of the digit
        // string; the resize below then cuts the overshoot of the last tone.
        while (samples.size() < 80000) {
            for (const char* p = pDigits; *p && samples.size() < 80000; ++p) {
                VoiceEngine::CAlignedBuffer<int16_t> tone;
                int nCount = 0;
                VoiceEngine::GenerateDtmfTone(*p, 8000, tone, nCount);
                samples.insert(samples.end(), tone.Data(), tone.Data() + nCount);
            }
        }
        samples.resize(80000);
        return samples;
    }();
    return audio;
}

void BM_DetectInFrame(benchmark::State& state)
{
    const auto& audio = Audio();
    VoiceEngine::CDtmfDetector detector;
    detector.Init(kFrame, 8000);
    size_t uiAt = 0;
    int iDigits = 0;
    for (auto _ : state) {
        char c = 0;
        iDigits += detector.DetectInFrame(audio.data() + uiAt, c);
        // 80000 is exactly 500 frames of 160, so the offset lands on 0 and no frame crosses the
        // end.
        uiAt = (uiAt + kFrame) % audio.size();
    }
    benchmark::DoNotOptimize(iDigits);
}
BENCHMARK(BM_DetectInFrame);

void BM_SpandspDtmfRx(benchmark::State& state)
{
    const auto& audio = Audio();
    dtmf_rx_state_t* pRx = dtmf_rx_init(nullptr, nullptr, nullptr);
    size_t uiAt = 0;
    char digits[64];
    for (auto _ : state) {
        dtmf_rx(pRx, audio.data() + uiAt, kFrame);
        // Without a callback the digits queue up inside the receiver; fetching them in each
        // iteration keeps that queue from filling.
        benchmark::DoNotOptimize(dtmf_rx_get(pRx, digits, sizeof digits));
        uiAt = (uiAt + kFrame) % audio.size();
    }
    dtmf_rx_free(pRx);
}
BENCHMARK(BM_SpandspDtmfRx);

} // namespace
