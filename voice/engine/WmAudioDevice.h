#pragma once
// The common base of the engine's shared-stream devices: the capture
// device, the render device and the session-volume notifier. It finds the
// endpoint that belongs to a wave-audio device name, opens a render or
// capture stream on it in the device's own format, starts and stops it,
// reads and sets the volume and mute of the program's audio session, and
// hands the session's volume and disconnect notifications to the derived
// class. Failures come back as false with one of the fixed texts in sError;
// the layer writes no trace itself.
//
// No lock of its own: the owners keep their threads from using one device
// at once. The two notifications arrive on the audio layer's notifier
// thread, never under a lock of the layer; Close waits out one that is
// being delivered, so it must not be called while the owner's callback
// waits for the closing thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioBackend.h"
#include "voice/engine/ByteRing.h"
#include "voice/engine/base/WaveFormat.h"

namespace VoiceEngine {

namespace Audio = Zeq::Platform::Audio;

class CAudioSessionEvents;

class CWmAudioDevice
{
public:
    enum EDataFlow : int { eRender = 0, eCapture = 1 };

    CWmAudioDevice();
    virtual ~CWmAudioDevice();
    CWmAudioDevice(const CWmAudioDevice&) = delete;
    CWmAudioDevice& operator=(const CWmAudioDevice&) = delete;

    bool OpenByName(const Audio::TGuid* pSessionGuid, const std::string& sDeviceName, int iDataFlow, std::string& sError);
    bool OpenByIndex(const Audio::TGuid* pSessionGuid, int iIndex, int iDataFlow, std::string& sError);
    // The selected endpoint's name; "<Device not available>" when there is
    // none or it cannot be read.
    std::string GetFriendlyName() const;

    bool OpenRenderStream(int iBufferMs, Audio::TAudioFormat& mixFormat, int& iLatencyMs, std::string& sError);
    // There is no event to signal: the capture stream is polled.
    bool OpenCaptureStream(int iPeriodMs, int iBufferMs, Audio::TAudioFormat& mixFormat, std::string& sError);

    bool StartRender();
    bool StartCapture();
    void StopRender();
    void StopCapture();

    bool SetSessionVolume(float fLevel);
    bool GetSessionVolume(float* pfLevel) const;
    bool SetSessionMute(bool bMute);
    bool GetSessionMute(bool* pbMuted) const;

    // Idempotent; also for a device that never opened.
    void Close();

    bool IsOpened() const { return m_bOpened; }

    // Capture, on the capture thread: the next 20 ms of the stream in its
    // own format (frames per period x block align bytes, valid until the next
    // call) with the capture time of its first frame in 100 ns units.
    bool ReadCaptureFrame(const uint8_t** ppData, int* piBytes, uint64_t* puiTime);
    // The capture clock's rate measured over at least 10 s after a
    // reference taken 2 s into the stream; 0 until then.
    bool GetCaptureRate(double* pdMeasured, int* piNominal) const;

    // Render: queues the bytes in the ring and moves what the endpoint
    // buffer takes into it. *puiAccepted is less than uiBytes only when the
    // ring is full; *pbClockReset tells that the endpoint ran dry.
    void WriteRenderData(const uint8_t* pData, uint32_t uiBytes, uint32_t* puiAccepted, bool* pbClockReset);
    // Moves what the endpoint takes of the ring; true when it moved anything.
    bool FlushRenderRing();
    // Bytes not yet played: the endpoint's and the ring's.
    uint32_t GetRenderPending();
    // Frames played and the time they were read.
    bool GetDevicePosition(uint64_t* puiPosition, uint64_t* puiTime);
    // Frames played at uiNow (100 ns, the backend's clock); 0 without an
    // estimate. Also moves the position pairs of the render rate.
    uint64_t EstimatePlayPosition(uint64_t uiNow);
    bool GetRenderRate(double* pdMeasured, int* piNominal) const;

