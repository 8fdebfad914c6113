#include "client/kernel/WaveSound.h"

#include <cmath>
#include <numbers>

namespace Zeq::Ng {

namespace {

constexpr uint32_t kToneMs = 400;
constexpr double kAmplitude = 8000.0;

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

    // 16-bit little-endian mono; each sound a pitch of its own.
    const double dFrequency = 400.0 + 50.0 * static_cast<double>(uiIndex);
    const uint32_t uiSamples = m_format.uiSamplesPerSecond * kToneMs / 1000;
    m_data.resize(uiSamples * 2u);
    for (uint32_t i = 0; i < uiSamples; ++i)
    {
        const double dPhase = 2.0 * std::numbers::pi * dFrequency * i / m_format.uiSamplesPerSecond;
        const auto iSample = static_cast<int16_t>(std::lround(kAmplitude * std::sin(dPhase)));
        const auto uiSample = static_cast<uint16_t>(iSample);
        m_data[2 * i] = static_cast<uint8_t>(uiSample & 0xFF);
        m_data[2 * i + 1] = static_cast<uint8_t>(uiSample >> 8);
    }
    return true;
}

} // namespace Zeq::Ng
