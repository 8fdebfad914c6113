/*
 * Plays and records sound through ALSA behind the engine's audio interfaces. The backend lists PCM
 * names, taken from a loaded configuration file or from the system's device hints, and passes a
 * chosen name to an endpoint, which opens the PCM only when a client is activated. A client must
 * be initialised before streaming calls such as Start, Write and GetPacket work; until then they
 * return -EINVAL. Its frame counters tie the transfer calls to the reported position, while Watch
 * and Recover turn ALSA failures into a restart, a device-lost notice or an error code.
 */
#include "platform/audio/AlsaBackend.h"
#include "platform/audio/AlsaWaveOut.h"

#include <alsa/asoundlib.h>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace Zeq::Platform::Audio {

// Owns the configuration tree read from a file. A null pConfig means that none was loaded and that
// ALSA's own system configuration applies.
struct CAlsaBackend::TImpl
{
    snd_config_t* pConfig = nullptr;

    ~TImpl()
    {
        if (pConfig)
            snd_config_delete(pConfig);
    }
};

// Expects ALSA's negative error codes as they come back from its calls. The text is copied, so the
// caller owns the result.
std::string AlsaErrorText(int iError)
{
    return snd_strerror(iError);
}

namespace {

snd_pcm_stream_t StreamOf(EDataFlow eFlow)
{
    return eFlow == EDataFlow::Render ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE;
}

// Maps the engine's format to ALSA's little-endian sample types. Float is decided first, whatever
// the bit count says, and any integer width other than 16 or 24 is treated as 32.
snd_pcm_format_t AlsaFormat(const TAudioFormat& format)
{
    if (format.bFloat)
        return SND_PCM_FORMAT_FLOAT_LE;
    switch (format.iBits) {
    case 16: return SND_PCM_FORMAT_S16_LE;
    // The packed form with three bytes per sample, not the variant that pads 24 bits to four
    // bytes.
    case 24: return SND_PCM_FORMAT_S24_3LE;
    default: return SND_PCM_FORMAT_S32_LE;
    }
}

// One PCM in shared-stream form. It is opened non-blocking: the engine
// polls and never writes or reads more than is available.
class CAlsaClient final : public IAudioClient
{
public:
    CAlsaClient(snd_pcm_t* pPcm, EDataFlow eFlow)
        : m_pPcm(pPcm)
        , m_eFlow(eFlow)
    {
    }
    // The client owns the PCM handed to its constructor and closes it here, so nobody else may
    // close it.
    ~CAlsaClient() override { snd_pcm_close(m_pPcm); }

    int GetMixFormat(TAudioFormat& format) override
    {
        // A zero rate marks that no format has been chosen yet. The device is asked once, and
        // later calls, including the one in Initialize, get the same answer.
        if (m_format.iRate == 0) {
            if (const int iError = ChooseFormat(); iError < 0)
                return iError;
        }
        format = m_format;
        return 0;
    }

    // Periods are in units of 100 ns. The default is 100000, which is 10 ms; the minimum comes
    // from the hardware but is kept between 1 and that default.
    int GetDevicePeriod(int64_t& iDefault, int64_t& iMinimum) override
    {
        snd_pcm_hw_params_t* pParams;
        snd_pcm_hw_params_alloca(&pParams);
        if (const int iError = Watch(snd_pcm_hw_params_any(m_pPcm, pParams)); iError < 0)
            return iError;
        unsigned int uiMinUs = 0;
        int iDir = 0;
        if (snd_pcm_hw_params_get_period_time_min(pParams, &uiMinUs, &iDir) < 0)
            uiMinUs = 0;
        iDefault = 100000;
        // Microseconds times ten give 100 ns units: 5333 us becomes 53330, while 20000 us would be
        // 200000 and is cut to 100000. An unknown minimum of 0 becomes 1.
        iMinimum = std::min<int64_t>(std::max<int64_t>(uiMinUs * 10LL, 1), iDefault);
        return 0;
    }

