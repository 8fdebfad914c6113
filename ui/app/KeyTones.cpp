#include "ui/app/KeyTones.h"

#include <cmath>
#include <numbers>

namespace Zeq::Ng {

namespace {

constexpr size_t kRiseSamples = 80; // 10 ms
constexpr size_t kFallSamples = 48; // 6 ms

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
        const double dLow = 2.0 * std::numbers::pi * kKeys[k].iLowHz / kSampleRate;
        const double dHigh = 2.0 * std::numbers::pi * kKeys[k].iHighHz / kSampleRate;
        for (size_t n = 0; n < kSamples; ++n) {
            double dGain = 1.0;
            if (n < kRiseSamples)
                dGain = double(n) / kRiseSamples;
            else if (n >= kSamples - kFallSamples)
                dGain = double(kSamples - 1 - n) / kFallSamples;
            const double dValue = kAmplitude * dGain * (std::sin(dLow * double(n)) + std::sin(dHigh * double(n)));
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
