// The worst time-scale step of the jitter buffer's time-scaler: the largest
// input of 30 ms packets at 16 kHz compressed in all 50 steps, beside
// SoundTouch compressing the same samples by the same ratio.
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

void TimeScaleOurs(benchmark::State& state)
{
    VoiceEngine::CPacketWsola wsola;
    wsola.Init(kRate, kPacket, 8);
    const std::vector<int16_t> in = Voiced();
    std::vector<int16_t> out(kInput + kPacket);
    int iOut = 0;
    for (auto _ : state) {
        // An upper bound of 1 never ends early: all 50 steps run.
        wsola.TimeScale(in.data(), kInput, nullptr, 0, out.data(), iOut, 0, 1);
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
    std::vector<soundtouch::SAMPLETYPE> out(kInput);
    soundtouch::SoundTouch touch;
    touch.setSampleRate(kRate);
    touch.setChannels(1);
    touch.setSetting(SETTING_USE_QUICKSEEK, 0);
    touch.setTempo(8.0); // the largest the time-scaler's search reaches per packet
    unsigned uiOut = 0;
    for (auto _ : state) {
        touch.putSamples(samples.data(), kInput);
        touch.flush();
        uiOut = touch.receiveSamples(out.data(), kInput);
        touch.clear();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["out"] = uiOut;
}
BENCHMARK(TimeScaleSoundTouch);

} // namespace
