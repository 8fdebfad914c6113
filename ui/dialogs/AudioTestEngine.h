#pragma once
// The voice engine as the audio test uses it: one engine of its own, away
// from any call, with the capture device looped back to the playback
// device. The test holds it through this interface, so that its tests can
// put a mock in its place. Control calls come under the framework lock.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/AudioTypes.h"

namespace VoiceEngine {
class CVoiceEngine;
}

namespace Zeq::Ng {

// What the engine reports. OnEngineEvent comes on the engine's
// callback-event thread with the framework lock held (1: the inserted sound
// played to its end, 5: it was cancelled); OnEncodedFrame on the capture
// thread without it, with each encoded frame.
class IAudioTestEngineOwner
{
public:
    virtual void OnEngineEvent(int32_t iEvent, int32_t iValue) = 0;
    virtual void OnEncodedFrame(const uint8_t* pFrame, uint32_t uiLength) = 0;

protected:
    ~IAudioTestEngineOwner() = default;
};

class IAudioTestEngine
{
public:
    virtual ~IAudioTestEngine() = default;
    // The engine on the two device numbers, under the program's session
    // identifier; its mixer reference held until Stop. False when a device
    // number does not exist.
    virtual bool Init(const Platform::Audio::TGuid& sessionGuid, int32_t iInputDevice, int32_t iOutputDevice,
        IAudioTestEngineOwner& owner)
        = 0;
    virtual bool Start(int32_t iCodec) = 0;
    virtual bool IsStarted() const = 0;
    virtual void Stop() = 0;
    virtual bool ChangeDevice(int32_t iInputDevice, int32_t iOutputDevice) = 0;
    virtual void MuteSpeaker(bool bMute) = 0;
    virtual void MuteMicrophone(bool bMute) = 0;
    virtual void EnableEchoCanceller(bool bOn) = 0;
    // 16-bit mono at iRate, mixed into the capture stream.
    virtual bool InsertSound(const uint8_t* pPcm, uint32_t uiBytes, int32_t iRate, bool bFlag, int32_t iMode) = 0;
    virtual void StopInsertedSound() = 0;
    virtual bool StartRecording(const std::string& sPath) = 0;
    virtual void StopRecording() = 0;
    // Microphone peak and energy, speaker peak and energy in dB since the
    // last call, each -100 when nothing was measured.
    virtual void GetSignalLevels(float afLevels[4]) = 0;
    virtual void WriteFrame(const uint8_t* pFrame, uint32_t uiLength, uint16_t usSequence) = 0;
};

// The real engine.
class CAudioTestVoiceEngine final : public IAudioTestEngine
{
public:
    CAudioTestVoiceEngine();
    ~CAudioTestVoiceEngine() override;

    bool Init(const Platform::Audio::TGuid& sessionGuid, int32_t iInputDevice, int32_t iOutputDevice,
        IAudioTestEngineOwner& owner) override;
    bool Start(int32_t iCodec) override;
    bool IsStarted() const override;
    void Stop() override;
    bool ChangeDevice(int32_t iInputDevice, int32_t iOutputDevice) override;
    void MuteSpeaker(bool bMute) override;
    void MuteMicrophone(bool bMute) override;
    void EnableEchoCanceller(bool bOn) override;
    bool InsertSound(const uint8_t* pPcm, uint32_t uiBytes, int32_t iRate, bool bFlag, int32_t iMode) override;
    void StopInsertedSound() override;
    bool StartRecording(const std::string& sPath) override;
    void StopRecording() override;
    void GetSignalLevels(float afLevels[4]) override;
    void WriteFrame(const uint8_t* pFrame, uint32_t uiLength, uint16_t usSequence) override;

    // For tests that drive the engine's passes by hand.
    VoiceEngine::CVoiceEngine& GetEngine() { return *m_pEngine; }

private:
    static void OnEvent(void* pOwner, int32_t iEvent, int32_t iValue);
    static void OnFrame(void* pContext, uint8_t* pBuffer, int32_t iSize);

    std::unique_ptr<VoiceEngine::CVoiceEngine> m_pEngine;
    IAudioTestEngineOwner* m_pOwner = nullptr;
};

} // namespace Zeq::Ng
