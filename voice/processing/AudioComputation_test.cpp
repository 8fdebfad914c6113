#include "voice/processing/AudioComputation.h"
#include "voice/engine/base/VoiceTraceTesting.h"
#include "voice/engine/base/WaveFile.h"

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
    void MixMicrophone(const int16_t*, const int16_t*) override { }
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

} // namespace
} // namespace VoiceEngine
