/*
 * Checks the echo canceller on synthetic rooms and prints its figures beside speexdsp and WebRTC.
 * A room supplies the far end, the microphone signal, the clean near end and activity flags per
 * frame. RunOurs, RunSpeex and RunWebRtc each turn it into an output signal, EchoCancelerRatioDb
 * compares powers over chosen frames, and Figures combines these into three numbers. Time windows
 * are counted in frames of 20 ms, 50 to the second. Limits are asserted on this canceller alone;
 * the other two are printed for comparison.
 */
#include "voice/processing/EchoCanceler.h"
#include "testing/room/RoomModel.h"
#include "voice/engine/base/VoiceTraceTesting.h"
#include "testing/room/WebRtcApm.h"

#include <gtest/gtest.h>
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace VoiceEngine {
namespace {

using Zeq::Testing::TRoomSignals;

TEST(EchoCancelerTest, InitOnlyAtEightAndSixteenKilohertz)
{
    CEchoCanceler aec;
    EXPECT_TRUE(aec.Init(8000, 160));
    EXPECT_TRUE(aec.Init(16000, 320));
    EXPECT_FALSE(aec.Init(22050, 441));
    EXPECT_FALSE(aec.IsInit());
}

TEST(EchoCancelerTest, BothDetectorsActiveGiveStateFour)
{
    CEchoCanceler aec;
    ASSERT_TRUE(aec.Init(8000, 160));
    std::mt19937 rng(2);
    // A deviation of 0.1 is a mean power of 0.01, hence the -20 dB expected below; 1.5 dB allows
    // for the scatter of 160 samples.
    std::normal_distribution<float> dist(0.0f, 0.1f);
    std::vector<float> ref(160), mic(160), out(160);
    for (size_t i = 0; i < 160; ++i) {
        ref[i] = dist(rng);
        mic[i] = dist(rng);
    }
    // dDoubleTalk starts at 1.0 so that the check for 0.0 shows that Process wrote it.
    double dRatio = 1.0, dDoubleTalk = 1.0;
    TEchoLevels levels;
    // No floor learned yet: both detectors report activity.
    EXPECT_EQ(aec.Process(ref.data(), mic.data(), out.data(), dRatio, dDoubleTalk, levels), 4);
    EXPECT_EQ(dDoubleTalk, 0.0);
    EXPECT_NEAR(levels.fMicEnergyDb, -20.0f, 1.5f);
}

class EchoRoomTest : public ::testing::Test
{
protected:
    // Builds each room once and shares it between tests, keyed by rate and nonlinearity only. A
    // rate other than 16000 lands in the slot for 8000, so use just these two. An empty mic marks
    // a slot not built yet.
    static const TRoomSignals& Room(int nRate, bool bNonlinear)
    {
        static TRoomSignals rooms[2][2];
        TRoomSignals& room = rooms[nRate == 16000][bNonlinear];
        if (room.mic.empty()) {
            Zeq::Testing::TRoomConfig config;
            config.nRate = nRate;
            config.bNonlinear = bNonlinear;
            room = Zeq::Testing::MakeRoom(config);
        }
        return room;
    }
};

// Runs the front-end over the room from its start; the output per sample.
std::vector<float> RunOurs(const TRoomSignals& room, CEchoCanceler& aec, size_t uiFrames, int iChangeAt = -1,
    void (*change)(CEchoCanceler&) = nullptr)
{
    // The room must hold at least uiFrames whole frames. aec keeps its state on return, so a
    // caller can go on from frame uiFrames, as the freeze test does from 250.
    const size_t B = static_cast<size_t>(room.FrameLength());
    std::vector<float> out(uiFrames * B);
    double dRatio = 1.0, dDoubleTalk = 0;
    TEchoLevels levels;
    for (size_t f = 0; f < uiFrames; ++f) {
        if (static_cast<int>(f) == iChangeAt && change)
            change(aec);
        aec.Process(room.far.data() + f * B, room.mic.data() + f * B, out.data() + f * B, dRatio, dDoubleTalk, levels);
    }
    return out;
}

// A new front-end over the whole room.
std::vector<float> RunOurs(const TRoomSignals& room, bool bPostFilter = true)
{
    CEchoCanceler aec;
    // ASSERT_TRUE works only in functions returning void, so a failed Init is recorded here
    // without ending the run.
    EXPECT_TRUE(aec.Init(room.nRate, room.FrameLength()));
    // Must follow Init, which switches the post-filter on again.
    aec.EnablePostFilter(bPostFilter);
    return RunOurs(room, aec, room.mic.size() / static_cast<size_t>(room.FrameLength()));
}

TEST_F(EchoRoomTest, FreezeKeepsCancellingWithoutAdapting)
{
    const TRoomSignals& room = Room(8000, false);
    ASSERT_FALSE(room.mic.empty());
    CEchoCanceler aec;
    ASSERT_TRUE(aec.Init(8000, 160));
    aec.EnablePostFilter(false);
    // 250 frames are 5 s of adaptation; the post-filter is off so that the figures below come from
    // the adaptive filter alone.
    RunOurs(room, aec, 250);
    std::vector<float> before(512), after(512);
    int iCount = 0;
    aec.GetFilter(before.data(), 512, &iCount);
    aec.FreezeAdaptation(true);
    EXPECT_TRUE(aec.IsAdaptationFrozen());
    double dMic = 0, dOut = 0;
    std::vector<float> out(160);
    double dRatio = 1.0, dDoubleTalk = 0;
    TEchoLevels levels;
    // Goes on where RunOurs stopped: frames 250 to 399, 3 s that the filter has not yet processed.
    for (size_t f = 250; f < 400; ++f) {
        aec.Process(room.far.data() + f * 160, room.mic.data() + f * 160, out.data(), dRatio, dDoubleTalk, levels);
        for (size_t i = 0; i < 160; ++i) {
            dMic += std::pow(room.mic[f * 160 + i], 2);
            dOut += std::pow(out[i], 2);
        }
    }
    aec.GetFilter(after.data(), 512, &iCount);
    // The equality is exact, so a single adaptation step in the 150 frames would show. The 10 dB
    // below, a tenth of the power, shows that freezing does not stop the cancelling.
    EXPECT_EQ(after, before);
    EXPECT_GT(10 * std::log10(dMic / dOut), 10.0);
}

TEST_F(EchoRoomTest, PostFilterOffLeavesTheNextFrameUnfiltered)
{
    const TRoomSignals& room = Room(8000, false);
    ASSERT_FALSE(room.mic.empty());
    CEchoCanceler aec;
    ASSERT_TRUE(aec.Init(8000, 160));
    EXPECT_TRUE(aec.IsPostFilterEnabled());
    // The same filter alone, fed the same frames.
    CStatFdaf fdaf;
    // 1024 is what FilterLengthForRate gives at 8000 Hz; the reference filter needs the same
    // length for its output to match.
    ASSERT_TRUE(fdaf.Init(8000, 160, 1024));
    std::vector<float> out(160), plain(160);
    double dRatio = 1.0, dDoubleTalk = 0;
    TEchoLevels levels;
    for (size_t f = 0; f < 60; ++f) {
        if (f == 50)
            aec.EnablePostFilter(false);
        aec.Process(room.far.data() + f * 160, room.mic.data() + f * 160, out.data(), dRatio, dDoubleTalk, levels);
        fdaf.Process(room.far.data() + f * 160, room.mic.data() + f * 160, plain.data(), true, nullptr);
        // Frame 49 is the last post-filtered one and must differ, or the equality from frame 50 on
        // would prove nothing. That equality is exact, so it also shows that 50 post-filtered
        // frames left the adaptive filter untouched.
        if (f == 49) {
            EXPECT_NE(out, plain);
        }
        if (f >= 50) {
            EXPECT_EQ(out, plain) << f;
        }
    }
}

// Power ratio in dB of a over b over the frames a selector picks, b read
// iDelay samples later.
template <typename TSelect>
double EchoCancelerRatioDb(const std::vector<float>& a, const std::vector<float>& b, int nFrame, size_t uiFrom, size_t uiTo, size_t uiDelay,
    TSelect select)
{
    // Powers are summed over the picked frames before dividing, so loud frames weigh more than in
    // a mean of dB values. If no frame is picked the result is 0 / 0, a NaN, which fails
    // EXPECT_GE.
    double dA = 0, dB = 0;
    for (size_t f = uiFrom; f < uiTo; ++f) {
        if (!select(f))
            continue;
        for (int n = 0; n < nFrame; ++n) {
            const size_t i = f * static_cast<size_t>(nFrame) + static_cast<size_t>(n);
            // Drops the pair from both sums once b has ended; a is not checked and must reach as
            // far. With 160 samples a frame and a delay of 80, frame 5 starts by comparing a[800]
            // with b[880].
            if (i + uiDelay >= b.size())
                continue;
            dA += std::pow(a[i], 2);
            dB += std::pow(b[i + uiDelay], 2);
        }
    }
    return 10 * std::log10(dA / dB);
}

// All in dB, higher is better. dErle3s covers 3 to 5 s and dErleConverged 5 to 15 s, both where
// just the far end talks; dDoubleTalk covers 15 to 25 s where both ends do.
struct TFigures
{
    double dErle3s;
    double dErleConverged;
    double dDoubleTalk;
};

TFigures Figures(const TRoomSignals& room, const std::vector<float>& out, size_t uiDelay)
{
    // uiDelay is the lag of the output in samples: callers pass half a frame for this canceller
    // and 0 for the other two.
    const int nFrame = room.FrameLength();
    const auto farOnly = [&](size_t f) { return room.farActive[f] && !room.nearActive[f]; };
    const size_t s = 50;
    TFigures fig {};
    fig.dErle3s = EchoCancelerRatioDb(room.mic, out, nFrame, 3 * s, 5 * s, uiDelay, farOnly);
    fig.dErleConverged = EchoCancelerRatioDb(room.mic, out, nFrame, 5 * s, 15 * s, uiDelay, farOnly);
    // Double talk: the clean near end against what the output adds to it.
    std::vector<float> residual(out.size());
    // Shifts the output back, so residual[i] belongs to near[i] and the ratio below takes a delay
    // of 0. With a delay of 80, residual[0] is out[80] - near[0]. Left-over echo and damage to the
    // near end both count.
    for (size_t i = 0; i + uiDelay < out.size(); ++i)
        residual[i] = out[i + uiDelay] - room.near[i];
    fig.dDoubleTalk = EchoCancelerRatioDb(room.near, residual, nFrame, 15 * s, 25 * s, 0,
        [&](size_t f) { return room.nearActive[f] && room.farActive[f]; });
    return fig;
}

std::vector<float> RunSpeex(const TRoomSignals& room, bool bPreprocess)
{
    const int B = room.FrameLength();
    // The same lengths as FilterLengthForRate, so both cancellers get an equal tail to model.
    const int nTail = room.nRate == 8000 ? 1024 : 2048;
    SpeexEchoState* pEcho = speex_echo_state_init(B, nTail);
    int iRate = room.nRate;
    speex_echo_ctl(pEcho, SPEEX_ECHO_SET_SAMPLING_RATE, &iRate);
    SpeexPreprocessState* pPre = nullptr;
    if (bPreprocess) {
        pPre = speex_preprocess_state_init(B, room.nRate);
        // Lets the preprocessor suppress the echo that pEcho leaves; it refers to pEcho, so it is
        // destroyed first below.
        speex_preprocess_ctl(pPre, SPEEX_PREPROCESS_SET_ECHO_STATE, pEcho);
    }
    const auto far = Zeq::Testing::ToPcm16(room.far);
    const auto mic = Zeq::Testing::ToPcm16(room.mic);
    std::vector<int16_t> out(mic.size());
    for (size_t at = 0; at + static_cast<size_t>(B) <= mic.size(); at += static_cast<size_t>(B)) {
        // speexdsp takes the microphone first and the far end second, the reverse of Process.
        speex_echo_cancellation(pEcho, mic.data() + at, far.data() + at, out.data() + at);
        if (pPre)
            speex_preprocess_run(pPre, out.data() + at);
    }
    if (pPre)
        speex_preprocess_state_destroy(pPre);
    speex_echo_state_destroy(pEcho);
    std::vector<float> result(out.size());
    for (size_t i = 0; i < out.size(); ++i)
        result[i] = out[i] / 32768.0f;
    return result;
}

std::vector<float> RunWebRtc(const TRoomSignals& room)
{
    const int B = room.FrameLength();
    Zeq::Testing::CWebRtcApm apm(room.nRate);
    apm.Apm().echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression);
    apm.Apm().echo_cancellation()->Enable(true);
    const auto far = Zeq::Testing::ToPcm16(room.far);
    // Not const: Capture works in place, and the result is read from this buffer.
    auto mic = Zeq::Testing::ToPcm16(room.mic);
    for (size_t at = 0; at + static_cast<size_t>(B) <= mic.size(); at += static_cast<size_t>(B)) {
        apm.Reverse(far.data() + at);
        apm.Capture(mic.data() + at);
    }
    std::vector<float> result(mic.size());
    for (size_t i = 0; i < mic.size(); ++i)
        result[i] = mic[i] / 32768.0f;
    return result;
}

TEST_F(EchoRoomTest, GoalsBesideSpeexAndWebRtc)
{
    for (int nRate : {16000, 8000}) {
        for (bool bNonlinear : {false, true}) {
            const TRoomSignals& room = Room(nRate, bNonlinear);
            ASSERT_FALSE(room.mic.empty());
            const auto ours = RunOurs(room);
            const TFigures o = Figures(room, ours, static_cast<size_t>(room.FrameLength() / 2));
            const TFigures s = Figures(room, RunSpeex(room, false), 0);
            const TFigures sp = Figures(room, RunSpeex(room, true), 0);
            const TFigures w = Figures(room, RunWebRtc(room), 0);
            std::printf("%d Hz %s: ERLE at 3 s %.1f dB, converged %.1f dB, double talk %.1f dB | speexdsp MDF %.1f / %.1f / "
                        "%.1f | MDF+preprocess %.1f / %.1f / %.1f | WebRTC AEC %.1f / %.1f / %.1f\n",
                nRate, bNonlinear ? "tanh" : "linear", o.dErle3s, o.dErleConverged, o.dDoubleTalk, s.dErle3s,
                s.dErleConverged, s.dDoubleTalk, sp.dErle3s, sp.dErleConverged, sp.dDoubleTalk, w.dErle3s,
                w.dErleConverged, w.dDoubleTalk);
            EXPECT_GE(o.dDoubleTalk, 8.0);
            // 30 dB at 3 s on the linear room, 32 dB converged with the
            // nonlinearity (what the 150 ms room holds beyond the 128 ms tail
            // is 50 dB down).
            if (bNonlinear) {
                EXPECT_GE(o.dErleConverged, 32.0);
            } else {
                EXPECT_GE(o.dErle3s, 30.0);
            }
        }
    }
}

// The same goals on a room of 60 ms.
TEST(EchoShortRoomTest, GoalsOnARoomTheFilterSpans)
{
    for (int nRate : {16000, 8000}) {
        for (bool bNonlinear : {false, true}) {
            Zeq::Testing::TRoomConfig config;
            config.nRate = nRate;
            config.bNonlinear = bNonlinear;
            // 60 ms are 480 of the 1024 taps at 8000 Hz and 960 of 2048 at 16000 Hz. The room is
            // built here because EchoRoomTest::Room has no key for the tail length.
            config.dTailSeconds = 0.060;
            const TRoomSignals room = Zeq::Testing::MakeRoom(config);
            ASSERT_FALSE(room.mic.empty());
            const auto ours = RunOurs(room);
            const TFigures o = Figures(room, ours, static_cast<size_t>(room.FrameLength() / 2));
            std::printf("%d Hz %s, 60 ms room: ERLE at 3 s %.1f dB, converged %.1f dB, double talk %.1f dB\n", nRate,
                bNonlinear ? "tanh" : "linear", o.dErle3s, o.dErleConverged, o.dDoubleTalk);
            EXPECT_GE(o.dDoubleTalk, 8.0);
            if (bNonlinear) {
                EXPECT_GE(o.dErleConverged, 32.0);
            } else {
                EXPECT_GE(o.dErle3s, 30.0);
            }
        }
    }
}

// One reflection 100 ms late, near the end of the 128 ms tail: cancelled
// like an early one once the filter has converged, beside speexdsp.
TEST(EchoTailTest, LateSingleEchoIsCancelled)
{
    for (int nRate : {8000, 16000}) {
        Zeq::Testing::TRoomConfig config;
        config.nRate = nRate;
        config.dSeconds = 15.0;
        config.bNearEnd = false;
        // The reflection lies at sample 800 of 1024 at 8000 Hz and 1600 of 2048 at 16000 Hz. With
        // no near end, every far-active frame can be measured.
        config.dSingleEchoSeconds = 0.100;
        const TRoomSignals room = Zeq::Testing::MakeRoom(config);
        ASSERT_FALSE(room.mic.empty());
        const auto ours = RunOurs(room);
        const auto farActive = [&](size_t f) { return static_cast<bool>(room.farActive[f]); };
        const size_t s = 50;
        const double dErle = EchoCancelerRatioDb(room.mic, ours, room.FrameLength(), 5 * s, 15 * s,
            static_cast<size_t>(room.FrameLength() / 2), farActive);
        const double dSpeex = EchoCancelerRatioDb(room.mic, RunSpeex(room, false), room.FrameLength(), 5 * s, 15 * s, 0, farActive);
        std::printf("%d Hz, one reflection at 100 ms: ERLE 5-15 s %.1f dB | speexdsp MDF %.1f dB\n", nRate, dErle, dSpeex);
        EXPECT_GE(dErle, 25.0) << nRate;
    }
}

// A far end stuck on one frame for a minute, then speech: the output stays
// finite throughout and the echo is cancelled again within 2 s of the speech.
TEST(EchoStuckFarEndTest, StaysFiniteAndRecovers)
{
    for (int nRate : {8000, 16000}) {
        Zeq::Testing::TRoomConfig config;
        config.nRate = nRate;
        config.dSeconds = 70.0;
        config.dRepeatSeconds = 60.0;
        config.dTailSeconds = 0.060;
        config.bNearEnd = false;
        const TRoomSignals room = Zeq::Testing::MakeRoom(config);
        ASSERT_FALSE(room.mic.empty());
        const auto out = RunOurs(room, false);
        // Written as a negated <= so that NaN is caught too; fabs(f) > 1.0f would be false for it.
        const auto bad = std::find_if(out.begin(), out.end(), [](float f) { return !(std::fabs(f) <= 1.0f); });
        // The message is evaluated only when the check fails, so *bad is not read when bad is the
        // end.
        EXPECT_TRUE(bad == out.end()) << nRate << " Hz: " << *bad << " at " << (bad - out.begin()) / nRate << " s";
        const size_t s = 50;
        const auto all = [](size_t) { return true; };
        EXPECT_GE(EchoCancelerRatioDb(room.mic, out, room.FrameLength(), 0, 60 * s, 0, all), 0.0) << nRate;
        // Speech starts at 60 s and the first 2 s are left for converging again. 20 dB is a
        // hundredth of the power.
        const double dErle = EchoCancelerRatioDb(room.mic, out, room.FrameLength(), 62 * s, 70 * s, static_cast<size_t>(room.FrameLength() / 2),
            [&](size_t f) { return static_cast<bool>(room.farActive[f]); });
        std::printf("%d Hz: ERLE 2-10 s after a minute of one repeated frame %.1f dB\n", nRate, dErle);
        EXPECT_GE(dErle, 20.0) << nRate;
    }
}

} // namespace
} // namespace VoiceEngine
