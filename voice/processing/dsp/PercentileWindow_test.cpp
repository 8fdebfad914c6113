#include "voice/processing/dsp/PercentileWindow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace VoiceEngine {
namespace {

TEST(PercentileWindow, AFreshWindowAnswersTheDefault)
{
    CPercentileWindow window;
    EXPECT_EQ(window.Estimate(), 20000.0f);
    ASSERT_TRUE(window.Init(35, 0.05f));
    EXPECT_EQ(window.Estimate(), 20000.0f);
    EXPECT_EQ(window.EstimateInt(), 20000);
    EXPECT_EQ(window.GetCount(), 0);
}

TEST(PercentileWindow, InterpolatesBetweenTheTwoLargestOfTheNewest)
{
    CPercentileWindow window;
    ASSERT_TRUE(window.Init(35, 0.05f));
    // t = 0.95 x 36 = 34.2: between the 34th and 35th smallest.
    for (uint32_t v = 1; v <= 35; ++v)
        window.Push(v);
    EXPECT_EQ(window.GetCount(), 35);
    EXPECT_NEAR(window.Estimate(), 34.2f, 1e-3);
    EXPECT_EQ(window.EstimateInt(), 34);
    // Pushing on through the ring's wrap keeps only the 35 newest: 66..100.
    for (uint32_t v = 36; v <= 100; ++v)
        window.Push(v);
    EXPECT_NEAR(window.Estimate(), 99.2f, 1e-3);
    EXPECT_EQ(window.GetCount(), 35);
    window.Reset();
    EXPECT_EQ(window.Estimate(), 20000.0f);
}

TEST(PercentileWindow, EndsWidenByTwoDeviations)
{
    CPercentileWindow window;
    // q = 0 reads the upper end: the largest plus two sample deviations.
    ASSERT_TRUE(window.Init(4, 0.0f));
    for (uint32_t v : {2u, 4u, 4u, 6u})
        window.Push(v);
    // Mean 4, squares 8, deviation sqrt(8 / 3).
    EXPECT_NEAR(window.Estimate(), 6.0f + 2.0f * std::sqrt(8.0f / 3.0f), 1e-4);
    // q = 1 reads the lower end, which stops at 0.
    ASSERT_TRUE(window.Init(4, 1.0f));
    for (uint32_t v : {2u, 4u, 4u, 6u})
        window.Push(v);
    EXPECT_EQ(window.Estimate(), 0.0f);
}

TEST(PercentileWindow, TopBitValuesStayPositive)
{
    CPercentileWindow window;
    ASSERT_TRUE(window.Init(2, 0.5f));
    window.Push(0x80000000u);
    window.Push(0x80000000u);
    EXPECT_EQ(window.Estimate(), 2147483648.0f);
}

TEST(PercentileWindow, RefusesWindowsWithoutADeviation)
{
    CPercentileWindow window;
    EXPECT_FALSE(window.Init(1, 0.05f));
    EXPECT_FALSE(window.Init(35, -0.1f));
    EXPECT_FALSE(window.Init(35, 1.5f));
    window.Push(5);
    EXPECT_EQ(window.Estimate(), 20000.0f);
}

} // namespace
} // namespace VoiceEngine
