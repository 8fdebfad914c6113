/*
 * Tests the noise suppressor through its public calls, from set-up sizes and the gain table to
 * whole runs over noise and speech. The table tests compare lookups with a printed grid, with the
 * decibel rounding and with relations between neighbouring cells. The run tests draw repeatable
 * noise from a seeded generator and compare the output with the input, with a fresh instance or
 * with earlier noise estimates. The last test measures level changes beside speexdsp and needs the
 * recordings under ZD_SPEECH_DIR.
 */
#include "voice/processing/NoiseSuppressor.h"
#include "voice/processing/NoiseGainTable.h"
#include "voice/engine/base/WaveFile.h"

#include <gtest/gtest.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace VoiceEngine {
namespace {

// The FFT length is the next power of two that holds the frame, so 256 stays 256 and 257 goes to
// 512. The history is 0.8 s in hops of half a frame: 6400 samples at 8000 Hz over a hop of 80 give
// 80 rows.
TEST(NoiseSuppressorSetUpTest, SizesFollowFrameLengthAndRate)
{
    struct TCase
    {
        uint32_t uiFrame;
        uint32_t uiRate;
        uint32_t uiFft;
        uint32_t uiHist;
    };
    const TCase cases[] = {{160, 8000, 256, 80}, {320, 16000, 512, 80}, {256, 8000, 256, 50}, {257, 8000, 512, 50},
        {1024, 16000, 1024, 25}};
    for (const TCase& c : cases) {
        CNoiseSuppressor ns;
        ASSERT_TRUE(ns.Init(c.uiFrame, c.uiRate)) << c.uiFrame;
        EXPECT_EQ(ns.GetFftLen(), c.uiFft) << c.uiFrame;
        EXPECT_EQ(ns.GetHistLen(), c.uiHist) << c.uiFrame;
        EXPECT_EQ(ns.GetBins(), c.uiFft / 2 + 1);
    }
    CNoiseSuppressor ns;
    EXPECT_FALSE(ns.Init(1025, 16000));
    EXPECT_FALSE(ns.Init(0, 8000));
    // Refused: frames pass unchanged.
    std::vector<float> frame(160, 0.25f);
    ns.Process(frame.data());
    EXPECT_EQ(frame, std::vector<float>(160, 0.25f));
}

// The table at every 10 dB, as printed in four digits; rows a posteriori SNR.
const double kGrid[10][10] = {
    {0.6122, 1.93, 5.935, 15.57, 27.54, 34.67, 37.5, 38.46, 38.77, 38.87},
    {0.1936, 0.6104, 1.877, 4.924, 8.712, 10.97, 11.86, 12.17, 12.27, 12.3},
    {0.06122, 0.193, 0.5937, 1.559, 2.764, 3.483, 3.768, 3.865, 3.897, 3.907},
    {0.01936, 0.06105, 0.1882, 0.5001, 0.9013, 1.146, 1.244, 1.278, 1.289, 1.292},
    {0.006124, 0.01936, 0.06115, 0.1834, 0.3907, 0.5366, 0.5971, 0.6179, 0.6247, 0.6268},
    {0.001942, 0.006312, 0.02673, 0.3572, 0.7768, 0.8951, 0.9317, 0.9431, 0.9467, 0.9479},
    {0.0006334, 0.002956, 0.5009, 0.8397, 0.9462, 0.9799, 0.9905, 0.9939, 0.995, 0.9953},
    {0.0002996, 0.5092, 0.8445, 0.9505, 0.9841, 0.9946, 0.998, 0.9991, 0.9994, 0.9995},
    {0.51, 0.845, 0.951, 0.9845, 0.9951, 0.9984, 0.9995, 0.9998, 0.9999, 0.9999},
    {0.8451, 0.951, 0.9845, 0.9951, 0.9984, 0.9995, 0.9998, 0.9999, 1, 1},
};

float DbRatio(int iDb)
{
    return static_cast<float>(std::pow(10.0, iDb / 10.0));
}

class NoiseGainTableTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_ns.Init(160, 8000)); }
    // Both SNRs run from -40 to 50 dB in steps of 1 dB, so a row has 91 columns and At(0, 0) reads
    // 40 * 91 + 40 = 3680. The range is not checked here; callers must stay inside it.
    float At(int iGammaDb, int iXiDb) const
    {
        return m_ns.GetGainTable()[(iGammaDb + 40) * 91 + iXiDb + 40];
    }
    CNoiseSuppressor m_ns;
};

