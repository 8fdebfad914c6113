/*
 * Checks the DTMF detector against tones from the module's own generator, from spandsp and from
 * plain cosines, and against speech, noise and tone pairs that are no digit. The helpers build a
 * 16-bit signal, Detect cuts it into frames and gathers the reports, and the tests compare the
 * digits found. Most tests run at 8000 and 16000 Hz with a new detector for each signal, so no
 * window or tracking state leaks from one case into the next. In two tests spandsp's receiver
 * judges the same 8000 Hz signals as a reference. The last test looks at the generator alone.
 */
#include "voice/processing/DtmfDetector.h"
#include "voice/engine/base/VoiceTraceTesting.h"
#include "voice/engine/base/WaveFile.h"

#include <gtest/gtest.h>
#include <spandsp.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace VoiceEngine {
namespace {

constexpr const char* kDigits = "123456789*0#ABCD";
// Row by row: 697, 770, 852, 941 Hz; columns 1209, 1336, 1477, 1633 Hz.
constexpr const char* kDigitTable = "123A456B789C*0#D";
constexpr int kLow[4] = {697, 770, 852, 941};
constexpr int kHigh[4] = {1209, 1336, 1477, 1633};

struct TReport
{
    char cDigit;
    // Counted from zero: the frame whose call returned the digit, not the one where the tone
    // began.
    size_t uiFrame;
};

// Feeds whole frames (the tail padded with silence) and collects the reports.
std::vector<TReport> Detect(CDtmfDetector& detector, std::vector<int16_t> signal, int nFrameLen)
{
    // Rounds the length up to whole frames and adds four silent ones. A digit is reported only
    // after its tone ends, so a tone reaching the end of the signal needs frames behind it. With
    // frames of 160, 1600 samples become 2240, or 14 frames.
    signal.resize((signal.size() + static_cast<size_t>(nFrameLen) - 1) / static_cast<size_t>(nFrameLen)
            * static_cast<size_t>(nFrameLen)
        + 4 * static_cast<size_t>(nFrameLen));
    std::vector<TReport> reports;
    for (size_t i = 0; i * static_cast<size_t>(nFrameLen) < signal.size(); ++i) {
        char c = 0;
        if (detector.DetectInFrame(signal.data() + i * static_cast<size_t>(nFrameLen), c))
            reports.push_back({c, i});
    }
    return reports;
}

std::vector<int16_t> DtmfTone(char cDigit, int nRate)
{
    CAlignedBuffer<int16_t> buffer;
    int nCount = 0;
    EXPECT_TRUE(GenerateDtmfTone(cDigit, nRate, buffer, nCount));
    return std::vector<int16_t>(buffer.Data(), buffer.Data() + nCount);
}

class DtmfTest : public VoiceTraceFixture
{
};

TEST_F(DtmfTest, EveryGeneratedDigitIsReportedOnceAfterItsTone)
{
    for (int nRate : {8000, 16000}) {
        // Frames of 20 ms, 160 or 320 samples. The window is 205 or 410 samples, so 45 or 90
        // samples of the previous frame stay in it.
        const int nFrameLen = nRate / 50;
        for (const char* p = kDigits; *p; ++p) {
            SCOPED_TRACE(std::string("digit ") + *p + " at " + std::to_string(nRate));
            CDtmfDetector detector;
            ASSERT_TRUE(detector.Init(nFrameLen, nRate));
            const auto reports = Detect(detector, DtmfTone(*p, nRate), nFrameLen);
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].cDigit, *p);
            // The tone fills frames 0-4; the report comes once it has ended.
            EXPECT_GE(reports[0].uiFrame, 5u);
            // At 8000 Hz the window of frame 5 still holds 45 tone samples out of 205. The pair's
            // share is then about 0.22, below the 0.65 the detector asks for, so the tone counts
            // as ended there; the bound leaves one frame of slack.
            EXPECT_LE(reports[0].uiFrame, 6u);
        }
    }
    // Relies on kDigits ending in D and on the report being the last message traced.
    EXPECT_EQ(m_trace.Messages().back(), "CDetectDtmf - report digit D received");
}

