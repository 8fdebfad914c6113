#pragma once
// What the audio computation needs of its call-leg transport: the speaker
// play position and stream, the device clocks, the microphone volume and
// boost, the conferencer's two mixes, encode-and-send, the jitter buffer's
// received-frame entry and the device configuration. The transport
// implements it; every call comes from the capture thread except
// GetDeviceConfiguration, which set-up, release and device change use.
#include "voice/engine/base/DeviceConfiguration.h"

#include <cstdint>

namespace VoiceEngine {

class IAudioComputationHost
{
public:
    virtual ~IAudioComputationHost() = default;

    // The speaker play position, in bytes, for a capture time stamp.
    virtual int64_t GetPlayOutPosition(int64_t nCaptureTime) = 0;
    // Measured rate over nominal; false while nothing was measured.
    virtual bool GetMicrophoneRate(double& dRate) = 0;
    virtual bool GetSpeakerRate(double& dRate) = 0;
    // Samples of the played stream from a byte position: the main leg's, and
    // the mix of every leg that the loudspeaker played. At least two frames
    // can be read from the pointer. bAhead: the position is at or beyond what
    // the speaker buffer received; bUnderrunEnded: one-shot, cleared by reading.
    virtual const int16_t* GetLastSpeakerFrame(int64_t nPosition, bool& bAhead, bool& bUnderrunEnded) = 0;
    virtual const int16_t* GetLastSpeakerFrameMix(int64_t nPosition, bool& bAhead, bool& bUnderrunEnded) = 0;
    virtual bool HasMicrophoneBoost() = 0;
    virtual void SetMicrophoneVolume(int nVolume) = 0;
    virtual void SetMicrophoneBoost(bool bBoost) = 0;
    // The conferencer: the other legs' played audio into the local mix, and
    // the microphone frame with the main leg's for the other legs; the
    // microphone frame comes back with the other legs added, for the main leg.
    virtual void MixFarEnd(int16_t* pFrame, int64_t nPosition) = 0;
    virtual void MixMicrophone(int16_t* pMicrophone, const int16_t* pMainLeg) = 0;
    virtual void EncodeAndSend(int16_t* pFrame, int nBytes) = 0;
    // A frame for the jitter buffer as if received: sequence number and payload size.
    virtual void PutFrame(const int16_t* pFrame, int nBytes, uint16_t uiSequence, int nPayload) = 0;
    virtual CDeviceConfiguration& GetDeviceConfiguration() = 0;
};

} // namespace VoiceEngine
