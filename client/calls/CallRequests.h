#pragma once
// The call signaling that the machines, the DTMF sender and click-to-call
// ask the kernel to send: one V2 message per request, built from a call and
// handed to the kernel's send path together with the call. The kernel gives
// what the messages carry about this client through ICallRequestKernel.
// Called under the framework lock.
#include <cstdint>
#include <string>

#include "client/calls/p2p/P2PTypes.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

class CCall;
class IServerMessageCall;

// What the builders need of the kernel; the kernel implements it.
class ICallRequestKernel
{
public:
    // CKernel::SendToServer with uiPath as the send mode.
    virtual bool SendToServer(CVoipSignalingMessageV2& message, uint32_t uiPath, IServerMessageCall* pCall) = 0;
    // Product version, adapter address and public key text as the log-on
    // requests add them; each left out when it cannot be had.
    virtual void AddMachineValues(CVoipSignalingMessageV2& message) = 0;
    virtual std::string GetUserName() = 0;
    // The P2P engine's NAT type, public address text and UDP port.
    virtual uint32_t GetNatType() = 0;
    virtual std::string GetPublicAddressText() = 0;
    virtual uint16_t GetUdpPort() = 0;
    // IPv4 in network byte order; 0 when unknown.
    virtual uint32_t GetLocalAddress() = 0;
    virtual uint32_t GetConnectionMethod() = 0;
    // The WAN that the transport reported, -1 for none.
    virtual int32_t GetPreferredWan() = 0;
    virtual bool IsPresentationRestricted(const std::string& sCallerId) = 0;
    virtual std::string GetAdapterAddressText() = 0;
    virtual std::string GetProductVersionText() = 0;
    // A valued command-line option as a number.
    virtual bool GetCommandLineNumber(const std::string& sName, uint32_t& uiNumber) = 0;

protected:
    ~ICallRequestKernel() = default;
};

class CCallRequests
{
public:
    explicit CCallRequests(ICallRequestKernel& kernel)
        : m_kernel(kernel)
    {
    }

    bool SendCallSetup(CCall& call, const MediaInfo& media);
    // A refusal with iEndCause not 0; pMedia may be null.
    bool SendCallSetupResponse(CCall& call, const MediaInfo* pMedia, int32_t iEndCause);
    bool SendCallSignal303(CCall& call) { return SendPeerSignal(call, 303, true); }
    bool SendCallSignal304(CCall& call) { return SendPeerSignal(call, 304, true); }
    bool SendCallEnd(CCall& call, bool bResponseRequired, int32_t iEndCause, const std::string& sText);
    bool SendSessionEnd(int32_t iCallId, bool bResponseRequired, int32_t iEndCause, const std::string& sText);
    // The click-to-call start request (301 of session type 4) joining the two numbers.
    bool SendClick2CallStart(int32_t iCallId, const std::string& sASide, const std::string& sBSide, int32_t iCountry,
        bool bDestinationIsContact);
    bool SendCallSignal306(CCall& call);
    bool SendCallSignal307(CCall& call) { return SendPeerSignal(call, 307, false); }
    bool SendCallSignal308(CCall& call) { return SendPeerSignal(call, 308, false); }
    bool SendCallMediaInfo(CCall& call, const MediaInfo& media);
    bool SendDtmf(CCall& call, const std::string& sDigits);
    bool SendCallStatistics(const CCall& call);

private:
    // 303 and 304 only for incoming calls (1, 3); 307 and 308 for every
    // call type; direct calls add the peer's name and identifier.
    bool SendPeerSignal(CCall& call, uint32_t uiType, bool bIncomingOnly);
    void AddMedia(CVoipSignalingMessageV2& message, const MediaInfo& media, bool bKeyTravels);
    void AddPeer(CVoipSignalingMessageV2& message, const CCall& call);
    static void AddCallId(CVoipSignalingMessageV2& message, const CCall& call);
    void AddEndStatistics(CVoipSignalingMessageV2& message, CCall& call);

    ICallRequestKernel& m_kernel;
};

} // namespace Zeq::Ng
