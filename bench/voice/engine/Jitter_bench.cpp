// One 20 ms frame at 16 kHz through the jitter buffer: PutFrame and one
// playout pass that stretches the played packet (the sink reports an empty
// buffer, so every pass expands), beside speexdsp's jitter buffer putting and
// getting the same stream.
#include "voice/engine/JitterBuffer.h"

#include <benchmark/benchmark.h>
#include <speex/speex_jitter.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kRate = 16000;
constexpr int kFrame = kRate / 50;

class CEmptySink : public VoiceEngine::CJitterBufferPlayout
{
public:
    int GetBufferedBytes() override { return 0; }
    void Play(const int16_t* pSamples, int iBytes) override
    {
        benchmark::DoNotOptimize(pSamples);
        benchmark::DoNotOptimize(iBytes);
    }
};

std::vector<int16_t> Voiced()
{
    std::vector<int16_t> samples(kFrame * 50);
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = 2.0 * M_PI * static_cast<double>(i) / 80.0;
        samples[i] = static_cast<int16_t>(7000.0 * (std::sin(t) + 0.4 * std::sin(3 * t + 0.5)));
    }
    return samples;
}

void JitterOurs(benchmark::State& state)
{
    const std::vector<int16_t> stream = Voiced();
    CEmptySink sink;
    VoiceEngine::CJitterBuffer buffer;
    buffer.DriveByHand();
    buffer.Init(nullptr, &sink, kRate, 16, 2 * kFrame, 65, 0);
    uint16_t usSeq = 0;
    for (auto _ : state) {
        const int16_t* pFrame = stream.data() + (usSeq % 50) * kFrame;
        buffer.PutFrame(pFrame, 2 * kFrame, usSeq++, 60);
        buffer.PlayoutPass(0);
    }
    VoiceEngine::TJitterStatistics statistics;
    buffer.GetStatistics(statistics);
    state.counters["expansions"] = statistics.iExpansions;
    buffer.Stop();
}
BENCHMARK(JitterOurs);

void JitterSpeexdsp(benchmark::State& state)
{
    const std::vector<int16_t> stream = Voiced();
    std::vector<char> out(2 * kFrame);
    JitterBuffer* pJitter = jitter_buffer_init(kFrame);
    spx_uint32_t uiTimestamp = 0;
    uint32_t uiSeq = 0;
    for (auto _ : state) {
        JitterBufferPacket packet {};
        packet.data = reinterpret_cast<char*>(const_cast<int16_t*>(stream.data() + (uiSeq % 50) * kFrame));
        packet.len = 2 * kFrame;
        packet.timestamp = uiTimestamp;
        packet.span = kFrame;
        packet.sequence = uiSeq++;
        jitter_buffer_put(pJitter, &packet);
        JitterBufferPacket got {};
        got.data = out.data();
        got.len = static_cast<spx_uint32_t>(out.size());
        spx_int32_t iOffset = 0;
        jitter_buffer_get(pJitter, &got, kFrame, &iOffset);
        jitter_buffer_tick(pJitter);
        benchmark::DoNotOptimize(out.data());
        uiTimestamp += kFrame;
    }
    jitter_buffer_destroy(pJitter);
}
BENCHMARK(JitterSpeexdsp);

} // namespace
