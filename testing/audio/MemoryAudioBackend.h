#pragma once
// An audio backend of in-memory devices on a test clock. The test sets each
// device's mix format, periods and clock offset, advances the clock by
// hand (or lets it follow a clock of its own), reads what a render device
// played and gives a capture device its near-end signal plus the echo of a
// render device. Steps can be made to fail, and packets, disconnects and
// format changes scripted.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/InheritingMutex.h"
#include "platform/TickSource.h"
#include "platform/audio/AudioBackend.h"
#include "testing/audio/EchoPath.h"
#include "testing/audio/FixtureMixer.h"

namespace Zeq::Testing::Audio {

using namespace Zeq::Platform::Audio;

// Each step of opening a device and its stream, for scripted failures.
enum class EMemoryStep {
    ActivateClient,
    ActivateSessionManager,
    GetSession,
    RegisterListener,
    GetMixFormat,
    GetDevicePeriod,
    Initialize,
    RenderClient,
    CaptureClient,
    Clock,
    ClockFrequency,
    BufferSize,
    Padding,
    NextPacketSize,
    WaveInOpen,
    WaveInAdd,
    WaveOutOpen,
    WaveOutWrite,
    WaveOutPosition,
};

struct TMemoryDeviceSetup
{
    TAudioFormat format = MakeFloatFormat(2, 48000);
    // The period shared streams move in (capture packets), 100 ns units.
    int64_t iDefaultPeriod = 100000;
    int64_t iMinimumPeriod = 30000;
    // How far the device's clock runs from the test clock.
    double dPpm = 0;
    // Render: whether Played() keeps what was played; a long run that only
    // needs Air() goes without.
    bool bKeepPlayed = true;
};

class CMemoryAudioBackend;

class CMemoryAudioDevice
{
public:
    CMemoryAudioDevice(CMemoryAudioBackend& backend, EDataFlow eFlow, TAudioEndpointInfo info, TMemoryDeviceSetup setup);

    const TAudioEndpointInfo& Info() const { return m_info; }
    EDataFlow Flow() const { return m_eFlow; }

    // The step fails with iCode from now on; 0 lets it succeed again.
    void FailStep(EMemoryStep eStep, int iCode);
    void SetFriendlyNameReadable(bool bReadable);

    // Clients of the device not yet destroyed.
    int OpenClients() const;
    // Wave-out and wave-in handles of the device not yet destroyed.
    int OpenWaveDevices() const;

    // Render: every frame played so far, in the mix format, after the
    // session's gain (empty unless the setup keeps it); and the frames
    // still queued.
    std::vector<uint8_t> Played() const;
    uint64_t PlayedFrames() const;
    uint32_t QueuedFrames() const;
    // Render: buffers written with the silent flag.
    int SilentWrites() const;
    // Render: what is played from now on is kept on the clock (Air), as
    // for a microphone that hears the device.
    void KeepAir();
    // Render: the first channel of what was played, one sample per frame
    // of the nominal rate since time 0 of the backend's clock, silence
    // where nothing was; empty unless kept.
    std::vector<float> Air() const;
    // Capture: the clock's time of each stream's first frame, which
    // carries the first near-end sample.
    std::vector<uint64_t> StreamStarts() const;

    // Capture: mono near-end samples (-1..1) from the stream's first frame;
    // silence after their end. The echo through pPath of what pSpeaker
    // played at the moment each frame is captured (its first channel, from
    // this call on) is added; without a path there is no echo.
    void SetNearEnd(std::vector<float> vSamples);
    // Capture: the near-end signal starts no earlier than this time of the
    // clock, in the frame of the running stream captured then; a stream
    // that starts later speaks it from its first frame. kNearEndHeld keeps
    // it silent until another time is set.
    static constexpr uint64_t kNearEndHeld = UINT64_MAX;
    void SetNearEndFrom(uint64_t uiTime);
    // Capture: the clock's time of the frame that carried each stream's
    // first near-end sample.
    std::vector<uint64_t> NearEndStarts() const;
    void SetEcho(CMemoryAudioDevice* pSpeaker, IEchoPath* pPath);
    // Capture: the next packet carries these flags (silent packets carry
    // zeros).
    void ScriptNextPacketFlags(uint32_t uiFlags);

    // Wave-out: the position moves in steps of uiBytes (default 10 ms)
    // and starts at uiRaw, wrapping at 2^32.
    void SetWaveOutStep(uint32_t uiBytes);
    void SetWaveOutStart(uint32_t uiRaw);

    // The device's card mixer; without one OpenMixer fails.
    void SetMixer(std::shared_ptr<CFixtureMixer> pMixer);
    // Another name for the device, as after a driver update.
    void Rename(const std::string& sProductName);

