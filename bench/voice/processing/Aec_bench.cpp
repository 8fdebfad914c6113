// The echo canceller front-end per 20 ms frame at 8 and 16 kHz beside
// speexdsp's MDF (same tail) and WebRTC's AEC (high suppression), on the
// room model's far end and microphone.
#include "testing/room/RoomModel.h"
#include "testing/room/WebRtcApm.h"
#include "voice/processing/EchoCanceler.h"

#include <benchmark/benchmark.h>
#include <speex/speex_echo.h>

#include <vector>

namespace {

const Zeq::Testing::TRoomSignals& Room(int nRate)
{
    static Zeq::Testing::TRoomSignals rooms[2];
    Zeq::Testing::TRoomSignals& room = rooms[nRate == 16000];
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
        uiAt = (uiAt + B) % (room.mic.size() / B * B);
    }
}
BENCHMARK(BM_EchoCanceler)->Arg(8000)->Arg(16000);

void BM_SpeexMdf(benchmark::State& state)
{
    const int nRate = static_cast<int>(state.range(0));
    const auto& room = Room(nRate);
    const int B = room.FrameLength();
    const auto far = Zeq::Testing::ToPcm16(room.far);
    const auto mic = Zeq::Testing::ToPcm16(room.mic);
    SpeexEchoState* pEcho = speex_echo_state_init(B, nRate == 8000 ? 1024 : 2048);
    int iRate = nRate;
    speex_echo_ctl(pEcho, SPEEX_ECHO_SET_SAMPLING_RATE, &iRate);
    std::vector<int16_t> out(static_cast<size_t>(B));
    size_t uiAt = 0;
    for (auto _ : state) {
        speex_echo_cancellation(pEcho, mic.data() + uiAt, far.data() + uiAt, out.data());
        uiAt = (uiAt + static_cast<size_t>(B)) % (mic.size() / static_cast<size_t>(B) * static_cast<size_t>(B));
    }
    speex_echo_state_destroy(pEcho);
}
BENCHMARK(BM_SpeexMdf)->Arg(8000)->Arg(16000);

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
        std::copy(mic.begin() + static_cast<long>(uiAt), mic.begin() + static_cast<long>(uiAt + B), frame.begin());
        apm.Reverse(far.data() + uiAt);
        apm.Capture(frame.data());
        uiAt = (uiAt + B) % (mic.size() / B * B);
    }
}
BENCHMARK(BM_WebRtcAec)->Arg(8000)->Arg(16000);

} // namespace
