#pragma once
// One user-interface sound in memory: PCM samples and their format, from a
// built-in "WAVE" resource or a ".wav" file. Loaded once and kept by its
// owner; players copy what they play. One thread at a time.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "voice/engine/base/WaveFormat.h"

namespace Zeq::Ng::Sounds {

class CWaveSound
{
public:
    // A resource that is no RIFF WAVE image still loads: its bytes become
    // the data, without a format. False for a missing resource.
    bool LoadFromResource(int iId);
    // False, holding nothing, for a missing or unreadable file.
    bool LoadFromFile(const std::string& sPath);
    // Samples made by the program itself, mono 16-bit at uiSampleRate.
    void LoadFromSamples(const int16_t* pSamples, size_t uiCount, uint32_t uiSampleRate);

    bool IsStereo() const { return m_format && m_format->usChannels == 2; }
    // 0 without a format.
    uint32_t GetSampleRate() const { return m_format ? m_format->uiSamplesPerSec : 0; }
    uint16_t GetBitsPerSample() const { return m_format ? m_format->usBitsPerSample : 0; }
    const uint8_t* GetData() const { return m_data.data(); }
    uint32_t GetSize() const { return static_cast<uint32_t>(m_data.size()); }

private:
    void Free();

    std::vector<uint8_t> m_data;
    std::optional<VoiceEngine::TWaveFormat> m_format;
};

} // namespace Zeq::Ng::Sounds
