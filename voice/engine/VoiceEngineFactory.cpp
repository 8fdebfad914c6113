/*
 * Joins the call object's interface, with its unsigned numbers and strings, to CVoiceEngine, with
 * its ints, pointers and plain function callbacks. Init hands the adapter itself to the engine as
 * callback context, so events and encoded frames come back through the static OnEvent and OnFrame
 * to the stored owner. The factory half translates device kinds into data flows for the look-ups,
 * and back again when it reports the last open failure.
 */
#include "voice/engine/VoiceEngineFactory.h"

#include <uuid/uuid.h>

#include "framework/core/FrameworkLock.h"
#include "platform/audio/AudioBackend.h"
#include "voice/engine/WaveDeviceList.h"

namespace VoiceEngine {

namespace {

// eFlow is written only when the answer is true, so callers must test the result before using it.
bool FlowOf(uint32_t uiKind, Audio::EDataFlow& eFlow)
{
    switch (uiKind) {
    case Zeq::Ng::IVoiceEngineFactory::kindCapture:
        eFlow = Audio::EDataFlow::Capture;
        return true;
    case Zeq::Ng::IVoiceEngineFactory::kindPlayout:
        eFlow = Audio::EDataFlow::Render;
        return true;
    default:
        return false;
    }
}

} // namespace

// Writes guid only on success. Text of 38 characters with both braces is cut to the inner 36; with
// one brace it has 37 and fails the length test.
bool ParseGuid(const std::string& sText, Audio::TGuid& guid)
{
    std::string sBare = sText;
    if (sBare.size() == 38 && sBare.front() == '{' && sBare.back() == '}')
        sBare = sBare.substr(1, 36);
    if (sBare.size() != 36)
        return false;
    uuid_t uuid;
    if (uuid_parse(sBare.c_str(), uuid) != 0)
        return false;
    // uuid_parse stores the bytes in the order of the text, so a GUID that begins with D0 and ends
    // with 6F gives guid[0] = 0xD0 and guid[15] = 0x6F.
    std::copy(uuid, uuid + 16, guid.begin());
    return true;
}

bool CCallVoiceEngine::Init(const std::string& sGuid, const std::string& sDeviceConfiguration, uint32_t uiHeadroom,
    uint32_t uiReserved, uint32_t uiCaptureId, uint32_t uiPlayoutId, Zeq::Ng::IVoiceEngineOwner& owner,
    bool bWaveOutMixer)
{
    // Stored before the engine receives its callbacks, so an event raised during set-up already
    // finds the owner. Only the address is kept: the owner must outlive its use by this engine.
    m_pOwner = &owner;
    Audio::TGuid guid {};
    // Text that does not parse is no error here; the engine is then set up with a null session
    // GUID.
    const bool bGuid = ParseGuid(sGuid, guid);
    return m_pEngine->Init(&Zeq::Ng::Synchronization::CSynchronization::GetMutex(), bGuid ? &guid : nullptr,
        sDeviceConfiguration.c_str(), static_cast<int>(uiHeadroom), static_cast<int>(uiReserved),
        static_cast<int>(uiCaptureId), static_cast<int>(uiPlayoutId), this, &CCallVoiceEngine::OnEvent,
        &CCallVoiceEngine::OnFrame, bWaveOutMixer);
}

void CCallVoiceEngine::WriteFrame(const uint8_t* pPayload, uint32_t uiLength, uint16_t uiSequence)
{
    // A larger length would turn negative in the cast to int, so such a frame is dropped.
    if (uiLength <= static_cast<uint32_t>(INT32_MAX))
        m_pEngine->WriteFrame(pPayload, static_cast<int>(uiLength), uiSequence);
}

void CCallVoiceEngine::InsertSound(const uint8_t* pPcm, uint32_t uiSize, uint32_t uiSampleRate, bool bFlag,
    uint32_t uiTag)
{
    if (uiSize <= static_cast<uint32_t>(INT32_MAX) && uiSampleRate <= static_cast<uint32_t>(INT32_MAX))
        m_pEngine->InsertSound(pPcm, static_cast<int>(uiSize), static_cast<int>(uiSampleRate), bFlag,
            static_cast<int>(uiTag));
}

void CCallVoiceEngine::OnEvent(void* pOwner, int32_t iEvent, int32_t iValue)
{
    auto* pThis = static_cast<CCallVoiceEngine*>(pOwner);
    if (pThis->m_pOwner)
        pThis->m_pOwner->OnVoiceEngineEvent(static_cast<uint32_t>(iEvent), static_cast<uint32_t>(iValue));
}

// The context is the pointer that Start passes as frame context, while OnEvent gets the one from
// Init; both are this adapter. A negative size is dropped because the cast would make -1 into
// 4294967295.
void CCallVoiceEngine::OnFrame(void* pContext, uint8_t* pBuffer, int32_t iSize)
{
    auto* pThis = static_cast<CCallVoiceEngine*>(pContext);
    if (pThis->m_pOwner && iSize >= 0)
        pThis->m_pOwner->OnEncodedFrame(pBuffer, static_cast<uint32_t>(iSize));
}

std::unique_ptr<Zeq::Ng::IVoiceEngine> CVoiceEngineFactory::CreateEngine()
{
    return std::make_unique<CCallVoiceEngine>();
}

// A name that is not found falls back to device 0, and kNoDevice is kept for an unknown kind or an
// empty device list. A caller therefore cannot tell from a 0 whether the name matched.
int32_t CVoiceEngineFactory::FindAudioDevice(uint32_t uiKind, const std::string& sName)
{
    Audio::EDataFlow eFlow {};
    if (!FlowOf(uiKind, eFlow) || GetWaveDeviceCount(eFlow) == 0)
        return kNoDevice;
    const int iDevice = FindWaveDevice(eFlow, sName);
    return iDevice >= 0 ? iDevice : 0;
}

std::string CVoiceEngineFactory::GetAudioDeviceName(uint32_t uiKind, int32_t iId)
{
    Audio::EDataFlow eFlow {};
    std::string sName;
    if (FlowOf(uiKind, eFlow))
        GetWaveDeviceName(eFlow, iId, sName);
    return sName;
}

Zeq::Ng::IVoiceEngineFactory::TDeviceFailure CVoiceEngineFactory::GetLastDeviceFailure()
{
    const Audio::TOpenFailure failure = Audio::LastOpenFailure();
    TDeviceFailure last;
    last.uiNumber = failure.uiNumber;
    last.uiKind = failure.eFlow == Audio::EDataFlow::Capture ? kindCapture : kindPlayout;
    last.sDevice = failure.sDevice;
    last.sReason = failure.sReason;
    return last;
}

} // namespace VoiceEngine