TEST_F(DtmfTest, ToneInOneWindowOnlyIsNeverReported)
{
    CDtmfDetector detector;
    ASSERT_TRUE(detector.Init(160, 8000));
    const auto tone = DtmfTone('5', 8000);
    // 100 samples at the start of a frame: the next window keeps only the
    // frame's last 45 samples, which are silent.
    std::vector<int16_t> signal(160 * 3, 0);
    // The tone samples reach only the window of frame 1, so two consecutive windows with the same
    // pair cannot occur.
    std::copy(tone.begin(), tone.begin() + 100, signal.begin() + 160);
    EXPECT_TRUE(Detect(detector, signal, 160).empty());
}

TEST_F(DtmfTest, SwitchWithoutPauseReportsOnlyTheSecondDigit)
{
    for (int nRate : {8000, 16000}) {
        CDtmfDetector detector;
        ASSERT_TRUE(detector.Init(nRate / 50, nRate));
        auto first = DtmfTone('1', nRate);
        const auto second = DtmfTone('9', nRate);
        // Drops the generator's silent half, so the second tone follows the first directly. The
        // detector reports when a window holds no pair; a window with a different pair instead
        // overwrites the stored row and column and restarts the count, which discards the 1.
        first.resize(first.size() / 2);
        first.insert(first.end(), second.begin(), second.end());
        const auto reports = Detect(detector, first, nRate / 50);
        ASSERT_EQ(reports.size(), 1u) << nRate;
        EXPECT_EQ(reports[0].cDigit, '9');
    }
}

TEST_F(DtmfTest, OtherRatesReportNothing)
{
    CDtmfDetector detector;
    // Init succeeds at this rate too, but it leaves the window length at 0, and DetectInFrame then
    // returns false at once.
    ASSERT_TRUE(detector.Init(441, 22050));
    const auto tone = DtmfTone('7', 22050);
    EXPECT_TRUE(Detect(detector, tone, 441).empty());
}

// spandsp's generator: low tone at -10 dBm0, the high one twist dB above it.
std::vector<int16_t> SpandspTone(char cDigit, int iTwist)
{
    dtmf_tx_state_t* pTx = dtmf_tx_init(nullptr);
    dtmf_tx_set_level(pTx, -10, iTwist);
    dtmf_tx_set_timing(pTx, 100, 100);
    const char sDigit[2] = {cDigit, 0};
    dtmf_tx_put(pTx, sDigit, 1);
    // Room for 100 ms of tone and 100 ms of pause at 8000 Hz; the vector is then cut to the count
    // dtmf_tx returns.
    std::vector<int16_t> signal(1600);
    const int iCount = dtmf_tx(pTx, signal.data(), static_cast<int>(signal.size()));
    dtmf_tx_free(pTx);
    signal.resize(static_cast<size_t>(iCount));
    return signal;
}

// The detector compares low over high power, the inverse of the twist given here. A twist of 3 dB
// gives 0.50 and passes the lower limit of 0.4, while 5 dB gives 0.32 and fails. At the other end
// -7 dB gives 5.0, inside the limit of 6.3, and -9 dB gives 7.9, outside it.
TEST_F(DtmfTest, TwistLimitsOnSpandspTones)
{
    struct TCase
    {
        int iTwist; // high minus low, dB
        bool bDetected;
    };
    // 4 dB and 8 dB lie on the limits themselves (power ratios 0.398 and
    // 6.31): whether they pass depends on the digit, so the table stops 1 dB short.
    const TCase cases[] = {{0, true}, {2, true}, {3, true}, {-4, true}, {-7, true}, {5, false}, {-9, false}, {12, false},
        {-12, false}};
    for (const TCase& c : cases) {
        for (const char* p = kDigits; *p; ++p) {
            CDtmfDetector detector;
            ASSERT_TRUE(detector.Init(160, 8000));
            const auto reports = Detect(detector, SpandspTone(*p, c.iTwist), 160);
            EXPECT_EQ(reports.size(), c.bDetected ? 1u : 0u) << "twist " << c.iTwist << " digit " << *p;
        }
    }
}

int16_t Saturate(double d)
{
    // The clamp must come before the cast, because converting an out-of-range double to int16_t is
    // undefined.
    return static_cast<int16_t>(std::nearbyint(std::fmax(-32768.0, std::fmin(32767.0, d))));
}

