/*
 * Feeds made-up time and position pairs into the estimator and compares slope, smoothed value and
 * ratio with figures known in advance. A small feeder with a perfect clock and a chosen deviation
 * serves the regular cases; repeated positions are written by hand, since the feeder moves on with
 * each sample.
 */
#include "voice/engine/DeviceRateEstimator.h"

#include <gtest/gtest.h>

namespace VoiceEngine {
namespace {

// Samples every 20 ms of a device at iRate x (1 + dPpm), exact positions.
struct TFeed
{
    CDeviceRateEstimator estimator;
    int iRate;
    double dPpm = 0;
    uint64_t uiCount = 0;

    explicit TFeed(int iRateIn, double dPpmIn = 0)
        : iRate(iRateIn)
        , dPpm(dPpmIn)
    {
        estimator.Init(iRate);
    }
    void Add(float* pfSlope = nullptr, float* pfSmoothed = nullptr)
    {
        ++uiCount;
        const uint64_t uiTime = uiCount * 200000;
        // Computed from the count rather than summed up, so the cut to whole bytes does not
        // accumulate. At 48000 and 100 ppm the 100th position is 192019 instead of 192000.
        const auto uiPosition = static_cast<uint64_t>(
            static_cast<double>(uiCount) * iRate * 2 * 0.02 * (1 + dPpm * 1e-6));
        estimator.AddSample(uiTime, uiPosition, pfSlope, pfSmoothed);
    }
};

TEST(DeviceRateEstimator, TheFirstSlopeComesWithThe101stSample)
{
    TFeed feed(48000);
    // Starting at -1 shows that the zeros below were really written by AddSample.
    float fSlope = -1, fSmoothed = -1;
    for (int i = 0; i < 100; ++i) {
        feed.Add(&fSlope, &fSmoothed);
        ASSERT_EQ(0, fSlope);
        ASSERT_EQ(0, fSmoothed);
    }
    feed.Add(&fSlope, &fSmoothed);
    EXPECT_FLOAT_EQ(1920, fSlope);
    EXPECT_NEAR(1920, fSmoothed, 0.01);
    double dRatio = 0;
    EXPECT_FALSE(feed.estimator.GetRatio(&dRatio));
    // 499 slopes are one short of what GetRatio asks for.
    while (feed.estimator.GetEstimates() < 499)
        feed.Add();
    EXPECT_FALSE(feed.estimator.GetRatio(&dRatio));
    feed.Add();
    ASSERT_TRUE(feed.estimator.GetRatio(&dRatio));
    EXPECT_NEAR(1.0, dRatio, 1e-6);
}

TEST(DeviceRateEstimator, ADeviceRunning100PpmFastReportsIt)
{
    TFeed feed(48000, 100);
    double dRatio = 0;
    while (!feed.estimator.GetRatio(&dRatio))
        feed.Add();
    // The filters start at exactly 1920, so they need these further 40 seconds of samples to
    // approach 1920.192.
    for (int i = 0; i < 2000; ++i)
        feed.Add();
    ASSERT_TRUE(feed.estimator.GetRatio(&dRatio));
    EXPECT_NEAR(1.0001, dRatio, 5e-6);
}

TEST(DeviceRateEstimator, TheFiltersStartAtTheRatesSteadyState)
{
    const struct
    {
        int iRate;
        // False for 32000, which has no start factor: its filters begin at 1920 and are still far
        // from the slope of 1280 after one step.
        bool bSteady;
    } kCases[] = { { 8000, true }, { 16000, true }, { 22050, true }, { 44100, true }, { 48000, true }, { 96000, true },
        { 32000, false } };
    for (const auto& c : kCases) {
        TFeed feed(c.iRate);
        float fSlope = 0, fSmoothed = 0;
        for (int i = 0; i < 101; ++i)
            feed.Add(&fSlope, &fSmoothed);
        // The slope is the nominal bytes per 20 ms; a filter that starts in
        // its steady state passes it unchanged.
        EXPECT_NEAR(c.iRate / 25.0, fSlope, 0.01) << c.iRate;
        EXPECT_EQ(c.bSteady, std::abs(fSmoothed - fSlope) < 0.05) << c.iRate << " " << fSmoothed;
    }
}

TEST(DeviceRateEstimator, PositionZeroAndSevenRepeatsStartOver)
{
    TFeed feed(48000);
    for (int i = 0; i < 150; ++i)
        feed.Add();
    // The first 100 samples only fill the ring, which leaves 50 slopes.
    EXPECT_EQ(50u, feed.estimator.GetEstimates());
    feed.estimator.AddSample(999999999, 0, nullptr, nullptr);
    EXPECT_EQ(0u, feed.estimator.GetEstimates());

    // Seven repeats, none in a row, then the next sample resets.
    CDeviceRateEstimator estimator;
    estimator.Init(48000);
    uint64_t uiPosition = 1920;
    uint64_t uiTime = 200000;
    // Each round moves 20 times and then repeats once. Movement does not clear the repeat count,
    // so it reaches seven.
    for (int iRepeat = 0; iRepeat < 7; ++iRepeat) {
        for (int i = 0; i < 20; ++i) {
            uiPosition += 1920;
            uiTime += 200000;
            estimator.AddSample(uiTime, uiPosition, nullptr, nullptr);
        }
        uiTime += 200000;
        estimator.AddSample(uiTime, uiPosition, nullptr, nullptr);
    }
    EXPECT_GT(estimator.GetEstimates(), 0u);
    // A normal step that would otherwise yield a slope; the seven earlier repeats alone make it
    // start over.
    estimator.AddSample(uiTime + 200000, uiPosition + 1920, nullptr, nullptr);
    EXPECT_EQ(0u, estimator.GetEstimates());
}

} // namespace
} // namespace VoiceEngine
