// One 20 ms frame encoded and decoded per iteration, through the vocoder
// and through the library it wraps called directly (spandsp's G.711, G.726
// and IMA ADPCM, WebRTC's iLBC, libspeex, bcg729 for G.729A), in one run.
#include "voice/engine/Vocoder.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
#include <spandsp.h>
#include <tg_owt/modules/audio_coding/codecs/ilbc/ilbc.h>
}
#include <benchmark/benchmark.h>
#include <speex/speex.h>

#include <cmath>
#include <vector>

namespace {

// The two sines together peak at 8000 at most, so the cast to 16 bits can't overflow. The phase
// follows the sample index, not time, so a 320-sample frame begins with the same 160 samples as
// the short one.
std::vector<int16_t> Frame(int iSamples)
{
    std::vector<int16_t> samples(static_cast<size_t>(iSamples));
    for (int i = 0; i < iSamples; ++i)
        samples[static_cast<size_t>(i)] = static_cast<int16_t>(6000 * std::sin(0.21 * i) + 2000 * std::sin(1.3 * i));
    return samples;
}

void Vocoder(benchmark::State& state)
{
    const int iCodec = static_cast<int>(state.range(0));
    // Two bytes a sample over 20 ms: a rate of 8000 gives 320 bytes, or 160 samples, and 16000
    // gives 640 bytes.
    const int iPcmBytes = VoiceEngine::CVocoder::GetSampleRate(iCodec) * 2 * 20 / 1000;
    auto pVocoder = VoiceEngine::CVocoder::Create();
    pVocoder->Init(iCodec, iPcmBytes);
    const auto pcm = Frame(iPcmBytes / 2);
    std::vector<uint8_t> payload(1000);
    std::vector<int16_t> out(static_cast<size_t>(iPcmBytes / 2));
    for (auto _ : state) {
        // Set back to the full 1000 bytes on each pass, because the same variable goes on to
        // Decode as the payload's length.
        int iPayload = static_cast<int>(payload.size());
        pVocoder->Encode(pcm.data(), iPcmBytes, payload.data(), iPayload);
        int iOut = 0;
        pVocoder->Decode(payload.data(), iPayload, out.data(), iPcmBytes, iOut);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(Vocoder)->Arg(1)->Arg(2)->Arg(3)->Arg(5)->Arg(6)->Arg(7)->Arg(10)->Arg(16);

void SpandspG711(benchmark::State& state)
{
    const auto pcm = Frame(160);
    // A-law takes one byte per sample and keeps no memory between samples, so 160 bytes fit
    // exactly and there is no coder state to create or free.
    uint8_t payload[160];
    int16_t out[160];
    for (auto _ : state) {
        for (int i = 0; i < 160; ++i)
            payload[i] = linear_to_alaw(pcm[static_cast<size_t>(i)]);
        for (int i = 0; i < 160; ++i)
            out[i] = alaw_to_linear(payload[i]);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(SpandspG711);

void SpandspG726(benchmark::State& state)
{
    const int iRate = static_cast<int>(state.range(0));
    // Given a null state, spandsp allocates one, hence the frees after the loop. ADPCM adapts from
    // sample to sample, so each direction has its own state running on across iterations, and both
    // need the same rate and packing to stay in step.
    g726_state_t* pEncoder = g726_init(nullptr, iRate, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    g726_state_t* pDecoder = g726_init(nullptr, iRate, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    const auto pcm = Frame(160);
    uint8_t payload[160];
    int16_t out[160];
    for (auto _ : state) {
        const int iBytes = g726_encode(pEncoder, payload, pcm.data(), 160);
        g726_decode(pDecoder, out, payload, iBytes);
        benchmark::DoNotOptimize(out);
    }
    g726_free(pEncoder);
    g726_free(pDecoder);
}
BENCHMARK(SpandspG726)->Arg(32000)->Arg(16000);

void SpandspIma(benchmark::State& state)
{
    ima_adpcm_state_t* pEncoder = ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0);
    ima_adpcm_state_t* pDecoder = ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0);
    const auto pcm = Frame(160);
    // DVI4 puts a 4-byte header before the samples, then 4 bits for each: 4 + 160 / 2 = 84 bytes.
    uint8_t payload[84];
    int16_t out[160];
    for (auto _ : state) {
        const int iBytes = ima_adpcm_encode(pEncoder, payload, pcm.data(), 160);
        ima_adpcm_decode(pDecoder, out, payload, iBytes);
        benchmark::DoNotOptimize(out);
    }
    ima_adpcm_free(pEncoder);
    ima_adpcm_free(pDecoder);
}
BENCHMARK(SpandspIma);

void Speex(benchmark::State& state)
{
    const bool bWide = state.range(0) != 0;
    const SpeexMode* pMode = speex_lib_get_mode(bWide ? SPEEX_MODEID_WB : SPEEX_MODEID_NB);
    void* pEncoder = speex_encoder_init(pMode);
    void* pDecoder = speex_decoder_init(pMode);
    int iValue = 8;
    speex_encoder_ctl(pEncoder, SPEEX_SET_QUALITY, &iValue);
    iValue = 1;
    speex_decoder_ctl(pDecoder, SPEEX_SET_ENH, &iValue);
    SpeexBits bits;
    speex_bits_init(&bits);
    auto pcm = Frame(bWide ? 320 : 160);
    std::vector<int16_t> out(pcm.size());
    char payload[200];
    for (auto _ : state) {
        // One bit buffer serves both directions. The encoder appends to it, so it must be emptied
        // first or the last pass's bits would lead the new frame.
        speex_bits_reset(&bits);
        speex_encode_int(pEncoder, pcm.data(), &bits);
        speex_bits_insert_terminator(&bits);
        const int iBytes = speex_bits_write(&bits, payload, sizeof(payload));
        // Loading the written bytes back rewinds the buffer, so the decoder starts at the first
        // bit of this frame.
        speex_bits_read_from(&bits, payload, iBytes);
        speex_decode_int(pDecoder, &bits, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(pEncoder);
    speex_decoder_destroy(pDecoder);
}
BENCHMARK(Speex)->Arg(0)->Arg(1);

void WebRtcIlbc(benchmark::State& state)
{
    IlbcEncoderInstance* pEncoder = nullptr;
    IlbcDecoderInstance* pDecoder = nullptr;
    WebRtcIlbcfix_EncoderCreate(&pEncoder);
    WebRtcIlbcfix_DecoderCreate(&pDecoder);
    // The 20 ms mode fixes the sizes below: 160 samples become 38 bytes. The 30 ms mode would need
    // 240 samples and 50 bytes, and both ends must use the same mode.
    WebRtcIlbcfix_EncoderInit(pEncoder, 20);
    WebRtcIlbcfix_DecoderInit(pDecoder, 20);
    const auto pcm = Frame(160);
    uint8_t payload[38];
    int16_t out[160];
    for (auto _ : state) {
        const int iBytes = WebRtcIlbcfix_Encode(pEncoder, pcm.data(), 160, payload);
        int16_t sType = 0;
        WebRtcIlbcfix_Decode(pDecoder, payload, static_cast<size_t>(iBytes), out, &sType);
        benchmark::DoNotOptimize(out);
    }
    WebRtcIlbcfix_EncoderFree(pEncoder);
    WebRtcIlbcfix_DecoderFree(pDecoder);
}
BENCHMARK(WebRtcIlbc);

void Bcg729(benchmark::State& state)
{
    // The 0 leaves voice activity detection off, so each 10 ms frame comes out as a full 10 bytes.
    // The decoder calls below rely on this when they pass a fixed length of 10.
    bcg729EncoderChannelContextStruct* pEncoder = initBcg729EncoderChannel(0);
    bcg729DecoderChannelContextStruct* pDecoder = initBcg729DecoderChannel();
    const auto pcm = Frame(160);
    uint8_t payload[20];
    int16_t out[160];
    for (auto _ : state) {
        // G.729 codes 10 ms at a time, so a 20 ms frame takes two calls: k = 0 turns samples 0 to
        // 79 into bytes 0 to 9, k = 1 turns samples 80 to 159 into bytes 10 to 19.
        for (int k = 0; k < 2; ++k) {
            uint8_t ucLength = 0;
            bcg729Encoder(pEncoder, &pcm[static_cast<size_t>(80 * k)], payload + 10 * k, &ucLength);
        }
        for (int k = 0; k < 2; ++k)
            bcg729Decoder(pDecoder, payload + 10 * k, 10, 0, 0, 0, out + 80 * k);
        benchmark::DoNotOptimize(out);
    }
    closeBcg729EncoderChannel(pEncoder);
    closeBcg729DecoderChannel(pDecoder);
}
BENCHMARK(Bcg729);

} // namespace