// Two sines, by default of -13 dBFS each.
std::vector<int16_t> TwoTones(double dHz1, double dHz2, int nRate, int iMilliseconds, double dAmplitude = 7000.0)
{
    std::vector<int16_t> signal(static_cast<size_t>(nRate * iMilliseconds / 1000));
    for (size_t n = 0; n < signal.size(); ++n) {
        const double t = static_cast<double>(n) / nRate;
        signal[n] = Saturate(dAmplitude * (std::cos(2 * M_PI * dHz1 * t) + std::cos(2 * M_PI * dHz2 * t)));
    }
    return signal;
}

// The speech fixture at a rate, played dSpeed times as fast, gained by dB
// and looped in six passes, every other one backwards.
std::vector<int16_t> Speech(int nRate, double dGainDb, double dSpeed = 1.0)
{
    TWaveFormat format;
    std::vector<uint8_t> data;
    // A fixture that cannot be read gives an empty signal, which the caller has to check for.
    if (!ReadWaveFile(std::string(ZD_SPEECH_DIR) + "/speech-" + std::to_string(nRate / 1000) + "k.wav", format, data))
        return {};
    std::vector<int16_t> raw(data.size() / 2);
    std::memcpy(raw.data(), data.data(), raw.size() * 2);
    std::vector<int16_t> pass;
    // The condition keeps raw[j + 1] inside the array for the interpolation. At position 1.3 the
    // output is 0.7 raw[1] + 0.3 raw[2].
    for (double at = 0; at + 1 < static_cast<double>(raw.size()); at += dSpeed) {
        const size_t j = static_cast<size_t>(at);
        const double t = at - static_cast<double>(j);
        pass.push_back(static_cast<int16_t>((1 - t) * raw[j] + t * raw[j + 1]));
    }
    const double dGain = std::pow(10.0, dGainDb / 20.0);
    std::vector<int16_t> signal;
    for (int i = 0; i < 6; ++i) {
        for (size_t n = 0; n < pass.size(); ++n) {
            // A backward pass starts on the sample the forward one ended with, and the other way
            // round, so the joins add no jump that could pass for a click.
            const double d = dGain * pass[i % 2 ? pass.size() - 1 - n : n];
            signal.push_back(Saturate(d));
        }
    }
    return signal;
}

// spandsp's receiver over the same signal at 8000 Hz: its digits.
std::string SpandspDigits(const std::vector<int16_t>& signal)
{
    // Without a callback the receiver stores its digits until dtmf_rx_get collects them.
    dtmf_rx_state_t* pRx = dtmf_rx_init(nullptr, nullptr, nullptr);
    std::string sDigits;
    // A tail shorter than 160 samples is not fed, unlike in Detect, which pads it.
    for (size_t at = 0; at + 160 <= signal.size(); at += 160) {
        dtmf_rx(pRx, signal.data() + at, 160);
        char buf[32] = {};
        const int n = dtmf_rx_get(pRx, buf, 31);
        sDigits.append(buf, static_cast<size_t>(n));
    }
    dtmf_rx_free(pRx);
    return sDigits;
}

std::string Digits(const std::vector<TReport>& reports)
{
    std::string s;
    for (const TReport& r : reports)
        s += r.cDigit;
    return s;
}

// The fixture sped up or slowed down moves its pitch and formants; these
// speeds and gains put peaks on a row and a column long enough to pass the
// powers and the twist alone (false 3, 4, A, D, * and # digits).
TEST_F(DtmfTest, SpeechGivesNoDigit)
{
    for (int nRate : {8000, 16000}) {
        for (double dSpeed : {0.65, 0.7, 0.75, 0.85, 1.0, 1.05, 1.2, 1.35}) {
            for (double dGainDb : {-10.0, 0.0, 6.0}) {
                const auto speech = Speech(nRate, dGainDb, dSpeed);
                // Without this check a missing fixture would pass: Detect would see only silent
                // frames and report nothing, just as expected.
                ASSERT_FALSE(speech.empty());
                CDtmfDetector detector;
                ASSERT_TRUE(detector.Init(nRate / 50, nRate));
                EXPECT_EQ(Digits(Detect(detector, speech, nRate / 50)), "")
                    << nRate << " Hz, speed " << dSpeed << ", gain " << dGainDb << " dB";
                if (nRate == 8000) {
                    EXPECT_EQ(SpandspDigits(speech), "") << "spandsp, speed " << dSpeed << ", gain " << dGainDb << " dB";
                }
            }
        }
    }
}

