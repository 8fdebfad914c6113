// The echo canceller beside speexdsp's MDF (same tail) and WebRTC's AEC (high
// suppression), on the room model's far end and microphone: per 20 ms frame,
// the front-end (with its detectors and post filter; beside MDF with and
// without speexdsp's preprocessor) and its adaptive filter alone; and, once per case, how much echo each removes (counters, dB): a
// single reflection 5 to 120 ms late (ERLE over 5-15 s) and a room of 40 ms
// decay (ERLE at 3-5 s, 5-15 s, and near end to residual in double talk).
#include "testing/room/RoomModel.h"
#include "testing/room/WebRtcApm.h"
#include "voice/processing/EchoCanceler.h"

#include <benchmark/benchmark.h>
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace {

using Zeq::Testing::TRoomSignals;

// Runs the simulated room's far end and microphone through each canceller, frame by frame, for two
// purposes. The timing benchmarks walk a cached recording round and round and keep the canceller's
// state from one iteration to the next. The quality benchmarks push a whole recording once through
// a fresh canceller in Cancel, then compare signal powers in RatioDb, with Lag giving the delay by
// which the output must be shifted first. The tail length comes from the front-end's own class, so
// the bare filter and MDF are given the same number of taps for a rate.
int TailTaps(int nRate)
{
    return VoiceEngine::CEchoCanceler::FilterLengthForRate(nRate);
}

// Built on the first call for a rate and kept for the process, an empty microphone signal marking
// a slot not yet filled. 8000 takes slot 0 and 16000 slot 1; any other rate would also land in
// slot 0 and share its signal, so a new rate needs a slot of its own. Callers fetch the room
// before their timed loop, which keeps the simulation out of the measurement.
const TRoomSignals& Room(int nRate)
{
    static TRoomSignals rooms[2];
    TRoomSignals& room = rooms[nRate == 16000];
    if (room.mic.empty()) {
        Zeq::Testing::TRoomConfig config;
        config.nRate = nRate;
        config.dSeconds = 10.0;
        config.bNearEnd = false;
        room = Zeq::Testing::MakeRoom(config);
    }
    return room;
}

void BM_EchoCanceler(benchmark::State& state)
{
    const int nRate = static_cast<int>(state.range(0));
    const auto& room = Room(nRate);
    const size_t B = static_cast<size_t>(room.FrameLength());
    VoiceEngine::CEchoCanceler aec;
    aec.Init(nRate, static_cast<int>(B));
    std::vector<float> out(B);
    double dRatio = 1.0, dDoubleTalk = 0;
    VoiceEngine::TEchoLevels levels;
    size_t uiAt = 0;
    for (auto _ : state) {
        aec.Process(room.far.data() + uiAt, room.mic.data() + uiAt, out.data(), dRatio, dDoubleTalk, levels);
        // Steps one frame and wraps at the last whole frame, because size / B * B rounds down:
        // with B = 160 and 80100 samples the offset returns to 0 at 80000, and the remaining 100
        // samples are never read as a short frame.
        uiAt = (uiAt + B) % (room.mic.size() / B * B);
    }
}
BENCHMARK(BM_EchoCanceler)->Arg(8000)->Arg(16000);

// Runs the adaptive filter without the rest of the front-end. The last two arguments of Process
// are the same as in Cancel, so the time given here belongs to the configuration whose ERLE is
// reported below.
void BM_StatFdaf(benchmark::State& state)
{
    const int nRate = static_cast<int>(state.range(0));
    const auto& room = Room(nRate);
    const size_t B = static_cast<size_t>(room.FrameLength());
    VoiceEngine::CStatFdaf fdaf;
    fdaf.Init(nRate, static_cast<int>(B), TailTaps(nRate));
    std::vector<float> out(B);
    size_t uiAt = 0;
    for (auto _ : state) {
        fdaf.Process(room.far.data() + uiAt, room.mic.data() + uiAt, out.data(), true, nullptr);
        uiAt = (uiAt + B) % (room.mic.size() / B * B);
    }
}
BENCHMARK(BM_StatFdaf)->Arg(8000)->Arg(16000);

// Second argument 1: with the preprocessor on MDF's output (residual echo
// and noise suppression), the counterpart of the whole front-end.
void BM_SpeexMdf(benchmark::State& state)
{
    const int nRate = static_cast<int>(state.range(0));
    const auto& room = Room(nRate);
    const int B = room.FrameLength();
    // Speex works on 16-bit samples; converting the whole signal here keeps the conversion out of
    // the timed loop.
    const auto far = Zeq::Testing::ToPcm16(room.far);
    const auto mic = Zeq::Testing::ToPcm16(room.mic);
    SpeexEchoState* pEcho = speex_echo_state_init(B, TailTaps(nRate));
    int iRate = nRate;
    // The control call takes its value through a pointer. Without it MDF would go on assuming its
    // default of 8000 Hz.
    speex_echo_ctl(pEcho, SPEEX_ECHO_SET_SAMPLING_RATE, &iRate);
    SpeexPreprocessState* pPre = state.range(1) ? speex_preprocess_state_init(B, nRate) : nullptr;
    // The link lets the preprocessor ask MDF for its estimate of the residual echo. It keeps the
    // pointer, so the echo state has to outlive the preprocessor.
    if (pPre)
        speex_preprocess_ctl(pPre, SPEEX_PREPROCESS_SET_ECHO_STATE, pEcho);
    std::vector<int16_t> out(static_cast<size_t>(B));
    size_t uiAt = 0;
    for (auto _ : state) {
        // Speex wants the microphone first and the far end second, the reverse of our Process
        // calls. Swapped arguments would still compile, as both are 16-bit pointers.
        speex_echo_cancellation(pEcho, mic.data() + uiAt, far.data() + uiAt, out.data());
        if (pPre)
            speex_preprocess_run(pPre, out.data());
        uiAt = (uiAt + static_cast<size_t>(B)) % (mic.size() / static_cast<size_t>(B) * static_cast<size_t>(B));
    }
    // Destroyed before the echo state it points to.
    if (pPre)
        speex_preprocess_state_destroy(pPre);
    speex_echo_state_destroy(pEcho);
}
BENCHMARK(BM_SpeexMdf)->ArgNames({"rate", "preprocess"})->ArgsProduct({{8000, 16000}, {0, 1}});

void BM_WebRtcAec(benchmark::State& state)
{
    const int nRate = static_cast<int>(state.range(0));
    const auto& room = Room(nRate);
    const size_t B = static_cast<size_t>(room.FrameLength());
    const auto far = Zeq::Testing::ToPcm16(room.far);
    const auto mic = Zeq::Testing::ToPcm16(room.mic);
    Zeq::Testing::CWebRtcApm apm(nRate);
    apm.Apm().echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression);
    apm.Apm().echo_cancellation()->Enable(true);
    std::vector<int16_t> frame(B);
    size_t uiAt = 0;
    for (auto _ : state) {
        // Capture gets a writable frame, so each one is copied to scratch first and the recording
        // stays unchanged for the next round. The copy is part of the measured time.
        std::copy(mic.begin() + static_cast<long>(uiAt), mic.begin() + static_cast<long>(uiAt + B), frame.begin());
        // The far-end frame goes in before the microphone frame that contains its echo, so the
        // canceller has its reference at hand.
        apm.Reverse(far.data() + uiAt);
        apm.Capture(frame.data());
        uiAt = (uiAt + B) % (mic.size() / B * B);
    }
}
BENCHMARK(BM_WebRtcAec)->Arg(8000)->Arg(16000);

