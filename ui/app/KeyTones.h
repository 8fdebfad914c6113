#pragma once
// The tones of the twelve dial keys, made once: 100 ms of the key's two
// DTMF frequencies at 8000 samples per second, 16-bit mono, with a short
// rise and fall so that a press does not click.
#include <array>
#include <cstddef>
#include <cstdint>

#include "desktop/sounds/WaveSound.h"

namespace Zeq::Ng {

class CKeyTones
{
public:
    static constexpr uint32_t kSampleRate = 8000;
    static constexpr size_t kSamples = 800;
    static constexpr double kAmplitude = 7170.0;

    struct TKeyFrequencies
    {
        char cKey;
        int iLowHz;
        int iHighHz;
    };
    // '0' to '9', '*' and '#'.
    static const std::array<TKeyFrequencies, 12> kKeys;

    CKeyTones();
    // Nullptr for a character that is no dial key.
    const Sounds::CWaveSound* Find(char cKey) const;

private:
    std::array<Sounds::CWaveSound, 12> m_tones;
};

} // namespace Zeq::Ng
