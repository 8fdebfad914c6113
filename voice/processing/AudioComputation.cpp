/*
 * Takes each captured frame through echo cancelling or a plain level path, limiting, mixing and
 * sending, in place in the caller's buffer. Init sets up the components and StartDriftControl;
 * from then on ProcessMicFrame does the work, and the base class calls back through the overrides
 * to move the echo filter or store a correction. m_nPlayPos links the two directions: it is the
 * byte position in the played stream that belongs to the captured frame. A zero m_nSampleRate
 * means stopped, and frames are then ignored.
 */
#include "voice/processing/AudioComputation.h"
#include "voice/engine/base/VoiceTrace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace VoiceEngine {

namespace {

constexpr const char* kInit = "CVoipTransport::CAudioComputation::Init - ";

// Gives each canceller state a constant sample level, so that the state shows as steps in a debug
// recording's right channel.
int16_t StateTrace(int nState)
{
    switch (nState) {
    case 1:
        return -20000;
    case 2:
        return -10000;
    case 3:
        return 10000;
    default:
        return 20000;
    }
}

void RaiseTo(std::atomic<float>& level, float fValue)
{
    float fOld = level.load();
    // A failed exchange loads the current value into fOld, so the test runs again against it. A
    // plain store could overwrite a higher maximum or miss the reader's reset.
    while (fValue >= fOld && !level.compare_exchange_weak(fOld, fValue)) {
    }
}

} // namespace

// Debug recordings outlive Uninit, so that they can go on in the next call, and are closed here.
// The host has to outlive this object, because stopping can still store a correction through it.
CAudioComputation::~CAudioComputation()
{
    Uninit();
    std::lock_guard lock(m_recordings);
    for (TRecording& recording : m_debug)
        recording.writer.Close();
}

// Stops a running call first, then builds everything for one frame size: 320 bytes are 160
// samples. After a failure the object is stopped and ProcessMicFrame does nothing.
bool CAudioComputation::Init(IAudioComputationHost* pHost, int nSampleRate, int nFrameBytes, const std::string& sCaptureName,
    const std::string& sDeviceKey, bool bAgcEnabled)
{
    Uninit();
    m_pHost = pHost;
    m_nFrameSamples = nFrameBytes / 2;
    m_nFrameBytes = nFrameBytes;
    m_nSampleRate = nSampleRate;
    m_bAgcEnabled = bAgcEnabled;
    m_bHold = false;
    m_strDeviceKey = sDeviceKey;
    const size_t N = static_cast<size_t>(std::max(m_nFrameSamples, 0));
    // The sample rate is already set at this point; Release puts it back to 0, which marks the
    // object as stopped.
    const auto fail = [this](const std::string& sText) {
        Trace::Message("%s%s", kInit, sText.c_str());
        Release();
        return false;
    };
    if (!pHost || N == 0)
        return fail("Not enough memory for m_fsTracebuffer");
    if (!m_fsTracebuffer.Allocate(N))
        return fail("Not enough memory for m_fsTracebuffer");
    if (!m_fMicSignal.Allocate(N))
        return fail("Not enough memory for m_fMicSignal");
    if (!m_fSpeakerSignal.Allocate(N))
        return fail("Not enough memory for m_fSpeakerSignal");
    if (!m_fErrorSignal.Allocate(N))
        return fail("Not enough memory for m_fErrorSignal");
    if (!m_phsConfMixBuffer.Allocate(N) || !m_phsCaptured.Allocate(N))
        return fail("Not enough memory for m_phsConfMixBuffer");
    // Without a resampler no reference can be had: the computation fails.
    if (!m_resampler.Init(nSampleRate, m_nFrameSamples))
        return fail("Can not init the Resampler, probably not enough memory");
    if (!m_mixResampler.Init(nSampleRate, m_nFrameSamples))
        return fail("Can not init the MixResampler, probably not enough memory");
    // At rates without a filter length (22050 Hz) every frame takes the plain path.
    if (CEchoCanceler::FilterLengthForRate(nSampleRate) != 0 && !m_echo.Init(nSampleRate, m_nFrameSamples))
        return fail("Can not init the EchoCanceler, probably not enough memory");
    if (m_bAgcEnabled) {
        if (!m_vad.Init(nSampleRate, m_nFrameSamples))
            return fail("Can not init VAD, probably not enough memory [" + m_vad.GetError() + "]");
        m_agc.Init(&pHost->GetDeviceConfiguration().DeviceSpecific(), pHost->HasMicrophoneBoost(), m_strDeviceKey,
            CMixerAgc::ClipForDevice(sCaptureName));
    }
    m_limiter.Init(27700, 28400);
    {
        std::lock_guard lock(m_recordings);
        // Debug recordings that were on are opened again, because the rate in their header has to
        // be the new call's.
        for (EDebugRecording e : {eMicSpeaker, eEcPerform, eEcStates, eEcDtd}) {
            m_debug[e].writer.Close();
            if (m_debug[e].bOpen)
                OpenDebug(m_debug[e]);
        }
    }
    // The play position needs a capture time, so the rest of the start waits for the first frame.
    m_bRestart = true;
    m_bNearSpeechSeen = false;
    for (auto& level : m_fLevels)
        level = -100.0f;
    StartDriftControl();
    return true;
}

