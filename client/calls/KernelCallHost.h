#pragma once
// The kernel's side of the calls and click-to-calls: what a call needs of
// the kernel, the P2P engine and the transport, what the call signaling
// builders need of the kernel, and what a click-to-call needs. One host
// serves every call of the process; the main window makes its calls and
// click-to-calls with it. Called under the framework lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "client/calls/CallHost.h"
#include "client/calls/CallRequests.h"
#include "client/calls/ClickToCall.h"

namespace Zav {
class CVtp;
}

namespace Zeq::Ng {

class CKernel;
class P2PEngine;

class CKernelCallHost final : public ICallHost, public ICallRequestKernel, public IClick2CallHost
{
public:
    // The transport is the voice channels' path; nullptr when there is none
    // (a relayed call on VTP then fails to start its media).
    CKernelCallHost(CKernel& kernel, P2PEngine& engine, Zav::CVtp* pTransport);
    CKernelCallHost(const CKernelCallHost&) = delete;
    CKernelCallHost& operator=(const CKernelCallHost&) = delete;

    // The automatic phone-book setting of the main window.
    void SetAutoPhonebook(bool bEnabled) { m_bAutoPhonebook = bEnabled; }

    // ICallHost
    const CWaveSound* GetSoundResource(uint32_t uiResourceId) override;
    void ReleaseCallLink(int32_t iCallId) override;
    void SendCallStatistics(const CCall& call) override;
    void IncrementUsage(int32_t iCounter) override;
    int32_t GetCallState(int32_t iCallId) override;
    bool IsAutoPhonebookEnabled() override { return m_bAutoPhonebook; }
    bool GetAppDataFolder(std::string& sFolder) override;
    uint32_t GetConnectionMethod() override;
    void SendMedia(int32_t iCallId, uint16_t uiSequence, uint32_t uiTimestamp, uint8_t* pFrame,
        uint32_t uiLength) override;
    bool GetPeerAddress(int32_t iCallId, std::string& sAddress, uint16_t& uiPort) override;
    bool StartRtpSession(const std::string& sAddress, uint16_t uiPort, uint8_t uiPayloadType, int32_t iFrameSize,
        int32_t iPayloadSize, Zav::Rtp::IRtp& receiver, uintptr_t& uiChannel, std::string& sError) override;
    void SendRtpData(uintptr_t uiChannel, const uint8_t* pPayload, uint32_t uiLength) override;
    void StopRtpSession(uintptr_t uiChannel) override;
    bool IsLoggedOn() override;
    int32_t GetCodecMode() override;
    int32_t GetProcessorMHz() override;
    bool IsDtmfSignaling() override;
    bool ImportKernelSessionKey(CCryptoSession& session) override;
    bool SendDtmf(CCall& call, const std::string& sDigits) override;
    bool SendCallSetupResponse(CCall& call, const MediaInfo* pMedia, int32_t iEndCause) override;
    bool AllocateServerCallId(CCall& call, int32_t& iCallId, MediaInfo& offer) override;
    bool AllocateServerLineCallId(CCall& call, uint32_t uiLine, int32_t& iCallId, MediaInfo& offer) override;
    bool SetRelayMedia(int32_t iCallId, const MediaInfo& peerMedia, const TP2PAddress* pRelay, uint32_t uiCipherKind,
        CCryptoSession* pMediaCipher, CSrtpSession* pSrtpSession) override;
    bool UpdateRelayMedia(int32_t iCallId, const MediaInfo& peerMedia, uint32_t uiCipherKind,
        CCryptoSession* pMediaCipher, CSrtpSession* pSrtpSession) override;
    bool GetMediaMasterKey(uint8_t aKey[16]) override;
    int32_t FindConnectedCall() override;
    CCallRequests& Requests() override { return m_requests; }
    void Trace(const std::string& sText) override;
    int32_t OfferP2PCall(CCall& call, int32_t& iCallId, MediaInfo& offer, uint32_t uiProbeArgument,
        int32_t iGiveUpMs) override;
    int32_t AcceptP2PCall(CCall& call, const MediaInfo& peerMedia, const uint32_t* puiPeerIdentity,
        int32_t iPeerCallId, int32_t& iCallId, MediaInfo& ownMedia, uint32_t uiPeerKind, const uint32_t* puiProxyId,
        uint32_t uiProbeArgument, int32_t iGiveUpMs) override;
    bool SetPeerMedia(int32_t iCallId, const MediaInfo& peerMedia, CCryptoSession* pMediaCipher, uint32_t uiPeerKind,
        const uint32_t* puiProxyId) override;
    bool SetMediaCipher(int32_t iCallId, CCryptoSession* pMediaCipher) override;
    bool SwitchToRelay(int32_t iCallId, MediaInfo& media) override;
    bool SetCodec(int32_t iCallId, uint32_t uiCodec) override;
    void StartKeepAlive(int32_t iCallId) override;
    void ReleaseCallId(int32_t iCallId) override;
    CCall* GetCall(int32_t iCallId) override;
    void EndCall(int32_t iCallId, const std::string& sText, uint32_t uiReason, uint32_t uiCleanupMs) override;
    // The kernel deletes the adopted call through DeleteCall, as the main
    // window's calls, once it reports its cleanup.
    void AdoptCall(std::unique_ptr<CCall> pCall) override;
    void AddCallGroup(CCallGroup* pGroup) override;

    // ICallRequestKernel
    bool SendToServer(CVoipSignalingMessageV2& message, uint32_t uiPath, IServerMessageCall* pCall) override;
    void AddMachineValues(CVoipSignalingMessageV2& message) override;
    std::string GetUserName() override;
    uint32_t GetNatType() override;
    std::string GetPublicAddressText() override;
    uint16_t GetUdpPort() override;
    uint32_t GetLocalAddress() override;
    int32_t GetPreferredWan() override;
    bool IsPresentationRestricted(const std::string& sCallerId) override;
    std::string GetAdapterAddressText() override;
    std::string GetProductVersionText() override;
    bool GetCommandLineNumber(const std::string& sName, uint32_t& uiNumber) override;

    // IClick2CallHost (IsLoggedOn, Requests, IncrementUsage and
    // IsAutoPhonebookEnabled are shared with the calls).
    int32_t AllocateClick2CallId(CP2PReference& owner) override;

private:
    CKernel& m_kernel;
    P2PEngine& m_engine;
    Zav::CVtp* m_pTransport;
    CCallRequests m_requests {*this};
    std::atomic<bool> m_bAutoPhonebook {true};
};

// The process-wide host over GetKernel(), the process-wide engine and
// transport. Called on the UI thread after CKernel::Init.
CKernelCallHost& GetKernelCallHost();

} // namespace Zeq::Ng
