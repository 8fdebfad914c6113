#pragma once
// The sound devices as the voice engine sees them, in the shape of a
// shared-mode audio client: a backend lists the endpoints of each data flow
// and opens them; an endpoint gives a client and the program's session; a
// client sets up one shared stream in the device's own format and moves
// its data. Every operation returns 0 or a negative error code (-errno as
// ALSA gives it); -ENODEV means the device is gone, and the client then
// tells its session of a disconnect with reason 0.
//
// Times are 100 ns units of CLOCK_MONOTONIC, or of the backend's own clock
// where a test replaced the backend. A process-wide backend serves
// everyone; tests install their own.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioSession.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/AudioTypes.h"

namespace Zeq::Platform::Audio {

struct TCapturePacket
{
    const uint8_t* pData = nullptr;
    uint32_t uiFrames = 0;
    uint32_t uiFlags = 0;
    // The device position of the packet's first frame, in frames, and the
    // time it was captured.
    uint64_t uiDevicePosition = 0;
    uint64_t uiTime = 0;
};

class IAudioClient
{
public:
    virtual ~IAudioClient() = default;

    virtual int GetMixFormat(TAudioFormat& format) = 0;
    // The default and the smallest period, 100 ns units.
    virtual int GetDevicePeriod(int64_t& iDefault, int64_t& iMinimum) = 0;
    // Sets up the shared stream in the mix format with a buffer of at least
    // iBufferDuration and periods of iPeriodicity (100 ns units). The
    // stream's samples are scaled by pSession's gain.
    virtual int Initialize(int64_t iBufferDuration, int64_t iPeriodicity,
        const std::shared_ptr<CAudioSession>& pSession)
        = 0;
    virtual int GetStreamLatency(int64_t& iLatency) = 0;
    // Whether the stream gives that service: 0 when it does.
    enum class EService { SimpleVolume, RenderClient, CaptureClient, Clock };
    virtual int GetService(EService eService) = 0;
    // Bytes per second of the positions GetPosition reports.
    virtual int GetClockFrequency(uint64_t& uiFrequency) = 0;
    virtual int GetBufferSize(uint32_t& uiFrames) = 0;

    virtual int Start() = 0;
    virtual int Stop() = 0;
    // Drops what is buffered; positions start from 0 again.
    virtual int Reset() = 0;

    // Render: frames queued and not yet played.
    virtual int GetCurrentPadding(uint32_t& uiFrames) = 0;
    // Render: queues at most buffer size - padding frames; bSilent plays
    // silence in their place.
    virtual int Write(const uint8_t* pData, uint32_t uiFrames, bool bSilent) = 0;

    // Capture: frames of the next packet, 0 when none is ready.
    virtual int GetNextPacketSize(uint32_t& uiFrames) = 0;
    // Capture: the next packet, valid until ReleasePacket.
    virtual int GetPacket(TCapturePacket& packet) = 0;
    virtual int ReleasePacket(uint32_t uiFrames) = 0;

    // The stream's position in bytes (played for render, captured for
    // capture) and the time it was read.
    virtual int GetPosition(uint64_t& uiPosition, uint64_t& uiTime) = 0;
};

class IAudioEndpoint
{
public:
    virtual ~IAudioEndpoint() = default;
    virtual int ActivateClient(std::unique_ptr<IAudioClient>& pClient) = 0;
    virtual int ActivateSessionManager() = 0;
    virtual int GetSession(const TGuid& guid, std::shared_ptr<CAudioSession>& pSession) = 0;
    virtual int RegisterSessionListener(CAudioSession& session, IAudioSessionEvents* pListener) = 0;
};

// A buffered wave-out device in place of waveOut*: 16-bit mono buffers are
// played in the order written; each is reported done, with its index, once
// the device has taken it. The done report may come on any thread, never
// under a lock of the layer.
class IWaveOut
{
public:
    virtual ~IWaveOut() = default;
    virtual int Write(uint32_t uiIndex, const uint8_t* pData, uint32_t uiBytes) = 0;
    // Bytes played, a 32-bit count that wraps.
    virtual int GetPosition(uint32_t& uiBytes) = 0;
    // Drops what is queued; every dropped buffer is reported done.
    virtual int Reset() = 0;
};

using TWaveDone = std::function<void(uint32_t uiIndex)>;

// A buffered wave-in device in place of waveIn*: 16-bit mono buffers are
// filled in the order added once started; each is reported done with its
// index and the bytes recorded, on any thread, never under a lock of the
// layer. Reset reports what is queued done as it stands.
class IWaveIn
{
public:
    virtual ~IWaveIn() = default;
    virtual int AddBuffer(uint32_t uiIndex, uint8_t* pData, uint32_t uiBytes) = 0;
    virtual int Start() = 0;
    virtual int Reset() = 0;
};

using TWaveInDone = std::function<void(uint32_t uiIndex, uint32_t uiBytesRecorded)>;

class IAudioBackend
{
public:
    virtual ~IAudioBackend() = default;
    // The devices of a data flow, numbered by their position. An empty list
    // with a nonzero result when the list cannot be read.
    virtual int ListEndpoints(EDataFlow eFlow, std::vector<TAudioEndpointInfo>& endpoints) = 0;
    virtual int OpenEndpoint(EDataFlow eFlow, const TAudioEndpointInfo& info, std::unique_ptr<IAudioEndpoint>& pEndpoint)
        = 0;
    // The playback device of that number as a wave-out at iRate.
    virtual int OpenWaveOut(int iDevice, int iRate, TWaveDone onDone, std::unique_ptr<IWaveOut>& pWaveOut) = 0;
    // The capture device of that number as a wave-in at iRate.
    virtual int OpenWaveIn(int iDevice, int iRate, TWaveInDone onDone, std::unique_ptr<IWaveIn>& pWaveIn) = 0;
    // The mixer of the card of the device of that number.
    virtual int OpenMixer(EDataFlow eFlow, int iDevice, std::unique_ptr<IMixer>& pMixer) = 0;
    // The text of an error code.
    virtual std::string ErrorText(int iError) = 0;
    // Now, on the clock of the stream times.
    virtual uint64_t GetTime() = 0;
};

// The backend in use: ALSA with the system configuration unless a test
// installed another.
IAudioBackend& GetAudioBackend();
// nullptr restores the system backend; the backend must outlive its use.
void SetAudioBackend(IAudioBackend* pBackend);

class CScopedAudioBackend
{
public:
    explicit CScopedAudioBackend(IAudioBackend& backend);
    ~CScopedAudioBackend();
    CScopedAudioBackend(const CScopedAudioBackend&) = delete;
    CScopedAudioBackend& operator=(const CScopedAudioBackend&) = delete;

private:
    IAudioBackend* m_pPrevious;
};

// Sound devices that could not be opened: each backend reports a failed
// open; the last one stays, numbered, for the message of a call that
// failed on it.
struct TOpenFailure
{
    // 0 before the first failure.
    uint64_t uiNumber = 0;
    EDataFlow eFlow = EDataFlow::Render;
    std::string sDevice;
    std::string sReason;
};
void ReportOpenFailure(EDataFlow eFlow, const std::string& sDevice, const std::string& sReason);
TOpenFailure LastOpenFailure();

// Where the stream times come from when nothing else says: CLOCK_MONOTONIC.
uint64_t GetMonotonicTime100ns();

} // namespace Zeq::Platform::Audio
