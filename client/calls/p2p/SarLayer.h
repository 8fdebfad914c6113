#pragma once
// The segmentation and reassembly layer: makes a datagram transport reliable
// and lets it carry messages larger than one datagram. Messages are cut into
// numbered fragments, kept until acknowledged, retransmitted by a cycle the
// user runs every 1000 ms, and limited to a window of unacknowledged ids per
// connection; the receiving side (SarReceiver) acknowledges, reorders,
// reassembles and delivers whole messages in order. A connection is any
// 64-bit id the user chooses. The frame sits at a fixed header offset: the
// bytes before it belong to the user's transport callback.
//
// No lock of its own: every call, callbacks included, runs under the
// framework lock. The transport callback must not call back into the layer;
// the deliver and closed callbacks may.
#include <cstdint>
#include <memory>
#include <string>

#include "client/calls/p2p/SarFrame.h"
#include "client/calls/p2p/SarPages.h"
#include "framework/messaging/MemDbsScalarKeys.h"
#include "framework/messaging/MemDbsTable.h"

namespace Zeq::Ng {

class CZeqBase;
class SarReceiver;

class CSarLayer
{
public:
    // Returns whether the datagram was handed to the network.
    using TTransportSend = bool (*)(void* pUser, uint64_t uiConnection, const uint8_t* pDatagram, uint32_t uiLength);
    using TClosed = void (*)(void* pUser, uint64_t uiConnection, uint32_t uiReason);
    // bFirst: the first message delivered after the peer's Reset.
    using TDeliver = void (*)(void* pUser, uint64_t uiConnection, uint32_t uiReserved, const uint8_t* pMessage,
        uint32_t uiLength, bool bFirst);

    class CRetransmitter;

    CSarLayer();
    ~CSarLayer();
    CSarLayer(const CSarLayer&) = delete;
    CSarLayer& operator=(const CSarLayer&) = delete;

    // pTracer may be null. The interval is raised to 200 ms, the window
    // lowered to 32766 ids. False when the datagram has no room for a frame
    // behind the offset (at most 32 bytes).
    bool Init(CZeqBase* pTracer, void* pUser, TTransportSend transportSend, TClosed closed, TDeliver deliver,
        uint32_t uiMaxDatagram, uint32_t uiIntervalMs, uint32_t uiMaxRetransmissions, uint32_t uiMaxOutstanding,
        uint32_t uiHeaderOffset);

    // Offers a message; bRestarted cleans up the connection's sending side
    // first where the role allows. False when refused or when the transport
    // did not take the last frame handed over (the cycle retransmits it).
    bool Send(uint64_t uiConnection, const uint8_t* pMessage, uint32_t uiLength, bool bRestarted);

    SarReceiver& GetReceiver() { return *m_pReceiver; }

    // Normal close waits for what is pending; terminate drops it.
    void Close(uint64_t uiConnection, bool bTerminate);

    // Retransmits, fails and force-closes connections; the user calls it every 1000 ms.
    void RetransmitCycle();

    // Drops every connection's state without reporting.
    void Reset();

    uint64_t GetPagesInUse() const { return m_pages.GetPagesInUse(); }

private:
    friend class SarReceiver;
    friend class CRetransmitter;

    bool IsInitialised() const { return m_bInitialised; }
    // Traces the frame and hands it to the user's transport.
    bool Transmit(uint64_t uiConnection, const uint8_t* pDatagram, uint32_t uiLength);
    // Builds an acknowledgement frame (3 bytes, or 5 with the restart id) and transmits it.
    void SendAck(uint64_t uiConnection, uint8_t uiFlags, uint16_t uiId, const uint16_t* puiRestartId);
    // Drops the receiving side, tells the user and forgets the role.
    void ReportClosed(uint64_t uiConnection, uint32_t uiReason);
    // The connection's role, made from the first frame's direction when it has none.
    uint32_t RoleForSending(uint64_t uiConnection);
    uint32_t RoleForReceiving(uint64_t uiConnection, bool bV2);
    void Trace(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    bool IsTraceOn() const;

    bool m_bInitialised = false;
    CZeqBase* m_pTracer = nullptr;
    void* m_pUser = nullptr;
    TTransportSend m_transportSend = nullptr;
    TClosed m_closed = nullptr;
    TDeliver m_deliver = nullptr;
    uint32_t m_uiMaxDatagram = 0;
    uint32_t m_uiIntervalMs = 0;
    uint32_t m_uiMaxRetransmissions = 0;
    uint32_t m_uiMaxOutstanding = 0;
    uint32_t m_uiHeaderOffset = 0;

    CSarPages m_pages;
    CMemDbsTable<CMemDbsUInt64, uint32_t> m_roles;
    std::unique_ptr<CRetransmitter> m_pRetransmitter;
    std::unique_ptr<SarReceiver> m_pReceiver;
};

} // namespace Zeq::Ng
