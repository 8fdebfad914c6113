#pragma once
// The microphone of a call over wave-in: fifty 20 ms driver buffers,
// recorded at 48 kHz and decimated to the call rate (or at the call rate on
// "ESS 1969" devices), each handed to the frame handler on a thread of its
// own under the framework lock. Wave-in buffers carry no capture time, so it
// keeps its own time line: arrival stamps, an interval smoothed by two
// cascaded low-pass filters whose state is remembered per device and rate,
// outliers replaced, and a model time re-anchored when it drifts more than
// 50 ms from the arrivals. With mixer control it makes the microphone the
// recording source for the capture run.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/messaging/BufferQueue.h"
#include "platform/Event.h"
#include "platform/RecursiveMutex.h"
#include "platform/Thread.h"
#include "platform/audio/AudioBackend.h"
#include "voice/engine/DcRemovalFilter.h"
#include "voice/engine/DeviceRateEstimator.h"
#include "voice/engine/WaveInMixer.h"
#include "voice/engine/WmAudio_Record.h"
#include "voice/engine/base/DeviceConfiguration.h"
#include "voice/engine/base/UpDownSampler.h"
#include "voice/processing/SoundInsertion.h"
#include "voice/processing/dsp/IirFilter.h"

namespace VoiceEngine {

class CMicrophone final : public CWaveInMixer
{
public:
    CMicrophone() = default;
    ~CMicrophone();

    bool Init(CDeviceConfiguration* pConfig, Zeq::Platform::CRecursiveMutex* pLock, void* pUser, PFN_MIC_FRAME pfnFrame,
        PFN_SOUND_EVENT pfnSound, int iFrameBytes, int iCallRate, int iBufferCount, int iDeviceId, bool bMixerControl);
    bool StartSampling();
    bool IsSampling() const { return m_bSampling; }
    void Stop();
    void Wake() { m_queue.Put(-1); }

    void SetMicrophoneMuted(bool bMuted) { m_bMicrophoneMuted = bMuted; }
    bool IsMicrophoneMuted() const { return m_bMicrophoneMuted; }
    bool InsertSound(const uint8_t* pData, int iBytes, const TWaveFormat& format, bool bRepeat, int iValue)
    {
        return m_soundInsertion.InsertSound(pData, iBytes, format, bRepeat, iValue);
    }
    bool StopInsertedSound() { return m_soundInsertion.DiscardSounds(); }
    bool GetRateRatio(double* pdRatio) const { return m_rateEstimator.GetRatio(pdRatio); }

    // The driver's report of a filled buffer: stamps its arrival.
    void OnBufferDone(uint32_t uiIndex, uint32_t uiBytes);

    // For tests: Init then starts no thread and the test calls FramePass.
    void DriveByHand() { m_bDrivenByHand = true; }
    enum EPass { kEnd, kWorked, kIdle };
    // One pass of the frame thread.
    EPass FramePass();

    const MicSpecificValues& GetTiming() const { return m_timing; }
    int GetBufferBytes() const { return m_iBufferBytes; }
    int GetDecimation() const { return m_iFactor; }

private:
    void Release();

    bool m_bInitialised = false;
    CDeviceConfiguration* m_pConfig = nullptr;
    bool m_bMixerControl = false;
    bool m_bSampling = false;
    Zeq::Platform::CRecursiveMutex* m_pLock = nullptr;
    void* m_pUser = nullptr;
    PFN_MIC_FRAME m_pfnFrame = nullptr;
    CDcRemovalFilter m_dcFilter;
    bool m_bMicrophoneMuted = false;
    CSoundInsertion m_soundInsertion;
    CUpDownSampler m_decimator;
    std::vector<int16_t> m_vDecimated;
    int m_iFactor = 1;
    int m_iBufferBytes = 0;
    std::vector<uint8_t> m_vMemory;
    std::vector<uint32_t> m_vRecorded;
    std::vector<uint64_t> m_vArrival;
    int m_iBufferCount = 0;
    std::unique_ptr<Zeq::Platform::Audio::IWaveIn> m_pDevice;
    Zeq::Platform::CThread m_thread;
    Zeq::Platform::CEvent m_stop { Zeq::Platform::EEventReset::Auto };
    Zeq::Ng::CBufferQueue<int32_t> m_queue;
    CIirFilter m_filter1;
    CIirFilter m_filter2;
    MicSpecificValues m_timing;
    uint64_t m_uiByteCount = 0;
    CDeviceRateEstimator m_rateEstimator;
    std::string m_sKey;
    std::string m_sProductName;
    bool m_bDrivenByHand = false;
    // The frame thread's time line.
    uint64_t m_uiModelTime = 0;
    uint64_t m_uiPrevious = 0;
    int32_t m_iDrift = 0;
    bool m_bStopping = false;
};

} // namespace VoiceEngine