void CAudioComputation::StartDriftControl()
{
    SpeakerMicCorrection record;
    // A result other than 1 counts as no history for this device pair, and the control starts from
    // the default record.
    if (m_pHost->GetDeviceConfiguration().DeviceSpecific().Get(m_strDeviceKey, record) != 1)
        record = SpeakerMicCorrection {};
    Start(m_nFrameSamples, record.fCorrection, record.iFrames);
}

// Clears up after a failed Init. Unlike Uninit it also frees the sample buffers.
void CAudioComputation::Release()
{
    m_echo.Uninit();
    m_vad.Uninit();
    m_resampler.Uninit();
    m_mixResampler.Uninit();
    m_fsTracebuffer.Release();
    m_fMicSignal.Release();
    m_fSpeakerSignal.Release();
    m_fErrorSignal.Release();
    m_phsConfMixBuffer.Release();
    m_phsCaptured.Release();
    m_nSampleRate = 0;
}

void CAudioComputation::Uninit()
{
    if (m_nSampleRate == 0)
        return;
    if (m_bAgcEnabled)
        m_agc.Uninit();
    // The buffers stay for the next Init (a call after a call): only the
    // components stop.
    m_echo.Uninit();
    m_vad.Uninit();
    m_resampler.Uninit();
    m_mixResampler.Uninit();
    m_nSampleRate = 0;
    m_fLevels[0] = -100.0f;
    m_fLevels[2] = -100.0f;
    StopRecording();
    StopMixedRecording();
    End();
}

// The order matters: End runs while the old key is still set, so what was measured is stored for
// the old device pair. Only then does the key change and StartDriftControl load the new pair's
// record.
void CAudioComputation::ChangeDevice(const std::string& sDeviceKey)
{
    if (m_nSampleRate == 0)
        return;
    End();
    m_strDeviceKey = sDeviceKey;
    m_bRestart = true;
    m_echo.Reset();
    StartDriftControl();
}

void CAudioComputation::Hold()
{
    // The sequence is reset before the flag is raised, so a capture thread that sees the hold
    // starts counting at 0.
    m_nHoldSeq = 0;
    m_bHold = true;
    m_fLevels[0] = -100.0f;
    m_fLevels[2] = -100.0f;
}

void CAudioComputation::Resume()
{
    m_bHold = false;
}

