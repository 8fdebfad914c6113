// The microphone path per 20 ms frame at 8 and 16 kHz: CAudioComputation's
// ProcessMicFrame with echo path and gain control beside WebRTC's audio
// processing (AEC, NS, AGC) and speexdsp's MDF plus preprocessor, on the
// room model's frames.
#include "testing/room/RoomModel.h"
#include "testing/room/WebRtcApm.h"
#include "voice/processing/AudioComputation.h"

#include <benchmark/benchmark.h>
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <vector>

namespace {

// Runs complete microphone chains, not single stages, over a looping room recording held as 16-bit
// samples. Room prepares the far end and microphone once per rate; CBenchHost then stands between
// that recording and CAudioComputation, answering its questions about the playback position and
// handing out far-end samples. The host's frame counter drives both sides: it selects the
// microphone frame and sets the playback position, so it must advance once per processed frame.
// The WebRTC and Speex chains need no host and read the two signals at the same frame index.
struct TRoomPcm
{
    std::vector<int16_t> far;
    std::vector<int16_t> mic;
    // The samples of the microphone's whole frames, which far repeats.
    size_t uiLoop = 0;
};

// One slot per rate, filled on first use: 16000 has its own, and anything else shares slot 0, so
// only 8000 may be the other rate.
const TRoomPcm& Room(int nRate)
{
    static TRoomPcm rooms[2];
    TRoomPcm& pcm = rooms[nRate == 16000];
    if (pcm.mic.empty()) {
        Zeq::Testing::TRoomConfig config;
        config.nRate = nRate;
        config.dSeconds = 10.0;
        config.bNearEnd = false;
        const auto room = Zeq::Testing::MakeRoom(config);
        pcm.far = Zeq::Testing::ToPcm16(room.far);
        pcm.mic = Zeq::Testing::ToPcm16(room.mic);
        // Whole frames, and the start again past the end for the resampler's look-ahead.
        pcm.uiLoop = pcm.mic.size() / static_cast<size_t>(nRate / 50) * static_cast<size_t>(nRate / 50);
        // At 8000 Hz this puts 800 samples, 100 ms, behind the loop and fills them with the loop's
        // beginning. A read that starts on the loop's last frame then continues as if the signal
        // had already wrapped.
        pcm.far.resize(pcm.uiLoop + static_cast<size_t>(nRate / 10));
        std::copy_n(pcm.far.begin(), nRate / 10, pcm.far.begin() + static_cast<std::ptrdiff_t>(pcm.uiLoop));
    }
    return pcm;
}

// The played stream is the far end; the device plays one frame per frame.
class CBenchHost : public VoiceEngine::IAudioComputationHost
{
public:
    CBenchHost(const std::vector<int16_t>& far, int nFrameBytes, size_t uiLoopSamples)
        : m_far(far)
        , m_nFrameBytes(nFrameBytes)
        , m_nLoopSamples(uiLoopSamples)
    {
    }
    int64_t nFrames = 0;
    // Positions are in bytes. Playback is reported 12 frames ahead of the microphone frame in
    // hand: at 8000 Hz, with 320 bytes a frame, the first answer is 3840.
    int64_t GetPlayOutPosition(int64_t) override { return (nFrames + 12) * m_nFrameBytes; }
    // The comma expression stores 1.0 and then returns true, so both device rates are reported as
    // known and nominal.
    bool GetMicrophoneRate(double& d) override { return (d = 1.0, true); }
    bool GetSpeakerRate(double& d) override { return (d = 1.0, true); }
    // The played stream loops with the microphone's frames, so that the echo
    // path stays the same on every pass (a reference stuck at its end makes
    // the adaptive filter run away).
    const int16_t* Read(int64_t nPosition)
    {
        // The byte position is halved to samples, held at 0 if negative and wrapped, so 3840
        // becomes sample 1920. The start is always inside the loop, and the repeated 100 ms behind
        // it bounds how far a caller may read on.
        const int64_t nLoop = static_cast<int64_t>(m_nLoopSamples);
        return m_far.data() + (std::max<int64_t>(nPosition / 2, 0) % nLoop);
    }
    const int16_t* GetLastSpeakerFrame(int64_t nPosition, bool& bAhead, bool& bUnderrun) override
    {
        // The reference is reported as present each time, so neither flag sends the caller down a
        // path for missing playback.
        bAhead = bUnderrun = false;
        return Read(nPosition);
    }
    const int16_t* GetLastSpeakerFrameMix(int64_t nPosition, bool& bAhead, bool& bUnderrun) override
    {
        bAhead = bUnderrun = false;
        return Read(nPosition);
    }
    // The remaining callbacks do nothing, which leaves mixing, coding and sending out of the
    // measured time.
    bool HasMicrophoneBoost() override { return false; }
    void SetMicrophoneVolume(int) override { }
    void SetMicrophoneBoost(bool) override { }
    void MixFarEnd(int16_t*, int64_t) override { }
    void MixMicrophone(int16_t*, const int16_t*) override { }
    void EncodeAndSend(int16_t*, int) override { }
    void PutFrame(const int16_t*, int, uint16_t, int) override { }
    VoiceEngine::CDeviceConfiguration& GetDeviceConfiguration() override { return m_config; }

private:
    // Held by reference, so the recording must outlive the host; the one from Room is static.
    const std::vector<int16_t>& m_far;
    int m_nFrameBytes;
    size_t m_nLoopSamples;
    VoiceEngine::CDeviceConfiguration m_config;
};

void BM_ProcessMicFrame(benchmark::State& state)
{
    const int nRate = static_cast<int>(state.range(0));
    const int N = nRate / 50;
    const auto& room = Room(nRate);
    const size_t uiFrames = room.uiLoop / static_cast<size_t>(N);
    // Declared before the computation that receives its address, and therefore destroyed after it.
    CBenchHost host(room.far, 2 * N, room.uiLoop);
    VoiceEngine::CAudioComputation comp;
    comp.Init(&host, nRate, 2 * N, "Bench Mic", "Spk-Mic", true);
    std::vector<int16_t> frame(static_cast<size_t>(N));
    for (auto _ : state) {
        const size_t f = static_cast<size_t>(host.nFrames) % uiFrames;
        // Works on a copy, as the frame is passed in writable and the recording is needed again on
        // the next round.
        std::copy_n(room.mic.begin() + static_cast<long>(f * static_cast<size_t>(N)), N, frame.begin());
        comp.ProcessMicFrame(frame.data(), 2 * N, 0, false);
        // Moves the microphone frame and the playback position on together, keeping the delay
        // between them constant.
        ++host.nFrames;
    }
}
BENCHMARK(BM_ProcessMicFrame)->Arg(8000)->Arg(16000);

void BM_WebRtcAecNsAgc(benchmark::State& state)
{
    const int nRate = static_cast<int>(state.range(0));
    const size_t N = static_cast<size_t>(nRate / 50);
    const auto& room = Room(nRate);
    Zeq::Testing::CWebRtcApm apm(nRate);
    apm.Apm().echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression);
    apm.Apm().echo_cancellation()->Enable(true);
    apm.Apm().noise_suppression()->Enable(true);
    // This mode applies its gain to the samples alone and needs no analogue volume control, which
    // the benchmark does not have.
    apm.Apm().gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
    apm.Apm().gain_control()->Enable(true);
    std::vector<int16_t> frame(N);
    const size_t uiFrames = room.mic.size() / N;
    size_t f = 0;
    for (auto _ : state) {
        std::copy_n(room.mic.begin() + static_cast<long>(f * N), N, frame.begin());
        apm.Reverse(room.far.data() + f * N);
        apm.Capture(frame.data());
        f = (f + 1) % uiFrames;
    }
}
BENCHMARK(BM_WebRtcAecNsAgc)->Arg(8000)->Arg(16000);

