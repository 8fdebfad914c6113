#pragma once
// The listener a device registers with its audio session: volume changes
// that did not come from the device's own SetSessionVolume (whose context
// is the session's identifier) and disconnects go to the device.
#include "platform/audio/AudioSession.h"

namespace VoiceEngine {

class CWmAudioDevice;

class CAudioSessionEvents final : public Zeq::Platform::Audio::IAudioSessionEvents
{
public:
    CAudioSessionEvents(CWmAudioDevice& owner, const Zeq::Platform::Audio::TGuid& sessionGuid);

    void OnSimpleVolumeChanged(float fVolume, bool bMute, const Zeq::Platform::Audio::TGuid* pContext) override;
    void OnSessionDisconnected(int iReason) override;

private:
    CWmAudioDevice& m_owner;
    const Zeq::Platform::Audio::TGuid m_sessionGuid;
};

} // namespace VoiceEngine
