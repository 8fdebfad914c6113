#pragma once
// The voice engine as the conference of calls sees it: one CVoiceEngine in
// conference mode on the framework mutex, every leg with the adapter as its
// context, so the legs' encoded frames come back to the conference by leg
// id. The program installs one factory with SetConferenceEngineFactory at
// start.
#include <memory>
#include <string>

#include "client/calls/ConferenceEngine.h"
#include "voice/engine/VoiceEngine.h"

namespace VoiceEngine {

class CConferenceVoiceEngine final : public Zeq::Ng::IConferenceVoiceEngine
{
public:
    CConferenceVoiceEngine() = default;
    explicit CConferenceVoiceEngine(std::unique_ptr<CVoiceEngine> pEngine)
        : m_pEngine(std::move(pEngine))
    {
    }

    bool InitConference(const std::string& sDeviceConfiguration, uint32_t uiHeadroom, uint32_t uiReserved,
        uint32_t uiCaptureId, uint32_t uiPlayoutId, Zeq::Ng::IConferenceEngineOwner& owner,
        bool bWaveOutMixer) override;
    bool IsInitialized() const override { return m_bInitialized; }
    void Stop() override;
    bool AddConferenceLeg(uint32_t uiCodec, int32_t& iLeg) override;
    void RefreshConferenceLeg(int32_t iLeg) override { m_pEngine->RefreshConferenceLeg(iLeg); }
    void RemoveConferenceLeg(int32_t iLeg) override;
    void WriteConferenceFrame(int32_t iLeg, const uint8_t* pPayload, uint32_t uiLength, uint16_t uiSequence) override;
    void GetStatistics(Zeq::Ng::CCallStatistics& statistics) override { m_pEngine->GetStatistics(statistics); }
    void GetEchoFilter(float* pValues, int32_t iCapacity, int32_t& iCount) override;
    void GetSignalLevels(float afLevels[4]) override { m_pEngine->GetSignalLevels(afLevels); }
    bool ChangeDevice(uint32_t uiCaptureId, uint32_t uiPlayoutId) override;
    bool SendDtmfTone(char cDigit) override { return m_pEngine->SendDtmfTone(cDigit, kDtmfToneSoundId); }

    CVoiceEngine& GetEngine() { return *m_pEngine; }

private:
    // The sound id of in-band DTMF tones, as for a call's engine.
    static constexpr int kDtmfToneSoundId = -1;
    static void OnEvent(void* pOwner, int32_t iEvent, int32_t iValue);
    static void OnFrame(void* pContext, int32_t iLeg, uint8_t* pBuffer, int32_t iSize);

    std::unique_ptr<CVoiceEngine> m_pEngine = std::make_unique<CVoiceEngine>();
    Zeq::Ng::IConferenceEngineOwner* m_pOwner = nullptr;
    // The engine reports itself initialised before any set-up; the
    // conference asks whether its own set-up worked.
    bool m_bInitialized = false;
};

class CConferenceEngineFactory final : public Zeq::Ng::IConferenceEngineFactory
{
public:
    std::unique_ptr<Zeq::Ng::IConferenceVoiceEngine> CreateConferenceEngine() override
    {
        return std::make_unique<CConferenceVoiceEngine>();
    }
};

} // namespace VoiceEngine
