/*
 * Feeds synthetic 160-sample frames at 8 kHz to the detector and checks its decisions, levels,
 * floor learning and recording. Detector state carries over from one Run to the next, so the tests
 * depend on exact frame counts, and several begin by learning a floor on quiet noise. Expected
 * values follow from the detector's default thresholds.
 */
#include "voice/processing/VoiceActivityDetector.h"

#include "voice/engine/base/WaveFile.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <random>
#include <vector>

namespace VoiceEngine {
namespace {

constexpr int kVoiceActivityDetectorN = 160;

class VoiceActivityDetectorTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_vad.Init(8000, kVoiceActivityDetectorN)); }
    // The expected mean square is the variance, so 0.0003 gives 9e-8, or about -70.5 dB. That is
    // far below the 5e-6 energy needed to start activity.
    std::vector<float> Noise(float fSigma)
    {
        std::normal_distribution<float> dist(0.0f, fSigma);
        std::vector<float> frame(kVoiceActivityDetectorN);
        for (float& f : frame)
            f = dist(m_rng);
        return frame;
    }
    // A tone whose period divides the frame: every frame is the same.
    static std::vector<float> Tone(float fAmplitude)
    {
        std::vector<float> frame(kVoiceActivityDetectorN);
        // 500 Hz at 8000 Hz is 16 samples per period, ten periods per frame. The mean square is
        // half the squared amplitude, and the first peak falls on sample 4.
        for (int i = 0; i < kVoiceActivityDetectorN; ++i)
            frame[static_cast<size_t>(i)] = fAmplitude * static_cast<float>(std::sin(2 * M_PI * 500 * i / 8000.0));
        return frame;
    }
    bool Run(const std::vector<float>& frame)
    {
        return m_vad.Process(frame.data(), m_fEnergyDb, m_fPeakDb, m_fNoiseDb);
    }
    // Commits a floor on quiet noise: frames 1-12 stationary, frame 13 commits.
    void LearnFloor()
    {
        for (int i = 1; i <= 13; ++i)
            Run(Noise(0.0003f));
    }
    CSpectralVad m_vad;
    // The fixed seed gives each test the same noise sequence on every run with a given standard
    // library.
    std::mt19937 m_rng {7};
    float m_fEnergyDb = 0;
    float m_fPeakDb = 0;
    float m_fNoiseDb = 0;
};

TEST_F(VoiceActivityDetectorTest, SizesFollowTheFrameLength)
{
    EXPECT_EQ(m_vad.GetFftSize(), 256);
    EXPECT_EQ(m_vad.GetBins(), 120);
    CSpectralVad wide;
    ASSERT_TRUE(wide.Init(16000, 320));
    // 320 samples round up to 512; 512 / 12 - 1 = 41 bins per band, times six is 246.
    EXPECT_EQ(wide.GetFftSize(), 512);
    EXPECT_EQ(wide.GetBins(), 246);
}

TEST_F(VoiceActivityDetectorTest, ActiveUntilTheFloorCommitsAtFrameThirteen)
{
    for (int i = 1; i <= 12; ++i)
        EXPECT_TRUE(Run(Noise(0.0003f))) << i;
    EXPECT_FALSE(Run(Noise(0.0003f)));
    // The floor is the largest of twelve frame energies, not their mean, hence the wide tolerance.
    EXPECT_NEAR(m_fNoiseDb, 10 * std::log10(0.0003 * 0.0003), 3.0);
}

TEST_F(VoiceActivityDetectorTest, DecisionHoldsThreeFramesAfterActivity)
{
    LearnFloor();
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Run(Tone(0.1f)));
    // The drop itself is a large change, then three frames of hangover.
    EXPECT_TRUE(Run(Noise(0.0003f)));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Run(Noise(0.0003f))) << i;
    EXPECT_FALSE(Run(Noise(0.0003f)));
}

