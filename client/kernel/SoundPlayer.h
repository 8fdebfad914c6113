#pragma once
// Plays a sound on an audio output device. The device itself sits behind
// ISoundOutput, installed by whoever owns the audio layer; until one is
// installed the player opens and plays silently.
#include <cstdint>
#include <memory>
#include <string>

#include "client/kernel/WaveSound.h"

namespace Zeq::Ng {

class ISoundOutput
{
public:
    virtual ~ISoundOutput() = default;
    virtual bool Open(uint32_t uiDeviceId, const std::string& sDeviceName, const TWaveFormat& format) = 0;
    virtual bool Play(const uint8_t* pData, uint32_t uiLength, uint32_t uiLoops) = 0;
    virtual void Stop() = 0;
};

class ISoundOutputFactory
{
public:
    virtual ~ISoundOutputFactory() = default;
    virtual std::unique_ptr<ISoundOutput> CreateOutput() = 0;
};

// Not owned; nullptr goes back to the silent output. Any thread may call.
void SetSoundOutputFactory(ISoundOutputFactory* pFactory);

class CSoundPlayer
{
public:
    CSoundPlayer();
    ~CSoundPlayer();
    CSoundPlayer(const CSoundPlayer&) = delete;
    CSoundPlayer& operator=(const CSoundPlayer&) = delete;

    bool Open(uint32_t uiDeviceId, const std::string& sDeviceName, bool bStereo, uint32_t uiSamplesPerSecond,
              uint16_t uiBitsPerSample);
    // False before a successful Open.
    bool Play(const uint8_t* pData, uint32_t uiLength, uint32_t uiLoops);
    void Stop();

private:
    std::unique_ptr<ISoundOutput> m_pOutput;
    bool m_bOpen = false;
};

} // namespace Zeq::Ng
