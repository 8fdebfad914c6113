/*
 * Plays and records audio in memory, on a clock the test moves by hand or supplies as a function.
 * Calls generally take the lock through LockNow, which in clock mode first carries the streams up
 * to the present. AdvanceLocked moves render streams out of their rings, capture streams along
 * their frame counters and wave devices through their buffers, and then the time itself. A capture
 * client builds its packets on request from the test's near-end signal and the paired speaker's
 * air track. Time is counted in units of 100 ns, 10,000,000 to the second.
 */
#include "testing/audio/MemoryAudioBackend.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <new>

#include <sys/mman.h>

namespace Zeq::Testing::Audio {

namespace {
// TState lists the open streams by pointer and their classes in turn use TState, so the names are
// declared ahead of both.
class CMemoryClient;
class CMemoryWaveOut;
class CMemoryWaveIn;

// The first channel of nFrames frames.
void FirstChannel(const TAudioFormat& format, const uint8_t* pFrames, size_t nFrames, float* pOut)
{
    const auto nAlign = static_cast<size_t>(format.BlockAlign());
    if (format.bFloat) {
        for (size_t n = 0; n < nFrames; ++n)
            std::memcpy(pOut + n, pFrames + n * nAlign, 4);
        return;
    }
    // The upper 16 bits of any integer width.
    const uint8_t* p = pFrames + format.iBits / 8 - 2;
    // At 16 bits p starts at the frame itself, at 24 bits one byte into it and at 32 bits two,
    // which skips the low bytes of a little-endian sample.
    for (size_t n = 0; n < nFrames; ++n) {
        int16_t s;
        std::memcpy(&s, p + n * nAlign, 2);
        // Gives -1 up to just below 1: -32768 becomes -1 and 16384 becomes 0.5.
        pOut[n] = s / 32768.0f;
    }
}

// One sample per frame of a render device's clock, in blocks that stay
// where they are as it grows: a long call neither copies nor re-touches
// what it already kept.
class CAirTrack
{
public:
    size_t Size() const { return m_nSize; }
    // n must be below Size(), as nothing is checked here. Sample 70000 is in block 1 at offset
    // 4464.
    float At(size_t n) const { return m_blocks[n / kBlock][n % kBlock]; }

    // Silence up to nAt.
    void SilenceTo(size_t nAt)
    {
        if (nAt > m_nSize)
            Append(nullptr, {}, nAt - m_nSize);
    }

    // The first channel of nFrames frames; pFrames null: silence.
    void Append(const uint8_t* pFrames, const TAudioFormat& format, size_t nFrames)
    {
        while (nFrames > 0) {
            // A new block is due when the last one is full or there is none yet. Appending 1000
            // samples at size 65000 puts 536 into the current block and 464 into a new one.
            if (m_nSize % kBlock == 0 && m_nSize / kBlock == m_blocks.size())
                m_blocks.push_back(NewBlock());
            float* pOut = m_blocks[m_nSize / kBlock].get() + m_nSize % kBlock;
            const size_t n = std::min(nFrames, kBlock - m_nSize % kBlock);
            if (pFrames) {
                FirstChannel(format, pFrames, n, pOut);
                pFrames += n * static_cast<size_t>(format.BlockAlign());
            } else {
                std::fill_n(pOut, n, 0.0f);
            }
            m_nSize += n;
            nFrames -= n;
        }
    }

    std::vector<float> All() const
    {
        std::vector<float> v(m_nSize);
        for (size_t n = 0; n < m_nSize; n += kBlock)
            std::copy_n(m_blocks[n / kBlock].get(), std::min(kBlock, m_nSize - n),
                v.begin() + static_cast<std::ptrdiff_t>(n));
        return v;
    }

private:
    // 65536 samples, or 256 KiB of floats. TUnmap has to release the same size that NewBlock maps.
    static constexpr size_t kBlock = size_t {1} << 16;

    struct TUnmap
    {
        void operator()(float* p) const { ::munmap(p, kBlock * sizeof(float)); }
    };
    using TBlock = std::unique_ptr<float[], TUnmap>;

    // A block's pages are all made in one call: touching them one by one
    // would fault on each.
    static TBlock NewBlock()
    {
        void* p = ::mmap(nullptr, kBlock * sizeof(float), PROT_READ | PROT_WRITE,
            MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        // mmap reports failure by MAP_FAILED, not by null.
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        return TBlock(static_cast<float*>(p));
    }

    std::vector<TBlock> m_blocks;
    size_t m_nSize = 0;
};

} // namespace

// The warning is meant for headers: in a batch of sources (zd_batches)
// this file's own types count as a header's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
struct CMemoryAudioDevice::TState
{
    TMemoryDeviceSetup setup;
    std::map<EMemoryStep, int> failures;
    bool bNameReadable = true;
    // Set by a disconnect for device removal; from then on Step answers -ENODEV.
    bool bGone = false;
    // The sessions handed out for this device, to be told of a disconnect or a change of format.
    std::vector<std::shared_ptr<CAudioSession>> sessions;
    // Not owned: a client enters itself on construction and leaves in its destructor.
    std::vector<CMemoryClient*> clients;
    // The ring of the last render client gone, for the next one: a device
    // opened call after call does not allocate its buffer each time.
    std::vector<uint8_t> spareRing;
    std::vector<uint8_t> played;
    // Counted even when bKeepPlayed is off and played stays empty.
    uint64_t uiPlayedBytes = 0;
    // Render, when a microphone hears it: the first channel of what was
    // played, silence where nothing was, one sample per frame of the
    // nominal rate since time 0 of the backend's clock.
    bool bKeepAir = false;
    CAirTrack air;
    int iSilentWrites = 0;
    std::vector<float> nearEnd;
    std::vector<uint64_t> streamStarts;
    uint64_t uiNearEndFrom = 0;
    std::vector<uint64_t> nearEndStarts;
    CMemoryAudioDevice* pSpeaker = nullptr;
    IEchoPath* pPath = nullptr;
    // Scripted by the test or raised by an overrun, until GetPacket takes and clears them.
    uint32_t uiNextFlags = 0;
    // The grain in bytes of the reported wave-out position; 0 stands for a fiftieth of the rate.
    uint32_t uiWaveStep = 0;
    uint32_t uiWaveStart = 0;
    std::vector<CMemoryWaveOut*> waveOuts;
    std::vector<CMemoryWaveIn*> waveIns;
    std::shared_ptr<CFixtureMixer> pMixer;