// Tones up to 1.5 % off their frequencies are still digits.
TEST_F(DtmfTest, TonesSlightlyOffFrequency)
{
    for (int nRate : {8000, 16000}) {
        // The outer values equal the detector's own tolerance, so they test its edge.
        for (double dOff : {-0.015, -0.01, 0.01, 0.015}) {
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 4; ++c) {
                    // At 8000 Hz 50 ms are 400 samples: frames 0 and 1 and half of frame 2. That
                    // is little more than the two consecutive windows a report needs.
                    const auto tone = TwoTones(kLow[r] * (1 + dOff), kHigh[c] * (1 + dOff), nRate, 50);
                    CDtmfDetector detector;
                    ASSERT_TRUE(detector.Init(nRate / 50, nRate));
                    EXPECT_EQ(Digits(Detect(detector, tone, nRate / 50)), std::string(1, kDigitTable[r * 4 + c]))
                        << nRate << " Hz, off " << dOff;
                }
            }
        }
    }
}

// Two tones of one group are no digit, and neither is noise.
TEST_F(DtmfTest, SameGroupPairsAndNoiseGiveNoDigit)
{
    for (int nRate : {8000, 16000}) {
        std::vector<std::vector<int16_t>> signals;
        // Two equally strong tones in one group leave no dominant one, since the weaker may have
        // at most a tenth of the stronger one's power.
        for (const int* pGroup : {kLow, kHigh}) {
            for (int a = 0; a < 4; ++a)
                for (int b = a + 1; b < 4; ++b) {
                    signals.push_back(TwoTones(pGroup[a], pGroup[b], nRate, 200));
                }
        }
        // The seed is fixed and set anew for each rate, so a failure can be repeated.
        std::mt19937 rng(5);
        for (double dRms : {300.0, 3000.0, 10000.0}) {
            std::normal_distribution<double> noise(0.0, dRms);
            std::vector<int16_t> white(static_cast<size_t>(nRate * 5));
            for (int16_t& v : white)
                v = Saturate(noise(rng));
            signals.push_back(white);
        }
        // In a failure message, signals 0 to 5 are the row pairs, 6 to 11 the column pairs and 12
        // to 14 the noise in order of rising level.
        for (size_t i = 0; i < signals.size(); ++i) {
            CDtmfDetector detector;
            ASSERT_TRUE(detector.Init(nRate / 50, nRate));
            EXPECT_EQ(Digits(Detect(detector, signals[i], nRate / 50)), "") << nRate << " Hz, signal " << i;
        }
    }
}

