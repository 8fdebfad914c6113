#pragma once
// The connection layer under the P2P engine. It carries the engine's records
// to the connection server (id 64) and to peers (ids 0..63) by one of three
// methods: UDP through the P2P UDP socket and its segmentation layers (NAT
// detection runs), TCP through the proxy-capable socket engine (the server
// link directly first, through an automatically detected HTTPS proxy when
// that fails; peer links made reliable by a segmentation layer of its own at
// header offset 3), or VTP, where records go to the transport's
// connection-server session in the service envelope. Link events go up as
// P2PRecords, data through the receive entry.
//
// Operations are called with the framework lock held; every entry from the
// sockets, the socket engine, proxy detection and the timer queue takes it.
// Stop releases it while it joins threads and waits for a detection's report.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "client/calls/p2p/P2PConnectionItf.h"
#include "client/calls/p2p/P2PUdpSocket.h"
#include "client/calls/p2p/SarLayer.h"
#include "framework/core/TimerQueue.h"
#include "framework/net/ProxyDetect.h"
#include "framework/net/ZeqAsyncSocks.h"

namespace Zav::ConnectionServerSession {
class CConnectionServerSession;
}

namespace Zeq::Ng {

class CP2PConnection final : public IP2PConnection, public IProxyDetect
{
public:
    // Link, port value, source, data, length, reassembled (0 raw, 1 by a
    // segmentation layer), transport (0 UDP, 1 TCP).
    using TReceiveEntry
        = void (*)(void* pUser, uintptr_t uiLink, uint32_t uiPortValue, const TP2PAddress& source,
            uint8_t* pData, uint32_t uiLength, uint32_t uiReassembled, uint32_t uiTransport);
    using TRecordEntry = void (*)(void* pUser, const P2PRecord& record);

    static constexpr uint16_t kTcpPort = 443;
    static constexpr uint32_t kSocksTimeoutMs = 10000;
    static constexpr uint32_t kCycleMs = 1000;

    // The process-wide connection over the process-wide NAT detector and adapter list.
    static CP2PConnection& GetInstance();
    CP2PConnection(INatDetector& detector, const Platform::Net::CAdapterList& adapters);
    ~CP2PConnection() override;

    // The address every socket binds to (network order), 0 for any.
    void SetBindAddress(uint32_t uiAddressNet) { m_udp.SetBindAddress(uiAddressNet); }
    // Where proxy detection looks (the system's settings unless set).
    void SetProxySources(TProxySources sources) { m_proxySources = std::move(sources); }
    // Peer TCP links go to this port (443 unless set).
    void SetPeerTcpPort(uint16_t uiPort) { m_uiPeerTcpPort = uiPort; }
    // The session that VTP-mode records are written to; none drops them.
    void SetServerSession(Zav::ConnectionServerSession::CConnectionServerSession* pSession)
    {
        m_pServerSession = pSession;
    }

    bool Start(const std::string& sDomain, void* pUser, TReceiveEntry receive, TRecordEntry record,
        uint32_t uiMethod, bool bFlag);
    bool Connect(const TP2PAddress& server, const std::string& sUser, const std::string& sProxyUser,
        const std::string& sProxyPassword, std::string& sError);
    void Disconnect();
    void NextGeneration() { ++m_uiGeneration; }
    uint32_t GetGeneration() const { return m_uiGeneration; }
    void SetConnectionMethod(uint32_t uiMethod) { m_uiMethod = uiMethod; }
    bool GetProxyAddress(sockaddr_in& address) const override;
    // The proxy channel put in front of a peer's TCP frames.
    void SetProxyChannel(int32_t iCallId, uint16_t uiChannel);
    bool IsPeerTcpLinkUp(int32_t iCallId) const { return IsPeerId(iCallId) && m_peers[iCallId].bTcpUp; }
    P2PUdpSocket& GetUdpSocket() { return m_udp; }
    const std::string& GetDetectionUrl() const { return m_sDetectionUrl; }

    // IP2PConnection
    bool Start(P2PEngine& engine, const std::string& sHost, uint32_t uiMethod, bool bFlag) override;
    void Stop() override;
    bool ConnectToServer(const TP2PAddress& server, const std::string& sUser, const std::string& sProxyUser,
        const std::string& sProxyPassword, std::string& sError) override;
    uint32_t GetConnectionMethod() const override { return m_uiMethod; }
    bool GetUdpPort(uint16_t& uiPort) override;
    void SetUdpPort(uint32_t uiPort) override { m_udp.SetUserPort(uiPort); }
    bool SendRecord(int32_t iCallId, const TP2PAddress& to, const uint8_t* pData, uint32_t uiLength,
        uint8_t uiPeerSlot, uint32_t uiTransport) override;
    bool SendPacket(int32_t iCallId, const TP2PAddress& to, const uint8_t* pData, uint32_t uiLength,
        uint32_t uiTransport) override;
    bool SendDatagram(
        uint32_t uiProbeSocket, const TP2PAddress& to, const uint8_t* pData, uint32_t uiLength) override;
    void ReceiveSignaling(int32_t iCallId, uintptr_t uiLink, const TP2PAddress& source, const uint8_t* pData,
        uint32_t uiLength, uint8_t uiPeerSlot) override;
    bool SendToServerSession(const uint8_t* pMessage, uint32_t uiLength) override;
    void CloseLink(int32_t iCallId, bool bTerminate) override;
    bool OpenProbeSocket(int32_t iCallId, uint32_t& uiSocket, uint16_t& uiPort) override;
    void CloseProbeSocket(uint32_t uiSocket) override;
    void OpenPeerTcpLink(int32_t iCallId, const TP2PAddress& to) override;
    void ClosePeerTcpLink(int32_t iCallId) override;
    bool IsServerLink(uintptr_t uiLink) const override;