    // 0 lets the step go on. A device that is gone answers -ENODEV before a scripted code is
    // looked at.
    int Step(EMemoryStep eStep) const
    {
        if (bGone)
            return -ENODEV;
        const auto it = failures.find(eStep);
        return it == failures.end() ? 0 : it->second;
    }
};
#pragma GCC diagnostic pop

namespace {

// Each sample to every channel of its frame.
void StoreSamples(const TAudioFormat& format, const float* pSamples, size_t nFrames, uint8_t* pFrames)
{
    const auto nAlign = static_cast<size_t>(format.BlockAlign());
    const auto nBytes = static_cast<size_t>(format.iBits / 8);
    if (format.bFloat) {
        for (size_t n = 0; n < nFrames; ++n) {
            for (int c = 0; c < format.iChannels; ++c)
                std::memcpy(pFrames + n * nAlign + static_cast<size_t>(c) * 4, pSamples + n, 4);
        }
        return;
    }
    // In the upper 16 bits of any integer width.
    std::memset(pFrames, 0, nFrames * nAlign);
    // In 24-bit stereo a frame has 6 bytes: the samples land in bytes 1-2 and 4-5, and bytes 0 and
    // 3 keep the zeros from above.
    uint8_t* p = pFrames + nBytes - 2;
    for (size_t n = 0; n < nFrames; ++n) {
        // 1.0 scales to 32768, one too many for 16 bits, so the clamp brings it to 32767.
        const long l = std::clamp(std::lround(pSamples[n] * 32768.0f), -32768L, 32767L);
        const auto s = static_cast<int16_t>(l);
        for (int c = 0; c < format.iChannels; ++c)
            std::memcpy(p + n * nAlign + static_cast<size_t>(c) * nBytes, &s, 2);
    }
}

class CMemoryClient final : public IAudioClient
{
public:
    CMemoryClient(CMemoryAudioBackend& backend, CMemoryAudioDevice& device)
        : m_backend(backend)
        , m_device(device)
        , m_state(device.State())
    {
        // ActivateClient makes the client with the backend's lock held, so the list is changed
        // without taking it here.
        m_state.clients.push_back(this);
    }

    ~CMemoryClient() override
    {
        const auto lock = m_backend.LockNow();
        auto& v = m_state.clients;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        // The larger buffer is kept, so a small stream does not displace a ring that a later one
        // can reuse.
        if (m_ring.capacity() > m_state.spareRing.capacity())
            m_state.spareRing = std::move(m_ring);
    }

    int GetMixFormat(TAudioFormat& format) override
    {
        const auto lock = m_backend.LockNow();
        if (const int i = m_state.Step(EMemoryStep::GetMixFormat))
            return i;
        format = m_state.setup.format;
        return 0;
    }

    int GetDevicePeriod(int64_t& iDefault, int64_t& iMinimum) override
    {
        const auto lock = m_backend.LockNow();
        if (const int i = m_state.Step(EMemoryStep::GetDevicePeriod))
            return i;
        iDefault = m_state.setup.iDefaultPeriod;
        iMinimum = m_state.setup.iMinimumPeriod;
        return 0;
    }

    int Initialize(int64_t iBufferDuration, int64_t iPeriodicity, const std::shared_ptr<CAudioSession>& pSession) override
    {
        const auto lock = m_backend.LockNow();
        if (const int i = m_state.Step(EMemoryStep::Initialize))
            return i;
        if (m_bInitialized)
            return -EALREADY;
        // The stream keeps this copy: ChangeFormat alters the device's setup, not a client already
        // initialized.
        m_format = m_state.setup.format;
        m_pSession = pSession;
        // Durations turn into whole frames, rounded down: 1,000,000 units at 48000 Hz are 4800
        // frames.
        m_uiBuffer = static_cast<uint32_t>(iBufferDuration * m_format.iRate / 10000000);
        // Shared streams move in the device's own period, whatever was asked.
        (void)iPeriodicity;
        m_uiPeriod = static_cast<uint32_t>(m_state.setup.iDefaultPeriod * m_format.iRate / 10000000);
        if (m_device.Flow() == EDataFlow::Render) {
            if (m_ring.capacity() == 0)
                m_ring = std::move(m_state.spareRing);
            // Reuses the capacity taken over and zeroes the contents. The size is a whole number
            // of frames, which the wrap-around in Write and Advance relies on.
            m_ring.assign(static_cast<size_t>(m_uiBuffer) * static_cast<size_t>(m_format.BlockAlign()), 0);
        }
        m_bInitialized = true;
        return 0;
    }

    int GetStreamLatency(int64_t& iLatency) override
    {
        const auto lock = m_backend.LockNow();
        if (!m_bInitialized)
            return -EINVAL;
        // One period is the latency: 480 frames at 48000 Hz give 100,000 units, 10 ms.
        iLatency = static_cast<int64_t>(m_uiPeriod) * 10000000 / m_format.iRate;
        return 0;
    }

    int GetService(EService eService) override
    {
        const auto lock = m_backend.LockNow();
        if (!m_bInitialized)
            return -EINVAL;
        // The direction is checked before the scripted steps, so asking a capture device for the
        // render client gives -EINVAL even where a failure is set for it.
        switch (eService) {
        case EService::SimpleVolume: return 0;
        case EService::RenderClient:
            return m_device.Flow() == EDataFlow::Render ? m_state.Step(EMemoryStep::RenderClient) : -EINVAL;
        case EService::CaptureClient:
            return m_device.Flow() == EDataFlow::Capture ? m_state.Step(EMemoryStep::CaptureClient) : -EINVAL;
        case EService::Clock: return m_state.Step(EMemoryStep::Clock);
        }
        return -EINVAL;
    }

    int GetClockFrequency(uint64_t& uiFrequency) override
    {
        const auto lock = m_backend.LockNow();
        if (const int i = Check(EMemoryStep::ClockFrequency))
            return i;
        // Bytes per second, since GetPosition counts in bytes: position divided by frequency is
        // seconds. 48000 Hz with 4-byte frames gives 192000.
        uiFrequency = static_cast<uint64_t>(m_format.iRate) * m_format.BlockAlign();
        return 0;
    }

    int GetBufferSize(uint32_t& uiFrames) override
    {
        const auto lock = m_backend.LockNow();
        if (const int i = Check(EMemoryStep::BufferSize))
            return i;
        uiFrames = m_uiBuffer;
        return 0;
    }

    int Start() override
    {
        const auto lock = m_backend.LockNow();
        if (const int i = Check())
            return i;
        // Starting a running stream changes nothing. Otherwise time and frame count are paired
        // anew here, and TimeOfFrame reckons from that pair.
        if (!m_bRunning) {
            m_bRunning = true;
            m_uiStartTime = m_backend.TimeLocked();
            m_uiStartFrames = m_uiDeviceFrames;
            m_dFraction = 0;
            // A stream resumed after Stop goes on with its frame count and is not a new start. One
            // that begins at frame 0, also after Reset, is recorded.
            if (m_device.Flow() == EDataFlow::Capture && m_uiDeviceFrames == 0) {
                m_state.streamStarts.push_back(m_uiStartTime);
                m_uiFirstTime = m_uiStartTime;
            }
        }
        return 0;
    }