// Reading and resetting are one atomic exchange for each level, so a maximum raised in between is
// not lost; it counts for the next read.
void CAudioComputation::GetSignalLevels(float& fMicPeak, float& fMicEnergy, float& fSpkPeak, float& fSpkEnergy)
{
    fMicPeak = m_fLevels[0].exchange(-100.0f);
    fMicEnergy = m_fLevels[1].exchange(-100.0f);
    fSpkPeak = m_fLevels[2].exchange(-100.0f);
    fSpkEnergy = m_fLevels[3].exchange(-100.0f);
}

void CAudioComputation::RaiseLevels(float fMicPeak, float fMicEnergy, float fSpkPeak, float fSpkEnergy)
{
    RaiseTo(m_fLevels[0], fMicPeak);
    RaiseTo(m_fLevels[1], fMicEnergy);
    RaiseTo(m_fLevels[2], fSpkPeak);
    RaiseTo(m_fLevels[3], fSpkEnergy);
}

int64_t CAudioComputation::GetPlayOutPosition(int64_t nCaptureTime)
{
    return m_pHost ? m_pHost->GetPlayOutPosition(nCaptureTime) : 0;
}

bool CAudioComputation::GetMicrophoneRate(double& dRate)
{
    return m_pHost && m_pHost->GetMicrophoneRate(dRate);
}

bool CAudioComputation::GetSpeakerRate(double& dRate)
{
    return m_pHost && m_pHost->GetSpeakerRate(dRate);
}

// Takes bytes from the drift control and moves the filter by taps: 322 bytes are 161 taps. With
// the canceller switched off nothing is shifted.
void CAudioComputation::ShiftEchoFilter(int nAmount, bool bResetDrift)
{
    if (!m_bEchoEnabled)
        return;
    if (bResetDrift)
        m_echo.ResetDrift();
    m_echo.ShiftFilter(BytesToTaps(nAmount));
}

void CAudioComputation::ResetEchoFilter()
{
    if (m_bEchoEnabled)
        m_echo.Reset();
}

void CAudioComputation::SaveCorrection(double dRatio, int nFrames)
{
    if (!m_pHost)
        return;
    CDeviceSpecificTable& table = m_pHost->GetDeviceConfiguration().DeviceSpecific();
    SpeakerMicCorrection record;
    // An existing record is read first and only two fields are changed, so its other fields
    // survive the update.
    if (table.Get(m_strDeviceKey, record) == 1) {
        record.fCorrection = dRatio;
        record.iFrames = nFrames;
        table.Update(m_strDeviceKey, record);
    } else {
        table.Insert(m_strDeviceKey, SpeakerMicCorrection {dRatio, nFrames, 0, false});
    }
}

// Calls the host only for a value that differs from the last one set here; the device itself is
// not asked.
void CAudioComputation::ApplyGainControl(int nVolume, bool bBoost)
{
    if (bBoost != m_bBoost) {
        m_pHost->SetMicrophoneBoost(bBoost);
        m_bBoost = bBoost;
    }
    if (nVolume != m_nMicVolume) {
        m_pHost->SetMicrophoneVolume(nVolume);
        m_nMicVolume = nVolume;
    }
}

void CAudioComputation::RunAgcStep(float fMicPeakDb)
{
    // The gain control works on copies. If it wrote to the members, ApplyGainControl would find no
    // difference and the device would not be set.
    int nVolume = m_nMicVolume;
    bool bBoost = m_bBoost;
    if (m_agc.Step(fMicPeakDb, nVolume, bBoost))
        ApplyGainControl(nVolume, bBoost);
}

void CAudioComputation::ToPcm(const float* pIn, int16_t* pOut) const
{
    // Full scale 1.0 becomes 32768, one more than int16_t holds, and is clamped to 32767; -1.0
    // fits as -32768.
    for (int i = 0; i < m_nFrameSamples; ++i)
        pOut[i] = static_cast<int16_t>(std::clamp(std::lrint(pIn[i] * 32768.0f), -32768L, 32767L));
}

