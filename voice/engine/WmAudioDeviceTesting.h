#pragma once
// For tests: a device that records its session notifications and reaches
// its stream's client and state.
#include <mutex>
#include <vector>

#include "voice/engine/WmAudioDevice.h"

namespace VoiceEngine {

struct TVolumeChange
{
    float fVolume;
    bool bMuted;
};

class CTestDevice final : public CWmAudioDevice
{
public:
    ~CTestDevice() override { Close(); }

    void OnVolumeChanged(float fVolume, bool bMuted) override
    {
        const std::lock_guard lock(m_mutex);
        m_changes.push_back({ fVolume, bMuted });
    }
    void OnDisconnected(int iReason) override
    {
        const std::lock_guard lock(m_mutex);
        m_reasons.push_back(iReason);
    }

    std::vector<TVolumeChange> Changes()
    {
        Audio::FlushAudioSessionNotifications();
        const std::lock_guard lock(m_mutex);
        return m_changes;
    }
    std::vector<int> Reasons()
    {
        Audio::FlushAudioSessionNotifications();
        const std::lock_guard lock(m_mutex);
        return m_reasons;
    }

    using CWmAudioDevice::RenderRing;
    void SetSilent(bool bSilent) { m_render.bSilent = bSilent; }

    int Write(const std::vector<float>& samples)
    {
        return Client()->Write(reinterpret_cast<const uint8_t*>(samples.data()),
            static_cast<uint32_t>(samples.size() / 2), false);
    }

private:
    std::mutex m_mutex;
    std::vector<TVolumeChange> m_changes;
    std::vector<int> m_reasons;
};

} // namespace VoiceEngine