TEST_F(NoiseGainTableTest, LookupHitsTheGrid)
{
    const float* pTable = m_ns.GetGainTable();
    EXPECT_FLOAT_EQ(CNoiseSuppressor::LookupGain(pTable, 1.0f, 1.0f), 0.390656417f);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) {
            const float fGain = CNoiseSuppressor::LookupGain(pTable, DbRatio(r * 10 - 40), DbRatio(c * 10 - 40));
            // Rounding to four printed digits is off by up to 5e-4 of the value, so a relative
            // bound of 6e-4 leaves little beyond that.
            EXPECT_NEAR(fGain, kGrid[r][c], kGrid[r][c] * 6e-4) << r << "," << c;
        }
    // Below -40 dB, undefined, above 50 dB.
    EXPECT_EQ(CNoiseSuppressor::LookupGain(pTable, 1e-6f, 1.0f), At(-40, 0));
    // NaN and negative ratios have no logarithm and must still land on a row of the table, the
    // lowest one.
    EXPECT_EQ(CNoiseSuppressor::LookupGain(pTable, NAN, 1.0f), At(-40, 0));
    EXPECT_EQ(CNoiseSuppressor::LookupGain(pTable, -1.0f, 1.0f), At(-40, 0));
    EXPECT_EQ(CNoiseSuppressor::LookupGain(pTable, 1e7f, 1.0f), At(50, 0));
    EXPECT_EQ(CNoiseSuppressor::LookupGain(pTable, INFINITY, 1e7f), At(50, 50));
}

// The lookup finds the row and column without a logarithm; it must pick the
// ones 10 log10 picks, also for ratios a few last places beside a step.
TEST(NoiseGainLookupTest, PicksTheDecibelsTheLogarithmGives)
{
    // A table of its own indices shows which cell a lookup read.
    std::vector<float> table(kNoiseGainTableSize);
    // Floats hold whole numbers of this size exactly, so the value returned names the cell.
    std::iota(table.begin(), table.end(), 0.0f);
    // f picks the row and 1 / f the column.
    const auto cell = [](float f) {
        return static_cast<float>((CNoiseSuppressor::ToTableDb(f) - kNoiseGainTableMinDb) * kNoiseGainTableDim
            + CNoiseSuppressor::ToTableDb(1.0f / f) - kNoiseGainTableMinDb);
    };
    std::vector<float> values {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
        std::numeric_limits<float>::max()};
    for (int iDb = kNoiseGainTableMinDb; iDb < kNoiseGainTableMaxDb; ++iDb) {
        // Rounding changes over at half decibels. Neighbouring positive floats have neighbouring
        // bit patterns, so adding i to the pattern visits the 3000 floats on each side of the
        // step.
        const uint32_t uiStep = std::bit_cast<uint32_t>(static_cast<float>(std::pow(10.0, (iDb + 0.5) / 10.0)));
        for (int i = -3000; i <= 3000; ++i)
            values.push_back(std::bit_cast<float>(uiStep + static_cast<uint32_t>(i)));
    }
    // Every cell of every octave.
    for (uint32_t u = 1; u < 0x7f800000u; u += 0x1fff)
        values.push_back(std::bit_cast<float>(u));
    // The sweep above advances the bit pattern by 8191, which gives about 1024 samples for the
    // 2^23 patterns of an octave, and it stops before 0x7f800000, the pattern of infinity.
    for (float f : values)
        ASSERT_EQ(CNoiseSuppressor::LookupGain(table.data(), f, 1.0f / f), std::max(cell(f), 2.220446e-16f)) << f;
}