// Writes the frame on the left and one constant value on the right. The caller must hold
// m_recordings, which also guards the writer against being closed meanwhile.
void CAudioComputation::WriteDebug(EDebugRecording eWhich, const int16_t* pLeft, int16_t nRight)
{
    TRecording& recording = m_debug[eWhich];
    if (!recording.writer.IsOpen())
        return;
    std::fill_n(m_fsTracebuffer.Data(), m_nFrameSamples, nRight);
    recording.writer.WriteStereo(pLeft, m_fsTracebuffer.Data(), static_cast<size_t>(m_nFrameBytes));
}

// The buffer is both input and output. A frame of another length than Init was given is left
// untouched.
void CAudioComputation::ProcessMicFrame(int16_t* pFrame, int nBytes, int64_t nCaptureTime, bool bSkipEcho)
{
    if (m_nSampleRate == 0 || !pFrame || nBytes != m_nFrameBytes)
        return;
    const int N = m_nFrameSamples;
    const int64_t nFrameBytes = m_nFrameBytes;
    if (m_bRestart) {
        m_bNearSpeechSeen = false;
        m_nPlayPos = GetPlayOutPosition(nCaptureTime);
        m_bRestart = false;
        if (m_bEchoEnabled)
            m_echo.ResetFilter();
        if (m_bAgcEnabled) {
            Trace::Message("Mixer agc started");
            // GetStart chooses the first volume and boost. Both are sent to the host without
            // comparison, since the device may stand at something else.
            m_agc.GetStart(m_nMicVolume, m_bBoost);
            m_pHost->SetMicrophoneBoost(m_bBoost);
            m_pHost->SetMicrophoneVolume(m_nMicVolume);
        }
    } else if (static_cast<uint64_t>(m_nPlayPos) < static_cast<uint64_t>(nFrameBytes * 10)) {
        // During the first ten frames' worth of bytes (3200 for 320-byte frames) the position is
        // taken anew from the device. The unsigned comparison makes a negative position huge, so
        // it is not followed.
        m_nPlayPos = GetPlayOutPosition(nCaptureTime);
    }
    // The echo path and the limiter's output overwrite pFrame, but the debug recordings need the
    // raw microphone signal.
    std::memcpy(m_phsCaptured.Data(), pFrame, static_cast<size_t>(nBytes));
    float* pMic = m_fMicSignal.Data();
    for (int i = 0; i < N; ++i)
        pMic[i] = pFrame[i] / 32768.0f;
    // Read once, so that both resamplers and the canceller use the same ratio for this frame.
    double dRatio = GetRatio();

    bool bAhead = false;
    bool bUnderrunEnded = false;
    // The position marks the end of the matching frame, so the read starts one frame earlier:
    // 99680 for position 100000 and 320 bytes. This mix of all legs is the canceller's reference,
    // as it is what the microphone can hear.
    const int16_t* pMix = m_pHost->GetLastSpeakerFrameMix(m_nPlayPos - nFrameBytes, bAhead, bUnderrunEnded);
    const int16_t* pReference = nullptr;
    int nConsumed = 0;
    m_mixResampler.Resample(dRatio, pMix, pReference, nConsumed);
    if (bAhead)
        GetPlayOutPosition(nCaptureTime);
    if (bUnderrunEnded) {
        Trace::Message("Underrun end discovered (cleared filter)");
        if (m_bEchoEnabled)
            m_echo.ResetFilter();
        // After the gap the old position no longer matches the echo. The reference is read again
        // from the device's position, this time without resampling.
        m_nPlayPos = GetPlayOutPosition(nCaptureTime);
        bool bIgnored = false;
        pReference = m_pHost->GetLastSpeakerFrameMix(m_nPlayPos - nFrameBytes, bIgnored, bIgnored);
    }
    bool bMainAhead = false;
    bool bMainUnderrun = false;
    const int16_t* pMain = m_pHost->GetLastSpeakerFrame(m_nPlayPos - nFrameBytes, bMainAhead, bMainUnderrun);
    const int16_t* pMainFrame = nullptr;
    // The count from the mix is dropped; only the main leg's consumption moves the position below.
    nConsumed = 0;
    m_resampler.Resample(dRatio, pMain, pMainFrame, nConsumed);
    int16_t* pConfMix = m_phsConfMixBuffer.Data();
    // MixFarEnd adds to its buffer, while the main leg alone is still needed for MixMicrophone and
    // the mixed recording, hence the copy.
    std::memcpy(pConfMix, pMainFrame, static_cast<size_t>(nBytes));
    m_pHost->MixFarEnd(pConfMix, m_nPlayPos - nFrameBytes);

    // Held until the method returns, because the trace buffer and the mixed recording further down
    // need it too.
    std::unique_lock recordings(m_recordings);
    if (m_call.writer.IsOpen())
        m_call.writer.Write(pConfMix, static_cast<size_t>(nBytes));
    if (m_debug[eMicSpeaker].writer.IsOpen())
        m_debug[eMicSpeaker].writer.WriteStereo(m_phsCaptured.Data(), pConfMix, static_cast<size_t>(nBytes));

    float* pSpeaker = m_fSpeakerSignal.Data();
    for (int i = 0; i < N; ++i)
        pSpeaker[i] = pReference[i] / 32768.0f;

    // IsInit is false at rates without a filter length, which sends those frames to the plain
    // path.
    if (m_bEchoEnabled && !bSkipEcho && m_echo.IsInit()) {
        double dDoubleTalk = 0.0;
        TEchoLevels levels;
        const int nState = m_echo.Process(pSpeaker, pMic, m_fErrorSignal.Data(), dRatio, dDoubleTalk, levels);
        // The drift control steps only on this path, so frames that skip the canceller do not
        // count as measurements.
        m_nPlayPos = Step(m_nPlayPos, dRatio, nCaptureTime);
        RaiseLevels(levels.fMicPeakDb, levels.fMicEnergyDb, levels.fSpkPeakDb, levels.fSpkEnergyDb);
        // A double-talk value of 0 is drawn at -32000 and 1 at 0.
        WriteDebug(eEcDtd, m_phsCaptured.Data(), static_cast<int16_t>(dDoubleTalk * 32000.0 - 32000.0));
        WriteDebug(eEcStates, m_phsCaptured.Data(), StateTrace(nState));
        if (m_bAgcEnabled) {
            // State 1 drives the gain only until state 2 or 4 has been seen; after that only those
            // two do. State 3 leaves the volume alone.
            if (nState == 1 && !m_bNearSpeechSeen) {
                RunAgcStep(levels.fMicPeakDb);
            } else if (nState == 2 || nState == 4) {
                m_bNearSpeechSeen = true;
                RunAgcStep(levels.fMicPeakDb);
            }
        }
        m_limiter.Process(m_fErrorSignal.Data(), N);
        ToPcm(m_fErrorSignal.Data(), pFrame);
        WriteDebug(eEcPerform, pFrame, StateTrace(nState));
    } else {
        float fEnergy = 0.0f, fPeak = 0.0f, fNoise = 0.0f;
        // The detector is set up only with gain control on, so the test must come first. Without
        // it this path reports no levels.
        if (m_bAgcEnabled && m_vad.Process(pMic, fEnergy, fPeak, fNoise)) {
            RaiseLevels(fPeak, fEnergy, m_vad.GetPeakDb(pSpeaker), m_vad.GetEnergyDb(pSpeaker));
            RunAgcStep(fPeak);
        }
        m_limiter.Process(pMic, N);
        ToPcm(pMic, pFrame);
    }
    // Samples to bytes: 160 consumed samples move the position by 320. When the main leg's read is
    // ahead of the received data, the position waits.
    if (!bMainAhead)
        m_nPlayPos += 2 * static_cast<int64_t>(nConsumed);

    // Hold comes after the processing, so the play position, canceller and gain keep up for the
    // resume. The far side gets nothing; the jitter buffer gets silence, numbered so that 65535 is
    // followed by 0.
    if (m_bHold) {
        std::memset(pFrame, 0, static_cast<size_t>(nBytes));
        m_pHost->PutFrame(pFrame, nBytes, m_nHoldSeq++, 0);
        return;
    }
    m_pHost->MixMicrophone(pFrame, pMainFrame);
    m_pHost->EncodeAndSend(pFrame, nBytes);
    // Done after sending, because pFrame now becomes scratch space for the sum. The sum is formed
    // in float and clamped: 30000 + 5000 is stored as 32000.
    if (m_mixed.writer.IsOpen()) {
        float* pA = m_fMixA.Data();
        for (int i = 0; i < N; ++i)
            pA[i] = std::clamp(static_cast<float>(pMainFrame[i]) + static_cast<float>(pFrame[i]), -32000.0f, 32000.0f);
        for (int i = 0; i < N; ++i)
            pFrame[i] = static_cast<int16_t>(std::lrint(pA[i]));
        m_mixed.writer.Write(pFrame, static_cast<size_t>(nBytes));
    }
}

