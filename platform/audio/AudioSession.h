#pragma once
// The program's audio sessions: one per endpoint and session identifier,
// shared by every stream opened with that identifier. The layer applies a
// session's volume and mute as gain on its streams. Changes and disconnects
// reach the registered listeners on the layer's notifier thread, with the
// setter's context, never under a lock of the layer; a listener may
// therefore call back into the session. That thread runs only while there is
// something to deliver.
#include <atomic>
#include <memory>
#include <string>

#include "platform/audio/AudioTypes.h"

namespace Zeq::Platform::Audio {

class IAudioSessionEvents
{
public:
    // pContext is the context the setter gave, nullptr for none.
    virtual void OnSimpleVolumeChanged(float fVolume, bool bMute, const TGuid* pContext) = 0;
    virtual void OnSessionDisconnected(int iReason) = 0;

protected:
    ~IAudioSessionEvents() = default;
};

class CAudioSession : public std::enable_shared_from_this<CAudioSession>
{
public:
    CAudioSession() = default;
    CAudioSession(const CAudioSession&) = delete;
    CAudioSession& operator=(const CAudioSession&) = delete;

    float GetVolume() const { return m_fVolume.load(); }
    bool GetMute() const { return m_bMute.load(); }
    // What a stream multiplies its samples by.
    float GetGain() const { return m_bMute.load() ? 0.0f : m_fVolume.load(); }

    // fVolume is kept within 0..1. Every listener is told, with pContext.
    void SetVolume(float fVolume, const TGuid* pContext);
    void SetMute(bool bMute, const TGuid* pContext);
    void NotifyDisconnected(int iReason);

    void Register(IAudioSessionEvents* pListener);
    // After it returns no callback of pListener runs or will run, unless it
    // is called from within that callback.
    void Unregister(IAudioSessionEvents* pListener);

private:
    void PostVolume(const TGuid* pContext);

    std::atomic<float> m_fVolume { 1.0f };
    std::atomic<bool> m_bMute { false };
};

// The session of an endpoint for an identifier; created at first use and
// kept for the process, so its volume survives closing the streams.
std::shared_ptr<CAudioSession> GetAudioSession(const std::string& sEndpointId, const TGuid& guid);

// Waits until every notification posted so far has been delivered. Not from
// a listener callback.
void FlushAudioSessionNotifications();

} // namespace Zeq::Platform::Audio
