#pragma once
// The engines the calls run on, for as long as the program runs: the voice
// engines, the conference's engine and the sound outputs, installed where
// the calls and the kernel find them. Made before the main window and
// destroyed after the kernel's last shut-down step.
#include "desktop/sounds/SoundOutput.h"
#include "voice/engine/ConferenceVoiceEngine.h"
#include "voice/engine/VoiceEngineFactory.h"

namespace Zeq::Ng {

// The voice engines, with the device names looked up in the audio device
// list: the calls, the options and the audio wizard give one answer.
class CListedVoiceEngineFactory final : public IVoiceEngineFactory
{
public:
    std::unique_ptr<IVoiceEngine> CreateEngine() override { return m_engines.CreateEngine(); }
    int32_t FindAudioDevice(uint32_t uiKind, const std::string& sName) override;
    std::string GetAudioDeviceName(uint32_t uiKind, int32_t iId) override;
    TDeviceFailure GetLastDeviceFailure() override { return m_engines.GetLastDeviceFailure(); }

private:
    VoiceEngine::CVoiceEngineFactory m_engines;
};

class CInstalledCallEngines
{
public:
    CInstalledCallEngines();
    ~CInstalledCallEngines();
    CInstalledCallEngines(const CInstalledCallEngines&) = delete;
    CInstalledCallEngines& operator=(const CInstalledCallEngines&) = delete;

private:
    CListedVoiceEngineFactory m_voice;
    VoiceEngine::CConferenceEngineFactory m_conference;
    Sounds::CSoundOutputFactory m_sounds;
};

} // namespace Zeq::Ng
