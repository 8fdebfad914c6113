/*
 * Checks the filter designs in the table and the classes that run them: a filter picked by its
 * pair of rates, and a sampler that changes the rate by a whole factor around such a filter. The
 * table tests compute each design's frequency response from its taps. The block tests run audio
 * through one object and compare the result with a reference built from the plain steps. Filters
 * and samplers carry state from block to block, so both sides must get the same blocks in the same
 * order.
 */
#include "voice/engine/base/AudioPassFilter.h"
#include "voice/engine/base/PassFilterTable.h"
#include "voice/engine/base/UpDownSampler.h"
#include "voice/engine/base/VoiceTraceTesting.h"

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace VoiceEngine {
namespace {

using PassFilterTest = VoiceTraceFixture;

// Equal seeds give equal samples, so two filters can be fed identical input and a failure recurs
// with the same data. The amplitude bounds both signs and must stay within 16 bits for the cast
// below; the default gives -20000 to 20000.
std::vector<int16_t> Noise(size_t uiCount, unsigned uiSeed, int iAmplitude = 20000)
{
    std::mt19937 random(uiSeed);
    std::uniform_int_distribution<int> value(-iAmplitude, iAmplitude);
    std::vector<int16_t> samples(uiCount);
    for (int16_t& sample : samples)
        sample = static_cast<int16_t>(value(random));
    return samples;
}

TEST_F(PassFilterTest, DesignsAreChosenByTheirRatePair)
{
    CAudioPassFilter filter;
    EXPECT_EQ(filter.GetDesign(), -1);
    ASSERT_TRUE(filter.Init(16000, 11025));
    EXPECT_EQ(filter.GetDesign(), 2);
    EXPECT_TRUE(filter.IsInitialised());
    // The refused pair follows a successful Init on the same object to show that the earlier
    // design does not stay in use: the filter must end up uninitialised.
    EXPECT_FALSE(filter.Init(11025, 16000));
    EXPECT_FALSE(filter.IsInitialised());
    EXPECT_EQ(m_trace.Messages(),
        std::vector<std::string> {"CAudioPassFilter - No filter for SourceFreq=11025 FilterFreq=16000"});

    CUpDownSampler sampler;
    ASSERT_TRUE(sampler.Init(22050, 8000));
    // The rates need not divide evenly: 22050 / 8000 is about 2.76, and the factor is its whole
    // part, 2.
    EXPECT_EQ(sampler.GetFactor(), 2);
    EXPECT_FALSE(sampler.IsUpsampling());
    EXPECT_EQ(sampler.GetFilter().GetDesign(), 3);
    EXPECT_FALSE(sampler.Init(0, 8000));
}

TEST(PassFilterTable, EntriesOneAndEightHoldTheSixteenToEightDesign)
{
    const float expected[30] = {0.0581504554f, 0.0688853264f, 0.0581504554f, 1.0f, -0.830631375f, 0.55578959f,
        0.596671939f, 0.249606565f, 0.596671939f, 1.0f, -0.368227392f, 0.81117779f, 0.837110043f, 0.10943564f,
        0.837110043f, 1.0f, -0.150650814f, 0.934306562f, 0.932647705f, 0.040466994f, 0.932647705f, 1.0f,
        -0.0786760151f, 0.984438479f, 0.789626837f, 0.789626837f, 0.0f, 1.0f, -0.596700311f, 0.0f};
    // Taps depend on frequency only relative to the sampling rate, so two entries can share them:
    // at 32000 Hz the same taps put each band edge at twice the frequency it has at 16000 Hz.
    for (int iEntry : {1, 8}) {
        for (int i = 0; i < 30; ++i)
            EXPECT_EQ(kPassFilterDesigns[iEntry].taps[i], expected[i]) << iEntry << " " << i;
    }
    EXPECT_EQ(kPassFilterDesigns[1].iSourceRate, 16000);
    EXPECT_EQ(kPassFilterDesigns[8].iSourceRate, 32000);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(kPassFilterDesigns[9].taps[i], kPassFilterDesigns[2].taps[i]);
}

// The response of the five sections at f, in dB.
double ResponseDb(const TPassFilterDesign& design, double dFrequency)
{
    // One sample of delay at this frequency, as a point on the unit circle. At half the source
    // rate the angle is -pi, so z1 is -1.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * dFrequency / design.iSourceRate);
    std::complex<double> h = 1.0;
    for (int s = 0; s < 5; ++s) {
        const float* t = design.taps + 6 * s;
        // Each section has six taps, three for the numerator and then three for the denominator.
        // The feedback taps are added here, so they are stored with the sign they have in the
        // denominator; the opposite convention would give a different response.
        h *= (double(t[0]) + double(t[1]) * z1 + double(t[2]) * z1 * z1)
            / (double(t[3]) + double(t[4]) * z1 + double(t[5]) * z1 * z1);
    }
    return 20.0 * std::log10(std::abs(h));
}

TEST(PassFilterTable, EveryDesignKeepsItsBandAndStopsTheRest)
{
    for (int i = 0; i < kPassFilterDesignCount; ++i) {
        const TPassFilterDesign& design = kPassFilterDesigns[i];
        // Taps 26 and 29 are the second-order terms of the fifth section (24 + 2 and 24 + 5). With
        // both at zero that section is first order, which makes the whole cascade ninth order.
        EXPECT_EQ(design.taps[26], 0.0f) << i;
        EXPECT_EQ(design.taps[29], 0.0f) << i;
        // A design is looked up by its two rates, so a repeated pair would make the choice
        // ambiguous.
        for (int j = i + 1; j < kPassFilterDesignCount; ++j) {
            EXPECT_FALSE(design.iSourceRate == kPassFilterDesigns[j].iSourceRate
                && design.iFilterRate == kPassFilterDesigns[j].iFilterRate)
                << i << " " << j;
        }
        double dPassMin = 0.0;
        double dPassMax = -100.0;
        // 401 evenly spaced points from 0 Hz to the passband edge, both ends included.
        for (int k = 0; k <= 400; ++k) {
            const double dDb = ResponseDb(design, design.iPassbandEdge * k / 400.0);
            dPassMin = std::min(dPassMin, dDb);
            dPassMax = std::max(dPassMax, dDb);
        }
        // The passband may ripple between -1 and 0 dB; the extra 0.001 absorbs rounding in the
        // taps and in this calculation.
        EXPECT_LE(dPassMax, 0.001) << i;
        EXPECT_GE(dPassMin, -1.001) << i;
        // The edges are whole hertz on a steep slope: the stopband is checked
        // from 2 Hz above its edge, to 0.01 dB.
        double dStopMax = -200.0;
        const double dFrom = design.iStopbandEdge + 2.0;
        const double dTo = design.iSourceRate / 2.0;
        // The last point is half the source rate. Where a section's numerator vanishes there, the
        // level falls towards minus infinity, which the maximum simply passes over.
        for (int k = 0; k <= 4000; ++k)
            dStopMax = std::max(dStopMax, ResponseDb(design, dFrom + (dTo - dFrom) * k / 4000.0));
        EXPECT_LE(dStopMax, -59.99) << i;
    }
}

TEST(PassFilter, NearlySilentBlocksPassAndLeaveTheState)
{
    CAudioPassFilter a;
    CAudioPassFilter b;
    ASSERT_TRUE(a.Init(16000, 8000));
    ASSERT_TRUE(b.Init(16000, 8000));
    std::vector<int16_t> first = Noise(160, 1);
    std::vector<int16_t> copy = first;
    a.Process(first.data(), 160);
    b.Process(copy.data(), 160);
    std::vector<int16_t> quiet(160);
    // Yields -1, 0, 1 in turn, the quietest signal that is not plain silence.
    for (size_t i = 0; i < quiet.size(); ++i)
        quiet[i] = static_cast<int16_t>(static_cast<int>(i % 3) - 1);
    const std::vector<int16_t> before = quiet;
    a.Process(quiet.data(), 160);
    EXPECT_EQ(quiet, before);
    std::vector<int16_t> next = Noise(160, 2);
    std::vector<int16_t> nextCopy = next;
    // Only a has seen the quiet block. Equal output for the next noise block therefore shows that
    // the quiet one left no trace in the filter's history.
    a.Process(next.data(), 160);
    b.Process(nextCopy.data(), 160);
    EXPECT_EQ(next, nextCopy);
}

TEST(UpDownSampler, UpsamplingZeroStuffsFiltersAndDoubles)
{
    CUpDownSampler sampler;
    ASSERT_TRUE(sampler.Init(8000, 16000));
    EXPECT_TRUE(sampler.IsUpsampling());
    EXPECT_EQ(sampler.GetFactor(), 2);
    int16_t in[2] = {100, 200};
    int16_t out[4] = {};
    int iOut = 0;
    sampler.Process(in, 2, out, iOut);
    ASSERT_EQ(iOut, 4);

    // The same work by hand: one zero after each sample, the filter at the higher rate, then a
    // gain of 2 to make up for the level lost to the zeros. The filter takes the rates the other
    // way round from the sampler, since it runs at 16000 Hz and keeps the 8000 Hz band.
    std::vector<int16_t> expected = {100, 0, 200, 0};
    CAudioPassFilter filter;
    ASSERT_TRUE(filter.Init(16000, 8000));
    filter.Process(expected.data(), 4);
    MultiplySaturated(expected.data(), 4, 2);
    EXPECT_EQ(std::vector<int16_t>(out, out + 4), expected);
}

TEST(UpDownSampler, UpsampledBlocksMatchTheFilteredStuffedBlocks)
{
    // Blocks of several lengths, one of them nearly silent, through one
    // sampler; the reference filters each zero-stuffed block in place.
    const std::vector<int> lengths = {160, 1, 37, 0, 160, 2, 80};
    for (int iRate : {16000, 48000, 96000}) {
        CUpDownSampler sampler;
        ASSERT_TRUE(sampler.Init(8000, iRate));
        CAudioPassFilter reference;
        ASSERT_TRUE(reference.Init(iRate, 8000));
        const int iFactor = iRate / 8000;
        for (size_t b = 0; b < lengths.size(); ++b) {
            const int n = lengths[b];
            std::vector<int16_t> in = Noise(static_cast<size_t>(n), static_cast<unsigned>(b) + 10u);
            // The remainder by 2 keeps the sign, so this block holds only -1, 0 and 1. It comes
            // after louder blocks, when the filter already has a history that must survive.
            if (b == 4) {
                for (int16_t& sample : in)
                    sample = static_cast<int16_t>(sample % 2);
            }
            // The extra element holds 77 as a guard behind the block. It also keeps the buffer
            // from being empty for the block of length 0.
            std::vector<int16_t> out(static_cast<size_t>(n * iFactor) + 1, 77);
            // Starting at -1 shows that the count is written even for the empty block, where it
            // must become 0.
            int iOut = -1;
            sampler.Process(in.data(), n, out.data(), iOut);
            ASSERT_EQ(iOut, n * iFactor);
            EXPECT_EQ(out.back(), 77) << "written past the block";
            out.pop_back();

            std::vector<int16_t> expected(static_cast<size_t>(n * iFactor), 0);
            for (int i = 0; i < n; ++i)
                expected[static_cast<size_t>(i * iFactor)] = in[static_cast<size_t>(i)];
            reference.Process(expected.data(), n * iFactor);
            MultiplySaturated(expected.data(), n * iFactor, iFactor);
            ASSERT_EQ(out, expected) << iRate << " Hz, block " << b;
        }
    }
}

TEST_F(PassFilterTest, AnUpsamplingFilterMatchesTheStuffedBlocksWithinOneStep)
{
    // The speaker resampler's pairs and factors; blocks of 20 ms, one of
    // them nearly silent (left as it is), and short ones.
    struct TCase
    {
        int iSourceRate;
        int iFilterRate;
        int iFactor;
    };
    const TCase cases[] = {{96000, 8000, 12}, {96000, 16000, 6}, {16000, 8000, 2}, {32000, 16000, 2},
        {48000, 16000, 3}, {32000, 8000, 4}, {192000, 8000, 24}, {192000, 16000, 12}};
    for (const TCase& c : cases) {
        CAudioPassFilter upsampling;
        CAudioPassFilter reference;
        ASSERT_TRUE(upsampling.InitUpsampling(c.iSourceRate, c.iFilterRate, c.iFactor));
        ASSERT_TRUE(reference.Init(c.iSourceRate, c.iFilterRate));
        EXPECT_EQ(upsampling.GetDesign(), reference.GetDesign());
        // A 20 ms block at the lower rate, for example 8000 / 50 = 160 samples, which a factor of
        // 12 turns into 1920.
        const int n = c.iFilterRate / 50;
        for (unsigned b = 0; b < 6; ++b) {
            const int iCount = b == 3 ? 5 : n;
            std::vector<int16_t> in = Noise(static_cast<size_t>(iCount), 30u + b);
            if (b == 2) {
                for (int16_t& sample : in)
                    sample = static_cast<int16_t>(sample % 2);
            }
            std::vector<int16_t> out(static_cast<size_t>(iCount * c.iFactor));
            std::vector<int16_t> expected(out.size());
            // Both filters take the same call with the same input; only the way they were
            // initialised differs. One step of difference is allowed for rounding.
            upsampling.ProcessUpsampled(in.data(), iCount, c.iFactor, out.data());
            reference.ProcessUpsampled(in.data(), iCount, c.iFactor, expected.data());
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_LE(std::abs(out[i] - expected[i]), 1) << c.iSourceRate << " Hz, block " << b << ", sample " << i;
        }
    }
    CAudioPassFilter filter;
    // A factor of 0 is refused even though the rate pair has a design; the next call has a usable
    // factor but a pair without one.
    EXPECT_FALSE(filter.InitUpsampling(96000, 8000, 0));
    EXPECT_FALSE(filter.InitUpsampling(11025, 16000, 2));
}

TEST(UpDownSampler, DecimationRunsItsGridAcrossBlocks)
{
    CUpDownSampler sampler;
    ASSERT_TRUE(sampler.Init(48000, 16000));
    std::vector<int16_t> block = Noise(10, 3);
    int16_t out[10];
    int iOut = 0;
    sampler.Process(block.data(), 10, out, iOut);
    // The filtered block stays in the caller's buffer.
    ASSERT_EQ(iOut, 4);
    // With a factor of 3 the first ten samples give positions 0, 3, 6 and 9. The next one due is
    // 12, which is index 2 of the second block, so that block yields 2, 5 and 8. Restarting at
    // index 0 would give four samples again.
    EXPECT_EQ(std::vector<int16_t>(out, out + 4), (std::vector<int16_t> {block[0], block[3], block[6], block[9]}));
    block = Noise(10, 4);
    sampler.Process(block.data(), 10, out, iOut);
    ASSERT_EQ(iOut, 3);
    EXPECT_EQ(std::vector<int16_t>(out, out + 3), (std::vector<int16_t> {block[2], block[5], block[8]}));
}

TEST(UpDownSampler, UpsamplingSaturates)
{
    CUpDownSampler sampler;
    ASSERT_TRUE(sampler.Init(8000, 48000));
    // A loud constant input, so that the gain of 6 after filtering drives the peak past 16 bits;
    // it must stop at exactly 32767 instead of wrapping to a negative value.
    std::vector<int16_t> in(160, 30000);
    std::vector<int16_t> out(960);
    int iOut = 0;
    sampler.Process(in.data(), 160, out.data(), iOut);
    ASSERT_EQ(iOut, 960);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);
}

} // namespace
} // namespace VoiceEngine