    // Tells the device's sessions; a removal (reason 0) also makes every
    // later call of its clients fail with -ENODEV.
    void Disconnect(int iReason);
    // New clients get the new format; sessions hear of it as reason 2.
    void ChangeFormat(const TAudioFormat& format);

    // For the backend's clients, under the backend's lock.
    struct TState;
    TState& State() { return *m_pState; }

private:
    friend class CMemoryAudioBackend;
    CMemoryAudioBackend& m_backend;
    const EDataFlow m_eFlow;
    TAudioEndpointInfo m_info;
    std::unique_ptr<TState> m_pState;
};

class CMemoryAudioBackend final : public IAudioBackend
{
public:
    // Now on a clock the backend follows, in 100 ns units since the clock's
    // own start; it never goes back.
    using TClock = std::function<uint64_t()>;

    explicit CMemoryAudioBackend(uint64_t uiStartTime = 10000000);
    // A backend whose time is uiStartTime + clock(): every call of the
    // backend, of its devices and of their clients first moves the devices
    // on to that time, as Advance does. Wave devices do not open on it
    // (-EOPNOTSUPP): they report their buffers done on a driver's thread,
    // which it does not have.
    CMemoryAudioBackend(TClock clock, uint64_t uiStartTime);
    ~CMemoryAudioBackend() override;

    // The device's number is its position among the devices of its flow;
    // iNumber puts it at that position (a device plugged in before others).
    CMemoryAudioDevice& AddDevice(EDataFlow eFlow, const std::string& sProductName, const std::string& sFriendlyName,
        const TMemoryDeviceSetup& setup = {}, int iNumber = -1);

    // Moves the test clock on (100 ns units); running streams play and
    // capture what that time holds. A backend that follows a clock moves
    // with it alone.
    void Advance(uint64_t uiTime);
    void AdvanceMs(uint64_t uiMs) { Advance(uiMs * 10000); }
    // A millisecond tick source moved along with the clock.
    void AttachTickSource(Zeq::Platform::CTestTickSource* pTicks) { m_pTicks = pTicks; }
    // On a followed clock: onGap gets each step of the clock of uiMinGap
    // (100 ns) or more between two uses of the backend during which a
    // capture stream ran. The engine reads a running capture every few
    // milliseconds, so such a step is how long its sound threads were held
    // up. Called under the backend's lock; before any stream starts.
    using TGapReport = std::function<void(uint64_t uiGap)>;
    void ReportCaptureGaps(uint64_t uiMinGap, TGapReport onGap);

    int ListEndpoints(EDataFlow eFlow, std::vector<TAudioEndpointInfo>& endpoints) override;
    int OpenEndpoint(EDataFlow eFlow, const TAudioEndpointInfo& info, std::unique_ptr<IAudioEndpoint>& pEndpoint)
        override;
    int OpenWaveIn(int iDevice, int iRate, TWaveInDone onDone, std::unique_ptr<IWaveIn>& pWaveIn) override;
    int OpenMixer(EDataFlow eFlow, int iDevice, std::unique_ptr<IMixer>& pMixer) override;
    // Takes a device out of its list, as when it is unplugged.
    void Remove(CMemoryAudioDevice& device);
    int OpenWaveOut(int iDevice, int iRate, TWaveDone onDone, std::unique_ptr<IWaveOut>& pWaveOut) override;
    std::string ErrorText(int iError) override;
    uint64_t GetTime() override;

    // The backend's lock, with the devices moved on to the followed clock.
    std::unique_lock<Platform::CInheritingMutex> LockNow();
    uint64_t TimeLocked() const { return m_uiNow; }

private:
    // Wave devices' done reports, made once the lock is released.
    using TReports = std::vector<std::function<void()>>;
    void AdvanceLocked(uint64_t uiTime, TReports& reports);
    bool CaptureRunningLocked() const;

    // The sound threads, in the real-time class, share the backend with
    // normal threads (the peer's commands and figures), which a busy machine
    // may keep from running while they hold it - a stall a sound card does
    // not cause.
    Platform::CInheritingMutex m_mutex;
    const TClock m_clock;
    // The followed clock's time the devices were moved on to.
    uint64_t m_uiFollowed = 0;
    uint64_t m_uiNow;
    uint32_t m_uiNextId = 0;
    uint64_t m_uiTickRemainder = 0;
    Zeq::Platform::CTestTickSource* m_pTicks = nullptr;
    uint64_t m_uiMinCaptureGap = 0;
    TGapReport m_onCaptureGap;
    std::vector<std::unique_ptr<CMemoryAudioDevice>> m_devices;
    // Removed devices stay alive for the clients that still hold them.
    std::vector<std::unique_ptr<CMemoryAudioDevice>> m_removed;
};

} // namespace Zeq::Testing::Audio
