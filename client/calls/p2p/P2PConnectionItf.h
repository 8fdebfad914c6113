#pragma once
// What the engine needs of the layers below it: the P2P connection (sockets,
// segmentation links, the server link, the VTP server session) and the NAT
// detector. Their classes implement these; tests use recording fakes. The
// engine calls them with the framework lock held.
#include <netinet/in.h>

#include <cstdint>
#include <string>

#include "client/calls/p2p/P2PTypes.h"

namespace Zeq::Ng {

class P2PEngine;
class P2PUdpSocket;
struct CallIdEntry;

enum EP2PTransport : uint32_t {
    trUdp = 0,
    trTcp = 1,
};

class IP2PConnection
{
public:
    // Starts the connection layer; it hands what it receives to the engine's
    // Receive and OnRecord.
    virtual bool Start(P2PEngine& engine, const std::string& sHost, uint32_t uiMethod, bool bFlag) = 0;
    virtual void Stop() = 0;
    virtual bool ConnectToServer(const TP2PAddress& server, const std::string& sUser,
        const std::string& sProxyUser, const std::string& sProxyPassword, std::string& sError)
        = 0;
    virtual uint32_t GetConnectionMethod() const = 0;
    // The TCP proxy in use; false when there is none.
    virtual bool GetProxyAddress(sockaddr_in&) const { return false; }
    virtual bool GetUdpPort(uint16_t& uiPort) = 0;
    // The user's own port; a value above 65535 lets the socket choose.
    virtual void SetUdpPort(uint32_t uiPort) = 0;

    // A reliable record of a call id (64: the server) through its segmentation
    // link; a peer's on the transport it was heard on.
    virtual bool SendRecord(int32_t iCallId, const TP2PAddress& to, const uint8_t* pData, uint32_t uiLength,
        uint8_t uiPeerSlot, uint32_t uiTransport)
        = 0;
    // An unreliable packet of a call id to a peer over the given transport.
    virtual bool SendPacket(
        int32_t iCallId, const TP2PAddress& to, const uint8_t* pData, uint32_t uiLength, uint32_t uiTransport)
        = 0;
    // One UDP datagram from a probe socket (0: the main socket).
    virtual bool SendDatagram(
        uint32_t uiProbeSocket, const TP2PAddress& to, const uint8_t* pData, uint32_t uiLength)
        = 0;
    // Raw signaling back to the segmentation layer of the id's link.
    virtual void ReceiveSignaling(int32_t iCallId, uintptr_t uiLink, const TP2PAddress& source,
        const uint8_t* pData, uint32_t uiLength, uint8_t uiPeerSlot)
        = 0;
    // The V2 message to the server over VTP (wrapped in the envelope there).
    virtual bool SendToServerSession(const uint8_t* pMessage, uint32_t uiLength) = 0;

    virtual void CloseLink(int32_t iCallId, bool bTerminate) = 0;
    virtual bool OpenProbeSocket(int32_t iCallId, uint32_t& uiSocket, uint16_t& uiPort) = 0;
    virtual void CloseProbeSocket(uint32_t uiSocket) = 0;
    virtual void OpenPeerTcpLink(int32_t iCallId, const TP2PAddress& to) = 0;
    virtual void ClosePeerTcpLink(int32_t iCallId) = 0;
    // Whether a TCP record came over the server link.
    virtual bool IsServerLink(uintptr_t uiLink) const = 0;

protected:
    ~IP2PConnection() = default;
};

class INatDetector
{
public:
    // The P2P connection's part: Start once in UDP mode (records go to the
    // entry under the framework lock), a detection at every connection.
    using TRecordEntry = void (*)(void* pOwner, const P2PRecord& record);
    virtual bool Start(const std::string& sDomain, void* pOwner, TRecordEntry onRecord, P2PUdpSocket& socket)
        = 0;
    virtual void Stop() = 0;
    virtual void StartDetection(const std::string& sUser) = 0;
    virtual void StopDetection() = 0;

    // The engine's 64 call id entries, whose probe socket and SIP call number the probes fill.
    virtual void SetCallTable(CallIdEntry* pEntries) = 0;
    // The id's probe timers end with it: a late result never reaches its next owner.
    virtual void ReleaseCall(int32_t iCallId) = 0;
    virtual void ProbeForCall(int32_t iCallId) = 0; // own NAT type 7
    virtual void RequestProbePort(int32_t iCallId, uint32_t uiProbeArgument) = 0; // own NAT type 8
    virtual uint32_t NextSipCallNumber() = 0;
    // Whether a source is the address-discovery server (its port, 5060 or a test port).
    virtual bool IsDiscoveryServer(const TP2PAddress& source) const = 0;
    // A datagram from the server; the detector tells its SIP port from the others.
    virtual void Receive(uintptr_t uiLink, const TP2PAddress& source, const uint8_t* pData, uint32_t uiLength) = 0;
    virtual void SwitchToProbeSocket() = 0;
    virtual bool StartNatHeartbeatTest(uint32_t uiIntervalMs) = 0;
    virtual bool IsNatHeartbeatTestRunning() const = 0;
    virtual bool HasNatHeartbeatResult() const = 0;
    virtual void StopNatHeartbeatTest() = 0;

protected:
    ~INatDetector() = default;
};

} // namespace Zeq::Ng
