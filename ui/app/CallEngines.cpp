/*
 * Puts the voice, conference and sound output factories in place under the framework lock for the
 * lifetime of one object, and answers the voice engines' device lookups from the shared audio
 * device list.
 */
#include "ui/app/CallEngines.h"

#include "client/calls/CallVoiceEngine.h"
#include "client/calls/Conference.h"
#include "client/kernel/SoundPlayer.h"
#include "framework/core/FrameworkLock.h"
#include "ui/dialogs/AudioDeviceList.h"

namespace Zeq::Ng {

int32_t CListedVoiceEngineFactory::FindAudioDevice(uint32_t uiKind, const std::string& sName)
{
    // Other kinds never reach the list; whatever the name, they get kNoDevice.
    if (uiKind != kindCapture && uiKind != kindPlayout)
        return kNoDevice;
    std::string sFound = sName;
    return Ng::FindAudioDevice(uiKind, sFound);
}

std::string CListedVoiceEngineFactory::GetAudioDeviceName(uint32_t uiKind, int32_t iId)
{
    return Ng::GetAudioDeviceName(uiKind, iId);
}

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
    // Taken out in reverse order, before the members these pointers refer to are destroyed.
    SetSoundOutputFactory(nullptr);
    SetConferenceEngineFactory(nullptr);
    SetVoiceEngineFactory(nullptr);
}

} // namespace Zeq::Ng
