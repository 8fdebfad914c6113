// The largest input of the jitter buffer's time-scaler (eight 30 ms packets
// at 16 kHz) compressed to at most an eighth, the most its search reaches
// per packet, beside SoundTouch compressing the same samples. The pair does
// the same work: the same input becomes an output of the same length
// (SoundTouch's tempo is the ratio ours reaches, and it hands out as many
// samples), and SoundTouch overlaps and searches over 15 ms as ours does
// with 30 ms packets.
#include "voice/engine/PacketWsola.h"

#include <benchmark/benchmark.h>
#include <soundtouch/SoundTouch.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kRate = 16000;
constexpr int kPacket = kRate * 30 / 1000;
constexpr int kInput = 2 * kPacket * 8;

std::vector<int16_t> Voiced()
{
    std::vector<int16_t> samples(kInput);
    for (int i = 0; i < kInput; ++i) {
        const double t = 2.0 * M_PI * i / 80.0;
        samples[static_cast<size_t>(i)] = static_cast<int16_t>(7000.0 * (std::sin(t) + 0.4 * std::sin(3 * t + 0.5)));
    }
    return samples;
}

int CompressFully(VoiceEngine::CPacketWsola& wsola, const std::vector<int16_t>& in, std::vector<int16_t>& out)
{
    int iOut = 0;
    wsola.TimeScale(in.data(), kInput, nullptr, 0, out.data(), iOut, 0, kInput / 8);
    return iOut;
}

// The length our time-scaler compresses the input to.
int OursOutputLength()
{
    VoiceEngine::CPacketWsola wsola;
    wsola.Init(kRate, kPacket, 8);
    std::vector<int16_t> out(kInput + kPacket);
    return CompressFully(wsola, Voiced(), out);
}

void TimeScaleOurs(benchmark::State& state)
{
    VoiceEngine::CPacketWsola wsola;
    wsola.Init(kRate, kPacket, 8);
    const std::vector<int16_t> in = Voiced();
    std::vector<int16_t> out(kInput + kPacket);
    int iOut = 0;
    for (auto _ : state) {
        iOut = CompressFully(wsola, in, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["out"] = iOut;
}
BENCHMARK(TimeScaleOurs);

void TimeScaleSoundTouch(benchmark::State& state)
{
    const std::vector<int16_t> in = Voiced();
    std::vector<soundtouch::SAMPLETYPE> samples(in.begin(), in.end());
    for (auto& s : samples)
        s /= 32768.0f;
    const int iLength = OursOutputLength();
    std::vector<soundtouch::SAMPLETYPE> out(kInput);
    soundtouch::SoundTouch touch;
    touch.setSampleRate(kRate);
    touch.setChannels(1);
    touch.setSetting(SETTING_USE_QUICKSEEK, 0);
    touch.setSetting(SETTING_OVERLAP_MS, 15);
    touch.setSetting(SETTING_SEEKWINDOW_MS, 15);
    touch.setTempo(static_cast<double>(kInput) / iLength);
    unsigned uiOut = 0;
    for (auto _ : state) {
        touch.putSamples(samples.data(), kInput);
        touch.flush();
        uiOut = touch.receiveSamples(out.data(), static_cast<unsigned>(iLength));
        touch.clear();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["out"] = uiOut;
}
BENCHMARK(TimeScaleSoundTouch);

} // namespace