    // A change of the session's volume or mute made by anyone but this
    // device's SetSessionVolume.
    virtual void OnVolumeChanged(float fVolume, bool bMuted) = 0;
    // The session was disconnected; iReason is Audio::EDisconnectReason.
    virtual void OnDisconnected(int iReason) = 0;

protected:
    struct TRenderStream
    {
        bool bOpen = false;
        Audio::TAudioFormat mixFormat;
        uint32_t uiBufferFrames = 0;
        uint32_t uiBytesPerFrame = 0;
        uint64_t uiFramesWritten = 0;
        bool bSilent = false;
        uint64_t uiReferencePosition = 0;
        uint64_t uiReferenceTime = 0;
        uint64_t uiLatestPosition = 0;
        uint64_t uiLatestTime = 0;
        // What one transfer into the endpoint buffer is copied through, and
        // how far it was written.
        std::vector<uint8_t> vTransfer;
        size_t uiTransferUsed = 0;
    };

    struct TCaptureStream
    {
        bool bOpen = false;
        Audio::TAudioFormat mixFormat;
        uint32_t uiBufferFrames = 0;
        uint32_t uiFramesPerPeriod = 0;
        uint32_t uiPeriodMs = 0;
        uint64_t uiReferenceTime = 0;
        uint64_t uiReferenceFrames = 0;
        uint64_t uiFramesHandedOut = 0;
        uint64_t uiFrameTime = 0;
        uint64_t uiBasePosition = 0;
        bool bBasePositionSet = false;
        uint32_t uiAccumulated = 0;
        std::vector<uint8_t> vAccumulation;
        size_t uiAccumulationUsed = 0;
    };

    Audio::IAudioClient* Client() const { return m_pClient.get(); }
    void ClearRenderRing() { m_ring.Clear(); }
    // The trace line of a session disconnect, naming the device; none for a
    // reason without one.
    static void TraceDisconnect(const std::string& sFriendlyName, int iReason);
    const CByteRing& RenderRing() const { return m_ring; }
    void ReleaseRenderStream();
    void ReleaseCaptureStream();

    bool m_bOpened = false;
    int m_iDataFlow = eRender;
    TRenderStream m_render;
    TCaptureStream m_capture;
    // The buffers of the streams released last, for the next ones, and how
    // far those streams wrote them (the rest is still zero).
    std::vector<uint8_t> m_vSpareTransfer;
    std::vector<uint8_t> m_vSpareAccumulation;
    size_t m_uiSpareTransferUsed = 0;
    size_t m_uiSpareAccumulationUsed = 0;

private:
    bool SelectAndActivate(const Audio::TGuid* pSessionGuid, int iDataFlow, bool bByName, const std::string& sDeviceName,
        int iIndex, std::string& sError);
    bool Activate(std::string& sError);
    void ReleaseEndpoint();
    // Moves up to the free endpoint frames from the ring; false on a failure.
    bool MoveRingToEndpoint(uint32_t uiPadding, bool& bMoved);

    Audio::TGuid m_sessionGuid {};
    std::vector<Audio::TAudioEndpointInfo> m_collection;
    int m_iEndpoint = -1;
    std::unique_ptr<Audio::IAudioEndpoint> m_pEndpoint;
    std::unique_ptr<Audio::IAudioClient> m_pClient;
    std::shared_ptr<Audio::CAudioSession> m_pSessionControl;
    std::unique_ptr<CAudioSessionEvents> m_pSessionEvents;
    bool m_bListening = false;
    std::shared_ptr<Audio::CAudioSession> m_pSessionVolume;
    CByteRing m_ring;
};

// Whether an endpoint's friendly name belongs to a wave-audio name: equal
// but for letter case; or, with the friendly name cut to 31 characters and
// both trimmed of white space, equal.
bool EndpointNameMatches(const std::string& sWaveName, const std::string& sFriendlyName);

// The wave-format record of a stream format, for the resamplers.
TWaveFormat MakeStreamWaveFormat(const Audio::TAudioFormat& format);

} // namespace VoiceEngine
