#include "voice/processing/AudioComputation.h"
#include "voice/engine/base/VoiceTraceTesting.h"
#include "voice/engine/base/WaveFile.h"
#include "testing/room/RoomModel.h"

#include <speex/speex_echo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace VoiceEngine {
namespace {

constexpr int kRate = 8000;
constexpr int kN = 160;
constexpr int kBytes = 2 * kN;

// One thread: scripted play positions, a speaker stream of numbered frames
// (every sample of frame k is k), rates, and a log of what the computation did.
class CFakeHost : public IAudioComputationHost
{
public:
    CFakeHost()
        : stream(200000)
    {
        for (size_t i = 0; i < stream.size(); ++i)
            stream[i] = static_cast<int16_t>(i / kN);
    }
    int64_t nPlayPosition = 100000;
    int64_t nReceived = 1 << 30; // bytes the speaker buffer received
    bool bUnderrunEnded = false;
    std::vector<int16_t> stream;
    std::vector<uint16_t> holdSequences;
    int nEncoded = 0;
    int nVolume = -1;
    bool bBoost = false;
    CDeviceConfiguration config;

    int64_t GetPlayOutPosition(int64_t) override { return nPlayPosition; }
    bool GetMicrophoneRate(double& d) override
    {
        d = 1.0;
        return true;
    }
    bool GetSpeakerRate(double& d) override
    {
        d = 1.0;
        return true;
    }
    const int16_t* At(int64_t nPosition, bool& bAhead)
    {
        bAhead = nPosition >= nReceived;
        const int64_t nSample = std::clamp<int64_t>(nPosition / 2, 0, static_cast<int64_t>(stream.size()) - 4 * kN);
        return stream.data() + nSample;
    }
    const int16_t* GetLastSpeakerFrame(int64_t nPosition, bool& bAhead, bool& bUnderrun) override
    {
        bUnderrun = false;
        return At(nPosition, bAhead);
    }
    const int16_t* GetLastSpeakerFrameMix(int64_t nPosition, bool& bAhead, bool& bUnderrun) override
    {
        bUnderrun = bUnderrunEnded;
        bUnderrunEnded = false;
        return At(nPosition, bAhead);
    }
    bool HasMicrophoneBoost() override { return false; }
    void SetMicrophoneVolume(int n) override { nVolume = n; }
    void SetMicrophoneBoost(bool b) override { bBoost = b; }
    void MixFarEnd(int16_t*, int64_t) override { }
    void MixMicrophone(int16_t*, const int16_t*) override { }
    void EncodeAndSend(int16_t*, int) override { ++nEncoded; }
    void PutFrame(const int16_t*, int, uint16_t uiSequence, int nPayload) override
    {
        EXPECT_EQ(nPayload, 0);
        holdSequences.push_back(uiSequence);
    }
    CDeviceConfiguration& GetDeviceConfiguration() override { return config; }
};

class AudioComputationTest : public VoiceTraceFixture
{
protected:
    void Start(bool bAgc = false, const std::string& sCapture = "USB Mic")
    {
        ASSERT_TRUE(m_comp.Init(&m_host, kRate, kBytes, sCapture, "Spk-Mic[8000]", bAgc));
    }
    void Frame(bool bSkipEcho = false, float fAmplitude = 0.01f)
    {
        std::vector<int16_t> frame(kN);
        for (int i = 0; i < kN; ++i)
            frame[static_cast<size_t>(i)] = static_cast<int16_t>(fAmplitude * 32767 * std::sin(0.3 * (m_nSample++)));
        m_comp.ProcessMicFrame(frame.data(), kBytes, 0, bSkipEcho);
    }
    CFakeHost m_host;
    CAudioComputation m_comp;
    long m_nSample = 0;
};

TEST_F(AudioComputationTest, SkipEchoFramesBypassCancellerAndDriftControl)
{
    Start();
    Frame();
    const int64_t nAfterFirst = m_comp.GetPlayPosition();
    // The resampler takes one sample more on its first frame.
    EXPECT_NEAR(static_cast<double>(nAfterFirst), 100000 + kBytes, 2);
    for (int i = 0; i < 300; ++i)
        Frame(true);
    EXPECT_EQ(m_comp.GetFrames(), 0u + 1u); // only the first frame took the echo path
    EXPECT_EQ(m_comp.GetPlayPosition(), nAfterFirst + 300 * kBytes);
}

TEST_F(AudioComputationTest, ReadPositionFollowsTheDeviceBelowTenFrames)
{
    m_host.nPlayPosition = 1000;
    Start();
    for (int i = 0; i < 5; ++i) {
        m_host.nPlayPosition = 1000 + 7 * i;
        Frame();
        // Followed, then advanced by the consumed frame.
        EXPECT_NEAR(static_cast<double>(m_comp.GetPlayPosition()), static_cast<double>(m_host.nPlayPosition + kBytes), 2) << i;
    }
    m_host.nPlayPosition = 50000;
    Frame();
    EXPECT_NEAR(static_cast<double>(m_comp.GetPlayPosition()), 50000 + kBytes, 2);
    const int64_t nNow = m_comp.GetPlayPosition();
    m_host.nPlayPosition = 90000; // no longer followed
    Frame();
    EXPECT_EQ(m_comp.GetPlayPosition(), nNow + kBytes);
}

TEST_F(AudioComputationTest, UnderrunEndJumpsToTheDeviceAndAheadHolds)
{
    Start();
    Frame();
    m_host.nPlayPosition = 150000;
    m_host.bUnderrunEnded = true;
    Frame();
    EXPECT_NEAR(static_cast<double>(m_comp.GetPlayPosition()), 150000 + kBytes, 2);
    EXPECT_EQ(m_trace.Messages().back(), "Underrun end discovered (cleared filter)");
    // The main leg's read is ahead of what the speaker buffer has: no advance.
    m_host.nReceived = 0;
    const int64_t nBefore = m_comp.GetPlayPosition();
    Frame();
    Frame(true);
    EXPECT_EQ(m_comp.GetPlayPosition(), nBefore);
}

TEST_F(AudioComputationTest, HoldFeedsSilentFramesToTheJitterBuffer)
{
    Start();
    m_comp.EnableEchoCanceller(false);
    Frame();
    EXPECT_EQ(m_host.nEncoded, 1);
    m_comp.Hold();
    for (int i = 0; i < 65538; ++i)
        Frame();
    EXPECT_EQ(m_host.nEncoded, 1);
    ASSERT_EQ(m_host.holdSequences.size(), 65538u);
    EXPECT_EQ(m_host.holdSequences[0], 0);
    EXPECT_EQ(m_host.holdSequences[2], 2);
    EXPECT_EQ(m_host.holdSequences[65535], 65535);
    EXPECT_EQ(m_host.holdSequences[65536], 0);
    m_comp.Resume();
    Frame();
    EXPECT_EQ(m_host.nEncoded, 2);
}

TEST_F(AudioComputationTest, SignalLevels)
{
    Start();
    Frame();
    float a, b, c, d;
    m_comp.GetSignalLevels(a, b, c, d);
    EXPECT_GT(a, -100.0f);
    m_comp.GetSignalLevels(a, b, c, d);
    EXPECT_EQ(a, -100.0f);
    EXPECT_EQ(b, -100.0f);
    EXPECT_EQ(c, -100.0f);
    EXPECT_EQ(d, -100.0f);
    // Gain control off: the plain path measures nothing.
    for (int i = 0; i < 5; ++i)
        Frame(true, 0.5f);
    m_comp.GetSignalLevels(a, b, c, d);
    EXPECT_EQ(a, -100.0f);
    EXPECT_EQ(d, -100.0f);
}

std::vector<int16_t> RightChannel(const std::string& sPath)
{
    TWaveFormat format;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadWaveFile(sPath, format, bytes));
    std::vector<int16_t> right;
    for (size_t i = 2; i + 1 < bytes.size(); i += 4) {
        int16_t s;
        std::memcpy(&s, bytes.data() + i, 2);
        right.push_back(s);
    }
    return right;
}

