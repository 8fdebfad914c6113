/*
 * Adapts the kernel's sound output interface to CSoundPlayer: each output the factory creates owns
 * a player of its own, and Open, Play and Stop pass straight through to it. Callers learn success
 * or failure, while error codes and texts are dropped.
 */
#include "desktop/sounds/SoundOutput.h"

#include "desktop/sounds/SoundPlayer.h"

namespace Zeq::Ng::Sounds {
namespace {

class CPlayerOutput : public ISoundOutput
{
public:
    bool Open(uint32_t uiDeviceId, const std::string& sDeviceName, const TWaveFormat& format) override
    {
        // A channel count other than 2 is opened as mono.
        return m_player.Open(static_cast<int>(uiDeviceId), sDeviceName, format.uiChannels == 2,
            format.uiSamplesPerSecond, format.uiBitsPerSample, nullptr, nullptr);
    }
    bool Play(const uint8_t* pData, uint32_t uiLength, uint32_t uiLoops) override
    {
        return m_player.Play(pData, uiLength, uiLoops, nullptr);
    }
    void Stop() override { m_player.Stop(); }

private:
    CSoundPlayer m_player;
};

} // namespace

std::unique_ptr<ISoundOutput> CSoundOutputFactory::CreateOutput()
{
    return std::make_unique<CPlayerOutput>();
}

} // namespace Zeq::Ng::Sounds
