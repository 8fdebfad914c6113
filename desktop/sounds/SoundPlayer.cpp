/*
 * Plays a sound by turning it into 16-bit mono and writing it to a wave-out device loop by loop,
 * with the device's own done reports writing the later loops. The framework lock guards the state
 * and the opened format, and m_lock guards the counters shared with the device's thread; where
 * both are needed, the framework lock is taken first. Stop ends a sound by resetting the device
 * and waiting for its reports, and Play, Close and a reopening go through it. A sound that ends by
 * itself leaves the state at Playing until IsPlaying or Stop notices m_bDone.
 */
#include "desktop/sounds/SoundPlayer.h"

#include <chrono>
#include <cstring>

#include "framework/core/FrameworkLock.h"
#include "framework/core/ZeqBase.h"

namespace Zeq::Ng::Sounds {
namespace {

using Lock = Synchronization::CFrameworkLock;

// Buffers queued ahead of the device while a sound loops.
constexpr uint32_t kQueuedLoops = 2;

// 8-bit unsigned or 16-bit samples, mono or stereo, as 16-bit mono; a
// stereo frame becomes the mean of its two samples.
std::vector<uint8_t> ToMono16(const uint8_t* pData, uint32_t uiLength, bool bStereo, uint32_t uiBits)
{
    const uint32_t uiChannels = bStereo ? 2 : 1;
    const uint32_t uiFrameBytes = uiChannels * uiBits / 8;
    // Bytes after the last whole frame are dropped: 7 bytes of 16-bit stereo, with 4 bytes a
    // frame, give one frame.
    const uint32_t uiFrames = uiFrameBytes != 0 ? uiLength / uiFrameBytes : 0;
    std::vector<uint8_t> samples(static_cast<size_t>(uiFrames) * 2);
    for (uint32_t f = 0; f < uiFrames; ++f) {
        int32_t iSum = 0;
        for (uint32_t c = 0; c < uiChannels; ++c) {
            const uint8_t* p = pData + f * uiFrameBytes + c * uiBits / 8;
            // 8-bit samples are centred on 128, so 128 becomes 0 and 0 becomes -32768; 16-bit
            // samples are read low byte first. The 8-bit stereo frame 138, 158 sums to 2560 + 7680
            // = 10240, and its mean is 5120.
            iSum += uiBits == 8 ? (static_cast<int32_t>(p[0]) - 128) * 256 : static_cast<int16_t>(p[0] | (p[1] << 8));
        }
        const auto iSample = static_cast<int16_t>(iSum / static_cast<int32_t>(uiChannels));
        std::memcpy(&samples[static_cast<size_t>(f) * 2], &iSample, 2);
    }
    return samples;
}

void SetError(std::string* psErrorText, const std::string& sText)
{
    if (psErrorText != nullptr)
        *psErrorText = sText;
}

} // namespace

CSoundPlayer::~CSoundPlayer()
{
    // The device's callback holds this player's address, so the device has to go while the members
    // still exist.
    Close();
}

bool CSoundPlayer::Open(int iDeviceId, const std::string& sDeviceName, bool bStereo, uint32_t uiSamplesPerSecond,
    uint32_t uiBitsPerSample, int* piError, std::string* psErrorText)
{
    return OpenCore(iDeviceId, sDeviceName, bStereo, uiSamplesPerSecond, uiBitsPerSample, TNotify {}, piError,
        psErrorText);
}

bool CSoundPlayer::OpenWithNotify(int iDeviceId, const std::string& sDeviceName, bool bStereo,
    uint32_t uiSamplesPerSecond, uint32_t uiBitsPerSample, Platform::HWND hWnd, Platform::UINT uiMessage,
    Platform::WPARAM wParam, Platform::LPARAM lParam, int* piError, std::string* psErrorText)
{
    return OpenCore(iDeviceId, sDeviceName, bStereo, uiSamplesPerSecond, uiBitsPerSample,
        TNotify {true, hWnd, uiMessage, wParam, lParam}, piError, psErrorText);
}

bool CSoundPlayer::OpenCore(int iDeviceId, const std::string& sDeviceName, bool bStereo,
    uint32_t uiSamplesPerSecond, uint32_t uiBitsPerSample, const TNotify& notify, int* piError,
    std::string* psErrorText)
{
    const Lock lock;
    // A failed opening leaves the state Closed, so asking again with the same values tries the
    // device again.
    if (m_eState != EState::Closed && m_iDeviceId == iDeviceId && m_sDeviceName == sDeviceName
        && m_bStereo == bStereo && m_uiSamplesPerSecond == uiSamplesPerSecond && m_uiBitsPerSample == uiBitsPerSample)
        return true;
    // Close resets the device id and the notification, so the new values are stored after it.
    Close();
    m_iDeviceId = iDeviceId;
    m_sDeviceName = sDeviceName;
    m_bStereo = bStereo;
    m_uiSamplesPerSecond = uiSamplesPerSecond;
    m_uiBitsPerSample = uiBitsPerSample;
    {
        // OnWaveOutDone copies the notification on the device's thread, hence m_lock.
        const std::lock_guard guard(m_lock);
        m_notify = notify;
    }
    return OpenDevice(piError, psErrorText);
}

bool CSoundPlayer::OpenDevice(int* piError, std::string* psErrorText)
{
    CloseDevice();
    Platform::Audio::IAudioBackend& backend = Platform::Audio::GetAudioBackend();
    // Stays the result when the format is refused, so the caller gets a code and a text although
    // no device was asked.
    int iError = -EINVAL;
    if ((m_uiBitsPerSample == 8 || m_uiBitsPerSample == 16) && m_uiSamplesPerSecond > 0
        && m_uiSamplesPerSecond <= 192000) {
        // The wave mapper (-1) is the first device.
        iError = backend.OpenWaveOut(m_iDeviceId < 0 ? 0 : m_iDeviceId, static_cast<int>(m_uiSamplesPerSecond),
            [this](uint32_t uiIndex) { OnWaveOutDone(uiIndex); }, m_pWaveOut);
    }
    if (iError != 0) {
        if (piError != nullptr)
            *piError = iError;
        SetError(psErrorText, backend.ErrorText(iError));
        m_pWaveOut.reset();
        m_eState = EState::Closed;
        return false;
    }
    m_eState = EState::Open;
    return true;
}

bool CSoundPlayer::IsOpen() const
{
    const Lock lock;
    return m_eState != EState::Closed;
}

bool CSoundPlayer::Play(const uint8_t* pData, uint32_t uiLength, uint32_t uiLoops, std::string* psErrorText)
{
    const Lock lock;
    Stop();
    // Checked after Stop, which lets go of the framework lock while it waits: another thread may
    // have closed the player meanwhile.
    if (m_eState != EState::Open) {
        SetError(psErrorText, "Device not open for playing");
        return false;
    }
    std::vector<uint8_t> samples = ToMono16(pData, uiLength, m_bStereo, m_uiBitsPerSample);
    const uint32_t uiLoopCount = uiLoops > 1 ? uiLoops : 1;
    std::unique_lock guard(m_lock);
    m_samples = std::move(samples);
    // The number goes with every buffer of this sound; a late report of an earlier sound carries
    // another number and is ignored by OnWaveOutDone.
    ++m_uiPlay;
    m_bStopping = false;
    m_bDone = false;
    m_uiQueued = 0;
    m_uiLoopsToWrite = uiLoopCount;
    // Loops are written as the device finishes them, a few ahead.
    while (m_uiLoopsToWrite > 0 && m_uiQueued < kQueuedLoops) {
        const uint32_t uiPlay = m_uiPlay;
        const std::vector<uint8_t>& samplesRef = m_samples;
        --m_uiLoopsToWrite;
        // Counted before the lock is let go, as the buffer's done report may come before Write
        // returns.
        ++m_uiQueued;
        guard.unlock();
        const int iError = m_pWaveOut->Write(uiPlay, samplesRef.data(), static_cast<uint32_t>(samplesRef.size()));
        guard.lock();
        if (iError != 0) {
            --m_uiQueued;
            m_uiLoopsToWrite = 0;
            // An error while an earlier loop is still queued just shortens the sound; with nothing
            // queued, Play fails and the state stays Open.
            if (m_uiQueued == 0) {
                SetError(psErrorText, Platform::Audio::GetAudioBackend().ErrorText(iError));
                return false;
            }
        }
    }
    m_eState = EState::Playing;
    return true;
}

void CSoundPlayer::OnWaveOutDone(uint32_t uiIndex)
{
    std::unique_lock guard(m_lock);
    if (uiIndex != m_uiPlay || m_uiQueued == 0)
        return;
    --m_uiQueued;
    // The finished loop's place is filled at once. With 3 loops the queue goes 2, 1, 2 on the
    // first report, then 1, then 0, and the end is signalled at 0.
    if (!m_bStopping && m_uiLoopsToWrite > 0) {
        --m_uiLoopsToWrite;
        ++m_uiQueued;
        Platform::Audio::IWaveOut* pWaveOut = m_pWaveOut.get();
        guard.unlock();
        const int iError = pWaveOut->Write(uiIndex, m_samples.data(), static_cast<uint32_t>(m_samples.size()));
        guard.lock();
        if (iError != 0) {
            --m_uiQueued;
            m_uiLoopsToWrite = 0;
        }
    }
    // m_bDone lets the end through once, so a sound posts one message however many loops it had.
    if (m_uiQueued > 0 || m_bDone)
        return;
    m_bDone = true;
    const TNotify notify = m_notify;
    m_changed.notify_all();
    // The message is posted from a copy, with the lock already free.
    guard.unlock();
    if (notify.bEnabled)
        Platform::PostMessage(notify.hWnd, notify.uiMessage, notify.wParam, notify.lParam);
}

bool CSoundPlayer::IsPlaying()
{
    const Lock lock;
    if (m_eState != EState::Playing)
        return false;
    const std::lock_guard guard(m_lock);
    if (!m_bDone)
        return true;
    // The sound ended by itself; the state catches up here so that a later Stop has nothing to
    // wait for.
    m_eState = EState::Open;
    return false;
}

void CSoundPlayer::Stop()
{
    const Lock lock;
    if (m_eState != EState::Playing)
        return;
    {
        const std::lock_guard guard(m_lock);
        // Set before Reset, so that the reports it brings do not write further loops.
        m_bStopping = true;
    }
    m_pWaveOut->Reset();
    WaitForDone();
    m_eState = EState::Open;
}

void CSoundPlayer::WaitForDone()
{
    // Declared before the guard and so destroyed after it: m_lock is free again before the
    // framework lock is retaken, which keeps the lock order.
    const Synchronization::CFrameworkLockRelease released;
    std::unique_lock guard(m_lock);
    if (!m_changed.wait_for(guard, std::chrono::milliseconds(kDeviceWaitMs), [this] { return m_bDone; })) {
        CZeqBase::GetInstance().Trace("CSoundPlayer::WaitForDone - the device reported no end within %u ms",
            kDeviceWaitMs);
        // With the count at 0 a report that comes after the wait is ignored, and no message is
        // posted for this sound.
        m_uiQueued = 0;
        m_bDone = true;
    }
}

void CSoundPlayer::CloseDevice()
{
    if (m_pWaveOut == nullptr)
        return;
    // Stopping comes first, since it needs the device for its Reset.
    Stop();
    m_pWaveOut.reset();
}

void CSoundPlayer::Close()
{
    const Lock lock;
    if (m_eState != EState::Closed)
        CloseDevice();
    m_pWaveOut.reset();
    {
        const std::lock_guard guard(m_lock);
        // Cleared after the device is gone, so a sound cut off by Close still posts its message.
        m_notify = TNotify {};
    }
    m_eState = EState::Closed;
    m_iDeviceId = -1;
}

} // namespace Zeq::Ng::Sounds
