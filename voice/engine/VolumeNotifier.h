#pragma once
// The speaker-volume control of the main window and the desktop sounds:
// the volume and mute of the program's audio session on the configured
// speaker, and a callback when someone else changes them. The callback
// runs on the audio layer's notifier thread; the owner marshals what it
// needs. SetVolume's own changes do not come back, SetMute's do.
#include <memory>
#include <string>

#include "voice/engine/WmAudioDevice.h"

namespace VoiceEngine {

using VolumeCallback = void (*)(void* pUser, float fVolume, bool bMuted);

// A device opened on the speaker with a render stream that never starts:
// the stream is what gives the session's volume.
class CAudioImplementer final : public CWmAudioDevice
{
public:
    CAudioImplementer(const Audio::TGuid* pSessionGuid, const std::string& sDeviceName, void* pUser,
        VolumeCallback pfnCallback);
    ~CAudioImplementer() override;

    bool IsReady() const { return m_bReady; }

    void OnVolumeChanged(float fVolume, bool bMuted) override;
    void OnDisconnected(int) override { }

private:
    bool m_bReady = false;
    void* m_pUser;
    VolumeCallback m_pfnCallback;
};

class CVolumeNotifier
{
public:
    CVolumeNotifier() = default;
    ~CVolumeNotifier();
    CVolumeNotifier(const CVolumeNotifier&) = delete;
    CVolumeNotifier& operator=(const CVolumeNotifier&) = delete;

    // Replaces what an earlier Start held; false, holding nothing, when the
    // speaker cannot be opened.
    bool Start(const Audio::TGuid* pSessionGuid, const std::string& sDeviceName, void* pUser, VolumeCallback pfnCallback);
    void Stop();

    bool SetVolume(float fLevel);
    bool GetVolume(float* pfLevel) const;
    bool SetMute(bool bMute);
    bool GetMute(bool* pbMuted) const;

private:
    std::unique_ptr<CAudioImplementer> m_pImplementer;
};

} // namespace VoiceEngine
