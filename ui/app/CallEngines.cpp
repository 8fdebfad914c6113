#include "ui/app/CallEngines.h"

#include "client/calls/CallVoiceEngine.h"
#include "client/calls/Conference.h"
#include "client/kernel/SoundPlayer.h"
#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng {

CInstalledCallEngines::CInstalledCallEngines()
{
    Synchronization::CFrameworkLock lock;
    SetVoiceEngineFactory(&m_voice);
    SetConferenceEngineFactory(&m_conference);
    SetSoundOutputFactory(&m_sounds);
}

CInstalledCallEngines::~CInstalledCallEngines()
{
    Synchronization::CFrameworkLock lock;
    SetSoundOutputFactory(nullptr);
    SetConferenceEngineFactory(nullptr);
    SetVoiceEngineFactory(nullptr);
}

} // namespace Zeq::Ng