    int Stop() override
    {
        const auto lock = m_backend.LockNow();
        if (const int i = Check())
            return i;
        // Queued or unread frames stay, and a later Start goes on from them.
        m_bRunning = false;
        return 0;
    }

    int Reset() override
    {
        const auto lock = m_backend.LockNow();
        if (const int i = Check())
            return i;
        // Drops what is queued or unread and puts the position back to 0. The buffer, the format
        // and the running state are untouched.
        m_nRingRead = m_nRingUsed = 0;
        m_uiDeviceFrames = m_uiRead = 0;
        return 0;
    }

    int GetCurrentPadding(uint32_t& uiFrames) override
    {
        const auto lock = m_backend.LockNow();
        uiFrames = 0;
        if (const int i = Check(EMemoryStep::Padding))
            return i;
        uiFrames = QueuedFrames();
        return 0;
    }

    int Write(const uint8_t* pData, uint32_t uiFrames, bool bSilent) override
    {
        const auto lock = m_backend.LockNow();
        if (const int i = Check())
            return i;
        // The queue cannot exceed the buffer, so the subtraction does not wrap. A write larger
        // than the free space is refused whole, not cut.
        if (m_device.Flow() != EDataFlow::Render || uiFrames > m_uiBuffer - QueuedFrames())
            return -EINVAL;
        // The gain is applied as data enters the ring, so a later volume change does not reach
        // frames already queued. A silent write goes the same way with gain 0, so pData must hold
        // the frames in that case too.
        const float fGain = bSilent ? 0.0f : (m_pSession ? m_pSession->GetGain() : 1.0f);
        const auto nAlign = static_cast<size_t>(m_format.BlockAlign());
        size_t nLeft = static_cast<size_t>(uiFrames) * nAlign;
        while (nLeft > 0) {
            // Up to the end of the ring, then from its start.
            const size_t nAt = (m_nRingRead + m_nRingUsed) % m_ring.size();
            // With a ring of 1920 bytes, reading at 1440 and 240 bytes used, writing starts at
            // 1680: of 480 bytes, 240 go to the end and 240 to the start.
            const size_t nPiece = std::min(nLeft, m_ring.size() - nAt);
            std::memcpy(m_ring.data() + nAt, pData, nPiece);
            ApplyGain(m_format, m_ring.data() + nAt, static_cast<uint32_t>(nPiece / nAlign), fGain);
            pData += nPiece;
            m_nRingUsed += nPiece;
            nLeft -= nPiece;
        }
        if (bSilent)
            ++m_state.iSilentWrites;
        return 0;
    }

    int GetNextPacketSize(uint32_t& uiFrames) override
    {
        const auto lock = m_backend.LockNow();
        uiFrames = 0;
        if (const int i = Check(EMemoryStep::NextPacketSize))
            return i;
        if (m_device.Flow() != EDataFlow::Capture)
            return -EINVAL;
        // Frames are offered in whole periods: with a period of 480, 700 unread frames give 480
        // and 300 give 0.
        uiFrames = m_uiDeviceFrames - m_uiRead >= m_uiPeriod ? m_uiPeriod : 0;
        return 0;
    }

    // Builds one period of audio from m_uiRead on but does not move it; ReleasePacket does. The
    // data lives in m_vPacket, so packet.pData holds until the next GetPacket or the end of the
    // client.
    int GetPacket(TCapturePacket& packet) override
    {
        const auto lock = m_backend.LockNow();
        if (const int i = Check())
            return i;
        if (m_device.Flow() != EDataFlow::Capture || m_uiDeviceFrames - m_uiRead < m_uiPeriod)
            return -EAGAIN;
        const int iAlign = m_format.BlockAlign();
        packet.uiFlags = m_state.uiNextFlags;
        // Cleared at once, so a flag marks one packet.
        m_state.uiNextFlags = 0;
        // The near-end signal, silence after its end, plus the echo.
        const auto nPeriod = static_cast<size_t>(m_uiPeriod);
        m_vSamples.assign(nPeriod, 0.0f);
        const auto& near = m_state.nearEnd;
        const uint64_t uiFirst = NearEndFirstFrame();
        for (size_t f = 0; f < nPeriod; ++f) {
            const uint64_t uiFrame = m_uiRead + f;
            // m_bNearEndStarted is not reset, so a client records the signal's start once, even if
            // the same frames are read again.
            if (uiFrame == uiFirst && !m_bNearEndStarted) {
                m_bNearEndStarted = true;
                m_state.nearEndStarts.push_back(TimeOfFrame(uiFrame));
            }
            if (uiFrame >= uiFirst && uiFrame - uiFirst < near.size())
                m_vSamples[f] = near[static_cast<size_t>(uiFrame - uiFirst)];
        }
        if (m_state.pSpeaker && m_state.pPath) {
            const auto& speaker = m_state.pSpeaker->State();
            for (size_t f = 0; f < nPeriod; ++f) {
                // What the speaker played when this frame was captured.
                const uint64_t uiTime = TimeOfFrame(m_uiRead + f);
                // The air track has one sample per frame of the speaker's nominal rate, so the two
                // devices may differ in rate. Time 10,000,000 at 48000 Hz is sample 48000. Past
                // the track's end the speaker counts as silent.
                const auto nAir = static_cast<size_t>(
                    static_cast<double>(uiTime) * speaker.setup.format.iRate / 1e7);
                // The path is fed for silent samples as well, so one with memory keeps step with
                // the captured frames.
                m_vSamples[f]
                    += m_state.pPath->Process(nAir < speaker.air.Size() ? speaker.air.At(nAir) : 0.0f);
            }
        }
        m_vPacket.resize(nPeriod * static_cast<size_t>(iAlign));
        // A packet flagged silent is zeroed after the echo path has run, so the path's state still
        // moves on.
        if ((packet.uiFlags & kPacketSilent) != 0)
            std::fill(m_vPacket.begin(), m_vPacket.end(), 0);
        else
            StoreSamples(m_format, m_vSamples.data(), nPeriod, m_vPacket.data());
        ApplyGain(m_format, m_vPacket.data(), m_uiPeriod, m_pSession ? m_pSession->GetGain() : 1.0f);
        packet.pData = m_vPacket.data();
        packet.uiFrames = m_uiPeriod;
        packet.uiDevicePosition = m_uiRead;
        packet.uiTime = TimeOfFrame(m_uiRead);
        return 0;
    }

