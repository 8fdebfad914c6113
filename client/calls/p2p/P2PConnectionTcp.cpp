// The TCP method: the server link with its proxy-detection fallback, peer
// links and their segmentation layer.
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "client/calls/p2p/P2PConnection.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/TraceSuspender.h"
#include "framework/core/ZeqBase.h"
#include "platform/net/Ipv4.h"

namespace Zeq::Ng {

namespace {

using Synchronization::CFrameworkLock;

// Segmentation parameters of the peer TCP links: datagram, interval, retransmissions, outstanding, offset.
constexpr uint32_t kTcpSar[] = {534, 5000, 5, 200, 3};

// The generation travels as the four-byte reference given to Connect and comes back with the
// link's events. A missing reference or one of another size yields 0. The bytes are copied because
// a void pointer promises no alignment.
uint32_t GenerationOf(const void* pReference, uint32_t uiLength)
{
    uint32_t uiGeneration = 0;
    if (pReference != nullptr && uiLength == sizeof uiGeneration)
        std::memcpy(&uiGeneration, pReference, sizeof uiGeneration);
    return uiGeneration;
}

} // namespace

bool CP2PConnection::InitSocketEngine(uint32_t uiKind, const sockaddr_in& proxy)
{
    m_socks.SetHandshakeTimeout(kSocksTimeoutMs);
    // The password counts only together with a user: with no user both pointers are null, and a
    // user with an empty password gives the name and a null password.
    const char* pszUser = m_sProxyUser.empty() ? nullptr : m_sProxyUser.c_str();
    const char* pszPassword
        = m_sProxyUser.empty() || m_sProxyPassword.empty() ? nullptr : m_sProxyPassword.c_str();
    if (!m_socks.Init(uiKind, proxy, pszUser, pszPassword, &OnTcpEvent, this))
        return false;
    if (!m_tcpLayer.Init(&CZeqBase::GetInstance(), this, &OnSegmentSend, &OnSegmentClosed, &OnSegmentMessage,
            kTcpSar[0], kTcpSar[1], kTcpSar[2], kTcpSar[3], kTcpSar[4])) {
        // OnTcpEvent takes the framework lock, so the lock is given up during the shutdown to let
        // a callback that is already waiting for it finish.
        Synchronization::CFrameworkLockRelease release;
        m_socks.Shutdown();
        return false;
    }
    // Set last, once sockets and segmentation layer are both ready; event handling, peer links and
    // the timer loop do nothing before that.
    m_bSocksInitialised = true;
    m_timers.SetTimer(0, 0, 0, 0, kCycleMs, true);
    return true;
}

// A failure here is one the engine reports at once and goes out as an ERROR record. Otherwise the
// attempt is merely under way, and its outcome reaches HandleTcpEvent as eConnected or
// eConnectError.
void CP2PConnection::OpenServerLink(const std::string& sHost, uint16_t uiPort)
{
    uint32_t uiCode = 0;
    uint32_t uiSystemCode = 0;
    // The reference ties the link to the current generation; once m_uiGeneration changes, events
    // of this link no longer match and are dropped.
    uint32_t uiGeneration = m_uiGeneration;
    if (!m_socks.Connect(
            sHost.c_str(), uiPort, &uiGeneration, sizeof uiGeneration, m_hServerLink, &uiCode, &uiSystemCode))
        Record(ERROR, cmTcp, -1, CZeqAsyncSocket::GetErrorText(uiCode, uiSystemCode));
}

bool CP2PConnection::SendOnTcp(
    HConnection hLink, const uint8_t* pData, uint32_t uiLength, std::string* pError)
{
    uint32_t uiCode = 0;
    uint32_t uiSystemCode = 0;
    if (m_socks.Send(hLink, pData, uiLength, nullptr, &uiCode, &uiSystemCode))
        return true;
    if (pError != nullptr)
        *pError = CZeqAsyncSocket::GetErrorText(uiCode, uiSystemCode);
    return false;
}

// None is ruled out first, so that without a server link no number can match by accident.
bool CP2PConnection::IsServerLink(uintptr_t uiLink) const
{
    return m_hServerLink != HConnection::None && static_cast<uintptr_t>(m_hServerLink) == uiLink;
}

// Slots without a link hold None, so pass a real handle from an event; None would find the first
// idle peer.
int32_t CP2PConnection::FindPeerByTcpLink(HConnection hLink) const
{
    for (int32_t i = 0; i < MAX_CALLID; ++i) {
        if (m_peers[i].hTcpLink == hLink)
            return i;
    }
    return -1;
}

// Only the address of the target is used; the port is m_uiPeerTcpPort, whatever port the target
// carries.
void CP2PConnection::OpenPeerTcpLink(int32_t iCallId, const TP2PAddress& to)
{
    if (m_uiMethod != cmTcp || !IsPeerId(iCallId) || !m_bSocksInitialised)
        return;
    TPeer& peer = m_peers[iCallId];
    uint32_t uiGeneration = m_uiGeneration;
    if (!m_socks.Connect(Platform::Net::FormatIpv4(to.uiAddressNet).c_str(), m_uiPeerTcpPort, &uiGeneration,
            sizeof uiGeneration, peer.hTcpLink))
        peer.hTcpLink = HConnection::None;
    // Stays false until eConnected arrives; until then OnSegmentSend refuses the peer's frames.
    peer.bTcpUp = false;
}

void CP2PConnection::ClosePeerTcpLink(int32_t iCallId)
{
    if (m_uiMethod != cmTcp || !IsPeerId(iCallId) || !m_peers[iCallId].bTcpUp)
        return;
    // The handle stays in the slot, so a closing event that follows still finds its peer and
    // clears it there.
    m_socks.EndConnection(m_peers[iCallId].hTcpLink);
    m_peers[iCallId].bTcpUp = false;
}

void CP2PConnection::StartProxyDetection()
{
    CProxyDetect::Cancel(m_hDetection);
    {
        std::lock_guard lock(m_detectionLock);
        // Counted before the start, so that a report arriving before Start returns is already
        // accounted for.
        ++m_uiDetectionsPending;
    }
    if (m_proxySources)
        CProxyDetect::Start(*this, 0, m_hDetection, m_sDetectionUrl, *m_proxySources);
    else
        CProxyDetect::Start(*this, 0, m_hDetection, m_sDetectionUrl);
}

// Runs for replaced detections too, since both report callbacks call it outside their handle
// check; the count would otherwise never return to zero.
void CP2PConnection::DetectionReported()
{
    std::lock_guard lock(m_detectionLock);
    --m_uiDetectionsPending;
    m_detectionDone.notify_all();
}

void CP2PConnection::IProxyDetectSuccess(
    _Private::CProxyDetectPriv* pDetector, uintptr_t, const sockaddr_in& proxyAddress)
{
    // A detection that a later start has replaced no longer equals m_hDetection and changes
    // nothing but the count.
    if (pDetector == m_hDetection && m_hDetection != nullptr) {
        m_hDetection = nullptr;
        m_proxyAddress = proxyAddress;
        const char* pszUser = m_sProxyUser.empty() ? nullptr : m_sProxyUser.c_str();
        const char* pszPassword
            = m_sProxyUser.empty() || m_sProxyPassword.empty() ? nullptr : m_sProxyPassword.c_str();
        bool bReady = true;
        // A fresh socket engine receives proxy and credentials through InitSocketEngine; a running
        // one, as after a failed direct attempt, is merely switched over to the proxy.
        if (!m_bSocksInitialised)
            bReady = InitSocketEngine(CZeqAsyncSocks::eHttps, proxyAddress);
        else
            m_socks.SetHttpsProxy(proxyAddress, pszUser, pszPassword);
        // The proxy is asked for the server's address with kTcpPort, not with the port the direct
        // attempt used.
        if (bReady)
            OpenServerLink(Platform::Net::FormatIpv4(m_server.uiAddressNet), kTcpPort);
    }
    DetectionReported();
}

void CP2PConnection::IProxyDetectFailed(_Private::CProxyDetectPriv* pDetector, uintptr_t, const char* pszText)
{
    if (pDetector == m_hDetection && m_hDetection != nullptr) {
        m_hDetection = nullptr;
        m_proxyAddress = sockaddr_in {};
        char szText[600];
        // snprintf cuts a long reason to fit the 600 bytes with its terminator; a null reason
        // shows as empty brackets.
        std::snprintf(szText, sizeof szText, "Https direct method failed and Proxy detection failed [%s]",
            pszText != nullptr ? pszText : "");
        Record(ERROR, cmTcp, -1, szText);
    }
    DetectionReported();
}

void CP2PConnection::OnTcpEvent(void* pContext, CZeqAsyncSocket*, uint32_t uiEvent, uint32_t,
    HConnection hConnection, void*, uint32_t, void* pReference, uint32_t uiReferenceLength,
    const void* pBuffer, uint32_t uiBufferLength, uint32_t, uint32_t uiCode, uint32_t)
{
    auto& self = *static_cast<CP2PConnection*>(pContext);
    CFrameworkLock lock;
    self.HandleTcpEvent(uiEvent, hConnection, GenerationOf(pReference, uiReferenceLength),
        static_cast<const uint8_t*>(pBuffer), uiBufferLength, uiCode);
}

void CP2PConnection::HandleTcpEvent(uint32_t uiEvent, HConnection hLink, uint32_t uiGeneration,
    const uint8_t* pBuffer, uint32_t uiLength, uint32_t uiCode)
{
    // Keeps out events that arrive before initialisation has finished or that belong to an earlier
    // generation.
    if (!m_bSocksInitialised || uiGeneration != m_uiGeneration)
        return;
    // Keep-alive sized data and frequent errors would fill the trace.
    const uint32_t uiNumber = uiEvent == CZeqAsyncSocket::eData ? uiLength : uiCode;
    // The number is the length for data and the code for other events, so two bytes of data or an
    // error 163 are handled with tracing suspended.
    const CTraceSuspender suspended(uiNumber == 2 || uiNumber == 163 || uiNumber == 172);
    sockaddr_in remote {};
    m_socks.GetRemoteAddress(hLink, remote);
    const bool bServer = hLink == m_hServerLink;
    const int32_t iPeer = bServer ? -1 : FindPeerByTcpLink(hLink);
    // The link belongs to nobody any more, for example because the peer's slot has been cleared.
    if (!bServer && iPeer < 0)
        return;
    switch (uiEvent) {
    case CZeqAsyncSocket::eConnected:
        if (bServer) {
            m_bServerLinkUp = true;
            Record(OK, cmTcp, -1, "");
        } else {
            m_peers[iPeer].bTcpUp = true;
        }
        return;
    case CZeqAsyncSocket::eConnectError:
        if (!bServer) {
            m_peers[iPeer].bTcpUp = false;
        } else if (m_bDirectFirst) {
            // The first failure leads to proxy detection without a record. Clearing the flag makes
            // the next failure, now through the proxy, the final one that is reported.
            m_bDirectFirst = false;
            StartProxyDetection();
        } else {
            m_bServerLinkUp = false;
            const char* pszText = reinterpret_cast<const char*>(pBuffer);
            Record(ERROR, cmTcp, -1, uiCode > 0 && pszText != nullptr ? std::string(pszText) : std::string());
        }
        return;
    case CZeqAsyncSocket::eClosed:
        if (bServer) {
            // Reported once and only for a link that was up; the session is MAX_CALLID here, while
            // connection results carry -1.
            if (m_bServerLinkUp) {
                m_bServerLinkUp = false;
                Record(CLOSED, cmTcp, MAX_CALLID, "");
            }
        } else {
            // Unlike the server link, a peer link is reported as closed even if it never came up.
            m_peers[iPeer].hTcpLink = HConnection::None;
            m_peers[iPeer].bTcpUp = false;
            Record(CLOSED, cmTcp, iPeer, "");
        }
        return;
    case CZeqAsyncSocket::eData: {
        if (m_receive == nullptr || uiLength == 0)
            return;
        // The receiver takes a writable pointer, so it gets a copy. The 0 passed below marks the
        // bytes as raw, not reassembled.
        std::vector<uint8_t> data(pBuffer, pBuffer + uiLength);
        const TP2PAddress source = MakeP2PAddress(remote.sin_addr.s_addr, ntohs(remote.sin_port));
        m_receive(m_pUser, static_cast<uintptr_t>(hLink), ntohs(remote.sin_port), source, data.data(),
            uiLength, 0, trTcp);
        return;
    }
    default:
        return;
    }
}

// Fills the three bytes that the last value of kTcpSar reserves in front of a frame: the channel
// in big-endian order, then the key. Channel 0x1234 with key 9 gives 12 34 09. A shorter frame has
// no room for them and is refused.
bool CP2PConnection::OnSegmentSend(
    void* pUser, uint64_t uiConnection, const uint8_t* pFrame, uint32_t uiLength)
{
    auto& self = *static_cast<CP2PConnection*>(pUser);
    if (uiConnection >= MAX_CALLID || uiLength < 3)
        return false;
    const TPeer& peer = self.m_peers[uiConnection];
    if (!peer.bTcpUp)
        return false;
    std::vector<uint8_t> frame(pFrame, pFrame + uiLength);
    frame[0] = static_cast<uint8_t>(peer.uiProxyChannel >> 8);
    frame[1] = static_cast<uint8_t>(peer.uiProxyChannel);
    frame[2] = static_cast<uint8_t>(peer.iKey);
    return self.SendOnTcp(peer.hTcpLink, frame.data(), uiLength, nullptr);
}

// The segmentation layer's connection number is the call id, so it indexes m_peers and becomes the
// record's session.
void CP2PConnection::OnSegmentClosed(void* pUser, uint64_t uiConnection, uint32_t uiReason)
{
    auto& self = *static_cast<CP2PConnection*>(pUser);
    if (uiConnection >= MAX_CALLID || self.m_record == nullptr)
        return;
    P2PRecord record;
    record.pSource = &self;
    record.uiMessage = CLOSED;
    record.uiType = RT_SAR;
    record.sar.uiSocket = static_cast<uint32_t>(self.m_peers[uiConnection].hTcpLink);
    record.sar.iSessionId = static_cast<int32_t>(uiConnection);
    record.sar.uiCloseReason = uiReason;
    self.m_record(self.m_pUser, record);
}

void CP2PConnection::OnSegmentMessage(
    void* pUser, uint64_t uiConnection, uint32_t, const uint8_t* pMessage, uint32_t uiLength, bool bFirst)
{
    auto& self = *static_cast<CP2PConnection*>(pUser);
    if (uiConnection >= MAX_CALLID || self.m_receive == nullptr)
        return;
    TPeer& peer = self.m_peers[uiConnection];
    // Stored before the receiver is called, so that the flag already describes this message when
    // it is handled.
    peer.bSegmentationReset = bFirst;
    sockaddr_in remote {};
    self.m_socks.GetRemoteAddress(peer.hTcpLink, remote);
    const TP2PAddress source = MakeP2PAddress(remote.sin_addr.s_addr, ntohs(remote.sin_port));
    std::vector<uint8_t> data(pMessage, pMessage + uiLength);
    // Reports kTcpPort as the port and 1 for a reassembled message, where raw data from
    // HandleTcpEvent carries the remote port and 0.
    self.m_receive(self.m_pUser, static_cast<uintptr_t>(peer.hTcpLink), kTcpPort, source, data.data(),
        uiLength, 1, trTcp);
}

void CP2PConnection::OnTimersDue()
{
    CFrameworkLock lock;
    uint32_t k0 = 0;
    uint32_t k1 = 0;
    uint32_t k2 = 0;
    uint32_t k3 = 0;
    // Takes out all timers that are due, so one call can run several retransmission cycles; first
    // key 0 is the one InitSocketEngine sets.
    while (m_timers.GetExpiredTimer(k0, k1, k2, k3)) {
        if (k0 == 0 && m_bSocksInitialised)
            m_tcpLayer.RetransmitCycle();
    }
}

} // namespace Zeq::Ng