TEST_F(AudioComputationTest, DebugRecordingChannels)
{
    const std::string sDir = ::testing::TempDir();
    m_comp.SetEcDtdRecording(true, sDir + "ac-dtd.wav");
    m_comp.SetEcStatesRecording(true, sDir + "ac-states.wav");
    Start();
    for (int i = 0; i < 10; ++i)
        Frame();
    // On again: the same file goes on.
    m_comp.SetEcDtdRecording(true, sDir + "ac-dtd.wav");
    for (int i = 0; i < 10; ++i)
        Frame();
    m_comp.SetEcDtdRecording(false, "");
    m_comp.SetEcStatesRecording(false, "");
    const auto dtd = RightChannel(sDir + "ac-dtd.wav");
    ASSERT_EQ(dtd.size(), 20u * kN);
    for (int16_t s : dtd)
        ASSERT_EQ(s, -32000);
    for (int16_t s : RightChannel(sDir + "ac-states.wav"))
        ASSERT_TRUE(s == -20000 || s == -10000 || s == 10000 || s == 20000) << s;
}

TEST_F(AudioComputationTest, ShiftAmountsAndSantaCruzClip)
{
    EXPECT_EQ(CAudioComputation::BytesToTaps(322), 161);
    EXPECT_EQ(CAudioComputation::BytesToTaps(-40), -20);
    for (const char* pszCapture : {"Santa Cruz(TM) Audio", "USB Mic"}) {
        CFakeHost host;
        CAudioComputation comp;
        ASSERT_TRUE(comp.Init(&host, kRate, kBytes, pszCapture, "k", true));
        comp.EnableEchoCanceller(false);
        // Peak at -5 dB: a clip only below the -6 dB threshold.
        std::vector<int16_t> frame(kN);
        for (int i = 0; i < kN; ++i)
            frame[static_cast<size_t>(i)] = static_cast<int16_t>(0.5623f * 32767 * std::sin(0.3 * i));
        comp.ProcessMicFrame(frame.data(), kBytes, 0, false);
        EXPECT_EQ(host.nVolume, std::string(pszCapture) == "USB Mic" ? 45000 : 45000 - 850) << pszCapture;
    }
}

