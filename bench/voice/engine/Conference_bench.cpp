// Five legs at 16 kHz (the main leg and four more, raw PCM so the codec
// costs nothing): MixMicrophone plus MixIntoDeviceFrame per 20 ms, beside a
// baseline that does the same saturating sums with a plain loop over the
// same frames (four send mixes of four frames, the microphone mix, the
// device mix).
#include "voice/engine/Conferencer.h"
#include "voice/engine/FrameAdder.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kSamples = 320;
constexpr int kLegs = 4;

void Send(void*, void*, int, uint8_t* pBuffer, int iLength)
{
    benchmark::DoNotOptimize(pBuffer);
    benchmark::DoNotOptimize(iLength);
}

void ConferenceOurs(benchmark::State& state)
{
    VoiceEngine::CConferencer conferencer;
    conferencer.Init(nullptr, nullptr, &Send, 3000, 16000, kSamples, 12);
    int iHandle = 0;
    bool bMain = false;
    conferencer.Add(11, nullptr, iHandle, bMain);
    std::vector<int16_t> frame(kSamples, 100);
    for (int i = 0; i < kLegs; ++i) {
        conferencer.Add(11, nullptr, iHandle, bMain);
        conferencer.MarkActive(iHandle);
        for (int k = 0; k < 8; ++k)
            conferencer.GetInputStream(iHandle)->GetSpeaker().Play(frame.data(), 2 * kSamples);
    }
    std::vector<int16_t> farEnd(kSamples, 1000);
    conferencer.MixFarEnd(0, farEnd.data());
    const std::vector<int16_t> mainFrame(kSamples, 1000);
    uint64_t uiPosition = 0;
    for (auto _ : state) {
        std::vector<int16_t> mic(kSamples, 50);
        conferencer.MixMicrophone(mic.data(), mainFrame.data());
        std::vector<int16_t> device(mainFrame);
        conferencer.MixIntoDeviceFrame(device.data(), 2 * kSamples, uiPosition);
        benchmark::DoNotOptimize(device.data());
        uiPosition += 2 * kSamples;
        // Keep the legs' rings from running dry.
        state.PauseTiming();
        for (int h = 2; h <= kLegs + 1; ++h)
            conferencer.GetInputStream(h)->GetSpeaker().Play(frame.data(), 2 * kSamples);
        state.ResumeTiming();
    }
    conferencer.Clear();
}
BENCHMARK(ConferenceOurs);

void ConferenceBaseline(benchmark::State& state)
{
    std::vector<std::vector<int16_t>> legs(kLegs, std::vector<int16_t>(kSamples, 100));
    const std::vector<int16_t> mainFrame(kSamples, 1000);
    std::vector<int16_t> send(kSamples);
    for (auto _ : state) {
        std::vector<int16_t> mic(kSamples, 50);
        std::vector<int16_t> micMix(mic);
        for (int i = 0; i < kLegs; ++i) {
            send = mic;
            VoiceEngine::AddSaturated(send.data(), mainFrame.data(), kSamples);
            for (int j = 0; j < kLegs; ++j) {
                if (j != i)
                    VoiceEngine::AddSaturated(send.data(), legs[static_cast<size_t>(j)].data(), kSamples);
            }
            benchmark::DoNotOptimize(send.data());
            VoiceEngine::AddSaturated(micMix.data(), legs[static_cast<size_t>(i)].data(), kSamples);
        }
        std::vector<int16_t> device(mainFrame);
        for (int i = 0; i < kLegs; ++i)
            VoiceEngine::AddSaturated(device.data(), legs[static_cast<size_t>(i)].data(), kSamples);
        benchmark::DoNotOptimize(device.data());
        benchmark::DoNotOptimize(micMix.data());
    }
}
BENCHMARK(ConferenceBaseline);

} // namespace
