#pragma once
// A built-in sound: the PCM samples and format of one of the program's
// "WAVE" resources.
#include <cstdint>
#include <vector>

namespace Zeq::Ng {

struct TWaveFormat
{
    uint16_t uiChannels = 1;
    uint32_t uiSamplesPerSecond = 8000;
    uint16_t uiBitsPerSample = 16;
};

// The sounds the kernel holds, member 1 to 13 in this order.
inline constexpr uint32_t kBuiltInSoundIds[] = {185, 836, 180, 718, 183, 181, 184, 182, 832, 835, 834, 874, 875};

class CWaveSound
{
public:
    // False, the sound then empty, for an id that is not a built-in sound
    // or a resource that is missing or no PCM WAVE image.
    bool LoadFromResource(uint32_t uiResourceId);

    const uint8_t* GetData() const { return m_data.data(); }
    uint32_t GetSize() const { return static_cast<uint32_t>(m_data.size()); }
    const TWaveFormat& GetFormat() const { return m_format; }

private:
    std::vector<uint8_t> m_data;
    TWaveFormat m_format;
};

} // namespace Zeq::Ng