    // The clock's time of a frame of the running stream.
    uint64_t TimeOfFrame(uint64_t uiFrame) const
    {
        // Frames are counted from the last Start at the device's real rate, drift included: 480
        // frames at 48000 Hz without drift are 100,000 units.
        return m_uiStartTime
            + static_cast<uint64_t>(static_cast<double>(uiFrame - m_uiStartFrames) * 1e7 / EffectiveRate());
    }

    // The frame that carries the near-end signal's first sample: the
    // stream's first, or the first at or after the time the signal waits
    // for (none while it waits for no time).
    uint64_t NearEndFirstFrame() const
    {
        const uint64_t uiFrom = m_state.uiNearEndFrom;
        // A frame number the stream will not reach, so the signal stays held back.
        if (uiFrom == CMemoryAudioDevice::kNearEndHeld)
            return UINT64_MAX;
        // A time at or before the stream's first frame, such as the default 0, starts the signal
        // with frame 0.
        if (uiFrom <= m_uiFirstTime)
            return 0;
        // Rounded up so the frame is not before the time asked for: 150 units after the start at
        // 48000 Hz are 0.72 frames, so the signal begins one frame on. The min gives 0 instead of
        // an unsigned wrap when the stream was restarted after uiFrom.
        const double dFrames = std::ceil(static_cast<double>(uiFrom - std::min(uiFrom, m_uiStartTime)) * EffectiveRate() / 1e7);
        return m_uiStartFrames + static_cast<uint64_t>(dFrames);
    }

    int ReleasePacket(uint32_t uiFrames) override
    {
        const auto lock = m_backend.LockNow();
        if (const int i = Check())
            return i;
        // Limited to the frames captured so far, so m_uiRead does not pass m_uiDeviceFrames.
        // Releasing 0 frames leaves the packet to be read again.
        m_uiRead += std::min<uint64_t>(uiFrames, m_uiDeviceFrames - m_uiRead);
        return 0;
    }

    int GetPosition(uint64_t& uiPosition, uint64_t& uiTime) override
    {
        const auto lock = m_backend.LockNow();
        if (const int i = Check())
            return i;
        // For render this counts frames played, not those still queued, and time with an empty
        // queue does not move it.
        uiPosition = m_uiDeviceFrames * static_cast<uint64_t>(m_format.BlockAlign());
        uiTime = m_backend.TimeLocked();
        return 0;
    }

    // The clock moved by uiTime: a running stream plays or captures the
    // frames its device clock counts in that time.
    bool Running() const { return m_bRunning; }

    void Advance(uint64_t uiTime)
    {
        if (!m_bRunning)
            return;
        // The part of a frame left over is carried to the next call, or short steps would lose it:
        // 100 units at 48000 Hz are 0.48 frames, so three calls give 0, 0 and 1 frames with 0.44
        // left.
        const double dFrames = static_cast<double>(uiTime) * EffectiveRate() / 1e7 + m_dFraction;
        const auto uiFrames = static_cast<uint64_t>(dFrames);
        m_dFraction = dFrames - static_cast<double>(uiFrames);
        if (m_device.Flow() == EDataFlow::Capture) {
            m_uiDeviceFrames += uiFrames;
            // A full buffer loses its oldest frames.
            if (m_uiDeviceFrames - m_uiRead > m_uiBuffer) {
                // With a buffer of 960 and 1200 unread frames, reading skips 240 ahead. The flag
                // is added with OR so that a scripted one remains.
                m_uiRead = m_uiDeviceFrames - m_uiBuffer;
                m_state.uiNextFlags |= kPacketDiscontinuity;
            }
            return;
        }
        // A render device plays what it has; time with nothing queued is lost.
        const uint64_t uiPlay = std::min<uint64_t>(uiFrames, QueuedFrames());
        const auto nAlign = static_cast<size_t>(m_format.BlockAlign());
        const size_t nBytes = static_cast<size_t>(uiPlay) * nAlign;
        // Audio has to land at the sample that belongs to the clock's time: at 5,000,000 units and
        // 48000 Hz the track is first filled up to 240000. Time in which the stream was stopped
        // thus becomes silence.
        if (m_state.bKeepAir)
            m_state.air.SilenceTo(
                static_cast<size_t>(static_cast<double>(m_backend.TimeLocked()) * m_format.iRate / 1e7));
        for (size_t nLeft = nBytes; nLeft > 0;) {
            const size_t nPiece = std::min(nLeft, m_ring.size() - m_nRingRead);
            const uint8_t* pPlay = m_ring.data() + m_nRingRead;
            if (m_state.bKeepAir)
                m_state.air.Append(pPlay, m_format, nPiece / nAlign);
            if (m_state.setup.bKeepPlayed)
                m_state.played.insert(m_state.played.end(), pPlay, pPlay + nPiece);
            m_nRingRead = (m_nRingRead + nPiece) % m_ring.size();
            m_nRingUsed -= nPiece;
            nLeft -= nPiece;
        }
        // The rest of the step, for which nothing was queued, is silence on the track.
        if (m_state.bKeepAir)
            m_state.air.Append(nullptr, m_format, static_cast<size_t>(uiFrames - uiPlay));
        m_state.uiPlayedBytes += nBytes;
        m_uiDeviceFrames += uiPlay;
    }

    uint32_t QueuedFrames() const
    {
        // Before Initialize there may be no frame size to divide by, and the device's sum over its
        // clients asks such clients too.
        return m_format.BlockAlign() ? static_cast<uint32_t>(m_nRingUsed / m_format.BlockAlign()) : 0;
    }

private:
    // A scripted failure or a lost device is reported before a missing Initialize.
    int Check(EMemoryStep eStep) const
    {
        if (const int i = m_state.Step(eStep))
            return i;
        return m_bInitialized ? 0 : -EINVAL;
    }
    int Check() const
    {
        if (m_state.bGone)
            return -ENODEV;
        return m_bInitialized ? 0 : -EINVAL;
    }
    // The drift is in parts per million: 100 at 48000 Hz gives 48004.8.
    double EffectiveRate() const { return m_format.iRate * (1.0 + m_state.setup.dPpm * 1e-6); }

