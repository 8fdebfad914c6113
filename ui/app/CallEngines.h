#pragma once
// The engines the calls run on, for as long as the program runs: the voice
// engines, the conference's engine and the sound outputs, installed where
// the calls and the kernel find them. Made before the main window and
// destroyed after the kernel's last shut-down step.
#include "desktop/sounds/SoundOutput.h"
#include "voice/engine/ConferenceVoiceEngine.h"
#include "voice/engine/VoiceEngineFactory.h"

namespace Zeq::Ng {

class CInstalledCallEngines
{
public:
    CInstalledCallEngines();
    ~CInstalledCallEngines();
    CInstalledCallEngines(const CInstalledCallEngines&) = delete;
    CInstalledCallEngines& operator=(const CInstalledCallEngines&) = delete;

private:
    VoiceEngine::CVoiceEngineFactory m_voice;
    VoiceEngine::CConferenceEngineFactory m_conference;
    Sounds::CSoundOutputFactory m_sounds;
};

} // namespace Zeq::Ng
