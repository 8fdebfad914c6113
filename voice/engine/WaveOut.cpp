/*
 * Plays 16-bit mono audio by copying it into slices of one memory block, whose indexes circulate
 * between two queues. Write splits the caller's data; WriteToDevice resamples a piece, takes a
 * free index and hands the slice to the device; OnDone returns the index through the done queue.
 * Written and played amounts are kept at the device rate and divided by m_iFactor where source
 * bytes are wanted. A calibration thread feeds the position prediction and has to end before the
 * device is released.
 */
#include "voice/engine/WaveOut.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "voice/engine/WaveDeviceList.h"
#include "voice/engine/base/VoiceTrace.h"

namespace VoiceEngine {

namespace Audio = Zeq::Platform::Audio;

namespace {
constexpr uint32_t kCalibrationMs = 20;
} // namespace

// Close does nothing while m_bOpen is false, so the failure paths here have to undo their own
// steps: the block, the free queue, the calibration thread and, once initialised, the resampler.
bool CWaveOut::Open(Zeq::Platform::CRecursiveMutex* pLock, int iDeviceId, int iSourceRate, int iBufferMs, int iTotalMs)
{
    m_pLock = pLock;
    Close();
    Audio::IAudioBackend& backend = Audio::GetAudioBackend();
    std::string sName;
    GetWaveDeviceName(Audio::EDataFlow::Render, iDeviceId, sName);
    // One chip family takes the call rate as it is.
    if (sName.size() >= 8 && strncasecmp(sName.c_str(), "ESS 1969", 8) == 0) {
        Trace::Message("Spk - Audiodevice is manufactured by ESS, special handling activated");
        m_dDeviceRate = iSourceRate;
        m_iFactor = 1;
    } else {
        m_dDeviceRate = 48000;
        // Integer division: 8000 gives 6, 16000 gives 3, and 48000 gives 1, which bypasses the
        // resampler. Byte counts are converted with this factor, so they are exact for source
        // rates that divide 48000.
        m_iFactor = 48000 / iSourceRate;
    }
    // A rate divided by 500 is the bytes per millisecond of 16-bit mono. For 20 ms the device
    // buffer is 20 * 96 = 1920 bytes, and at 16000 Hz the source buffer is 20 * 32 = 640.
    m_iDeviceBufferBytes = iBufferMs * static_cast<int>(m_dDeviceRate / 500);
    m_iSourceBufferBytes = iBufferMs * (iSourceRate / 500);
    m_iBufferCount = std::min(iTotalMs / iBufferMs, kMaxBuffers);
    m_iLatencyMs = 60;
    m_iWrites = 0;
    m_uiLastRawPosition = 0;
    m_uiLastQueryTime = 0;
    m_uiWraps = 0;
    StartCalibration();
    m_vBlock.assign(static_cast<size_t>(m_iBufferCount) * static_cast<size_t>(m_iDeviceBufferBytes), 0);
    // Initialised once for kMaxBuffers, so a later Open with another buffer count only needs to
    // reset the queues.
    if (!m_bQueuesReady) {
        m_freeQueue.Init(kMaxBuffers);
        m_doneQueue.Init(kMaxBuffers, true);
        m_bQueuesReady = true;
    }
    m_freeQueue.Reset();
    m_doneQueue.Reset();
    for (int i = 0; i < m_iBufferCount; ++i)
        m_freeQueue.Put(static_cast<uint32_t>(i));
    TWaveFormat format;
    MakeWaveFormat(false, static_cast<uint32_t>(m_dDeviceRate), 16, format);
    if (m_iFactor > 1 && !m_resampler.Init(format, iSourceRate)) {
        m_vBlock.clear();
        m_freeQueue.Reset();
        StopCalibration();
        return false;
    }
    m_pDevice.reset();
    const int iError = backend.OpenWaveOut(iDeviceId, static_cast<int>(m_dDeviceRate),
        [this](uint32_t uiIndex) { OnDone(uiIndex); }, m_pDevice);
    if (iError != 0) {
        Trace::Message("CWaveOut::Open - Could not open device [%s]", backend.ErrorText(iError).c_str());
        m_vBlock.clear();
        if (m_iFactor > 1)
            m_resampler.Stop();
        m_freeQueue.Reset();
        StopCalibration();
        return false;
    }
    m_iWrites = 0;
    m_uiLastRawPosition = 0;
    m_uiLastQueryTime = 0;
    m_uiWraps = 0;
    m_uiDataWritten = 0;
    m_bOpen = true;
    return true;
}

void CWaveOut::OnDone(uint32_t uiIndex)
{
    const std::lock_guard lock(m_deviceLock);
    m_doneQueue.Put(uiIndex);
}

void CWaveOut::Close()
{
    if (!m_bOpen)
        return;
    // The thread reads m_pDevice, so it has to end before the device goes.
    StopCalibration();
    m_bOpen = false;
    ReleaseDevice();
    // Freed only after the device, whose pending buffers point into this block.
    m_vBlock.clear();
    if (m_iFactor >= 2)
        m_resampler.Stop();
    // Ends the mute of an open device. A mute set while closed lasts into the next Open, because
    // Close then returns before this line.
    m_bMuted = false;
}

void CWaveOut::ReleaseDevice()
{
    if (m_pDevice)
        m_pDevice->Reset();
    m_pDevice.reset();
    // Taken after the device reset, so that a completion arriving during the reset can still get
    // this lock in OnDone.
    const std::lock_guard lock(m_deviceLock);
    m_freeQueue.Reset();
    m_doneQueue.Reset();
}

void CWaveOut::StartCalibration()
{
    StopCalibration();
    m_prediction.Start(static_cast<int>(m_dDeviceRate));
    if (m_bDrivenByHand)
        return;
    // Clears a signal left from an earlier stop, which would end the new thread at its first wait.
    m_stop.Reset();
    std::string sError;
    m_calibrationThread.Start("WaveOutCalib", [this] {
        while (!m_stop.Wait(kCalibrationMs))
            CalibrationPass();
    }, sError);
}

void CWaveOut::StopCalibration()
{
    if (!m_calibrationThread.IsJoinable())
        return;
    m_stop.Set();
    m_calibrationThread.Join();
}

void CWaveOut::CalibrationPass()
{
    if (m_pLock) {
        // Does not wait, so StopCalibration can join this thread even when its caller holds the
        // lock. An abandoned lock is still acquired and has to be unlocked below.
        const auto eResult = m_pLock->Lock(0);
        if (eResult != Zeq::Platform::ELockResult::Acquired && eResult != Zeq::Platform::ELockResult::AcquiredAbandoned)
            return;
    }
    m_prediction.TakeAPosition(m_pDevice.get());
    if (m_pLock)
        m_pLock->Unlock();
}

// iWritten counts the source bytes of the pieces that were accepted, so it can be less than iBytes
// when the ring is full. It stays 0 when the device is closed or its position can't be read.
void CWaveOut::Write(const int16_t* pSamples, int iBytes, int& iWritten, bool& bUnderrun)
{
    iWritten = 0;
    bUnderrun = false;
    uint64_t uiPosition = 0;
    if (!m_bOpen || !GetDevicePlayPos_Samples(&uiPosition, nullptr))
        return;
    // The device has played all it was given: with 1920 bytes written, a position of 960 samples
    // is an underrun. Before the first write both are 0, which doesn't count.
    bUnderrun = uiPosition * 2 == m_uiDataWritten && m_uiDataWritten != 0;
    if (bUnderrun)
        Trace::Message("CWaveOut::Write - Underrun detected");
    for (int iDone = 0; iDone < iBytes;) {
        const int iPiece = std::min(m_iSourceBufferBytes, iBytes - iDone);
        if (!WriteToDevice(pSamples + iDone / 2, iPiece))
            break;
        iDone += iPiece;
        iWritten = iDone;
    }
}

bool CWaveOut::WriteToDevice(const int16_t* pSamples, int iBytes)
{
    if (!m_pDevice)
        return false;
    {
        const std::lock_guard lock(m_deviceLock);
        uint32_t uiIndex = 0;
        // Played buffers become reusable here, not in the callback, so the free queue is refilled
        // just before one is needed.
        while (m_doneQueue.Get(uiIndex, 0) == Zeq::Ng::eBQ_DONE)
            m_freeQueue.Put(uiIndex);
    }
    const auto* pData = reinterpret_cast<const uint8_t*>(pSamples);
    if (m_iFactor > 1) {
        const uint8_t* pOut = nullptr;
        int iOutBytes = 0;
        m_resampler.Process(m_dDeviceRate, pSamples, iBytes / 2, pOut, iOutBytes);
        pData = pOut;
        iBytes = iOutBytes;
    }
    uint32_t uiIndex = 0;
    // The size is checked before Get, so that an oversized piece doesn't take an index out of
    // circulation.
    if (!pData || iBytes > m_iDeviceBufferBytes || m_freeQueue.Get(uiIndex, 0) != Zeq::Ng::eBQ_DONE)
        return false;
    uint8_t* pBuffer = m_vBlock.data() + static_cast<size_t>(uiIndex) * static_cast<size_t>(m_iDeviceBufferBytes);
    // Silence is written at full length, so the play position and the byte count keep advancing
    // while muted.
    if (m_bMuted)
        std::memset(pBuffer, 0, static_cast<size_t>(iBytes));
    else
        std::memcpy(pBuffer, pData, static_cast<size_t>(iBytes));
    if (const int iError = m_pDevice->Write(uiIndex, pBuffer, static_cast<uint32_t>(iBytes)); iError != 0) {
        Trace::Message("CWaveOut::WriteToDevice - [%s] when trying to write to driver",
            Audio::GetAudioBackend().ErrorText(iError).c_str());
        // Without this a failed write would lose the buffer to the ring for good.
        m_freeQueue.Put(uiIndex);
        return false;
    }
    ++m_iWrites;
    m_uiDataWritten += static_cast<uint64_t>(iBytes);
    return true;
}

bool CWaveOut::GetDevicePlayPos_Samples(uint64_t* puiPosition, uint64_t* puiQueryTime)
{
    const uint64_t uiNow = CWavePosPrediction::Now100ns();
    uint32_t uiRaw = m_uiLastRawPosition;
    // A position read at most 999 ticks of Now100ns ago, about 0.1 ms, is used again without
    // asking the device.
    if (uiNow == 0 || uiNow - m_uiLastQueryTime > 999) {
        if (!m_pDevice || m_pDevice->GetPosition(uiRaw) != 0)
            return false;
        m_uiLastQueryTime = uiNow;
    }
    // The device counts bytes in 32 bits. A fall from the upper half to the lower is a wrap: after
    // 0xFFFFFF00, a raw value of 0x100 gives (4294967296 + 256) / 2 = 2147483776 samples. A
    // smaller step back is not counted as one.
    if (uiRaw < m_uiLastRawPosition && uiRaw < 0x80000000u && m_uiLastRawPosition > 0x80000000u) {
        Trace::Message("::GetDevicePlayPos_Samples Play pos has wrapped Sample=%u LastPos=%u", uiRaw, m_uiLastRawPosition);
        m_uiWraps += 0x100000000ull;
    }
    m_uiLastRawPosition = uiRaw;
    *puiPosition = (m_uiWraps + uiRaw) / 2;
    if (puiQueryTime)
        *puiQueryTime = uiNow;
    return true;
}

uint32_t CWaveOut::GetBufferedBytes()
{
    const uint64_t uiPlayed = m_prediction.Predict(m_uiDataWritten, 0) * 2;
    const auto uiFactor = static_cast<uint64_t>(m_iFactor);
    // Source bytes still to be played. With factor 3, 5760 bytes written and 960 samples played,
    // this is 1920 - 640 = 1280. The subtraction is signed so that a prediction beyond the written
    // data shows as negative.
    const int64_t iResult
        = static_cast<int64_t>(m_uiDataWritten / uiFactor) - static_cast<int64_t>(uiPlayed / uiFactor);
    const auto iWritten = static_cast<int64_t>(m_uiDataWritten / uiFactor);
    if (iResult < 0 || iResult > iWritten) {
        // Kept within what was written: a larger value made the jitter
        // buffer drop packets.
        Trace::Message("Strange value for bytes in buffer (%llu dataWritten,%llu SamplePos) Return = %u",
            static_cast<unsigned long long>(m_uiDataWritten), static_cast<unsigned long long>(uiPlayed),
            static_cast<uint32_t>(iResult));
        return iResult < 0 ? 0 : static_cast<uint32_t>(iWritten);
    }
    return static_cast<uint32_t>(iResult);
}

uint64_t CWaveOut::GetPlayPosition(uint64_t uiTime) const
{
    const uint64_t uiBytes = m_prediction.Predict(m_uiDataWritten, uiTime) * 2;
    return m_iFactor != 1 ? uiBytes / static_cast<uint64_t>(m_iFactor) : uiBytes;
}

} // namespace VoiceEngine