// What each canceller removes. Ours: the front-end with its post filter (the
// product's path; its output lags by half a frame) or the filter alone.
enum ECanceller { kFrontEnd, kFilter, kSpeex };

// Starts from an unadapted canceller on every call and returns floats for the whole frames only; a
// trailing partial frame is dropped, so the result can be shorter than room.mic.
std::vector<float> Cancel(const TRoomSignals& room, ECanceller eWhich)
{
    const size_t B = static_cast<size_t>(room.FrameLength());
    const size_t uiFrames = room.mic.size() / B;
    std::vector<float> out(uiFrames * B);
    if (eWhich == kSpeex) {
        SpeexEchoState* pEcho = speex_echo_state_init(static_cast<int>(B), TailTaps(room.nRate));
        int iRate = room.nRate;
        speex_echo_ctl(pEcho, SPEEX_ECHO_SET_SAMPLING_RATE, &iRate);
        const auto far = Zeq::Testing::ToPcm16(room.far);
        const auto mic = Zeq::Testing::ToPcm16(room.mic);
        std::vector<int16_t> frame(B);
        for (size_t f = 0; f < uiFrames; ++f) {
            // Each result is scaled back to floats, 16384 becoming 0.5, so that it can be compared
            // with the room's float signals.
            speex_echo_cancellation(pEcho, mic.data() + f * B, far.data() + f * B, frame.data());
            for (size_t i = 0; i < B; ++i)
                out[f * B + i] = frame[i] / 32768.0f;
        }
        speex_echo_state_destroy(pEcho);
        return out;
    }
    VoiceEngine::CEchoCanceler aec;
    VoiceEngine::CStatFdaf fdaf;
    aec.Init(room.nRate, static_cast<int>(B));
    fdaf.Init(room.nRate, static_cast<int>(B), TailTaps(room.nRate));
    // These live outside the loop and are handed to the front-end again with every frame.
    double dRatio = 1.0, dDoubleTalk = 0;
    VoiceEngine::TEchoLevels levels;
    for (size_t f = 0; f < uiFrames; ++f) {
        if (eWhich == kFrontEnd)
            aec.Process(room.far.data() + f * B, room.mic.data() + f * B, out.data() + f * B, dRatio, dDoubleTalk, levels);
        else
            fdaf.Process(room.far.data() + f * B, room.mic.data() + f * B, out.data() + f * B, true, nullptr);
    }
    return out;
}