TEST_F(AudioComputationTest, UninitSavesTheDriftRun)
{
    Start();
    for (int i = 0; i < 20; ++i)
        Frame();
    m_comp.Uninit();
    SpeakerMicCorrection record;
    ASSERT_EQ(m_host.config.DeviceSpecific().Get("Spk-Mic[8000]", record), 1);
    EXPECT_EQ(record.fCorrection, 1.0);
    EXPECT_EQ(record.iFrames, 20);
    EXPECT_FALSE(m_comp.StartRecording("x.wav"));
    CAudioComputation other;
    EXPECT_FALSE(other.Init(&m_host, 22050, 882, "m", "k", false) && other.IsEchoPathDefined());
}

class CComputationSentHost : public CFakeHost
{
public:
    std::vector<int16_t> sent;
    void EncodeAndSend(int16_t* pFrame, int nBytes) override { sent.insert(sent.end(), pFrame, pFrame + nBytes / 2); }
};

// What a call sends: frames of a loud then quiet tone, at a rate.
std::vector<int16_t> SendComputationCall(CAudioComputation& comp, CComputationSentHost& host, int nRate)
{
    const int nSamples = nRate / 50;
    EXPECT_TRUE(comp.Init(&host, nRate, 2 * nSamples, "USB Mic", "Spk-Mic", true));
    host.sent.clear();
    std::vector<int16_t> frame(static_cast<size_t>(nSamples));
    for (int f = 0; f < 60; ++f) {
        const float fAmplitude = f < 30 ? 0.3f : 0.01f;
        for (int i = 0; i < nSamples; ++i)
            frame[static_cast<size_t>(i)] = static_cast<int16_t>(fAmplitude * 32767 * std::sin(0.3 * (f * nSamples + i)));
        comp.ProcessMicFrame(frame.data(), 2 * nSamples, 0, false);
    }
    return host.sent;
}

TEST(AudioComputationRestartTest, StartedAgainItSendsAsANewOne)
{
    // The next call's start keeps the memory of the last (canceller,
    // detectors, resamplers): nothing of that call may be left in what the
    // next one sends.
    CComputationSentHost host;
    CAudioComputation used;
    SendComputationCall(used, host, 8000);
    for (const int nRate : {8000, 16000, 8000}) {
        used.Uninit();
        const std::vector<int16_t> again = SendComputationCall(used, host, nRate);
        CAudioComputation fresh;
        const std::vector<int16_t> first = SendComputationCall(fresh, host, nRate);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(again, first) << nRate;
    }
}

} // namespace
} // namespace VoiceEngine