    CMemoryAudioBackend& m_backend;
    CMemoryAudioDevice& m_device;
    CMemoryAudioDevice::TState& m_state;
    TAudioFormat m_format;
    std::shared_ptr<CAudioSession> m_pSession;
    bool m_bInitialized = false;
    bool m_bRunning = false;
    uint32_t m_uiBuffer = 0;
    uint32_t m_uiPeriod = 0;
    // Render: a ring of the buffer's size; m_nRingUsed bytes queued from
    // m_nRingRead on.
    std::vector<uint8_t> m_ring;
    size_t m_nRingRead = 0;
    size_t m_nRingUsed = 0;
    std::vector<uint8_t> m_vPacket;
    // Capture: the mono samples of the packet being made.
    std::vector<float> m_vSamples;
    // Frames played or captured since the stream began or was last reset. For capture, those from
    // m_uiRead up to this count are unread, and Advance holds their number to m_uiBuffer.
    uint64_t m_uiDeviceFrames = 0;
    uint64_t m_uiRead = 0;
    uint64_t m_uiStartTime = 0;
    // The frame count at the last Start, belonging to m_uiStartTime.
    uint64_t m_uiStartFrames = 0;
    // Capture: the time of the stream's first frame; whether its near-end
    // signal began.
    uint64_t m_uiFirstTime = 0;
    bool m_bNearEndStarted = false;
    double m_dFraction = 0;
};

// A wave-out on the test clock: it plays the bytes written at the device's
// rate, reports its position in driver-sized steps and each buffer done
// once played.
class CMemoryWaveOut final : public IWaveOut
{
public:
    CMemoryWaveOut(CMemoryAudioBackend& backend, CMemoryAudioDevice& device, int iRate, TWaveDone onDone)
        : m_backend(backend)
        , m_state(device.State())
        , m_iRate(iRate)
        , m_onDone(std::move(onDone))
    {
        m_state.waveOuts.push_back(this);
    }

    ~CMemoryWaveOut() override
    {
        const auto lock = m_backend.LockNow();
        auto& v = m_state.waveOuts;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }

    int Write(uint32_t uiIndex, const uint8_t* pData, uint32_t uiBytes) override
    {
        const auto lock = m_backend.LockNow();
        if (const int i = m_state.Step(EMemoryStep::WaveOutWrite))
            return i;
        // The bytes are copied, so the caller's buffer is free again on return.
        m_queue.push_back({ uiIndex, std::vector<uint8_t>(pData, pData + uiBytes) });
        m_uiWritten += uiBytes;
        return 0;
    }

    int GetPosition(uint32_t& uiBytes) override
    {
        const auto lock = m_backend.LockNow();
        if (const int i = m_state.Step(EMemoryStep::WaveOutPosition))
            return i;
        // The position is rounded down to this step: at 8000 Hz the default is 160 bytes, so 500
        // bytes played are reported as 480.
        const uint64_t uiStep = m_state.uiWaveStep ? m_state.uiWaveStep : static_cast<uint64_t>(m_iRate) / 50;
        const auto uiPlayed = static_cast<uint64_t>(m_dPlayed);
        // The sum is cut to 32 bits and wraps: a start of 4294967200 with 160 bytes played reads
        // as 64.
        uiBytes = static_cast<uint32_t>(m_state.uiWaveStart + uiPlayed / uiStep * uiStep);
        return 0;
    }

    int Reset() override
    {
        // Collected under the lock and reported after its release, so onDone can call back into
        // the wave-out. The buffers come back in queue order and do not count as played.
        std::vector<uint32_t> done;
        {
            const auto lock = m_backend.LockNow();
            for (const auto& buffer : m_queue)
                done.push_back(buffer.uiIndex);
            m_queue.clear();
            m_dPlayed = 0;
            m_uiWritten = 0;
            m_uiConsumed = 0;
        }
        for (uint32_t ui : done)
            m_onDone(ui);
        return 0;
    }

    // Under the backend's lock; the buffers played in that time are added
    // to done.
    void Advance(uint64_t uiTime, std::vector<std::function<void()>>& done)
    {
        // Two bytes per sample: 200,000 units at 8000 Hz are 320 bytes.
        const double dBytes = static_cast<double>(uiTime) * m_iRate * 2 * (1 + m_state.setup.dPpm * 1e-6) / 1e7;
        // The cap at the bytes written keeps idle time from being credited to data written later.
        m_dPlayed = std::min(m_dPlayed + dBytes, static_cast<double>(m_uiWritten));
        // A buffer is done when playing has reached its end: with two of 320 bytes and 480 played,
        // the first is reported and the second waits for 640.
        while (!m_queue.empty() && m_uiConsumed + m_queue.front().vData.size() <= m_dPlayed) {
            auto& buffer = m_queue.front();
            if (m_state.setup.bKeepPlayed)
                m_state.played.insert(m_state.played.end(), buffer.vData.begin(), buffer.vData.end());
            m_state.uiPlayedBytes += buffer.vData.size();
            m_uiConsumed += buffer.vData.size();
            // The report runs after the lock is released and points at this object's handler, so
            // the wave-out must still exist then.
            TWaveDone* pDone = &m_onDone;
            const uint32_t uiIndex = buffer.uiIndex;
            done.emplace_back([pDone, uiIndex] { (*pDone)(uiIndex); });
            m_queue.pop_front();
        }
    }

private:
    struct TBuffer
    {
        uint32_t uiIndex;
        std::vector<uint8_t> vData;
    };

    CMemoryAudioBackend& m_backend;
    CMemoryAudioDevice::TState& m_state;
    const int m_iRate;
    TWaveDone m_onDone;
    std::deque<TBuffer> m_queue;
    double m_dPlayed = 0;
    uint64_t m_uiWritten = 0;
    // Bytes of the buffers already reported, which is the offset where the front of the queue
    // begins.
    uint64_t m_uiConsumed = 0;
};

// A wave-in on the test clock: once started it records the near-end signal
// as 16-bit mono at its rate into the queued buffers and reports each full
// one done.
class CMemoryWaveIn final : public IWaveIn
{
public:
    CMemoryWaveIn(CMemoryAudioBackend& backend, CMemoryAudioDevice& device, int iRate, TWaveInDone onDone)
        : m_backend(backend)
        , m_state(device.State())
        , m_iRate(iRate)
        , m_onDone(std::move(onDone))
    {
        m_state.waveIns.push_back(this);
    }

    ~CMemoryWaveIn() override
    {
        const auto lock = m_backend.LockNow();
        auto& v = m_state.waveIns;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }

    int AddBuffer(uint32_t uiIndex, uint8_t* pData, uint32_t uiBytes) override
    {
        const auto lock = m_backend.LockNow();
        if (const int i = m_state.Step(EMemoryStep::WaveInAdd))
            return i;
        // The memory stays the caller's and is filled by later calls of Advance, so it must live
        // until the buffer is reported done or handed back by Reset.
        m_queue.push_back({ uiIndex, pData, uiBytes, 0 });
        return 0;
    }

    int Start() override
    {
        const auto lock = m_backend.LockNow();
        if (m_state.bGone)
            return -ENODEV;
        m_bRunning = true;
        return 0;
    }

