// The pass filter over the blocks of a G.711 call (20 ms each): the playout's
// anti-image low-pass at 96 kHz on a zero-stuffed block, the microphone's
// anti-alias low-pass at 48 kHz and the echo reference's at 16 kHz. Ours runs
// the five-section design in double; the peer runs the same design through
// spandsp's fixed-point biquad sections, its cascade for telephony filters.
#include "voice/engine/base/AudioPassFilter.h"
#include "voice/engine/base/PassFilterTable.h"

#include <benchmark/benchmark.h>
#include <stdint.h>
#include <spandsp/biquad.h>

#include <cmath>
#include <vector>

namespace {

// A 1 kHz tone at the source rate, every factor-th sample, zeros between.
std::vector<int16_t> Block(int iSourceRate)
{
    const int iFactor = iSourceRate / 8000;
    std::vector<int16_t> block(static_cast<size_t>(iSourceRate / 50));
    for (size_t i = 0; i < block.size(); i += static_cast<size_t>(iFactor))
        block[i] = static_cast<int16_t>(9000.0 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / iSourceRate));
    return block;
}

const VoiceEngine::TPassFilterDesign* Design(int iSourceRate)
{
    for (const VoiceEngine::TPassFilterDesign& design : VoiceEngine::kPassFilterDesigns) {
        if (design.iSourceRate == iSourceRate && design.iFilterRate == 8000)
            return &design;
    }
    return nullptr;
}

void PassFilterOurs(benchmark::State& state)
{
    const int iRate = static_cast<int>(state.range(0));
    VoiceEngine::CAudioPassFilter filter;
    filter.Init(iRate, 8000);
    const std::vector<int16_t> block = Block(iRate);
    std::vector<int16_t> work(block.size());
    for (auto _ : state) {
        work = block;
        filter.Process(work.data(), static_cast<int>(work.size()));
        benchmark::DoNotOptimize(work.data());
    }
}

// The same blocks as the playout filters them: the samples alone, the zeros
// between them never stored.
void PassFilterOursUpsampled(benchmark::State& state)
{
    const int iRate = static_cast<int>(state.range(0));
    const int iFactor = iRate / 8000;
    VoiceEngine::CAudioPassFilter filter;
    filter.Init(iRate, 8000);
    const std::vector<int16_t> block = Block(iRate);
    std::vector<int16_t> samples;
    for (size_t i = 0; i < block.size(); i += static_cast<size_t>(iFactor))
        samples.push_back(block[i]);
    std::vector<int16_t> out(block.size());
    for (auto _ : state) {
        filter.ProcessUpsampled(samples.data(), static_cast<int>(samples.size()), iFactor, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

void PassFilterSpandsp(benchmark::State& state)
{
    const int iRate = static_cast<int>(state.range(0));
    const float* pTaps = Design(iRate)->taps;
    auto q15 = [](double d) { return static_cast<int32_t>(std::lround(d * 32768.0)); };
    biquad2_state_t sections[5];
    for (int s = 0; s < 5; ++s) {
        const float* p = pTaps + 6 * s;
        biquad2_init(&sections[s], q15(p[0]), q15(-p[4]), q15(-p[5]), q15(p[1] / p[0]), q15(p[2] / p[0]));
    }
    const std::vector<int16_t> block = Block(iRate);
    std::vector<int16_t> work(block.size());
    for (auto _ : state) {
        work = block;
        for (int16_t& sample : work) {
            for (biquad2_state_t& section : sections)
                sample = biquad2(&section, sample);
        }
        benchmark::DoNotOptimize(work.data());
    }
}

BENCHMARK(PassFilterOurs)->Arg(96000)->Arg(48000)->Arg(16000);
BENCHMARK(PassFilterOursUpsampled)->Arg(96000)->Arg(48000)->Arg(16000);
BENCHMARK(PassFilterSpandsp)->Arg(96000)->Arg(48000)->Arg(16000);

} // namespace