TEST_F(NoiseGainTableTest, RoundingOfDecibels)
{
    // 2.5 tells this rounding from half to even, which would give 2, and -0.5 tells it from adding
    // 0.5 and taking the floor, which would give 0.
    const std::pair<float, int> cases[] = {{-0.4f, 0}, {-0.5f, -1}, {-2.6f, -3}, {0.5f, 1}, {0.49f, 0}, {2.5f, 3},
        {-40.4f, -40}, {-41.0f, -40}, {50.4f, 50}, {51.0f, 50}, {NAN, -40}};
    for (const auto& [fDb, iExpected] : cases)
        EXPECT_EQ(CNoiseSuppressor::RoundTableDb(fDb), iExpected) << fDb;
}

TEST_F(NoiseGainTableTest, PropertiesOverEveryValue)
{
    EXPECT_FLOAT_EQ(At(-40, -40), 0.61216851f);
    EXPECT_FLOAT_EQ(At(50, 50), 0.999990601f);
    float fMin = 1e9f;
    float fMax = 0.0f;
    for (int g = -40; g <= 50; ++g) {
        for (int x = -40; x <= 50; ++x) {
            fMin = std::min(fMin, At(g, x));
            fMax = std::max(fMax, At(g, x));
            // The gain must not fall as the a priori SNR rises. The guard is needed because x - 1
            // would leave the row at -40.
            if (x > -40) {
                EXPECT_GE(At(g, x), At(g, x - 1)) << g << "," << x;
            }
            // At low a posteriori SNR the gain can exceed 1, up to 38.87 at -40 and 50 dB, so this
            // bound is checked from -7 dB up.
            if (g > -8) {
                EXPECT_LT(At(g, x), 1.0f) << g << "," << x;
            }
        }
    }
    EXPECT_FLOAT_EQ(fMin, 0.00029959f);
    EXPECT_FLOAT_EQ(fMax, 38.87298083f);
    // High a posteriori SNR: a step to about 0.5 where the product reaches 1.
    for (int g = 20; g <= 50; ++g) {
        // The step lies where the two SNRs in dB add up to 0. Columns end at -40 dB, so rows above
        // 40 have no such cell and rows above 39 have none just below it.
        if (-g >= -40) {
            EXPECT_NEAR(At(g, -g), 0.5f, 0.05f) << g;
            if (-g - 1 >= -40) {
                EXPECT_LT(At(g, -g - 1), 0.05f) << g;
            }
        }
        // Past the step the gain depends on little but the sum of the SNRs: 20 and -10 dB give
        // about 0.845, and so do 50 and -40 dB.
        for (const auto& [iSum, fGain] : {std::pair {10, 0.845f}, {20, 0.951f}, {30, 0.9845f}})
            if (iSum - g >= -40 && iSum - g <= 50) {
                EXPECT_NEAR(At(g, iSum - g), fGain, 0.01f) << g << " sum " << iSum;
            }
    }
    // Columns from 0 dB a priori SNR have their minimum at 1 or 2 dB.
    for (int x = 0; x <= 50; ++x) {
        int iBest = -40;
        for (int g = -40; g <= 50; ++g)
            if (At(g, x) < At(iBest, x))
                iBest = g;
        EXPECT_TRUE(iBest == 1 || iBest == 2) << x << ": " << iBest;
    }
}

TEST(NoiseSuppressorMathTest, P2SeriesAndPcmRounding)
{
    EXPECT_EQ(CNoiseSuppressor::P2(0.0), 0.0);
    for (int i = 1; i <= 1000; ++i) {
        const double x = i / 1000.0;
        // Order 2 has the closed form 1 - (1 + x) e^-x, about 0.2642 at x = 1.
        EXPECT_NEAR(CNoiseSuppressor::P2(x), 1.0 - (1.0 + x) * std::exp(-x), 1e-6) << x;
    }
    // Dividing by 32768 is exact in float, so the halves arrive as true ties: 1.5 and 2.5 both go
    // to 2.
    const std::pair<float, int16_t> cases[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {-0.5f, 0}, {-1.5f, -2}, {3.4f, 3},
        {40000.0f, 32767}, {-40000.0f, -32768}};
    for (const auto& [fSamples, iExpected] : cases)
        EXPECT_EQ(CNoiseSuppressor::ToPcm16(fSamples / 32768.0f), iExpected) << fSamples;
}

