// One full-duplex 20 ms step of a call between two engines on in-memory
// devices (capture chain, encode, decode, receive chain, playout pass, for
// both ends), beside a peer pipeline of Debian libraries doing the same for
// two ends (speexdsp's echo canceller and preprocessor with bcg729 for
// G.729A at 8 kHz, with libspeex for Speex wide band at 16 kHz, with
// spandsp's G.711 at 8 kHz, with plain copies for raw PCM at 16 kHz), in one
// run.
// WebRTC's audio processing cannot be the peer here: its symbols clash with
// the WebRTC iLBC coder linked into the engine, and it crashes on creation. The goal is at most
// 2 % of one core per end: a step's time / 2 / 20 ms. The mouth-to-ear
// delay of the engine, measured on real time with its own threads, is
// printed once.
#include <benchmark/benchmark.h>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}
#include <speex/speex.h>
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <spandsp.h>

#include <cstdio>
#include <cstring>

#include "voice/engine/VoiceCallTesting.h"
#include "voice/engine/base/SpeechFixtureTesting.h"

namespace {

using namespace VoiceEngine;

constexpr int kG711 = 1;
constexpr int kG729A = 16;
constexpr int kSpeexWide = 7;
constexpr int kPcmWide = 11;

std::vector<int16_t> Speech(int iRate)
{
    return LoadSpeechFixture(std::string(ZD_SPEECH_DIR) + (iRate == 8000 ? "/speech-8k.wav" : "/speech-16k.wav"),
        static_cast<size_t>(iRate / 50));
}

void PrintMouthToEar(int iCodec)
{
    const int iRate = CVocoder::GetSampleRate(iCodec);
    const std::vector<int16_t> speech = Speech(iRate);
    CTwoEngineCall call;
    call.a.pMicrophone->SetNearEnd(ToDeviceRate(speech, iRate));
    if (!call.Start(iCodec, false))
        return;
    call.RunRealTime(3500);
    std::vector<float> sent(speech.size());
    for (size_t i = 0; i < speech.size(); ++i)
        sent[i] = speech[i] / 32768.0f;
    const TMatch match = MedianMatch(sent, static_cast<size_t>(iRate / 2), static_cast<size_t>(3 * iRate),
        PlayedAtRate(*call.b.pSpeaker, iRate), iRate);
    std::printf("codec %d on real time: mouth-to-ear %d ms (correlation %.3f)\n", iCodec,
        match.iLagSamples * 1000 / iRate, match.dCorrelation);
}

void EngineStep(benchmark::State& state)
{
    const int iCodec = static_cast<int>(state.range(0));
    static bool bPrinted[32] = {};
    if (!bPrinted[iCodec]) {
        bPrinted[iCodec] = true;
        PrintMouthToEar(iCodec);
    }
    const int iRate = CVocoder::GetSampleRate(iCodec);
    const std::vector<int16_t> speech = Speech(iRate);
    // Keeping every played sample would time the test speakers' growing store.
    CTwoEngineCall call(false);
    call.a.pMicrophone->SetNearEnd(ToDeviceRate(speech, iRate));
    call.b.pMicrophone->SetNearEnd(ToDeviceRate(speech, iRate));
    if (!call.Start(iCodec)) {
        state.SkipWithError("the call did not start");
        return;
    }
    call.Run(500);
    for (auto _ : state)
        call.Run(20);
}
BENCHMARK(EngineStep)->Arg(kG711)->Arg(kG729A)->Arg(kSpeexWide)->Arg(kPcmWide)->Unit(benchmark::kMicrosecond);

// One end of the peer: echo cancellation, noise suppression and gain
// control on the microphone frame, then encode; decode of the far end's.
class CPeerEnd
{
public:
    explicit CPeerEnd(int iCodec)
        : m_iCodec(iCodec)
        , m_iSamples(CVocoder::GetSampleRate(iCodec) / 50)
    {
        const int iRate = CVocoder::GetSampleRate(iCodec);
        m_pEcho = speex_echo_state_init(m_iSamples, iRate == 16000 ? 2048 : 1024);
        int iValue = iRate;
        speex_echo_ctl(m_pEcho, SPEEX_ECHO_SET_SAMPLING_RATE, &iValue);
        m_pPreprocess = speex_preprocess_state_init(m_iSamples, iRate);
        speex_preprocess_ctl(m_pPreprocess, SPEEX_PREPROCESS_SET_ECHO_STATE, m_pEcho);
        iValue = 1;
        speex_preprocess_ctl(m_pPreprocess, SPEEX_PREPROCESS_SET_AGC, &iValue);
        m_vOut.resize(static_cast<size_t>(m_iSamples));
        if (iCodec == kSpeexWide) {
            const SpeexMode* pMode = speex_lib_get_mode(SPEEX_MODEID_WB);
            m_pSpeexEncoder = speex_encoder_init(pMode);
            m_pSpeexDecoder = speex_decoder_init(pMode);
            int iValue = 8;
            speex_encoder_ctl(m_pSpeexEncoder, SPEEX_SET_QUALITY, &iValue);
            iValue = 1;
            speex_decoder_ctl(m_pSpeexDecoder, SPEEX_SET_ENH, &iValue);
            speex_bits_init(&m_bits);
        } else if (iCodec == kG729A) {
            m_pEncoder = initBcg729EncoderChannel(0);
            m_pDecoder = initBcg729DecoderChannel();
        } else if (iCodec == kG711) {
            m_pG711 = g711_init(nullptr, G711_ALAW);
        }
    }
    ~CPeerEnd()
    {
        speex_preprocess_state_destroy(m_pPreprocess);
        speex_echo_state_destroy(m_pEcho);
        if (m_iCodec == kSpeexWide) {
            speex_bits_destroy(&m_bits);
            speex_encoder_destroy(m_pSpeexEncoder);
            speex_decoder_destroy(m_pSpeexDecoder);
        } else if (m_iCodec == kG729A) {
            closeBcg729EncoderChannel(m_pEncoder);
            closeBcg729DecoderChannel(m_pDecoder);
        } else if (m_pG711) {
            g711_free(m_pG711);
        }
    }

