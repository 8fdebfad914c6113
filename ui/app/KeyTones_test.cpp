/*
 * Checks the generated key tones from three sides: the frequency table itself, the measured
 * strength of all seven dial frequencies in each tone, and the program's own DTMF detector, which
 * must hear the right key. The measurement skips the ramps at both ends, so the range in
 * AmplitudeAt has to follow the rise and fall lengths of the generator.
 */
#include "ui/app/KeyTones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "voice/processing/DtmfDetector.h"

namespace Zeq::Ng {
namespace {

std::vector<int16_t> SamplesOf(const Sounds::CWaveSound& sound)
{
    // GetSize counts bytes, so it is divided down to 16-bit samples.
    std::vector<int16_t> samples(sound.GetSize() / sizeof(int16_t));
    std::memcpy(samples.data(), sound.GetData(), samples.size() * sizeof(int16_t));
    return samples;
}

// The amplitude of one frequency over the tone's steady middle.
double AmplitudeAt(const std::vector<int16_t>& samples, int iHz)
{
    // Samples 80 to 751 leave out the 80 of the rise and the 48 of the fall, where the gain is
    // below full.
    constexpr size_t kFrom = 80;
    constexpr size_t kTo = 752;
    // Goertzel at the exact frequency.
    const double dOmega = 2.0 * std::numbers::pi * iHz / 8000.0;
    const double dCoeff = 2.0 * std::cos(dOmega);
    double s1 = 0;
    double s2 = 0;
    for (size_t n = kFrom; n < kTo; ++n) {
        const double s0 = samples[n] + dCoeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // For a steady sine of amplitude A over N samples this power is about (A N / 2) squared, which
    // the next line turns back into A.
    const double dPower = s1 * s1 + s2 * s2 - dCoeff * s1 * s2;
    return 2.0 * std::sqrt(dPower) / double(kTo - kFrom);
}

char Detected(const std::vector<int16_t>& tone)
{
    VoiceEngine::CDtmfDetector detector;
    EXPECT_TRUE(detector.Init(160, 8000));
    std::vector<int16_t> signal(tone);
    // 800 zeros add five frames of silence, so a detector that reports a digit only once the tone
    // is over still gets the chance.
    signal.resize(tone.size() + 800, 0);
    char cDigit = 0;
    char cFound = 0;
    // Frames of 160 samples are 20 ms each; tone and silence make ten of them. The last digit
    // reported wins.
    for (size_t i = 0; i + 160 <= signal.size(); i += 160)
        if (detector.DetectInFrame(signal.data() + i, cDigit))
            cFound = cDigit;
    return cFound;
}

// ITU-T Q.23: rows 697, 770, 852, 941 Hz; columns 1209, 1336, 1477 Hz.
TEST(KeyTonesTest, TheKeysArePinnedToTheirFrequencyPairs)
{
    const std::vector<std::tuple<char, int, int>> expected = {{'1', 697, 1209}, {'2', 697, 1336},
        {'3', 697, 1477}, {'4', 770, 1209}, {'5', 770, 1336}, {'6', 770, 1477}, {'7', 852, 1209},
        {'8', 852, 1336}, {'9', 852, 1477}, {'*', 941, 1209}, {'0', 941, 1336}, {'#', 941, 1477}};
    std::vector<std::tuple<char, int, int>> actual;
    for (const auto& key : CKeyTones::kKeys)
        actual.emplace_back(key.cKey, key.iLowHz, key.iHighHz);
    EXPECT_EQ(actual, expected);
}

TEST(KeyTonesTest, EachToneIsItsPairAtTheLevelAndLengthOfAKeyPress)
{
    const CKeyTones tones;
    const int aiAll[] = {697, 770, 852, 941, 1209, 1336, 1477};
    for (const auto& key : CKeyTones::kKeys) {
        SCOPED_TRACE(key.cKey);
        const Sounds::CWaveSound* pTone = tones.Find(key.cKey);
        ASSERT_NE(pTone, nullptr);
        EXPECT_EQ(pTone->GetSampleRate(), 8000u);
        EXPECT_EQ(pTone->GetBitsPerSample(), 16);
        EXPECT_FALSE(pTone->IsStereo());
        const std::vector<int16_t> samples = SamplesOf(*pTone);
        ASSERT_EQ(samples.size(), 800u);
        for (const int iHz : aiAll) {
            // The window does not hold whole periods of each frequency, so some strength leaks
            // across. The limits allow about 5% off the level for the key's own pair and just
            // under 10% of it for the others.
            const double dAmplitude = AmplitudeAt(samples, iHz);
            if (iHz == key.iLowHz || iHz == key.iHighHz)
                EXPECT_NEAR(dAmplitude, 7170.0, 360.0) << iHz;
            else
                EXPECT_LT(dAmplitude, 700.0) << iHz;
        }
        // Rise and fall: no click at either end, and no clipping between.
        EXPECT_LT(std::abs(samples.front()), 200);
        EXPECT_LT(std::abs(samples.back()), 200);
        int iPeak = 0;
        for (const int16_t s : samples)
            iPeak = std::max(iPeak, std::abs(int(s)));
        // A single sine peaks at 7170, so a peak above 13000 shows that both are present and
        // nearly line up somewhere.
        EXPECT_GT(iPeak, 13000);
        EXPECT_LE(iPeak, 14340);
        EXPECT_EQ(Detected(samples), key.cKey);
    }
}

TEST(KeyTonesTest, OtherCharactersHaveNoTone)
{
    const CKeyTones tones;
    // 'A' is a DTMF digit in the standard, but not one of the twelve dial keys.
    for (const char c : {'A', '+', ' ', '\0', 'a'})
        EXPECT_EQ(tones.Find(c), nullptr) << int(c);
}

} // namespace
} // namespace Zeq::Ng
