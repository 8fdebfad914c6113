/*
 * Turns the datagrams of each connection into whole messages, delivered in id order. Receive sorts
 * a datagram by its flags: acknowledgements go to the retransmitter, a Reset starts the numbering
 * afresh, and data goes to HandleData. Data that cannot be delivered at once is copied by Store
 * into a waiting table, from which Reassemble joins the runs that have become whole. The block per
 * connection holds the last delivered id and the totals of the waiting rows, so rows and totals
 * must change together. Only a Reset creates a block; data without one is ignored.
 */
#include "client/calls/p2p/SarReceiver.h"

#include <cinttypes>
#include <cstring>
#include <vector>

#include "client/calls/p2p/SarRetransmitter.h"

namespace Zeq::Ng {

namespace {

// Data this far ahead of the last delivered id (in window sizes) is dropped
// unacknowledged: the sender retransmits it once we have caught up.
constexpr uint32_t kAheadPerWindowId = 4;

// The high byte comes first: 0x01 0x02 gives 258.
uint16_t Word(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

} // namespace

SarReceiver::SarReceiver(CSarLayer& layer) : m_layer(layer) {}

SarReceiver::~SarReceiver()
{
    // Gives the waiting pages back to the layer's m_pages, so the layer must outlive its receiver.
    Reset();
}

// Null when the connection has no block. The pointer leads into the table, so look it up again
// after a call that may remove the block.
SarReceiver::TRxBlock* SarReceiver::Find(uint64_t uiConnection)
{
    TRxBlock* pRx = nullptr;
    return m_dbsRxBlocks.Get(uiConnection, pRx) != 0 ? pRx : nullptr;
}

bool SarReceiver::GetLastDelivered(uint64_t uiConnection, uint16_t& uiId)
{
    const TRxBlock* pRx = Find(uiConnection);
    if (pRx == nullptr)
        return false;
    uiId = pRx->uiLastDelivered;
    return true;
}

bool SarReceiver::IsWaiting(uint64_t uiConnection, uint16_t uiId)
{
    TWaiting* pWaiting = nullptr;
    return m_dbsWaiting.Get(TWaitingKey::TValue {uiConnection, uiId}, pWaiting) != 0;
}

void SarReceiver::DropWaiting(uint64_t uiConnection)
{
    FreeConnectionRows(m_dbsWaiting, m_layer.m_pages, uiConnection);
    if (TRxBlock* pRx = Find(uiConnection)) {
        pRx->uiWaitingPages = 0;
        pRx->uiWaitingComplete = 0;
    }
}

void SarReceiver::Close(uint64_t uiConnection)
{
    DropWaiting(uiConnection);
    m_dbsRxBlocks.Delete(uiConnection);
}

void SarReceiver::Reset()
{
    FreeAllRows(m_dbsWaiting, m_layer.m_pages);
    m_dbsRxBlocks.Clear();
}

// The block must exist. False means the page limit was passed and the connection was cleaned up
// and reported closed, so the caller must stop.
bool SarReceiver::Store(uint64_t uiConnection, uint16_t uiId, const uint8_t* pPayload, uint32_t uiLength,
    bool bComplete)
{
    TRxBlock* pRx = Find(uiConnection);
    pRx->uiWaitingPages += CSarPages::PagesFor(uiLength);
    // Frames within the accepted distance from a peer with our datagram size
    // never come near this; larger frames do.
    const uint64_t uiCap = uint64_t {kAheadPerWindowId} * m_layer.m_uiMaxOutstanding
        * CSarPages::PagesFor(m_layer.m_uiMaxDatagram);
    // With a window of 8 and one page per full datagram the cap is 4 * 8 * 1 = 32 pages; the 33rd
    // closes the connection.
    if (pRx->uiWaitingPages > uiCap) {
        m_layer.m_pRetransmitter->Cleanup(uiConnection);
        m_layer.ReportClosed(uiConnection, sarMaxOutstandingMessages);
        return false;
    }
    TWaiting waiting;
    waiting.copy.pData = m_layer.m_pages.Alloc(uiLength);
    // An empty payload still takes one page and a row, so its id counts as waiting.
    if (uiLength != 0)
        std::memcpy(waiting.copy.pData, pPayload, uiLength);
    waiting.copy.uiLength = uiLength;
    waiting.bComplete = bComplete;
    if (bComplete)
        ++pRx->uiWaitingComplete;
    m_dbsWaiting.Insert(TWaitingKey::TValue {uiConnection, uiId}, waiting);
    return true;
}

void SarReceiver::Deliver(uint64_t uiConnection, const uint8_t* pMessage, uint32_t uiLength)
{
    TRxBlock* pRx = Find(uiConnection);
    const bool bFirst = !pRx->bDeliveredOnce;
    // Set before the callback, so a delivery made from inside it is not marked first again.
    pRx->bDeliveredOnce = true;
    m_layer.Trace("[SAR %" PRIu64 "] DeliverRxMes() size %3u", uiConnection, uiLength);
    m_layer.m_deliver(m_layer.m_pUser, uiConnection, 0, pMessage, uiLength, bFirst);
}

// Delivers the whole messages that follow the last delivered id and tells whether there were any.
// With 4 delivered, 5 and 6 fragments and 7 complete, it joins 5 to 7, then looks again from 8.
bool SarReceiver::Reassemble(uint64_t uiConnection)
{
    bool bDelivered = false;
    for (;;) {
        const TRxBlock* pRx = Find(uiConnection);
        // Checked on each round, as the previous delivery may have led to the block's removal.
        // Without a complete row no run can end, so the walk is skipped.
        if (pRx == nullptr || pRx->uiWaitingComplete == 0)
            return bDelivered;
        // Find the run up to its CompleteData.
        const uint16_t uiFirst = static_cast<uint16_t>(pRx->uiLastDelivered + 1);
        uint16_t uiId = uiFirst;
        uint64_t uiTotal = 0;
        m_run.clear();
        for (;; ++uiId) {
            TWaiting* pWaiting = nullptr;
            // A gap before the CompleteData leaves rows and totals untouched for a later call.
            if (m_dbsWaiting.Get(TWaitingKey::TValue {uiConnection, uiId}, pWaiting) == 0)
                return bDelivered;
            // Copies only pointer and length; the bytes stay in their pages until the Free below.
            m_run.push_back(pWaiting->copy);
            uiTotal += pWaiting->copy.uiLength;
            if (pWaiting->bComplete)
                break;
        }
        // Taken out while the user has it: a delivery that reaches this
        // receiver again finds no room in use.
        std::vector<uint8_t> message;
        message.swap(m_message);
        message.clear();
        message.reserve(uiTotal);
        uint64_t uiPages = 0;
        uint16_t uiPart = uiFirst;
        for (const TSarCopy& copy : m_run) {
            message.insert(message.end(), copy.pData, copy.pData + copy.uiLength);
            uiPages += CSarPages::PagesFor(copy.uiLength);
            m_layer.m_pages.Free(copy.pData, copy.uiLength);
            m_dbsWaiting.Delete(TWaitingKey::TValue {uiConnection, uiPart++});
        }
        // The block moves on before the delivery, so a nested call sees these ids as done and
        // totals that match the remaining rows.
        TRxBlock* pChanged = Find(uiConnection);
        pChanged->uiLastDelivered = uiId;
        pChanged->uiWaitingPages -= uiPages;
        --pChanged->uiWaitingComplete;
        Deliver(uiConnection, message.data(), static_cast<uint32_t>(message.size()));
        // Keeps the larger buffer for reuse, since a nested delivery may have left its own in
        // m_message.
        if (message.capacity() > m_message.capacity())
            m_message.swap(message);
        bDelivered = true;
    }
}

// One frame acknowledges everything up to the last delivered id. Sends nothing when the connection
// has no block, for instance because it was closed during a delivery.
void SarReceiver::SendGroupAck(uint64_t uiConnection, uint8_t uiV2)
{
    uint16_t uiLast = 0;
    if (!GetLastDelivered(uiConnection, uiLast))
        return;
    m_layer.SendAck(uiConnection, static_cast<uint8_t>(sarGroupAck | uiV2), uiLast, nullptr);
    m_layer.m_pRetransmitter->SetReceiveAck(uiConnection, uiLast);
}

void SarReceiver::Receive(uint64_t uiConnection, const uint8_t* pDatagram, uint32_t uiLength)
{
    if (!m_layer.IsInitialised() || uiLength < m_layer.m_uiHeaderOffset)
        return;
    const uint8_t* pHeader = pDatagram + m_layer.m_uiHeaderOffset;
    const uint32_t uiPart = uiLength - m_layer.m_uiHeaderOffset;
    // The id fills bytes 1 and 2, the second word bytes 3 and 4; these lengths would cut a field
    // short.
    if (uiPart == 0 || uiPart == 1 || uiPart == 2 || uiPart == 4)
        return;
    const uint8_t uiFlags = pHeader[0];
    const bool bAck = (uiFlags & (sarDataAck | sarGroupAck)) != 0;
    // A part of just this size must carry exactly one of the two acknowledgement flags.
    if (uiPart == kSarAckSize && (!bAck || (uiFlags & (sarDataAck | sarGroupAck)) == (sarDataAck | sarGroupAck)))
        return;
    if (uiPart == kSarHeaderSize && (uiFlags & sarResetAck) == 0)
        return;
    const uint32_t uiRole = m_layer.RoleForReceiving(uiConnection, (uiFlags & sarV2) != 0);
    const uint16_t uiId = Word(pHeader + 1);
    if (m_layer.IsTraceOn()) {
        if (bAck) {
            m_layer.Trace("[SAR %" PRIu64 "] TransportRx() size %3u           AckId=%3hu Flags[%s]", uiConnection,
                uiLength, uiId, SarFlagsText(uiFlags, true).c_str());
        } else {
            m_layer.Trace("[SAR %" PRIu64 "] TransportRx() size %3u MesId=%3hu AckId=%3hu Flags[%s]", uiConnection,
                uiLength, uiId, Word(pHeader + 3), SarFlagsText(uiFlags, true).c_str());
        }
    }
    // Tested first, so a Reset or data flag beside an acknowledgement has no effect.
    if (bAck) {
        if ((uiFlags & sarDataAck) != 0)
            m_layer.m_pRetransmitter->HandleDataAck(uiConnection, uiId);
        else
            m_layer.m_pRetransmitter->HandleGroupAck(uiConnection, uiId);
        return;
    }
    if ((uiFlags & sarReset) != 0) {
        if (uiId == 1)
            HandleReset(uiConnection, uiRole, pHeader, uiPart);
        return;
    }
    if ((uiFlags & sarResetAck) != 0) {
        m_layer.m_pRetransmitter->HandleResetAck(uiConnection, uiId, Word(pHeader + 3));
        return;
    }
    if ((uiFlags & (sarFragment | sarCompleteData)) != 0)
        HandleData(uiConnection, pHeader, uiPart);
}

void SarReceiver::HandleReset(uint64_t uiConnection, uint32_t uiRole, const uint8_t* pHeader, uint32_t uiPart)
{
    const uint8_t uiFlags = pHeader[0];
    const uint8_t uiV2 = uiFlags & sarV2;
    const uint16_t uiRestartId = Word(pHeader + 3);
    TRxBlock* pRx = Find(uiConnection);
    if (pRx == nullptr) {
        m_dbsRxBlocks.Insert(uiConnection, TRxBlock());
        pRx = Find(uiConnection);
    }
    // A repeat of the Reset already handled is acknowledged again, but its data is not delivered
    // twice and the progress made since then stays.
    if (pRx->bResetSeen && pRx->uiRestartId == uiRestartId) {
        m_layer.SendAck(uiConnection, static_cast<uint8_t>(sarResetAck | uiV2), 1, &uiRestartId);
        return;
    }
    pRx->uiRestartId = uiRestartId;
    pRx->bResetSeen = true;
    pRx->bDeliveredOnce = false;
    // With 0 as the last delivered id, the Reset's own id 1 is the next one due.
    pRx->uiLastDelivered = 0;
    DropWaiting(uiConnection);
    if (uiRole == sarServerV2)
        m_layer.m_pRetransmitter->Cleanup(uiConnection);
    m_layer.SendAck(uiConnection, static_cast<uint8_t>(sarResetAck | uiV2), 1, &uiRestartId);
    const uint8_t* pPayload = pHeader + kSarHeaderSize;
    const uint32_t uiPayload = uiPart - kSarHeaderSize;
    if ((uiFlags & sarFragment) != 0) {
        Store(uiConnection, 1, pPayload, uiPayload, false);
    } else if ((uiFlags & sarCompleteData) != 0) {
        pRx->uiLastDelivered = 1;
        m_layer.m_pRetransmitter->SetReceiveAck(uiConnection, 1);
        Deliver(uiConnection, pPayload, uiPayload);
    }
}

void SarReceiver::HandleData(uint64_t uiConnection, const uint8_t* pHeader, uint32_t uiPart)
{
    const uint8_t uiFlags = pHeader[0];
    const uint8_t uiV2 = uiFlags & sarV2;
    const uint16_t uiId = Word(pHeader + 1);
    const uint8_t* pPayload = pHeader + kSarHeaderSize;
    const uint32_t uiPayload = uiPart - kSarHeaderSize;
    const bool bComplete = (uiFlags & sarCompleteData) != 0;
    const TRxBlock* pRx = Find(uiConnection);
    if (pRx == nullptr || !pRx->bResetSeen)
        return;
    // Counted from the next id due: with 10 delivered, 11 is 0 ahead, 13 is 2 and 10 is -1.
    const int32_t iAhead = SarIdDistance(uiId, static_cast<uint16_t>(pRx->uiLastDelivered + 1));
    // Acknowledged again, in case the sender missed the first acknowledgement, but not stored or
    // delivered twice.
    if (iAhead < 0 || IsWaiting(uiConnection, uiId)) {
        m_layer.SendAck(uiConnection, static_cast<uint8_t>(sarDataAck | uiV2), uiId, nullptr);
        return;
    }
    // With a window of 8 and 10 delivered, ids 11 to 42 pass; 43 is 32 ahead and dropped.
    if (static_cast<uint32_t>(iAhead) >= kAheadPerWindowId * m_layer.m_uiMaxOutstanding)
        return;
    m_layer.m_pRetransmitter->HandleGroupAck(uiConnection, Word(pHeader + 3));
    pRx = Find(uiConnection); // the acknowledgement may have closed the connection
    if (pRx == nullptr)
        return;
    // A whole message that is due next goes straight from the datagram to the user without a copy.
    // If the following id is waiting, it takes the way through Store, so that Reassemble can carry
    // on into the waiting rows.
    if (iAhead == 0 && bComplete && !IsWaiting(uiConnection, static_cast<uint16_t>(uiId + 1))) {
        // Must precede SendGroupAck, which reads the id to send from the block.
        Find(uiConnection)->uiLastDelivered = uiId;
        SendGroupAck(uiConnection, uiV2);
        Deliver(uiConnection, pPayload, uiPayload);
        return;
    }
    if (!Store(uiConnection, uiId, pPayload, uiPayload, bComplete))
        return;
    const bool bDelivered = Reassemble(uiConnection);
    // A part behind a gap is acknowledged by its own id, which a group acknowledgement would not
    // cover yet. With 4 delivered and 6 waiting, both complete messages, the arrival of 5 delivers
    // 5 and 6, and one group acknowledgement of 6 covers them.
    if (iAhead != 0 && !bDelivered)
        m_layer.SendAck(uiConnection, static_cast<uint8_t>(sarDataAck | uiV2), uiId, nullptr);
    else
        SendGroupAck(uiConnection, uiV2);
}

} // namespace Zeq::Ng
