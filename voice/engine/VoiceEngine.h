#pragma once
// The one door into the voice engine: one object per call (or per
// conference, or audio test), owning one call-leg transport and forwarding
// to it. It adds a fixed answer for every operation when the transport
// could not be allocated, and holds the wave-out mixer of the playout device
// from a successful set-up until Stop when the caller asked for mixer
// control. No lock of its own: callers serialise under the framework mutex.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "voice/engine/VoipTransport.h"
#include "voice/engine/WaveOutMixer.h"

namespace VoiceEngine {

// The engine's version; the device configuration text carries the same.
void GetVersion(int32_t& iMajor, int32_t& iMinor);

class CVoiceEngine
{
public:
    // As when the transport could not be allocated (tests).
    struct TNoTransport { };

    CVoiceEngine();
    explicit CVoiceEngine(TNoTransport);
    ~CVoiceEngine();
    CVoiceEngine(const CVoiceEngine&) = delete;
    CVoiceEngine& operator=(const CVoiceEngine&) = delete;

    // pszConfiguration may be null (nothing loaded).
    bool Init(Zeq::Platform::CRecursiveMutex* pLock, const Audio::TGuid* pSessionGuid, const char* pszConfiguration,
        int iHeaderReserve, int iPacketOverhead, int iMicrophoneDevice, int iSpeakerDevice, void* pOwner,
        PFN_ENGINE_EVENT pfnEvent, PFN_ENCODED_FRAME pfnFrame, bool bMixerControl);
    bool InitConference(Zeq::Platform::CRecursiveMutex* pLock, const std::string& sConfiguration, int iHeaderReserve,
        int iPacketOverhead, int iMicrophoneDevice, int iSpeakerDevice, void* pOwner, PFN_ENGINE_EVENT pfnEvent,
        PFN_CONFERENCE_FRAME pfnConferenceFrame, bool bMixerControl);
    bool Start(int iCodec, void* pFrameContext);
    void Stop();
    bool IsStarted() const;
    bool IsInitialized() const;
    bool ChangeDevice(int iMicrophoneDevice, int iSpeakerDevice);
    bool ChangeCodec(int iCodec);
    void WriteFrame(const uint8_t* pPayload, int iSize, uint16_t usSequence);

    bool AddConferenceLeg(void* pLegContext, int iCodec, int& iLegId);
    void RefreshConferenceLeg(int iLegId);
    void RemoveConferenceLeg(int iLegId, void** ppOwner);
    bool ChangeConferenceLegCodec(int iLegId, int iCodec);
    void WriteConferenceFrame(int iLegId, const uint8_t* pPayload, int iSize, uint16_t usSequence);
    void GetConferenceStatistics(int iLegId, CConferenceLegStatistics& statistics);

    void GetStatistics(Zeq::Ng::CCallStatistics& statistics);
    void ResetStatistics();
    void GetSignalLevels(float afLevels[4]);
    void GetEchoFilter(float* pBuffer, int iMaxCount, int* piCount);
    bool StartRecording(const std::string& sPath);
    void StopRecording();
    bool StartMixedRecording(const std::string& sPath);
    void StopMixedRecording();

    void Hold();
    void Resume();
    void MuteMicrophone(bool bMute);
    bool IsMicrophoneMuted() const;
    void MuteSpeaker(bool bMute);
    bool IsSpeakerMuted() const;
    void SetReceivedAudioProcessing(bool bOn);
    bool IsReceivedAudioProcessing() const;

    bool InsertSound(const uint8_t* pPcm, int iBytes, int iRate, bool bRepeat, int iSoundId);
    bool InsertSoundWithFormat(const uint8_t* pData, int iBytes, const TWaveFormat& format, bool bRepeat,
        int iSoundId);
    bool StopInsertedSound();
    bool SendDtmfTone(char cDigit, int iSoundId);

    void EnableEchoCanceller(bool bOn);
    bool IsEchoCancellerEnabled() const;
    void FreezeEchoAdaptation(bool bOn);
    bool IsEchoAdaptationFrozen() const;
    void EnablePostFilter(bool bOn);
    bool IsPostFilterEnabled() const;

    void SetMicSpeakerRecording(bool bOn, const std::string& sFile);
    void SetEcDtdRecording(bool bOn, const std::string& sFile);
    void SetEcStatesRecording(bool bOn, const std::string& sFile);
    void SetEcPerformRecording(bool bOn, const std::string& sFile);
    void SetMicVadRecording(bool bOn, const std::string& sFile);
    void SetSpkVadRecording(bool bOn, const std::string& sFile);
    void SetConcealmentRecording(bool bOn, const std::string& sFile);

    std::string GetDeviceConfiguration();
    void SetDeviceConfiguration(const std::string& sText);

    // For tests.
    CVoipTransport* GetTransport() { return m_pTransport.get(); }
    bool HoldsWaveOutMixer() const { return m_mixerToken.has_value(); }

private:
    void AcquireWaveOutMixer(int iSpeakerDevice);
    void ReleaseWaveOutMixer();

    std::unique_ptr<CVoipTransport> m_pTransport;
    bool m_bMixerControl = true;
    int m_iSpeakerDevice = -1;
    // What the acquire handed out; the release goes by it.
    std::optional<TWaveOutMixerToken> m_mixerToken;
};

} // namespace VoiceEngine
