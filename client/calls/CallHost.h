#pragma once
// What a call needs of the kernel, the P2P engine and the transport. The
// kernel implements it for live calls (one host for every call); tests give
// a recording one. Called under the framework lock.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/calls/CallVoiceEngine.h"

namespace Zav::Rtp {
class IRtp;
}

namespace Zeq::Ng {

struct MediaInfo;
struct TP2PAddress;
class CCryptoSession;
class CSrtpSession;
class CCallRequests;
class CCall;
class CWaveSound;
class CCallGroup;

// The call group whose UI line shows a call; the group owns the list.
class ICallGroupMembers
{
public:
    virtual std::vector<int32_t> GetMemberCallIds() const = 0;
    // The text the group's line shows (the record of a member carries it).
    virtual std::string GetDisplayText() const = 0;
    // The call of this id was answered: the others end.
    virtual void OnCallAnswered(int32_t iCallId) = 0;
    // The id in the kernel's call-group list.
    virtual uint32_t GetGroupId() const = 0;
    // The id leaves the group; the number of ids left.
    virtual uint32_t RemoveCallId(int32_t iCallId) = 0;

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
    virtual bool SendDtmfTone(char cDigit) = 0;
    virtual bool GetStatistics(CCallStatistics& statistics) = 0;
    virtual bool GetEchoFilter(float* pValues, int32_t iCapacity, int32_t& iCount) = 0;
    virtual bool AddCall(CCall& call) = 0;
    virtual void RemoveCall(CCall& call) = 0;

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
    // The media address the engine keeps for the call (relay or far side);
    // false when it has none.
    virtual bool GetPeerAddress(int32_t iCallId, std::string& sAddress, uint16_t& uiPort) = 0;
    // Opens a transport voice channel whose payloads reach pReceiver; false
    // with the transport's text when refused.
    virtual bool StartRtpSession(const std::string& sAddress, uint16_t uiPort, uint8_t uiPayloadType,
        int32_t iFrameSize, int32_t iPayloadSize, Zav::Rtp::IRtp& receiver, uintptr_t& uiChannel,
        std::string& sError)
        = 0;
    // A payload to the transport's voice channel.
    virtual void SendRtpData(uintptr_t uiChannel, const uint8_t* pPayload, uint32_t uiLength) = 0;
    virtual void StopRtpSession(uintptr_t uiChannel) = 0;

    // The kernel's side of starts and controls.
    virtual bool IsLoggedOn() = 0;
    // The kernel's codec mode (1 prefers the low-rate codecs).
    virtual int32_t GetCodecMode() = 0;
    // The first processor's clock in MHz, -1 when unknown.
    virtual int32_t GetProcessorMHz() = 0;
    // The web configuration asks for DTMF as signaling messages.
    virtual bool IsDtmfSignaling() = 0;
    // Imports the session key that the kernel holds since log-on.
    virtual bool ImportKernelSessionKey(CCryptoSession& session) = 0;
    // Requests of the call; false when nothing was sent.
    virtual bool SendDtmf(CCall& call, const std::string& sDigits) = 0;
    virtual bool SendCallSetupResponse(CCall& call, const MediaInfo* pMedia, int32_t iEndCause) = 0;

    // The relayed machine's side of the P2P engine and the kernel.
    virtual bool AllocateServerCallId(CCall& call, int32_t& iCallId, MediaInfo& offer) = 0;
    virtual bool AllocateServerLineCallId(CCall& call, uint32_t uiLine, int32_t& iCallId, MediaInfo& offer) = 0;
    virtual bool SetRelayMedia(int32_t iCallId, const MediaInfo& peerMedia, const TP2PAddress* pRelay,
        uint32_t uiCipherKind, CCryptoSession* pMediaCipher, CSrtpSession* pSrtpSession)
        = 0;
    virtual bool UpdateRelayMedia(int32_t iCallId, const MediaInfo& peerMedia, uint32_t uiCipherKind,
        CCryptoSession* pMediaCipher, CSrtpSession* pSrtpSession)
        = 0;
    // The first 16 bytes of the media key blob of the log-on answer; false
    // without one.
    virtual bool GetMediaMasterKey(uint8_t aKey[16]) = 0;
    // The lowest call id whose call is Connected, -1 for none.
    virtual int32_t FindConnectedCall() = 0;
    // The call signaling builders.
    virtual CCallRequests& Requests() = 0;
    // A line for the kernel's trace.
    virtual void Trace(const std::string& sText) = 0;

    // The direct machine's side of the P2P engine; results as the engine's.
    virtual int32_t OfferP2PCall(CCall& call, int32_t& iCallId, MediaInfo& offer, uint32_t uiProbeArgument,
        int32_t iGiveUpMs)
        = 0;
    virtual int32_t AcceptP2PCall(CCall& call, const MediaInfo& peerMedia, const uint32_t* puiPeerIdentity,
        int32_t iPeerCallId, int32_t& iCallId, MediaInfo& ownMedia, uint32_t uiPeerKind, const uint32_t* puiProxyId,
        uint32_t uiProbeArgument, int32_t iGiveUpMs)
        = 0;
    virtual bool SetPeerMedia(int32_t iCallId, const MediaInfo& peerMedia, CCryptoSession* pMediaCipher,
        uint32_t uiPeerKind, const uint32_t* puiProxyId)
        = 0;
    virtual bool SetMediaCipher(int32_t iCallId, CCryptoSession* pMediaCipher) = 0;
    virtual bool SwitchToRelay(int32_t iCallId, MediaInfo& media) = 0;
    virtual bool SetCodec(int32_t iCallId, uint32_t uiCodec) = 0;
    virtual void StartKeepAlive(int32_t iCallId) = 0;
    // The id goes back to the engine (the kernel tells the main window).
    virtual void ReleaseCallId(int32_t iCallId) = 0;

    // The kernel's call access, as call groups and forwarding use it.
    // The call of an id, nullptr when there is none.
    virtual CCall* GetCall(int32_t iCallId) = 0;
    virtual void EndCall(int32_t iCallId, const std::string& sText, uint32_t uiReason, uint32_t uiCleanupMs) = 0;
    // A call that another call started (a leg of a forwarded call): the
    // kernel keeps it as it keeps the main window's calls.
    virtual void AdoptCall(std::unique_ptr<CCall> pCall) = 0;
    // The kernel's call-group list takes the group and gives it its id.
    virtual void AddCallGroup(CCallGroup* pGroup) = 0;

protected:
    ~ICallHost() = default;
};

} // namespace Zeq::Ng
