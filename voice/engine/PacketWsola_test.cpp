/*
 * Checks the time-scaler with synthetic voiced audio of a known pitch, so that lengths and pitch
 * can be judged without stored recordings. Voiced makes the input and AutocorrelationPeak measures
 * the pitch of the result independently of the class under test. The plain tests fix sizes,
 * rounding, failure texts and the unscaled copy; the parameterised ones repeat compression,
 * expansion, merging and extreme inputs at two sample rates.
 */
#include "voice/engine/PacketWsola.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace VoiceEngine {
namespace {

// A 5 ms pitch with a few harmonics and a slowly rising level, so the
// nearest period matches best.
std::vector<int16_t> Voiced(int iRate, int iCount, int iStart = 0)
{
    // The pitch is 40 samples at 8000 Hz and 80 at 16000 Hz, so a 20 ms packet holds exactly four
    // periods.
    const double dPitch = iRate / 200.0;
    std::vector<int16_t> samples(static_cast<size_t>(iCount));
    for (int i = 0; i < iCount; ++i) {
        // iStart moves both phase and level, so a packet made with iStart = N continues one of N
        // samples without a break.
        const double t = (iStart + i) / dPitch * 2.0 * M_PI;
        const double dLevel = 6000.0 * (1.0 + (iStart + i) / (4.0 * iRate / 50.0));
        samples[static_cast<size_t>(i)] =
            static_cast<int16_t>(dLevel * (std::sin(t) + 0.5 * std::sin(2 * t + 0.3) + 0.25 * std::sin(3 * t + 1.1)));
    }
    return samples;
}

// The lag in [pitch / 2, 2 x pitch] with the largest normalised autocorrelation.
int AutocorrelationPeak(const int16_t* p, int n, int iPitch)
{
    int iBest = 0;
    double dBest = -2.0;
    for (int iLag = iPitch / 2; iLag <= 2 * iPitch; ++iLag) {
        double dXy = 0, dXx = 0, dYy = 0;
        for (int i = 0; i + iLag < n; ++i) {
            dXy += double(p[i]) * p[i + iLag];
            dXx += double(p[i]) * p[i];
            dYy += double(p[i + iLag]) * p[i + iLag];
        }
        // The added 1.0 avoids a division by zero on silent input.
        const double dR = dXy / std::sqrt(dXx * dYy + 1.0);
        // Twice the pitch can match as well as the pitch itself; the margin keeps the shorter lag
        // when the two are practically equal.
        if (dR > dBest + 1e-9) {
            dBest = dR;
            iBest = iLag;
        }
    }
    return iBest;
}

// The correlator lengths are 240, 360, 480 and 720 here, and each expected size is the smallest
// power of two that holds twice that length, such as 512 for 480.
TEST(PacketWsolaTest, CorrelatorSizeFollowsThePacketLength)
{
    const struct {
        int iN, iSize;
    } cases[] = {{160, 512}, {240, 1024}, {320, 1024}, {480, 2048}};
    for (const auto& c : cases) {
        CPacketWsola wsola;
        ASSERT_TRUE(wsola.Init(8000, c.iN, 8));
        EXPECT_EQ(wsola.GetCorrelatorSize(), c.iSize) << c.iN;
    }
}

TEST(PacketWsolaTest, CrossFadePushesNearFullScaleResultsOut)
{
    // At j = 0 the first value passes through the fade unchanged, so these four calls test the
    // limit itself, one step beyond it and exactly on it.
    EXPECT_EQ(CPacketWsola::CrossFade(32671, 0, 0, 10), 32760);
    EXPECT_EQ(CPacketWsola::CrossFade(-32671, 0, 0, 10), -32760);
    EXPECT_EQ(CPacketWsola::CrossFade(32670, 0, 0, 10), 32670);
    EXPECT_EQ(CPacketWsola::CrossFade(-32670, 0, 0, 10), -32670);
    // Truncating division halfway through the fade.
    EXPECT_EQ(CPacketWsola::CrossFade(101, 0, 5, 10), 50);
    // -505 / 10 is cut towards zero to -50; rounding down would give -51.
    EXPECT_EQ(CPacketWsola::CrossFade(-101, 0, 5, 10), -50);
}

// N = 160 and K = 8 allow 2 x 160 x 8 = 2560 samples, so 2561 is the first length refused. iOut is
// set to 99 before each call to prove that the failure itself writes the zero.
TEST(PacketWsolaTest, FailuresGiveTheirReasonsAndOutputs)
{
    CPacketWsola wsola;
    ASSERT_TRUE(wsola.Init(8000, 160, 8));
    std::vector<int16_t> in(2562, 100);
    std::vector<int16_t> out(4000, 7);
    std::string sReason;
    int iOut = 99;

    EXPECT_FALSE(wsola.TimeScale(in.data(), 0, nullptr, 0, out.data(), iOut, 100, 200, &sReason));
    EXPECT_EQ(sReason, "Length of inputbuffer is zero");
    EXPECT_EQ(iOut, 0);
    iOut = 99;
    EXPECT_FALSE(wsola.TimeScale(in.data(), 2561, nullptr, 0, out.data(), iOut, 100, 200, &sReason));
    EXPECT_EQ(sReason, "Input buffer too large, actual 2561, maximal 2560");
    EXPECT_EQ(iOut, 0);
    iOut = 99;
    EXPECT_FALSE(wsola.TimeScale(in.data(), 160, in.data(), 161, out.data(), iOut, 100, 200, &sReason));
    EXPECT_EQ(sReason, "Input buffer previous packet too large, actual 161, maximal 160");
    EXPECT_EQ(iOut, 0);

    // The smallest split allowed is 160 / 5 = 32, so 31 fails. Unlike TimeScale, a failed Merge
    // leaves the length as it was.
    const struct {
        int iLength, iSplit;
        const char* pszReason;
    } merges[] = {
        {0, 0, "Length of inputbuffer is zero"},
        {100, 101, "Splitposition (101) beyond end of packet (100)"},
        {320, 31, "Splitposition (31) smaller than PacketSize/5 (32)"},
    };
    for (const auto& m : merges) {
        int iLength = m.iLength;
        EXPECT_FALSE(wsola.Merge(in.data(), iLength, m.iSplit, 0, m.iLength, false, &sReason));
        EXPECT_EQ(sReason, m.pszReason);
        EXPECT_EQ(iLength, m.iLength);
    }
}

TEST(PacketWsolaTest, EqualBoundsReturnThePacketUnchanged)
{
    CPacketWsola wsola;
    ASSERT_TRUE(wsola.Init(8000, 160, 8));
    const std::vector<int16_t> in = Voiced(8000, 160);
    std::vector<int16_t> out(400);
    int iOut = 0;
    std::string sReason;
    ASSERT_TRUE(wsola.TimeScale(in.data(), 160, nullptr, 0, out.data(), iOut, 160, 160, &sReason));
    EXPECT_EQ(sReason, "Ok");
    ASSERT_EQ(iOut, 160);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 160), in);
}