// Power of a over b in dB over seconds [dFrom, dTo) of the frames select
// picks, b read uiLag samples later.
template <typename TSelect>
double RatioDb(const std::vector<float>& a, const std::vector<float>& b, const TRoomSignals& room, double dFrom, double dTo,
    size_t uiLag, TSelect select)
{
    const size_t B = static_cast<size_t>(room.FrameLength());
    double dA = 0, dB = 0;
    // Frames last 20 ms, hence 50 a second: seconds 5 to 15 are frames 250 to 749. Only b is
    // checked against its end below, so a and the activity flags must cover dTo seconds.
    for (size_t f = static_cast<size_t>(dFrom * 50); f < static_cast<size_t>(dTo * 50); ++f) {
        if (!select(f))
            continue;
        // A sample of a whose delayed partner lies past the end of b is left out of both sums,
        // which keeps the two powers over the same stretch.
        for (size_t i = f * B; i < (f + 1) * B && i + uiLag < b.size(); ++i) {
            dA += static_cast<double>(a[i]) * a[i];
            dB += static_cast<double>(b[i + uiLag]) * b[i + uiLag];
        }
    }
    // A ratio of summed powers, so loud frames weigh more than quiet ones; dA at 100 times dB
    // gives 20 dB. If no frame was picked both sums are 0 and the result is not a number.
    return 10 * std::log10(dA / dB);
}

// Half a frame for the front-end, which is 80 samples at 8000 Hz, and none for the bare filter or
// MDF. Without the shift the residual would be measured against the wrong samples at the edges of
// the selected frames.
size_t Lag(const TRoomSignals& room, ECanceller eWhich)
{
    return eWhich == kFrontEnd ? static_cast<size_t>(room.FrameLength() / 2) : 0;
}

