// 20 ms blocks: capture at 48 kHz stereo float to 8 and 16 kHz mono 16-bit,
// and playout at 8 and 16 kHz mono to 48 kHz stereo 16-bit, by our
// resamplers, libsoxr and speexdsp's resampler at quality 3 (the argument is
// the call rate). Every pair does the same work: the peers fold the stereo
// block to 16-bit mono first, as ours does, and resample one channel; on
// playout they resample one channel and write it into both of the frame.
#include "voice/engine/base/MicResample.h"
#include "voice/engine/base/SpeakerResample.h"

#include <benchmark/benchmark.h>
#include <soxr.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// 960 stereo pairs, 20 ms at 48 kHz, with the same value in both channels. A step of 0.13 radians
// is a tone of about 993 Hz, low enough to survive the reduction to 8 kHz.
std::vector<float> StereoFloat48k()
{
    std::vector<float> samples(2 * 960);
    for (size_t i = 0; i < 960; ++i)
        samples[2 * i] = samples[2 * i + 1] = 0.4f * std::sin(0.13f * static_cast<float>(i));
    return samples;
}

// Both channels into one 16-bit sample, half of each, as the capture side folds.
void FoldToMono(const std::vector<float>& stereo, std::vector<int16_t>& mono)
{
    for (size_t i = 0; i < mono.size(); ++i) {
        // 16384 is half of the 16-bit scale, so each channel gives half of the sum: 0.4 in both
        // becomes 6554 + 6554 = 13108. Full scale in both would give 32768, one more than fits,
        // which is why the sum is clamped before the cast.
        const long lValue = std::lrint(stereo[2 * i] * 16384.0f) + std::lrint(stereo[2 * i + 1] * 16384.0f);
        mono[i] = static_cast<int16_t>(std::clamp(lValue, -32768L, 32767L));
    }
}

// The caller must size frames for at least 2 * uiCount samples, since nothing here grows it.
// Anything past that count keeps its old content.
void ToStereo(const int16_t* pMono, size_t uiCount, std::vector<int16_t>& frames)
{
    for (size_t i = 0; i < uiCount; ++i)
        frames[2 * i] = frames[2 * i + 1] = pMono[i];
}

// The step is 0.7 radians per sample whatever the rate, so the tone is about 891 Hz at 8 kHz and
// twice that at 16 kHz.
std::vector<int16_t> Mono(int iRate)
{
    std::vector<int16_t> samples(static_cast<size_t>(iRate / 50));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(9000.0 * std::sin(0.7 * static_cast<double>(i)));
    return samples;
}

void MicOurs(benchmark::State& state)
{
    VoiceEngine::TWaveFormat format;
    VoiceEngine::MakeWaveFormat(true, 48000, 32, format);
    // The tag must be set before Init receives the format: the block holds floats, and 32 bits
    // alone could as well mean integers.
    format.usFormatTag = VoiceEngine::kWaveFormatFloat;
    VoiceEngine::CMicResample mic;
    mic.Init(format, static_cast<int>(state.range(0)));
    const std::vector<float> block = StereoFloat48k();
    int iCount = 0;
    for (auto _ : state) {
        const int16_t* pSamples = nullptr;
        // The length goes in as bytes, 1920 floats * 4 = 7680, while the count that comes back is
        // reported as it is.
        mic.Process(reinterpret_cast<const uint8_t*>(block.data()), static_cast<int>(block.size() * 4), pSamples,
            iCount);
        benchmark::DoNotOptimize(pSamples);
    }
    state.counters["out"] = iCount;
}

void MicSoxr(benchmark::State& state)
{
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    // SOXR_QQ is libsoxr's quickest recipe, a cubic interpolation, so its time stands for the
    // cheapest work that library offers.
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_QQ, 0);
    soxr_t soxr = soxr_create(48000, static_cast<double>(state.range(0)), 1, nullptr, &io, &quality, nullptr);
    const std::vector<float> block = StereoFloat48k();
    std::vector<int16_t> mono(960);
    // 20 ms comes to 160 samples at 8 kHz and 320 at 16 kHz. The spare room lets a resampler hand
    // out somewhat more in one pass, as its delay may make the count vary.
    std::vector<int16_t> out(400);
    size_t uiOut = 0;
    for (auto _ : state) {
        FoldToMono(block, mono);
        size_t uiDone = 0;
        soxr_process(soxr, mono.data(), mono.size(), &uiDone, out.data(), out.size(), &uiOut);
        benchmark::DoNotOptimize(out.data());
    }
    // The count of the last pass, not a sum, so it can be compared directly with the other capture
    // runs.
    state.counters["out"] = static_cast<double>(uiOut);
    soxr_delete(soxr);
}

