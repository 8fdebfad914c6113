#pragma once
// Records from one wave-in device into a growing memory block, for the
// sound test of the options: two capture buffers of 4096 bytes in turn,
// appended to a block of 32 KiB that doubles whenever the next piece does
// not fit, up to kMaxRecording. The device records 16-bit mono.
//
// Every operation takes the recorder's own lock; the device's done reports
// come on its own thread and take only the lock of the recorded block.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/AudioBackend.h"

namespace Zeq::Ng::Sounds {

class CSoundRecorder
{
public:
    static constexpr uint32_t kCaptureBufferBytes = 4096;
    static constexpr uint32_t kInitialBlockBytes = 32768;
    // A longer recording keeps its first part.
    static constexpr uint32_t kMaxRecording = uint32_t {64} << 20;

    CSoundRecorder();
    virtual ~CSoundRecorder();
    CSoundRecorder(const CSoundRecorder&) = delete;
    CSoundRecorder& operator=(const CSoundRecorder&) = delete;

    // A recorder open on the same device (id and name, letter case
    // significant) stays as it is, whatever format is asked.
    bool Open(int iDeviceId, const std::string& sDeviceName, bool bStereo, uint32_t uiSamplesPerSecond,
        uint32_t uiBitsPerSample, int* piError, std::string* psErrorText);
    bool IsOpen() const;
    bool IsRecording() const;
    // Starts a new recording (the old one is dropped).
    bool Start(std::string* psErrorText);
    // What arrives afterwards is dropped.
    void Stop();
    // The recording, when stopped and not empty: the recorder's block, valid
    // until the next Start or the recorder's end.
    bool GetData(const uint8_t*& pData, uint32_t& uiSize) const;
    uint32_t GetCapacity() const;
    // Bytes recorded so far, also while recording.
    uint32_t GetRecordedSize() const;
    void Close();

private:
    enum class EState { Closed, Open, Recording };

    bool StartCore(std::string* psErrorText);
    void StopCore();
    void CloseCore();
    void OnWaveInDone(uint32_t uiIndex, uint32_t uiBytes);

    mutable std::recursive_mutex m_lock;
    EState m_eState = EState::Closed;
    int m_iDeviceId = -1;
    std::string m_sDeviceName;
    std::unique_ptr<Platform::Audio::IWaveIn> m_pWaveIn;
    std::array<std::array<uint8_t, kCaptureBufferBytes>, 2> m_buffers {};

    // The recorded block, under m_dataLock.
    mutable std::mutex m_dataLock;
    std::vector<uint8_t> m_block;
    // The device the done reports give buffers back to; null once closing.
    Platform::Audio::IWaveIn* m_pDevice = nullptr;
    uint32_t m_uiRecorded = 0;
    bool m_bStopped = true;
};

} // namespace Zeq::Ng::Sounds
