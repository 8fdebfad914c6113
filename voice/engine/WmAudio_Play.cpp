/*
 * Plays a call leg's frames on a render endpoint and reports how much of each frame the device
 * took. A frame passes from Play through the speaker buffer to OnSpeakerData, which converts it
 * and writes it to the render ring. Init must come first, as it sets up the stream, the resampler
 * and the ratios between call bytes and device bytes. After a format change, OnDisconnected queues
 * a request and the device thread reopens through ChangeDevice, with m_bPrepared false so that
 * frames are turned away meanwhile.
 */
#include "voice/engine/WmAudio_Play.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "voice/engine/base/VoiceTrace.h"

namespace VoiceEngine {

namespace {
constexpr uint32_t kInfinite = Zeq::Platform::kInfinite;
constexpr size_t kMaxFriendlyName = 254;
} // namespace

CWmAudio_Play::CWmAudio_Play()
{
    m_changes.Init(4);
}

CWmAudio_Play::~CWmAudio_Play()
{
    // Stopping the queue first makes DeviceThreadStep return false, so the thread's loop can end
    // before the buffers it uses in ChangeDevice are released.
    m_changes.Stop();
    m_deviceThread.Close();
    m_speakerBuffer.Release();
    m_resampler.Stop();
    Close();
}

// A wait that runs out and a request of another kind both return true and keep the loop going. The
// wait happens outside the lock, which is held just for the change itself.
bool CWmAudio_Play::DeviceThreadStep(uint32_t uiWaitMs)
{
    TRenderDeviceChange change;
    const uint32_t uiResult = m_changes.Get(change, uiWaitMs);
    if (uiResult == Zeq::Ng::eBQ_EMPTY)
        return true;
    if (uiResult != Zeq::Ng::eBQ_DONE)
        return false;
    if (change.iKind != 0)
        return true;
    if (m_pLock)
        m_pLock->Lock(kInfinite);
    // The result is not used: after a failed change the thread goes back to waiting for the next
    // request.
    ChangeDevice(change.szName);
    if (m_pLock)
        m_pLock->Unlock();
    return true;
}

// Call audio is 16-bit mono, hence 2 bytes per sample. For an 8000 Hz call on 48000 Hz stereo
// float, 8 * 48000 / 16000 gives 24 device bytes and 48000 / 16000 gives 3 device frames per call
// byte.
void CWmAudio_Play::ComputeRatios()
{
    m_dDeviceRate = m_mixFormat.iRate;
    m_dDeviceBytesPerCallByte = static_cast<double>(m_mixFormat.BlockAlign()) * m_mixFormat.iRate / (2.0 * m_iCallRate);
    m_dDeviceFramesPerCallByte = static_cast<double>(m_mixFormat.iRate) / (2.0 * m_iCallRate);
}

bool CWmAudio_Play::OpenStream(const Audio::TGuid* pSessionGuid, const std::string& sDeviceName, bool bChange)
{
    std::string sError;
    if (!OpenByName(pSessionGuid, sDeviceName, eRender, sError)) {
        if (bChange) {
            Trace::Message("CWmAudio_Play::Init (Change device) - Could not initialize device [%s]", sError.c_str());
            Close();
        } else
            Trace::Message(
                "CWmAudio_Play::Init - Could not initialize device [%s-%s]", sDeviceName.c_str(), sError.c_str());
        return false;
    }
    {
        const std::lock_guard lock(m_nameMutex);
        // Kept as a copy because it is traced after Close and read by the session's notifications.
        m_sFriendlyName = Audio::CutCharacters(GetFriendlyName(), kMaxFriendlyName);
    }
    int iLatency = 0;
    if (!OpenRenderStream(m_iBufferMs, m_mixFormat, iLatency, sError)) {
        Close();
        Trace::Message(bChange ? "CWmAudio_Play::Play_prepare (Change device) for [%s] failed, reason [%s]"
                               : "CWmAudio_Play::Play_prepare for [%s] failed, reason [%s]",
            m_sFriendlyName.c_str(), sError.c_str());
        return false;
    }
    m_iLatency = iLatency;
    // Needs the mix format that OpenRenderStream has just filled in.
    if (!m_resampler.Init(MakeStreamWaveFormat(m_mixFormat), m_iCallRate)) {
        Close();
        return false;
    }
    return true;
}

bool CWmAudio_Play::Init(Zeq::Platform::CRecursiveMutex* pLock, ISpeakerBufferMixer* pConferencer,
    const Audio::TGuid* pSessionGuid, int iCallRate, int iBufferMs, const std::string& sDeviceName)
{
    m_pLock = pLock;
    if (pSessionGuid)
        m_sessionGuid = *pSessionGuid;
    m_iCallRate = iCallRate;
    m_iBufferMs = iBufferMs;
    if (!OpenStream(pSessionGuid, sDeviceName, false))
        return false;
    if (!m_speakerBuffer.Init(pConferencer, this, &WriteCallback, iCallRate, iBufferMs, 20, 80)) {
        m_resampler.Stop();
        Close();
        return false;
    }
    m_bPrepared = true;
    m_iFramesDelivered = 0;
    ComputeRatios();
    return true;
}

bool CWmAudio_Play::ChangeDevice(const std::string& sDeviceName)
{
    m_bPrepared = false;
    StopRender();
    Close();
    m_resampler.Stop();
    m_speakerBuffer.Reset();
    // What the ring holds is in the old device's format.
    ClearRenderRing();
    // On failure m_bPrepared stays false, and OnSpeakerData reports later frames as not played.
    if (!OpenStream(&m_sessionGuid, sDeviceName, true))
        return false;
    ComputeRatios();
    // Started here because the frame count is not reset and may already be past the 2 at which
    // OnSpeakerData starts the stream.
    if (!StartRender()) {
        Close();
        Trace::Message("CWmAudio_Play::Play_start (Change device) for [%s] failed", m_sFriendlyName.c_str());
        return false;
    }
    m_bPrepared = true;
    return true;
}

void CWmAudio_Play::Stop()
{
    m_bPrepared = false;
    StopRender();
    Close();
    // The rings stay for the next call's Init.
    m_speakerBuffer.Close();
    m_resampler.Stop();
    m_iFramesDelivered = 0;
    m_dDeviceRate = 0;
}

int CWmAudio_Play::GetBufferedBytes()
{
    if (m_dDeviceBytesPerCallByte <= 0)
        return 0;
    // Rounded up: 7680 pending bytes at 24 per call byte are 320.
    return static_cast<int>(std::ceil(GetRenderPending() / m_dDeviceBytesPerCallByte));
}

void CWmAudio_Play::Play(const int16_t* pSamples, int iBytes)
{
    m_speakerBuffer.WriteFrame(pSamples, iBytes);
}

void CWmAudio_Play::WriteCallback(void* pUser, const int16_t* pSamples, int iBytes, int& iWritten, bool& bUnderrun)
{
    static_cast<CWmAudio_Play*>(pUser)->OnSpeakerData(pSamples, iBytes, &iWritten, &bUnderrun);
}

void CWmAudio_Play::OnSpeakerData(const int16_t* pSamples, int iBytes, int* piPlayed, bool* pbClockReset)
{
    *pbClockReset = false;
    if (!m_bPrepared) {
        *piPlayed = 0;
        return;
    }
    const uint8_t* pDevice = nullptr;
    int iDeviceBytes = 0;
    m_resampler.Process(m_dDeviceRate, pSamples, iBytes / 2, pDevice, iDeviceBytes);
    uint32_t uiAccepted = 0;
    if (iDeviceBytes > 0)
        WriteRenderData(pDevice, static_cast<uint32_t>(iDeviceBytes), &uiAccepted, pbClockReset);
    // Compared for equality, so the count triggers one start after Init.
    if (++m_iFramesDelivered == 2)
        StartRender();
    if (static_cast<int>(uiAccepted) == iDeviceBytes) {
        *piPlayed = iBytes;
        return;
    }
    // Negative, and rounded away from zero. If 3848 of 7680 device bytes are taken for a 320-byte
    // frame, -3832 / 24 is -159.67, floored to -160; 320 - 160 + 1 is 161, made even as 160. If
    // nothing is taken the result is 0.
    const double dMissing = (static_cast<double>(uiAccepted) - iDeviceBytes) / m_dDeviceBytesPerCallByte;
    *piPlayed = (iBytes + static_cast<int>(std::floor(dMissing)) + 1) & ~1;
    if (*piPlayed < 0)
        *piPlayed = 0;
    Trace::Message("Playout difference org=%u playedout=%u", static_cast<unsigned>(iBytes), static_cast<unsigned>(*piPlayed));
}

int32_t CWmAudio_Play::GetLastSpeakerPlayOutPosition(uint64_t uiNow)
{
    if (uiNow == 0)
        uiNow = Audio::GetAudioBackend().GetTime();
    const uint64_t uiFrames = EstimatePlayPosition(uiNow);
    if (m_dDeviceFramesPerCallByte <= 0)
        return 0;
    const auto iBytes = static_cast<int32_t>(static_cast<double>(uiFrames) / m_dDeviceFramesPerCallByte);
    // An odd byte count goes up to the next whole sample: 479 becomes 480, and 480 stays.
    return (iBytes + 1) & ~1;
}

void CWmAudio_Play::OnDisconnected(int iReason)
{
    std::string sFriendlyName;
    {
        const std::lock_guard lock(m_nameMutex);
        sFriendlyName = m_sFriendlyName;
    }
    TraceDisconnect(sFriendlyName, iReason);
    if (iReason != Audio::kDisconnectFormatChanged)
        return;
    TRenderDeviceChange change;
    const std::string sName = Audio::CutCharacters(sFriendlyName, Audio::kMaxProductNameCharacters);
    // At most 255 bytes go into the zeroed array, so the name stays terminated.
    std::memcpy(change.szName, sName.data(), std::min(sName.size(), sizeof change.szName - 1));
    // Queued before the thread is started, so a new thread finds its request waiting.
    m_changes.Put(change);
    std::string sError;
    if (!m_deviceThread.Start("WmAudioPlayDev", [this] { while (DeviceThreadStep(kInfinite)) { } }, sError))
        Trace::Message("CWmAudio_Play::OnDisconnected - Could not start device thread [%s]", sError.c_str());
}

} // namespace VoiceEngine