// googletest builds a new fixture for each test, so the generator starts from the same seed
// whichever tests ran before.
class NoiseSuppressorRunTest : public ::testing::Test
{
protected:
    std::vector<float> Noise(float fSigma, size_t n = 160)
    {
        std::normal_distribution<float> dist(0.0f, fSigma);
        std::vector<float> frame(n);
        for (float& f : frame)
            f = dist(m_rng);
        return frame;
    }
    std::mt19937 m_rng {11};
};

TEST_F(NoiseSuppressorRunTest, WarmupPassesThreeFramesThenDelaysByHalfAFrame)
{
    CNoiseSuppressor ns;
    ASSERT_TRUE(ns.Init(160, 8000));
    const std::vector<float> silence(160, 0.0f);
    std::vector<float> input;
    std::vector<float> output;
    // A noise frame brings two hops, so three of them make up the six warm-up hops. If the silent
    // frames counted, a later noise frame in this loop would already come out changed.
    for (int i = 0; i < 3; ++i) {
        // Silent frames in between neither count nor change.
        auto zero = silence;
        ns.Process(zero.data());
        EXPECT_EQ(zero, silence);
        auto frame = Noise(0.01f);
        const auto original = frame;
        ns.Process(frame.data());
        EXPECT_EQ(frame, original) << i;
    }
    // Then a loud tone over the noise: gains near 1 on it.
    for (int i = 0; i < 30; ++i) {
        auto frame = Noise(0.01f);
        // i * 160 + n keeps the phase running across frames. The tone has a power of 0.125 against
        // 0.0001 for the noise, about 31 dB more.
        for (size_t n = 0; n < 160; ++n)
            frame[n] += 0.5f * static_cast<float>(std::sin(2 * M_PI * 700 * static_cast<double>(i * 160 + n) / 8000.0));
        input.insert(input.end(), frame.begin(), frame.end());
        const auto original = frame;
        ns.Process(frame.data());
        if (i == 0) {
            EXPECT_NE(frame, original);
        }
        output.insert(output.end(), frame.begin(), frame.end());
    }
    // The lag of best match, past the first enhanced frame.
    int iBestLag = -1;
    double dBest = -1e30;
    // n starts at 480, so n - iLag stays at 320 or above. Seven periods of the tone fill 80
    // samples, so lags 0, 80 and 160 align it equally and the noise in the input tells them apart.
    for (int iLag = 0; iLag <= 160; ++iLag) {
        double dSum = 0;
        for (size_t n = 480; n < output.size(); ++n)
            dSum += static_cast<double>(output[n]) * input[n - static_cast<size_t>(iLag)];
        if (dSum > dBest) {
            dBest = dSum;
            iBestLag = iLag;
        }
    }
    // A 700 Hz tone repeats every 80/7 samples: the match must be exact at 80.
    EXPECT_EQ(iBestLag, 80);
    double dErr = 0;
    double dRef = 0;
    for (size_t n = 480; n < output.size(); ++n) {
        dErr += std::pow(output[n] - input[n - 80], 2);
        dRef += std::pow(input[n - 80], 2);
    }
    // -15 dB allows an error energy of about 3.2 % of the input's.
    EXPECT_LT(10 * std::log10(dErr / dRef), -15.0);
}

