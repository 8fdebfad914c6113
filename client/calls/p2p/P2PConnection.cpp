// Lifecycle, sending by method, and the entries of the P2P UDP socket and
// the NAT detector.
#include "client/calls/p2p/P2PConnection.h"

#include <arpa/inet.h>

#include <vector>

#include "client/calls/p2p/NatDetector.h"
#include "client/calls/p2p/P2PEngine.h"
#include "client/calls/p2p/SarReceiver.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/ZeqBase.h"
#include "platform/net/Ipv4.h"
#include "protocol/service/ZeriDarevoAndConnectionServerMessage.h"
#include "vtp/ConnectionServerSession.h"

namespace Zeq::Ng {

namespace {

using Synchronization::CFrameworkLock;
using Synchronization::CFrameworkLockRelease;

// Segmentation parameters of the UDP layers: datagram, interval, retransmissions, outstanding.
constexpr uint32_t kUdpSar[] = {534, 4000, 4, 100};

// The unnamed parameter is the port value, which the engine's Receive does not take.
void EngineReceive(void* pUser, uintptr_t uiLink, uint32_t, const TP2PAddress& source, uint8_t* pData,
    uint32_t uiLength, uint32_t uiReassembled, uint32_t uiTransport)
{
    static_cast<P2PEngine*>(pUser)->Receive(uiLink, source, pData, uiLength, uiReassembled, uiTransport);
}

void EngineRecord(void* pUser, const P2PRecord& record)
{
    static_cast<P2PEngine*>(pUser)->OnRecord(record);
}

// Gets back the pointer that Start gave the timer queue as an integer, so the object must outlive
// the queue's last call; Stop ends the queue for that reason.
void P2PConnectionTimersDue(uintptr_t uiConnection)
{
    reinterpret_cast<CP2PConnection*>(uiConnection)->OnTimersDue();
}

} // namespace

CP2PConnection& CP2PConnection::GetInstance()
{
    static CP2PConnection connection(NatDetector::GetInstance(), Platform::Net::CAdapterList::GetInstance());
    return connection;
}

// Keeps a reference to the detector, which must outlive this object: Stop, run from the
// destructor, may still call it.
CP2PConnection::CP2PConnection(INatDetector& detector, const Platform::Net::CAdapterList& adapters)
    : m_detector(detector)
    , m_udp(adapters)
{
}

CP2PConnection::~CP2PConnection()
{
    // Stop gives the framework lock up while it waits, which presumes that its caller holds it.
    CFrameworkLock lock;
    Stop();
}

bool CP2PConnection::Start(P2PEngine& engine, const std::string& sHost, uint32_t uiMethod, bool bFlag)
{
    return Start(sHost, &engine, &EngineReceive, &EngineRecord, uiMethod, bFlag);
}

bool CP2PConnection::Start(const std::string& sDomain, void* pUser, TReceiveEntry receive,
    TRecordEntry record, uint32_t uiMethod, bool bFlag)
{
    // A second call succeeds without taking over its arguments; new entries or a new method need a
    // Stop first.
    if (m_bStarted)
        return true;
    m_sDetectionUrl = "https://www." + sDomain + "/";
    // The entries and the cleared state are in place before the socket starts, since callbacks may
    // follow as soon as it runs.
    m_pUser = pUser;
    m_receive = receive;
    m_record = record;
    m_uiMethod = uiMethod;
    m_bFlag = bFlag;
    m_bServerLinkUp = false;
    m_hServerLink = HConnection::None;
    m_bDirectFirst = true;
    m_proxyAddress = sockaddr_in {};
    m_peers.fill(TPeer());
    const bool bUdp = m_udp.Start(this, &OnUdpReceive, &OnUdpLinkClosed, &OnUdpLayerClosed, kUdpSar[0],
        kUdpSar[1], kUdpSar[2], kUdpSar[3]);
    // The detector works over m_udp, so it starts after it, and for cmUdp alone.
    bool bStarted = bUdp && (uiMethod != cmUdp || m_detector.Start(sDomain, this, &OnNatRecord, m_udp));
    // The timer comes last. If it fails, the earlier steps are taken back in reverse: the detector
    // here, the UDP socket below.
    if (bStarted && !m_timers.Start(&P2PConnectionTimersDue, reinterpret_cast<uintptr_t>(this))) {
        bStarted = false;
        if (uiMethod == cmUdp)
            m_detector.Stop();
    }
    if (!bStarted) {
        if (bUdp)
            m_udp.Stop();
        return false;
    }
    m_bStarted = true;
    return true;
}

// Works in two halves: proxy detection and the TCP engine are ended whether or not m_bStarted is
// set, then the timers, the detector and the UDP socket if it is. The framework lock must be held
// on entry. It is released in three places, so other threads can run in between and change state.
void CP2PConnection::Stop()
{
    // Only a detection that runs: the process-wide connection also stops at exit, after the trace is gone.
    if (m_hDetection != nullptr)
        CProxyDetect::Cancel(m_hDetection);
    if (m_bSocksInitialised) {
        m_bSocksInitialised = false;
        m_timers.KillAllTimers();
        m_tcpLayer.Reset();
        CFrameworkLockRelease release; // the engine's threads may wait for the lock
        m_socks.Shutdown();
    }
    m_bServerLinkUp = false;
    m_hServerLink = HConnection::None;
    {
        // A cancelled detection still reports to this object.
        CFrameworkLockRelease release;
        // The order of declaration matters: this lock is destroyed first, so m_detectionLock is
        // free again before the framework lock is retaken. The predicate also covers reports that
        // came before the wait began.
        std::unique_lock lock(m_detectionLock);
        m_detectionDone.wait(lock, [this] { return m_uiDetectionsPending == 0; });
    }
    // A repeated Stop, such as the destructor's after an explicit one, ends here.
    if (!m_bStarted)
        return;
    m_bStarted = false;
    {
        // OnTimersDue takes the framework lock; keeping it here would stop a running timer call
        // from ending, and this join with it.
        CFrameworkLockRelease release;
        m_timers.Stop();
    }
    // The detector was given m_udp in Start, so it has to end before the socket does.
    if (m_uiMethod == cmUdp)
        m_detector.Stop();
    m_udp.Stop();
    m_peers.fill(TPeer());
}

bool CP2PConnection::ConnectToServer(const TP2PAddress& server, const std::string& sUser,
    const std::string& sProxyUser, const std::string& sProxyPassword, std::string& sError)
{
    return Connect(server, sUser, sProxyUser, sProxyPassword, sError);
}

bool CP2PConnection::Connect(const TP2PAddress& server, const std::string& sUser,
    const std::string& sProxyUser, const std::string& sProxyPassword, std::string& sError)
{
    m_server = server;
    m_sUser = sUser;
    ++m_uiGeneration;
    // Without a user name the credentials of an earlier call stay in force; name and password are
    // replaced together.
    if (!sProxyUser.empty()) {
        m_sProxyUser = sProxyUser;
        m_sProxyPassword = sProxyPassword;
    }
    switch (m_uiMethod) {
    case cmUdp:
        // Each attempt speaks to the server on a new connection: what an
        // ended session or an abandoned attempt left unacknowledged (records
        // under a key the server no longer holds, a second key exchange whose
        // answer would pass for this attempt's) must not follow from the new port.
        m_udp.RestartSlot(P2PUdpSocket::kServerSlot);
        // Detection starts only once the main port is open. True from this case means that
        // detection was started, not that the server was reached.
        if (!m_udp.OpenMainPort(sError))
            return false;
        m_detector.StartDetection(sUser);
        return true;
    case cmTcp: {
        m_bDirectFirst = true;
        m_proxyAddress = sockaddr_in {};
        // The socket engine is made at the first TCP attempt and then kept. Later attempts end the
        // old server link, clearing its flag first so that SendRecord no longer uses it, and undo
        // a proxy setting left by an earlier attempt.
        if (!m_bSocksInitialised) {
            if (!InitSocketEngine(CZeqAsyncSocks::eNoProxy, sockaddr_in {}))
                return false;
        } else {
            if (m_bServerLinkUp) {
                m_bServerLinkUp = false;
                m_socks.EndConnection(m_hServerLink);
            }
            m_socks.SetNoProxy();
        }
        OpenServerLink(Platform::Net::FormatIpv4(server.uiAddressNet), PortOf(server));
        // The UDP port is optional in TCP mode: the attempt goes on without it, and the error text
        // is dropped.
        std::string sIgnored;
        m_udp.OpenMainPort(sIgnored);
        return true;
    }
    default:
        return true;
    }
}

void CP2PConnection::Disconnect()
{
    m_detector.StopDetection();
    if (m_uiMethod == cmUdp)
        m_udp.CloseMainPort();
}

bool CP2PConnection::GetProxyAddress(sockaddr_in& address) const
{
    // An address of 0 stands for no proxy; the caller's variable is then left alone.
    if (m_proxyAddress.sin_addr.s_addr == 0)
        return false;
    address = m_proxyAddress;
    return true;
}

void CP2PConnection::SetProxyChannel(int32_t iCallId, uint16_t uiChannel)
{
    if (IsPeerId(iCallId))
        m_peers[iCallId].uiProxyChannel = uiChannel;
}

bool CP2PConnection::GetUdpPort(uint16_t& uiPort)
{
    // A main link of 0 means that there is no main port to report; uiPort then keeps its old
    // value.
    if (m_udp.GetMainLink() == 0)
        return false;
    uiPort = m_udp.GetPort();
    return true;
}

void CP2PConnection::Record(
    uint32_t uiMessage, uint32_t uiMethod, int32_t iSessionId, const std::string& sDescription)
{
    if (m_record == nullptr)
        return;
    P2PRecord record;
    record.pSource = this;
    record.uiMessage = uiMessage;
    record.uiType = RT_CONNECTION;
    record.connection.uiMethod = uiMethod;
    record.connection.iSessionId = iSessionId;
    record.connection.sDescription = sDescription;
    m_record(m_pUser, record);
}

// True does not always mean sent: in VTP mode, and over a TCP link that is down, the record is
// dropped and true is returned.
bool CP2PConnection::SendRecord(int32_t iCallId, const TP2PAddress& to, const uint8_t* pData,
    uint32_t uiLength, uint8_t uiPeerSlot, uint32_t uiTransport)
{
    if (m_uiMethod == cmVtp)
        return true;
    const bool bPeer = IsPeerId(iCallId);
    // uiTransport counts for peers alone. For the server the method decides, so with cmTcp a
    // record to id 64 goes by TCP even when uiTransport says trUdp.
    const uint32_t uiVia = bPeer ? uiTransport : (m_uiMethod == cmTcp ? trTcp : trUdp);
    std::string sError;
    if (uiVia == trUdp) {
        // A peer with a probe socket is spoken to from that socket, so that it keeps seeing the
        // same source port; the others share the main link.
        const uintptr_t uiLink = bPeer && m_peers[iCallId].uiProbeSocket != 0 ? m_peers[iCallId].uiProbeSocket
                                                                              : m_udp.GetMainLink();
        return m_udp.Send(
            uiLink, to, pData, uiLength, sError, true, static_cast<uint32_t>(iCallId), uiPeerSlot);
    }
    if (!bPeer)
        return !m_bServerLinkUp || SendOnTcp(m_hServerLink, pData, uiLength, nullptr);
    TPeer& peer = m_peers[iCallId];
    if (!peer.bTcpUp)
        return true;
    peer.iKey = uiPeerSlot;
    // Read and cleared together, so that a pending reset accompanies one Send and not the
    // following ones.
    const bool bReset = peer.bSegmentationReset;
    peer.bSegmentationReset = false;
    return m_tcpLayer.Send(static_cast<uint64_t>(iCallId), pData, uiLength, bReset);
}

// Unlike in SendRecord, TCP data goes straight to the socket engine and not through m_tcpLayer.
// There is no path to the server: id 64 returns true with nothing sent.
bool CP2PConnection::SendPacket(
    int32_t iCallId, const TP2PAddress& to, const uint8_t* pData, uint32_t uiLength, uint32_t uiTransport)
{
    if (m_uiMethod == cmVtp || !IsPeerId(iCallId))
        return true;
    TPeer& peer = m_peers[iCallId];
    if (uiTransport == trTcp)
        return !peer.bTcpUp || SendOnTcp(peer.hTcpLink, pData, uiLength, nullptr);
    std::string sError;
    const uintptr_t uiLink = peer.uiProbeSocket != 0 ? peer.uiProbeSocket : m_udp.GetMainLink();
    return m_udp.Send(uiLink, to, pData, uiLength, sError, false, static_cast<uint32_t>(iCallId), -1);
}

bool CP2PConnection::SendDatagram(
    uint32_t uiProbeSocket, const TP2PAddress& to, const uint8_t* pData, uint32_t uiLength)
{
    std::string sError;
    const uintptr_t uiLink = uiProbeSocket != 0 ? uiProbeSocket : m_udp.GetMainLink();
    return m_udp.Send(uiLink, to, pData, uiLength, sError, false, 0, -1);
}

void CP2PConnection::ReceiveSignaling(int32_t iCallId, uintptr_t uiLink, const TP2PAddress& source,
    const uint8_t* pData, uint32_t uiLength, uint8_t uiPeerSlot)
{
    // The link is compared as well, because data of a peer whose TCP link is up can still come in
    // over another link; it then takes the UDP path below, as does that of the server id.
    const bool bTcp = IsPeerId(iCallId) && m_peers[iCallId].bTcpUp
        && static_cast<uintptr_t>(m_peers[iCallId].hTcpLink) == uiLink;
    if (!bTcp) {
        m_udp.ReceiveFromLayer(
            uiLink, m_udp.GetPort(), source, pData, uiLength, static_cast<uint32_t>(iCallId), uiPeerSlot);
        return;
    }
    TPeer& peer = m_peers[iCallId];
    // While no key is set, the first frame with a slot below 64 fixes it; CloseLink puts it back
    // to -1.
    if (peer.iKey == -1 && uiPeerSlot < MAX_CALLID)
        peer.iKey = uiPeerSlot;
    // The frame's two leading bytes are the proxy channel's place; the peer's frame starts with the lead
    // byte.
    std::vector<uint8_t> frame(uiLength + 2);
    // A message of 100 bytes becomes a frame of 102, whose first two bytes stay 0 from the
    // vector's construction.
    std::copy(pData, pData + uiLength, frame.begin() + 2);
    m_tcpLayer.GetReceiver().Receive(
        static_cast<uint64_t>(iCallId), frame.data(), static_cast<uint32_t>(frame.size()));
}

bool CP2PConnection::SendToServerSession(const uint8_t* pMessage, uint32_t uiLength)
{
    // False means that there was no session to write to; true says that the envelope was handed
    // over, not that it arrived.
    if (m_pServerSession == nullptr || !m_pServerSession->HasSession())
        return false;
    CZeriDarevoAndConnectionServerMessage envelope;
    envelope.m_cVoipSignalingMessage.SetPresent(true);
    envelope.m_cVoipSignalingMessage.cMessage.SetData(pMessage, uiLength, false);
    m_pServerSession->Write(envelope);
    return true;
}

void CP2PConnection::CloseLink(int32_t iCallId, bool bTerminate)
{
    // MAX_CALLID is the server's id, and closing the server's link ends the NAT detection too.
    if (iCallId == MAX_CALLID)
        m_detector.StopDetection();
    m_udp.CloseSlot(static_cast<uint32_t>(iCallId), bTerminate);
    if (IsPeerId(iCallId)) {
        // The id's next owner starts with a new key and segmentation state.
        m_peers[iCallId].iKey = -1;
        m_peers[iCallId].bSegmentationReset = false;
        m_tcpLayer.Close(static_cast<uint64_t>(iCallId), true);
    }
}

bool CP2PConnection::OpenProbeSocket(int32_t iCallId, uint32_t& uiSocket, uint16_t& uiPort)
{
    if (!IsPeerId(iCallId))
        return false;
    uintptr_t uiLink = m_peers[iCallId].uiProbeSocket;
    std::string sError;
    const bool bOpen = m_udp.OpenExtraSocket(uiLink, uiPort, sError);
    // Stored on failure as well, since uiLink went in as the peer's present socket and the call
    // may have changed it.
    m_peers[iCallId].uiProbeSocket = uiLink;
    uiSocket = static_cast<uint32_t>(uiLink);
    if (!bOpen)
        CZeqBase::GetInstance().Trace("%s", sError.c_str());
    return bOpen;
}

void CP2PConnection::CloseProbeSocket(uint32_t uiSocket)
{
    // 0 marks the absence of a probe socket, here as in TPeer.
    if (uiSocket == 0)
        return;
    if (m_uiMethod == cmUdp)
        m_udp.CloseLink(uiSocket, false);
    // The caller gives no call id, so every peer is searched; one that is cleared sends through
    // the main link again.
    for (TPeer& peer : m_peers) {
        if (peer.uiProbeSocket == uiSocket)
            peer.uiProbeSocket = 0;
    }
}

int32_t CP2PConnection::FindPeerByProbeSocket(uintptr_t uiLink) const
{
    // Expects a real link: 0 would match the first peer that has no probe socket.
    for (int32_t i = 0; i < MAX_CALLID; ++i) {
        if (m_peers[i].uiProbeSocket == uiLink)
            return i;
    }
    return -1;
}

// --- entries of the P2P UDP socket and the NAT detector ---

void CP2PConnection::OnUdpReceive(void* pOwner, uintptr_t uiLink, uint32_t uiValue, const TP2PAddress& source,
    const uint8_t* pData, uint32_t uiLength, bool bReassembled)
{
    auto& self = *static_cast<CP2PConnection*>(pOwner);
    if (self.m_receive == nullptr)
        return;
    // The engine decrypts in place.
    std::vector<uint8_t> data(pData, pData + uiLength);
    // The copy lives until this call returns, so a receiver that needs the data later must keep
    // its own.
    self.m_receive(self.m_pUser, uiLink, uiValue, source, data.data(), uiLength, bReassembled ? 1 : 0, trUdp);
}

void CP2PConnection::OnUdpLinkClosed(void* pOwner, uintptr_t uiLink, int32_t, const char* pszText)
{
    auto& self = *static_cast<CP2PConnection*>(pOwner);
    // The main link is reported under the server's id 64, a probe socket under its peer's id, and
    // a link that is neither under -1.
    const int32_t iSession
        = uiLink == self.m_udp.GetMainLink() ? MAX_CALLID : self.FindPeerByProbeSocket(uiLink);
    self.Record(CLOSED, cmUdp, iSession, pszText != nullptr ? pszText : "");
}

void CP2PConnection::OnUdpLayerClosed(
    void* pOwner, uintptr_t uiLink, const TP2PAddress& address, uint32_t uiSlot, uint32_t uiReason)
{
    auto& self = *static_cast<CP2PConnection*>(pOwner);
    if (self.m_record == nullptr)
        return;
    // Goes up as RT_SAR and not through Record, which builds RT_CONNECTION records. The session id
    // is the slot, the number that SendRecord handed to m_udp as the call id.
    P2PRecord record;
    record.pSource = &self;
    record.uiMessage = CLOSED;
    record.uiType = RT_SAR;
    record.sar.uiSocket = static_cast<uint32_t>(uiLink);
    record.sar.address = address;
    record.sar.iSessionId = static_cast<int32_t>(uiSlot);
    record.sar.uiCloseReason = uiReason;
    self.m_record(self.m_pUser, record);
}

void CP2PConnection::OnNatRecord(void* pOwner, const P2PRecord& record)
{
    auto& self = *static_cast<CP2PConnection*>(pOwner);
    // Taken before m_record is read and held while the receiver handles the record, which passes
    // on unchanged, its pSource included.
    CFrameworkLock lock;
    if (self.m_record != nullptr)
        self.m_record(self.m_pUser, record);
}

} // namespace Zeq::Ng
