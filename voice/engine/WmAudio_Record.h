#pragma once
// The microphone of a call leg over a shared capture stream. Its capture
// thread polls the stream every 5 ms, turns each 20 ms of the endpoint's
// format into a call frame (16-bit mono at the call rate), removes DC,
// silences it when muted, mixes in an inserted sound and hands it, with the
// capture time of its first sample, to the frame callback under the
// framework lock. The thread never blocks on that lock: it tries it, sleeps
// 5 ms and looks at its stop event in between, so an owner that holds the
// lock can stop it. A format change of the endpoint re-opens it on the
// device thread (started by the first such change), which waits for the
// lock.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "framework/messaging/BufferQueue.h"
#include "platform/Event.h"
#include "platform/RecursiveMutex.h"
#include "platform/Thread.h"
#include "voice/engine/DcRemovalFilter.h"
#include "voice/engine/DeviceChangeThread.h"
#include "voice/engine/WmAudioDevice.h"
#include "voice/engine/base/MicResample.h"
#include "voice/processing/SoundInsertion.h"

namespace VoiceEngine {

using PFN_MIC_FRAME = void (*)(void* pUser, const int16_t* pSamples, int iBytes, uint64_t uiTime, bool bModified);

class CWmAudio_Record final : public CWmAudioDevice
{
public:
    CWmAudio_Record();
    ~CWmAudio_Record() override;

    bool Init(Zeq::Platform::CRecursiveMutex* pLock, const Audio::TGuid* pSessionGuid, int iFrameBytes, int iCallRate,
        const std::string& sDeviceName, bool bVolumeControl, void* pUser, PFN_MIC_FRAME pfnFrame,
        PFN_SOUND_EVENT pfnSound);
    bool Start();
    bool StartMicThread();
    void StopMicThread();
    void Stop();
    bool IsRunning() const { return m_bRunning; }
    bool IsPrepared() const { return m_bPrepared; }

    bool SetVolume(uint16_t usLevel);
    bool GetVolume(uint16_t* pusLevel) const;
    bool SetMute(bool bMute);
    bool GetMute(bool* pbMuted) const;
    void SetMicrophoneMuted(bool bMuted) { m_bMicrophoneMuted = bMuted; }
    bool IsMicrophoneMuted() const { return m_bMicrophoneMuted; }
    bool InsertSound(const uint8_t* pData, int iBytes, const TWaveFormat& format, bool bRepeat, int iValue)
    {
        return m_soundInsertion.InsertSound(pData, iBytes, format, bRepeat, iValue);
    }
    bool StopInsertedSound() { return m_soundInsertion.DiscardSounds(); }
    bool GetMeasuredRate(double* pdMeasured, int* piNominal) const { return GetCaptureRate(pdMeasured, piNominal); }

    void OnVolumeChanged(float, bool) override { }
    void OnDisconnected(int iReason) override;

    // For tests: StartMicThread then starts no thread and the test calls
    // CapturePass, as the thread would every 5 ms.
    void DriveByHand() { m_bDrivenByHand = true; }
    // One pass of the capture thread; false when it is to end.
    bool CapturePass();
    // One pass of the device thread: waits at most uiWaitMs for a request
    // and carries it out; false when the queue stopped.
    bool DeviceThreadStep(uint32_t uiWaitMs);

private:
    bool m_bPrepared = false;
    Zeq::Platform::CRecursiveMutex* m_pLock = nullptr;
    bool m_bMicrophoneMuted = false;
    Audio::TAudioFormat m_mixFormat;
    CMicResample m_resampler;
    CSoundInsertion m_soundInsertion;
    // Also read by the session's notifications.
    mutable std::mutex m_nameMutex;
    std::string m_sFriendlyName;
    Audio::TGuid m_sessionGuid {};
    CDcRemovalFilter m_dcFilter;
    int m_iFrameBytes = 0;
    int m_iCallRate = 0;
    std::string m_sDeviceName;
    bool m_bVolumeControl = false;
    void* m_pUser = nullptr;
    PFN_MIC_FRAME m_pfnFrame = nullptr;
    PFN_SOUND_EVENT m_pfnSound = nullptr;
    std::vector<int16_t> m_vFrame;
    Zeq::Platform::CThread m_captureThread;
    bool m_bThread = false;
    bool m_bRunning = false;
    bool m_bDrivenByHand = false;
    Zeq::Platform::CEvent m_stop { Zeq::Platform::EEventReset::Auto };
    Zeq::Ng::CBufferQueue<int32_t> m_changes;
    CDeviceChangeThread m_deviceThread;
};

} // namespace VoiceEngine