TEST_F(NoiseSuppressorRunTest, SetUpAgainItSuppressesAsANewOne)
{
    // The next call's set-up keeps the memory of the last: nothing of that
    // call may be left in what the next one hears.
    CNoiseSuppressor used;
    ASSERT_TRUE(used.Init(160, 8000));
    for (int i = 0; i < 40; ++i) {
        auto frame = Noise(i % 2 ? 0.3f : 0.02f);
        used.Process(frame.data());
    }
    // The lengths go from 160 to 320 and back, so the instance is set up again at the same length,
    // at a longer one and after a longer one.
    for (const auto& [uiFrame, uiRate] : {std::pair {160u, 8000u}, std::pair {320u, 16000u}, std::pair {160u, 8000u}}) {
        ASSERT_TRUE(used.Init(uiFrame, uiRate));
        CNoiseSuppressor fresh;
        ASSERT_TRUE(fresh.Init(uiFrame, uiRate));
        // Ten quiet frames cover the warm-up; then 20 times the amplitude, 26 dB more, puts the
        // gains and the tracker to work. Samples must be equal, not just close.
        for (int i = 0; i < 30; ++i) {
            auto frame = Noise(i < 10 ? 0.01f : 0.2f, uiFrame);
            auto copy = frame;
            used.Process(frame.data());
            fresh.Process(copy.data());
            ASSERT_EQ(frame, copy) << uiFrame << " frame " << i;
        }
    }
}

TEST_F(NoiseSuppressorRunTest, ResetKeepsTheNoiseEstimateUntilTheSixthWarmupHop)
{
    CNoiseSuppressor ns;
    ASSERT_TRUE(ns.Init(160, 8000));
    for (int i = 0; i < 10; ++i) {
        auto frame = Noise(0.01f);
        ns.Process(frame.data());
    }
    const std::vector<float> before(ns.GetNoise(), ns.GetNoise() + ns.GetBins());
    ns.Reset();
    for (int i = 0; i < 2; ++i) {
        auto frame = Noise(0.1f);
        ns.Process(frame.data());
        EXPECT_EQ(std::vector<float>(ns.GetNoise(), ns.GetNoise() + ns.GetBins()), before) << i;
    }
    // The two frames above were hops one to four; this one brings five and six. It still passes
    // unchanged, but its second hop replaces the estimate. The noise has 100 times the power, and
    // asking for 30 times leaves room for the scatter of a single bin.
    auto frame = Noise(0.1f);
    const auto original = frame;
    ns.Process(frame.data());
    EXPECT_EQ(frame, original);
    // Six warm-up hops at 20 dB more noise.
    EXPECT_GT(ns.GetNoise()[40], 30 * before[40]);
}

// After a 60 dB rise in the noise, the tracker alone takes it for speech;
// the estimate follows once the last quiet periodogram has left the 0.8 s
// history whose minimum bounds it below.
TEST_F(NoiseSuppressorRunTest, NoiseRiseFollowedAfterTheHistory)
{
    struct TCase
    {
        uint32_t uiFrame;
        uint32_t uiRate;
    };
    for (const TCase& c : {TCase {160, 8000}, TCase {80, 8000}, TCase {320, 16000}, TCase {1024, 16000}}) {
        CNoiseSuppressor ns;
        ASSERT_TRUE(ns.Init(c.uiFrame, c.uiRate));
        const uint32_t uiHist = ns.GetHistLen();
        // The median evens out the scatter between bins. It needs a copy because nth_element
        // reorders its input and GetNoise points at the suppressor's own estimate.
        auto median = [&ns] {
            std::vector<float> noise(ns.GetNoise(), ns.GetNoise() + ns.GetBins());
            std::nth_element(noise.begin(), noise.begin() + noise.size() / 2, noise.end());
            return noise[noise.size() / 2];
        };
        // Two hops a frame: the quiet noise for the warm-up and twice the history.
        for (uint32_t i = 0; i < CNoiseSuppressor::kWarmupHops / 2 + uiHist; ++i) {
            auto frame = Noise(1e-4f, c.uiFrame);
            ns.Process(frame.data());
        }
        const float fQuiet = median();
        // The last frame that leaves a quiet periodogram in the history, then
        // the first that leaves none.
        const uint32_t uiFull = (uiHist + 1) / 2 - 1;
        // With 80 rows uiFull is 39: after 39 loud frames, 78 hops, two quiet rows remain, and
        // after the 40th none. With 25 rows it is 12: 24 hops leave one quiet row and 26 leave
        // none.
        for (uint32_t i = 0; i <= uiFull; ++i) {
            auto frame = Noise(0.1f, c.uiFrame);
            ns.Process(frame.data());
            if (i + 1 == uiFull) {
                EXPECT_LT(median(), 10 * fQuiet) << c.uiFrame << " at " << c.uiRate;
            }
        }
        // The noise rose by a factor of 1e6 in power, so the bounds of 10 and 100 separate an
        // estimate still held down from one that has followed.
        EXPECT_GT(median(), 100 * fQuiet) << c.uiFrame << " at " << c.uiRate;
    }
}