// Ends a running recording before anything else, so a failed start leaves none running. The file
// is 16-bit mono at the call's rate.
bool CAudioComputation::StartRecording(const std::string& sPath)
{
    std::lock_guard lock(m_recordings);
    m_call.writer.Close();
    if (m_nSampleRate == 0)
        return false;
    TWaveFormat format;
    MakeWaveFormat(false, static_cast<uint32_t>(m_nSampleRate), 16, format);
    m_call.bOpen = m_call.writer.Open(sPath, format);
    return m_call.bOpen;
}

void CAudioComputation::StopRecording()
{
    std::lock_guard lock(m_recordings);
    m_call.writer.Close();
    m_call.bOpen = false;
}

bool CAudioComputation::StartMixedRecording(const std::string& sPath)
{
    std::lock_guard lock(m_recordings);
    m_mixed.writer.Close();
    if (m_nSampleRate == 0)
        return false;
    TWaveFormat format;
    MakeWaveFormat(false, static_cast<uint32_t>(m_nSampleRate), 16, format);
    if (!m_mixed.writer.Open(sPath, format))
        return false;
    // ProcessMicFrame uses this buffer whenever the writer is open, so the writer must not stay
    // open without it. The lock keeps a frame from coming in between.
    if (!m_fMixA.Allocate(static_cast<size_t>(m_nFrameSamples))) {
        m_mixed.writer.Close();
        return false;
    }
    m_mixed.bOpen = true;
    return true;
}

void CAudioComputation::StopMixedRecording()
{
    std::lock_guard lock(m_recordings);
    m_mixed.writer.Close();
    m_mixed.bOpen = false;
}

void CAudioComputation::OpenDebug(TRecording& recording)
{
    TWaveFormat format;
    // Before a call the rate is 0, so 8000 stands in until Init opens the file again with the real
    // rate. The caller holds m_recordings.
    MakeWaveFormat(true, static_cast<uint32_t>(std::max(m_nSampleRate, 8000)), 16, format);
    recording.bOpen = recording.writer.Open(recording.sFile, format);
}

void CAudioComputation::SetDebugRecording(EDebugRecording eWhich, bool bOn, const std::string& sFile)
{
    std::lock_guard lock(m_recordings);
    TRecording& recording = m_debug[eWhich];
    // Switching on what is already on changes nothing, even with another file name; to change
    // files, switch off first.
    if (bOn == recording.bOpen)
        return;
    if (bOn) {
        recording.sFile = sFile;
        OpenDebug(recording);
    } else {
        recording.writer.Close();
        recording.bOpen = false;
    }
}

} // namespace VoiceEngine
