#pragma once
// The receiving side of the segmentation layer: answers the peer's Reset,
// acknowledges data, keeps fragments that arrive out of order and delivers
// whole messages in order. Part of CSarLayer; called under the framework lock.
#include <cstdint>
#include <vector>

#include "client/calls/p2p/SarLayer.h"
#include "framework/messaging/MemDbsCombi.h"

namespace Zeq::Ng {

class SarReceiver
{
public:
    explicit SarReceiver(CSarLayer& layer);
    ~SarReceiver();
    SarReceiver(const SarReceiver&) = delete;
    SarReceiver& operator=(const SarReceiver&) = delete;

    // One datagram of the connection, user bytes included. Malformed frames
    // are ignored.
    void Receive(uint64_t uiConnection, const uint8_t* pDatagram, uint32_t uiLength);

    // Drops the connection's receiving side.
    void Close(uint64_t uiConnection);
    void Reset();

    // The last id delivered in order; false when the connection has no receiving side.
    bool GetLastDelivered(uint64_t uiConnection, uint16_t& uiId);

private:
    struct TRxBlock
    {
        bool bResetSeen = false;
        uint16_t uiRestartId = 0;
        uint16_t uiLastDelivered = 0;
        bool bDeliveredOnce = false;
        uint64_t uiWaitingPages = 0;
        uint32_t uiWaitingComplete = 0; // no run can complete without one
    };
    struct TWaiting
    {
        TSarCopy copy; // the fragment's payload
        bool bComplete = false;
    };
    using TWaitingKey = CMemDbsCombi<CMemDbsUInt64, CMemDbsUInt>;

    TRxBlock* Find(uint64_t uiConnection);
    bool IsWaiting(uint64_t uiConnection, uint16_t uiId);
    void DropWaiting(uint64_t uiConnection);
    // False when the connection held too much and was closed.
    bool Store(uint64_t uiConnection, uint16_t uiId, const uint8_t* pPayload, uint32_t uiLength, bool bComplete);
    // Delivers every complete run from the next expected id; true when any.
    bool Reassemble(uint64_t uiConnection);
    void Deliver(uint64_t uiConnection, const uint8_t* pMessage, uint32_t uiLength);
    void SendGroupAck(uint64_t uiConnection, uint8_t uiV2);
    void HandleReset(uint64_t uiConnection, uint32_t uiRole, const uint8_t* pHeader, uint32_t uiPart);
    void HandleData(uint64_t uiConnection, const uint8_t* pHeader, uint32_t uiPart);

    CSarLayer& m_layer;
    CMemDbsTable<CMemDbsUInt64, TRxBlock> m_dbsRxBlocks;
    CMemDbsTable<TWaitingKey, TWaiting> m_dbsWaiting;
    // The run being reassembled and the room of the last message: kept, so
    // a message costs no allocation and each fragment one lookup less.
    std::vector<TSarCopy> m_run;
    std::vector<uint8_t> m_message;
};

} // namespace Zeq::Ng
