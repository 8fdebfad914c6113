/*
 * Checks the microphone gain control step by step and the soft limiter sample by sample. The
 * stepping and storage tests call Init with a local device table, then hand Step a peak level with
 * volume and boost by reference: the caller's variables carry the setting between steps, the
 * object its state. Uninit writes the setting to the table, where the next Init with the same key
 * finds it. The limiter is set up by Init, then changes samples in place.
 */
#include "voice/processing/MixerAgc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace VoiceEngine {
namespace {

const std::string kKey = "Spk-Mic[8000]";

TEST(MixerAgcTest, StepsInTheAdjustingState)
{
    struct TCase
    {
        float fLevel;
        int iVolume;
        bool bBoostAllowed;
        bool bBoost;
        int iExpected;
        bool bExpectedBoost;
        // Step's return value, not a comparison of volumes: at -12 dB it is true though 30000
        // stays 30000.
        bool bChanged;
    };
    const TCase cases[] = {
        {-22.0f, 30000, false, false, 30100, false, true},
        {-12.0f, 30000, false, false, 30000, false, true},
        {-45.0f, 30000, false, false, 30000, false, false},
        {-10.0f, 30000, false, false, 30000, false, false},
        {-22.0f, 64950, false, false, 65000, false, true},
        {-22.0f, 64950, true, false, 45000, true, true},
        {-22.0f, 64950, true, true, 65000, true, true},
        // A clip at 400: guard to 50, floor 100, cut to 100 again.
        {-1.0f, 400, false, false, 100, false, true},
        {-1.0f, 400, true, true, 64500, false, true},
    };
    for (const TCase& c : cases) {
        // A new table and gain control per row, so neither a stored record nor an earlier clip
        // affects the next case.
        CDeviceSpecificTable table;
        CMixerAgc agc;
        ASSERT_TRUE(agc.Init(&table, c.bBoostAllowed, kKey, CMixerAgc::kClipDb));
        int iVolume = c.iVolume;
        bool bBoost = c.bBoost;
        EXPECT_EQ(agc.Step(c.fLevel, iVolume, bBoost), c.bChanged) << c.fLevel << " " << c.iVolume;
        EXPECT_EQ(iVolume, c.iExpected) << c.fLevel << " " << c.iVolume;
        EXPECT_EQ(bBoost, c.bExpectedBoost) << c.fLevel << " " << c.iVolume;
    }
}

TEST(MixerAgcTest, ClipSettlesAfter151QuietSteps)
{
    CDeviceSpecificTable table;
    CMixerAgc agc;
    ASSERT_TRUE(agc.Init(&table, false, kKey, CMixerAgc::kClipDb));
    int iVolume = 40000;
    bool bBoost = false;
    // A clip takes both cuts in one step: 40000 - 350 - 500 = 39150.
    agc.Step(-2.0f, iVolume, bBoost);
    EXPECT_EQ(iVolume, 39150);
    EXPECT_EQ(agc.GetState(), 1);
    // While adjusting, -30 dB would raise the volume; after a clip it only counts towards
    // settling.
    for (int i = 0; i < 150; ++i)
        EXPECT_FALSE(agc.Step(-30.0f, iVolume, bBoost));
    EXPECT_EQ(agc.GetState(), 1);
    agc.Step(-30.0f, iVolume, bBoost);
    EXPECT_EQ(agc.GetState(), 2);
    // Settled: only the guard acts.
    EXPECT_TRUE(agc.Step(-2.0f, iVolume, bBoost));
    EXPECT_EQ(iVolume, 39150 - 350);
    EXPECT_FALSE(agc.Step(-30.0f, iVolume, bBoost));
}

TEST(MixerAgcTest, StartValuesAndStore)
{
    CDeviceSpecificTable table;
    CMixerAgc agc;
    ASSERT_TRUE(agc.Init(&table, true, kKey, CMixerAgc::kClipDb));
    int iVolume = 0;
    // Starts as true to prove that GetStart overwrites it.
    bool bBoost = true;
    agc.GetStart(iVolume, bBoost);
    EXPECT_EQ(iVolume, 45000);
    EXPECT_FALSE(bBoost);
    // 20 dB below the target raises 45000 by 200. Uninit takes no volume, so the stored 45200 is
    // what the object remembered from this step.
    agc.Step(-30.0f, iVolume, bBoost);
    agc.Uninit();
    SpeakerMicCorrection record;
    ASSERT_EQ(table.Get(kKey, record), 1);
    EXPECT_EQ(record.MicGain, 45200);
    EXPECT_FALSE(record.bBoostEnabled);
    EXPECT_EQ(record.fCorrection, 0.0);

    // An existing record keeps its drift values; the stored gain is clamped at start.
    table.Insert(kKey, SpeakerMicCorrection {1.25, 900, 70000, true});
    // The clamp matters for the 16-bit m_nVolume too: 70000 would wrap there to 4464.
    ASSERT_TRUE(agc.Init(&table, true, kKey, CMixerAgc::kClipDb));
    agc.GetStart(iVolume, bBoost);
    EXPECT_EQ(iVolume, 65000);
    EXPECT_TRUE(bBoost);
    agc.Uninit();
    ASSERT_EQ(table.Get(kKey, record), 1);
    EXPECT_EQ(record.fCorrection, 1.25);
    EXPECT_EQ(record.iFrames, 900);
    EXPECT_EQ(record.MicGain, 65000);
    EXPECT_TRUE(record.bBoostEnabled);
}

TEST(MixerAgcTest, SantaCruzClipsAtMinusSix)
{
    EXPECT_EQ(CMixerAgc::ClipForDevice("Santa Cruz(TM) Audio"), -6.0f);
    EXPECT_EQ(CMixerAgc::ClipForDevice("SANTA CRUZ(tm)"), -6.0f);
    // Without "(TM)" the name does not match; case is ignored.
    EXPECT_EQ(CMixerAgc::ClipForDevice("Santa Cruz Audio"), -4.0f);
    EXPECT_EQ(CMixerAgc::ClipForDevice("USB Mic"), -4.0f);
}

TEST(SoftLimiterTest, KneeCeilingSlope)
{
    CSoftLimiter limiter;
    // In units of 1/32768: the slope is (28400 - 27700) / (32768 - 27700) = 700 / 5068.
    limiter.Init(27700, 28400);
    EXPECT_NEAR(limiter.GetKnee(), 0.8453369f, 1e-7f);
    EXPECT_NEAR(limiter.GetCeiling(), 0.8666992f, 1e-7f);
    EXPECT_NEAR(limiter.GetSlope(), 0.1381215f, 1e-7f);
    float samples[] = {1.0f, -1.0f, 0.5f, -0.5f, 0.9f, -0.9f, 1.5f, 0.99999f};
    limiter.Process(samples, 8);
    EXPECT_EQ(samples[0], limiter.GetCeiling());
    EXPECT_EQ(samples[1], -limiter.GetCeiling());
    EXPECT_EQ(samples[2], 0.5f);
    EXPECT_EQ(samples[3], -0.5f);
    EXPECT_NEAR(samples[4], 0.8453369f + 0.1381215f * (0.9f - 0.8453369f), 1e-6f);
    EXPECT_NEAR(samples[5], -samples[4], 1e-6f);
    // Past full scale the ceiling holds; the line carried on to 1.5 would give about 0.936.
    EXPECT_EQ(samples[6], limiter.GetCeiling());
    EXPECT_LE(samples[7], limiter.GetCeiling());
    EXPECT_NEAR(samples[7], limiter.GetCeiling(), 1e-5f);
}

// The limiter is the last stage before the encoder: what is not a number
// leaves it as silence, not as full scale.
TEST(SoftLimiterTest, NonFiniteSamplesBecomeSilence)
{
    CSoftLimiter limiter;
    limiter.Init(27700, 28400);
    // Infinity must be told from finite overshoot such as 1.5, which gives the ceiling. The last
    // sample shows that bad neighbours leave a good one unchanged.
    float samples[] = {NAN, -NAN, INFINITY, -INFINITY, 0.25f};
    limiter.Process(samples, 5);
    EXPECT_EQ(samples[0], 0.0f);
    EXPECT_EQ(samples[1], 0.0f);
    EXPECT_EQ(samples[2], 0.0f);
    EXPECT_EQ(samples[3], 0.0f);
    EXPECT_EQ(samples[4], 0.25f);
}

} // namespace
} // namespace VoiceEngine