// The parameter is the sample rate in Hz, from which the tests derive packet length and pitch.
class PacketWsolaRateTest : public ::testing::TestWithParam<int>
{
};

TEST_P(PacketWsolaRateTest, CompressionAndExpansionEndInBoundsAndKeepThePitch)
{
    const int iRate = GetParam();
    const int iN = iRate / 50;
    const int iPitch = iRate / 200;
    CPacketWsola wsola;
    ASSERT_TRUE(wsola.Init(iRate, iN, 8));
    std::vector<int16_t> out(8 * iN);
    int iOut = 0;

    const std::vector<int16_t> two = Voiced(iRate, 2 * iN);
    // No history is passed, since compression does not read any. At 8000 Hz this takes 320 samples
    // to between 160 and 240.
    ASSERT_TRUE(wsola.TimeScale(two.data(), 2 * iN, nullptr, 0, out.data(), iOut, iN, 3 * iN / 2));
    EXPECT_GE(iOut, iN);
    EXPECT_LE(iOut, 3 * iN / 2);
    EXPECT_NEAR(AutocorrelationPeak(out.data(), iOut, iPitch), iPitch, 1);

    const std::vector<int16_t> prev = Voiced(iRate, iN);
    const std::vector<int16_t> packet = Voiced(iRate, iN, iN);
    // The previous packet is the audio directly before this one, which gives the expansion
    // matching periods to repeat.
    ASSERT_TRUE(wsola.TimeScale(packet.data(), iN, prev.data(), iN, out.data(), iOut, 3 * iN / 2, 2 * iN));
    EXPECT_GE(iOut, 3 * iN / 2);
    EXPECT_LE(iOut, 2 * iN);
    EXPECT_NEAR(AutocorrelationPeak(out.data(), iOut, iPitch), iPitch, 1);
}

TEST_P(PacketWsolaRateTest, MergeJoinsAtAMatchingPhase)
{
    const int iRate = GetParam();
    const int iN = iRate / 50;
    const int iPitch = iRate / 200;
    CPacketWsola wsola;
    ASSERT_TRUE(wsola.Init(iRate, iN, 8));
    // The same packet twice: the join may only drop whole periods.
    std::vector<int16_t> x = Voiced(iRate, iN);
    x.insert(x.end(), x.begin(), x.end());
    int iLength = 2 * iN;
    // At 8000 Hz the first search covers offsets from -112 to -33, which include the whole periods
    // -40 and -80.
    ASSERT_TRUE(wsola.Merge(x.data(), iLength, iN, iN, 2 * iN, false));
    EXPECT_LT(iLength, 2 * iN);
    EXPECT_EQ((2 * iN - iLength) % iPitch, 0) << iLength;
    EXPECT_NEAR(AutocorrelationPeak(x.data(), iLength, iPitch), iPitch, 1);
}

TEST_P(PacketWsolaRateTest, ScalingWithoutHistoryOrOnTinyInputsStaysInside)
{
    const int iRate = GetParam();
    const int iN = iRate / 50;
    CPacketWsola wsola;
    ASSERT_TRUE(wsola.Init(iRate, iN, 8));
    std::vector<int16_t> out(20 * iN, 0);
    int iOut = 0;
    const std::vector<int16_t> in = Voiced(iRate, 2 * iN * 8);
    // Expansion without history has nothing to repeat.
    ASSERT_TRUE(wsola.TimeScale(in.data(), iN, nullptr, 0, out.data(), iOut, 2 * iN, 3 * iN));
    // With an empty history the offset falls before the start of the buffer, so each step copies
    // the input and the length stays at N although 2N was asked for.
    EXPECT_EQ(iOut, iN);
    ASSERT_TRUE(wsola.TimeScale(in.data(), 5, nullptr, 0, out.data(), iOut, 1, 2));
    // Five samples are fewer than the minimum offset, so no step finds a candidate and the packet
    // comes back whole, above the upper bound of 2.
    EXPECT_EQ(iOut, 5);
    // The largest input, stretched as far as the bounds allow.
    ASSERT_TRUE(wsola.TimeScale(in.data(), 2 * iN * 8, in.data(), iN, out.data(), iOut, 18 * iN, 20 * iN));
    // The input already has the maximal 16N samples, so the loop ends after one step, which adds
    // at most N.
    EXPECT_LE(iOut, 17 * iN + iN);
}

INSTANTIATE_TEST_SUITE_P(Rates, PacketWsolaRateTest, ::testing::Values(8000, 16000));

} // namespace
} // namespace VoiceEngine