TEST(NoiseSuppressorPcmTest, SilentFramesStayAndLevelsSaturate)
{
    CNoiseSuppressor ns;
    ASSERT_TRUE(ns.Init(160, 8000));
    std::vector<int16_t> frame(160, 0);
    ns.ProcessPcm16(frame.data());
    EXPECT_EQ(frame, std::vector<int16_t>(160, 0));
    // Both ends of the 16-bit range must come back exactly. The silent frame before has used up
    // none of the warm-up.
    std::vector<int16_t> full(160);
    for (size_t n = 0; n < 160; ++n)
        full[n] = n % 2 ? 32767 : -32768;
    auto copy = full;
    ns.ProcessPcm16(copy.data());
    EXPECT_EQ(copy, full); // warm-up: unchanged, exactly
}

// Speech with white noise at 10 dB SNR, through ours and through speexdsp's
// preprocessor: the level change on noise-only and on speech stretches.
struct TQuality
{
    // Input over output in dB, positive when the noise gets quieter; dSpeechChange is output over
    // input, positive when speech gets louder.
    double dNoiseDrop;
    double dSpeechChange;
};

// EXPECT is used because a failing ASSERT returns without a value, which does not compile in a
// function that returns samples. A failed read is recorded and the test goes on.
std::vector<int16_t> ReadSpeech(int nRate)
{
    TWaveFormat format;
    std::vector<uint8_t> data;
    EXPECT_TRUE(ReadWaveFile(std::string(ZD_SPEECH_DIR) + "/speech-" + std::to_string(nRate / 1000) + "k.wav", format, data));
    std::vector<int16_t> samples(data.size() / 2);
    std::memcpy(samples.data(), data.data(), samples.size() * 2);
    return samples;
}

// Sorts the frames by the energy of the clean signal, which the suppressors never see, and sums
// the noisy and the output energy for each group. out is read nDelay samples later so that both
// sums cover the same sound.
TQuality Measure(const std::vector<int16_t>& clean, const std::vector<int16_t>& noisy, const std::vector<int16_t>& out,
    int nFrame, int nDelay, int nRate)
{
    double dNoiseIn = 0, dNoiseOut = 0, dSpeechIn = 0, dSpeechOut = 0;
    double dMaxClean = 0;
    const size_t uiFrames = clean.size() / static_cast<size_t>(nFrame);
    std::vector<double> cleanEnergy(uiFrames);
    for (size_t f = 0; f < uiFrames; ++f) {
        for (int n = 0; n < nFrame; ++n)
            cleanEnergy[f] += std::pow(clean[f * static_cast<size_t>(nFrame) + static_cast<size_t>(n)], 2);
        dMaxClean = std::max(dMaxClean, cleanEnergy[f]);
    }
    // The first second, nRate / nFrame = 50 frames of 20 ms, is left out as settling time. Leaving
    // out the last frame keeps the delayed index within the whole frames while nDelay is at most
    // nFrame.
    for (size_t f = static_cast<size_t>(nRate / nFrame); f + 1 < uiFrames; ++f) {
        double dIn = 0, dOut = 0;
        for (int n = 0; n < nFrame; ++n) {
            const size_t i = f * static_cast<size_t>(nFrame) + static_cast<size_t>(n);
            dIn += std::pow(noisy[i], 2);
            dOut += std::pow(out[i + static_cast<size_t>(nDelay)], 2);
        }
        // The limits are 50 dB and 10 dB below the loudest clean frame. Frames between them count
        // in neither group.
        if (cleanEnergy[f] < dMaxClean * 1e-5) {
            dNoiseIn += dIn;
            dNoiseOut += dOut;
        } else if (cleanEnergy[f] > dMaxClean * 0.1) {
            dSpeechIn += dIn;
            dSpeechOut += dOut;
        }
    }
    return {10 * std::log10(dNoiseIn / dNoiseOut), 10 * std::log10(dSpeechOut / dSpeechIn)};
}

