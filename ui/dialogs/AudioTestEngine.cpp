/*
 * Passes the audio test's calls on to a CVoiceEngine that it owns and brings the engine's
 * callbacks back to the test. Init stores the owner and registers two static functions together
 * with this object; OnEvent and OnFrame cast their context back to it and call the owner. Lengths
 * are checked where signed and unsigned types meet.
 */
#include "ui/dialogs/AudioTestEngine.h"

#include "framework/core/FrameworkLock.h"
#include "voice/engine/VoiceEngine.h"

namespace Zeq::Ng {

CAudioTestVoiceEngine::CAudioTestVoiceEngine()
    : m_pEngine(std::make_unique<VoiceEngine::CVoiceEngine>())
{
}

// Defaulted here and not in the header, where CVoiceEngine is only declared: unique_ptr needs the
// complete type to delete it.
CAudioTestVoiceEngine::~CAudioTestVoiceEngine() = default;

bool CAudioTestVoiceEngine::Init(const Platform::Audio::TGuid& sessionGuid, int32_t iInputDevice,
    int32_t iOutputDevice, IAudioTestEngineOwner& owner)
{
    // Stored before the engine's Init, so that a callback during it already finds the owner. The
    // pointer does not own its object, which must outlive the callbacks.
    m_pOwner = &owner;
    // No header room and no packet overhead: frames loop straight back.
    return m_pEngine->Init(&Synchronization::CSynchronization::GetMutex(), &sessionGuid, "", 0, 0, iInputDevice,
        iOutputDevice, this, &CAudioTestVoiceEngine::OnEvent, &CAudioTestVoiceEngine::OnFrame, true);
}

bool CAudioTestVoiceEngine::Start(int32_t iCodec)
{
    return m_pEngine->Start(iCodec, this);
}

bool CAudioTestVoiceEngine::IsStarted() const
{
    return m_pEngine->IsStarted();
}

void CAudioTestVoiceEngine::Stop()
{
    m_pEngine->Stop();
}

bool CAudioTestVoiceEngine::ChangeDevice(int32_t iInputDevice, int32_t iOutputDevice)
{
    return m_pEngine->ChangeDevice(iInputDevice, iOutputDevice);
}

void CAudioTestVoiceEngine::MuteSpeaker(bool bMute)
{
    m_pEngine->MuteSpeaker(bMute);
}

void CAudioTestVoiceEngine::MuteMicrophone(bool bMute)
{
    m_pEngine->MuteMicrophone(bMute);
}

void CAudioTestVoiceEngine::EnableEchoCanceller(bool bOn)
{
    m_pEngine->EnableEchoCanceller(bOn);
}

bool CAudioTestVoiceEngine::InsertSound(
    const uint8_t* pPcm, uint32_t uiBytes, int32_t iRate, bool bFlag, int32_t iMode)
{
    // A length above INT32_MAX would turn negative in the cast, so it is refused with false before
    // the engine is called.
    return uiBytes <= static_cast<uint32_t>(INT32_MAX)
        && m_pEngine->InsertSound(pPcm, static_cast<int>(uiBytes), iRate, bFlag, iMode);
}

void CAudioTestVoiceEngine::StopInsertedSound()
{
    m_pEngine->StopInsertedSound();
}

bool CAudioTestVoiceEngine::StartRecording(const std::string& sPath)
{
    return m_pEngine->StartRecording(sPath);
}

void CAudioTestVoiceEngine::StopRecording()
{
    m_pEngine->StopRecording();
}

void CAudioTestVoiceEngine::GetSignalLevels(float afLevels[4])
{
    m_pEngine->GetSignalLevels(afLevels);
}

void CAudioTestVoiceEngine::WriteFrame(const uint8_t* pFrame, uint32_t uiLength, uint16_t usSequence)
{
    if (uiLength <= static_cast<uint32_t>(INT32_MAX))
        m_pEngine->WriteFrame(pFrame, static_cast<int>(uiLength), usSequence);
}

void CAudioTestVoiceEngine::OnEvent(void* pOwner, int32_t iEvent, int32_t iValue)
{
    auto* pThis = static_cast<CAudioTestVoiceEngine*>(pOwner);
    if (pThis->m_pOwner)
        pThis->m_pOwner->OnEngineEvent(iEvent, iValue);
}

void CAudioTestVoiceEngine::OnFrame(void* pContext, uint8_t* pBuffer, int32_t iSize)
{
    auto* pThis = static_cast<CAudioTestVoiceEngine*>(pContext);
    // The sign is tested before the cast: a size of -1 would become 4294967295.
    if (pThis->m_pOwner && pBuffer && iSize > 0)
        pThis->m_pOwner->OnEncodedFrame(pBuffer, static_cast<uint32_t>(iSize));
}

} // namespace Zeq::Ng