void MicSpeex(benchmark::State& state)
{
    int iError = 0;
    SpeexResamplerState* pSpeex
        = speex_resampler_init(1, 48000, static_cast<spx_uint32_t>(state.range(0)), 3, &iError);
    const std::vector<float> block = StereoFloat48k();
    std::vector<int16_t> mono(960);
    std::vector<int16_t> out(400);
    spx_uint32_t uiOut = 0;
    for (auto _ : state) {
        FoldToMono(block, mono);
        // Both counts are in and out: speexdsp reads them as samples offered and room available,
        // then overwrites them with samples used and written. They are set again on each pass, or
        // the room would shrink to the last output.
        spx_uint32_t uiIn = static_cast<spx_uint32_t>(mono.size());
        uiOut = static_cast<spx_uint32_t>(out.size());
        speex_resampler_process_int(pSpeex, 0, mono.data(), &uiIn, out.data(), &uiOut);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["out"] = uiOut;
    speex_resampler_destroy(pSpeex);
}

void SpeakerOurs(benchmark::State& state)
{
    VoiceEngine::TWaveFormat format;
    VoiceEngine::MakeWaveFormat(true, 48000, 16, format);
    VoiceEngine::CSpeakerResample speaker;
    speaker.Init(format, static_cast<int>(state.range(0)));
    const std::vector<int16_t> block = Mono(static_cast<int>(state.range(0)));
    int iBytes = 0;
    for (auto _ : state) {
        const uint8_t* pOut = nullptr;
        speaker.Process(48000.0, block.data(), static_cast<int>(block.size()), pOut, iBytes);
        benchmark::DoNotOptimize(pOut);
    }
    // A stereo 16-bit frame is 4 bytes, so this turns bytes into frames, the unit the two peers
    // report: 3840 bytes would be 960.
    state.counters["out"] = iBytes / 4;
}

void SpeakerSoxr(benchmark::State& state)
{
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_QQ, 0);
    soxr_t soxr = soxr_create(static_cast<double>(state.range(0)), 48000, 1, nullptr, &io, &quality, nullptr);
    const std::vector<int16_t> block = Mono(static_cast<int>(state.range(0)));
    std::vector<int16_t> out(1200);
    // Twice the size of out, so ToStereo fits whatever count the resampler returns, up to the full
    // 1200.
    std::vector<int16_t> frames(2 * out.size());
    size_t uiOut = 0;
    for (auto _ : state) {
        size_t uiDone = 0;
        soxr_process(soxr, block.data(), block.size(), &uiDone, out.data(), out.size(), &uiOut);
        // Just the uiOut samples of this pass are spread, as the resampler may return fewer than
        // out can hold.
        ToStereo(out.data(), uiOut, frames);
        benchmark::DoNotOptimize(frames.data());
    }
    state.counters["out"] = static_cast<double>(uiOut);
    soxr_delete(soxr);
}

void SpeakerSpeex(benchmark::State& state)
{
    int iError = 0;
    SpeexResamplerState* pSpeex
        = speex_resampler_init(1, static_cast<spx_uint32_t>(state.range(0)), 48000, 3, &iError);
    const std::vector<int16_t> block = Mono(static_cast<int>(state.range(0)));
    std::vector<int16_t> out(1200);
    std::vector<int16_t> frames(2 * out.size());
    spx_uint32_t uiOut = 0;
    for (auto _ : state) {
        spx_uint32_t uiIn = static_cast<spx_uint32_t>(block.size());
        // Restored to 1200 before each call, because the call replaces it with the number of
        // samples written, nominally 960 for 20 ms at 48 kHz.
        uiOut = static_cast<spx_uint32_t>(out.size());
        speex_resampler_process_int(pSpeex, 0, block.data(), &uiIn, out.data(), &uiOut);
        ToStereo(out.data(), uiOut, frames);
        benchmark::DoNotOptimize(frames.data());
    }
    state.counters["out"] = uiOut;
    speex_resampler_destroy(pSpeex);
}

// The argument is the output rate for the capture runs and the input rate for the playout runs;
// the device side stays at 48000 in all six.
BENCHMARK(MicOurs)->Arg(8000)->Arg(16000);
BENCHMARK(MicSoxr)->Arg(8000)->Arg(16000);
BENCHMARK(MicSpeex)->Arg(8000)->Arg(16000);
BENCHMARK(SpeakerOurs)->Arg(8000)->Arg(16000);
BENCHMARK(SpeakerSoxr)->Arg(8000)->Arg(16000);
BENCHMARK(SpeakerSpeex)->Arg(8000)->Arg(16000);

} // namespace
