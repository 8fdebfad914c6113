/*
 * Declares the adapter through which call code drives a CVoiceEngine, and the factory that makes
 * it. Most adapter methods just convert their arguments and forward to m_pEngine, while Init also
 * stores the owner that the two static callbacks report to, so Init comes before Start. The engine
 * holds the adapter's address as callback context, so the adapter must stay alive for as long as
 * its engine can call back.
 */
#pragma once
// The voice engine as the call object sees it: each engine a CVoiceEngine
// on the framework mutex, its callbacks turned into the owner's calls, and
// the device look-ups over the wave-audio device lists. The program
// installs one factory with SetVoiceEngineFactory at start.
#include <memory>
#include <string>

#include "client/calls/CallVoiceEngine.h"
#include "voice/engine/VoiceEngine.h"

namespace VoiceEngine {

class CCallVoiceEngine final : public Zeq::Ng::IVoiceEngine
{
public:
    // The sound id of in-band DTMF tones; the call's own sounds use 0 and up.
    static constexpr int kDtmfToneSoundId = -1;

    CCallVoiceEngine() = default;
    // Takes over a ready engine, such as one built with TNoTransport. The initialiser here
    // replaces the member's default one, so no second engine is made. The pointer must not be
    // null, because the methods dereference it without a test.
    explicit CCallVoiceEngine(std::unique_ptr<CVoiceEngine> pEngine)
        : m_pEngine(std::move(pEngine))
    {
    }

    bool Init(const std::string& sGuid, const std::string& sDeviceConfiguration, uint32_t uiHeadroom,
        uint32_t uiReserved, uint32_t uiCaptureId, uint32_t uiPlayoutId, Zeq::Ng::IVoiceEngineOwner& owner,
        bool bWaveOutMixer) override;
    bool IsInitialized() const override { return m_pEngine->IsInitialized(); }
    // The second argument comes back as the context of OnFrame, which casts it to
    // CCallVoiceEngine*, so it has to be this object and nothing else.
    bool Start(uint32_t uiCodec) override { return m_pEngine->Start(static_cast<int>(uiCodec), this); }
    void Stop() override { m_pEngine->Stop(); }
    bool IsStarted() const override { return m_pEngine->IsStarted(); }

    void WriteFrame(const uint8_t* pPayload, uint32_t uiLength, uint16_t uiSequence) override;
    bool ChangeCodec(uint32_t uiCodec) override { return m_pEngine->ChangeCodec(static_cast<int>(uiCodec)); }
    bool ChangeDevice(uint32_t uiCaptureId, uint32_t uiPlayoutId) override
    {
        return m_pEngine->ChangeDevice(static_cast<int>(uiCaptureId), static_cast<int>(uiPlayoutId));
    }
    void Hold() override { m_pEngine->Hold(); }
    void Resume() override { m_pEngine->Resume(); }
    void MuteMicrophone(bool bOn) override { m_pEngine->MuteMicrophone(bOn); }
    void MuteSpeaker(bool bOn) override { m_pEngine->MuteSpeaker(bOn); }
    void InsertSound(const uint8_t* pPcm, uint32_t uiSize, uint32_t uiSampleRate, bool bFlag,
        uint32_t uiTag) override;
    // The interface returns nothing here, so the engine's answer whether the sound was stopped is
    // dropped.
    void StopInsertedSound() override { m_pEngine->StopInsertedSound(); }
    bool SendDtmfTone(char cDigit) override { return m_pEngine->SendDtmfTone(cDigit, kDtmfToneSoundId); }
    void SetReceivedAudioProcessing(bool bOn) override { m_pEngine->SetReceivedAudioProcessing(bOn); }

    void GetStatistics(Zeq::Ng::CCallStatistics& statistics) override { m_pEngine->GetStatistics(statistics); }
    void GetSignalLevels(float afLevels[4]) override { m_pEngine->GetSignalLevels(afLevels); }
    void GetEchoFilter(float* pValues, int32_t iCapacity, int32_t& iCount) override
    {
        // Starts at 0 because the engine leaves the count alone when it has no transport; iCount
        // is then still written, as 0.
        int iFound = 0;
        m_pEngine->GetEchoFilter(pValues, iCapacity, &iFound);
        iCount = iFound;
    }
    std::string GetDeviceConfiguration() override { return m_pEngine->GetDeviceConfiguration(); }

    void SetMicSpeakerRecording(bool bOn, const std::string& sFile) override
    {
        m_pEngine->SetMicSpeakerRecording(bOn, sFile);
    }
    void SetEcPerformRecording(bool bOn, const std::string& sFile) override
    {
        m_pEngine->SetEcPerformRecording(bOn, sFile);
    }
    void SetEcStatesRecording(bool bOn, const std::string& sFile) override
    {
        m_pEngine->SetEcStatesRecording(bOn, sFile);
    }
    void SetEcDtdRecording(bool bOn, const std::string& sFile) override { m_pEngine->SetEcDtdRecording(bOn, sFile); }

    // Gives access to operations that this adapter does not wrap, such as the conference legs. The
    // reference is valid only while the adapter lives.
    CVoiceEngine& GetEngine() { return *m_pEngine; }

private:
    // Static because the engine takes plain function pointers; the first argument carries the
    // adapter that a member function would have as this.
    static void OnEvent(void* pOwner, int32_t iEvent, int32_t iValue);
    static void OnFrame(void* pContext, uint8_t* pBuffer, int32_t iSize);

    std::unique_ptr<CVoiceEngine> m_pEngine = std::make_unique<CVoiceEngine>();
    // Not owned, and null until Init. Both callbacks test it, so anything that arrives earlier is
    // dropped.
    Zeq::Ng::IVoiceEngineOwner* m_pOwner = nullptr;
};

// Holds no state of its own: each look-up asks the device lists again, so an id is only as lasting
// as the list it came from. CreateEngine passes ownership to the caller, who must still call Init.
class CVoiceEngineFactory final : public Zeq::Ng::IVoiceEngineFactory
{
public:
    std::unique_ptr<Zeq::Ng::IVoiceEngine> CreateEngine() override;
    // The first device of a kind is its default.
    int32_t FindAudioDevice(uint32_t uiKind, const std::string& sName) override;
    // Gives an empty string for an unknown kind.
    std::string GetAudioDeviceName(uint32_t uiKind, int32_t iId) override;
    TDeviceFailure GetLastDeviceFailure() override;
};

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", braces optional; false for
// anything else.
bool ParseGuid(const std::string& sText, Audio::TGuid& guid);

} // namespace VoiceEngine
