// Decoding 10 s of speech (1000 frames, coded by bcg729's encoder) with our
// G.729A decoder and with bcg729's, 20 ms payloads of two frames.
#include "voice/engine/base/WaveFile.h"
#include "voice/processing/G729ADecoder.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kFrames = 1000;

const std::vector<uint8_t>& SpeechStream()
{
    static const std::vector<uint8_t> stream = [] {
        VoiceEngine::TWaveFormat format;
        std::vector<uint8_t> data;
        VoiceEngine::ReadWaveFile(std::string(ZD_SPEECH_DIR) + "/speech-8k.wav", format, data);
        std::vector<int16_t> samples(data.size() / 2);
        std::memcpy(samples.data(), data.data(), samples.size() * 2);
        std::vector<uint8_t> bytes;
        bcg729EncoderChannelContextStruct* pEncoder = initBcg729EncoderChannel(0);
        for (size_t f = 0; f < kFrames && !samples.empty(); ++f) {
            const size_t uiAt = f * 80 % (samples.size() / 80 * 80);
            uint8_t frame[10];
            uint8_t ucLength = 0;
            bcg729Encoder(pEncoder, &samples[uiAt], frame, &ucLength);
            bytes.insert(bytes.end(), frame, frame + ucLength);
        }
        closeBcg729EncoderChannel(pEncoder);
        return bytes;
    }();
    return stream;
}

void DecodeOurs(benchmark::State& state)
{
    const std::vector<uint8_t>& stream = SpeechStream();
    int16_t pcm[160];
    for (auto _ : state) {
        VoiceEngine::G729ADecoder decoder;
        decoder.Init();
        for (size_t i = 0; i + 20 <= stream.size(); i += 20) {
            uint16_t usCount = 0;
            decoder.Decode(&stream[i], 20, pcm, 160, usCount);
            benchmark::DoNotOptimize(pcm);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFrames));
}
BENCHMARK(DecodeOurs)->Unit(benchmark::kMillisecond);

void DecodeBcg729(benchmark::State& state)
{
    const std::vector<uint8_t>& stream = SpeechStream();
    int16_t pcm[80];
    for (auto _ : state) {
        bcg729DecoderChannelContextStruct* pDecoder = initBcg729DecoderChannel();
        for (size_t i = 0; i + 10 <= stream.size(); i += 10) {
            bcg729Decoder(pDecoder, &stream[i], 10, 0, 0, 0, pcm);
            benchmark::DoNotOptimize(pcm);
        }
        closeBcg729DecoderChannel(pDecoder);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFrames));
}
BENCHMARK(DecodeBcg729)->Unit(benchmark::kMillisecond);

} // namespace