// A frame with two non-zero samples whose mean square, summed in float as
// the detector does, is exactly fE.
std::vector<float> FrameWithEnergy(float fE)
{
    // Tries sums up to 40 float steps either side of the target and keeps those that still divide
    // to exactly fE.
    for (int iSum = -40; iSum < 40; ++iSum) {
        float fSum = fE * static_cast<float>(kVoiceActivityDetectorN);
        for (int k = 0; k < std::abs(iSum); ++k)
            fSum = std::nextafter(fSum, iSum > 0 ? 1.0f : 0.0f);
        if (fSum / static_cast<float>(kVoiceActivityDetectorN) != fE)
            continue;
        // Splits the sum evenly, then walks the first sample through 400 neighbouring floats,
        // starting 200 below. The second sample takes up the remainder, since rounded squares do
        // not hit every float.
        float a = std::sqrt(fSum / 2);
        for (int k = 0; k < 200; ++k)
            a = std::nextafter(a, 0.0f);
        for (int ia = 0; ia < 400; ++ia, a = std::nextafter(a, 1.0f)) {
            float b = std::sqrt(fSum - a * a);
            for (int k = 0; k < 3; ++k)
                b = std::nextafter(b, 0.0f);
            for (int ib = 0; ib < 6; ++ib, b = std::nextafter(b, 1.0f)) {
                std::vector<float> frame(kVoiceActivityDetectorN, 0.0f);
                frame[0] = a;
                frame[1] = b;
                float fSquares = 0.0f;
                for (float f : frame)
                    fSquares += f * f;
                // The exact comparison is intended: the caller tests a strict limit, where one
                // rounding step would change the outcome.
                if (fSquares / static_cast<float>(kVoiceActivityDetectorN) == fE)
                    return frame;
            }
        }
    }
    // An empty result means that no pair was found, so callers check for it before using the
    // frame.
    return {};
}

TEST_F(VoiceActivityDetectorTest, EnergyOfExactlyFiveMicroNeverStartsActivity)
{
    const auto atLimit = FrameWithEnergy(5e-6f);
    ASSERT_FALSE(atLimit.empty());
    LearnFloor();
    // The frame is well above the learned floor, so only the strict energy comparison keeps the
    // detector inactive.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Run(atLimit)) << i << " " << m_fEnergyDb;
    std::vector<float> above = atLimit;
    // Half of the energy grows by 1.01 squared, which lifts the mean square to about 5.05e-6.
    above[0] *= 1.01f;
    EXPECT_TRUE(Run(above));
}

TEST_F(VoiceActivityDetectorTest, SilentFrameLevels)
{
    Run(std::vector<float>(kVoiceActivityDetectorN, 0.0f));
    EXPECT_EQ(m_fEnergyDb, -100.0f);
    // The peak has 1e-10 added before the logarithm, so silence gives 20 * log10(1e-10) = -200.
    EXPECT_NEAR(m_fPeakDb, -200.0f, 1e-3);
    const std::vector<float> silence(kVoiceActivityDetectorN, 0.0f);
    EXPECT_NEAR(m_vad.GetPeakDb(silence.data()), -200.0f, 1e-3);
}

TEST_F(VoiceActivityDetectorTest, LongActivityLetsLearningRunAgain)
{
    LearnFloor();
    const float fQuietDb = m_fNoiseDb;
    const auto tone = Tone(0.1f);
    // The first tone frame starts the activity and the count begins with the second, so it stands
    // at 499 here and learning is still suspended.
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(Run(tone)) << i;
    EXPECT_EQ(m_fNoiseDb, fQuietDb);
    // Learning resumes at tone frame 502, counts twelve identical frames and commits at 514,
    // within the 520 frames fed in total.
    for (int i = 0; i < 20; ++i)
        Run(tone);
    // The steady tone became the floor: 0.1^2 / 2.
    EXPECT_NEAR(m_fNoiseDb, 10 * std::log10(0.005), 0.5);
}

TEST_F(VoiceActivityDetectorTest, RecordingCarriesTheDecision)
{
    const std::string sPath = ::testing::TempDir() + "vad-record.wav";
    m_vad.SetRecording(true, sPath);
    for (int i = 0; i < 3; ++i)
        Run(Tone(0.5f));
    // Closes the file before it is read back; the path is not used when switching off.
    m_vad.SetRecording(false, sPath);
    TWaveFormat format;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWaveFile(sPath, format, bytes));
    EXPECT_EQ(format.usChannels, 2);
    // Three frames of 160 sample pairs at 4 bytes each: 1920 bytes.
    ASSERT_EQ(bytes.size(), 4u * 3 * kVoiceActivityDetectorN);
    std::vector<int16_t> data(bytes.size() / 2);
    std::memcpy(data.data(), bytes.data(), bytes.size());
    // Right: 10000 while active (no floor yet); left: the frame truncated.
    EXPECT_EQ(data[1], 10000);
    // Samples are interleaved, so index 8 is the left value of sample 4, the tone's peak: 0.5 *
    // 32768 = 16384.
    EXPECT_EQ(data[2 * 4], static_cast<int16_t>(0.5f * static_cast<float>(std::sin(2 * M_PI * 500 * 4 / 8000.0)) * 32768.0f));
}

} // namespace
} // namespace VoiceEngine