// A digit of 60 ms at a level per tone with white noise dSnrDb below the
// pair's power: spandsp's generator at 8000 Hz, two sines of the same level
// at 16000 Hz (0 dBm0 is a sine 3.14 dB below full scale, as in spandsp).
std::vector<int16_t> NoisyTone(char cDigit, int nRate, int iLevelDbm0, double dSnrDb, std::mt19937& rng)
{
    std::vector<double> clean;
    if (nRate == 8000) {
        dtmf_tx_state_t* pTx = dtmf_tx_init(nullptr);
        dtmf_tx_set_level(pTx, iLevelDbm0, 0);
        dtmf_tx_set_timing(pTx, 60, 60);
        const char sDigit[2] = {cDigit, 0};
        dtmf_tx_put(pTx, sDigit, 1);
        std::vector<int16_t> tone(1600);
        tone.resize(static_cast<size_t>(dtmf_tx(pTx, tone.data(), static_cast<int>(tone.size()))));
        dtmf_tx_free(pTx);
        clean.assign(tone.begin(), tone.end());
    } else {
        // The table position gives both tones: 0 is at index 13, so row 3 and column 1, 941 and
        // 1336 Hz. The digit must be in the table, as strchr would otherwise return null.
        const size_t uiAt = static_cast<size_t>(std::strchr(kDigitTable, cDigit) - kDigitTable);
        // At -3 dBm0 each sine has an amplitude of about 16160, so the pair peaks near 32320 and
        // still fits 16 bits before the noise is added.
        const auto tone = TwoTones(kLow[uiAt / 4], kHigh[uiAt % 4], nRate, 60, 32767.0 * std::pow(10.0, (iLevelDbm0 - 3.14) / 20.0));
        clean.assign(tone.begin(), tone.end());
    }
    double dPower = 0;
    size_t uiOn = 0;
    // Only nonzero samples count, so the pause spandsp appends does not lower the measured power
    // and with it the noise.
    for (double d : clean)
        if (d != 0) {
            dPower += d * d;
            ++uiOn;
        }
    // The noise is scaled by amplitude: 20 dB makes its RMS a tenth of the pair's.
    std::normal_distribution<double> noise(0.0, std::sqrt(dPower / static_cast<double>(uiOn)) * std::pow(10.0, -dSnrDb / 20.0));
    // The 800 extra samples carry noise alone, so the detector must notice the tone's end in noise
    // and not in pure silence. At 16000 Hz they are the only pause this function adds.
    std::vector<int16_t> signal(clean.size() + 800);
    for (size_t n = 0; n < signal.size(); ++n)
        signal[n] = Saturate((n < clean.size() ? clean[n] : 0.0) + noise(rng));
    return signal;
}

TEST_F(DtmfTest, EveryDigitAtLevelsAndTwentyDecibelSnr)
{
    struct TCase
    {
        int iLevelDbm0;
        double dSnrDb;
    };
    const TCase cases[] = {{-10, 20.0}, {-10, 40.0}, {-3, 20.0}, {-20, 20.0}};
    // One generator serves all cases, so the four tries of a digit get different noise. Adding or
    // reordering cases changes the noise of those that follow.
    std::mt19937 rng(11);
    for (int nRate : {8000, 16000}) {
        for (const TCase& c : cases) {
            for (const char* p = kDigits; *p; ++p) {
                for (int iTry = 0; iTry < 4; ++iTry) {
                    CDtmfDetector detector;
                    ASSERT_TRUE(detector.Init(nRate / 50, nRate));
                    const auto signal = NoisyTone(*p, nRate, c.iLevelDbm0, c.dSnrDb, rng);
                    EXPECT_EQ(Digits(Detect(detector, signal, nRate / 50)), std::string(1, *p))
                        << nRate << " Hz, " << c.iLevelDbm0 << " dBm0, SNR " << c.dSnrDb;
                    if (nRate == 8000) {
                        EXPECT_EQ(SpandspDigits(signal), std::string(1, *p)) << "spandsp, " << c.iLevelDbm0 << " dBm0";
                    }
                }
            }
        }
    }
}

TEST(DtmfToneTest, GeneratesToneAndSilence)
{
    CAlignedBuffer<int16_t> buffer;
    int nCount = 0;
    ASSERT_TRUE(GenerateDtmfTone('1', 8000, buffer, nCount));
    ASSERT_EQ(nCount, 1600);
    const int16_t* p = buffer.Data();
    int iPeak = 0;
    for (int i = 0; i < 800; ++i)
        iPeak = std::max(iPeak, std::abs(static_cast<int>(p[i])));
    EXPECT_EQ(iPeak, 23593); // 0.72 x 32768, rounded
    // Both cosines start at 1, so the very first sample is already the peak.
    EXPECT_EQ(p[0], 23593);
    for (int i = 800; i < 1600; ++i)
        ASSERT_EQ(p[i], 0) << i;
    ASSERT_TRUE(GenerateDtmfTone('#', 16000, buffer, nCount));
    EXPECT_EQ(nCount, 3200);
    // Lower-case letters work because the generator converts the character to upper case before
    // its lookup.
    for (char c : std::string("*#abcdABCD0")) {
        EXPECT_TRUE(GenerateDtmfTone(c, 8000, buffer, nCount)) << c;
    }
    for (char c : std::string("EeFx ")) {
        EXPECT_FALSE(GenerateDtmfTone(c, 8000, buffer, nCount)) << c;
    }
}

} // namespace
} // namespace VoiceEngine
