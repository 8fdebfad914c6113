#pragma once
// What the conference of calls needs of its voice engine in conference
// mode: one engine mixes every call's leg, each leg with its own codec. The
// voice engine implements it; tests give a recording one.
#include <cstdint>
#include <memory>
#include <string>

#include "client/calls/CallVoiceEngine.h"

namespace Zeq::Ng {

class IConferenceEngineOwner
{
public:
    // An encoded frame for one leg, from the engine's capture thread, with
    // IVoiceEngine::kFrameHeadroom bytes of room in front of the payload.
    virtual void OnConferenceFrame(int32_t iLeg, uint8_t* pFrame, uint32_t uiLength) = 0;

protected:
    ~IConferenceEngineOwner() = default;
};

// Called under the framework lock.
class IConferenceVoiceEngine
{
public:
    virtual ~IConferenceVoiceEngine() = default;

    // uiHeadroom and uiReserved are passed as 18 and 0, as for a call's engine.
    virtual bool InitConference(const std::string& sDeviceConfiguration, uint32_t uiHeadroom, uint32_t uiReserved,
        uint32_t uiCaptureId, uint32_t uiPlayoutId, IConferenceEngineOwner& owner, bool bWaveOutMixer)
        = 0;
    virtual bool IsInitialized() const = 0;
    virtual void Stop() = 0;
    virtual bool AddConferenceLeg(uint32_t uiCodec, int32_t& iLeg) = 0;
    // The leg's settings read again once its call's own engine has stopped.
    virtual void RefreshConferenceLeg(int32_t iLeg) = 0;
    virtual void RemoveConferenceLeg(int32_t iLeg) = 0;
    virtual void WriteConferenceFrame(int32_t iLeg, const uint8_t* pPayload, uint32_t uiLength, uint16_t uiSequence)
        = 0;
    virtual void GetStatistics(CCallStatistics& statistics) = 0;
    virtual void GetEchoFilter(float* pValues, int32_t iCapacity, int32_t& iCount) = 0;
    virtual void GetSignalLevels(float afLevels[4]) = 0;
    virtual bool ChangeDevice(uint32_t uiCaptureId, uint32_t uiPlayoutId) = 0;
    virtual bool SendDtmfTone(char cDigit) = 0;
};

// Makes the conference engine of the process-wide conference.
class IConferenceEngineFactory
{
public:
    virtual std::unique_ptr<IConferenceVoiceEngine> CreateConferenceEngine() = 0;

protected:
    ~IConferenceEngineFactory() = default;
};

} // namespace Zeq::Ng