void BM_SingleEchoErle(benchmark::State& state)
{
    const int nRate = static_cast<int>(state.range(0));
    // The argument is the enum's value, so the enum's order must stay in step with the numbers
    // spelled out in the argument name.
    const auto eWhich = static_cast<ECanceller>(state.range(2));
    Zeq::Testing::TRoomConfig config;
    config.nRate = nRate;
    config.dSeconds = 15.0;
    config.bNearEnd = false;
    config.dSingleEchoSeconds = static_cast<double>(state.range(1)) / 1000.0;
    const TRoomSignals room = Zeq::Testing::MakeRoom(config);
    double dErle = 0;
    for (auto _ : state) {
        const auto out = Cancel(room, eWhich);
        // With no near end in the room, what remains in the output counts as residual echo. The
        // first five seconds are left to adaptation, and frames without far-end activity are
        // skipped because they hold no echo to remove.
        dErle = RatioDb(room.mic, out, room, 5, 15, Lag(room, eWhich), [&](size_t f) { return room.farActive[f]; });
    }
    state.counters["ERLE_dB"] = dErle;
}
// One iteration is a whole 15 s recording, and the counters matter here rather than the time, so a
// single pass per case is enough.
BENCHMARK(BM_SingleEchoErle)
    ->ArgNames({"rate", "delay_ms", "ours_frontend0_filter1_speex2"})
    ->ArgsProduct({{8000, 16000}, {5, 20, 40, 60, 66, 80, 100, 120}, {kFrontEnd, kFilter, kSpeex}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Length and near end keep the room model's defaults. The recording has to reach second 15 and
// contain the near-end stretch, since RatioDb reads that far without checking its first signal.
void BM_Room40msErle(benchmark::State& state)
{
    const int nRate = static_cast<int>(state.range(0));
    const auto eWhich = static_cast<ECanceller>(state.range(2));
    Zeq::Testing::TRoomConfig config;
    config.nRate = nRate;
    config.bNonlinear = state.range(1) != 0;
    config.dTailSeconds = 0.040;
    const TRoomSignals room = Zeq::Testing::MakeRoom(config);
    const size_t uiLag = Lag(room, eWhich);
    // Near-end speech should survive cancelling, so frames that contain it would be counted as
    // residual echo and lower the ERLE.
    const auto farOnly = [&](size_t f) { return room.farActive[f] && !room.nearActive[f]; };
    for (auto _ : state) {
        const auto out = Cancel(room, eWhich);
        state.counters["ERLE_3s_dB"] = RatioDb(room.mic, out, room, 3, 5, uiLag, farOnly);
        state.counters["ERLE_5_15s_dB"] = RatioDb(room.mic, out, room, 5, 15, uiLag, farOnly);
        // The output is moved back by its lag and the true near end subtracted, which leaves the
        // remaining echo plus whatever damage was done to the near speech. The last uiLag samples
        // stay zero.
        std::vector<float> residual(out.size());
        for (size_t i = 0; i + uiLag < out.size(); ++i)
            residual[i] = out[i + uiLag] - room.near[i];
        // The residual is already aligned, hence a lag of 0. A higher figure means that the near
        // end came through better while both sides were talking.
        state.counters["double_talk_dB"] = RatioDb(room.near, residual, room, Zeq::Testing::kNearStartSeconds,
            Zeq::Testing::kNearEndSeconds, 0, [&](size_t f) { return room.nearActive[f] && room.farActive[f]; });
    }
}
BENCHMARK(BM_Room40msErle)
    ->ArgNames({"rate", "tanh", "ours_frontend0_filter1_speex2"})
    ->ArgsProduct({{8000, 16000}, {0, 1}, {kFrontEnd, kFilter, kSpeex}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
