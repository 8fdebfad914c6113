/*
 * Checks the echo canceller's adaptive filter and the drift estimator on signals whose right
 * answer is known. The filter tests feed frames of reference and microphone through Process, then
 * compare the partitions' spectra, the uncertainty, the impulse response and the display copy with
 * what the echo path or the call should have left there. The drift tests hand the estimator an
 * error and an echo estimate made from pure tones and watch the ratio it writes back. The random
 * generator has a fixed seed, so each run sees the same noise.
 */
#include "voice/processing/StatFdaf.h"
#include "voice/processing/DriftEstimator.h"
#include "voice/engine/base/VoiceTraceTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace VoiceEngine {
namespace {

constexpr int kB = 160;
// Not a multiple of the frame: 1024 taps make 7 partitions, the last holding only 1024 - 6 x 160 =
// 64 taps.
constexpr int kStatFdafN = 1024;

using TComplex = CFftTransform::TComplex;

// A signal periodic in the filter's transform, with energy only in its bins 1 ... iBins.
float Comb(int iBins, long n, int nTransform)
{
    // Each cosine completes whole periods in nTransform samples, so once the history is full its
    // energy stays in its own bin and does not leak into the neighbours.
    float f = 0.0f;
    for (int k = 1; k <= iBins; ++k)
        f += 0.01f * static_cast<float>(std::cos(2 * M_PI * k * static_cast<double>(n) / nTransform));
    return f;
}

// Starts each test with a filter of 1024 taps that has learned nothing, and offers copies of its
// state, since the filter's own buffers change with the next call.
class StatFdafTest : public VoiceTraceFixture
{
protected:
    void SetUp() override
    {
        VoiceTraceFixture::SetUp();
        ASSERT_TRUE(m_fdaf.Init(8000, kB, kStatFdafN));
    }
    // White reference through a short echo path, to give the filter a response.
    void Train(int iFrames)
    {
        // The echo path is 0.5 at tap 3 and -0.25 at tap 10. m_past outlives the call, so a second
        // Train goes on with the same echo; a test that calls Init again clears it too.
        std::normal_distribution<float> dist(0.0f, 0.1f);
        std::vector<float> ref(kB), mic(kB), out(kB);
        for (int f = 0; f < iFrames; ++f) {
            for (int i = 0; i < kB; ++i) {
                ref[static_cast<size_t>(i)] = dist(m_rng);
                m_past.push_back(ref[static_cast<size_t>(i)]);
                const size_t t = m_past.size() - 1;
                mic[static_cast<size_t>(i)] = 0.5f * (t >= 3 ? m_past[t - 3] : 0.0f) - 0.25f * (t >= 10 ? m_past[t - 10] : 0.0f);
            }
            m_fdaf.Process(ref.data(), mic.data(), out.data(), true, nullptr);
        }
    }
    std::vector<TComplex> FilterSpectrum() const
    {
        return std::vector<TComplex>(
            m_fdaf.GetFilterSpectrum(), m_fdaf.GetFilterSpectrum() + m_fdaf.GetParts() * m_fdaf.GetBins());
    }
    std::vector<float> Uncertainty() const
    {
        return std::vector<float>(m_fdaf.GetUncertainty(), m_fdaf.GetUncertainty() + m_fdaf.GetBins());
    }
    // The impulse response as the filter holds it now.
    std::vector<float> Impulse()
    {
        std::vector<float> h(static_cast<size_t>(m_fdaf.GetFilterLen()));
        // Taken from the spectra, not from the display copy, which has only the first half of the
        // taps and each partition as of its last constraint.
        m_fdaf.GetResponse(h.data());
        return h;
    }
    CStatFdaf m_fdaf;
    std::mt19937 m_rng {9};
    std::vector<float> m_past;
};

TEST_F(StatFdafTest, SilentReferenceNeverChangesTheFilter)
{
    std::normal_distribution<float> dist(0.0f, 0.05f);
    std::vector<float> ref(kB, 0.0f), mic(kB), out(kB);
    for (int f = 0; f < 20; ++f) {
        for (float& m : mic)
            m = dist(m_rng);
        // No bin's reference power exceeds the minimum, so Process returns false before it touches
        // the coefficients, however loud the microphone is.
        EXPECT_FALSE(m_fdaf.Process(ref.data(), mic.data(), out.data(), true, nullptr));
    }
    for (const TComplex& c : FilterSpectrum())
        ASSERT_EQ(c, TComplex {});
    EXPECT_EQ(m_fdaf.GetExcitedFrames(), 0);
}

TEST_F(StatFdafTest, WarmupCountsFramesWithMoreThanTwentyUpdatedBins)
{
    for (int iBins : {20, 21}) {
        ASSERT_TRUE(m_fdaf.Init(8000, kB, kStatFdafN));
        std::vector<float> ref(kB), mic(kB, 0.0f), out(kB);
        long n = 0;
        // Fill every partition's history first without adapting, so that only
        // the comb's bins carry power.
        for (int f = 0; f < 12; ++f) {
            // Twelve frames are enough: the first one's history is half zeros and leaks into other
            // bins, but its spectrum leaves the ring of 7 partitions before the loop ends.
            for (float& r : ref)
                r = Comb(iBins, n++, m_fdaf.GetTransformLen());
            m_fdaf.Process(ref.data(), mic.data(), out.data(), false, nullptr);
        }
        EXPECT_EQ(m_fdaf.GetExcitedFrames(), 0);
        for (float& r : ref)
            r = Comb(iBins, n++, m_fdaf.GetTransformLen());
        for (size_t i = 0; i < mic.size(); ++i)
            mic[i] = 0.5f * ref[i];
        // A single updated bin is enough for true, so both combs return it; the warm-up count asks
        // for more than 20 and therefore moves only for 21.
        EXPECT_TRUE(m_fdaf.Process(ref.data(), mic.data(), out.data(), true, nullptr));
        EXPECT_EQ(m_fdaf.GetExcitedFrames(), iBins == 21 ? 1 : 0) << iBins;
    }
}

// Echoes anywhere in the N taps are learned, the last ones too.
TEST_F(StatFdafTest, LearnsTapsOverTheWholeLength)
{
    // One tap each in the first partition, in a middle one (519 lies in 480 to 639) and in the
    // short last one.
    for (int iTap : {5, kStatFdafN / 2 + 7, kStatFdafN - 3}) {
        ASSERT_TRUE(m_fdaf.Init(8000, kB, kStatFdafN));
        std::normal_distribution<float> dist(0.0f, 0.1f);
        // The 1024 leading zeros keep the index valid from the first sample on, even for the echo
        // at tap 1021.
        std::vector<float> past(kStatFdafN, 0.0f), ref(kB), mic(kB), out(kB);
        double dMic = 0, dOut = 0;
        for (int f = 0; f < 150; ++f) {
            for (int i = 0; i < kB; ++i) {
                past.push_back(dist(m_rng));
                ref[static_cast<size_t>(i)] = past.back();
                mic[static_cast<size_t>(i)] = 0.5f * past[past.size() - 1 - static_cast<size_t>(iTap)];
            }
            m_fdaf.Process(ref.data(), mic.data(), out.data(), true, nullptr);
            // The first 100 frames are left for learning; only the last 50 count towards the
            // cancellation, where 40 dB means less than a ten-thousandth of the microphone's
            // power.
            for (int i = 0; f >= 100 && i < kB; ++i) {
                dMic += std::pow(mic[static_cast<size_t>(i)], 2);
                dOut += std::pow(out[static_cast<size_t>(i)], 2);
            }
        }
        EXPECT_NEAR(Impulse()[static_cast<size_t>(iTap)], 0.5f, 0.01f) << iTap;
        EXPECT_GT(10 * std::log10(dMic / dOut), 40.0) << iTap;
    }
}

TEST_F(StatFdafTest, WithoutAdaptationOnlyOutputAndUncertaintyMove)
{
    Train(30);
    const auto filter = FilterSpectrum();
    std::vector<float> display(512), displayAfter(512);
    int iCount = 0;
    m_fdaf.GetFilter(display.data(), 512, &iCount);
    const int iExcited = m_fdaf.GetExcitedFrames();
    const std::vector<float> uncertainty = Uncertainty();
    std::normal_distribution<float> dist(0.0f, 0.1f);
    std::vector<float> ref(kB), mic(kB), out(kB), outBefore(kB);
    for (int f = 0; f < 3; ++f) {
        for (size_t i = 0; i < ref.size(); ++i) {
            ref[i] = dist(m_rng);
            mic[i] = dist(m_rng);
        }
        outBefore = out;
        // Without bAdapt, Process returns before the update and before the display copy is
        // published. The uncertainty moves earlier in the frame, from the previous gain and the
        // filter's power, which is why it alone differs below.
        EXPECT_FALSE(m_fdaf.Process(ref.data(), mic.data(), out.data(), false, nullptr));
        EXPECT_NE(out, outBefore);
    }
    EXPECT_EQ(FilterSpectrum(), filter);
    m_fdaf.GetFilter(displayAfter.data(), 512, &iCount);
    EXPECT_EQ(displayAfter, display);
    EXPECT_EQ(m_fdaf.GetExcitedFrames(), iExcited);
    EXPECT_NE(Uncertainty(), uncertainty);
}

TEST_F(StatFdafTest, ShiftFilterMovesTheResponse)
{
    struct TCase
    {
        int d;
        bool bResult;
    };
    // The limit is |d| >= 512: both signs of it reset the filter, while 511 still shifts and takes
    // tap 3 to tap 514.
    for (const TCase& c : {TCase {kStatFdafN / 2, false}, TCase {-kStatFdafN / 2, false}, TCase {kStatFdafN / 2 - 1, true}, TCase {1, true},
             TCase {5, true}, TCase {-3, true}}) {
        ASSERT_TRUE(m_fdaf.Init(8000, kB, kStatFdafN));
        m_past.clear();
        Train(40);
        const auto before = Impulse();
        ASSERT_GT(std::fabs(before[3]), 0.1f);
        EXPECT_EQ(m_fdaf.ShiftFilter(c.d), c.bResult) << c.d;
        const auto after = Impulse();
        if (!c.bResult) {
            for (float h : after)
                ASSERT_EQ(h, 0.0f);
            continue;
        }
        for (int n = 0; n < kStatFdafN; ++n) {
            // With d = 5 tap 8 must hold what tap 3 held; with d = -3 tap 0 does, and the last
            // three taps read past the end and must be 0.
            const int iFrom = n - c.d;
            const float fExpected = iFrom >= 0 && iFrom < kStatFdafN ? before[static_cast<size_t>(iFrom)] : 0.0f;
            ASSERT_NEAR(after[static_cast<size_t>(n)], fExpected, 1e-5f) << "shift " << c.d << " tap " << n;
        }
    }
}

TEST_F(StatFdafTest, GetFilterCountsAndRepeatedInit)
{
    Train(5);
    std::vector<float> buffer(5000);
    int iCount = 0;
    m_fdaf.GetFilter(buffer.data(), 300, &iCount);
    EXPECT_EQ(iCount, 300);
    m_fdaf.GetFilter(buffer.data(), 5000, &iCount);
    // The display copy holds half the taps, so a larger request is cut to 1024 / 2 = 512.
    EXPECT_EQ(iCount, 512);
    // Other lengths: the first set is released (ASan watches).
    ASSERT_TRUE(m_fdaf.Init(16000, 320, 2048));
    m_fdaf.GetFilter(buffer.data(), 5000, &iCount);
    EXPECT_EQ(iCount, 1024);
    ASSERT_TRUE(m_fdaf.Init(8000, kB, kStatFdafN));
    // The shape check and the allocations share one failure message, so a wrong length logs it as
    // well.
    EXPECT_FALSE(m_fdaf.Init(8000, kB, 1000)); // not a power of two
    EXPECT_EQ(m_trace.Messages().back(), "CStatFdaf::Init - could not allocate memory");
}

// A band-limited far end that can be read at any time.
double Signal(double t)
{
    // Computed from t directly, so a fractional position needs no interpolation and adds no error
    // of its own.
    return 0.2 * std::sin(2 * M_PI * 310 * t / 8000 + 0.3) + 0.15 * std::sin(2 * M_PI * 870 * t / 8000 + 1.1)
        + 0.1 * std::sin(2 * M_PI * 1330 * t / 8000 + 2.0);
}

TEST(DriftEstimatorTest, SilentEstimateLeavesTheRatio)
{
    CDriftEstimator drift;
    ASSERT_TRUE(drift.Init(kB));
    std::vector<float> error(kB, 0.3f), estimate(kB, 0.0f);
    double dRatio = 1.0;
    for (int f = 0; f < 10; ++f)
        drift.Process(error.data(), estimate.data(), &dRatio);
    // Exact equality: with no echo estimate to compare against, the error alone must not move the
    // ratio at all.
    EXPECT_EQ(dRatio, 1.0);
}

TEST(DriftEstimatorTest, FirstGainFiniteAndResetRestoresVariance)
{
    CDriftEstimator drift;
    ASSERT_TRUE(drift.Init(kB));
    EXPECT_FLOAT_EQ(drift.GetVariance(), 0.2f);
    std::vector<float> error(kB), estimate(kB);
    for (int i = 0; i < kB; ++i) {
        estimate[static_cast<size_t>(i)] = static_cast<float>(Signal(i));
        error[static_cast<size_t>(i)] = 0.01f * estimate[static_cast<size_t>(i)];
    }
    double dRatio = 1.0;
    drift.Process(error.data(), estimate.data(), &dRatio);
    EXPECT_TRUE(std::isfinite(dRatio));
    EXPECT_TRUE(std::isfinite(drift.GetVariance()));
    for (int f = 0; f < 50; ++f)
        drift.Process(error.data(), estimate.data(), &dRatio);
    EXPECT_LT(drift.GetVariance(), 0.2f);
    drift.Reset();
    EXPECT_FLOAT_EQ(drift.GetVariance(), 0.2f);
}

TEST(DriftEstimatorTest, RatioMovesTowardsAFiftyPpmOffset)
{
    // The echo runs 50 ppm fast against the reference; the estimate is the
    // reference read at the estimated ratio.
    constexpr double kTrue = 1.0 + 50e-6;
    CDriftEstimator drift;
    ASSERT_TRUE(drift.Init(kB));
    double dRatio = 1.0;
    double dEchoAt = 0;
    double dRefAt = 0;
    std::vector<float> error(kB), estimate(kB);
    // 500 frames are 80000 samples, over which an uncorrected 50 ppm would put the echo 4 samples
    // ahead. The ratio written back sets the next frame's reading positions, so the loop is closed
    // as in a call.
    for (int f = 0; f < 50 * 10; ++f) {
        for (int i = 0; i < kB; ++i) {
            estimate[static_cast<size_t>(i)] = static_cast<float>(Signal(dRefAt));
            error[static_cast<size_t>(i)] = static_cast<float>(Signal(dEchoAt) - Signal(dRefAt));
            dRefAt += dRatio;
            dEchoAt += kTrue;
        }
        drift.Process(error.data(), estimate.data(), &dRatio);
    }
    // The bounds are a tenth of the offset and ten times it: they ask for the right direction and
    // a sane size, not for convergence.
    EXPECT_GT(dRatio - 1.0, 5e-6);
    EXPECT_LT(dRatio - 1.0, 5e-4);
}

// A sample that is not a number, in either input, costs the filter what it
// learned but never reaches the output; the filter then learns again.
TEST_F(StatFdafTest, NonFiniteInputRestartsAndOutputStaysFinite)
{
    struct TCase
    {
        bool bReference;
        float fValue;
    };
    for (const TCase& c : {TCase {true, NAN}, TCase {false, NAN}, TCase {true, INFINITY}, TCase {false, -INFINITY}}) {
        ASSERT_TRUE(m_fdaf.Init(8000, kB, kStatFdafN));
        m_past.clear();
        Train(200);
        ASSERT_GT(m_fdaf.GetExcitedFrames(), 0);
        // A bad reference sample spoils the echo estimate, a bad microphone sample only the
        // output; Process tests the energy of both, so either one leads to the restart.
        std::vector<float> ref(kB, 0.01f), mic(kB, 0.0f), out(kB);
        (c.bReference ? ref : mic)[17] = c.fValue;
        float* pEstimate = nullptr;
        m_fdaf.Process(ref.data(), mic.data(), out.data(), true, &pEstimate);
        for (int i = 0; i < kB; ++i) {
            ASSERT_TRUE(std::isfinite(out[static_cast<size_t>(i)])) << c.bReference << " " << c.fValue;
            // pEstimate points at the filter's own buffer, which the restart has zeroed, so it can
            // still be read after the failed frame.
            ASSERT_TRUE(std::isfinite(pEstimate[i]));
        }
        EXPECT_EQ(m_fdaf.GetExcitedFrames(), 0);
        for (const TComplex& w : FilterSpectrum())
            ASSERT_EQ(w, TComplex {});
        // The restart also cleared the reference history and spectra; a NaN left there would spoil
        // the following frames and the filter could not learn again.
        Train(300);
        const std::vector<float> h = Impulse();
        EXPECT_NEAR(h[3], 0.5f, 0.05f);
        EXPECT_NEAR(h[10], -0.25f, 0.05f);
    }
}

} // namespace
} // namespace VoiceEngine
