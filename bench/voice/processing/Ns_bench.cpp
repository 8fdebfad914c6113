// The noise suppressor per 20 ms and 10 ms frame at 8 and 16 kHz beside
// speexdsp's preprocessor (denoise on) and WebRTC's noise suppression; the voice-
// activity detector per frame beside WebRTC's voice detection. Speech of the
// fixture with white noise at 10 dB SNR.
#include "testing/room/WebRtcApm.h"
#include "voice/engine/base/WaveFile.h"
#include "voice/processing/NoiseSuppressor.h"
#include "voice/processing/VoiceActivityDetector.h"

#include <benchmark/benchmark.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Mixes speech with noise once, before timing, and then has each noise suppressor or voice
// detector chew through it frame by frame. CFrames owns the mixed signal and hands out a fresh
// copy of the next frame, because the suppressors overwrite what they are given. Every benchmark
// builds its own CFrames, but the fixed seed makes the signal the same for all that use the same
// rate and frame length. Processor state is kept between iterations.
std::vector<int16_t> NoisySpeech(int nRate, int nFrame)
{
    VoiceEngine::TWaveFormat format;
    std::vector<uint8_t> data;
    VoiceEngine::ReadWaveFile(std::string(ZD_SPEECH_DIR) + "/speech-" + std::to_string(nRate / 1000) + "k.wav", format, data);
    std::vector<int16_t> samples(data.size() / 2);
    std::memcpy(samples.data(), data.data(), samples.size() * 2);
    double dPower = 0;
    for (int16_t s : samples)
        dPower += static_cast<double>(s) * s;
    // The lower bound of 1 avoids dividing by zero when no samples were read.
    dPower /= std::max<size_t>(samples.size(), 1);
    std::mt19937 rng(3);
    // 10 dB below the speech is a tenth of its mean power, and the deviation is the root of that:
    // a mean power of 1000000 gives a variance of 100000 and a deviation of about 316.
    std::normal_distribution<double> noise(0.0, std::sqrt(dPower / 10));
    // Clamped before the conversion, since a double outside the 16-bit range has no defined result
    // when cast.
    for (int16_t& s : samples)
        s = static_cast<int16_t>(std::clamp(s + noise(rng), -32768.0, 32767.0));
    // Cut to whole frames so that the walk in CFrames wraps exactly at the end.
    samples.resize(samples.size() / static_cast<size_t>(nFrame) * static_cast<size_t>(nFrame));
    return samples;
}

// Walks the signal frame by frame, round and round, into a scratch frame.
class CFrames
{
public:
    // Rate times milliseconds over 1000 gives the frame length: 320 samples for 20 ms at 16000 Hz,
    // 80 for 10 ms at 8000.
    explicit CFrames(int nRate, int nFrameMs = 20)
        : m_signal(NoisySpeech(nRate, nRate * nFrameMs / 1000))
        , m_nFrame(nRate * nFrameMs / 1000)
        , m_frame(static_cast<size_t>(m_nFrame))
    {
    }
    // The pointer leads to the one scratch frame, so its contents last until the next call and may
    // be changed freely. The signal must hold at least one frame: an empty one would make the
    // modulo divide by zero. The copy is timed in every benchmark alike.
    int16_t* Next()
    {
        std::memcpy(m_frame.data(), m_signal.data() + m_uiAt, m_frame.size() * sizeof(int16_t));
        m_uiAt = (m_uiAt + m_frame.size()) % m_signal.size();
        return m_frame.data();
    }
    int Length() const { return m_nFrame; }

private:
    std::vector<int16_t> m_signal;
    // Has to stay declared before m_frame, whose size is taken from it during construction.
    int m_nFrame;
    std::vector<int16_t> m_frame;
    size_t m_uiAt = 0;
};

void BM_NoiseSuppressor(benchmark::State& state)
{
    const int nRate = static_cast<int>(state.range(0));
    CFrames frames(nRate, static_cast<int>(state.range(1)));
    VoiceEngine::CNoiseSuppressor ns;
    ns.Init(static_cast<uint32_t>(frames.Length()), static_cast<uint32_t>(nRate));
    for (auto _ : state)
        ns.ProcessPcm16(frames.Next());
}
BENCHMARK(BM_NoiseSuppressor)->ArgNames({"rate", "ms"})->ArgsProduct({{8000, 16000}, {20, 10}});

void BM_SpeexPreprocessDenoise(benchmark::State& state)
{
    const int nRate = static_cast<int>(state.range(0));
    CFrames frames(nRate, static_cast<int>(state.range(1)));
    // Speex fixes the frame length at creation, so each pairing of rate and duration gets its own
    // state.
    SpeexPreprocessState* pSpeex = speex_preprocess_state_init(frames.Length(), nRate);
    int iOn = 1;
    speex_preprocess_ctl(pSpeex, SPEEX_PREPROCESS_SET_DENOISE, &iOn);
    for (auto _ : state)
        speex_preprocess_run(pSpeex, frames.Next());
    speex_preprocess_state_destroy(pSpeex);
}
BENCHMARK(BM_SpeexPreprocessDenoise)->ArgNames({"rate", "ms"})->ArgsProduct({{8000, 16000}, {20, 10}});

void BM_WebRtcNoiseSuppression(benchmark::State& state)
{
    const int nRate = static_cast<int>(state.range(0));
    // Uses the default 20 ms frames only, unlike the two benchmarks above, which also run at 10
    // ms.
    CFrames frames(nRate);
    Zeq::Testing::CWebRtcApm apm(nRate);
    apm.Apm().noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
    apm.Apm().noise_suppression()->Enable(true);
    for (auto _ : state)
        apm.Capture(frames.Next());
}
BENCHMARK(BM_WebRtcNoiseSuppression)->Arg(8000)->Arg(16000);

void BM_SpectralVad(benchmark::State& state)
{
    const int nRate = static_cast<int>(state.range(0));
    CFrames frames(nRate);
    VoiceEngine::CSpectralVad vad;
    vad.Init(nRate, frames.Length());
    std::vector<float> frame(static_cast<size_t>(frames.Length()));
    float fEnergy, fPeak, fNoise;
    int iActive = 0;
    for (auto _ : state) {
        const int16_t* p = frames.Next();
        // The detector takes floats, so scaling to the range from -1 to 1 is counted in its time.
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = p[i] / 32768.0f;
        iActive += vad.Process(frame.data(), fEnergy, fPeak, fNoise);
    }
    // Using the sum keeps the compiler from discarding the detector's results as unused.
    benchmark::DoNotOptimize(iActive);
}
BENCHMARK(BM_SpectralVad)->Arg(8000)->Arg(16000);

void BM_WebRtcVoiceDetection(benchmark::State& state)
{
    const int nRate = static_cast<int>(state.range(0));
    CFrames frames(nRate);
    Zeq::Testing::CWebRtcApm apm(nRate);
    // Only voice detection is switched on here, and the result of Capture is summed as its
    // decision.
    apm.Apm().voice_detection()->Enable(true);
    int iActive = 0;
    for (auto _ : state)
        iActive += apm.Capture(frames.Next());
    benchmark::DoNotOptimize(iActive);
}
BENCHMARK(BM_WebRtcVoiceDetection)->Arg(8000)->Arg(16000);

} // namespace
