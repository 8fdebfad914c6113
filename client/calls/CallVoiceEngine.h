#pragma once
// What a call needs of the voice engine: the facade of one call's audio path
// (or of the conference's), the call statistics record it fills, and the
// audio-device look-ups. The voice engine implements IVoiceEngineFactory and
// installs it with SetVoiceEngineFactory; until then no engine can be made
// and a call's start fails as when the engine does not initialise.
#include <cstdint>
#include <memory>
#include <string>

namespace Zeq::Ng {

// The call statistics record, fields in the voice engine's order.
struct CCallStatistics
{
    int32_t iPacketsReceived = 0;
    int64_t iBytesReceived = 0;
    int32_t iPacketsLost = 0;
    double dLossPercent = 0.0;
    int32_t iReceivedRate = 0;
    int32_t iJitterDelaySecond = 0;
    int32_t iJitterDelay = 0;
    int32_t iLatePackets = 0;
    double dCompressionPercent = 0.0;
    double dExpansionPercent = 0.0;
    int32_t iRebufferEvents = 0;
    int32_t iPlayoutFill = 0;
    double dEffectiveSampleRate = 0.0;
    int32_t iLineQuality = 0;

    bool operator==(const CCallStatistics&) const = default;
};

// The engine's reports to its owner. OnVoiceEngineEvent runs on the engine's
// callback-event thread: 1 an inserted sound finished, 5 one was cancelled
// (value: the sound's tag), 3 a DTMF digit was detected (value: the digit).
// OnEncodedFrame runs on the capture thread with every encoded frame; the
// frame has kFrameHeadroom bytes of room in front of the payload.
class IVoiceEngineOwner
{
public:
    virtual void OnVoiceEngineEvent(uint32_t uiEvent, uint32_t uiValue) = 0;
    virtual void OnEncodedFrame(uint8_t* pFrame, uint32_t uiLength) = 0;

protected:
    ~IVoiceEngineOwner() = default;
};

// One engine. Calls come from the owner under the framework lock.
class IVoiceEngine
{
public:
    static constexpr uint32_t kFrameHeadroom = 18;

    virtual ~IVoiceEngine() = default;

    // sGuid replaces the identifier the engine would make for itself;
    // uiHeadroom and uiReserved are passed as 18 and 0.
    virtual bool Init(const std::string& sGuid, const std::string& sDeviceConfiguration, uint32_t uiHeadroom,
        uint32_t uiReserved, uint32_t uiCaptureId, uint32_t uiPlayoutId, IVoiceEngineOwner& owner,
        bool bWaveOutMixer)
        = 0;
    virtual bool IsInitialized() const = 0;
    // False without a transport or when the start fails.
    virtual bool Start(uint32_t uiCodec) = 0;
    virtual void Stop() = 0;
    virtual bool IsStarted() const = 0;

    virtual void WriteFrame(const uint8_t* pPayload, uint32_t uiLength, uint16_t uiSequence) = 0;
    // Only to a codec of the same sample rate.
    virtual bool ChangeCodec(uint32_t uiCodec) = 0;
    virtual bool ChangeDevice(uint32_t uiCaptureId, uint32_t uiPlayoutId) = 0;
    // Received frames are ignored and the jitter buffer reset until Resume.
    virtual void Hold() = 0;
    virtual void Resume() = 0;
    virtual void MuteMicrophone(bool bOn) = 0;
    virtual void MuteSpeaker(bool bOn) = 0;
    virtual void InsertSound(const uint8_t* pPcm, uint32_t uiSize, uint32_t uiSampleRate, bool bFlag,
        uint32_t uiTag)
        = 0;
    virtual void StopInsertedSound() = 0;
    virtual bool SendDtmfTone(char cDigit) = 0;
    virtual void SetReceivedAudioProcessing(bool bOn) = 0;

    virtual void GetStatistics(CCallStatistics& statistics) = 0;
    // Microphone peak and energy, speaker peak and energy, in dB.
    virtual void GetSignalLevels(float afLevels[4]) = 0;
    // Up to iCapacity coefficients of the echo canceller's filter; iCount
    // gets how many were written.
    virtual void GetEchoFilter(float* pValues, int32_t iCapacity, int32_t& iCount) = 0;
    virtual std::string GetDeviceConfiguration() = 0;

    // The four debug WAVE recordings.
    virtual void SetMicSpeakerRecording(bool bOn, const std::string& sFile) = 0;
    virtual void SetEcPerformRecording(bool bOn, const std::string& sFile) = 0;
    virtual void SetEcStatesRecording(bool bOn, const std::string& sFile) = 0;
    virtual void SetEcDtdRecording(bool bOn, const std::string& sFile) = 0;
};

class IVoiceEngineFactory
{
public:
    enum EDeviceKind : uint32_t {
        kindCapture = 1,
        kindPlayout = 2,
    };
    static constexpr int32_t kNoDevice = -1;

    virtual ~IVoiceEngineFactory() = default;
    virtual std::unique_ptr<IVoiceEngine> CreateEngine() = 0;
    // The id of the named device of the kind, the system's default for an
    // unknown name, kNoDevice when the kind has no device at all.
    virtual int32_t FindAudioDevice(uint32_t uiKind, const std::string& sName) = 0;
    virtual std::string GetAudioDeviceName(uint32_t uiKind, int32_t iId) = 0;

    // The last sound device that could not be opened; uiNumber counts the
    // failures (0: none yet).
    struct TDeviceFailure
    {
        uint64_t uiNumber = 0;
        uint32_t uiKind = kindPlayout;
        std::string sDevice;
        std::string sReason;
    };
    virtual TDeviceFailure GetLastDeviceFailure() = 0;
};

// Not owned; nullptr removes. Under the framework lock.
void SetVoiceEngineFactory(IVoiceEngineFactory* pFactory);
IVoiceEngineFactory* GetVoiceEngineFactory();

} // namespace Zeq::Ng
