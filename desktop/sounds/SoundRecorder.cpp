/*
 * Records by lending two capture buffers to a wave-in device and appending each one it reports
 * full to a growing block, then lending it again. The public operations that change the state hold
 * m_lock and call the Core methods, which rely on it being held; the reports take m_dataLock
 * alone. m_bStopped and m_pDevice tell the reports whether their bytes still count and whether
 * there is a device to return the buffer to. A recording is made by Open, Start and Stop, after
 * which GetData hands out the block.
 */
#include "desktop/sounds/SoundRecorder.h"

#include <algorithm>
#include <cstring>

namespace Zeq::Ng::Sounds {
namespace {

void SoundRecorderSetError(std::string* psErrorText, const std::string& sText)
{
    if (psErrorText != nullptr)
        *psErrorText = sText;
}

} // namespace

CSoundRecorder::CSoundRecorder()
    : m_block(kInitialBlockBytes)
{
}

CSoundRecorder::~CSoundRecorder()
{
    Close();
}

// The stereo and bits arguments are ignored, as the device records 16-bit mono in any case.
bool CSoundRecorder::Open(int iDeviceId, const std::string& sDeviceName, bool, uint32_t uiSamplesPerSecond,
    uint32_t, int* piError, std::string* psErrorText)
{
    const std::lock_guard lock(m_lock);
    if (m_eState != EState::Closed && m_iDeviceId == iDeviceId && m_sDeviceName == sDeviceName)
        return true;
    // Comes before the id is stored, because closing sets it to -1.
    CloseCore();
    m_iDeviceId = iDeviceId;
    m_sDeviceName = sDeviceName;
    Platform::Audio::IAudioBackend& backend = Platform::Audio::GetAudioBackend();
    int iError = -EINVAL;
    if (uiSamplesPerSecond > 0 && uiSamplesPerSecond <= 192000) {
        // The wave mapper (-1) is the first device.
        iError = backend.OpenWaveIn(m_iDeviceId < 0 ? 0 : m_iDeviceId, static_cast<int>(uiSamplesPerSecond),
            [this](uint32_t uiIndex, uint32_t uiBytes) { OnWaveInDone(uiIndex, uiBytes); }, m_pWaveIn);
    }
    if (iError != 0) {
        if (piError != nullptr)
            *piError = iError;
        SoundRecorderSetError(psErrorText, backend.ErrorText(iError));
        m_pWaveIn.reset();
        m_iDeviceId = -1;
        return false;
    }
    {
        const std::lock_guard data(m_dataLock);
        m_pDevice = m_pWaveIn.get();
    }
    m_eState = EState::Open;
    return true;
}

bool CSoundRecorder::IsOpen() const
{
    const std::lock_guard lock(m_lock);
    return m_eState != EState::Closed;
}

bool CSoundRecorder::IsRecording() const
{
    const std::lock_guard lock(m_lock);
    return m_eState == EState::Recording;
}

bool CSoundRecorder::Start(std::string* psErrorText)
{
    const std::lock_guard lock(m_lock);
    StopCore();
    return StartCore(psErrorText);
}

bool CSoundRecorder::StartCore(std::string* psErrorText)
{
    if (m_eState != EState::Open) {
        SoundRecorderSetError(psErrorText, "Device not open for recording");
        return false;
    }
    Platform::Audio::IAudioBackend& backend = Platform::Audio::GetAudioBackend();
    // Buffers still lent from before are taken back first; m_bStopped is set at this point, so
    // their contents are not recorded.
    m_pWaveIn->Reset();
    for (uint32_t i = 0; i < m_buffers.size(); ++i) {
        m_buffers[i].fill(0);
        if (const int iError = m_pWaveIn->AddBuffer(i, m_buffers[i].data(), kCaptureBufferBytes)) {
            SoundRecorderSetError(psErrorText, backend.ErrorText(iError));
            // The previous recording can still be read after this failure, whereas a failure of
            // the device's Start below comes after it was dropped.
            return false;
        }
    }
    {
        // Done before the device starts, or the first report could be dropped or added to the old
        // size.
        const std::lock_guard data(m_dataLock);
        m_uiRecorded = 0;
        m_bStopped = false;
    }
    if (const int iError = m_pWaveIn->Start()) {
        SoundRecorderSetError(psErrorText, backend.ErrorText(iError));
        const std::lock_guard data(m_dataLock);
        m_bStopped = true;
        return false;
    }
    m_eState = EState::Recording;
    return true;
}

void CSoundRecorder::OnWaveInDone(uint32_t uiIndex, uint32_t uiBytes)
{
    // The device is given the buffer back under the block's lock: Close
    // takes the device away under it first, and the device never reports
    // while holding a lock of its own.
    const std::lock_guard data(m_dataLock);
    if (m_bStopped || m_pDevice == nullptr || uiIndex >= m_buffers.size())
        return;
    // Near the limit just the part that fits is taken: with 67107840 bytes recorded, a full buffer
    // adds 1024. At the limit nothing is added, but the buffers keep going round.
    const uint32_t uiTake = std::min({uiBytes, kCaptureBufferBytes, kMaxRecording - m_uiRecorded});
    // With 32768 bytes recorded, another 4096 double the block to 65536. Doubling the initial size
    // 11 times gives exactly kMaxRecording, so the block does not outgrow it. It is not shrunk for
    // the next recording.
    while (m_block.size() < static_cast<size_t>(m_uiRecorded) + uiTake)
        m_block.resize(m_block.size() * 2);
    std::memcpy(m_block.data() + m_uiRecorded, m_buffers[uiIndex].data(), uiTake);
    m_uiRecorded += uiTake;
    m_buffers[uiIndex].fill(0);
    m_pDevice->AddBuffer(uiIndex, m_buffers[uiIndex].data(), kCaptureBufferBytes);
}

void CSoundRecorder::Stop()
{
    const std::lock_guard lock(m_lock);
    StopCore();
}

void CSoundRecorder::StopCore()
{
    if (m_eState != EState::Recording)
        return;
    // What the device holds so far belongs to the recording.
    m_pWaveIn->Reset();
    {
        // Marked stopped after Reset, as OnWaveInDone would otherwise discard the last, partly
        // filled buffer. The lock is not held during Reset because those reports need it.
        const std::lock_guard data(m_dataLock);
        m_bStopped = true;
    }
    m_eState = EState::Open;
}

bool CSoundRecorder::GetData(const uint8_t*& pData, uint32_t& uiSize) const
{
    const std::lock_guard lock(m_lock);
    const std::lock_guard data(m_dataLock);
    // While recording, a report may resize the block and move it, so no pointer is given out. A
    // closed recorder still hands out its last recording. On false the arguments stay untouched.
    if (m_eState == EState::Recording || m_uiRecorded == 0)
        return false;
    pData = m_block.data();
    uiSize = m_uiRecorded;
    return true;
}

uint32_t CSoundRecorder::GetCapacity() const
{
    const std::lock_guard data(m_dataLock);
    return static_cast<uint32_t>(m_block.size());
}

uint32_t CSoundRecorder::GetRecordedSize() const
{
    // Without m_lock, so polling the size does not wait for an operation in progress.
    const std::lock_guard data(m_dataLock);
    return m_uiRecorded;
}

void CSoundRecorder::Close()
{
    const std::lock_guard lock(m_lock);
    CloseCore();
}

void CSoundRecorder::CloseCore()
{
    StopCore();
    {
        const std::lock_guard data(m_dataLock);
        // Taken away before Reset, so that reports arriving from here on cannot lend buffers to a
        // device about to be destroyed.
        m_pDevice = nullptr;
    }
    if (m_pWaveIn != nullptr)
        m_pWaveIn->Reset();
    m_pWaveIn.reset();
    m_eState = EState::Closed;
    m_iDeviceId = -1;
}

} // namespace Zeq::Ng::Sounds
