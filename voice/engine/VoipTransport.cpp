// The call leg's life: set-up, the start order, stop, device and codec
// change, conference legs, hold, mute and the configuration text.
#include "voice/engine/VoipTransport.h"

#include <atomic>
#include <cstdio>

#include "voice/engine/WaveDeviceList.h"
#include "voice/engine/WaveOutMixer.h"
#include "voice/engine/base/VoiceTrace.h"

namespace VoiceEngine {

namespace {

// Atomic because the path is shared by the whole process and accessed without a lock. A transport
// copies it once, in its constructor.
std::atomic<EAudioPath> g_eAudioPath {EAudioPath::CoreAudio};

// The configuration text's version: the engine's own.
constexpr int32_t kConfigurationVersionHigh = 7;
constexpr int32_t kConfigurationVersionLow = 8;

// Gives the bytes in 20 ms of 16-bit mono sound: 8000 Hz makes 8000 * 2 * 20 / 1000 = 320, and
// 16000 Hz makes 640. Callers that need samples halve the result, to 160 or 320.
int FrameBytesOf(int iRate)
{
    return iRate * 2 * 20 / 1000;
}

} // namespace

// Engines already made keep the path they copied, while the wave-out mixers are told at once. That
// is why the call belongs before the first engine.
void SetAudioPath(EAudioPath ePath)
{
    g_eAudioPath.store(ePath);
    SetWaveOutMixersOnWaveAudio(ePath == EAudioPath::WaveAudio);
}

EAudioPath GetAudioPath()
{
    return g_eAudioPath.load();
}

// The path goes into a const member, so every later device branch takes the same side for the life
// of the object. The vocoder object is made here once; Start and SwitchVocoder only initialise it
// again.
CVoipTransport::CVoipTransport()
    : m_bUseCoreAudio(GetAudioPath() == EAudioPath::CoreAudio)
    , m_pVocoder(CVocoder::Create())
{
    // Capture and render are both handed this one id, so the two streams of an engine share a
    // session. Init replaces it only when the caller brings an id of its own.
    if (m_bUseCoreAudio)
        m_sessionGuid = Audio::NewGuid();
}

CVoipTransport::~CVoipTransport()
{
    // An owner that forgot Stop would leave the device and playout threads
    // running into a destroyed object.
    if (m_bStarted)
        Stop();
}

// Stores the call's parameters and resolves the device names, but opens no device: that is left to
// Start. It can be called again on a used engine, and ChangeDevice relies on this when nothing is
// being captured.
bool CVoipTransport::Init(Zeq::Platform::CRecursiveMutex* pLock, const Audio::TGuid* pSessionGuid,
    int iHeaderReserve, int iPacketOverhead, int iMicrophoneDevice, int iSpeakerDevice, void* pOwner,
    PFN_ENCODED_FRAME pfnFrame, PFN_CONFERENCE_FRAME pfnConferenceFrame, PFN_ENGINE_EVENT pfnEvent,
    bool bMixerControl)
{
    Stop();
    // A null id keeps the one already held, so the repeated Init in ChangeDevice stays in the same
    // session.
    if (pSessionGuid)
        m_sessionGuid = *pSessionGuid;
    // Comes before the parameters are stored: when the event component refuses, the lock, owner
    // and callbacks held so far remain unchanged.
    if (!m_callbackEvents.Init(pLock, pOwner, pfnEvent))
        return false;
    m_pLock = pLock;
    m_iHeaderReserve = iHeaderReserve;
    m_iPacketOverhead = iPacketOverhead;
    m_iMicrophoneDevice = iMicrophoneDevice;
    m_iSpeakerDevice = iSpeakerDevice;
    m_pOwner = pOwner;
    m_pfnFrame = pfnFrame;
    m_pfnConferenceFrame = pfnConferenceFrame;
    m_pfnEvent = pfnEvent;
    m_bMixerControl = bMixerControl;
    m_pFrameContext = nullptr;
    // Hold, received-audio processing and speaker mute go back to their defaults here, so an owner
    // that wants them otherwise must set them after Init.
    m_bHold = false;
    m_bReceivedAudioProcessing = false;
    m_iLastSpeakerLatency = 0;
    // Must be set before the conferencer is initialised, both below and in Start, because its
    // value is passed on there.
    m_pfnConferenceSend = &CVoipTransport::OnConferenceFrame;
    if (m_bUseCoreAudio)
        m_play.SetSilent(false);
    else
        m_speaker.SetMute(false);
    // Devices are given by number but kept by name as well, since the name goes into the device
    // key and is what the core-audio components are opened with.
    if (!GetWaveDeviceName(Audio::EDataFlow::Capture, iMicrophoneDevice, m_sMicrophoneName)) {
        Trace::Message("CVoipTransport::Init - Specified microphone devicenr %d not found", iMicrophoneDevice);
        return false;
    }
    if (!GetWaveDeviceName(Audio::EDataFlow::Render, iSpeakerDevice, m_sSpeakerName)) {
        Trace::Message("CVoipTransport::Init - Specified speaker devicenr %d not found", iSpeakerDevice);
        return false;
    }
    // A conference needs its conferencer now, because legs may be added before Start. A plain
    // leg's conferencer waits for Start, where the codec's rate is known. The frame length is
    // passed in samples: 640 / 2 = 320.
    if (m_bConferenceMode
        && !m_conferencer.Init(pLock, this, m_pfnConferenceSend, kSpeakerBufferMs, kConferenceRate,
            FrameBytesOf(kConferenceRate) / 2, iHeaderReserve)) {
        Trace::Message("CVoipTransport::Init - Conferencer init failed");
        return false;
    }
    m_bInitialised = true;
    return true;
}

bool CVoipTransport::InitConference(Zeq::Platform::CRecursiveMutex* pLock, const std::string& sConfiguration,
    int iHeaderReserve, int iPacketOverhead, int iMicrophoneDevice, int iSpeakerDevice, void* pOwner,
    PFN_CONFERENCE_FRAME pfnConferenceFrame, PFN_ENGINE_EVENT pfnEvent, bool bMixerControl)
{
    // Loaded ahead of Init so that the stored device settings are in place before a microphone is
    // set up with them.
    SetDeviceConfiguration(sConfiguration);
    // Init reads this flag to decide whether to set up the conferencer, so it is raised first and
    // then replaced by the result. A failed Init thus leaves conference mode off.
    m_bConferenceMode = true;
    m_bConferenceMode = Init(pLock, nullptr, iHeaderReserve, iPacketOverhead, iMicrophoneDevice, iSpeakerDevice,
        pOwner, nullptr, pfnConferenceFrame, pfnEvent, bMixerControl);
    return m_bConferenceMode;
}

// Start can fail with some components up and others not. Raising m_bStarted makes Stop take its
// full tear-down branch, so each component's stop call must cope with one that was never set up.
// The engine stays initialised, and the false result lets Start return this call directly.
bool CVoipTransport::FailStart(const char* pszText)
{
    if (pszText)
        Trace::Message("%s", pszText);
    m_bStarted = true;
    Stop();
    return false;
}

// Builds names like "Speakers-Headset[16000]". The rate is part of the key, so Start must set
// m_iSampleRate before calling this. snprintf cuts the text at 599 characters instead of
// overrunning the buffer.
std::string CVoipTransport::MakeDeviceKey(const std::string& sSpeaker, const std::string& sMicrophone) const
{
    char szKey[600];
    std::snprintf(szKey, sizeof(szKey), "%s-%s[%d]", sSpeaker.c_str(), sMicrophone.c_str(), m_iSampleRate);
    return szKey;
}

// The frame size follows the codec's own rate, not the engine's: an 8 kHz codec gets 320 bytes
// even in a 16 kHz conference. The codec counts as current even when its Init fails, so callers
// must look at the result and not at m_iCodec.
bool CVoipTransport::SwitchVocoder(int iCodec)
{
    if (m_pVocoder)
        m_pVocoder->Stop();
    m_iCodec = iCodec;
    return m_pVocoder && m_pVocoder->Init(iCodec, FrameBytesOf(CVocoder::GetSampleRate(iCodec)));
}

// A narrowband main leg's frames are suppressed before they are upsampled,
// so the suppressor takes 160 samples at 8 kHz then.
void CVoipTransport::InitReceivedNoiseSuppressor()
{
    const bool bNarrowband = m_bConferenceMode && m_bNarrowbandMainLeg;
    const int iRate = bNarrowband ? 8000 : m_iSampleRate;
    m_noiseSuppressor.Init(static_cast<uint32_t>(FrameBytesOf(iRate) / 2), static_cast<uint32_t>(iRate));
}

void CVoipTransport::SetNarrowbandMainLeg(bool bNarrowband)
{
    // An unchanged width returns early, so the suppressor is not set up afresh in the middle of a
    // call for nothing.
    if (bNarrowband == m_bNarrowbandMainLeg)
        return;
    m_bNarrowbandMainLeg = bNarrowband;
    // Before Start the flag alone is enough, because Start works it out again from the codec and
    // sets up the suppressor itself.
    if (m_bStarted)
        InitReceivedNoiseSuppressor();
}

// Brings the components up so that each finds what it depends on: rates and key first, then the
// processing, the playout side, and the microphone last. In each step the injected fault is tested
// before the component's Init, so a faulted component is not touched. Any failure goes through
// FailStart.
bool CVoipTransport::Start(int iCodec, void* pFrameContext)
{
    if (!m_bInitialised)
        return false;
    // A second Start succeeds without looking at its arguments; the running codec and frame
    // context stay.
    if (m_bStarted)
        return true;
    m_pFrameContext = pFrameContext;
    m_iCodec = iCodec;
    const int iCodecRate = CVocoder::GetSampleRate(iCodec);
    // A plain leg runs everything at the codec's rate, so the engine frame and the vocoder frame
    // are equal: 320 bytes at 8 kHz.
    if (!m_bConferenceMode) {
        m_iSampleRate = iCodecRate;
        m_iFrameBytes = FrameBytesOf(m_iSampleRate);
        m_iVocoderFrameBytes = m_iFrameBytes;
    } else {
        // Devices and mixing run at 16 kHz whatever the main leg's codec. With an 8 kHz codec the
        // engine frame is 640 bytes and the vocoder frame 320, and the two samplers bridge the
        // gap. They are set up for a wideband main leg too, since a later main leg may be
        // narrowband.
        m_iSampleRate = kConferenceRate;
        m_iFrameBytes = FrameBytesOf(kConferenceRate);
        m_bNarrowbandMainLeg = iCodecRate == 8000;
        m_iVocoderFrameBytes = m_bNarrowbandMainLeg ? FrameBytesOf(8000) : m_iFrameBytes;
        if (Fails(EStartStep::ConfUpsampler) || !m_upsampler.Init(8000, kConferenceRate))
            return FailStart("CVoipTransport::Start - Can not init conf upsampler");
        if (Fails(EStartStep::ConfDownsampler) || !m_downsampler.Init(kConferenceRate, 8000)) {
            m_upsampler.Stop();
            return FailStart("CVoipTransport::Start - Can not init conf downsampler");
        }
    }
    m_sDeviceKey = MakeDeviceKey(m_sSpeakerName, m_sMicrophoneName);
    if (Fails(EStartStep::Vocoder) || !m_pVocoder || !m_pVocoder->Init(iCodec, m_iVocoderFrameBytes))
        return FailStart("CVoipTransport::Start - Vocoder init failed");
    InitReceivedNoiseSuppressor();
    if (Fails(EStartStep::Audio)
        || !m_audio.Init(&m_host, m_iSampleRate, m_iFrameBytes, m_sMicrophoneName, m_sDeviceKey, m_bMixerControl))
        return FailStart("CVoipTransport::Start - Audio init failed");
    // The jitter buffer knows only the playout interface, so either output device can be its sink.
    // It receives the pointer before that device has been initialised further down.
    CJitterBufferPlayout* pSink = m_bUseCoreAudio ? static_cast<CJitterBufferPlayout*>(&m_play) : &m_speaker;
    // Comes ahead of Init so that the buffer already knows a test will run its passes when it is
    // set up.
    if (m_bDrivenByHand)
        m_jitterBuffer.DriveByHand();
    if (Fails(EStartStep::JitterBuffer)
        || !m_jitterBuffer.Init(m_pLock, pSink, m_iSampleRate, 16, m_iFrameBytes, kJitterDelayBase,
            m_iPacketOverhead))
        return FailStart("CVoipTransport::Start - Jitterbuffer init failed");
    if (Fails(EStartStep::DtmfDetector) || !m_dtmfDetector.Init(m_iFrameBytes / 2, m_iSampleRate))
        return FailStart("CVoipTransport::Start - Dtmfdetector init failed");
    if (m_bUseCoreAudio) {
        if (Fails(EStartStep::Speaker)
            || !m_play.Init(m_pLock, &m_conferencer, &m_sessionGuid, m_iSampleRate, kSpeakerBufferMs, m_sSpeakerName))
            return FailStart("CVoipTransport::Start - Speaker init failed");
        // Has to follow m_play.Init, as it uses the opened device's latency. The 20 added is the
        // length of one frame: a latency of 30 gives a minimum delay of 50.
        m_jitterBuffer.SetMinimumDelay(m_play.GetLatency() + 20);
    } else {
        if (m_bDrivenByHand)
            m_speaker.GetWaveOut().DriveByHand();
        if (Fails(EStartStep::Speaker)
            || !m_speaker.Init(m_pLock, &m_conferencer, m_iFrameBytes, m_iSampleRate, kSpeakerBufferMs,
                m_iSpeakerDevice, m_sSpeakerName))
            return FailStart("CVoipTransport::Start - Speaker init failed");
    }
    if (!InitMicrophone())
        return FailStart(m_bUseCoreAudio ? "CVoipTransport::Start - WmMicrophone init failed"
                                         : "CVoipTransport::Start - Microphone init failed");
    // In a conference Init has already done this, and legs may have been added since, so it must
    // not be repeated here.
    if (!m_bConferenceMode
        && (Fails(EStartStep::Conferencer)
            || !m_conferencer.Init(m_pLock, this, m_pfnConferenceSend, kSpeakerBufferMs, m_iSampleRate,
                m_iFrameBytes / 2, m_iHeaderReserve)))
        return FailStart("CVoipTransport::Start - Conferencer init failed");
    // The wave-audio microphone traces its own cause.
    if (!StartMicrophone())
        return FailStart(m_bUseCoreAudio ? "CVoipTransport::Start - start of mic failed" : nullptr);
    m_bStarted = true;
    return true;
}

// Shared by Start and ChangeDevice, so an injected Microphone fault also hits a device change.
// Both paths pass this object as the user pointer that their static callbacks receive.
bool CVoipTransport::InitMicrophone()
{
    if (Fails(EStartStep::Microphone))
        return false;
    if (m_bUseCoreAudio)
        return m_record.Init(m_pLock, &m_sessionGuid, m_iFrameBytes, m_iSampleRate, m_sMicrophoneName,
            m_bMixerControl, this, &CVoipTransport::OnCoreAudioMicFrame, &CVoipTransport::OnSoundEvent);
    if (m_bDrivenByHand)
        m_microphone.DriveByHand();
    return m_microphone.Init(&m_configuration, m_pLock, this, &CVoipTransport::OnMicFrameThunk,
        &CVoipTransport::OnSoundEvent, m_iFrameBytes, m_iSampleRate, kMicrophoneBuffers, m_iMicrophoneDevice,
        m_bMixerControl);
}

bool CVoipTransport::StartMicrophone()
{
    if (Fails(EStartStep::StartMic))
        return false;
    if (m_bUseCoreAudio) {
        // The core-audio capture is switched to manual driving just before it starts, whereas the
        // wave-audio microphone is switched before its Init.
        if (m_bDrivenByHand)
            m_record.DriveByHand();
        return m_record.Start();
    }
    return m_microphone.StartSampling();
}

void CVoipTransport::StopMicrophone()
{
    if (m_bUseCoreAudio)
        m_record.Stop();
    else
        m_microphone.Stop();
}

// Asks the device itself and not m_bStarted. ChangeDevice and RefreshConferenceLeg use the answer
// to choose between altering a running engine and setting it up.
bool CVoipTransport::IsCapturing() const
{
    return m_bUseCoreAudio ? m_record.IsRunning() : m_microphone.IsSampling();
}

// Turns off the debug taps in the audio computation and the jitter buffer, so they do not carry
// over into the next call. Recordings begun with StartRecording or StartMixedRecording are not
// handled here.
void CVoipTransport::SwitchDebugRecordingsOff()
{
    m_audio.SetEcDtdRecording(false, std::string());
    m_audio.SetEcPerformRecording(false, std::string());
    m_audio.SetEcStatesRecording(false, std::string());
    m_jitterBuffer.SetConcealmentRecording(false, std::string());
    m_audio.SetMicSpeakerRecording(false, std::string());
    m_audio.SetMicVadRecording(false, std::string());
    m_audio.SetSpkVadRecording(false, std::string());
}

// Undoes one level per call. A started engine becomes merely initialised and can be started again;
// an initialised one becomes uninitialised; with neither, the result is false. Taking a running
// engine all the way down therefore needs two calls.
bool CVoipTransport::Stop()
{
    if (m_bStarted) {
        m_bStarted = false;
        // The order follows the data: first the jitter buffer that feeds the output, then the
        // devices whose threads call into this object, and only then the audio computation and
        // vocoder those threads use.
        m_jitterBuffer.Stop();
        if (m_bUseCoreAudio) {
            m_record.Stop();
            m_play.Stop();
        } else {
            m_microphone.Stop();
            m_speaker.Close();
        }
        m_audio.Uninit();
        if (m_pVocoder)
            m_pVocoder->Stop();
        m_conferencer.Clear();
        m_dtmfDetector.Uninit();
        // The received-audio suppressor keeps its memory: Start sets it up again.
        SwitchDebugRecordingsOff();
        // Conference mode ends with the running call, so another InitConference is needed to get
        // it back.
        if (m_bConferenceMode) {
            m_bConferenceMode = false;
            m_bNarrowbandMainLeg = false;
            m_downsampler.Stop();
            m_upsampler.Stop();
        }
        return true;
    }
    if (m_bInitialised) {
        m_bInitialised = false;
        // Outside conference mode the conferencer is set up only by Start, so an engine that was
        // merely initialised has nothing to clear.
        if (m_bConferenceMode)
            m_conferencer.Clear();
        return true;
    }
    return false;
}

// Replaces only the side that changed and leaves the rest of a running call alone. When a
// replacement fails, the whole engine is stopped and the result is false.
bool CVoipTransport::ChangeDevice(int iMicrophoneDevice, int iSpeakerDevice)
{
    if (!m_bInitialised)
        return false;
    std::string sSpeakerName;
    std::string sMicrophoneName;
    GetWaveDeviceName(Audio::EDataFlow::Render, iSpeakerDevice, sSpeakerName);
    GetWaveDeviceName(Audio::EDataFlow::Capture, iMicrophoneDevice, sMicrophoneName);
    // Both name and number are compared, because a number can come to stand for another device
    // when devices are added or removed, and a device can move to another number.
    const bool bMicrophoneChanged = sMicrophoneName != m_sMicrophoneName || iMicrophoneDevice != m_iMicrophoneDevice;
    const bool bSpeakerChanged = sSpeakerName != m_sSpeakerName || iSpeakerDevice != m_iSpeakerDevice;
    if (!bMicrophoneChanged && !bSpeakerChanged)
        return true;
    m_sDeviceKey = MakeDeviceKey(sSpeakerName, sMicrophoneName);
    // With nothing being captured there is no call to preserve, so the engine is set up again with
    // the stored parameters and the new devices. The key made above is built again by Start.
    if (!IsCapturing()) {
        Stop();
        return Init(m_pLock, nullptr, m_iHeaderReserve, m_iPacketOverhead, iMicrophoneDevice, iSpeakerDevice,
            m_pOwner, m_pfnFrame, m_pfnConferenceFrame, m_pfnEvent, m_bMixerControl);
    }
    // The old microphone is stopped before the audio computation changes device, so no frame from
    // it arrives under the new key.
    if (bMicrophoneChanged)
        StopMicrophone();
    m_audio.ChangeDevice(m_sDeviceKey);
    if (bMicrophoneChanged) {
        // Stored before the attempt, so after a failure a later Start tries the new device and not
        // the old one.
        m_iMicrophoneDevice = iMicrophoneDevice;
        m_sMicrophoneName = sMicrophoneName;
        if (!InitMicrophone()) {
            Trace::Message("CVoipTransport::Start - Microphone init failed");
            Stop();
            return false;
        }
        if (!StartMicrophone()) {
            Stop();
            return false;
        }
    } else if (!m_bUseCoreAudio) {
        // Only the speaker changed, so the wave-audio microphone keeps its device and is merely
        // woken.
        m_microphone.Wake();
    }
    if (bSpeakerChanged) {
        m_iSpeakerDevice = iSpeakerDevice;
        m_sSpeakerName = sSpeakerName;
        // Core audio finds its device by name, wave audio by number.
        const bool bChanged
            = m_bUseCoreAudio ? m_play.ChangeDevice(sSpeakerName) : m_speaker.ChangeDevice(iSpeakerDevice);
        if (!bChanged) {
            Trace::Message("CVoipTransport::ChangeDevice - Speaker init failed");
            Stop();
            return false;
        }
    }
    return true;
}

// Swaps the codec in mid-call only within one sample rate. Frame sizes, devices and the jitter
// buffer were set for that rate in Start, so going from 16 kHz to 8 kHz returns false and needs a
// Stop and a new Start.
bool CVoipTransport::ChangeCodec(int iCodec)
{
    if (iCodec == m_iCodec)
        return true;
    if (CVocoder::GetSampleRate(iCodec) != CVocoder::GetSampleRate(m_iCodec))
        return false;
    return SwitchVocoder(iCodec);
}

// The conferencer decides whether the new leg is the main one; here its id is only remembered. The
// vocoder and frame context follow when RefreshConferenceLeg is called for that leg.
bool CVoipTransport::AddConferenceLeg(void* pLegContext, int iCodec, int& iLegId)
{
    if (!m_bConferenceMode)
        return false;
    bool bIsMain = false;
    if (!m_conferencer.Add(iCodec, pLegContext, iLegId, bIsMain))
        return false;
    if (bIsMain)
        m_iMainLegId = iLegId;
    return true;
}

// For the main leg this is also what starts the engine: if nothing is being captured, Start runs
// with the leg's codec and context. If capture is running, the vocoder, bandwidth and context are
// brought into line with the leg. Other legs are only marked active.
void CVoipTransport::RefreshConferenceLeg(int iLegId)
{
    if (!m_bConferenceMode)
        return;
    if (iLegId == m_iMainLegId) {
        void* pContext = nullptr;
        int iCodec = 0;
        bool bIsMain = false;
        if (m_conferencer.GetLegInfo(iLegId, pContext, iCodec, bIsMain)) {
            if (IsCapturing()) {
                // Skipped for an equal codec, so the vocoder is not restarted in the middle of a
                // stream.
                if (iCodec != m_iCodec)
                    SwitchVocoder(iCodec);
                SetNarrowbandMainLeg(CVocoder::GetSampleRate(iCodec) == 8000);
                m_pFrameContext = pContext;
            } else {
                m_iCodec = iCodec;
                Start(iCodec, pContext);
            }
        }
    }
    m_conferencer.MarkActive(iLegId);
}

// Removing the main leg hands its role to a successor, whose codec, bandwidth and context take
// over the engine. The owner pointer goes back to the caller through ppOwner, which may be null
// and is not written outside conference mode.
void CVoipTransport::RemoveConferenceLeg(int iLegId, void** ppOwner)
{
    if (!m_bConferenceMode)
        return;
    void* pOwner = nullptr;
    if (iLegId != m_iMainLegId) {
        m_conferencer.Remove(iLegId, pOwner);
    } else {
        // The context belongs to the leg that is going away, so it is dropped before the removal.
        // It stays null if no successor is found.
        m_pFrameContext = nullptr;
        m_conferencer.Remove(iLegId, pOwner);
        int iSuccessor = -1;
        void* pContext = nullptr;
        int iCodec = 0;
        bool bIsMain = false;
        if (m_conferencer.FindMainSuccessor(iSuccessor)
            && m_conferencer.GetLegInfo(iSuccessor, pContext, iCodec, bIsMain)) {
            m_conferencer.PromoteToMain(iSuccessor);
            SwitchVocoder(iCodec);
            SetNarrowbandMainLeg(CVocoder::GetSampleRate(iCodec) == 8000);
            m_pFrameContext = pContext;
            m_iMainLegId = iSuccessor;
        } else {
            m_iMainLegId = -1;
        }
    }
    if (ppOwner)
        *ppOwner = pOwner;
}

// The main leg is coded by the transport's own vocoder and the others by the conferencer, so the
// change goes to one or the other. As in ChangeCodec, the sample rate has to stay the same.
bool CVoipTransport::ChangeConferenceLegCodec(int iLegId, int iCodec)
{
    if (!m_bConferenceMode)
        return false;
    void* pContext = nullptr;
    int iLegCodec = 0;
    bool bIsMain = false;
    if (!m_conferencer.GetLegInfo(iLegId, pContext, iLegCodec, bIsMain))
        return false;
    if (CVocoder::GetSampleRate(iLegCodec) != CVocoder::GetSampleRate(iCodec))
        return false;
    if (iLegId == m_iMainLegId)
        return SwitchVocoder(iCodec);
    return m_conferencer.ChangeLegCodec(iLegId, iCodec);
}

// Hold and Resume mirror each other: the jitter buffer is reset while the audio computation is
// held, which means after its Hold and before its Resume.
void CVoipTransport::Hold()
{
    if (!m_bInitialised)
        return;
    m_bHold = true;
    m_audio.Hold();
    m_jitterBuffer.Reset();
}

void CVoipTransport::Resume()
{
    if (!m_bInitialised)
        return;
    m_bHold = false;
    m_jitterBuffer.Reset();
    m_audio.Resume();
}

void CVoipTransport::MuteMicrophone(bool bMute)
{
    if (!m_bInitialised)
        return;
    if (m_bUseCoreAudio)
        m_record.SetMicrophoneMuted(bMute);
    else
        m_microphone.SetMicrophoneMuted(bMute);
}

bool CVoipTransport::IsMicrophoneMuted() const
{
    if (!m_bInitialised)
        return false;
    return m_bUseCoreAudio ? m_record.IsMicrophoneMuted() : m_microphone.IsMicrophoneMuted();
}

// Unlike the microphone's mute this works before Init, but Init then lifts it again.
void CVoipTransport::MuteSpeaker(bool bMute)
{
    if (m_bUseCoreAudio)
        m_play.SetSilent(bMute);
    else
        m_speaker.SetMute(bMute);
}

bool CVoipTransport::IsSpeakerMuted() const
{
    return m_bUseCoreAudio ? m_play.IsSilent() : m_speaker.IsMuted();
}

void CVoipTransport::SetDeviceConfiguration(const std::string& sText)
{
    m_configuration.Load(sText);
    // A text without device entries is no failure; the engine goes on and leaves only a trace.
    if (m_configuration.DeviceSpecific().GetCount() == 0)
        Trace::Message("No previous device configuration loaded");
}

std::string CVoipTransport::GetDeviceConfiguration()
{
    return m_configuration.Save(kConfigurationVersionHigh, kConfigurationVersionLow);
}

} // namespace VoiceEngine
