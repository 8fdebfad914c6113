// One 20 ms frame at 16 kHz through the jitter buffer: PutFrame and one
// playout pass, beside speexdsp's jitter buffer putting and getting the same
// stream. In the pair both do the same work: the sink's fill stays inside the
// buffer's levels, so each pass plays the packet as it came, as speexdsp's
// get hands it out (counters: packets played, packets stretched). A third
// run has the sink report an empty buffer, so every pass stretches its
// packet: work speexdsp's buffer never does (its time-scaling step is in the
// WSOLA benchmark beside SoundTouch).
#include "voice/engine/JitterBuffer.h"

#include <benchmark/benchmark.h>
#include <speex/speex_jitter.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kRate = 16000;
constexpr int kFrame = kRate / 50;

// A sink that always reports the same fill.
class CFixedSink : public VoiceEngine::CJitterBufferPlayout
{
public:
    int GetBufferedBytes() override { return m_iFill; }
    void Play(const int16_t* pSamples, int iBytes) override
    {
        benchmark::DoNotOptimize(pSamples);
        m_iPlayed += iBytes;
    }

    int m_iFill = 0;
    int64_t m_iPlayed = 0;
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

// bSteady: the fill stays 10 ms above the lowest level; otherwise the
// buffer looks empty.
void RunOurs(benchmark::State& state, bool bSteady)
{
    const std::vector<int16_t> stream = Voiced();
    CFixedSink sink;
    VoiceEngine::CJitterBuffer buffer;
    buffer.DriveByHand();
    buffer.Init(nullptr, &sink, kRate, 16, 2 * kFrame, 65, 0);
    if (bSteady)
        sink.m_iFill = (buffer.GetMinimumDelay() + 10) * 2 * kRate / 1000;
    uint16_t usSeq = 0;
    int64_t iPasses = 0;
    for (auto _ : state) {
        const int16_t* pFrame = stream.data() + (usSeq % 50) * kFrame;
        buffer.PutFrame(pFrame, 2 * kFrame, usSeq++, 60);
        buffer.PlayoutPass(0);
        ++iPasses;
    }
    VoiceEngine::TJitterStatistics statistics;
    buffer.GetStatistics(statistics);
    state.counters["played"] = static_cast<double>(sink.m_iPlayed) / (2.0 * kFrame * static_cast<double>(iPasses));
    state.counters["stretched"] = statistics.iExpansions + statistics.iCompressions;
    buffer.Stop();
}

void JitterOurs(benchmark::State& state)
{
    RunOurs(state, true);
}
BENCHMARK(JitterOurs);

void JitterOursStretchingEveryPacket(benchmark::State& state)
{
    RunOurs(state, false);
}
BENCHMARK(JitterOursStretchingEveryPacket);

void JitterSpeexdsp(benchmark::State& state)
{
    const std::vector<int16_t> stream = Voiced();
    std::vector<char> out(2 * kFrame);
    JitterBuffer* pJitter = jitter_buffer_init(kFrame);
    spx_uint32_t uiTimestamp = 0;
    uint32_t uiSeq = 0;
    int64_t iPlayed = 0;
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
        if (jitter_buffer_get(pJitter, &got, kFrame, &iOffset) == JITTER_BUFFER_OK)
            ++iPlayed;
        jitter_buffer_tick(pJitter);
        benchmark::DoNotOptimize(out.data());
        uiTimestamp += kFrame;
    }
    state.counters["played"] = static_cast<double>(iPlayed) / static_cast<double>(uiSeq);
    state.counters["stretched"] = 0;
    jitter_buffer_destroy(pJitter);
}
BENCHMARK(JitterSpeexdsp);

} // namespace
