/*
 * Synthesises the tone of each dial key once, in the constructor, and afterwards only looks tones
 * up. Each tone is the sum of two sines under a gain that ramps up and down. The key table and the
 * tone array share their index, so their order must stay the same.
 */
#include "ui/app/KeyTones.h"

#include <cmath>
#include <numbers>

namespace Zeq::Ng {

namespace {

constexpr size_t kRiseSamples = 80; // 10 ms
constexpr size_t kFallSamples = 48; // 6 ms

// sin(w n) for n = 0, 1, 2, ...
struct TSine
{
    // Seeds the recurrence with sin(0) and sin(w), the two values it needs to go on.
    explicit TSine(double dStep)
        : dTwoCos(2.0 * std::cos(dStep))
        , dNext(std::sin(dStep))
    {
    }
    double Next()
    {
        const double dNow = dCurrent;
        dCurrent = dNext;
        dNext = dTwoCos * dCurrent - dNow;
        return dNow;
    }
    double dTwoCos;
    double dCurrent = 0.0;
    double dNext;
};

} // namespace

const std::array<CKeyTones::TKeyFrequencies, 12> CKeyTones::kKeys = {{
    {'1', 697, 1209}, {'2', 697, 1336}, {'3', 697, 1477},
    {'4', 770, 1209}, {'5', 770, 1336}, {'6', 770, 1477},
    {'7', 852, 1209}, {'8', 852, 1336}, {'9', 852, 1477},
    {'*', 941, 1209}, {'0', 941, 1336}, {'#', 941, 1477},
}};

CKeyTones::CKeyTones()
{
    std::array<int16_t, kSamples> samples {};
    for (size_t k = 0; k < kKeys.size(); ++k) {
        // Each sine by its recurrence sin(w(n+1)) = 2 cos(w) sin(wn) - sin(w(n-1)):
        // two sine calls a tone instead of two a sample.
        TSine low(2.0 * std::numbers::pi * kKeys[k].iLowHz / kSampleRate);
        TSine high(2.0 * std::numbers::pi * kKeys[k].iHighHz / kSampleRate);
        for (size_t n = 0; n < kSamples; ++n) {
            double dGain = 1.0;
            // The gain climbs from 0 at sample 0 through 0.5 at sample 40, and falls from 47/48 at
            // sample 752 to 0 at sample 799.
            if (n < kRiseSamples)
                dGain = double(n) / kRiseSamples;
            else if (n >= kSamples - kFallSamples)
                dGain = double(kSamples - 1 - n) / kFallSamples;
            // Two sines at 7170 reach at most 14340, well inside int16_t, so the cast cannot
            // overflow.
            const double dValue = kAmplitude * dGain * (low.Next() + high.Next());
            samples[n] = static_cast<int16_t>(std::lround(dValue));
        }
        m_tones[k].LoadFromSamples(samples.data(), samples.size(), kSampleRate);
    }
}

const Sounds::CWaveSound* CKeyTones::Find(char cKey) const
{
    for (size_t k = 0; k < kKeys.size(); ++k)
        if (kKeys[k].cKey == cKey)
            return &m_tones[k];
    return nullptr;
}

} // namespace Zeq::Ng