    int Reset() override
    {
        std::vector<std::pair<uint32_t, uint32_t>> done;
        {
            const auto lock = m_backend.LockNow();
            // Buffers come back with the bytes filled so far, possibly 0. m_uiSample is kept, so
            // after another Start the near-end signal goes on where it was.
            m_bRunning = false;
            for (const auto& b : m_queue)
                done.emplace_back(b.uiIndex, b.uiFilled);
            m_queue.clear();
        }
        for (const auto& [uiIndex, uiBytes] : done)
            m_onDone(uiIndex, uiBytes);
        return 0;
    }

    // Under the backend's lock; the buffers filled in that time are added
    // to done.
    void Advance(uint64_t uiTime, std::vector<std::function<void()>>& done)
    {
        if (!m_bRunning)
            return;
        const double dSamples = static_cast<double>(uiTime) * m_iRate * (1 + m_state.setup.dPpm * 1e-6) / 1e7 + m_dFraction;
        auto uiSamples = static_cast<uint64_t>(dSamples);
        m_dFraction = dSamples - static_cast<double>(uiSamples);
        // With no buffer queued the remaining samples are dropped, but m_uiSample does not move:
        // the near-end signal waits for the next buffer.
        while (uiSamples > 0 && !m_queue.empty()) {
            TBuffer& b = m_queue.front();
            // A sample needs two bytes, so an odd last byte of a buffer stays unused.
            while (uiSamples > 0 && b.uiFilled + 2 <= b.uiBytes) {
                // One value is taken per sample without resampling, so the near-end signal has to
                // be given at this wave-in's rate. After its end zeros are recorded.
                const float f = m_uiSample < m_state.nearEnd.size() ? m_state.nearEnd[m_uiSample] : 0.0f;
                const auto s = static_cast<int16_t>(std::clamp(std::lround(f * 32768.0f), -32768L, 32767L));
                std::memcpy(b.pData + b.uiFilled, &s, 2);
                b.uiFilled += 2;
                ++m_uiSample;
                --uiSamples;
            }
            // Also true at once for a buffer of fewer than two bytes, which is reported with 0
            // filled.
            if (b.uiFilled + 2 > b.uiBytes) {
                const uint32_t uiIndex = b.uiIndex;
                const uint32_t uiBytes = b.uiFilled;
                TWaveInDone* pDone = &m_onDone;
                done.emplace_back([pDone, uiIndex, uiBytes] { (*pDone)(uiIndex, uiBytes); });
                m_queue.pop_front();
            }
        }
    }

private:
    struct TBuffer
    {
        uint32_t uiIndex;
        uint8_t* pData;
        uint32_t uiBytes;
        uint32_t uiFilled;
    };

    CMemoryAudioBackend& m_backend;
    CMemoryAudioDevice::TState& m_state;
    const int m_iRate;
    TWaveInDone m_onDone;
    std::deque<TBuffer> m_queue;
    bool m_bRunning = false;
    double m_dFraction = 0;
    uint64_t m_uiSample = 0;
};

// Holds plain references to the backend and the device. A device taken out by Remove is kept by
// the backend, so an endpoint opened earlier still refers to a live object.
class CMemoryEndpoint final : public IAudioEndpoint
{
public:
    CMemoryEndpoint(CMemoryAudioBackend& backend, CMemoryAudioDevice& device)
        : m_backend(backend)
        , m_device(device)
    {
    }

    int ActivateClient(std::unique_ptr<IAudioClient>& pClient) override
    {
        const auto lock = m_backend.LockNow();
        if (const int i = m_device.State().Step(EMemoryStep::ActivateClient)) {
            ReportOpenFailure(m_device.Flow(), m_device.Info().sFriendlyName, "step failed with " + std::to_string(i));
            return i;
        }
        pClient = std::make_unique<CMemoryClient>(m_backend, m_device);
        return 0;
    }

    int ActivateSessionManager() override
    {
        const auto lock = m_backend.LockNow();
        return m_device.State().Step(EMemoryStep::ActivateSessionManager);
    }

    int GetSession(const TGuid& guid, std::shared_ptr<CAudioSession>& pSession) override
    {
        const auto lock = m_backend.LockNow();
        if (const int i = m_device.State().Step(EMemoryStep::GetSession))
            return i;
        pSession = GetAudioSession(m_device.Info().sId, guid);
        auto& sessions = m_device.State().sessions;
        // Remembered once, so a disconnect tells a session one time however often it was asked
        // for.
        if (std::find(sessions.begin(), sessions.end(), pSession) == sessions.end())
            sessions.push_back(pSession);
        return 0;
    }