    int Initialize(int64_t iBufferDuration, int64_t iPeriodicity,
        const std::shared_ptr<CAudioSession>& pSession) override
    {
        TAudioFormat format;
        if (const int iError = GetMixFormat(format); iError < 0)
            return iError;
        snd_pcm_hw_params_t* pHw;
        snd_pcm_hw_params_alloca(&pHw);
        // Durations in 100 ns units become frames: 100000 at 48000 Hz is 100000 * 48000 / 10000000
        // = 480 frames.
        snd_pcm_uframes_t uiPeriod = static_cast<snd_pcm_uframes_t>(iPeriodicity * format.iRate / 10000000);
        snd_pcm_uframes_t uiBuffer = static_cast<snd_pcm_uframes_t>(iBufferDuration * format.iRate / 10000000);
        unsigned int uiRate = static_cast<unsigned int>(format.iRate);
        int iError;
        // The chain stops at the first failure and keeps its code in iError. The sizes are
        // requested only after format, channels and rate have narrowed the choice, and the last
        // call applies the whole set to the device.
        if ((iError = snd_pcm_hw_params_any(m_pPcm, pHw)) < 0
            || (iError = snd_pcm_hw_params_set_access(m_pPcm, pHw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0
            || (iError = snd_pcm_hw_params_set_format(m_pPcm, pHw, AlsaFormat(format))) < 0
            || (iError = snd_pcm_hw_params_set_channels(m_pPcm, pHw, static_cast<unsigned int>(format.iChannels))) < 0
            || (iError = snd_pcm_hw_params_set_rate_near(m_pPcm, pHw, &uiRate, nullptr)) < 0
            || (iError = snd_pcm_hw_params_set_period_size_near(m_pPcm, pHw, &uiPeriod, nullptr)) < 0
            || (iError = snd_pcm_hw_params_set_buffer_size_near(m_pPcm, pHw, &uiBuffer)) < 0
            || (iError = snd_pcm_hw_params(m_pPcm, pHw)) < 0)
            return Watch(iError);
        // The device may have settled on sizes near the requested ones, so the granted values are
        // read back; the buffer arithmetic below depends on them.
        snd_pcm_hw_params_get_period_size(pHw, &uiPeriod, nullptr);
        snd_pcm_hw_params_get_buffer_size(pHw, &uiBuffer);

        snd_pcm_sw_params_t* pSw;
        snd_pcm_sw_params_alloca(&pSw);
        // ALSA's frame counters wrap at the boundary, which is far larger than the buffer. Queued
        // frames can never reach a start threshold that high.
        snd_pcm_uframes_t uiBoundary = 0;
        // The stream runs from Start only, never on its own when data comes.
        if ((iError = snd_pcm_sw_params_current(m_pPcm, pSw)) < 0
            || (iError = snd_pcm_sw_params_get_boundary(pSw, &uiBoundary)) < 0
            || (iError = snd_pcm_sw_params_set_start_threshold(m_pPcm, pSw, uiBoundary)) < 0
            || (iError = snd_pcm_sw_params_set_avail_min(m_pPcm, pSw, uiPeriod)) < 0
            || (iError = snd_pcm_sw_params(m_pPcm, pSw)) < 0)
            return Watch(iError);
        m_uiPeriod = static_cast<uint32_t>(uiPeriod);
        m_uiBuffer = static_cast<uint32_t>(uiBuffer);
        m_pSession = pSession;
        // Room for a whole device buffer. Write refuses more frames than that and GetPacket reads
        // at most one period, so neither runs past the end.
        m_vScratch.assign(static_cast<size_t>(m_uiBuffer) * format.BlockAlign(), 0);
        // Set last, so after a failed first attempt the streaming calls still return -EINVAL.
        m_bInitialized = true;
        return 0;
    }

    int GetStreamLatency(int64_t& iLatency) override
    {
        if (!m_bInitialized)
            return -EINVAL;
        // One period in 100 ns units: 480 frames at 48000 Hz give 100000, or 10 ms.
        iLatency = static_cast<int64_t>(m_uiPeriod) * 10000000 / m_format.iRate;
        return 0;
    }

    // Creates nothing; it only says whether the service suits this client's direction, as the
    // client itself carries out the render and capture calls.
    int GetService(EService eService) override
    {
        if (!m_bInitialized)
            return -EINVAL;
        if (eService == EService::RenderClient && m_eFlow != EDataFlow::Render)
            return -EINVAL;
        if (eService == EService::CaptureClient && m_eFlow != EDataFlow::Capture)
            return -EINVAL;
        return 0;
    }

    int GetClockFrequency(uint64_t& uiFrequency) override
    {
        if (!m_bInitialized)
            return -EINVAL;
        // Counts bytes per second, the same unit GetPosition uses, so position divided by
        // frequency gives seconds. With 8-byte frames at 48000 Hz it is 384000.
        uiFrequency = static_cast<uint64_t>(m_format.iRate) * m_format.BlockAlign();
        return 0;
    }

    int GetBufferSize(uint32_t& uiFrames) override
    {
        if (!m_bInitialized)
            return -EINVAL;
        uiFrames = m_uiBuffer;
        return 0;
    }

    int Start() override
    {
        if (!m_bInitialized)
            return -EINVAL;
        // After Stop has dropped the stream the PCM is no longer prepared, and ALSA would refuse
        // to start it.
        if (snd_pcm_state(m_pPcm) != SND_PCM_STATE_PREPARED) {
            if (const int iError = Watch(snd_pcm_prepare(m_pPcm)); iError < 0)
                return iError;
        }
        // A playback stream with nothing queued would run dry at once; it
        // starts with its first data instead.
        m_bStarted = true;
        // Equal counters mean that nothing was written since a Reset or since the stream last ran
        // dry. Write then starts the PCM, because m_bStarted is already set.
        if (m_eFlow == EDataFlow::Render && m_uiWritten == m_uiPlayedBase)
            return 0;
        return Watch(snd_pcm_start(m_pPcm));
    }

    int Stop() override
    {
        if (!m_bInitialized)
            return -EINVAL;
        m_bStarted = false;
        return Watch(snd_pcm_drop(m_pPcm));
    }

    int Reset() override
    {
        if (!m_bInitialized)
            return -EINVAL;
        m_bStarted = false;
        // The result is left unused, since the prepare below decides whether the stream is usable
        // again.
        snd_pcm_drop(m_pPcm);
        m_uiWritten = m_uiPlayedBase = m_uiRead = 0;
        return Watch(snd_pcm_prepare(m_pPcm));
    }

    int GetCurrentPadding(uint32_t& uiFrames) override
    {
        uiFrames = 0;
        snd_pcm_sframes_t iAvail = 0;
        if (const int iError = Avail(iAvail); iError < 0)
            return iError;
        // Queued frames are the buffer size less the free space: 1920 with 1440 free leaves 480.
        // The free count is capped at the buffer size, so the unsigned subtraction cannot wrap
        // below zero.
        uiFrames = m_uiBuffer - static_cast<uint32_t>(std::min<snd_pcm_sframes_t>(iAvail, m_uiBuffer));
        return 0;
    }

    int Write(const uint8_t* pData, uint32_t uiFrames, bool bSilent) override
    {
        if (!m_bInitialized || m_eFlow != EDataFlow::Render)
            return -EINVAL;
        const size_t nBytes = static_cast<size_t>(uiFrames) * m_format.BlockAlign();
        if (uiFrames > m_uiBuffer)
            return -EINVAL;
        // Silence is produced here and pData is not read, so it may be null in this case.
        if (bSilent)
            std::memset(m_vScratch.data(), 0, nBytes);
        else {
            // The caller's data is read-only, so the session gain is applied to a copy in the
            // scratch buffer.
            std::memcpy(m_vScratch.data(), pData, nBytes);
            ApplyGain(m_format, m_vScratch.data(), uiFrames, m_pSession ? m_pSession->GetGain() : 1.0f);
        }
        uint32_t uiDone = 0;
        // A non-blocking write may take only part of the data, so the loop goes on from uiDone. A
        // full device ends it, and a stream that ran dry is prepared again before the remaining
        // frames are tried.
        while (uiDone < uiFrames) {
            const snd_pcm_sframes_t iWritten = snd_pcm_writei(
                m_pPcm, m_vScratch.data() + static_cast<size_t>(uiDone) * m_format.BlockAlign(), uiFrames - uiDone);
            if (iWritten == -EAGAIN)
                break;
            if (iWritten < 0) {
                if (const int iError = Recover(static_cast<int>(iWritten)); iError < 0)
                    return iError;
                continue;
            }
            uiDone += static_cast<uint32_t>(iWritten);
        }
        m_uiWritten += uiDone;
        // Starts playback with the first data after Start, and again after Recover has prepared a
        // stream that ran dry. Before Start the data is only queued.
        if (m_bStarted && snd_pcm_state(m_pPcm) == SND_PCM_STATE_PREPARED && uiDone > 0)
            return Watch(snd_pcm_start(m_pPcm));
        return 0;
    }

    int GetNextPacketSize(uint32_t& uiFrames) override
    {
        uiFrames = 0;
        if (!m_bInitialized || m_eFlow != EDataFlow::Capture)
            return -EINVAL;
        if (!m_bStarted)
            return 0;
        snd_pcm_sframes_t iAvail = 0;
        if (const int iError = Avail(iAvail); iError < 0)
            return iError;
        // Offers whole periods only. With a period of 480, 479 waiting frames give 0, and 1000
        // give 480 while the other 520 wait for the next call.
        uiFrames = iAvail >= static_cast<snd_pcm_sframes_t>(m_uiPeriod) ? m_uiPeriod : 0;
        return 0;
    }

    int GetPacket(TCapturePacket& packet) override
    {
        uint32_t uiFrames = 0;
        if (const int iError = GetNextPacketSize(uiFrames); iError < 0)
            return iError;
        if (uiFrames == 0)
            return -EAGAIN;
        // The waiting count and the time are taken before the read, which lowers the count. With
        // 960 frames waiting at 48000 Hz, the packet time lies 200000 units, or 20 ms, before
        // uiNow.
        snd_pcm_sframes_t iAvail = 0;
        Avail(iAvail);
        const uint64_t uiNow = GetMonotonicTime100ns();
        const snd_pcm_sframes_t iRead = snd_pcm_readi(m_pPcm, m_vScratch.data(), uiFrames);
        // A recovered overrun is reported as -EAGAIN, the same as having no packet yet, so the
        // caller simply polls again. Otherwise the read error itself is returned.
        if (iRead < 0)
            return Recover(static_cast<int>(iRead)) < 0 ? static_cast<int>(iRead) : -EAGAIN;
        ApplyGain(m_format, m_vScratch.data(), static_cast<uint32_t>(iRead), m_pSession ? m_pSession->GetGain() : 1.0f);
        // Points into the scratch buffer, so the data is valid only until the next GetPacket
        // overwrites it.
        packet.pData = m_vScratch.data();
        packet.uiFrames = static_cast<uint32_t>(iRead);
        packet.uiFlags = 0;
        // The position of the packet's first frame, taken before the counter moves past the
        // packet.
        packet.uiDevicePosition = m_uiRead;
        // The packet's first frame was captured when the frames now waiting
        // began to arrive.
        packet.uiTime = uiNow - static_cast<uint64_t>(iAvail) * 10000000 / m_format.iRate;
        m_uiRead += static_cast<uint64_t>(iRead);
        return 0;
    }

    // The frame count is ignored because GetPacket has already taken the frames out of the device.
    int ReleasePacket(uint32_t) override { return m_bInitialized ? 0 : -EINVAL; }

    int GetPosition(uint64_t& uiPosition, uint64_t& uiTime) override
    {
        if (!m_bInitialized)
            return -EINVAL;
        uint64_t uiFrames;
        if (m_eFlow == EDataFlow::Render) {
            snd_pcm_sframes_t iDelay = 0;
            const snd_pcm_state_t state = snd_pcm_state(m_pPcm);
            // While running, the delay is the number of frames written but not yet heard: 5000
            // written with a delay of 480 puts the position at 4520. In the prepared state nothing
            // since m_uiPlayedBase has played, so the position rests there.
            if (state == SND_PCM_STATE_RUNNING) {
                if (const int iError = Watch(snd_pcm_delay(m_pPcm, &iDelay)); iError < 0)
                    return iError;
            } else if (state == SND_PCM_STATE_PREPARED)
                iDelay = static_cast<snd_pcm_sframes_t>(m_uiWritten - m_uiPlayedBase);
            // A negative delay counts as none, and a delay above the written total gives position
            // 0 instead of wrapping.
            const uint64_t uiDelay = iDelay > 0 ? static_cast<uint64_t>(iDelay) : 0;
            uiFrames = m_uiWritten > uiDelay ? m_uiWritten - uiDelay : 0;
        } else {
            snd_pcm_sframes_t iAvail = 0;
            // Captured frames count as soon as the device holds them, read or not. A failed query
            // leaves iAvail at 0, so the position then covers the frames already read.
            Avail(iAvail);
            uiFrames = m_uiRead + static_cast<uint64_t>(iAvail);
        }
        uiPosition = uiFrames * static_cast<uint64_t>(m_format.BlockAlign());
        uiTime = GetMonotonicTime100ns();
        return 0;
    }

private:
    // Takes the first listed format the device accepts, with stereo and 48000 Hz where possible.
    // Without stereo it falls back to the device's smallest channel count, and the rate becomes
    // the nearest one offered.
    int ChooseFormat()
    {
        snd_pcm_hw_params_t* pParams;
        snd_pcm_hw_params_alloca(&pParams);
        if (const int iError = Watch(snd_pcm_hw_params_any(m_pPcm, pParams)); iError < 0)
            return iError;
        // What a sound server mixes in first; the device takes the others
        // where it must.
        static const TAudioFormat kFormats[] = {
            MakeFloatFormat(2, 48000), MakeIntegerFormat(2, 48000, 32),
            MakeIntegerFormat(2, 48000, 24), MakeIntegerFormat(2, 48000, 16),
        };
        for (TAudioFormat format : kFormats) {
            if (snd_pcm_hw_params_test_format(m_pPcm, pParams, AlsaFormat(format)) < 0)
                continue;
            unsigned int uiChannels = 2;
            if (snd_pcm_hw_params_test_channels(m_pPcm, pParams, uiChannels) < 0
                && snd_pcm_hw_params_get_channels_min(pParams, &uiChannels) < 0)
                return -EINVAL;
            unsigned int uiRate = 48000;
            // Stack memory from alloca lasts until the function returns, which matters inside a
            // loop. Here it is taken at most once, since every path below returns.
            snd_pcm_hw_params_t* pCopy;
            snd_pcm_hw_params_alloca(&pCopy);
            snd_pcm_hw_params_copy(pCopy, pParams);
            snd_pcm_hw_params_set_format(m_pPcm, pCopy, AlsaFormat(format));
            snd_pcm_hw_params_set_channels(m_pPcm, pCopy, uiChannels);
            if (snd_pcm_hw_params_set_rate_near(m_pPcm, pCopy, &uiRate, nullptr) < 0)
                return -EINVAL;
            format.iChannels = static_cast<int>(uiChannels);
            format.iRate = static_cast<int>(uiRate);
            m_format = format;
            return 0;
        }
        return -EINVAL;
    }

    // Gets the number of frames that can be read or written now, recovering once if the stream
    // broke. On failure iAvail is 0 if the client is initialised, so callers may ignore the result
    // and still use the count.
    int Avail(snd_pcm_sframes_t& iAvail)
    {
        if (!m_bInitialized)
            return -EINVAL;
        iAvail = snd_pcm_avail_update(m_pPcm);
        if (iAvail >= 0)
            return 0;
        const int iError = Recover(static_cast<int>(iAvail));
        iAvail = iError < 0 ? 0 : snd_pcm_avail_update(m_pPcm);
        if (iAvail < 0)
            iAvail = 0;
        return iError;
    }

    // An overrun or a stream that ran dry starts again; anything else is
    // reported.
    int Recover(int iError)
    {
        if (iError != -EPIPE && iError != -ESTRPIPE)
            return Watch(iError);
        // The counter moves before the prepare so that a later position does not treat frames lost
        // to the dry run as still waiting.
        if (m_eFlow == EDataFlow::Render)
            m_uiPlayedBase = m_uiWritten;
        if (const int iPrepare = Watch(snd_pcm_prepare(m_pPcm)); iPrepare < 0)
            return iPrepare;
        // Capture has to be restarted here, as no write will do it. Playback stays prepared until
        // Write brings new data, because an empty stream would run dry again.
        if (m_eFlow == EDataFlow::Capture && m_bStarted)
            return Watch(snd_pcm_start(m_pPcm));
        return 0;
    }

    // A vanished device disconnects the session, once.
    int Watch(int iError)
    {
        if (iError == -ENODEV && !m_bGone) {
            m_bGone = true;
            if (m_pSession)
                m_pSession->NotifyDisconnected(kDisconnectDeviceRemoval);
        }
        return iError < 0 ? iError : 0;
    }

    snd_pcm_t* m_pPcm;
    const EDataFlow m_eFlow;
    TAudioFormat m_format;
    std::shared_ptr<CAudioSession> m_pSession;
    std::vector<uint8_t> m_vScratch;
    uint32_t m_uiPeriod = 0;
    uint32_t m_uiBuffer = 0;
    uint64_t m_uiWritten = 0;
    // Frames written when the stream last ran dry: they were all played.
    uint64_t m_uiPlayedBase = 0;
    uint64_t m_uiRead = 0;
    bool m_bInitialized = false;
    bool m_bStarted = false;
    bool m_bGone = false;
};

class CAlsaEndpoint final : public IAudioEndpoint
{
public:
    // The configuration tree is borrowed from the backend. The endpoint must not be used to open
    // clients once the backend is gone or has loaded another file.
    CAlsaEndpoint(snd_config_t* pConfig, EDataFlow eFlow, std::string sId)
        : m_pConfig(pConfig)
        , m_eFlow(eFlow)
        , m_sId(std::move(sId))
    {
    }

    int ActivateClient(std::unique_ptr<IAudioClient>& pClient) override
    {
        snd_pcm_t* pPcm = nullptr;
        // With a loaded file the name is looked up in that tree alone; otherwise ALSA's global
        // configuration resolves it.
        const int iError = m_pConfig
            ? snd_pcm_open_lconf(&pPcm, m_sId.c_str(), StreamOf(m_eFlow), SND_PCM_NONBLOCK, m_pConfig)
            : snd_pcm_open(&pPcm, m_sId.c_str(), StreamOf(m_eFlow), SND_PCM_NONBLOCK);
        if (iError < 0) {
            ReportOpenFailure(m_eFlow, m_sId, AlsaErrorText(iError));
            return iError;
        }
        // Ownership of the open PCM passes to the client, whose destructor closes it.
        pClient = std::make_unique<CAlsaClient>(pPcm, m_eFlow);
        return 0;
    }

    int ActivateSessionManager() override { return 0; }

    int GetSession(const TGuid& guid, std::shared_ptr<CAudioSession>& pSession) override
    {
        // The session is found by device name and GUID together, so the same GUID on another
        // device asks for a different session.
        pSession = GetAudioSession(m_sId, guid);
        return 0;
    }

    int RegisterSessionListener(CAudioSession& session, IAudioSessionEvents* pListener) override
    {
        session.Register(pListener);
        return 0;
    }

private:
    snd_config_t* m_pConfig;
    const EDataFlow m_eFlow;
    const std::string m_sId;
};

// ALSA descriptions often span two lines, such as a card name followed by a device name. Each
// break becomes one space, so a list can show the text in a single row.
std::string OneLine(std::string sText)
{
    for (char& c : sText) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return sText;
}

TAudioEndpointInfo MakeInfo(std::string sId, const std::string& sDescription)
{
    TAudioEndpointInfo info;
    info.sId = std::move(sId);
    // Reads the id from info because sId has been moved from above. A device without a description
    // is shown under its id.
    info.sFriendlyName = OneLine(sDescription.empty() ? info.sId : sDescription);
    info.sProductName = CutCharacters(info.sFriendlyName, kMaxProductNameCharacters);
    return info;
}

// ALSA leaves the direction out for a device that works both ways, so a null string matches
// playback and capture alike.
bool HasDirection(const char* pszIoid, EDataFlow eFlow)
{
    if (!pszIoid)
        return true;
    return std::strcmp(pszIoid, eFlow == EDataFlow::Render ? "Output" : "Input") == 0;
}

} // namespace

namespace {

// The library writes its own errors to standard error, a dozen lines at
// each start without a sound card; a failed open is reported once instead.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

} // namespace

CAlsaBackend::CAlsaBackend()
    : m_pImpl(std::make_unique<TImpl>())
{
    // The error handler belongs to the whole process, so it is installed once however many
    // backends are created.
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(Quiet); });
}

