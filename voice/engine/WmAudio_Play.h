#pragma once
// The loudspeaker of a call leg over a shared render stream. The jitter
// buffer's playout thread hands it frames (as its playout sink); each goes
// through the speaker buffer, which keeps it as the echo reference and mixes
// in the conference, then comes back here to be converted to the endpoint's
// format and written through the render ring. The capture path flushes the
// ring after every microphone frame and asks where play-out stands.
//
// The stream starts with the second frame, so two frames are queued before
// it runs. A format change of the endpoint re-opens it on the device thread
// (started by the first such change), which holds the framework lock for
// that.
#include <mutex>
#include <string>

#include "framework/messaging/BufferQueue.h"
#include "platform/RecursiveMutex.h"
#include "voice/engine/DeviceChangeThread.h"
#include "voice/engine/JitterBufferPlayout.h"
#include "voice/engine/SpeakerBufBase.h"
#include "voice/engine/WmAudioDevice.h"
#include "voice/engine/base/SpeakerResample.h"

namespace VoiceEngine {

// A request for the render device thread: kind 0 moves to the named device.
struct TRenderDeviceChange
{
    int32_t iKind = 0;
    char szName[256] = {};
};

class CWmAudio_Play final : public CWmAudioDevice, public CJitterBufferPlayout
{
public:
    CWmAudio_Play();
    ~CWmAudio_Play() override;

    bool Init(Zeq::Platform::CRecursiveMutex* pLock, ISpeakerBufferMixer* pConferencer, const Audio::TGuid* pSessionGuid,
        int iCallRate, int iBufferMs, const std::string& sDeviceName);
    bool ChangeDevice(const std::string& sDeviceName);
    void Stop();

    void SetSilent(bool bSilent) { m_render.bSilent = bSilent; }
    bool IsSilent() const { return m_render.bSilent; }
    bool FlushRing() { return FlushRenderRing(); }
    // The play-out position in call-format bytes at uiNow (0: now), even.
    int32_t GetLastSpeakerPlayOutPosition(uint64_t uiNow);
    const int16_t* GetLastSpeakerFrame(uint32_t uiPlayPos, bool& bAhead, bool& bUnderrun)
    {
        return m_speakerBuffer.GetLastSpeakerFrame(uiPlayPos, bAhead, bUnderrun);
    }
    const int16_t* GetLastSpeakerFrameMix(uint32_t uiPlayPos, bool& bAhead, bool& bUnderrun)
    {
        return m_speakerBuffer.GetLastSpeakerFrameMix(uiPlayPos, bAhead, bUnderrun);
    }
    bool GetMeasuredRate(double* pdMeasured, int* piNominal) const { return GetRenderRate(pdMeasured, piNominal); }
    int GetLatency() const { return m_iLatency > 60 ? m_iLatency : 60; }
    bool IsPrepared() const { return m_bPrepared; }
    double GetDeviceBytesPerCallByte() const { return m_dDeviceBytesPerCallByte; }

    int GetBufferedBytes() override;
    void Play(const int16_t* pSamples, int iBytes) override;

    // The speaker buffer's write callback.
    void OnSpeakerData(const int16_t* pSamples, int iBytes, int* piPlayed, bool* pbClockReset);

    void OnVolumeChanged(float, bool) override { }
    void OnDisconnected(int iReason) override;

    // One pass of the device thread: waits at most uiWaitMs for a change
    // request and carries it out; false when the queue stopped.
    bool DeviceThreadStep(uint32_t uiWaitMs);

private:
    bool OpenStream(const Audio::TGuid* pSessionGuid, const std::string& sDeviceName, bool bChange);
    void ComputeRatios();
    static void WriteCallback(void* pUser, const int16_t* pSamples, int iBytes, int& iWritten, bool& bUnderrun);

    bool m_bPrepared = false;
    Zeq::Platform::CRecursiveMutex* m_pLock = nullptr;
    CSpeakerBufBase m_speakerBuffer;
    CSpeakerResample m_resampler;
    // Also read by the session's notifications.
    std::mutex m_nameMutex;
    std::string m_sFriendlyName;
    int m_iLatency = 65;
    Audio::TAudioFormat m_mixFormat;
    Audio::TGuid m_sessionGuid {};
    int m_iFramesDelivered = 0;
    int m_iCallRate = 0;
    int m_iBufferMs = 0;
    double m_dDeviceRate = 0;
    double m_dDeviceBytesPerCallByte = 0;
    double m_dDeviceFramesPerCallByte = 0;
    Zeq::Ng::CBufferQueue<TRenderDeviceChange> m_changes;
    CDeviceChangeThread m_deviceThread;
};

} // namespace VoiceEngine
