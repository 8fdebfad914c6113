#include "voice/processing/G729ADsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace VoiceEngine::G729 {
namespace {

TEST(G729ADspTest, SidGainTable)
{
    const int16_t expected[32] = {2,    5,    8,    13,   20,   32,   50,    64,    80,    101,  127,
                                  160,  201,  253,  318,  401,  505,  635,   800,   1007,  1268, 1596,
                                  2010, 2530, 3185, 4009, 5048, 6355, 8000,  10071, 12679, 15962};
    EXPECT_EQ(std::vector<int16_t>(kSidGain, kSidGain + 32), std::vector<int16_t>(expected, expected + 32));
}

// With every coefficient at -1.0 the weighted coefficients are the powers of gamma.
TEST(G729ADspTest, WeightingPowers)
{
    struct
    {
        int16_t sGamma;
        int16_t powers[11];
    } const cases[] = {
        {18022, {32767, 18022, 9912, 5451, 2998, 1649, 907, 499, 274, 151, 83}},
        {22938, {32767, 22938, 16057, 11240, 7868, 5508, 3856, 2699, 1889, 1322, 925}},
    };
    for (const auto& c : cases) {
        int16_t a[11];
        a[0] = 4096;
        for (int i = 1; i <= 10; ++i)
            a[i] = -32768;
        int16_t ap[11];
        WeightLp(a, c.sGamma, ap);
        EXPECT_EQ(ap[0], 4096);
        for (int i = 1; i <= 10; ++i)
            EXPECT_EQ(ap[i], -c.powers[i]) << c.sGamma << " power " << i;
    }
}

TEST(G729ADspTest, LogPowAndInverseRoot)
{
    for (int32_t L : {1, 3, 1000, 65536, 123456789, 0x7FFFFFFF}) {
        int16_t sExp;
        int16_t sFrac;
        Log2(L, sExp, sFrac);
        EXPECT_NEAR(sExp + sFrac / 32768.0, std::log2(double(L)), 1e-4) << L;
        EXPECT_NEAR(InverseSqrt(L) / double(1 << 30), 1 / std::sqrt(double(L)), 1e-4 / std::sqrt(double(L)) + 2e-9) << L;
    }
    for (int16_t sFrac : {0, 1000, 16384, 32767}) {
        const double dExpected = std::pow(2.0, 14 + sFrac / 32768.0);
        EXPECT_NEAR(Pow2(14, sFrac), dExpected, dExpected * 1e-4) << sFrac;
    }
}

// LSF -> LSP -> LP against the polynomial product in double precision.
TEST(G729ADspTest, LsfToLp)
{
    const int16_t lsf[kOrder] = {2339, 4679, 7018, 9358, 11698, 14037, 16377, 18717, 21056, 23396};
    int16_t lsp[kOrder];
    LsfToLsp(lsf, lsp);
    double q[kOrder];
    for (int i = 0; i < kOrder; ++i) {
        q[i] = std::cos(lsf[i] / 8192.0);
        EXPECT_NEAR(lsp[i] / 32768.0, q[i], 4e-4) << i;
    }
    int16_t a[kOrder + 1];
    LspToLp(lsp, a);
    // F1(z) = (1 + z^-1)·prod(1 - 2q[2k]z^-1 + z^-2), F2(z) = (1 - z^-1)·prod(1 - 2q[2k+1]z^-1 + z^-2).
    std::vector<double> f1 {1};
    std::vector<double> f2 {1};
    auto multiply = [](std::vector<double>& p, std::vector<double> factor) {
        std::vector<double> r(p.size() + factor.size() - 1, 0);
        for (size_t i = 0; i < p.size(); ++i)
            for (size_t j = 0; j < factor.size(); ++j)
                r[i + j] += p[i] * factor[j];
        p = r;
    };
    for (int k = 0; k < 5; ++k) {
        multiply(f1, {1, -2 * (lsp[2 * k] / 32768.0), 1});
        multiply(f2, {1, -2 * (lsp[2 * k + 1] / 32768.0), 1});
    }
    multiply(f1, {1, 1});
    multiply(f2, {1, -1});
    for (int i = 0; i <= kOrder; ++i)
        EXPECT_NEAR(a[i] / 4096.0, (f1[static_cast<size_t>(i)] + f2[static_cast<size_t>(i)]) / 2, 1e-3) << i;
}

// The interpolation filter passes a constant past excitation at every
// delay and fraction (a low-pass of unit gain).
TEST(G729ADspTest, AdaptiveVectorOfConstant)
{
    for (int16_t sT0 : {20, 60, 142}) {
        for (int16_t sFrac : {-1, 0, 1}) {
            std::vector<int16_t> exc(154 + 40, 1000);
            PredictAdaptive(exc.data() + 154, sT0, sFrac, 40);
            for (int n = 0; n < 40; ++n)
                ASSERT_NEAR(exc[static_cast<size_t>(154 + n)], 1000, 15) << sT0 << "/" << sFrac << ":" << n;
        }
    }
}

} // namespace
} // namespace VoiceEngine::G729