CAlsaBackend::~CAlsaBackend() = default;

// Builds the new tree on the side and swaps it in only after it has loaded fully. On failure the
// earlier configuration stays in use and sError holds the reason.
bool CAlsaBackend::LoadConfiguration(const std::string& sConfigFile, std::string& sError)
{
    snd_config_t* pTop = nullptr;
    snd_input_t* pInput = nullptr;
    int iError = snd_config_top(&pTop);
    if (iError >= 0)
        iError = snd_input_stdio_open(&pInput, sConfigFile.c_str(), "r");
    if (iError >= 0) {
        iError = snd_config_load(pTop, pInput);
        snd_input_close(pInput);
    }
    if (iError < 0) {
        // pTop is still null if creating the tree was the step that failed.
        if (pTop)
            snd_config_delete(pTop);
        sError = AlsaErrorText(iError);
        return false;
    }
    if (m_pImpl->pConfig)
        snd_config_delete(m_pImpl->pConfig);
    m_pImpl->pConfig = pTop;
    return true;
}

int CAlsaBackend::ListEndpoints(EDataFlow eFlow, std::vector<TAudioEndpointInfo>& endpoints)
{
    endpoints.clear();
    if (m_pImpl->pConfig) {
        snd_config_t* pPcms = nullptr;
        // A file without a pcm section is no error: it yields an empty list.
        if (snd_config_search(m_pImpl->pConfig, "pcm", &pPcms) < 0)
            return 0;
        snd_config_iterator_t i, next;
        snd_config_for_each(i, next, pPcms)
        {
            snd_config_t* pPcm = snd_config_iterator_entry(i);
            const char* pszId = nullptr;
            if (snd_config_get_id(pPcm, &pszId) < 0)
                continue;
            const char* pszDescription = nullptr;
            const char* pszIoid = nullptr;
            snd_config_t* pNode = nullptr;
            if (snd_config_search(pPcm, "hint.description", &pNode) >= 0)
                snd_config_get_string(pNode, &pszDescription);
            if (snd_config_search(pPcm, "hint.ioid", &pNode) >= 0)
                snd_config_get_string(pNode, &pszIoid);
            if (HasDirection(pszIoid, eFlow))
                endpoints.push_back(MakeInfo(pszId, pszDescription ? pszDescription : ""));
        }
        return 0;
    }
    // Goes first, so index 0 is the default device in both directions. The loop below skips that
    // name to avoid listing it twice.
    endpoints.push_back(MakeInfo("default", "Default"));
    void** ppHints = nullptr;
    if (const int iError = snd_device_name_hint(-1, "pcm", &ppHints); iError < 0)
        return iError;
    for (void** pp = ppHints; *pp; ++pp) {
        char* pszName = snd_device_name_get_hint(*pp, "NAME");
        char* pszDescription = snd_device_name_get_hint(*pp, "DESC");
        char* pszIoid = snd_device_name_get_hint(*pp, "IOID");
        if (pszName && std::strcmp(pszName, "null") != 0 && std::strcmp(pszName, "default") != 0
            && HasDirection(pszIoid, eFlow))
            endpoints.push_back(MakeInfo(pszName, pszDescription ? pszDescription : ""));
        // ALSA allocates these strings for the caller, and they are released for skipped devices
        // too. Releasing a null pointer is harmless.
        free(pszName);
        free(pszDescription);
        free(pszIoid);
    }
    snd_device_name_free_hint(ppHints);
    return 0;
}

