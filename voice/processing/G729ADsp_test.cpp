/*
 * Checks the shared fixed-point signal steps in three ways: constant tables against rows written
 * out here, integer routines against exact expected values, and approximating routines against
 * double-precision maths within a tolerance. Each test builds its own input and shares no state
 * with the others. The exact comparisons catch a change of a single unit, such as rounding where
 * truncation is due; the tolerant ones show only that a result is numerically close.
 */
#include "voice/processing/G729ADsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace VoiceEngine::G729 {
namespace {

// Both arrays become vectors so that a mismatch prints the values; comparing the bare arrays would
// compare addresses.
TEST(G729ADspTest, SidGainTable)
{
    const int16_t expected[32] = {2,    5,    8,    13,   20,   32,   50,    64,    80,    101,  127,
                                  160,  201,  253,  318,  401,  505,  635,   800,   1007,  1268, 1596,
                                  2010, 2530, 3185, 4009, 5048, 6355, 8000,  10071, 12679, 15962};
    EXPECT_EQ(std::vector<int16_t>(kSidGain, kSidGain + 32), std::vector<int16_t>(expected, expected + 32));
}

// Rows of the standard's tables (ITU-T G.729 and Annex A), written from
// the standard: the codebooks, predictors and interpolation tables.
TEST(G729ADspTest, TablesHoldTheStandardsRows)
{
    // A row's pointer may be moved on to reach the middle or end of a table. kLog2 + 29 with four
    // values, for example, checks entries 29 to 32.
    struct
    {
        const char* pszName;
        const int16_t* pTable;
        std::vector<int16_t> expected;
    } const rows[] = {
        {"LSP stage 1, first row", kLspCodebook1[0], {1486, 2168, 3751, 9074, 12134, 13944, 17983, 19173, 21190, 21820}},
        {"LSP stage 1, last row", kLspCodebook1[127], {1721, 2577, 5553, 7195, 8651, 10686, 15069, 16953, 18703, 19929}},
        {"LSP stage 2, first row", kLspCodebook2[0], {-435, -815, -742, 1033, -518, 582, -1201, 829, 86, 385}},
        {"LSP stage 2, last row", kLspCodebook2[31], {-163, 674, -11, -886, 531, -1125, -265, -242, 724, 934}},
        {"MA predictor 1, fourth row", kMaPredictor[1][3], {3024, 1592, 940, 1631, 1723, 1579, 2034, 2084, 1913, 2601}},
        {"MA predictor 0 sum", kMaPredictorSum[0], {7798, 8447, 8205, 8293, 8126, 8477, 8447, 8703, 9043, 8604}},
        {"MA predictor 1 inverse sum", kMaPredictorSumInverse[1], {9202, 7320, 6788, 7738, 8170, 8154, 8856, 8818, 8366, 8544}},
        {"SID predictor 1 sum", kNoiseMaPredictorSum1, {10514, 12402, 12833, 11914, 11447, 11670, 11132, 11311, 11844, 11447}},
        {"gain codebook 1", kGainCodebook1[0],
         {1, 1516, 1551, 2425, 1831, 5022, 57, 5404, 1921, 9291, 3242, 9949, 356, 14756, 2678, 27162}},
        {"gain codebook 2", kGainCodebook2[0], {826,   2005, 1994,  0,     5142,  592,  6160,  2395, 8091,  4861, 9120,
                                                525,   10573, 2966, 11569, 1196,  13260, 3256, 14194, 1630, 15132, 4914,
                                                15161, 14276, 15434, 237,  16112, 3392, 17299, 1861, 18973, 5935}},
        {"gain prediction", kGainPredictor, {5571, 4751, 2785, 1556}},
        {"log2, first entries", kLog2, {0, 1455, 2866, 4236}},
        {"log2, last entries", kLog2 + 29, {30497, 31266, 32023, 32767}},
        {"2^x, first entries", kPow2, {16384, 16743, 17109, 17484}},
        {"2^x, last entries", kPow2 + 29, {30706, 31379, 32066, 32767}},
        {"1/sqrt, first entries", kInverseSqrt, {32767, 31790, 30894, 30070}},
        {"1/sqrt, last entries", kInverseSqrt + 45, {16782, 16646, 16514, 16384}},
        {"cosine, around pi/4", kCosine + 15, {24279, 23170, 22006}},
        {"cosine slope, ends", kCosineSlope + 30, {-25664, -25726, -25726, -25664}},
        {"arccosine slope, first entries", kAcosSlope, {-26887, -8812, -5323, -3813}},
        {"root grid, first entries", kGrid, {32760, 32703, 32509, 32187}},
        {"interpolation filter, first taps", kInterpolation3, {29443, 25207, 14701, 3143, -4402}},
        {"lag window, high words", kLagWindowHigh, {32728, 32619, 32438, 32187, 31867, 31480, 31029, 30517, 29946, 29321}},
        {"lag window, low words", kLagWindowLow, {11904, 17280, 30720, 25856, 24192, 28992, 24384, 7360, 19520, 14784}},
        {"analysis window, around its peak", kHammingWindow + 198, {32763, 32767, 32767, 32741, 32665}},
        {"analysis window, last entries", kHammingWindow + 237, {3554, 2264, 971}},
    };
    // The length of the expected list decides how much of the table is read, so a list longer than
    // what is left after pTable would run past the table's end.
    for (const auto& row : rows)
        EXPECT_EQ(std::vector<int16_t>(row.pTable, row.pTable + row.expected.size()), row.expected) << row.pszName;
}

// LSF to LSP interpolates the standard's 64-entry cosine table, which lies
// a few units below the exact cosine: 2339 (0.2855 rad) gives 31435 where
// cos() gives 31441.
TEST(G729ADspTest, LsfToLspInterpolatesTheCosineTable)
{
    // The inputs include pairs mirrored about pi/2: 11698 + 14037 = 25735, which is pi in Q13.
    // Their results, 4664 and -4659, are not exact mirror images, so the expected values can't be
    // derived from one another by symmetry.
    const int16_t lsf[kOrder] = {40, 2339, 4679, 9358, 11698, 14037, 18717, 21056, 23396, 25681};
    const int16_t expected[kOrder] = {32763, 31435, 27561, 13613, 4664, -4659, -21450, -27556, -31435, -32764};
    int16_t lsp[kOrder];
    LsfToLsp(lsf, lsp);
    EXPECT_EQ(std::vector<int16_t>(lsp, lsp + kOrder), std::vector<int16_t>(expected, expected + kOrder));
}

// The MA prediction keeps the upper half of its sum (truncation, not
// rounding): with the reset memory and the reset vector as input, predictor
// 0 (whose weights add up to 32765/32768) gives 2339·32765/32768 = 2338.79
// -> 2338.
TEST(G729ADspTest, LspComposeTruncates)
{
    // Multiples of pi/11 in Q13, cut to whole numbers: pi is 25735.9, so the first is 2339.6 ->
    // 2339.
    const int16_t reset[kOrder] = {2339, 4679, 7018, 9358, 11698, 14037, 16377, 18717, 21056, 23396};
    int16_t freqPrev[kMaOrder][kOrder];
    // With the same vector in every memory row and as the input, each result is its value times
    // the sum of its weights.
    for (auto& row : freqPrev)
        std::copy(reset, reset + kOrder, row);
    int16_t lsf[kOrder];
    LspCompose(reset, lsf, kMaPredictor[0], freqPrev, kMaPredictorSum[0]);
    // Each value lies one to three units below its input. Rounding would already show in the first
    // one, as 2338.79 would become 2339.
    const int16_t expected[kOrder] = {2338, 4678, 7017, 9357, 11697, 14036, 16375, 18715, 21054, 23393};
    EXPECT_EQ(std::vector<int16_t>(lsf, lsf + kOrder), std::vector<int16_t>(expected, expected + kOrder));
}

// With every coefficient at -1.0 the weighted coefficients are the powers of gamma.
TEST(G729ADspTest, WeightingPowers)
{
    // The powers are rounded in Q15 at every step: 18022 · 18022 / 32768 = 9911.9 -> 9912, and
    // 9912 · 18022 / 32768 = 5451.5 -> 5451. Entry 0 only keeps the index equal to the exponent;
    // the loop below starts at 1.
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
        // -32768 is exactly -1.0 in Q15, whereas +1.0 has no 16-bit form; hence the negative sign
        // in the comparison.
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
    // The values span the positive range from 1 to the largest int32_t, with a power of two
    // (65536, fraction 0) among them. The root's tolerance is relative plus 2e-9, about two units
    // of Q30, because for the largest L the whole result is only some 23170 units.
    for (int32_t L : {1, 3, 1000, 65536, 123456789, 0x7FFFFFFF}) {
        int16_t sExp;
        int16_t sFrac;
        Log2(L, sExp, sFrac);
        EXPECT_NEAR(sExp + sFrac / 32768.0, std::log2(double(L)), 1e-4) << L;
        EXPECT_NEAR(InverseSqrt(L) / double(1 << 30), 1 / std::sqrt(double(L)), 1e-4 / std::sqrt(double(L)) + 2e-9) << L;
    }
    // Exponent 14 puts the results between 16384 and 32768, where 1e-4 allows about 1.6 to 3.3
    // units of the integer result.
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
    // q serves only to check the LSP, within 4e-4 or about 13 units of Q15. The polynomials below
    // start from the fixed-point lsp instead, so the table's error isn't counted against LspToLp.
    for (int i = 0; i < kOrder; ++i) {
        q[i] = std::cos(lsf[i] / 8192.0);
        EXPECT_NEAR(lsp[i] / 32768.0, q[i], 4e-4) << i;
    }
    int16_t a[kOrder + 1];
    LspToLp(lsp, a);
    // F1(z) = (1 + z^-1)·prod(1 - 2q[2k]z^-1 + z^-2), F2(z) = (1 - z^-1)·prod(1 - 2q[2k+1]z^-1 + z^-2).
    std::vector<double> f1 {1};
    std::vector<double> f2 {1};
    // Multiplies p by factor through convolution. The product is collected in r, since p is still
    // being read, and has one coefficient fewer than both lengths together.
    auto multiply = [](std::vector<double>& p, std::vector<double> factor) {
        std::vector<double> r(p.size() + factor.size() - 1, 0);
        for (size_t i = 0; i < p.size(); ++i)
            for (size_t j = 0; j < factor.size(); ++j)
                r[i + j] += p[i] * factor[j];
        p = r;
    };
    // Even LSP indices go to F1 and odd ones to F2. Five quadratic factors give degree 10, and the
    // linear factor after the loop raises it to 11.
    for (int k = 0; k < 5; ++k) {
        multiply(f1, {1, -2 * (lsp[2 * k] / 32768.0), 1});
        multiply(f2, {1, -2 * (lsp[2 * k + 1] / 32768.0), 1});
    }
    multiply(f1, {1, 1});
    multiply(f2, {1, -1});
    // A(z) is half the sum of F1 and F2. Their coefficients of degree 11 are 1 and -1 and cancel,
    // so comparing up to kOrder covers the whole polynomial. The tolerance is about four units of
    // Q12.
    for (int i = 0; i <= kOrder; ++i)
        EXPECT_NEAR(a[i] / 4096.0, (f1[static_cast<size_t>(i)] + f2[static_cast<size_t>(i)]) / 2, 1e-3) << i;
}

// The interpolation filter passes a constant past excitation at every
// delay and fraction (a low-pass of unit gain).
TEST(G729ADspTest, AdaptiveVectorOfConstant)
{
    // Delay 20 is shorter than the 40 samples wanted, so the later ones are built from samples of
    // the same vector and any gain error would build up.
    for (int16_t sT0 : {20, 60, 142}) {
        for (int16_t sFrac : {-1, 0, 1}) {
            // 154 past samples leave 12 beyond the longest delay tested, for the taps of the
            // interpolation filter.
            std::vector<int16_t> exc(154 + 40, 1000);
            PredictAdaptive(exc.data() + 154, sT0, sFrac, 40);
            for (int n = 0; n < 40; ++n)
                ASSERT_NEAR(exc[static_cast<size_t>(154 + n)], 1000, 15) << sT0 << "/" << sFrac << ":" << n;
        }
    }
}

} // namespace
} // namespace VoiceEngine::G729