    // IProxyDetect
    void IProxyDetectSuccess(
        _Private::CProxyDetectPriv* pDetector, uintptr_t uiContext, const sockaddr_in& proxyAddress) override;
    void IProxyDetectFailed(
        _Private::CProxyDetectPriv* pDetector, uintptr_t uiContext, const char* pszText) override;

    // The 1000 ms cycle of the TCP segmentation layer. Takes the framework lock.
    void OnTimersDue();

private:
    using HConnection = CZeqAsyncSocket::HConnection;

    // What the connection keeps of a call id.
    struct TPeer
    {
        uintptr_t uiProbeSocket = 0;
        HConnection hTcpLink = HConnection::None;
        bool bTcpUp = false;
        int32_t iKey = -1;
        uint16_t uiProxyChannel = 0;
        bool bSegmentationReset = false;
    };

    static bool IsPeerId(int32_t iCallId) { return iCallId >= 0 && iCallId < MAX_CALLID; }
    // The TCP engine and its segmentation layer, made once per start.
    bool InitSocketEngine(uint32_t uiKind, const sockaddr_in& proxy);
    void OpenServerLink(const std::string& sHost, uint16_t uiPort);
    bool SendOnTcp(HConnection hLink, const uint8_t* pData, uint32_t uiLength, std::string* pError);
    // An RT_CONNECTION record.
    void Record(uint32_t uiMessage, uint32_t uiMethod, int32_t iSessionId, const std::string& sDescription);
    void StartProxyDetection();
    void DetectionReported();
    int32_t FindPeerByTcpLink(HConnection hLink) const;
    int32_t FindPeerByProbeSocket(uintptr_t uiLink) const;

    void HandleTcpEvent(uint32_t uiEvent, HConnection hLink, uint32_t uiGeneration, const uint8_t* pBuffer,
        uint32_t uiLength, uint32_t uiCode);
    static void OnTcpEvent(void* pContext, CZeqAsyncSocket* pEngine, uint32_t uiEvent, uint32_t uiPort,
        HConnection hConnection, void* pData, uint32_t uiDataLength, void* pReference,
        uint32_t uiReferenceLength, const void* pBuffer, uint32_t uiBufferLength, uint32_t uiTag,
        uint32_t uiCode, uint32_t uiSystemCode);
    static bool OnSegmentSend(void* pUser, uint64_t uiConnection, const uint8_t* pFrame, uint32_t uiLength);
    static void OnSegmentClosed(void* pUser, uint64_t uiConnection, uint32_t uiReason);
    static void OnSegmentMessage(void* pUser, uint64_t uiConnection, uint32_t uiReserved,
        const uint8_t* pMessage, uint32_t uiLength, bool bFirst);
    static void OnUdpReceive(void* pOwner, uintptr_t uiLink, uint32_t uiValue, const TP2PAddress& source,
        const uint8_t* pData, uint32_t uiLength, bool bReassembled);
    static void OnUdpLinkClosed(void* pOwner, uintptr_t uiLink, int32_t iCode, const char* pszText);
    static void OnUdpLayerClosed(
        void* pOwner, uintptr_t uiLink, const TP2PAddress& address, uint32_t uiSlot, uint32_t uiReason);
    static void OnNatRecord(void* pOwner, const P2PRecord& record);

    INatDetector& m_detector;
    P2PUdpSocket m_udp;
    bool m_bStarted = false;
    bool m_bFlag = false;
    void* m_pUser = nullptr;
    TReceiveEntry m_receive = nullptr;
    TRecordEntry m_record = nullptr;
    uint32_t m_uiGeneration = 0;
    uint32_t m_uiMethod = cmUdp;
    TP2PAddress m_server;
    std::string m_sUser;

    CZeqAsyncSocks m_socks;
    bool m_bSocksInitialised = false;
    bool m_bServerLinkUp = false;
    HConnection m_hServerLink = HConnection::None;
    bool m_bDirectFirst = false;
    sockaddr_in m_proxyAddress {};
    std::string m_sProxyUser;
    std::string m_sProxyPassword;
    CProxyDetect::THandle m_hDetection = nullptr;
    std::optional<TProxySources> m_proxySources;
    std::string m_sDetectionUrl;
    uint16_t m_uiPeerTcpPort = kTcpPort;
    CTimerQueue m_timers;
    CSarLayer m_tcpLayer;
    std::array<TPeer, MAX_CALLID> m_peers;

    // Detections that have not reported yet: they call this object.
    std::mutex m_detectionLock;
    std::condition_variable m_detectionDone;
    uint32_t m_uiDetectionsPending = 0;

    Zav::ConnectionServerSession::CConnectionServerSession* m_pServerSession = nullptr;
};

} // namespace Zeq::Ng
