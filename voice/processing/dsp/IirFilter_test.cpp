/*
 * Tests three IIR filters against simpler calculations of the same result. The float filter is
 * held to the difference equation, and the 16-bit cascade to that equation with rounding and
 * clamping added. The cascade then serves as the reference for itself, with other block lengths
 * and with zero-stuffed input, and for the stuffed filter. Since filters keep state between calls,
 * a filter and its reference must be fed the same samples in the same order. Noise comes from
 * fixed seeds, and spare elements holding 77 reveal writes past a block.
 */
#include "voice/processing/dsp/IirFilter.h"
#include "voice/processing/dsp/IirFilter16.h"
#include "voice/processing/dsp/StuffedIirFilter16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace VoiceEngine {
namespace {

// The play-position predictor's low-pass of about 0.1 Hz at 50 samples a second.
const float kRateTaps[6] = {3.913020555e-05f, 7.826041110e-05f, 3.913020555e-05f, 1.0f, -1.9822288751602173f,
    0.9823854565620422f};

TEST(IirFilter, StartedAtItsSteadyStateAnswersTheInput)
{
    CIirFilter filter;
    ASSERT_TRUE(filter.Init(kRateTaps, 2));
    // The state that a constant 1920 leaves behind at unit gain. The first value is the output
    // less b0 times the input, 1920 - 0.0751 = 1919.9249; the second is b2 times the input less a2
    // times the output, 0.0751 - 1886.1801 = -1886.105.
    const float start[2] = {1919.9249f, -1886.105f};
    filter.SetDelayLine(start);
    float fFirst = 0.0f;
    filter.FilterOne(1920.0f, fFirst);
    EXPECT_NEAR(fFirst, 1920.0f, 1e-3f);
    float delay[2] = {};
    filter.GetDelayLine(delay);
    // At the steady state one step reproduces the delay line. It is not quite exact, because the
    // taps' sums differ slightly: the first value moves by about 0.0001, well inside the
    // tolerance.
    EXPECT_NEAR(delay[0], start[0], 1e-3f);
    EXPECT_NEAR(delay[1], start[1], 1e-3f);
    // The printed taps' gain at 0 Hz is 0.9996, so the output creeps down slowly.
    for (int i = 0; i < 10; ++i) {
        float fOut = 0.0f;
        filter.FilterOne(1920.0f, fOut);
        ASSERT_NEAR(fOut, 1920.0f, 0.01f) << i;
    }

    // Without values the memory is cleared: silence gives silence.
    filter.SetDelayLine(nullptr);
    filter.GetDelayLine(delay);
    EXPECT_EQ(delay[0], 0.0f);
    EXPECT_EQ(delay[1], 0.0f);
    // Starts away from 0, so a call that left its output unwritten would fail the check.
    float fOut = 1.0f;
    filter.FilterOne(0.0f, fOut);
    EXPECT_EQ(fOut, 0.0f);
}

// y[n] = (sum b_i x[n-i] - sum_{i>=1} a_i y[n-i]) / a0, in double.
std::vector<double> DirectForm(const std::vector<float>& taps, int iOrder, const std::vector<float>& input)
{
    const size_t uiOrder = static_cast<size_t>(iOrder);
    std::vector<double> output(input.size());
    for (size_t n = 0; n < input.size(); ++n) {
        double dSum = 0.0;
        // The bound i <= n treats everything before the first sample as zero, which matches a
        // filter whose delay line starts cleared.
        for (size_t i = 0; i <= uiOrder && i <= n; ++i)
            dSum += taps[i] * static_cast<double>(input[n - i]);
        for (size_t i = 1; i <= uiOrder && i <= n; ++i)
            dSum -= taps[uiOrder + 1 + i] * output[n - i];
        // The a0 division is done once per output, after both sums. The feedback sum therefore has
        // to use the stored, already divided outputs, with a1 at index order + 2, next to a0.
        output[n] = dSum / taps[uiOrder + 1];
    }
    return output;
}

TEST(IirFilter, MatchesTheDifferenceEquationWithAScaledA0)
{
    // Order 3 takes eight taps, b0 to b3 and then a0 to a3. With a0 = 2 the filter must halve the
    // others, so b0 works as 0.1; forgetting the division would double the first output.
    const std::vector<float> taps = {0.2f, 0.3f, -0.1f, 0.05f, 2.0f, -0.6f, 0.2f, -0.05f};
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> input(300);
    for (float& x : input)
        x = value(random);
    const std::vector<double> expected = DirectForm(taps, 3, input);
    CIirFilter filter;
    ASSERT_TRUE(filter.Init(taps.data(), 3));
    for (size_t n = 0; n < input.size(); ++n) {
        float fOut = 0.0f;
        filter.FilterOne(input[n], fOut);
        ASSERT_NEAR(fOut, expected[n], 1e-5) << n;
    }
    // For order 1 the taps are b0, b1, a0, a1, so the zero sits at a0.
    const float zeroA0[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    EXPECT_FALSE(filter.Init(zeroA0, 1));
    EXPECT_FALSE(filter.Init(taps.data(), 0));
}

TEST(IirFilter16, CascadeRoundsAndSaturates)
{
    // Two sections: a one-pole low-pass, then a gain with a zero.
    const std::vector<float> taps = {0.25f, 0.0f, 0.0f, 1.0f, -0.75f, 0.0f, 3.0f, 1.5f, 0.0f, 2.0f, 0.0f, 0.0f};
    std::mt19937 random(5);
    std::uniform_int_distribution<int> value(-32768, 32767);
    std::vector<int16_t> samples(400);
    for (int16_t& sample : samples)
        sample = static_cast<int16_t>(value(random));
    // Reference in double over the whole block, then rounded and saturated.
    std::vector<float> input(samples.begin(), samples.end());
    const std::vector<float> first = {0.25f, 0.0f, 0.0f, 1.0f, -0.75f, 0.0f};
    const std::vector<double> low = DirectForm(first, 2, input);
    std::vector<float> middle(low.begin(), low.end());
    std::vector<double> expected(low.size());
    // The second section written out: a0 = 2 divides 3 and 1.5, giving a gain of 2.25 for a steady
    // input, which is enough to push loud results out of the 16-bit range. The first sample has no
    // predecessor and uses 0, like the cleared state.
    for (size_t n = 0; n < low.size(); ++n)
        expected[n] = (3.0 * low[n] + 1.5 * (n ? low[n - 1] : 0.0)) / 2.0;

    CIirFilter16 filter;
    ASSERT_TRUE(filter.Init(taps.data(), 2));
    // Two blocks: the state carries over.
    filter.Filter(samples.data(), 150);
    // The split at 150 falls inside the ringing of the first section, so losing the state there
    // would spoil the samples that follow.
    filter.Filter(samples.data() + 150, 250);
    int iSaturated = 0;
    for (size_t n = 0; n < samples.size(); ++n) {
        const double dClamped = std::clamp(expected[n], -32768.0, 32767.0);
        iSaturated += dClamped != expected[n];
        // Rounding to the nearest integer accounts for up to 0.5; the remaining 0.01 covers small
        // differences between the two calculations.
        ASSERT_NEAR(samples[n], dClamped, 0.51) << n;
    }
    // Makes sure the noise did reach the limits, as the clamping would otherwise go untested.
    EXPECT_GT(iSaturated, 0);

    const float zeroA0[6] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(filter.Init(zeroA0, 1));
}

// Seven stable low-pass sections, a0 of 1 or 2.
std::vector<float> LowPassTaps()
{
    std::vector<float> taps;
    for (int s = 0; s < 7; ++s) {
        const float fA0 = s % 2 ? 2.0f : 1.0f;
        const float fPole = 0.1f * static_cast<float>(s);
        // The factors multiply every tap of a section, a0 included, so they cancel in the division
        // and only test that it is done. Section 3 gets 2 x 1.5 = 3: its b0 of 0.6 over its a0 of
        // 3 is 0.2 again. What really differs between sections is a1, which goes from -0.6 to 0.
        for (float fTap : {0.2f, 0.4f, 0.2f, 1.0f, -0.6f + fPole, 0.3f})
            taps.push_back(fTap * fA0 * (s == 3 ? 1.5f : 1.0f));
    }
    return taps;
}

// Loud noise with silent gaps, so that some results saturate.
std::vector<int16_t> LoudNoise(size_t uiCount, unsigned uiSeed)
{
    std::mt19937 random(uiSeed);
    std::uniform_int_distribution<int> value(-32768, 32767);
    std::vector<int16_t> samples(uiCount);
    // Silence covers samples 400 to 599, 1000 to 1199 and so on, so a block of 400 samples or
    // fewer has none. No random number is drawn in a gap; the sequence resumes after it.
    for (size_t n = 0; n < samples.size(); ++n)
        samples[n] = (n / 200) % 3 == 2 ? 0 : static_cast<int16_t>(value(random));
    return samples;
}

TEST(IirFilter16, BlocksOfAnyLengthGiveTheSamplesOfOneBlock)
{
    const std::vector<float> taps = LowPassTaps();
    const std::vector<int16_t> input = LoudNoise(3000, 11);

    // A negative length is an empty block.
    const std::vector<std::vector<int>> splits
        = {{1}, {2, 3}, {4, 5, 6, 7}, {64, 1, 333}, {0, 9, 2}, {-3, 100, -1, 5}};
    // One to five sections run the wavefront path and six or seven the serial one. A block shorter
    // than the number of sections also falls back to the serial path, so the short splits make one
    // filter switch paths between blocks. Equality is required because both paths do the same
    // operations on each value in the same order.
    for (int iSections = 1; iSections <= 7; ++iSections) {
        CIirFilter16 whole;
        ASSERT_TRUE(whole.Init(taps.data(), iSections));
        std::vector<int16_t> expected = input;
        whole.Filter(expected.data(), static_cast<int>(expected.size()));
        // A filter that changed nothing would pass all the comparisons below, so this rules it
        // out.
        ASSERT_NE(expected, input);
        for (const std::vector<int>& lengths : splits) {
            CIirFilter16 filter;
            ASSERT_TRUE(filter.Init(taps.data(), iSections));
            std::vector<int16_t> samples = input;
            size_t uiAt = 0;
            for (size_t i = 0; uiAt < samples.size(); ++i) {
                // Lengths are reused in a cycle, and the last piece is cut to what remains. A zero
                // or negative length goes to the filter as it is but does not advance the
                // position, so each list needs at least one positive length for the loop to end.
                const int n = std::min(lengths[i % lengths.size()], static_cast<int>(samples.size() - uiAt));
                filter.Filter(samples.data() + uiAt, n);
                uiAt += static_cast<size_t>(std::max(n, 0));
            }
            ASSERT_EQ(samples, expected) << iSections << " sections, first length " << lengths[0];
        }
    }
}

TEST(IirFilter16, UpsampledBlocksFilterAsTheirZeroStuffedBlocks)
{
    // Lengths around the cascade's depth and a negative one, which writes
    // nothing and leaves the state alone.
    const std::vector<float> taps = LowPassTaps();
    const std::vector<int> lengths = {1, 2, 0, 3, 160, -2, 7, 37};
    for (int iSections = 1; iSections <= 7; ++iSections) {
        for (int iFactor : {1, 2, 3, 6}) {
            CIirFilter16 upsampler;
            CIirFilter16 reference;
            ASSERT_TRUE(upsampler.Init(taps.data(), iSections));
            ASSERT_TRUE(reference.Init(taps.data(), iSections));
            // Both filters live through all the blocks, so state lost or altered by a short, empty
            // or negative block would show in the ones after it.
            for (size_t b = 0; b < lengths.size(); ++b) {
                const int n = lengths[b];
                const size_t uiOut = static_cast<size_t>(std::max(n * iFactor, 0));
                const std::vector<int16_t> in = LoudNoise(static_cast<size_t>(std::max(n, 0)), 20u + static_cast<unsigned>(b));
                // One sample more than the block needs. For a length of -2 the vector holds the
                // spare sample alone, and nothing at all may be written.
                std::vector<int16_t> out(uiOut + 1, 77);
                upsampler.FilterUpsampled(in.data(), n, iFactor, out.data());
                EXPECT_EQ(out.back(), 77) << "written past the block";
                out.pop_back();

                std::vector<int16_t> expected(uiOut, 0);
                // Builds the stuffed block by hand: two samples at factor 3 become x0, 0, 0, x1,
                // 0, 0.
                for (size_t i = 0; i < in.size(); ++i)
                    expected[i * static_cast<size_t>(iFactor)] = in[i];
                reference.Filter(expected.data(), static_cast<int>(uiOut));
                ASSERT_EQ(out, expected) << iSections << " sections, factor " << iFactor << ", block " << b;
            }
        }
    }
}

TEST(StuffedIirFilter16, MatchesTheCascadeOnTheStuffedBlockWithinOneStep)
{
    // The seven sections, and four with a first-order last section (whose
    // second delay stays 0 and is left out of the state); factors with
    // fixed-length sums and others; blocks of lengths around the cascade's
    // depth, an empty and a negative one. The reference is the cascade on
    // the zero-stuffed block, then the gain.
    std::vector<float> firstOrderLast = LowPassTaps();
    // Keeps four sections of six taps. Indices 20 and 23 are b2 and a2 of the last one, 18 + 2 and
    // 18 + 5, and with both at zero its second delay value is computed as 0 each time.
    firstOrderLast.resize(24);
    firstOrderLast[20] = 0.0f;
    firstOrderLast[23] = 0.0f;
    const std::vector<int> lengths = {1, 2, 0, 3, 160, -2, 7, 37};
    for (const std::vector<float>& taps : {LowPassTaps(), firstOrderLast}) {
        const int iSections = static_cast<int>(taps.size() / 6);
        for (int iFactor : {1, 2, 3, 5, 6, 12, 24}) {
            CStuffedIirFilter16 stuffed;
            CIirFilter16 reference;
            ASSERT_TRUE(stuffed.Init(taps.data(), iSections, iFactor));
            ASSERT_TRUE(reference.Init(taps.data(), iSections));
            EXPECT_EQ(stuffed.GetFactor(), iFactor);
            for (size_t b = 0; b < lengths.size(); ++b) {
                const int n = lengths[b];
                const size_t uiOut = static_cast<size_t>(std::max(n * iFactor, 0));
                const std::vector<int16_t> in = LoudNoise(static_cast<size_t>(std::max(n, 0)), 40u + static_cast<unsigned>(b));
                std::vector<int16_t> out(uiOut + 1, 77);
                stuffed.Filter(in.data(), n, iFactor, out.data());
                EXPECT_EQ(out.back(), 77) << "written past the block";
                out.pop_back();

                std::vector<int16_t> expected(uiOut + 1, 77);
                reference.FilterUpsampled(in.data(), n, iFactor, expected.data());
                expected.pop_back();
                for (size_t i = 0; i < uiOut; ++i) {
                    // The reference is already rounded when the gain is applied, so its error of
                    // up to 0.5 grows to half the factor, 3 at factor 6. Allowing one whole
                    // reference step, the factor itself, leaves room for that and for the rounding
                    // of the tested output. The product is formed in int and clamped afterwards,
                    // as 32767 x 24 is far beyond 16 bits.
                    const int iScaled = std::clamp(expected[i] * iFactor, -32768, 32767);
                    ASSERT_LE(std::abs(out[i] - iScaled), iFactor)
                        << iSections << " sections, factor " << iFactor << ", block " << b << ", sample " << i;
                }
            }
        }
    }
}

TEST(StuffedIirFilter16, FiltersOfOneDesignKeepTheirOwnState)
{
    // Filters of one design share what was built from it; each still runs
    // on its own state, and a design changed in one tap is built anew.
    std::vector<float> other = LowPassTaps();
    // Halves b0 of the first section and leaves the other 41 taps equal, so the two designs differ
    // in a single value.
    other[0] *= 0.5f;
    // Without a shared filter this sets up a fresh one and runs the blocks from a cleared state.
    // With one it skips Init, which is why the calls below can pass empty taps, and carries on
    // from the state the filter already has.
    const auto run = [](const std::vector<float>& taps, const std::vector<std::vector<int16_t>>& blocks,
                         CStuffedIirFilter16* pShared) {
        CStuffedIirFilter16 alone;
        CStuffedIirFilter16& filter = pShared ? *pShared : alone;
        if (!pShared) {
            EXPECT_TRUE(filter.Init(taps.data(), static_cast<int>(taps.size() / 6), 6));
        }
        std::vector<int16_t> out;
        for (const auto& block : blocks) {
            std::vector<int16_t> part(block.size() * 6);
            filter.Filter(block.data(), static_cast<int>(block.size()), 6, part.data());
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    };
    const std::vector<std::vector<int16_t>> a = {LoudNoise(160, 1), LoudNoise(37, 2)};
    const std::vector<std::vector<int16_t>> b = {LoudNoise(160, 3), LoudNoise(37, 4)};
    const std::vector<int16_t> aloneA = run(LowPassTaps(), a, nullptr);
    const std::vector<int16_t> aloneB = run(LowPassTaps(), b, nullptr);
    const std::vector<int16_t> aloneOther = run(other, a, nullptr);
    // If the changed tap made no difference, the last comparison could not tell the two designs
    // apart.
    ASSERT_NE(aloneA, aloneOther);

    CStuffedIirFilter16 first, second, third;
    ASSERT_TRUE(first.Init(LowPassTaps().data(), 7, 6));
    ASSERT_TRUE(second.Init(LowPassTaps().data(), 7, 6));
    ASSERT_TRUE(third.Init(other.data(), 7, 6));
    std::vector<int16_t> outA, outB, outOther;
    // The three filters take turns block by block. If they mixed their states, the second block,
    // which starts from what the first one left, would differ from the run of a filter used alone.
    for (size_t i = 0; i < a.size(); ++i) {
        const std::vector<int16_t> partA = run({}, {a[i]}, &first);
        const std::vector<int16_t> partB = run({}, {b[i]}, &second);
        const std::vector<int16_t> partOther = run({}, {a[i]}, &third);
        outA.insert(outA.end(), partA.begin(), partA.end());
        outB.insert(outB.end(), partB.begin(), partB.end());
        outOther.insert(outOther.end(), partOther.begin(), partOther.end());
    }
    EXPECT_EQ(outA, aloneA);
    EXPECT_EQ(outB, aloneB);
    EXPECT_EQ(outOther, aloneOther);
}

TEST(StuffedIirFilter16, RefusesWhatItCannotRun)
{
    const std::vector<float> taps = LowPassTaps();
    CStuffedIirFilter16 filter;
    EXPECT_FALSE(filter.Init(taps.data(), 1, 0));
    // One above the largest factor accepted; the line before tries one below the smallest.
    EXPECT_FALSE(filter.Init(taps.data(), 1, CStuffedIirFilter16::kMaxFactor + 1));
    EXPECT_FALSE(filter.Init(taps.data(), 0, 2));
    EXPECT_FALSE(filter.Init(nullptr, 1, 2));
    const float zeroA0[6] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(filter.Init(zeroA0, 1, 2));
    // A filter that failed writes nothing.
    const int16_t in[2] = {1000, -1000};
    int16_t out[4] = {5, 5, 5, 5};
    // The last Init failed, so the output must keep its fives. At factor 1 a working filter would
    // have replaced the first two.
    filter.Filter(in, 2, 1, out);
    EXPECT_EQ(std::vector<int16_t>(out, out + 4), std::vector<int16_t>(4, 5));
}

} // namespace
} // namespace VoiceEngine