    // The played frame, the microphone frame (processed in place) and the
    // payload made of it.
    int Send(const int16_t* pPlayed, int16_t* pMic, uint8_t* pPayload)
    {
        speex_echo_cancellation(m_pEcho, pMic, pPlayed, m_vOut.data());
        speex_preprocess_run(m_pPreprocess, m_vOut.data());
        std::copy(m_vOut.begin(), m_vOut.end(), pMic);
        switch (m_iCodec) {
        case kSpeexWide:
            speex_bits_reset(&m_bits);
            speex_encode_int(m_pSpeexEncoder, pMic, &m_bits);
            speex_bits_insert_terminator(&m_bits);
            return speex_bits_write(&m_bits, reinterpret_cast<char*>(pPayload), kMaxPayload);
        case kG729A: {
            uint8_t ucLength = 0;
            bcg729Encoder(m_pEncoder, pMic, pPayload, &ucLength);
            bcg729Encoder(m_pEncoder, pMic + 80, pPayload + 10, &ucLength);
            return 20;
        }
        case kG711:
            return g711_encode(m_pG711, pPayload, pMic, m_iSamples);
        default:
            std::memcpy(pPayload, pMic, static_cast<size_t>(m_iSamples) * 2);
            return 2 * m_iSamples;
        }
    }
    void Receive(uint8_t* pPayload, int iBytes, int16_t* pOut)
    {
        switch (m_iCodec) {
        case kSpeexWide:
            speex_bits_read_from(&m_bits, reinterpret_cast<char*>(pPayload), iBytes);
            speex_decode_int(m_pSpeexDecoder, &m_bits, pOut);
            return;
        case kG729A:
            bcg729Decoder(m_pDecoder, pPayload, 10, 0, 0, 0, pOut);
            bcg729Decoder(m_pDecoder, pPayload + 10, 10, 0, 0, 0, pOut + 80);
            return;
        case kG711:
            g711_decode(m_pG711, pOut, pPayload, iBytes);
            return;
        default:
            std::memcpy(pOut, pPayload, static_cast<size_t>(iBytes));
            return;
        }
    }
    int Samples() const { return m_iSamples; }
    static constexpr int kMaxPayload = 640;

private:
    int m_iCodec;
    int m_iSamples;
    SpeexEchoState* m_pEcho = nullptr;
    SpeexPreprocessState* m_pPreprocess = nullptr;
    std::vector<int16_t> m_vOut;
    bcg729EncoderChannelContextStruct* m_pEncoder = nullptr;
    bcg729DecoderChannelContextStruct* m_pDecoder = nullptr;
    void* m_pSpeexEncoder = nullptr;
    void* m_pSpeexDecoder = nullptr;
    SpeexBits m_bits {};
    g711_state_t* m_pG711 = nullptr;
};

void PeerStep(benchmark::State& state)
{
    const int iCodec = static_cast<int>(state.range(0));
    const std::vector<int16_t> speech = Speech(CVocoder::GetSampleRate(iCodec));
    CPeerEnd a(iCodec);
    CPeerEnd b(iCodec);
    const size_t uiN = static_cast<size_t>(a.Samples());
    std::vector<int16_t> playedA(uiN, 0), playedB(uiN, 0), mic(uiN);
    uint8_t payload[CPeerEnd::kMaxPayload];
    size_t uiAt = 0;
    for (auto _ : state) {
        if (uiAt + uiN > speech.size())
            uiAt = 0;
        std::copy(speech.begin() + static_cast<long>(uiAt), speech.begin() + static_cast<long>(uiAt + uiN), mic.begin());
        int iBytes = a.Send(playedA.data(), mic.data(), payload);
        b.Receive(payload, iBytes, playedB.data());
        std::copy(speech.begin() + static_cast<long>(uiAt), speech.begin() + static_cast<long>(uiAt + uiN), mic.begin());
        iBytes = b.Send(playedB.data(), mic.data(), payload);
        a.Receive(payload, iBytes, playedA.data());
        uiAt += uiN;
        benchmark::DoNotOptimize(playedA.data());
    }
}
BENCHMARK(PeerStep)->Arg(kG711)->Arg(kG729A)->Arg(kSpeexWide)->Arg(kPcmWide)->Unit(benchmark::kMicrosecond);

} // namespace
