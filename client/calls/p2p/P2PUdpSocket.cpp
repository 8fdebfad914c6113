/*
 * Carries P2P traffic over UDP, either as plain datagrams or through two segmentation layers, one
 * for the server and one for peers. Incoming datagrams go raw to the owner, which passes layer
 * frames back through ReceiveFromLayer; completed messages then reach the owner by the same
 * callback, marked as coming from a layer. A slot per connection remembers the socket and address
 * that the layers send to. Start comes before opening sockets, and the framework lock guards the
 * shared state, so the socket and timer callbacks take it first.
 */
#include "client/calls/p2p/P2PUdpSocket.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "client/calls/p2p/SarReceiver.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/TraceSuspender.h"
#include "framework/core/ZeqBase.h"
#include "platform/net/AdapterList.h"

namespace Zeq::Ng {

namespace {

using Synchronization::CFrameworkLock;
using Synchronization::CFrameworkLockRelease;

// Lets go of the framework lock taken by LockUnlessClosing.
struct TLockHeld
{
    // Unlocks on every way out of a callback. Create it only after LockUnlessClosing returned
    // true, or it releases a lock that was not taken.
    ~TLockHeld() { Synchronization::CSynchronization::GetMutex().Unlock(); }
};

// Frames of the peer layer are at most this long (the connection passes 534).
constexpr uint32_t kMaxFrame = 2048;

sockaddr_in ToSockaddr(const TP2PAddress& address)
{
    // Port and address are in network order on both sides, so they are copied without conversion.
    sockaddr_in out {};
    out.sin_family = AF_INET;
    out.sin_port = address.uiPortNet;
    out.sin_addr.s_addr = address.uiAddressNet;
    return out;
}

void TimersDue(uintptr_t uiSocket)
{
    // The value is the this pointer that Start gave to the timer queue.
    reinterpret_cast<P2PUdpSocket*>(uiSocket)->OnTimersDue();
}

// Periodic datagrams (keep-alives, probes, media of common sizes) would fill the trace.
bool IsQuietLength(uint32_t uiLength)
{
    return uiLength == 2 || uiLength == 32 || uiLength == 73 || uiLength == 92 || uiLength == 172;
}

std::string SiteError(int iSite, const std::string& sText)
{
    char szText[512];
    // The site number tells in the trace which open failed, as in P2PUdp(727); the text is cut at
    // 511 characters.
    std::snprintf(szText, sizeof szText, "P2PUdp(%d) ERR(%s)", iSite, sText.c_str());
    return szText;
}

} // namespace

P2PUdpSocket::P2PUdpSocket(const Platform::Net::CAdapterList& adapters)
    : m_adapters(adapters)
{
}

P2PUdpSocket::~P2PUdpSocket()
{
    // Stop gives up the framework lock for a while, so it has to be held on entry.
    CFrameworkLock lock;
    Stop();
}

bool P2PUdpSocket::Start(void* pOwner, TReceive receive, TLinkClosed linkClosed, TLayerClosed layerClosed,
    uint32_t uiMaxDatagram, uint32_t uiIntervalMs, uint32_t uiMaxRetransmissions, uint32_t uiMaxOutstanding)
{
    // A second Start changes nothing: the first owner, callbacks and limits stay in force.
    if (m_bRunning)
        return true;
    m_pOwner = pOwner;
    m_receive = receive;
    m_linkClosed = linkClosed;
    m_layerClosed = layerClosed;
    // The layers differ only in the last argument, 0 for the server and 1 for peers. A datagram
    // limit above kMaxFrame is refused, because OnLayerTransmit copies peer frames into a buffer
    // of that size.
    if (!m_serverLayer.Init(&CZeqBase::GetInstance(), this, &OnLayerTransmit, &OnLayerClosed, &OnLayerDeliver,
            uiMaxDatagram, uiIntervalMs, uiMaxRetransmissions, uiMaxOutstanding, 0)
        || !m_peerLayer.Init(&CZeqBase::GetInstance(), this, &OnLayerTransmit, &OnLayerClosed,
            &OnLayerDeliver, uiMaxDatagram, uiIntervalMs, uiMaxRetransmissions, uiMaxOutstanding, 1)
        || uiMaxDatagram > kMaxFrame)
        return false;
    if (!m_udp.Init(true, &OnUdpReceive, &OnUdpNotify, this, 0, CAsyncUdp::kTimeCritical))
        return false;
    ResetSlots();
    m_uiMainLink = 0;
    m_uiPort = 0;
    m_bUserPortSet = false;
    m_uiUserPort = kDefaultUserPort;
    // Set before the timers start, as Stop returns at once when this is false and could not undo a
    // failed timer start.
    m_bRunning = true;
    if (!m_timers.Start(&TimersDue, reinterpret_cast<uintptr_t>(this))) {
        Stop();
        return false;
    }
    // This one timer drives the retransmissions of both layers, once every kCycleMs.
    m_timers.SetTimer(0, 0, 0, 0, kCycleMs, true);
    return true;
}

void P2PUdpSocket::Stop()
{
    if (!m_bRunning)
        return;
    // Cleared before the lock is let go: a callback that gets the lock in that gap sees the flag
    // and leaves without calling the owner.
    m_bRunning = false;
    {
        // The receive and timer threads may wait for the lock.
        CFrameworkLockRelease release;
        m_timers.Stop();
        m_udp.Shutdown();
    }
    // The threads have ended and the lock is held again, so timers, layers and slots can be reset
    // with no callback in between.
    m_timers.KillAllTimers();
    m_serverLayer.Reset();
    m_peerLayer.Reset();
    ResetSlots();
    m_uiMainLink = 0;
    m_uiPort = 0;
}

void P2PUdpSocket::ResetSlots()
{
    m_slots.fill(TSlot());
}

bool P2PUdpSocket::Open(
    uint16_t uiPort, uintptr_t& uiLink, uint16_t& uiActualPort, std::string& sError, int iSite)
{
    if (!m_bRunning) {
        sError = SiteError(iSite, GetErrorText(CAsyncUdp::eNotInitialized, 0));
        return false;
    }
    int iSocket = -1;
    uint32_t uiCode = 0;
    uint32_t uiSystemCode = 0;
    // Without a bind address the socket is opened with none; with one it is tied to that address.
    const uint32_t* pBind = m_uiBindAddress != 0 ? &m_uiBindAddress : nullptr;
    bool bOpen = m_udp.OpenSocket(uiPort, iSocket, kReceiveBufferSize, 1, IPPROTO_UDP, false, pBind, &uiCode,
        &uiSystemCode, &uiActualPort);
    if (!bOpen && uiCode == CAsyncUdp::eSetSocketOptionFailed) {
        // The system caps receive buffers (net.core.rmem_max) below what we
        // ask for; a socket with its default buffer still works.
        CZeqBase::GetInstance().Trace(
            "P2PUdp(%d) receive buffer of %u bytes refused, default kept", iSite, kReceiveBufferSize);
        // The second try passes 0 as the buffer size. It also overwrites the codes, so an error
        // reported below belongs to this try.
        bOpen = m_udp.OpenSocket(
            uiPort, iSocket, 0, 1, IPPROTO_UDP, false, pBind, &uiCode, &uiSystemCode, &uiActualPort);
    }
    if (!bOpen) {
        sError = SiteError(iSite, GetErrorText(uiCode, uiSystemCode));
        return false;
    }
    // A link is the socket descriptor, with 0 used for no link. On failure the caller's value is
    // left as it was.
    uiLink = static_cast<uintptr_t>(iSocket);
    return true;
}

bool P2PUdpSocket::OpenMainPort(std::string& sError)
{
    // Re-opening must not leak the socket it replaces.
    CloseMainPort();
    uint16_t uiPort = 0;
    // A port chosen by the user is the only one tried, without falling back to another. Otherwise
    // 0 lets the system choose, and uiPort receives the real port either way.
    if (m_bUserPortSet) {
        if (!Open(static_cast<uint16_t>(m_uiUserPort), m_uiMainLink, uiPort, sError, 727))
            return false;
    } else if (!Open(0, m_uiMainLink, uiPort, sError, 743)) {
        return false;
    }
    m_uiPort = uiPort;
    return true;
}

void P2PUdpSocket::CloseMainPort()
{
    // Also sets the main link to 0 through CloseSocket; m_uiPort keeps its value until the next
    // successful open, an adopted socket or Stop.
    CloseSocket(m_uiMainLink);
}

bool P2PUdpSocket::OpenExtraSocket(uintptr_t& uiLink, uint16_t& uiPort, std::string& sError)
{
    // Closes whatever the caller's variable holds, so it must be 0 or a link that the caller wants
    // replaced.
    CloseSocket(uiLink);
    uiLink = 0;
    return Open(0, uiLink, uiPort, sError, 792);
}

void P2PUdpSocket::AdoptMainSocket(uintptr_t uiLink, uint16_t uiPort)
{
    if (uiLink == m_uiMainLink)
        return;
    // The old main socket is closed while m_uiMainLink still names it; after the assignment
    // nothing would refer to it and it would leak.
    CloseLink(m_uiMainLink, false);
    m_uiMainLink = uiLink;
    m_uiPort = uiPort;
}

std::string P2PUdpSocket::GetLocalText()
{
    char szName[256] = {};
    // The buffer is zeroed and one byte is held back, so the name is terminated even if it was
    // cut.
    if (gethostname(szName, sizeof szName - 1) != 0)
        return "";
    return szName;
}

void P2PUdpSocket::SetUserPort(uint32_t uiPort)
{
    // A value above 65535, such as 70000, takes the choice back and returns to a system-chosen
    // port. It takes effect at the next OpenMainPort, and Start clears it, so set it after Start.
    m_bUserPortSet = uiPort <= 65535;
    m_uiUserPort = uiPort;
}

bool P2PUdpSocket::IsOwnAddress(const TP2PAddress& to) const
{
    // The cheap port comparison comes first, so the adapter list is read only for datagrams aimed
    // at our own port number.
    if (PortOf(to) != m_uiPort)
        return false;
    if (to.uiAddressNet == m_uiBindAddress && m_uiBindAddress != 0)
        return true;
    for (const Platform::Net::TAdapter& adapter : m_adapters.Read()) {
        in_addr address {};
        // A result other than 1 means that the text is not an IPv4 address; such adapters are
        // skipped.
        if (inet_pton(AF_INET, adapter.sAddress.c_str(), &address) == 1 && address.s_addr == to.uiAddressNet)
            return true;
    }
    return false;
}

bool P2PUdpSocket::Send(uintptr_t uiLink, const TP2PAddress& to, const uint8_t* pData, uint32_t uiLength,
    std::string& sError, bool bReliable, uint32_t uiSlot, int32_t iPeerSlot)
{
    // Refuses to send to our own main port. In this case sError stays untouched, so false can come
    // without a text.
    if (!m_bRunning || IsOwnAddress(to))
        return false;
    if (!bReliable) {
        const sockaddr_in destination = ToSockaddr(to);
        uint32_t uiCode = 0;
        uint32_t uiSystemCode = 0;
        if (m_udp.SendTo(static_cast<int>(uiLink), &destination, pData, uiLength, &uiCode, &uiSystemCode))
            return true;
        sError = GetErrorText(uiCode, uiSystemCode);
        return false;
    }
    if (uiSlot >= kSlots)
        return false;
    TSlot& slot = m_slots[uiSlot];
    // The slot is filled in before the layer gets the data, because OnLayerTransmit takes socket,
    // address and peer slot from it, possibly still within this call.
    slot.uiLink = uiLink;
    slot.destination = to;
    slot.iPeerSlot = iPeerSlot;
    // The restart mark set by OnLayerDeliver is used up by the first send after it; later sends
    // pass false.
    const bool bRestarted = slot.bRestarted;
    slot.bRestarted = false;
    return LayerOf(uiSlot).Send(uiSlot, pData, uiLength, bRestarted);
}

bool P2PUdpSocket::ReceiveFromLayer(uintptr_t uiLink, uint32_t uiValue, const TP2PAddress& source,
    const uint8_t* pData, uint32_t uiLength, uint32_t uiSlot, int32_t iPeerSlot)
{
    if (!m_bRunning || uiSlot >= kSlots)
        return false;
    TSlot& slot = m_slots[uiSlot];
    slot.uiLink = uiLink;
    slot.uiValue = uiValue;
    // Replies go to the latest source, so they follow a peer whose address changes. It is stored
    // before the layer runs, since that may answer or deliver straight away.
    slot.destination = source;
    // The peer's slot is learned once: if 5 comes first, a later 9 is ignored. Values outside 0 to
    // kServerSlot - 1 are not taken.
    if (slot.iPeerSlot == -1 && iPeerSlot >= 0 && iPeerSlot < static_cast<int32_t>(kServerSlot))
        slot.iPeerSlot = iPeerSlot;
    LayerOf(uiSlot).GetReceiver().Receive(uiSlot, pData, uiLength);
    return true;
}

void P2PUdpSocket::CloseSlot(uint32_t uiSlot, bool bTerminate)
{
    // A slot without a link has nothing to close; RestartSlot, in contrast, goes to the layer even
    // then.
    if (uiSlot < kSlots && m_slots[uiSlot].uiLink != 0)
        LayerOf(uiSlot).Close(uiSlot, bTerminate);
}

void P2PUdpSocket::RestartSlot(uint32_t uiSlot)
{
    if (uiSlot < kSlots)
        LayerOf(uiSlot).Close(uiSlot, true);
}

void P2PUdpSocket::CloseLink(uintptr_t uiLink, bool bTerminate)
{
    if (uiLink == 0)
        return;
    for (uint32_t i = 0; i < kSlots; ++i) {
        // Only the first slot on this link is closed in its layer; CloseSocket below clears the
        // link in any others.
        if (m_slots[i].uiLink == uiLink) {
            CloseSlot(i, bTerminate);
            break;
        }
    }
    CloseSocket(uiLink);
}

void P2PUdpSocket::CloseSocket(uintptr_t uiLink)
{
    if (uiLink == 0)
        return;
    // Its receive thread may be waiting for the lock this thread holds while it joins that thread.
    m_iClosingSocket.store(static_cast<int>(uiLink));
    // This waits for the receive thread, so the socket number has to be stored before it:
    // LockUnlessClosing sees it there and gives up the lock.
    m_udp.CloseSocket(static_cast<int>(uiLink));
    m_iClosingSocket.store(-1);
    if (uiLink == m_uiMainLink)
        m_uiMainLink = 0;
    // A closure the layer reports later must not close a new socket that
    // got the same descriptor meanwhile.
    for (TSlot& slot : m_slots) {
        if (slot.uiLink == uiLink)
            slot.uiLink = 0;
    }
}

std::string P2PUdpSocket::GetErrorText(uint32_t uiCode, uint32_t uiSystemCode)
{
    return CAsyncUdp::GetErrorText(uiCode, uiSystemCode);
}

bool P2PUdpSocket::LinkInUseByOtherPeerSlot(uintptr_t uiLink, uint32_t uiSlot) const
{
    // Counts peer slots only; the server slot is not looked at.
    for (uint32_t i = 0; i < kServerSlot; ++i) {
        if (i != uiSlot && m_slots[i].uiLink == uiLink)
            return true;
    }
    return false;
}

void P2PUdpSocket::OnTimersDue()
{
    CFrameworkLock lock;
    uint32_t k0 = 0;
    uint32_t k1 = 0;
    uint32_t k2 = 0;
    uint32_t k3 = 0;
    while (m_timers.GetExpiredTimer(k0, k1, k2, k3)) {
        // Skips the work but goes on with the loop, so the expired timers are still taken off the
        // queue after a stop.
        if (!m_bRunning)
            continue;
        m_serverLayer.RetransmitCycle();
        m_peerLayer.RetransmitCycle();
    }
}

bool P2PUdpSocket::LockUnlessClosing(int iSocket) const
{
    Platform::CRecursiveMutex& mutex = Synchronization::CSynchronization::GetMutex();
    for (;;) {
        // Waits in short slices and checks the closing socket after each. An unlimited wait would
        // deadlock with CloseSocket, which holds the lock while it waits for this thread.
        const Platform::ELockResult eResult = mutex.Lock(kLockPollMs);
        if (eResult == Platform::ELockResult::Acquired || eResult == Platform::ELockResult::AcquiredAbandoned)
            return true;
        if (eResult != Platform::ELockResult::TimedOut || m_iClosingSocket.load() == iSocket)
            return false;
    }
}

void P2PUdpSocket::OnUdpReceive(void* pContext, CAsyncUdp*, int iSocket, uint16_t uiLocalPort,
    const sockaddr_in* pSender, const uint8_t* pData, uint32_t uiLength)
{
    auto& self = *static_cast<P2PUdpSocket*>(pContext);
    if (!self.LockUnlessClosing(iSocket))
        return;
    const TLockHeld lock;
    // Checked again under the lock, as Stop may have run while this thread was waiting.
    if (!self.m_bRunning || self.m_receive == nullptr)
        return;
    const TP2PAddress source = MakeP2PAddress(pSender->sin_addr.s_addr, ntohs(pSender->sin_port));
    if (IsQuietLength(uiLength)) {
        // The suspender lasts until the return, so the trace output of the owner's handler is
        // muted as well; that is why the call stands in both branches.
        CTraceSuspender suspended;
        self.m_receive(
            self.m_pOwner, static_cast<uintptr_t>(iSocket), uiLocalPort, source, pData, uiLength, false);
        return;
    }
    self.m_receive(
        self.m_pOwner, static_cast<uintptr_t>(iSocket), uiLocalPort, source, pData, uiLength, false);
}

void P2PUdpSocket::OnUdpNotify(void* pContext, CAsyncUdp*, int iSocket, int iPort, const char* pszText)
{
    auto& self = *static_cast<P2PUdpSocket*>(pContext);
    if (!self.LockUnlessClosing(iSocket))
        return;
    const TLockHeld lock;
    // The owner hears of the closure only while the socket layer still runs.
    if (self.m_bRunning && self.m_linkClosed != nullptr)
        self.m_linkClosed(self.m_pOwner, static_cast<uintptr_t>(iSocket), iPort, pszText);
}

bool P2PUdpSocket::OnLayerTransmit(
    void* pUser, uint64_t uiConnection, const uint8_t* pDatagram, uint32_t uiLength)
{
    auto& self = *static_cast<P2PUdpSocket*>(pUser);
    if (!self.m_bRunning || uiConnection >= kSlots)
        return false;
    const TSlot& slot = self.m_slots[uiConnection];
    const sockaddr_in destination = ToSockaddr(slot.destination);
    // Server frames go out exactly as the layer built them; only peer frames get a new first byte.
    if (uiConnection == kServerSlot)
        return self.m_udp.SendTo(static_cast<int>(slot.uiLink), &destination, pDatagram, uiLength);
    if (uiLength == 0 || uiLength > kMaxFrame)
        return false;
    // The lead byte in front of the frame: the peer's slot, kind signaling.
    uint8_t frame[kMaxFrame];
    // The layer's datagram is read-only, so a copy is changed and sent.
    std::memcpy(frame, pDatagram, uiLength);
    // Slot 5 gives 0x05, with the top two bits 0; a peer slot not yet learned, -1, gives 0x3F.
    frame[0] = static_cast<uint8_t>(slot.iPeerSlot & 0x3F);
    return self.m_udp.SendTo(static_cast<int>(slot.uiLink), &destination, frame, uiLength);
}

void P2PUdpSocket::OnLayerClosed(void* pUser, uint64_t uiConnection, uint32_t uiReason)
{
    auto& self = *static_cast<P2PUdpSocket*>(pUser);
    if (uiConnection >= kSlots)
        return;
    const auto uiSlot = static_cast<uint32_t>(uiConnection);
    const TSlot slot = self.m_slots[uiSlot];
    // The slot is emptied before the socket is closed and the owner called, so the owner can use
    // it again inside the callback; the copy keeps the old link and address.
    self.m_slots[uiSlot] = TSlot();
    // The server's socket goes with its slot. A peer's socket is closed only if it is not the main
    // one and no other peer slot uses it.
    if (uiSlot == kServerSlot
        || (slot.uiLink != self.m_uiMainLink && !self.LinkInUseByOtherPeerSlot(slot.uiLink, uiSlot)))
        self.CloseSocket(slot.uiLink);
    // Comes last, so the link passed here may already be closed and serves only to identify it.
    if (self.m_layerClosed != nullptr)
        self.m_layerClosed(self.m_pOwner, slot.uiLink, slot.destination, uiSlot, uiReason);
}

void P2PUdpSocket::OnLayerDeliver(
    void* pUser, uint64_t uiConnection, uint32_t, const uint8_t* pMessage, uint32_t uiLength, bool bFirst)
{
    auto& self = *static_cast<P2PUdpSocket*>(pUser);
    if (uiConnection >= kSlots || self.m_receive == nullptr)
        return;
    TSlot& slot = self.m_slots[uiConnection];
    // Set before the owner is called, because the owner may reply within the callback, and that
    // Send has to carry the mark.
    slot.bRestarted = bFirst;
    self.m_receive(self.m_pOwner, slot.uiLink, slot.uiValue, slot.destination, pMessage, uiLength, true);
}

} // namespace Zeq::Ng
