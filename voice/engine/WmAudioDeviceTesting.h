/*
 * Records what an audio session reports to its device and checks the trace lines that disconnects
 * leave. Notifications arrive through the two overrides and are stored under a mutex; tests take
 * copies of them after flushing what is still pending. The trace check notifies the session
 * itself, so it works for a device of another class too, given its endpoint, session identifier
 * and name.
 */
#pragma once
// For tests: a device that records its session notifications and reaches
// its stream's client and state, and the trace each disconnect reason leaves.
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

#include "platform/TestThreads.h"
#include "platform/audio/AudioSession.h"
#include "voice/engine/WmAudioDevice.h"
#include "voice/engine/base/VoiceTraceTesting.h"

namespace VoiceEngine {

struct TVolumeChange
{
    float fVolume;
    bool bMuted;
};

class CTestDevice final : public CWmAudioDevice
{
public:
    // Closing here ends the notifications while the mutex and the vectors still exist; the base
    // destructor runs after they are gone.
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
        // Flushed before the mutex is taken: the pending notifications need that same mutex in the
        // overrides, so flushing under it would deadlock.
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
        // The samples are interleaved stereo, so the frame count is half their number: 960 floats
        // are 480 frames.
        return Client()->Write(reinterpret_cast<const uint8_t*>(samples.data()),
            static_cast<uint32_t>(samples.size() / 2), false);
    }

private:
    std::mutex m_mutex;
    std::vector<TVolumeChange> m_changes;
    std::vector<int> m_reasons;
};

using Zeq::Platform::CountThreadsNamed;
using Zeq::Platform::WaitForThreadsNamed;

// Each disconnect reason of the session of `sEndpointId` leaves its own line
// naming `sDevice`, or none; a format change is left out, as it reopens.
inline void ExpectEachDisconnectReasonTraced(
    CMessageRecorder& trace, const std::string& sEndpointId, const Audio::TGuid& guid, const std::string& sDevice)
{
    const std::string sDisconnected = "Device [" + sDevice + "] is disconnected, ";
    // The index is the disconnect reason, so the order of the entries matters.
    const std::vector<std::string> lines = {
        "Device [" + sDevice + "] has been removed",
        sDisconnected + "Shutdown requested",
        "",
        sDisconnected + "User logged off",
        sDisconnected + "Process shutdown",
        sDisconnected + "Exclusive mode override",
        "",
    };
    const auto pSession = Audio::GetAudioSession(sEndpointId, guid);
    for (int iReason = 0; iReason < static_cast<int>(lines.size()); ++iReason) {
        if (iReason == Audio::kDisconnectFormatChanged)
            continue;
        SCOPED_TRACE(iReason);
        trace.Clear();
        pSession->NotifyDisconnected(iReason);
        Audio::FlushAudioSessionNotifications();
        if (lines[iReason].empty())
            EXPECT_TRUE(trace.Messages().empty());
        else
            EXPECT_EQ(std::vector<std::string> { lines[iReason] }, trace.Messages());
    }
}

} // namespace VoiceEngine