// Does not touch the device, so a wrong or busy name shows up only in ActivateClient.
int CAlsaBackend::OpenEndpoint(EDataFlow eFlow, const TAudioEndpointInfo& info, std::unique_ptr<IAudioEndpoint>& pEndpoint)
{
    pEndpoint = std::make_unique<CAlsaEndpoint>(m_pImpl->pConfig, eFlow, info.sId);
    return 0;
}

// The index refers to a list built afresh at this call, in the order ListEndpoints gives. It may
// name another device if one was plugged in or removed since the caller last listed them.
int CAlsaBackend::OpenWaveOut(int iDevice, int iRate, TWaveDone onDone, std::unique_ptr<IWaveOut>& pWaveOut)
{
    std::vector<TAudioEndpointInfo> devices;
    if (const int iError = ListEndpoints(EDataFlow::Render, devices); iError < 0)
        return iError;
    if (iDevice < 0 || iDevice >= static_cast<int>(devices.size()))
        return -ENODEV;
    return OpenAlsaWaveOut(m_pImpl->pConfig, devices[static_cast<size_t>(iDevice)].sId, iRate, std::move(onDone), pWaveOut);
}

int CAlsaBackend::OpenWaveIn(int iDevice, int iRate, TWaveInDone onDone, std::unique_ptr<IWaveIn>& pWaveIn)
{
    std::vector<TAudioEndpointInfo> devices;
    if (const int iError = ListEndpoints(EDataFlow::Capture, devices); iError < 0)
        return iError;
    // The sign is checked first, since a negative index cast to size_t would become a huge one.
    if (iDevice < 0 || iDevice >= static_cast<int>(devices.size()))
        return -ENODEV;
    return OpenAlsaWaveIn(m_pImpl->pConfig, devices[static_cast<size_t>(iDevice)].sId, iRate, std::move(onDone), pWaveIn);
}

int CAlsaBackend::OpenMixer(EDataFlow eFlow, int iDevice, std::unique_ptr<IMixer>& pMixer)
{
    std::vector<TAudioEndpointInfo> devices;
    if (const int iError = ListEndpoints(eFlow, devices); iError < 0)
        return iError;
    // With a loaded configuration no mixer is opened, whichever index is given.
    if (iDevice < 0 || iDevice >= static_cast<int>(devices.size()) || m_pImpl->pConfig)
        return -ENODEV;
    return OpenAlsaMixer(MixerCardOfPcm(devices[static_cast<size_t>(iDevice)].sId), pMixer);
}

// The same clock stamps captured packets and positions, so those times can be subtracted from this
// one.
uint64_t CAlsaBackend::GetTime()
{
    return GetMonotonicTime100ns();
}

} // namespace Zeq::Platform::Audio
