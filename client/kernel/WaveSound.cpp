#include "client/kernel/WaveSound.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace Zeq::Ng {

namespace {

constexpr uint32_t kToneMs = 400;
constexpr double kAmplitude = 8000.0;

// 16-bit little-endian mono; each sound a pitch of its own. Made once: every
// kernel loads them all.
const std::vector<uint8_t>& BuiltInTone(size_t uiIndex)
{
    static const auto tones = [] {
        const uint32_t uiRate = TWaveFormat().uiSamplesPerSecond;
        std::array<std::vector<uint8_t>, std::size(kBuiltInSoundIds)> made;
        for (size_t uiTone = 0; uiTone < made.size(); ++uiTone) {
            const double dFrequency = 400.0 + 50.0 * static_cast<double>(uiTone);
            const uint32_t uiSamples = uiRate * kToneMs / 1000;
            std::vector<uint8_t>& data = made[uiTone];
            data.resize(uiSamples * 2u);
            for (uint32_t i = 0; i < uiSamples; ++i) {
                const double dPhase = 2.0 * std::numbers::pi * dFrequency * i / uiRate;
                const auto iSample = static_cast<int16_t>(std::lround(kAmplitude * std::sin(dPhase)));
                const auto uiSample = static_cast<uint16_t>(iSample);
                data[2 * i] = static_cast<uint8_t>(uiSample & 0xFF);
                data[2 * i + 1] = static_cast<uint8_t>(uiSample >> 8);
            }
        }
        return made;
    }();
    return tones[uiIndex];
}

} // namespace

bool CWaveSound::LoadFromResource(uint32_t uiResourceId)
{
    m_data.clear();
    m_format = TWaveFormat();
    size_t uiIndex = 0;
    while (uiIndex < std::size(kBuiltInSoundIds) && kBuiltInSoundIds[uiIndex] != uiResourceId)
        ++uiIndex;
    if (uiIndex == std::size(kBuiltInSoundIds))
        return false;

    m_data = BuiltInTone(uiIndex);
    return true;
}

} // namespace Zeq::Ng
