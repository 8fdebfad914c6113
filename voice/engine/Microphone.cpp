/*
 * Moves recorded buffers from the driver to the frame handler and back. Init lends the buffers to
 * the device, and recording begins with StartSampling. OnBufferDone stamps a filled buffer and
 * queues its index; FramePass takes the index, turns the samples into a call-rate frame, dates it,
 * delivers it and lends the buffer out again. Times are in units of 100 ns, so 20 ms is 200000.
 * Stop joins the thread before it frees the buffers, then stores the timing for the next Init.
 */
#include "voice/engine/Microphone.h"

#include <chrono>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <strings.h>
#include <thread>

#include "platform/RealtimeKit.h"
#include "platform/TickSource.h"
#include "voice/engine/WaveDeviceList.h"
#include "voice/engine/base/VoiceTrace.h"

namespace VoiceEngine {

namespace Audio = Zeq::Platform::Audio;

namespace {

// A low-pass of 1/500 of the buffer rate, in two cascaded stages.
constexpr float kTaps[6] = { 3.913020555e-05f, 7.826041110e-05f, 3.913020555e-05f, 1.0f, -1.9822288751602173f,
    0.9823854565620422f };
// Both the sleep on an empty queue and the longest single wait for the lock, so it also bounds how
// late a stop is noticed there.
constexpr auto kPoll = std::chrono::milliseconds(5);

} // namespace

CMicrophone::~CMicrophone()
{
    Stop();
}

bool CMicrophone::Init(CDeviceConfiguration* pConfig, Zeq::Platform::CRecursiveMutex* pLock, void* pUser,
    PFN_MIC_FRAME pfnFrame, PFN_SOUND_EVENT pfnSound, int iFrameBytes, int iCallRate, int iBufferCount, int iDeviceId,
    bool bMixerControl)
{
    Stop();
    m_pConfig = pConfig;
    m_bMixerControl = bMixerControl;
    m_pLock = pLock;
    m_pUser = pUser;
    m_pfnFrame = pfnFrame;
    // Runs at the call rate, because sounds are mixed in after the decimation.
    if (!m_soundInsertion.Init(iCallRate, pUser, pfnSound)) {
        Trace::Message("CVoipTransport::CMicrophone::Init - Could not allocate memory for res. object");
        return false;
    }
    Audio::IAudioBackend& backend = Audio::GetAudioBackend();
    const bool bListed = GetWaveDeviceName(Audio::EDataFlow::Capture, iDeviceId, m_sProductName);
    int iRecordingRate = 48000;
    if (m_sProductName.size() >= 8 && strncasecmp(m_sProductName.c_str(), "ESS 1969", 8) == 0) {
        Trace::Message("Mic - Audiodevice is manufactured by ESS, special handling activated");
        m_iFactor = 1;
        // 20 ms of 16-bit mono at the call rate: 8000 / 25 = 320 bytes, or 160 samples.
        m_iBufferBytes = iCallRate / 25;
        iRecordingRate = iCallRate;
    } else {
        // The test for zero or less comes first and keeps the remainder from dividing by zero.
        if (iCallRate <= 0 || 48000 % iCallRate != 0) {
            // The decimator would give more samples than one frame holds.
            Trace::Message("CVoipTransport::CMicrophone::Init - Call rate %d does not divide 48000", iCallRate);
            m_soundInsertion.Release();
            return false;
        }
        // 960 samples, 20 ms at 48 kHz. At a call rate of 8000 the factor is 6, which leaves 320
        // bytes a frame.
        m_iBufferBytes = 1920;
        m_iFactor = 48000 / iCallRate;
        m_vDecimated.assign(static_cast<size_t>(iFrameBytes / 2) + 1, 0);
        if (!m_decimator.Init(48000, iCallRate)) {
            m_vDecimated.clear();
            Trace::Message("CVoipTransport::CMicrophone::Init - Could not allocate memory for ds-object");
            m_soundInsertion.Release();
            return false;
        }
    }
    if (!bListed) {
        Trace::Message("CVoipTransport::CMicrophone::Init - Could not open device [%s]", backend.ErrorText(-ENODEV).c_str());
        Release();
        return false;
    }
    // The recording rate is part of the key, as in "Microphone_48000", so one device keeps
    // separate timings for separate rates.
    m_sKey = m_sProductName + "_" + std::to_string(iRecordingRate);
    m_timing = {};
    if (m_pConfig && m_pConfig->MicSpecific().Get(m_sKey.c_str(), m_timing)) {
        // A remembered step counts only between 15 and 25 ms: 240000 stays, 260000 becomes 200000.
        if (m_timing.StepSize > 250000 || m_timing.StepSize < 150000)
            m_timing.StepSize = 200000;
    }
    if (m_timing.TimeLine1 == 0 || m_timing.TimeLine2 == 0) {
        // With this state an interval of 200000 comes out of the filter as 200000 at once
        // (0.00003913 * 200000 + 199992.17), so the smoothed step starts at 20 ms instead of
        // creeping up to it.
        m_timing.TimeLine1 = 199992.171875f;
        m_timing.TimeLine2 = -196469.265625f;
    }
    // Covers the case without a stored record, which the narrower check above does not reach.
    if (m_timing.StepSize < 100000 || m_timing.StepSize > 300000)
        m_timing.StepSize = 200000;
    if (!m_filter1.Init(kTaps, 2) || !m_filter2.Init(kTaps, 2)) {
        Trace::Message("CVoipTransport::CMicrophone::Init - Could not allocate memory for filter1");
        Release();
        return false;
    }
    const float state[2] = { m_timing.TimeLine1, m_timing.TimeLine2 };
    // Both stages start from the same state; Stop saves that of the first one.
    m_filter1.SetDelayLine(state);
    m_filter2.SetDelayLine(state);
    m_iBufferCount = iBufferCount;
    m_vArrival.assign(static_cast<size_t>(iBufferCount), 0);
    m_vRecorded.assign(static_cast<size_t>(iBufferCount), 0);
    m_vMemory.assign(static_cast<size_t>(iBufferCount) * static_cast<size_t>(m_iBufferBytes), 0);
    m_queue.Init(static_cast<uint32_t>(iBufferCount));
    m_queue.Reset();
    // A model time of 0 means that no buffer has been seen yet, and FramePass then anchors the
    // time line on the first arrival.
    m_uiModelTime = m_uiPrevious = 0;
    m_iDrift = 0;
    m_bStopping = false;
    m_stop.Reset();
    if (!m_bDrivenByHand) {
        std::string sError;
        if (!m_thread.Start("Microphone", [this] {
                // A refusal only costs timing. Less than asked (a desktop
                // user's limit, rtkit) is said once per call; the sound
                // threads of the call get the same.
                std::string sGot;
                if (Zeq::Platform::CThread::RaiseCurrentThreadToRealTime(Zeq::Platform::kAudioThreadPriority, sGot) != 0)
                    Trace::Message(
                        "CVoipTransport::CMicrophone::Init - Could not set thread priority to time cricital [%s]",
                        sGot.c_str());
                else if (sGot != Zeq::Platform::RealTimeAsAsked(Zeq::Platform::kAudioThreadPriority))
                    Trace::Message("CVoipTransport::CMicrophone::Init - Capture thread at %s", sGot.c_str());
                // After a worked pass the next one follows at once, so a backlog is drained
                // without sleeping.
                for (;;) {
                    const EPass ePass = FramePass();
                    if (ePass == kEnd)
                        return;
                    if (ePass == kIdle)
                        std::this_thread::sleep_for(kPoll);
                }
            }, sError)) {
            Trace::Message("CVoipTransport::CMicrophone::Init - Could not set create thread [%s]", sError.c_str());
            Release();
            return false;
        }
    }
    const int iError = backend.OpenWaveIn(iDeviceId, iRecordingRate,
        [this](uint32_t uiIndex, uint32_t uiBytes) { OnBufferDone(uiIndex, uiBytes); }, m_pDevice);
    if (iError != 0) {
        Trace::Message("CVoipTransport::CMicrophone::Init - Could not open device [%s]", backend.ErrorText(iError).c_str());
        // The thread is already running here, so it has to be ended and joined before Release
        // clears the vectors it uses.
        m_queue.Stop();
        m_stop.Set();
        m_thread.Join();
        Release();
        return false;
    }
    for (int i = 0; i < iBufferCount; ++i) {
        // The index given here is the one OnBufferDone gets back. A refused buffer is logged and
        // Init carries on with the others.
        if (const int iAdd = m_pDevice->AddBuffer(static_cast<uint32_t>(i),
                m_vMemory.data() + static_cast<size_t>(i) * static_cast<size_t>(m_iBufferBytes),
                static_cast<uint32_t>(m_iBufferBytes));
            iAdd != 0)
            Trace::Message("CVoipTransport::CMicrophone::Init - Could not add input buffer [%s]", backend.ErrorText(iAdd).c_str());
    }
    if (m_bMixerControl && Open(iDeviceId))
        EnforceMicrophone();
    m_bSampling = false;
    m_bInitialised = true;
    m_uiByteCount = 0;
    m_rateEstimator.Init(iCallRate);
    Trace::Message("Mic - Init [%s] completed", m_sProductName.c_str());
    return true;
}

// Repeated calls succeed without touching the device; before Init and after Stop there is no
// device and the call fails.
bool CMicrophone::StartSampling()
{
    if (m_bSampling)
        return true;
    if (!m_pDevice)
        return false;
    if (const int iError = m_pDevice->Start(); iError != 0) {
        Trace::Message("CVoipTransport::CMicrophone::Init - Could not start microphone sampling [%s]",
            Audio::GetAudioBackend().ErrorText(iError).c_str());
        return false;
    }
    m_bSampling = true;
    return true;
}

void CMicrophone::OnBufferDone(uint32_t uiIndex, uint32_t uiBytes)
{
    if (uiIndex >= m_vArrival.size())
        return;
    uint64_t uiTime = Zeq::Platform::GetMonotonicMilliseconds() * 10000;
    // Dates the buffer 2 ms before its report: a clock of 100020 ms gives 1000180000. The test
    // keeps the unsigned value from wrapping just after the clock's start.
    if (uiTime > 20000)
        uiTime -= 20000;
    m_vArrival[uiIndex] = uiTime;
    m_vRecorded[uiIndex] = uiBytes;
    // Queued last, so that the stamp and the size are in place when the frame thread gets the
    // index.
    m_queue.Put(static_cast<int32_t>(uiIndex));
}

// kWorked means that an entry was taken, not that a frame was delivered. kEnd comes from a stopped
// queue or a vanished device.
CMicrophone::EPass CMicrophone::FramePass()
{
    int32_t iIndex = 0;
    const uint32_t uiResult = m_queue.Get(iIndex, 0);
    if (uiResult == Zeq::Ng::eBQ_EMPTY)
        return kIdle;
    if (uiResult != Zeq::Ng::eBQ_DONE)
        return kEnd;
    if (!m_bInitialised)
        return kWorked;
    if (m_bStopping)
        return kWorked;
    if (m_pLock) {
        for (;;) {
            // Stop may be called by a thread that holds the lock and then joins this one, so the
            // event is checked between short waits. It resets itself when seen, and m_bStopping
            // keeps the news for later passes.
            if (m_stop.Wait(0)) {
                m_bStopping = true;
                return kWorked;
            }
            // A wait, not a try: the holder runs at this thread's priority.
            const auto eResult = m_pLock->Lock(static_cast<uint32_t>(kPoll.count()));
            if (eResult == Zeq::Platform::ELockResult::Acquired || eResult == Zeq::Platform::ELockResult::AcquiredAbandoned)
                break;
            // A result other than a timeout may return at once; the sleep keeps the loop from
            // spinning.
            if (eResult != Zeq::Platform::ELockResult::TimedOut)
                std::this_thread::sleep_for(kPoll);
        }
    }
    const auto Unlock = [this] {
        if (m_pLock)
            m_pLock->Unlock();
    };
    // The -1 queued by Wake ends here without a frame.
    if (iIndex < 0 || iIndex >= m_iBufferCount) {
        Unlock();
        return kWorked;
    }
    const auto uiAt = static_cast<size_t>(iIndex);
    auto* pBuffer = reinterpret_cast<int16_t*>(m_vMemory.data() + uiAt * static_cast<size_t>(m_iBufferBytes));
    int iBytes = static_cast<int>(m_vRecorded[uiAt]) / m_iFactor;
    int16_t* pFrame = pBuffer;
    if (m_iFactor > 1) {
        int iOut = 0;
        m_decimator.Process(pBuffer, static_cast<int>(m_vRecorded[uiAt] / 2), m_vDecimated.data(), iOut);
        iBytes = std::min(iBytes, iOut * 2);
        pFrame = m_vDecimated.data();
    }
    m_dcFilter.Process(pFrame, iBytes / 2);
    bool bModified = false;
    if (m_bMicrophoneMuted) {
        std::memset(pFrame, 0, static_cast<size_t>(iBytes));
        bModified = true;
    }
    // Comes after the muting, so inserted sounds are still sent while the microphone is muted.
    if (m_soundInsertion.SoundInsertion(pFrame, iBytes))
        bModified = true;
    const uint64_t uiArrival = m_vArrival[uiAt];
    if (m_uiModelTime == 0) {
        m_uiModelTime = uiArrival;
        m_uiPrevious = uiArrival;
    } else {
        float fInterval = static_cast<float>(static_cast<int64_t>(uiArrival - m_uiPrevious));
        const float fRatio = fInterval / m_timing.StepSize;
        // The limit is six smoothed steps: a gap of 130 ms gives 1300000 / 200000 = 6.5 and is
        // filtered as a single step.
        if (fRatio > 6.0f) {
            Trace::Message("Outlier detected, Previous time = %llu Newtime = %llu Ratio=%f NewDif=%f",
                static_cast<unsigned long long>(m_uiPrevious), static_cast<unsigned long long>(uiArrival),
                static_cast<double>(fRatio), static_cast<double>(fInterval));
            fInterval = m_timing.StepSize;
        }
        float fFirst = 0;
        m_filter1.FilterOne(fInterval, fFirst);
        // The result overwrites the step, which serves the next outlier check, the model time
        // below and the record that Stop stores.
        m_filter2.FilterOne(fFirst, m_timing.StepSize);
        m_uiPrevious = uiArrival;
    }
    m_uiByteCount += static_cast<uint64_t>(iBytes);
    m_rateEstimator.AddSample(uiArrival, m_uiByteCount, nullptr, nullptr);
    // Adds up the difference of each buffer in whole milliseconds, cut towards zero. A model
    // steadily 3.9 ms ahead adds 3 a buffer and passes 50 at the 17th, with 51.
    m_iDrift += static_cast<int32_t>(static_cast<uint32_t>(m_uiModelTime - uiArrival)) / 10000;
    if (m_iDrift > 50 || m_iDrift < -50) {
        m_iDrift = 0;
        m_uiModelTime = uiArrival;
    }
    // Called with the lock held. The samples lie in memory that later buffers overwrite, so the
    // handler has to copy what it keeps.
    if (m_pfnFrame)
        m_pfnFrame(m_pUser, pFrame, iBytes, m_uiModelTime, bModified);
    m_uiModelTime += static_cast<uint64_t>(m_timing.StepSize);
    if (m_pDevice) {
        // Hands back the recording buffer, not the decimated frame, and only after the handler is
        // done, since the driver may refill it from here on.
        const int iError = m_pDevice->AddBuffer(static_cast<uint32_t>(iIndex), reinterpret_cast<uint8_t*>(pBuffer),
            static_cast<uint32_t>(m_iBufferBytes));
        if (iError == -ENODEV) {
            Unlock();
            Trace::Message("CVoipTransport::CMicrophone::HandleMicFrameThread - Driver stopped, quit processing");
            return kEnd;
        }
        if (iError != 0)
            Trace::Message("CVoipTransport::CMicrophone::HandleMicFrameThread - Buffer could not be added [%s]",
                Audio::GetAudioBackend().ErrorText(iError).c_str());
    }
    Unlock();
    return kWorked;
}

// The flag is cleared first, so that buffers reported from now on are dropped. The thread is
// joined before the device and the vectors go away. A second call does nothing.
void CMicrophone::Stop()
{
    if (!m_bInitialised)
        return;
    m_bInitialised = false;
    m_bSampling = false;
    if (m_pDevice) {
        if (const int iError = m_pDevice->Reset(); iError != 0 && iError != -ENODEV)
            Trace::Message("CVoipTransport::CMicrophone::Stop - error [%s] in waveInReset",
                Audio::GetAudioBackend().ErrorText(iError).c_str());
    }
    m_queue.Stop();
    m_stop.Set();
    m_thread.Join();
    m_pDevice.reset();
    if (m_bMixerControl)
        Close();
    float state[2] = {};
    // Has to be read before Release lets go of the filters.
    m_filter1.GetDelayLine(state);
    m_timing.TimeLine1 = state[0];
    m_timing.TimeLine2 = state[1];
    Release();
    if (m_pConfig)
        m_pConfig->MicSpecific().Insert(m_sKey.c_str(), m_timing);
}

// Shared by Stop and the failing paths of Init. It neither ends the thread nor closes the device,
// so a running thread must be joined beforehand.
void CMicrophone::Release()
{
    m_soundInsertion.Release();
    m_vArrival.clear();
    m_vRecorded.clear();
    m_vMemory.clear();
    if (m_iFactor > 1) {
        m_vDecimated.clear();
        m_decimator.Stop();
    }
    m_filter1.Release();
    m_filter2.Release();
    m_rateEstimator.Release();
}

} // namespace VoiceEngine
