/*
 * Adapts the voice engine to the interface the calls' conference uses. Calls go down to m_pEngine
 * with unsigned values turned into int, and encoded frames come back through the static OnFrame,
 * which finds the adapter by its context pointer and passes them to the owner by leg id. The owner
 * is a plain pointer that stays set after Stop, so it must outlive the engine's callbacks.
 */
#include "voice/engine/ConferenceVoiceEngine.h"

#include <climits>

#include "framework/core/FrameworkLock.h"

namespace VoiceEngine {

bool CConferenceVoiceEngine::InitConference(const std::string& sDeviceConfiguration, uint32_t uiHeadroom,
    uint32_t uiReserved, uint32_t uiCaptureId, uint32_t uiPlayoutId, Zeq::Ng::IConferenceEngineOwner& owner,
    bool bWaveOutMixer)
{
    // Set before the engine is started, so that a frame arriving during the set-up already finds
    // its owner.
    m_pOwner = &owner;
    m_bInitialized = m_pEngine->InitConference(&Zeq::Ng::Synchronization::CSynchronization::GetMutex(),
        sDeviceConfiguration, static_cast<int>(uiHeadroom), static_cast<int>(uiReserved),
        static_cast<int>(uiCaptureId), static_cast<int>(uiPlayoutId), this, &CConferenceVoiceEngine::OnEvent,
        &CConferenceVoiceEngine::OnFrame, bWaveOutMixer);
    return m_bInitialized;
}

void CConferenceVoiceEngine::Stop()
{
    m_pEngine->Stop();
    m_bInitialized = false;
}

bool CConferenceVoiceEngine::AddConferenceLeg(uint32_t uiCodec, int32_t& iLeg)
{
    int iLegId = -1;
    // A codec above INT_MAX would turn negative in the cast and is refused. On failure iLeg keeps
    // the caller's value.
    if (uiCodec > static_cast<uint32_t>(INT_MAX) || !m_pEngine->AddConferenceLeg(this, static_cast<int>(uiCodec), iLegId))
        return false;
    iLeg = iLegId;
    return true;
}

void CConferenceVoiceEngine::RemoveConferenceLeg(int32_t iLeg)
{
    void* pContext = nullptr;
    // The context handed back is the adapter that AddConferenceLeg passed in, so it is not needed.
    m_pEngine->RemoveConferenceLeg(iLeg, &pContext);
}

void CConferenceVoiceEngine::WriteConferenceFrame(
    int32_t iLeg, const uint8_t* pPayload, uint32_t uiLength, uint16_t uiSequence)
{
    if (uiLength <= static_cast<uint32_t>(INT_MAX))
        m_pEngine->WriteConferenceFrame(iLeg, pPayload, static_cast<int>(uiLength), uiSequence);
}

void CConferenceVoiceEngine::GetEchoFilter(float* pValues, int32_t iCapacity, int32_t& iCount)
{
    // Starts at 0, so the caller reads a count of 0 if the engine sets none.
    int iFound = 0;
    m_pEngine->GetEchoFilter(pValues, iCapacity, &iFound);
    iCount = iFound;
}

bool CConferenceVoiceEngine::ChangeDevice(uint32_t uiCaptureId, uint32_t uiPlayoutId)
{
    return m_pEngine->ChangeDevice(static_cast<int>(uiCaptureId), static_cast<int>(uiPlayoutId));
}

void CConferenceVoiceEngine::OnEvent(void*, int32_t, int32_t)
{
    // The conference has no use for the engine's events.
}

void CConferenceVoiceEngine::OnFrame(void* pContext, int32_t iLeg, uint8_t* pBuffer, int32_t iSize)
{
    auto* pThis = static_cast<CConferenceVoiceEngine*>(pContext);
    // A negative size must not reach the cast: -1 would become 4294967295 bytes.
    if (pThis != nullptr && pThis->m_pOwner != nullptr && iSize >= 0)
        pThis->m_pOwner->OnConferenceFrame(iLeg, pBuffer, static_cast<uint32_t>(iSize));
}

} // namespace VoiceEngine
