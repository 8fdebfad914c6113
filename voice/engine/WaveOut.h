#pragma once
// One wave-out device played through a ring of 20 ms device buffers (at
// most 150): 16-bit mono resampled to 48 kHz, except on "ESS 1969" devices,
// which play the call rate as it is; silence while muted. A calibration
// thread samples the play position every 20 ms, trying the owner's lock and
// skipping the period when it is taken, for the position prediction.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/messaging/BufferQueue.h"
#include "platform/Event.h"
#include "platform/RecursiveMutex.h"
#include "platform/Thread.h"
#include "platform/audio/AudioBackend.h"
#include "voice/engine/WavePosPrediction.h"
#include "voice/engine/base/SpeakerResample.h"

namespace VoiceEngine {

class CWaveOut
{
public:
    static constexpr int kMaxBuffers = 150;

    CWaveOut() = default;
    ~CWaveOut() { Close(); }
    CWaveOut(const CWaveOut&) = delete;
    CWaveOut& operator=(const CWaveOut&) = delete;

    bool Open(Zeq::Platform::CRecursiveMutex* pLock, int iDeviceId, int iSourceRate, int iBufferMs, int iTotalMs);
    void Close();
    // The speaker buffer's write callback.
    void Write(const int16_t* pSamples, int iBytes, int& iWritten, bool& bUnderrun);
    bool WriteToDevice(const int16_t* pSamples, int iBytes);
    bool GetDevicePlayPos_Samples(uint64_t* puiPosition, uint64_t* puiQueryTime);
    uint32_t GetBufferedBytes();
    // Bytes at the source rate played at uiTime (0: now).
    uint64_t GetPlayPosition(uint64_t uiTime) const;
    bool GetPlayoutRatio(double* pdRatio) const { return m_prediction.GetRatio(pdRatio); }
    void SetMute(bool bMuted) { m_bMuted = bMuted; }
    bool IsMuted() const { return m_bMuted; }
    int GetLatency() const { return m_iLatencyMs; }

    bool IsOpen() const { return m_bOpen; }
    int GetBufferCount() const { return m_iBufferCount; }
    int GetFactor() const { return m_iFactor; }
    double GetDeviceRate() const { return m_dDeviceRate; }
    uint64_t GetDataWritten() const { return m_uiDataWritten; }

    // For tests: Open then starts no calibration thread and the test calls
    // CalibrationPass, as the thread would every 20 ms.
    void DriveByHand() { m_bDrivenByHand = true; }
    // One period of the calibration thread: a position sample when the
    // owner's lock could be had.
    void CalibrationPass();

private:
    void StartCalibration();
    void StopCalibration();
    void OnDone(uint32_t uiIndex);
    void ReleaseDevice();

    Zeq::Platform::CRecursiveMutex* m_pLock = nullptr;
    bool m_bOpen = false;
    int m_iDeviceBufferBytes = 0;
    int m_iSourceBufferBytes = 0;
    int m_iLatencyMs = 60;
    double m_dDeviceRate = 48000;
    bool m_bMuted = false;
    int m_iFactor = 1;
    CSpeakerResample m_resampler;
    std::unique_ptr<Zeq::Platform::Audio::IWaveOut> m_pDevice;
    int m_iBufferCount = 0;
    std::vector<uint8_t> m_vBlock;
    int m_iWrites = 0;
    uint32_t m_uiLastRawPosition = 0;
    uint64_t m_uiLastQueryTime = 0;
    uint64_t m_uiWraps = 0;
    uint64_t m_uiDataWritten = 0;
    std::mutex m_deviceLock;
    Zeq::Ng::CBufferQueue<uint32_t> m_freeQueue;
    Zeq::Ng::CBufferQueue<uint32_t> m_doneQueue;
    bool m_bQueuesReady = false;
    CWavePosPrediction m_prediction;
    Zeq::Platform::CThread m_calibrationThread;
    Zeq::Platform::CEvent m_stop { Zeq::Platform::EEventReset::Auto };
    bool m_bDrivenByHand = false;
};

} // namespace VoiceEngine
