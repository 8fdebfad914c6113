/*
 * Passes call, conference and audio-test operations to one transport made in the constructor,
 * after a null test that picks the answer to give without one. The other state kept here is the
 * wave-out mixer reference: set-up stores whether the caller wants it and for which speaker, and
 * m_mixerToken tells whether one is held. A successful Init or InitConference takes the reference,
 * ChangeDevice moves it, and a failed Start, Stop or the destructor gives it back.
 */
#include "voice/engine/VoiceEngine.h"

#include <new>

namespace VoiceEngine {

namespace {

// GetVersion hands these out. The version test compares them with the literals 7 and 8, so it has
// to change with them.
constexpr int32_t kVersionMajor = 7;
constexpr int32_t kVersionMinor = 8;

} // namespace

void GetVersion(int32_t& iMajor, int32_t& iMinor)
{
    iMajor = kVersionMajor;
    iMinor = kVersionMinor;
}

// The nothrow form turns a failed allocation into a null m_pTransport, which the forwarding
// methods test, instead of an exception. It covers the allocation alone: an exception thrown
// inside the CVoipTransport constructor would still reach the caller.
CVoiceEngine::CVoiceEngine()
    : m_pTransport(new (std::nothrow) CVoipTransport)
{
}

CVoiceEngine::CVoiceEngine(TNoTransport)
{
}

CVoiceEngine::~CVoiceEngine()
{
    // Covers an engine destroyed after set-up without a Stop. The body runs before the members are
    // destroyed, so the reference goes back while the transport still exists.
    ReleaseWaveOutMixer();
}

void CVoiceEngine::AcquireWaveOutMixer(int iSpeakerDevice)
{
    // One reference per engine: a second set-up without Stop replaces it.
    ReleaseWaveOutMixer();
    // The namespace qualifier is needed: without it the name would find this member function,
    // which would call itself without end.
    m_mixerToken = VoiceEngine::AcquireWaveOutMixer(iSpeakerDevice);
}

// The token is both the proof that a reference is held and the key to give it back, so a second
// call returns at once. When a failed Start has released it, the Stop that follows finds no token
// and leaves the references of other engines alone.
void CVoiceEngine::ReleaseWaveOutMixer()
{
    if (!m_mixerToken)
        return;
    VoiceEngine::ReleaseWaveOutMixer(*m_mixerToken);
    // Clearing the token makes the next call do nothing; otherwise the same reference would be
    // given back twice.
    m_mixerToken.reset();
}

// Loads the configuration, sets up the transport, then takes the mixer, in that order. The mixer
// comes last so that a refused set-up takes no reference that would have to be undone.
bool CVoiceEngine::Init(Zeq::Platform::CRecursiveMutex* pLock, const Audio::TGuid* pSessionGuid,
    const char* pszConfiguration, int iHeaderReserve, int iPacketOverhead, int iMicrophoneDevice, int iSpeakerDevice,
    void* pOwner, PFN_ENGINE_EVENT pfnEvent, PFN_ENCODED_FRAME pfnFrame, bool bMixerControl)
{
    if (!m_pTransport)
        return false;
    // Null skips the load, while a non-null pointer is passed on even when its text is empty. The
    // load comes before the transport's own Init.
    if (pszConfiguration)
        SetDeviceConfiguration(pszConfiguration);
    m_bMixerControl = bMixerControl;
    m_iSpeakerDevice = iSpeakerDevice;
    // The transport takes the frame callback before the event callback, the reverse of this
    // method's order, with a null argument between them.
    if (!m_pTransport->Init(pLock, pSessionGuid, iHeaderReserve, iPacketOverhead, iMicrophoneDevice, iSpeakerDevice,
            pOwner, pfnFrame, nullptr, pfnEvent, bMixerControl))
        return false;
    if (bMixerControl)
        AcquireWaveOutMixer(iSpeakerDevice);
    return true;
}

// Follows the same sequence as Init, but the configuration text goes in as an argument of the
// transport's InitConference rather than through SetDeviceConfiguration, and there is no session
// GUID.
bool CVoiceEngine::InitConference(Zeq::Platform::CRecursiveMutex* pLock, const std::string& sConfiguration,
    int iHeaderReserve, int iPacketOverhead, int iMicrophoneDevice, int iSpeakerDevice, void* pOwner,
    PFN_ENGINE_EVENT pfnEvent, PFN_CONFERENCE_FRAME pfnConferenceFrame, bool bMixerControl)
{
    if (!m_pTransport)
        return false;
    m_bMixerControl = bMixerControl;
    m_iSpeakerDevice = iSpeakerDevice;
    if (!m_pTransport->InitConference(pLock, sConfiguration, iHeaderReserve, iPacketOverhead, iMicrophoneDevice,
            iSpeakerDevice, pOwner, pfnConferenceFrame, pfnEvent, bMixerControl))
        return false;
    if (bMixerControl)
        AcquireWaveOutMixer(iSpeakerDevice);
    return true;
}

bool CVoiceEngine::Start(int iCodec, void* pFrameContext)
{
    if (!m_pTransport)
        return false;
    // The render device starts unmuted; a mute set before the start stays.
    const bool bSpeakerMuted = m_pTransport->IsSpeakerMuted();
    const bool bStarted = m_pTransport->Start(iCodec, pFrameContext);
    // The reference dates from set-up, so a start that fails gives it back here instead of keeping
    // it until Stop.
    if (!bStarted && m_bMixerControl)
        ReleaseWaveOutMixer();
    // Runs after a failed start too, so the caller's mute is kept either way. An unmuted state
    // needs no call, as that is how the device starts.
    if (bSpeakerMuted)
        MuteSpeaker(true);
    return bStarted;
}

void CVoiceEngine::Stop()
{
    if (!m_pTransport)
        return;
    // The transport stops first, so the mixer reference is held until playout has ended.
    m_pTransport->Stop();
    if (m_bMixerControl)
        ReleaseWaveOutMixer();
}

bool CVoiceEngine::IsStarted() const
{
    return m_pTransport && m_pTransport->IsStarted();
}

// Without a transport this answers true, while the other bool queries answer false. The caller
// learns of the failed allocation from Init and Start, which return false.
bool CVoiceEngine::IsInitialized() const
{
    return !m_pTransport || m_pTransport->IsInitialized();
}

// Gives the mixer reference back before the switch and takes one afterwards for the speaker then
// in use. From speaker 0, ChangeDevice(0, 1) drops the reference on 0 and takes one on 1; if the
// transport refuses, m_iSpeakerDevice is still 0 and the reference returns to 0.
bool CVoiceEngine::ChangeDevice(int iMicrophoneDevice, int iSpeakerDevice)
{
    if (!m_pTransport)
        return false;
    if (m_bMixerControl)
        ReleaseWaveOutMixer();
    const bool bChanged = m_pTransport->ChangeDevice(iMicrophoneDevice, iSpeakerDevice);
    if (m_bMixerControl) {
        // Updated under mixer control alone, because the value is read only to choose the mixer to
        // take again.
        if (bChanged)
            m_iSpeakerDevice = iSpeakerDevice;
        AcquireWaveOutMixer(m_iSpeakerDevice);
    }
    return bChanged;
}

bool CVoiceEngine::ChangeCodec(int iCodec)
{
    return m_pTransport && m_pTransport->ChangeCodec(iCodec);
}

void CVoiceEngine::WriteFrame(const uint8_t* pPayload, int iSize, uint16_t usSequence)
{
    if (m_pTransport)
        m_pTransport->WriteFrame(pPayload, iSize, usSequence);
}

// Without a transport iLegId is left as it was, so the caller must go by the return value before
// using the id.
bool CVoiceEngine::AddConferenceLeg(void* pLegContext, int iCodec, int& iLegId)
{
    return m_pTransport && m_pTransport->AddConferenceLeg(pLegContext, iCodec, iLegId);
}

void CVoiceEngine::RefreshConferenceLeg(int iLegId)
{
    if (m_pTransport)
        m_pTransport->RefreshConferenceLeg(iLegId);
}

// Without a transport *ppOwner is not written, so the caller should set it beforehand.
void CVoiceEngine::RemoveConferenceLeg(int iLegId, void** ppOwner)
{
    if (m_pTransport)
        m_pTransport->RemoveConferenceLeg(iLegId, ppOwner);
}

bool CVoiceEngine::ChangeConferenceLegCodec(int iLegId, int iCodec)
{
    return m_pTransport && m_pTransport->ChangeConferenceLegCodec(iLegId, iCodec);
}

void CVoiceEngine::WriteConferenceFrame(int iLegId, const uint8_t* pPayload, int iSize, uint16_t usSequence)
{
    if (m_pTransport)
        m_pTransport->WriteConferenceFrame(iLegId, pPayload, iSize, usSequence);
}

// Without a transport the caller's structure is reset to its defaults, so old figures do not pass
// for current ones.
void CVoiceEngine::GetConferenceStatistics(int iLegId, CConferenceLegStatistics& statistics)
{
    if (m_pTransport)
        m_pTransport->GetConferenceStatistics(iLegId, statistics);
    else
        statistics = {};
}

// Unlike GetConferenceStatistics, this leaves the caller's values alone when there is no
// transport, so pass an initialised object.
void CVoiceEngine::GetStatistics(Zeq::Ng::CCallStatistics& statistics)
{
    if (m_pTransport)
        m_pTransport->GetStatistics(statistics);
}

void CVoiceEngine::ResetStatistics()
{
    if (m_pTransport)
        m_pTransport->ResetStatistics();
}

// The 4 in the parameter is not enforced by the language: the caller must supply room for four
// floats. The zeros given without a transport differ from the -100 that a started engine reports
// when nothing was measured since the last read.
void CVoiceEngine::GetSignalLevels(float afLevels[4])
{
    if (m_pTransport) {
        m_pTransport->GetSignalLevels(afLevels);
        return;
    }
    for (int i = 0; i < 4; ++i)
        afLevels[i] = 0.0f;
}

// Without a transport neither the buffer nor *piCount is written, so the caller should set the
// count to 0 first, as CCallVoiceEngine does.
void CVoiceEngine::GetEchoFilter(float* pBuffer, int iMaxCount, int* piCount)
{
    if (m_pTransport)
        m_pTransport->GetEchoFilter(pBuffer, iMaxCount, piCount);
}

bool CVoiceEngine::StartRecording(const std::string& sPath)
{
    return m_pTransport && m_pTransport->StartRecording(sPath);
}

void CVoiceEngine::StopRecording()
{
    if (m_pTransport)
        m_pTransport->StopRecording();
}

bool CVoiceEngine::StartMixedRecording(const std::string& sPath)
{
    return m_pTransport && m_pTransport->StartMixedRecording(sPath);
}

void CVoiceEngine::StopMixedRecording()
{
    if (m_pTransport)
        m_pTransport->StopMixedRecording();
}

void CVoiceEngine::Hold()
{
    if (m_pTransport)
        m_pTransport->Hold();
}

void CVoiceEngine::Resume()
{
    if (m_pTransport)
        m_pTransport->Resume();
}

void CVoiceEngine::MuteMicrophone(bool bMute)
{
    if (m_pTransport)
        m_pTransport->MuteMicrophone(bMute);
}

bool CVoiceEngine::IsMicrophoneMuted() const
{
    return m_pTransport && m_pTransport->IsMicrophoneMuted();
}

void CVoiceEngine::MuteSpeaker(bool bMute)
{
    if (m_pTransport)
        m_pTransport->MuteSpeaker(bMute);
}

bool CVoiceEngine::IsSpeakerMuted() const
{
    return m_pTransport && m_pTransport->IsSpeakerMuted();
}

// Set this after Init, which switches the processing off again.
void CVoiceEngine::SetReceivedAudioProcessing(bool bOn)
{
    if (m_pTransport)
        m_pTransport->SetReceivedAudioProcessing(bOn);
}

bool CVoiceEngine::IsReceivedAudioProcessing() const
{
    return m_pTransport && m_pTransport->IsReceivedAudioProcessing();
}

bool CVoiceEngine::InsertSound(const uint8_t* pPcm, int iBytes, int iRate, bool bRepeat, int iSoundId)
{
    return m_pTransport && m_pTransport->InsertSound(pPcm, iBytes, iRate, bRepeat, iSoundId);
}

bool CVoiceEngine::InsertSoundWithFormat(const uint8_t* pData, int iBytes, const TWaveFormat& format, bool bRepeat,
    int iSoundId)
{
    return m_pTransport && m_pTransport->InsertSoundWithFormat(pData, iBytes, format, bRepeat, iSoundId);
}

bool CVoiceEngine::StopInsertedSound()
{
    return m_pTransport && m_pTransport->StopInsertedSound();
}

bool CVoiceEngine::SendDtmfTone(char cDigit, int iSoundId)
{
    return m_pTransport && m_pTransport->SendDtmfTone(cDigit, iSoundId);
}

// The switch is kept in the transport and no copy is held here, so it can be set and read before
// Init.
void CVoiceEngine::EnableEchoCanceller(bool bOn)
{
    if (m_pTransport)
        m_pTransport->EnableEchoCanceller(bOn);
}

bool CVoiceEngine::IsEchoCancellerEnabled() const
{
    return m_pTransport && m_pTransport->IsEchoCancellerEnabled();
}

void CVoiceEngine::FreezeEchoAdaptation(bool bOn)
{
    if (m_pTransport)
        m_pTransport->FreezeEchoAdaptation(bOn);
}

bool CVoiceEngine::IsEchoAdaptationFrozen() const
{
    return m_pTransport && m_pTransport->IsEchoAdaptationFrozen();
}

void CVoiceEngine::EnablePostFilter(bool bOn)
{
    if (m_pTransport)
        m_pTransport->EnablePostFilter(bOn);
}

bool CVoiceEngine::IsPostFilterEnabled() const
{
    return m_pTransport && m_pTransport->IsPostFilterEnabled();
}

// This and the six recording switches below return nothing, so a caller cannot learn from them
// whether the recording took effect.
void CVoiceEngine::SetMicSpeakerRecording(bool bOn, const std::string& sFile)
{
    if (m_pTransport)
        m_pTransport->SetMicSpeakerRecording(bOn, sFile);
}

void CVoiceEngine::SetEcDtdRecording(bool bOn, const std::string& sFile)
{
    if (m_pTransport)
        m_pTransport->SetEcDtdRecording(bOn, sFile);
}

void CVoiceEngine::SetEcStatesRecording(bool bOn, const std::string& sFile)
{
    if (m_pTransport)
        m_pTransport->SetEcStatesRecording(bOn, sFile);
}

void CVoiceEngine::SetEcPerformRecording(bool bOn, const std::string& sFile)
{
    if (m_pTransport)
        m_pTransport->SetEcPerformRecording(bOn, sFile);
}

void CVoiceEngine::SetMicVadRecording(bool bOn, const std::string& sFile)
{
    if (m_pTransport)
        m_pTransport->SetMicVadRecording(bOn, sFile);
}

void CVoiceEngine::SetSpkVadRecording(bool bOn, const std::string& sFile)
{
    if (m_pTransport)
        m_pTransport->SetSpkVadRecording(bOn, sFile);
}

void CVoiceEngine::SetConcealmentRecording(bool bOn, const std::string& sFile)
{
    if (m_pTransport)
        m_pTransport->SetConcealmentRecording(bOn, sFile);
}

// An empty result does not prove that there is no transport: one without a loaded configuration
// can return empty text as well.
std::string CVoiceEngine::GetDeviceConfiguration()
{
    return m_pTransport ? m_pTransport->GetDeviceConfiguration() : std::string();
}

void CVoiceEngine::SetDeviceConfiguration(const std::string& sText)
{
    if (m_pTransport)
        m_pTransport->SetDeviceConfiguration(sText);
}

} // namespace VoiceEngine
