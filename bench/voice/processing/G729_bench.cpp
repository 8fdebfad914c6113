// 10 s of speech (1000 frames) through our G.729A coder and through bcg729:
// decoding (frames coded by bcg729's encoder, 20 ms payloads of two frames)
// and encoding.
#include "voice/engine/base/WaveFile.h"
#include "voice/processing/G729ADecoder.h"
#include "voice/processing/G729AEncoder.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Measures whole passes over the same ten seconds of speech, 1000 frames of 80 samples, rather
// than single frames. Speech loads the samples once, and SpeechStream codes them once with bcg729,
// so both decoders read identical bytes and both encoders identical samples. Each timed iteration
// creates its coder anew, so every pass starts from the same state and includes the set-up. The
// frame count also feeds the items-per-second figure and must match what the loops process.
constexpr size_t kFrames = 1000;

// 10 s of the speech fixture, repeated as needed.
const std::vector<int16_t>& Speech()
{
    static const std::vector<int16_t> speech = [] {
        VoiceEngine::TWaveFormat format;
        std::vector<uint8_t> data;
        VoiceEngine::ReadWaveFile(std::string(ZD_SPEECH_DIR) + "/speech-8k.wav", format, data);
        // Two bytes make one sample; the copy takes the file's 16-bit samples in the host's byte
        // order.
        std::vector<int16_t> samples(data.size() / 2);
        std::memcpy(samples.data(), data.data(), samples.size() * 2);
        std::vector<int16_t> tenSeconds(kFrames * 80);
        // The fixture repeats through the modulo. The test for an empty one avoids dividing by
        // zero and leaves ten seconds of silence instead.
        for (size_t i = 0; i < tenSeconds.size() && !samples.empty(); ++i)
            tenSeconds[i] = samples[i % samples.size()];
        return tenSeconds;
    }();
    return speech;
}

// The 0 given to the encoder turns voice-activity detection off, so every frame is coded in full
// as 10 bytes, 10000 in all. The decoders depend on this: they cut the stream at fixed steps, and
// one shorter frame would shift everything after it.
const std::vector<uint8_t>& SpeechStream()
{
    static const std::vector<uint8_t> stream = [] {
        const std::vector<int16_t>& samples = Speech();
        std::vector<uint8_t> bytes;
        bcg729EncoderChannelContextStruct* pEncoder = initBcg729EncoderChannel(0);
        for (size_t i = 0; i + 80 <= samples.size(); i += 80) {
            uint8_t frame[10];
            uint8_t ucLength = 0;
            bcg729Encoder(pEncoder, &samples[i], frame, &ucLength);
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
        // A 20-byte payload holds two frames and yields 160 samples, so a pass takes 500 calls.
        for (size_t i = 0; i + 20 <= stream.size(); i += 20) {
            uint16_t usCount = 0;
            decoder.Decode(&stream[i], 20, pcm, 160, usCount);
            benchmark::DoNotOptimize(pcm);
        }
    }
    // Counts codec frames, not calls, which makes the rate comparable with bcg729's one frame per
    // call.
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
            // The three zeros say that the frame is not erased, is not a silence descriptor and is
            // not an RFC 3389 comfort-noise payload, so the normal decoding path is timed.
            bcg729Decoder(pDecoder, &stream[i], 10, 0, 0, 0, pcm);
            benchmark::DoNotOptimize(pcm);
        }
        closeBcg729DecoderChannel(pDecoder);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFrames));
}
BENCHMARK(DecodeBcg729)->Unit(benchmark::kMillisecond);

void EncodeOurs(benchmark::State& state)
{
    const std::vector<int16_t>& speech = Speech();
    uint8_t bytes[20];
    for (auto _ : state) {
        VoiceEngine::G729AEncoder encoder;
        encoder.Init();
        for (size_t i = 0; i + 160 <= speech.size(); i += 160) {
            // Both counts are set again for each call, so nothing left by one call reaches the
            // next. 160 samples are two frames and fill the 20-byte buffer.
            uint16_t usSamples = 160;
            uint16_t usBytes = 0;
            encoder.Encode(&speech[i], usSamples, bytes, usBytes);
            benchmark::DoNotOptimize(bytes);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFrames));
}
BENCHMARK(EncodeOurs)->Unit(benchmark::kMillisecond);

// Voice-activity detection is off here too, so no frame gets the cheaper silence coding.
void EncodeBcg729(benchmark::State& state)
{
    const std::vector<int16_t>& speech = Speech();
    uint8_t frame[10];
    for (auto _ : state) {
        bcg729EncoderChannelContextStruct* pEncoder = initBcg729EncoderChannel(0);
        for (size_t i = 0; i + 80 <= speech.size(); i += 80) {
            uint8_t ucLength = 0;
            bcg729Encoder(pEncoder, &speech[i], frame, &ucLength);
            benchmark::DoNotOptimize(frame);
        }
        // Each pass closes the channel it opened; otherwise every iteration would leak one.
        closeBcg729EncoderChannel(pEncoder);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFrames));
}
BENCHMARK(EncodeBcg729)->Unit(benchmark::kMillisecond);

} // namespace
