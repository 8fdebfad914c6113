/*
 * Checks the transform and the correlator against plain sums worked out here in double or float. A
 * fixed-seed noise frame goes through the forward calls, is compared bin by bin with a direct DFT,
 * and then comes back through the inverse calls. The parameterised tests take their pairs of frame
 * length and size from the list below them; two further tests cover unaligned arrays and refused
 * set-ups. Buffers with spare, prefilled elements show whether a call writes beyond its range. A
 * set-up call has to succeed before any transform is run.
 */
#include "voice/processing/dsp/FftCrossCorrelator.h"
#include "voice/processing/dsp/FftTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace VoiceEngine {
namespace {

using TComplex = CFftTransform::TComplex;

std::vector<int16_t> Noise(size_t uiCount, unsigned uiSeed)
{
    std::mt19937 random(uiSeed);
    // Both ends are inclusive, so -32768 can occur, which ToFloat turns into exactly -1.0.
    std::uniform_int_distribution<int> value(-32768, 32767);
    std::vector<int16_t> samples(uiCount);
    for (int16_t& sample : samples)
        sample = static_cast<int16_t>(value(random));
    return samples;
}

std::vector<float> ToFloat(const std::vector<int16_t>& samples)
{
    std::vector<float> frame(samples.size());
    // Dividing a 16-bit integer by a power of two is exact in float, with no rounding: 32767 gives
    // 0.999969482421875. This is what lets the 16-bit and float forward calls be compared for
    // equality.
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = samples[i] / 32768.0f;
    return frame;
}

// The plain sum, in double, over the zero-padded frame.
std::vector<std::complex<double>> NaiveDft(const std::vector<float>& frame, size_t uiSize)
{
    std::vector<std::complex<double>> spectrum(uiSize);
    for (size_t k = 0; k < uiSize; ++k) {
        // Stopping at the frame's end is the zero-padding, as the missing points would add
        // nothing. The product k * n is reduced modulo the size because the exponential repeats
        // every full turn; for size 256, k = 255 and n = 159 it turns 40545 into 97 and keeps the
        // angle below one turn.
        for (size_t n = 0; n < frame.size(); ++n)
            spectrum[k] += static_cast<double>(frame[n]) * std::polar(1.0, -2.0 * M_PI * double(k * n % uiSize) / double(uiSize));
    }
    return spectrum;
}

// One pair to test: the frame length must be from 1 to the size, and the size even, or InitSize
// refuses it.
struct TCase
{
    int iFrameLength;
    int iSize;
};

class FftTransformTest : public ::testing::TestWithParam<TCase>
{
};

TEST_P(FftTransformTest, ForwardEqualsTheDftAndInverseDividesBySize)
{
    const TCase c = GetParam();
    const size_t uiSize = static_cast<size_t>(c.iSize);
    const std::vector<int16_t> samples = Noise(static_cast<size_t>(c.iFrameLength), 7);
    const std::vector<float> frame = ToFloat(samples);

    CFftTransform transform;
    ASSERT_TRUE(transform.InitSize(c.iSize, c.iFrameLength, EFftScaling::DivideInverseBySize));
    EXPECT_EQ(transform.GetSize(), static_cast<int>(uiSize));
    std::vector<TComplex> spectrum(uiSize);
    std::vector<TComplex> spectrum16(uiSize);
    ASSERT_TRUE(transform.Forward(frame.data(), spectrum.data()));
    ASSERT_TRUE(transform.Forward16(samples.data(), spectrum16.data()));
    const std::vector<std::complex<double>> expected = NaiveDft(frame, uiSize);
    for (size_t k = 0; k < uiSize; ++k) {
        EXPECT_NEAR(spectrum[k].real(), expected[k].real(), 1e-3) << k;
        EXPECT_NEAR(spectrum[k].imag(), expected[k].imag(), 1e-3) << k;
        // Equality rather than a tolerance: both calls start from the same float values, so the
        // bins must agree to the last bit.
        EXPECT_EQ(spectrum16[k], spectrum[k]) << k;
    }

    // Only the first L points come back, so for 160 in 256 the 96 padding points have no place
    // here.
    std::vector<float> back(frame.size());
    ASSERT_TRUE(transform.Inverse(spectrum.data(), back.data()));
    for (size_t i = 0; i < frame.size(); ++i)
        EXPECT_NEAR(back[i], frame[i], 1e-5) << i;

    // Without scaling the inverse is size times larger.
    ASSERT_TRUE(transform.InitSize(c.iSize, c.iFrameLength, EFftScaling::None));
    // The spectrum of the earlier set-up still fits, since the forward transform is unscaled under
    // either setting. The tolerance grows with the output: 1e-5 times 640 is 6.4e-3, hence 1e-2.
    ASSERT_TRUE(transform.Inverse(spectrum.data(), back.data()));
    for (size_t i = 0; i < frame.size(); ++i)
        EXPECT_NEAR(back[i], frame[i] * static_cast<float>(uiSize), 1e-2) << i;
}

TEST_P(FftTransformTest, HalfSpectraGiveTheValuesOfTheFullOnes)
{
    const TCase c = GetParam();
    const size_t uiSize = static_cast<size_t>(c.iSize);
    const std::vector<float> frame = ToFloat(Noise(static_cast<size_t>(c.iFrameLength), 3));
    CFftTransform transform;
    ASSERT_TRUE(transform.InitSize(c.iSize, c.iFrameLength, EFftScaling::DivideInverseBySize));
    std::vector<TComplex> spectrum(uiSize);
    ASSERT_TRUE(transform.Forward(frame.data(), spectrum.data()));
    // One bin past the middle shows that nothing more is written.
    std::vector<TComplex> half(uiSize / 2 + 2, TComplex {7.0f, 7.0f});
    ASSERT_TRUE(transform.ForwardHalf(frame.data(), half.data()));
    // The middle bin is included: size 256 has 129 bins, 0 to 128, and element 129 is the spare
    // one checked next.
    for (size_t k = 0; k <= uiSize / 2; ++k)
        EXPECT_EQ(half[k], spectrum[k]) << k;
    EXPECT_EQ(half.back(), (TComplex {7.0f, 7.0f}));

    std::vector<float> full(frame.size());
    ASSERT_TRUE(transform.Inverse(spectrum.data(), full.data()));
    const int L = c.iFrameLength;
    struct TRange
    {
        int iFirst;
        int iCount;
        bool bResult;
    };
    // With L = 160 the second range ends exactly at 153 + 7 = 160 and is accepted, while 1 + 160 =
    // 161 is one too far. An empty range succeeds and writes nothing; a negative start or count is
    // refused.
    for (const TRange& r : {TRange {0, L, true}, TRange {L - 7, 7, true}, TRange {5, 0, true}, TRange {1, L, false},
             TRange {-1, 2, false}, TRange {0, -1, false}}) {
        std::vector<float> part(static_cast<size_t>(L) + 1, -9.0f);
        EXPECT_EQ(transform.InverseHalf(half.data(), part.data(), r.iFirst, r.iCount), r.bResult) << r.iFirst;
        // Refused ranges must skip this loop, as the one starting at 1 with L points would read
        // full one past its end.
        for (int i = 0; r.bResult && i < r.iCount; ++i)
            EXPECT_NEAR(part[static_cast<size_t>(i)], full[static_cast<size_t>(r.iFirst + i)], 1e-6f) << r.iFirst << " " << i;
        // After a success this is the first element behind the written part, which is why part has
        // L + 1 elements. After a refusal element 0 must still hold its fill value.
        EXPECT_EQ(part[static_cast<size_t>(r.bResult ? r.iCount : 0)], -9.0f) << r.iFirst;
    }
}

TEST_P(FftTransformTest, CorrelatorEqualsTheDirectSum)
{
    const TCase c = GetParam();
    const size_t uiLength = static_cast<size_t>(c.iFrameLength);
    const std::vector<int16_t> a = Noise(uiLength, 1);
    const std::vector<int16_t> b = Noise(uiLength, 2);
    CFftCrossCorrelator correlator;
    ASSERT_TRUE(correlator.Init(c.iFrameLength));
    // 2L rounded up to a power of two, so no lag wraps onto another.
    int iExpected = 1;
    // For L = 160 this stops at 512, the first power of two not below 320; for L = 256 it stops at
    // 512 exactly. The size of the test case plays no part here.
    while (iExpected < 2 * c.iFrameLength)
        iExpected <<= 1;
    EXPECT_EQ(correlator.GetSize(), iExpected);
    std::vector<float> lags(uiLength);
    ASSERT_TRUE(correlator.Correlate(a.data(), b.data(), lags.data()));
    for (size_t k = 0; k < uiLength; ++k) {
        double dSum = 0.0;
        // Lag k pairs a[i] with the later b[i + k] and drops pairs beyond the frame, so lag L - 1
        // is the single product of a[0] and b[L - 1].
        for (size_t i = 0; i + k < uiLength; ++i)
            dSum += (a[i] / 32768.0) * (b[i + k] / 32768.0);
        EXPECT_NEAR(lags[k], dSum, 1e-3) << k;
    }
}

// The pairs cover padding to a power of two, a frame that fills the transform, and 320 and 640,
// which only InitSize can set up. The generated names, such as 160_256, keep to letters, digits
// and underscores as the test library requires.
INSTANTIATE_TEST_SUITE_P(Frames, FftTransformTest,
    ::testing::Values(TCase {160, 256}, TCase {320, 512}, TCase {256, 256}, TCase {160, 320}, TCase {320, 640}),
    [](const auto& info) { return std::to_string(info.param.iFrameLength) + "_" + std::to_string(info.param.iSize); });

// The library runs a plan only on arrays aligned as the ones it was made
// for: frames and spectra at any float boundary give the same values.
TEST(FftTransform, FramesAndSpectraAtAnyAlignmentGiveTheSameValues)
{
    CFftTransform transform;
    ASSERT_TRUE(transform.Init(8, 256, EFftScaling::DivideInverseBySize));
    const std::vector<float> frame = ToFloat(Noise(256, 7));
    std::vector<TComplex> aligned(256);
    ASSERT_TRUE(transform.Forward(frame.data(), aligned.data()));
    std::vector<float> back(256);
    ASSERT_TRUE(transform.Inverse(aligned.data(), back.data()));
    // The frame moves by 4, 8 and 12 bytes and the spectrum by one bin of 8 bytes, so a 16-byte
    // alignment of the vectors' starts is lost.
    for (size_t uiShift : {1u, 2u, 3u}) {
        std::vector<float> shifted(256 + uiShift);
        std::copy(frame.begin(), frame.end(), shifted.begin() + static_cast<std::ptrdiff_t>(uiShift));
        std::vector<TComplex> spectrum(257);
        ASSERT_TRUE(transform.Forward(shifted.data() + uiShift, spectrum.data() + 1));
        for (size_t k = 0; k < 256; ++k)
            EXPECT_EQ(spectrum[k + 1], aligned[k]) << uiShift << " " << k;
        std::vector<float> shiftedBack(256 + uiShift);
        ASSERT_TRUE(transform.Inverse(spectrum.data() + 1, shiftedBack.data() + uiShift));
        for (size_t i = 0; i < 256; ++i)
            EXPECT_EQ(shiftedBack[i + uiShift], back[i]) << uiShift << " " << i;
    }
}

TEST(FftTransform, RefusesSizesItCannotServe)
{
    CFftTransform transform;
    EXPECT_FALSE(transform.Init(0, 1, EFftScaling::None));
    EXPECT_FALSE(transform.Init(8, 257, EFftScaling::None));
    EXPECT_FALSE(transform.Init(8, 0, EFftScaling::None));
    EXPECT_FALSE(transform.InitSize(321, 160, EFftScaling::None));
    EXPECT_FALSE(transform.InitSize(320, 321, EFftScaling::None));
    // Even, but two points above the upper limit, so the limit itself is what refuses it.
    EXPECT_FALSE(transform.InitSize((1 << 20) + 2, 160, EFftScaling::None));
    ASSERT_TRUE(transform.Init(8, 160, EFftScaling::None));
    EXPECT_EQ(transform.GetSize(), 256);
    // A failed set-up also drops the working one before it, so the four transform calls below must
    // refuse instead of running at the old size of 256.
    EXPECT_FALSE(transform.Init(21, 160, EFftScaling::None));
    std::vector<TComplex> spectrum(256);
    std::vector<float> frame(256);
    EXPECT_FALSE(transform.Forward(frame.data(), spectrum.data()));
    EXPECT_FALSE(transform.Inverse(spectrum.data(), frame.data()));
    EXPECT_FALSE(transform.ForwardHalf(frame.data(), spectrum.data()));
    EXPECT_FALSE(transform.InverseHalf(spectrum.data(), frame.data(), 0, 1));
    CFftCrossCorrelator correlator;
    EXPECT_FALSE(correlator.Init(0));
    std::vector<int16_t> samples(4);
    EXPECT_FALSE(correlator.Correlate(samples.data(), samples.data(), frame.data()));
}

} // namespace
} // namespace VoiceEngine