namespace VoiceEngine {
namespace {

// The loudspeaker plays the room's far end on a clock 50 ppm fast; the host
// serves the played stream and the device position that follows that clock.
class CRoomHost : public CFakeHost
{
public:
    explicit CRoomHost(const std::vector<int16_t>& far)
    {
        stream = far;
    }
    double dClock = 1.0 + 50e-6;
    int64_t nFrames = 0;
    int64_t GetPlayOutPosition(int64_t) override
    {
        // The end of what was played during the frame being captured, behind a lead of twelve silent frames.
        return 2 * (12 * kN + static_cast<int64_t>(static_cast<double>((nFrames + 1) * kN) * dClock));
    }
    bool GetSpeakerRate(double& d) override
    {
        d = dClock;
        return true;
    }
};

// The room's far end played 50 ppm fast, run through ProcessMicFrame: the
// output, the state and ratio at the end, and the figures from 5 s on.
struct TFiftyPpmRun
{
    Zeq::Testing::TRoomSignals room;
    std::vector<int16_t> far; // the stream the host serves, behind twelve silent frames
    std::vector<float> out;
    int iState = 0;
    double dRatio = 0;
    double dErle = 0;      // 5 s to the end
    double dErleEarly = 0; // 5-15 s
    double dErleLate = 0;  // 100 s to the end
    double dDoubleTalk = 0;
};

// Power ratio in dB of a over b (read iDelay samples later) over the frames select picks.
template <typename TSelect>
double RatioDb(const std::vector<float>& a, const std::vector<float>& b, size_t uiFrom, size_t uiTo, size_t uiDelay,
    TSelect select)
{
    double dA = 0, dB = 0;
    for (size_t f = uiFrom; f < uiTo; ++f) {
        if (!select(f))
            continue;
        for (size_t i = 0; i < kN && (f * kN + i + uiDelay) < b.size(); ++i) {
            dA += std::pow(a[f * kN + i], 2);
            dB += std::pow(b[f * kN + i + uiDelay], 2);
        }
    }
    return 10 * std::log10(dA / dB);
}

// A stored correction of 0 means no history for the device pair.
TFiftyPpmRun RunFiftyPpmRoom(double dSeconds, double dStoredCorrection, int32_t iStoredFrames)
{
    TFiftyPpmRun run;
    Zeq::Testing::TRoomConfig config;
    config.nRate = kRate;
    config.dSeconds = dSeconds;
    config.dSpeakerClock = 1.0 + 50e-6;
    run.room = Zeq::Testing::MakeRoom(config);
    if (run.room.mic.empty())
        return run;
    run.far = Zeq::Testing::ToPcm16(run.room.far);
    // Twelve frames of lead: the device is ahead of the first read.
    run.far.insert(run.far.begin(), 12 * kN, 0);
    run.far.resize(run.far.size() + 4 * kN);
    CRoomHost host(run.far);
    if (dStoredCorrection != 0) {
        SpeakerMicCorrection record;
        record.fCorrection = dStoredCorrection;
        record.iFrames = iStoredFrames;
        host.config.DeviceSpecific().Insert("Spk-Mic[8000]", record);
    }
    CAudioComputation comp;
    if (!comp.Init(&host, kRate, kBytes, "Room Mic", "Spk-Mic[8000]", false))
        return run;
    const auto mic = Zeq::Testing::ToPcm16(run.room.mic);
    const size_t uiFrames = mic.size() / kN;
    run.out.resize(uiFrames * kN);
    std::vector<int16_t> frame(kN);
    for (size_t f = 0; f < uiFrames; ++f) {
        std::copy_n(mic.begin() + static_cast<long>(f * kN), kN, frame.begin());
        comp.ProcessMicFrame(frame.data(), kBytes, 0, false);
        ++host.nFrames;
        for (size_t i = 0; i < kN; ++i)
            run.out[f * kN + i] = frame[i] / 32768.0f;
    }
    run.iState = comp.GetState();
    run.dRatio = comp.GetRatio();

    // Far-end-only frames, the output aligned by the post filter's delay.
    const auto farOnly = [&](size_t f) { return run.room.farActive[f] && !run.room.nearActive[f]; };
    run.dErle = RatioDb(run.room.mic, run.out, 250, uiFrames - 1, kN / 2, farOnly);
    run.dErleEarly = RatioDb(run.room.mic, run.out, 250, 750, kN / 2, farOnly);
    run.dErleLate = RatioDb(run.room.mic, run.out, 5000, uiFrames - 1, kN / 2, farOnly);
    std::vector<float> residual(run.out.size());
    for (size_t i = 0; i + kN / 2 < run.out.size(); ++i)
        residual[i] = run.out[i + kN / 2] - run.room.near[i];
    run.dDoubleTalk = RatioDb(run.room.near, residual, 750, 1250, 0,
        [&](size_t f) { return run.room.nearActive[f] && run.room.farActive[f]; });
    return run;
}

TEST(AudioComputationRoomTest, DriftControlRunsAndEchoGoalsOnAFiftyPpmRoom)
{
    const TFiftyPpmRun run = RunFiftyPpmRoom(130.0, 0, 0);
    ASSERT_FALSE(run.out.empty());
    EXPECT_TRUE(run.iState == Running_Normal || run.iState == Running_Resampling)
        << CResamplingControl::GetStateName(run.iState);

    // speexdsp MDF on the same frames, the reference being what was played.
    SpeexEchoState* pEcho = speex_echo_state_init(kN, 1024);
    int iRate = kRate;
    speex_echo_ctl(pEcho, SPEEX_ECHO_SET_SAMPLING_RATE, &iRate);
    const auto mic = Zeq::Testing::ToPcm16(run.room.mic);
    const size_t uiFrames = run.out.size() / kN;
    std::vector<float> speex(run.out.size());
    std::vector<int16_t> played(kN), cleaned(kN);
    for (size_t f = 0; f < uiFrames; ++f) {
        for (size_t i = 0; i < kN; ++i) {
            const double dAt = static_cast<double>(f * kN + i) * (1.0 + 50e-6);
            played[i] = run.far[12 * kN + static_cast<size_t>(dAt)];
        }
        speex_echo_cancellation(pEcho, mic.data() + f * kN, played.data(), cleaned.data());
        for (size_t i = 0; i < kN; ++i)
            speex[f * kN + i] = cleaned[i] / 32768.0f;
    }
    speex_echo_state_destroy(pEcho);
    const auto farOnly = [&](size_t f) { return run.room.farActive[f] && !run.room.nearActive[f]; };
    const double dSpeexErle = RatioDb(run.room.mic, speex, 250, uiFrames - 1, 0, farOnly);
    std::printf("50 ppm room, 8 kHz: state %s, ratio %.6f, ERLE 5-130 s %.1f dB (5-15 s %.1f, 100-130 s %.1f), double talk %.1f dB"
                " | speexdsp MDF ERLE 5-130 s %.1f dB\n",
        CResamplingControl::GetStateName(run.iState), run.dRatio, run.dErle, run.dErleEarly, run.dErleLate, run.dDoubleTalk,
        dSpeexErle);
    EXPECT_GE(run.dDoubleTalk, 8.0);
    // The drift stays inside the control's tolerance (80 samples) for the whole
    // run, so the control never leaves its normal states, the drift
    // estimator's refined ratio is not taken over there, and the echo slides
    // against the reference by up to 52 samples; on the same room without
    // drift the chain reaches 30-32 dB. These floors only catch a regression.
    EXPECT_GE(run.dErleEarly, 9.0);
    EXPECT_GE(run.dErle, 6.0);
}

// A device pair whose stored correction starts the control in its running
// resampling state: each frame's reference is resampled at the ratio the
// drift estimator refines, which moves from the stored 30 ppm to the room's
// 50 ppm, and the echo stays cancelled as the clocks part.
TEST(AudioComputationRoomTest, StoredCorrectionResamplesAndTheEstimatorFollowsTheDrift)
{
    const TFiftyPpmRun run = RunFiftyPpmRoom(60.0, 1.0 + 30e-6, 7000);
    ASSERT_FALSE(run.out.empty());
    std::printf("50 ppm room from a stored 30 ppm, 8 kHz: state %s, ratio %.6f, ERLE 5-60 s %.1f dB (5-15 s %.1f), double talk "
                "%.1f dB\n",
        CResamplingControl::GetStateName(run.iState), run.dRatio, run.dErle, run.dErleEarly, run.dDoubleTalk);
    EXPECT_EQ(run.iState, Running_Resampling) << CResamplingControl::GetStateName(run.iState);
    EXPECT_NEAR(run.dRatio, 1.0 + 50e-6, 10e-6);
    EXPECT_GE(run.dErle, 22.0);
    EXPECT_GE(run.dDoubleTalk, 8.0);
}

} // namespace
} // namespace VoiceEngine
