#pragma once
// The UDP side of the P2P connection: the main socket on the client's P2P
// port, extra sockets for single calls and the NAT detector, 65 send slots
// (call ids 0..63, 64 the connection server) and two segmentation layers
// that make records reliable, one for the server (header offset 0) and one
// for all peers (offset 1, the lead byte). Raw datagrams and reassembled
// records go up through the owner's receive callback.
//
// Every operation is called with the framework lock held; every callback
// into the owner and the 1000 ms cycle run under it. Stop releases the lock
// while it joins the receive and timer threads.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "client/calls/p2p/P2PTypes.h"
#include "client/calls/p2p/SarLayer.h"
#include "framework/core/TimerQueue.h"
#include "framework/net/AsyncUdp.h"

namespace Zeq::Platform::Net {
class CAdapterList;
}

namespace Zeq::Ng {

class P2PUdpSocket
{
public:
    // Link: a socket of the UDP engine, 0 none. Value: the local port the datagram came in on.
    using TReceive = void (*)(void* pOwner, uintptr_t uiLink, uint32_t uiValue, const TP2PAddress& source,
        const uint8_t* pData, uint32_t uiLength, bool bReassembled);
    using TLinkClosed = void (*)(void* pOwner, uintptr_t uiLink, int32_t iCode, const char* pszText);
    using TLayerClosed = void (*)(
        void* pOwner, uintptr_t uiLink, const TP2PAddress& address, uint32_t uiSlot, uint32_t uiReason);

    static constexpr uint32_t kServerSlot = 64;
    static constexpr uint32_t kSlots = 65;
    static constexpr uint32_t kDefaultUserPort = 3830;
    static constexpr uint32_t kReceiveBufferSize = 2097152;
    static constexpr uint32_t kCycleMs = 1000;

    explicit P2PUdpSocket(const Platform::Net::CAdapterList& adapters);
    ~P2PUdpSocket();
    P2PUdpSocket(const P2PUdpSocket&) = delete;
    P2PUdpSocket& operator=(const P2PUdpSocket&) = delete;

    // The address every socket binds to (network order), 0 for any.
    void SetBindAddress(uint32_t uiAddressNet) { m_uiBindAddress = uiAddressNet; }

    bool Start(void* pOwner, TReceive receive, TLinkClosed linkClosed, TLayerClosed layerClosed,
        uint32_t uiMaxDatagram, uint32_t uiIntervalMs, uint32_t uiMaxRetransmissions,
        uint32_t uiMaxOutstanding);
    void Stop();
    bool IsRunning() const { return m_bRunning; }

    // On the user port when one is set, else on a free port. A main socket
    // already open is closed first.
    bool OpenMainPort(std::string& sError);
    void CloseMainPort();
    // Closes uiLink when set and opens a new socket on a free port.
    bool OpenExtraSocket(uintptr_t& uiLink, uint16_t& uiPort, std::string& sError);
    // The port counts only within 0..65535.
    void SetUserPort(uint32_t uiPort);
    uint16_t GetPort() const { return m_uiPort; }
    uintptr_t GetMainLink() const { return m_uiMainLink; }
    // Closes the main socket and makes an extra socket the main one.
    void AdoptMainSocket(uintptr_t uiLink, uint16_t uiPort);
    const Platform::Net::CAdapterList& GetAdapterList() const { return m_adapters; }
    // The computer's host name.
    static std::string GetLocalText();

    // Unreliable: one datagram. Reliable: a message of the slot's
    // segmentation connection (slot 0..64). Never to the own address and port.
    bool Send(uintptr_t uiLink, const TP2PAddress& to, const uint8_t* pData, uint32_t uiLength,
        std::string& sError, bool bReliable, uint32_t uiSlot, int32_t iPeerSlot);
    // A datagram for the receiving side of the slot's layer.
    bool ReceiveFromLayer(uintptr_t uiLink, uint32_t uiValue, const TP2PAddress& source, const uint8_t* pData,
        uint32_t uiLength, uint32_t uiSlot, int32_t iPeerSlot);
    void CloseSlot(uint32_t uiSlot, bool bTerminate);
    // Drops what the slot's connection still holds, with or without a link:
    // its next record starts a new connection (Reset) at the far end.
    void RestartSlot(uint32_t uiSlot);
    // Closes the first slot on the link, then the link.
    void CloseLink(uintptr_t uiLink, bool bTerminate);
    static std::string GetErrorText(uint32_t uiCode, uint32_t uiSystemCode);

    // The 1000 ms cycle: both layers' retransmissions. Takes the framework lock.
    void OnTimersDue();

private:
    struct TSlot
    {
        uintptr_t uiLink = 0;
        uint32_t uiValue = 0;
        TP2PAddress destination;
        int32_t iPeerSlot = -1;
        bool bRestarted = false;
    };

    bool Open(uint16_t uiPort, uintptr_t& uiLink, uint16_t& uiActualPort, std::string& sError, int iSite);
    bool IsOwnAddress(const TP2PAddress& to) const;
    // Closes a socket and forgets it in the main link and every slot.
    void CloseSocket(uintptr_t uiLink);
    void ResetSlots();
    CSarLayer& LayerOf(uint32_t uiSlot) { return uiSlot == kServerSlot ? m_serverLayer : m_peerLayer; }
    bool LinkInUseByOtherPeerSlot(uintptr_t uiLink, uint32_t uiSlot) const;

    // The framework lock for a receive thread, unless the socket is being closed by the
    // lock's holder, who waits for that thread to end (false then, the lock not taken).
    bool LockUnlessClosing(int iSocket) const;
    static void OnUdpReceive(void* pContext, CAsyncUdp* pUdp, int iSocket, uint16_t uiLocalPort,
        const sockaddr_in* pSender, const uint8_t* pData, uint32_t uiLength);
    static void OnUdpNotify(void* pContext, CAsyncUdp* pUdp, int iSocket, int iPort, const char* pszText);
    static bool OnLayerTransmit(
        void* pUser, uint64_t uiConnection, const uint8_t* pDatagram, uint32_t uiLength);
    static void OnLayerClosed(void* pUser, uint64_t uiConnection, uint32_t uiReason);
    static void OnLayerDeliver(void* pUser, uint64_t uiConnection, uint32_t uiReserved,
        const uint8_t* pMessage, uint32_t uiLength, bool bFirst);

    static constexpr uint32_t kLockPollMs = 20;

    const Platform::Net::CAdapterList& m_adapters;
    std::atomic<int> m_iClosingSocket {-1};
    uint32_t m_uiBindAddress = 0;
    bool m_bRunning = false;
    void* m_pOwner = nullptr;
    TReceive m_receive = nullptr;
    TLinkClosed m_linkClosed = nullptr;
    TLayerClosed m_layerClosed = nullptr;
    CAsyncUdp m_udp;
    CTimerQueue m_timers;
    CSarLayer m_serverLayer;
    CSarLayer m_peerLayer;
    std::array<TSlot, kSlots> m_slots;
    uintptr_t m_uiMainLink = 0;
    uint16_t m_uiPort = 0;
    bool m_bUserPortSet = false;
    uint32_t m_uiUserPort = kDefaultUserPort;
};

} // namespace Zeq::Ng
