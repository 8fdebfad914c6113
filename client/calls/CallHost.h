#pragma once
// What a call needs of the kernel, the P2P engine and the transport. The
// kernel implements it for live calls (one host for every call); tests give
// a recording one. Called under the framework lock.
#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng {

class CCall;
class CWaveSound;

// The call group whose UI line shows a call; the group owns the list.
class ICallGroupMembers
{
public:
    virtual std::vector<int32_t> GetMemberCallIds() const = 0;

protected:
    ~ICallGroupMembers() = default;
};

// The conference of calls as a member call reaches it.
class ICallConferenceLink
{
public:
    // The call's leg goes; the call gets no frames of the conference after.
    virtual void RemoveCallLeg(CCall& call) = 0;
    virtual void WriteConferenceFrame(int32_t iLeg, const uint8_t* pPayload, uint32_t uiLength,
        uint16_t uiSequence)
        = 0;
    virtual bool GetSignalLevels(float afLevels[4]) = 0;
    virtual bool ChangeDevice(uint32_t uiCaptureId, uint32_t uiPlayoutId) = 0;

protected:
    ~ICallConferenceLink() = default;
};

class ICallHost
{
public:
    // A kernel sound by its WAVE resource id; nullptr when unknown.
    virtual const CWaveSound* GetSoundResource(uint32_t uiResourceId) = 0;
    // The engine stops its per-call timers and drops the call id's
    // connection state.
    virtual void ReleaseCallLink(int32_t iCallId) = 0;
    virtual void SendCallStatistics(const CCall& call) = 0;
    virtual void IncrementUsage(int32_t iCounter) = 0;
    // Another call by id: its state, -1 when there is no such call.
    virtual int32_t GetCallState(int32_t iCallId) = 0;
    virtual bool IsAutoPhonebookEnabled() = 0;
    // The application data folder; false when there is none.
    virtual bool GetAppDataFolder(std::string& sFolder) = 0;

    // Media. The P2P engine's connection method (2 is VTP).
    virtual uint32_t GetConnectionMethod() = 0;
    // A frame with 18 bytes of room in front to the P2P engine.
    virtual void SendMedia(int32_t iCallId, uint16_t uiSequence, uint32_t uiTimestamp, uint8_t* pFrame,
        uint32_t uiLength)
        = 0;
    // A payload to the transport's voice channel.
    virtual void SendRtpData(uintptr_t uiChannel, const uint8_t* pPayload, uint32_t uiLength) = 0;
    virtual void StopRtpSession(uintptr_t uiChannel) = 0;

protected:
    ~ICallHost() = default;
};

} // namespace Zeq::Ng