    int RegisterSessionListener(CAudioSession& session, IAudioSessionEvents* pListener) override
    {
        {
            const auto lock = m_backend.LockNow();
            if (const int i = m_device.State().Step(EMemoryStep::RegisterListener))
                return i;
        }
        session.Register(pListener);
        return 0;
    }

private:
    CMemoryAudioBackend& m_backend;
    CMemoryAudioDevice& m_device;
};

} // namespace

CMemoryAudioDevice::CMemoryAudioDevice(
    CMemoryAudioBackend& backend, EDataFlow eFlow, TAudioEndpointInfo info, TMemoryDeviceSetup setup)
    : m_backend(backend)
    , m_eFlow(eFlow)
    , m_info(std::move(info))
    , m_pState(std::make_unique<TState>())
{
    m_pState->setup = setup;
}

void CMemoryAudioDevice::FailStep(EMemoryStep eStep, int iCode)
{
    const auto lock = m_backend.LockNow();
    // A code stays in force until it is set back to 0, so the step fails again when repeated.
    if (iCode == 0)
        m_pState->failures.erase(eStep);
    else
        m_pState->failures[eStep] = iCode;
}

void CMemoryAudioDevice::SetFriendlyNameReadable(bool bReadable)
{
    const auto lock = m_backend.LockNow();
    m_pState->bNameReadable = bReadable;
}

int CMemoryAudioDevice::OpenClients() const
{
    const auto lock = m_backend.LockNow();
    return static_cast<int>(m_pState->clients.size());
}

int CMemoryAudioDevice::OpenWaveDevices() const
{
    const auto lock = m_backend.LockNow();
    return static_cast<int>(m_pState->waveOuts.size() + m_pState->waveIns.size());
}

std::vector<uint8_t> CMemoryAudioDevice::Played() const
{
    const auto lock = m_backend.LockNow();
    return m_pState->played;
}

uint64_t CMemoryAudioDevice::PlayedFrames() const
{
    const auto lock = m_backend.LockNow();
    const int iAlign = m_pState->setup.format.BlockAlign();
    // The byte count takes in what render clients and wave-outs played; without a frame size the
    // answer is 0.
    return iAlign ? m_pState->uiPlayedBytes / static_cast<uint64_t>(iAlign) : 0;
}

uint32_t CMemoryAudioDevice::QueuedFrames() const
{
    const auto lock = m_backend.LockNow();
    uint32_t ui = 0;
    // Data waiting in wave-outs is not part of the sum.
    for (const CMemoryClient* pClient : m_pState->clients)
        ui += pClient->QueuedFrames();
    return ui;
}

int CMemoryAudioDevice::SilentWrites() const
{
    const auto lock = m_backend.LockNow();
    return m_pState->iSilentWrites;
}

void CMemoryAudioDevice::KeepAir()
{
    const auto lock = m_backend.LockNow();
    // Audio played before this is not recovered; the track holds silence in its place.
    m_pState->bKeepAir = true;
}

std::vector<float> CMemoryAudioDevice::Air() const
{
    const auto lock = m_backend.LockNow();
    return m_pState->air.All();
}

std::vector<uint64_t> CMemoryAudioDevice::StreamStarts() const
{
    const auto lock = m_backend.LockNow();
    return m_pState->streamStarts;
}

void CMemoryAudioDevice::SetNearEnd(std::vector<float> vSamples)
{
    const auto lock = m_backend.LockNow();
    m_pState->nearEnd = std::move(vSamples);
}

void CMemoryAudioDevice::SetNearEndFrom(uint64_t uiTime)
{
    const auto lock = m_backend.LockNow();
    // A time in clock units, which NearEndFirstFrame turns into a frame; kNearEndHeld keeps the
    // signal back until another time is set.
    m_pState->uiNearEndFrom = uiTime;
}

std::vector<uint64_t> CMemoryAudioDevice::NearEndStarts() const
{
    const auto lock = m_backend.LockNow();
    return m_pState->nearEndStarts;
}

void CMemoryAudioDevice::SetEcho(CMemoryAudioDevice* pSpeaker, IEchoPath* pPath)
{
    const auto lock = m_backend.LockNow();
    // Neither is owned, so both must outlive their use by this microphone. If either is null there
    // is no echo.
    m_pState->pSpeaker = pSpeaker;
    m_pState->pPath = pPath;
    // GetPacket looks up what the speaker played earlier, so the speaker has to start keeping it
    // now.
    if (pSpeaker)
        pSpeaker->State().bKeepAir = true;
}

void CMemoryAudioDevice::ScriptNextPacketFlags(uint32_t uiFlags)
{
    const auto lock = m_backend.LockNow();
    // Replaces flags already waiting, a discontinuity from an overrun among them; a later overrun
    // adds its own.
    m_pState->uiNextFlags = uiFlags;
}

void CMemoryAudioDevice::SetMixer(std::shared_ptr<CFixtureMixer> pMixer)
{
    const auto lock = m_backend.LockNow();
    m_pState->pMixer = std::move(pMixer);
}

void CMemoryAudioDevice::Rename(const std::string& sProductName)
{
    const auto lock = m_backend.LockNow();
    // The id stays the same, so OpenEndpoint still finds the device through an info listed
    // earlier.
    m_info.sProductName = sProductName;
}

void CMemoryAudioDevice::SetWaveOutStep(uint32_t uiBytes)
{
    const auto lock = m_backend.LockNow();
    m_pState->uiWaveStep = uiBytes;
}

void CMemoryAudioDevice::SetWaveOutStart(uint32_t uiRaw)
{
    const auto lock = m_backend.LockNow();
    m_pState->uiWaveStart = uiRaw;
}

void CMemoryAudioDevice::Disconnect(int iReason)
{
    const auto lock = m_backend.LockNow();
    // Other reasons tell the sessions but leave the device usable. bGone is set first, so a call
    // made after the notice already finds the device gone.
    if (iReason == kDisconnectDeviceRemoval)
        m_pState->bGone = true;
    for (const auto& pSession : m_pState->sessions)
        pSession->NotifyDisconnected(iReason);
}

void CMemoryAudioDevice::ChangeFormat(const TAudioFormat& format)
{
    const auto lock = m_backend.LockNow();
    m_pState->setup.format = format;
    for (const auto& pSession : m_pState->sessions)
        pSession->NotifyDisconnected(kDisconnectFormatChanged);
}

CMemoryAudioBackend::CMemoryAudioBackend(uint64_t uiStartTime)
    : m_uiNow(uiStartTime)
{
}

// With a clock, time follows it in LockNow and Advance does nothing.
CMemoryAudioBackend::CMemoryAudioBackend(TClock clock, uint64_t uiStartTime)
    : m_clock(std::move(clock))
    , m_uiNow(uiStartTime)
{
}

CMemoryAudioBackend::~CMemoryAudioBackend() = default;

CMemoryAudioDevice& CMemoryAudioBackend::AddDevice(EDataFlow eFlow, const std::string& sProductName,
    const std::string& sFriendlyName, const TMemoryDeviceSetup& setup, int iNumber)
{
    const auto lock = LockNow();
    TAudioEndpointInfo info;
    info.sId = "memory:" + std::to_string(m_uiNextId++);
    info.sProductName = sProductName;
    info.sFriendlyName = sFriendlyName;
    // Held by pointer, so the reference returned stays valid as other devices are added or
    // removed.
    auto pDevice = std::make_unique<CMemoryAudioDevice>(*this, eFlow, std::move(info), setup);
    auto it = m_devices.end();
    // The new device takes number iNumber among those of its direction and pushes the later ones
    // back: with render A, capture M and render B, a render device at 1 goes before B. A negative
    // number, or one past the end, appends.
    if (iNumber >= 0) {
        int iSeen = 0;
        for (it = m_devices.begin(); it != m_devices.end(); ++it) {
            if ((*it)->Flow() == eFlow && iSeen++ == iNumber)
                break;
        }
    }
    return **m_devices.insert(it, std::move(pDevice));
}

void CMemoryAudioBackend::Advance(uint64_t uiTime)
{
    if (m_clock)
        return;
    TReports reports;
    {
        const std::lock_guard lock(m_mutex);
        AdvanceLocked(uiTime, reports);
    }
    // Done reports come without the backend's lock, as from a driver thread.
    for (const auto& report : reports)
        report();
}

// Takes the lock and, in clock mode, carries the streams over the time since it last did so. A
// call thus sees the devices as of now, though no thread moves them. The lock is returned held.
std::unique_lock<Platform::CInheritingMutex> CMemoryAudioBackend::LockNow()
{
    std::unique_lock lock(m_mutex);
    if (m_clock) {
        const uint64_t uiClock = m_clock();
        // A clock that stands still or goes back moves nothing.
        if (uiClock > m_uiFollowed) {
            // Told before the streams move and with the lock held. A long pause between calls
            // reaches the capture buffer as a single step, which may overflow it.
            if (m_onCaptureGap && uiClock - m_uiFollowed >= m_uiMinCaptureGap && CaptureRunningLocked())
                m_onCaptureGap(uiClock - m_uiFollowed);
            // No wave device opens here, so nothing is reported.
            TReports reports;
            AdvanceLocked(uiClock - m_uiFollowed, reports);
            m_uiFollowed = uiClock;
        }
    }
    return lock;
}

void CMemoryAudioBackend::ReportCaptureGaps(uint64_t uiMinGap, TGapReport onGap)
{
    const std::lock_guard lock(m_mutex);
    // An empty onGap switches the reports off.
    m_uiMinCaptureGap = uiMinGap;
    m_onCaptureGap = std::move(onGap);
}

// The caller holds the lock. Audio clients alone are looked at, not wave-ins.
bool CMemoryAudioBackend::CaptureRunningLocked() const
{
    for (const auto& pDevice : m_devices) {
        if (pDevice->Flow() != EDataFlow::Capture)
            continue;
        for (const CMemoryClient* pClient : pDevice->State().clients) {
            if (pClient->Running())
                return true;
        }
    }
    return false;
}

void CMemoryAudioBackend::AdvanceLocked(uint64_t uiTime, TReports& reports)
{
    // Speakers first, so a microphone hears what was played in that time.
    for (const EDataFlow eFlow : { EDataFlow::Render, EDataFlow::Capture }) {
        for (const auto& pDevice : m_devices) {
            if (pDevice->Flow() != eFlow)
                continue;
            for (CMemoryClient* pClient : pDevice->State().clients)
                pClient->Advance(uiTime);
            for (CMemoryWaveOut* pWaveOut : pDevice->State().waveOuts)
                pWaveOut->Advance(uiTime, reports);
            for (CMemoryWaveIn* pWaveIn : pDevice->State().waveIns)
                pWaveIn->Advance(uiTime, reports);
        }
    }
    // Moved after the streams, so during the loops above m_uiNow is still the start of the step.
    m_uiNow += uiTime;
    if (m_pTicks) {
        // A tick is 10,000 units, 1 ms. 25,000 units give two ticks and leave 5,000 for the next
        // call, so short steps add up.
        m_uiTickRemainder += uiTime;
        m_pTicks->Advance(m_uiTickRemainder / 10000);
        m_uiTickRemainder %= 10000;
    }
}

int CMemoryAudioBackend::ListEndpoints(EDataFlow eFlow, std::vector<TAudioEndpointInfo>& endpoints)
{
    const auto lock = LockNow();
    endpoints.clear();
    for (const auto& pDevice : m_devices) {
        if (pDevice->Flow() != eFlow)
            continue;
        // A device that is gone but not removed is still listed; OpenEndpoint then refuses it.
        endpoints.push_back(pDevice->Info());
        endpoints.back().bFriendlyNameReadable = pDevice->State().bNameReadable;
    }
    return 0;
}

int CMemoryAudioBackend::OpenEndpoint(
    EDataFlow eFlow, const TAudioEndpointInfo& info, std::unique_ptr<IAudioEndpoint>& pEndpoint)
{
    const auto lock = LockNow();
    for (const auto& pDevice : m_devices) {
        if (pDevice->Flow() == eFlow && pDevice->Info().sId == info.sId) {
            if (pDevice->State().bGone)
                return -ENODEV;
            pEndpoint = std::make_unique<CMemoryEndpoint>(*this, *pDevice);
            return 0;
        }
    }
    return -ENODEV;
}

int CMemoryAudioBackend::OpenWaveOut(int iDevice, int iRate, TWaveDone onDone, std::unique_ptr<IWaveOut>& pWaveOut)
{
    // Wave devices report their buffers through Advance, which does nothing in clock mode.
    if (m_clock)
        return -EOPNOTSUPP;
    const auto lock = LockNow();
    int iNumber = 0;
    for (const auto& pDevice : m_devices) {
        // The direction is tested first, so iNumber counts render devices and passes over capture
        // ones.
        if (pDevice->Flow() != EDataFlow::Render || iNumber++ != iDevice)
            continue;
        if (const int i = pDevice->State().Step(EMemoryStep::WaveOutOpen))
            return i;
        pWaveOut = std::make_unique<CMemoryWaveOut>(*this, *pDevice, iRate, std::move(onDone));
        return 0;
    }
    return -ENODEV;
}

int CMemoryAudioBackend::OpenWaveIn(int iDevice, int iRate, TWaveInDone onDone, std::unique_ptr<IWaveIn>& pWaveIn)
{
    if (m_clock)
        return -EOPNOTSUPP;
    const auto lock = LockNow();
    int iNumber = 0;
    for (const auto& pDevice : m_devices) {
        if (pDevice->Flow() != EDataFlow::Capture || iNumber++ != iDevice)
            continue;
        if (const int i = pDevice->State().Step(EMemoryStep::WaveInOpen))
            return i;
        pWaveIn = std::make_unique<CMemoryWaveIn>(*this, *pDevice, iRate, std::move(onDone));
        return 0;
    }
    return -ENODEV;
}

int CMemoryAudioBackend::OpenMixer(EDataFlow eFlow, int iDevice, std::unique_ptr<IMixer>& pMixer)
{
    // The fixture is shared out under the lock and opened after it, so the backend's lock and the
    // fixture's are not held together here.
    std::shared_ptr<CFixtureMixer> pFixture;
    {
        const auto lock = LockNow();
        int iNumber = 0;
        for (const auto& pDevice : m_devices) {
            if (pDevice->Flow() == eFlow && iNumber++ == iDevice)
                pFixture = pDevice->State().pMixer;
        }
    }
    if (!pFixture)
        return -ENODEV;
    pMixer = pFixture->Open();
    return 0;
}

void CMemoryAudioBackend::Remove(CMemoryAudioDevice& device)
{
    const auto lock = LockNow();
    for (auto it = m_devices.begin(); it != m_devices.end(); ++it) {
        if (it->get() == &device) {
            // Kept, not destroyed, because clients, endpoints and wave devices hold references
            // into it. Out of m_devices it is no longer advanced, listed or opened, and later
            // devices of its direction move down one number.
            m_removed.push_back(std::move(*it));
            m_devices.erase(it);
            return;
        }
    }
}

std::string CMemoryAudioBackend::ErrorText(int iError)
{
    // Errors are negative errno codes, so the sign is turned for strerror.
    return std::strerror(-iError);
}

uint64_t CMemoryAudioBackend::GetTime()
{
    // In clock mode taking the lock brings m_uiNow up to date first.
    const auto lock = LockNow();
    return m_uiNow;
}

} // namespace Zeq::Testing::Audio
