/*
 * Captures a call's microphone from a shared audio stream and delivers it as 16-bit mono call
 * frames. Init opens the device, the resampler and the inserted-sound mixer; Start then begins
 * capture and a thread that repeats CapturePass. Each pass takes at most one frame through
 * resampling, DC removal, muting and sound insertion to the callback, which runs under the lock
 * shared with the owner. A format change is only queued by the notification; DeviceThreadStep then
 * runs Stop, Init and, if capture was running, Start under that same lock, using the parameters
 * Init stored.
 */
#include "voice/engine/WmAudio_Record.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/RealtimeKit.h"
#include "voice/engine/base/VoiceTrace.h"

namespace VoiceEngine {

namespace {
constexpr uint32_t kWmAudio_RecordInfinite = Zeq::Platform::kInfinite;
constexpr size_t kWmAudio_RecordMaxFriendlyName = 254;
// Serves both as the pause between passes and as the longest single wait for the lock, so it
// bounds how late the capture thread notices a stop.
constexpr auto kPoll = std::chrono::milliseconds(5);
} // namespace

CWmAudio_Record::CWmAudio_Record()
{
    m_changes.Init(4);
}

CWmAudio_Record::~CWmAudio_Record()
{
    // The queue stops first so that DeviceThreadStep returns false and its thread can end. That
    // thread goes before the capture thread because a step in progress could start capture again,
    // and the device closes last, when no pass can still read from it.
    m_changes.Stop();
    m_deviceThread.Close();
    StopMicThread();
    Close();
}

bool CWmAudio_Record::Init(Zeq::Platform::CRecursiveMutex* pLock, const Audio::TGuid* pSessionGuid, int iFrameBytes,
    int iCallRate, const std::string& sDeviceName, bool bVolumeControl, void* pUser, PFN_MIC_FRAME pfnFrame,
    PFN_SOUND_EVENT pfnSound)
{
    // These members are kept so that DeviceThreadStep can repeat Init with the same arguments
    // after a format change.
    m_pLock = pLock;
    if (pSessionGuid)
        m_sessionGuid = *pSessionGuid;
    m_iFrameBytes = iFrameBytes;
    m_iCallRate = iCallRate;
    m_sDeviceName = sDeviceName;
    m_bVolumeControl = bVolumeControl;
    m_pUser = pUser;
    m_pfnFrame = pfnFrame;
    m_pfnSound = pfnSound;
    m_bMicrophoneMuted = false;
    if (!m_soundInsertion.Init(iCallRate, pUser, pfnSound))
        return false;
    std::string sError;
    if (!OpenByName(pSessionGuid, sDeviceName, eCapture, sError)) {
        Trace::Message("Could not init audio device [%s]", sError.c_str());
        m_soundInsertion.Release();
        return false;
    }
    std::string sName;
    {
        // OnDisconnected reads the name from a notification, so it is written under the mutex; the
        // local copy serves the traces below without holding it.
        const std::lock_guard lock(m_nameMutex);
        m_sFriendlyName = Audio::CutCharacters(GetFriendlyName(), kWmAudio_RecordMaxFriendlyName);
        sName = m_sFriendlyName;
    }
    bool bPrepared = false;
    if (!OpenCaptureStream(20, 3000, m_mixFormat, sError))
        Trace::Message("Could not prepare audio capture device [%s-%s]", sName.c_str(), sError.c_str());
    else if (m_mixFormat.iRate == 11025)
        Trace::Message("Samplerate of 11025 khz can not be supported [%s]", sName.c_str());
    else if (!m_resampler.Init(MakeStreamWaveFormat(m_mixFormat), iCallRate))
        Trace::Message("Could not prepare resampler unsupported format is configure for capture device [%s]",
            sName.c_str());
    else
        bPrepared = true;
    // The three failures above share this cleanup, since by now both the device and the
    // inserted-sound mixer are set up.
    if (!bPrepared) {
        Close();
        m_soundInsertion.Release();
        return false;
    }
    // Room for the larger of the requested frame and 20 ms at the call rate: with 320 bytes and
    // 8000 Hz both give 160 samples. CapturePass cuts longer output to this size.
    m_vFrame.assign(static_cast<size_t>(std::max(iFrameBytes / 2, iCallRate / 50)), 0);
    m_bPrepared = true;
    return true;
}

bool CWmAudio_Record::Start()
{
    if (m_bVolumeControl)
        SetSessionMute(false);
    if (StartMicThread())
        return true;
    Close();
    m_soundInsertion.Release();
    return false;
}

bool CWmAudio_Record::StartMicThread()
{
    StopMicThread();
    if (!StartCapture()) {
        Trace::Message("CWmAudio_Record::StartMicThread - Could not start capture device");
        return false;
    }
    // Clears a stop signal that no pass consumed, as happens when passes are driven by hand;
    // otherwise the first new pass would end at once.
    m_stop.Reset();
    if (!m_bDrivenByHand) {
        std::string sError;
        if (!m_captureThread.Start("WmAudioCapture", [this] {
                std::string sGot;
                // A refused or different priority is only traced; capture goes on with what the
                // thread got.
                if (Zeq::Platform::CThread::RaiseCurrentThreadToRealTime(Zeq::Platform::kAudioThreadPriority, sGot) != 0
                    || sGot != Zeq::Platform::RealTimeAsAsked(Zeq::Platform::kAudioThreadPriority))
                    Trace::Message("CWmAudio_Record::StartMicThread - Capture thread at %s", sGot.c_str());
                while (CapturePass())
                    std::this_thread::sleep_for(kPoll);
            }, sError)) {
            Trace::Message("CWmAudio_Record::StartMicThread - Could not start thread");
            StopCapture();
            return false;
        }
    }
    // Set in hand-driven mode too, because StopMicThread does nothing without it and would leave
    // the stream capturing.
    m_bThread = true;
    m_bRunning = true;
    return true;
}

void CWmAudio_Record::StopMicThread()
{
    if (!m_bThread)
        return;
    // Signalled before the join, since the capture thread leaves its loop, or its wait for the
    // lock, only on this event.
    m_stop.Set();
    StopCapture();
    m_bRunning = false;
    m_captureThread.Join();
    m_bThread = false;
}

void CWmAudio_Record::Stop()
{
    if (!m_bPrepared)
        return;
    m_bPrepared = false;
    StopMicThread();
    Close();
    m_soundInsertion.Release();
    m_resampler.Stop();
}

bool CWmAudio_Record::CapturePass()
{
    // The event resets itself when a wait succeeds, so this signal is seen once and the pass must
    // return false to end the loop.
    if (m_stop.Wait(0))
        return false;
    const uint8_t* pData = nullptr;
    int iBytes = 0;
    uint64_t uiTime = 0;
    if (!ReadCaptureFrame(&pData, &iBytes, &uiTime))
        return true;
    const int16_t* pSamples = nullptr;
    int iCount = 0;
    m_resampler.Process(pData, iBytes, pSamples, iCount);
    iCount = std::min(iCount, static_cast<int>(m_vFrame.size()));
    if (iCount <= 0)
        return true;
    std::memcpy(m_vFrame.data(), pSamples, static_cast<size_t>(iCount) * 2);
    // Runs ahead of the mute, so the filter keeps following the input while the microphone is
    // muted.
    m_dcFilter.Process(m_vFrame.data(), iCount);
    const int iFrameBytes = 2 * iCount;
    bool bModified = false;
    if (m_bMicrophoneMuted) {
        std::memset(m_vFrame.data(), 0, static_cast<size_t>(iFrameBytes));
        bModified = true;
    }
    // Mixed in after the mute has zeroed the frame, so an inserted sound is still delivered from a
    // muted microphone.
    if (m_soundInsertion.SoundInsertion(m_vFrame.data(), iFrameBytes))
        bModified = true;
    if (m_pLock) {
        for (;;) {
            if (m_stop.Wait(0))
                return false;
            // A wait, not a try: the holder runs at this thread's priority.
            const auto eResult = m_pLock->Lock(static_cast<uint32_t>(kPoll.count()));
            if (eResult == Zeq::Platform::ELockResult::Acquired
                || eResult == Zeq::Platform::ELockResult::AcquiredAbandoned)
                break;
            // A timeout has already used up the 5 ms; other results may come back at once, and
            // without this sleep the loop would spin.
            if (eResult != Zeq::Platform::ELockResult::TimedOut)
                std::this_thread::sleep_for(kPoll);
        }
    }
    if (m_pUser && m_pfnFrame)
        m_pfnFrame(m_pUser, m_vFrame.data(), iFrameBytes, uiTime, bModified);
    if (m_pLock)
        m_pLock->Unlock();
    return true;
}

bool CWmAudio_Record::DeviceThreadStep(uint32_t uiWaitMs)
{
    int32_t iItem = 0;
    const uint32_t uiResult = m_changes.Get(iItem, uiWaitMs);
    if (uiResult == Zeq::Ng::eBQ_EMPTY)
        return true;
    if (uiResult != Zeq::Ng::eBQ_DONE)
        return false;
    if (iItem != 0)
        return true;
    if (m_pLock)
        m_pLock->Lock(kWmAudio_RecordInfinite);
    // Read before Stop, which clears m_bRunning.
    const bool bWasRunning = m_bRunning;
    Stop();
    const std::string sDeviceName = m_sDeviceName;
    Init(m_pLock, &m_sessionGuid, m_iFrameBytes, m_iCallRate, sDeviceName, m_bVolumeControl, m_pUser, m_pfnFrame,
        m_pfnSound);
    if (bWasRunning)
        Start();
    if (m_pLock)
        m_pLock->Unlock();
    return true;
}

bool CWmAudio_Record::SetVolume(uint16_t usLevel)
{
    return m_bVolumeControl && m_bPrepared && SetSessionVolume(usLevel / 65535.0f);
}

// Fails, leaving *pusLevel unwritten, without volume control or a prepared device.
bool CWmAudio_Record::GetVolume(uint16_t* pusLevel) const
{
    float fLevel = 0;
    if (!m_bVolumeControl || !m_bPrepared || !GetSessionVolume(&fLevel))
        return false;
    *pusLevel = static_cast<uint16_t>(fLevel * 65535.0f);
    return true;
}

// Mutes the audio session, whereas SetMicrophoneMuted zeroes the samples in CapturePass.
bool CWmAudio_Record::SetMute(bool bMute)
{
    return m_bVolumeControl && m_bPrepared && SetSessionMute(bMute);
}

bool CWmAudio_Record::GetMute(bool* pbMuted) const
{
    return m_bVolumeControl && m_bPrepared && GetSessionMute(pbMuted);
}

void CWmAudio_Record::OnDisconnected(int iReason)
{
    std::string sName;
    {
        const std::lock_guard lock(m_nameMutex);
        sName = m_sFriendlyName;
    }
    TraceDisconnect(sName, iReason);
    if (iReason != Audio::kDisconnectFormatChanged)
        return;
    m_changes.Put(0);
    std::string sError;
    if (!m_deviceThread.Start("WmAudioRecDev", [this] { while (DeviceThreadStep(kWmAudio_RecordInfinite)) { } }, sError))
        Trace::Message("CWmAudio_Record::OnDisconnected - Could not start device thread [%s]", sError.c_str());
}

} // namespace VoiceEngine