TEST(NoiseSuppressorQualityTest, SpeechInWhiteNoiseAtTenDb)
{
    for (int nRate : {8000, 16000}) {
        const int nFrame = nRate / 50;
        auto clean = ReadSpeech(nRate);
        // Twice the fixture, so that the tracker has settled on the second pass.
        clean.insert(clean.end(), clean.begin(), clean.end());
        double dSpeechPower = 0;
        for (int16_t s : clean)
            dSpeechPower += static_cast<double>(s) * s;
        dSpeechPower /= static_cast<double>(clean.size());
        std::mt19937 rng(5);
        // A variance of a tenth of the mean power, pauses included, gives the 10 dB. The clamp
        // below keeps loud sums within 16 bits before the cast.
        std::normal_distribution<double> dist(0.0, std::sqrt(dSpeechPower / 10.0));
        std::vector<int16_t> noisy(clean.size());
        for (size_t i = 0; i < clean.size(); ++i)
            noisy[i] = static_cast<int16_t>(std::clamp(clean[i] + dist(rng), -32768.0, 32767.0));
        const size_t uiUsed = noisy.size() / static_cast<size_t>(nFrame) * static_cast<size_t>(nFrame);

        CNoiseSuppressor ns;
        ASSERT_TRUE(ns.Init(static_cast<uint32_t>(nFrame), static_cast<uint32_t>(nRate)));
        std::vector<int16_t> ours(noisy.begin(), noisy.begin() + static_cast<long>(uiUsed));
        for (size_t at = 0; at < uiUsed; at += static_cast<size_t>(nFrame))
            ns.ProcessPcm16(ours.data() + at);
        ours.resize(uiUsed + static_cast<size_t>(nFrame));

        SpeexPreprocessState* pSpeex = speex_preprocess_state_init(nFrame, nRate);
        int iOn = 1;
        speex_preprocess_ctl(pSpeex, SPEEX_PREPROCESS_SET_DENOISE, &iOn);
        std::vector<int16_t> speex(noisy.begin(), noisy.begin() + static_cast<long>(uiUsed));
        for (size_t at = 0; at < uiUsed; at += static_cast<size_t>(nFrame))
            speex_preprocess_run(pSpeex, speex.data() + at);
        speex_preprocess_state_destroy(pSpeex);
        speex.resize(uiUsed + static_cast<size_t>(nFrame));

        // Our output lags by half a frame and is read at that offset; speexdsp's is read without
        // one.
        const TQuality q = Measure(clean, noisy, ours, nFrame, nFrame / 2, nRate);
        const TQuality s = Measure(clean, noisy, speex, nFrame, 0, nRate);
        std::printf("%d Hz: noise-only drop %.1f dB (speexdsp %.1f), speech level change %+.1f dB (speexdsp %+.1f)\n",
            nRate, q.dNoiseDrop, s.dNoiseDrop, q.dSpeechChange, s.dSpeechChange);
        // Only our own figures are checked; those of speexdsp are printed for comparison.
        EXPECT_GE(q.dNoiseDrop, 10.0) << nRate;
        EXPECT_LT(std::fabs(q.dSpeechChange), 3.0) << nRate;
    }
}

} // namespace
} // namespace VoiceEngine
