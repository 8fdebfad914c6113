/*
 * Turns a built-in WAVE resource into plain PCM samples and a format. The id is checked against
 * the fixed list, the resource is found and locked, and its image is parsed into locals that reach
 * the members only once they pass every check.
 */
#include "client/kernel/WaveSound.h"

#include <algorithm>
#include <string_view>

#include "util/ResourceEnumeration.h"
#include "voice/engine/base/WaveFile.h"

namespace Zeq::Ng {

bool CWaveSound::LoadFromResource(uint32_t uiResourceId)
{
    // Resetting first means that each early return leaves an empty sound with the default format,
    // even after an earlier successful load.
    m_data.clear();
    m_format = TWaveFormat();
    // The list also keeps the narrowing to 16 bits below lossless, as its largest id is 875.
    if (std::find(std::begin(kBuiltInSoundIds), std::end(kBuiltInSoundIds), uiResourceId)
        == std::end(kBuiltInSoundIds))
        return false;
    CRes resources;
    if (!resources.LoadModule() || !resources.Find(static_cast<uint16_t>(uiResourceId), TResourceId {0, "WAVE"})
        || !resources.Load() || resources.Lock() == nullptr)
        return false;
    const std::string_view image = resources.GetLoadedHandle()->data;
    VoiceEngine::TWaveFormat format;
    std::vector<uint8_t> data;
    // Only PCM plays: the players take channels, rate and sample size.
    if (!VoiceEngine::ReadWaveMemory(image.data(), image.size(), format, data) || format.usFormatTag != 1
        || (format.usChannels != 1 && format.usChannels != 2)
        || (format.usBitsPerSample != 8 && format.usBitsPerSample != 16) || format.uiSamplesPerSec == 0)
        return false;
    m_data = std::move(data);
    m_format.uiChannels = format.usChannels;
    m_format.uiSamplesPerSecond = format.uiSamplesPerSec;
    m_format.uiBitsPerSample = format.usBitsPerSample;
    return true;
}

} // namespace Zeq::Ng
