#pragma once
// The sending side of the segmentation layer: per connection a TxBlock, the
// fragments sent and not yet acknowledged, and the messages that wait for
// the window. Part of CSarLayer; called under the framework lock.
#include <cstdint>

#include "client/calls/p2p/SarLayer.h"
#include "framework/messaging/MemDbsCombi.h"

namespace Zeq::Ng {

class CSarLayer::CRetransmitter
{
public:
    explicit CRetransmitter(CSarLayer& layer);
    ~CRetransmitter();
    CRetransmitter(const CRetransmitter&) = delete;
    CRetransmitter& operator=(const CRetransmitter&) = delete;

    void SetRestartCounter(uint16_t uiCounter) { m_uiRestartCounter = uiCounter; }

    // Sends a message now, or queues it behind the window (not bFromQueue).
    bool Offer(uint64_t uiConnection, const uint8_t* pMessage, uint32_t uiLength, bool bV2, bool bFromQueue);

    void HandleDataAck(uint64_t uiConnection, uint16_t uiId);
    void HandleGroupAck(uint64_t uiConnection, uint16_t uiId);
    void HandleResetAck(uint64_t uiConnection, uint16_t uiId, uint16_t uiRestartId);

    // The receiving side's last in-order id, piggy-backed on data frames.
    void SetReceiveAck(uint64_t uiConnection, uint16_t uiId);

    bool HasTxBlock(uint64_t uiConnection);
    // Frees the connection's fragments and queued messages and its TxBlock.
    void Cleanup(uint64_t uiConnection);
    void Close(uint64_t uiConnection, bool bTerminate);
    void RetransmitCycle();
    void Reset();

private:
    struct TTxBlock
    {
        bool bResetOutstanding = false; // later fragments wait for the ResetAck
        uint64_t uiMesId = 0; // the last id assigned
        uint64_t uiGroupAckId = 0;
        uint16_t uiRGroupAckId = 0;
        uint16_t uiRestartId = 0;
        bool bClosing = false;
        uint64_t uiSeqNr = 0; // numbering of queued messages
        uint32_t uiQueued = 0;
    };
    struct TOutstanding
    {
        TSarCopy copy; // the datagram: user bytes, frame and V2 padding
        uint64_t uiLastSentMs = 0;
        uint32_t uiRetransmissions = 0;
    };
    struct TQueued
    {
        TSarCopy copy;
        bool bV2 = false;
    };
    using TFragmentKey = CMemDbsCombi<CMemDbsUInt64, CMemDbsInt64>;
    using TQueueKey = CMemDbsCombi<CMemDbsUInt64, CMemDbsUInt64>;

    TTxBlock* Find(uint64_t uiConnection);
    TTxBlock* FindOrCreate(uint64_t uiConnection);
    // The connection's lowest outstanding id; false when none.
    bool LowestOutstanding(uint64_t uiConnection, uint64_t& uiId);
    bool HasQueued(uint64_t uiConnection);
    bool RemoveOutstanding(uint64_t uiConnection, uint64_t uiId);
    // Frees the fragments up to uiId; returns how many.
    uint32_t RemoveOutstandingUpTo(uint64_t uiConnection, uint64_t uiId);
    // Closes a closing connection once nothing is pending; true when it did.
    bool CheckClosing(uint64_t uiConnection);
    // Offers queued messages in order while the window takes them.
    void DrainQueue(uint64_t uiConnection);
    void Enqueue(uint64_t uiConnection, TTxBlock& tx, const uint8_t* pMessage, uint32_t uiLength, bool bV2);
    void WriteGroupAck(uint8_t* pDatagram, uint16_t uiAck) const;

    CSarLayer& m_layer;
    uint16_t m_uiRestartCounter = 0;
    CMemDbsTable<CMemDbsUInt64, TTxBlock> m_dbsTxBlocks;
    CMemDbsTable<TFragmentKey, TOutstanding> m_dbsOutStanding;
    CMemDbsTable<TQueueKey, TQueued> m_dbsMessageQueue;
};

} // namespace Zeq::Ng