void BM_SpeexMdfPreprocess(benchmark::State& state)
{
    const int nRate = static_cast<int>(state.range(0));
    const int N = nRate / 50;
    const auto& room = Room(nRate);
    // 1024 taps at 8000 Hz and 2048 at 16000 Hz both cover 128 ms, so the two rates cancel the
    // same length of echo.
    SpeexEchoState* pEcho = speex_echo_state_init(N, nRate == 8000 ? 1024 : 2048);
    int iRate = nRate;
    speex_echo_ctl(pEcho, SPEEX_ECHO_SET_SAMPLING_RATE, &iRate);
    SpeexPreprocessState* pPre = speex_preprocess_state_init(N, nRate);
    // Gives the preprocessor access to MDF's residual echo estimate; the stored pointer is why the
    // preprocessor is destroyed first below.
    speex_preprocess_ctl(pPre, SPEEX_PREPROCESS_SET_ECHO_STATE, pEcho);
    // Gain control is off by default in Speex, while denoising is on, so this one switch completes
    // the chain.
    int iOn = 1;
    speex_preprocess_ctl(pPre, SPEEX_PREPROCESS_SET_AGC, &iOn);
    std::vector<int16_t> out(static_cast<size_t>(N));
    const size_t uiFrames = room.mic.size() / static_cast<size_t>(N);
    size_t f = 0;
    for (auto _ : state) {
        speex_echo_cancellation(pEcho, room.mic.data() + f * static_cast<size_t>(N), room.far.data() + f * static_cast<size_t>(N),
            out.data());
        speex_preprocess_run(pPre, out.data());
        f = (f + 1) % uiFrames;
    }
    speex_preprocess_state_destroy(pPre);
    speex_echo_state_destroy(pEcho);
}
BENCHMARK(BM_SpeexMdfPreprocess)->Arg(8000)->Arg(16000);

} // namespace
