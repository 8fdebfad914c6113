/*
 * Cuts outgoing messages into numbered datagrams, keeps a copy of each until an acknowledgement
 * removes it, and sends it again when that takes too long. Offer either builds the fragments at
 * once or, when the window is full or other messages wait, queues the message. The first fragment
 * of a TxBlock carries a Reset, and those built after it are held until HandleResetAck releases
 * them. The acknowledgement handlers remove fragments and then let DrainQueue pass waiting
 * messages back through Offer. Cleanup deletes the TxBlock, so a TTxBlock pointer must be looked
 * up again after a call that may reach it.
 */
#include "client/calls/p2p/SarRetransmitter.h"

#include <cinttypes>
#include <cstring>
#include <limits>

#include "client/calls/p2p/SarReceiver.h"
#include "platform/TickSource.h"

namespace Zeq::Ng {

namespace {

// A peer that never acknowledges must not make us hold without limit what
// our users keep sending: past this many queued messages per window id the
// connection fails.
constexpr uint32_t kQueuedPerWindowId = 16;
// How long a fragment may be held behind an unanswered Reset, counted from the moment Offer built
// it.
constexpr uint64_t kResetWaitLimitMs = 60000;
// Sorts before any real id, which start at 1, so a ceiling search from here lands on a
// connection's first fragment.
constexpr int64_t kBeforeEveryId = std::numeric_limits<int64_t>::min();

} // namespace

CSarLayer::CRetransmitter::CRetransmitter(CSarLayer& layer) : m_layer(layer) {}

CSarLayer::CRetransmitter::~CRetransmitter()
{
    // The buffers belong to the layer's page pool, so m_layer.m_pages must still exist when this
    // runs.
    Reset();
}

CSarLayer::CRetransmitter::TTxBlock* CSarLayer::CRetransmitter::Find(uint64_t uiConnection)
{
    TTxBlock* pTx = nullptr;
    return m_dbsTxBlocks.Get(uiConnection, pTx) != 0 ? pTx : nullptr;
}

CSarLayer::CRetransmitter::TTxBlock* CSarLayer::CRetransmitter::FindOrCreate(uint64_t uiConnection)
{
    if (TTxBlock* pTx = Find(uiConnection))
        return pTx;
    TTxBlock tx;
    // Successive blocks start from different restart ids, so their Resets can be told apart. Offer
    // adds one more before sending: a block made at counter 7 sends its Reset with 8.
    tx.uiRestartId = m_uiRestartCounter++;
    // Start the piggy-backed acknowledgement where the receiving side stands,
    // never at a 0 that could one day acknowledge a peer's id 0 mod 65536.
    m_layer.m_pReceiver->GetLastDelivered(uiConnection, tx.uiRGroupAckId);
    m_dbsTxBlocks.Insert(uiConnection, tx);
    // Looked up again because callers change the block through the pointer, which must reach the
    // stored row and not the local tx.
    return Find(uiConnection);
}

bool CSarLayer::CRetransmitter::HasTxBlock(uint64_t uiConnection)
{
    return Find(uiConnection) != nullptr;
}

// Takes the first key at or after the connection's start. With rows (5,3), (5,4) and (9,1),
// connection 5 gives 3, while connection 7 lands on (9,1) and gives false, leaving uiId untouched.
bool CSarLayer::CRetransmitter::LowestOutstanding(uint64_t uiConnection, uint64_t& uiId)
{
    TFragmentKey::TValue key {uiConnection, kBeforeEveryId};
    TOutstanding* pFragment = nullptr;
    if (m_dbsOutStanding.GetCeiling(key, pFragment) == 0 || key.first != uiConnection)
        return false;
    uiId = static_cast<uint64_t>(key.second);
    return true;
}

bool CSarLayer::CRetransmitter::HasQueued(uint64_t uiConnection)
{
    // Enqueue numbers from 1, so 0 lies before all queued messages of the connection.
    TQueueKey::TValue key {uiConnection, 0};
    TQueued* pQueued = nullptr;
    return m_dbsMessageQueue.GetCeiling(key, pQueued) != 0 && key.first == uiConnection;
}

// Patches the acknowledgement, high byte first, into a datagram that is already built, so a kept
// fragment can go out with a current value. It must not be used on a Reset, where these two bytes
// hold the restart id.
void CSarLayer::CRetransmitter::WriteGroupAck(uint8_t* pDatagram, uint16_t uiAck) const
{
    uint8_t* pHeader = pDatagram + m_layer.m_uiHeaderOffset;
    pHeader[3] = static_cast<uint8_t>(uiAck >> 8);
    pHeader[4] = static_cast<uint8_t>(uiAck);
}

void CSarLayer::CRetransmitter::Enqueue(uint64_t uiConnection, TTxBlock& tx, const uint8_t* pMessage,
    uint32_t uiLength, bool bV2)
{
    TQueued queued;
    // The queue needs its own copy because the caller's buffer is only borrowed for the call.
    // DrainQueue or Cleanup gives it back.
    queued.copy.pData = m_layer.m_pages.Alloc(uiLength);
    if (uiLength != 0)
        std::memcpy(queued.copy.pData, pMessage, uiLength);
    queued.copy.uiLength = uiLength;
    queued.bV2 = bV2;
    ++tx.uiQueued;
    m_dbsMessageQueue.Insert(TQueueKey::TValue {uiConnection, ++tx.uiSeqNr}, queued);
}

bool CSarLayer::CRetransmitter::Offer(uint64_t uiConnection, const uint8_t* pMessage, uint32_t uiLength, bool bV2,
    bool bFromQueue)
{
    if (!m_layer.IsInitialised())
        return false;
    TTxBlock* pTx = FindOrCreate(uiConnection);
    if (pTx->bClosing)
        return false;
    // The window counts ids since the last group acknowledgement. When that
    // acknowledgement was lost and DataAcks took every fragment, nothing is
    // outstanding and nothing would ever move the window again: it is open.
    uint64_t uiLowest = 0;
    // With a maximum of 100 and nothing acknowledged, the window is full once id 101 is assigned.
    // It is tested once per message and not per fragment, so a long message may run past it.
    const bool bWindowFull = pTx->uiMesId - pTx->uiGroupAckId > m_layer.m_uiMaxOutstanding
        && LowestOutstanding(uiConnection, uiLowest);
    if (bFromQueue && bWindowFull)
        return false;
    // A message never overtakes those already queued.
    if (!bFromQueue && (bWindowFull || pTx->uiQueued != 0)) {
        // With a window of 100 this allows 1600 queued messages; the next one closes the
        // connection. pTx is dangling after Cleanup, hence the immediate return.
        if (pTx->uiQueued >= kQueuedPerWindowId * m_layer.m_uiMaxOutstanding) {
            Cleanup(uiConnection);
            m_layer.ReportClosed(uiConnection, sarMaxOutstandingMessages);
            return false;
        }
        Enqueue(uiConnection, *pTx, pMessage, uiLength, bV2);
        return true;
    }
    m_layer.Trace("[SAR %" PRIu64 "] ::MessageForTransmission()  Size %3u", uiConnection, uiLength);

    const uint32_t uiOffset = m_layer.m_uiHeaderOffset;
    const uint32_t uiCapacity = m_layer.m_uiMaxDatagram - uiOffset - kSarHeaderSize;
    const uint64_t uiNowMs = Platform::GetMonotonicMilliseconds();
    bool bResult = false;
    bool bHandedOver = false;
    uint32_t uiDone = 0;
    // The body runs at least once, so an empty message still goes out as one complete frame
    // without payload.
    do {
        // With room for 500 bytes, 1200 become 500, 500 and 200. Exactly 1000 become 500 and 500,
        // the second marked complete, so no empty fragment trails.
        const bool bLast = uiLength - uiDone <= uiCapacity;
        const uint32_t uiPart = bLast ? uiLength - uiDone : uiCapacity;
        // Ids are kept in 64 bits and only the low 16 go on the wire; the acknowledgement handlers
        // widen them again.
        const uint64_t uiId = ++pTx->uiMesId;
        uint8_t uiFlags = bLast ? sarCompleteData : sarFragment;
        uint16_t uiWord = pTx->uiRGroupAckId;
        // A Reset uses the acknowledgement field for the restart id, which HandleResetAck compares
        // with the one stored here.
        if (uiId == 1) {
            uiFlags |= sarReset;
            pTx->bResetOutstanding = true;
            uiWord = ++pTx->uiRestartId;
        }
        if (bV2)
            uiFlags |= sarV2;

        // A short V2 datagram is filled with zeros up to the minimum. The stored length includes
        // that padding, so a resend has the same size.
        uint32_t uiDatagram = uiOffset + kSarHeaderSize + uiPart;
        if (bV2 && uiDatagram < kSarV2MinimumDatagram)
            uiDatagram = kSarV2MinimumDatagram;
        TOutstanding fragment;
        fragment.copy.pData = m_layer.m_pages.Alloc(uiDatagram);
        fragment.copy.uiLength = uiDatagram;
        fragment.uiLastSentMs = uiNowMs;
        // Only the bytes nothing else writes are cleared: the room before the
        // header and the padding after the part.
        std::memset(fragment.copy.pData, 0, uiOffset);
        uint8_t* pHeader = fragment.copy.pData + uiOffset;
        std::memset(pHeader + kSarHeaderSize + uiPart, 0, uiDatagram - uiOffset - kSarHeaderSize - uiPart);
        pHeader[0] = uiFlags;
        pHeader[1] = static_cast<uint8_t>(uiId >> 8);
        pHeader[2] = static_cast<uint8_t>(uiId);
        pHeader[3] = static_cast<uint8_t>(uiWord >> 8);
        pHeader[4] = static_cast<uint8_t>(uiWord);
        if (uiPart != 0)
            std::memcpy(pHeader + kSarHeaderSize, pMessage + uiDone, uiPart);
        // The row takes over the buffer and is stored whatever Transmit returns, so a fragment the
        // transport refused is tried again by RetransmitCycle.
        m_dbsOutStanding.Insert(TFragmentKey::TValue {uiConnection, static_cast<int64_t>(uiId)}, fragment);
        if (!pTx->bResetOutstanding || uiId == 1) {
            bResult = m_layer.Transmit(uiConnection, fragment.copy.pData, fragment.copy.uiLength);
            bHandedOver = true;
        }
        uiDone += uiPart;
    } while (uiDone < uiLength);
    // Frames held behind an unanswered Reset go with its ResetAck: the
    // message was taken, as a queued one is, and is no failure of the link.
    return bHandedOver ? bResult : true;
}

bool CSarLayer::CRetransmitter::RemoveOutstanding(uint64_t uiConnection, uint64_t uiId)
{
    const TFragmentKey::TValue key {uiConnection, static_cast<int64_t>(uiId)};
    TOutstanding* pFragment = nullptr;
    if (m_dbsOutStanding.Get(key, pFragment) == 0)
        return false;
    // Freed before the row is deleted, because pFragment points into that row. The length is the
    // one the buffer was allocated with.
    m_layer.m_pages.Free(pFragment->copy.pData, pFragment->copy.uiLength);
    m_dbsOutStanding.Delete(key);
    return true;
}

uint32_t CSarLayer::CRetransmitter::RemoveOutstandingUpTo(uint64_t uiConnection, uint64_t uiId)
{
    uint32_t uiRemoved = 0;
    uint64_t uiLowest = 0;
    // Searching for the lowest id each time steps over gaps left by single acknowledgements: with
    // 3, 5, 6 and 9 outstanding, an uiId of 6 removes three and leaves 9.
    while (LowestOutstanding(uiConnection, uiLowest) && uiLowest <= uiId) {
        RemoveOutstanding(uiConnection, uiLowest);
        ++uiRemoved;
    }
    return uiRemoved;
}

// When this returns true the TxBlock is gone and the close has been reported, so callers must not
// go on to the queue.
bool CSarLayer::CRetransmitter::CheckClosing(uint64_t uiConnection)
{
    TTxBlock* pTx = Find(uiConnection);
    uint64_t uiLowest = 0;
    if (pTx == nullptr || !pTx->bClosing || LowestOutstanding(uiConnection, uiLowest) || HasQueued(uiConnection))
        return false;
    Cleanup(uiConnection);
    m_layer.ReportClosed(uiConnection, sarNormalClose);
    return true;
}

void CSarLayer::CRetransmitter::DrainQueue(uint64_t uiConnection)
{
    for (;;) {
        TQueueKey::TValue key {uiConnection, 0};
        TQueued* pQueued = nullptr;
        if (m_dbsMessageQueue.GetCeiling(key, pQueued) == 0 || key.first != uiConnection)
            return;
        // Copied out of the row, so that the buffer pointer and length stay usable whatever Offer
        // does to the tables.
        const TQueued queued = *pQueued;
        TTxBlock* pTx = Find(uiConnection);
        if (pTx == nullptr)
            return;
        const uint64_t uiMesIdBefore = pTx->uiMesId;
        Offer(uiConnection, queued.copy.pData, queued.copy.uiLength, queued.bV2, true);
        pTx = Find(uiConnection);
        // Progress is read from the id counter, not from Offer's result, which is also false when
        // the transport refused a fragment that is now kept for resending. Sending that message
        // again from the queue would deliver it twice. If the block is gone, Cleanup has already
        // freed the queued buffer.
        if (pTx == nullptr || pTx->uiMesId == uiMesIdBefore)
            return; // refused: it stays first in the queue
        --pTx->uiQueued;
        m_layer.m_pages.Free(queued.copy.pData, queued.copy.uiLength);
        m_dbsMessageQueue.Delete(key);
    }
}

void CSarLayer::CRetransmitter::HandleDataAck(uint64_t uiConnection, uint16_t uiId)
{
    TTxBlock* pTx = Find(uiConnection);
    if (pTx == nullptr || pTx->bResetOutstanding)
        return;
    const uint64_t uiWidened = WidenSarId(pTx->uiMesId, uiId);
    // The 16-bit id may belong to the previous round of 65536: if widening gives 65540 and that is
    // not outstanding, id 4 is tried.
    const bool bRemoved = RemoveOutstanding(uiConnection, uiWidened)
        || (uiWidened >= 65536 && RemoveOutstanding(uiConnection, uiWidened - 65536));
    // A repeated acknowledgement removes nothing and so does not touch the queue. A DataAck leaves
    // uiGroupAckId alone, so a full window opens here only when the last outstanding fragment
    // goes.
    if (!CheckClosing(uiConnection) && bRemoved)
        DrainQueue(uiConnection);
}

void CSarLayer::CRetransmitter::HandleGroupAck(uint64_t uiConnection, uint16_t uiId)
{
    TTxBlock* pTx = Find(uiConnection);
    uint64_t uiLowest = 0;
    uint64_t uiWidened = 0;
    // Only the ResetAck releases a Reset: a peer that delivered our Reset
    // acknowledges it in its data frames too, and when its ResetAck was lost
    // that would drop the Reset unanswered and strand the frames held behind it.
    if (pTx == nullptr || pTx->bResetOutstanding || !LowestOutstanding(uiConnection, uiLowest)
        || !WidenSarGroupAck(uiLowest, pTx->uiMesId, uiId, uiWidened))
        return;
    if (uiWidened == pTx->uiGroupAckId) {
        CheckClosing(uiConnection);
        return;
    }
    // Moving this value opens the window: with 101 ids assigned and a maximum of 100, an
    // acknowledgement of 40 leaves 61 in use. It must move before DrainQueue, whose Offer calls
    // measure from it.
    pTx->uiGroupAckId = uiWidened;
    RemoveOutstandingUpTo(uiConnection, uiWidened);
    if (!CheckClosing(uiConnection))
        DrainQueue(uiConnection);
}

// Both the id and the restart id must match, so a late answer to an earlier Reset releases
// nothing. A second copy of the right answer finds bResetOutstanding cleared and is ignored.
void CSarLayer::CRetransmitter::HandleResetAck(uint64_t uiConnection, uint16_t uiId, uint16_t uiRestartId)
{
    TTxBlock* pTx = Find(uiConnection);
    if (pTx == nullptr || !pTx->bResetOutstanding || uiId != 1 || uiRestartId != pTx->uiRestartId)
        return;
    pTx->bResetOutstanding = false;
    // Removed before the loop, which would otherwise send the answered Reset again.
    RemoveOutstanding(uiConnection, 1);
    const uint64_t uiNowMs = Platform::GetMonotonicMilliseconds();
    TFragmentKey::TValue key {uiConnection, kBeforeEveryId};
    TOutstanding* pFragment = nullptr;
    for (int32_t iFound = m_dbsOutStanding.GetCeiling(key, pFragment); iFound != 0 && key.first == uiConnection;
         iFound = m_dbsOutStanding.GetNext(key, pFragment)) {
        // The held fragments go out for the first time now, so their retransmission interval
        // starts here and not when they were built.
        pFragment->uiLastSentMs = uiNowMs;
        // The receiving side may have moved on while the fragment was held.
        WriteGroupAck(pFragment->copy.pData, pTx->uiRGroupAckId);
        m_layer.Transmit(uiConnection, pFragment->copy.pData, pFragment->copy.uiLength);
    }
    if (!CheckClosing(uiConnection))
        DrainQueue(uiConnection);
}

// Sends nothing itself: the value travels with the next data frame or resend. Without a TxBlock it
// is not kept, as FindOrCreate asks the receiver when it makes one.
void CSarLayer::CRetransmitter::SetReceiveAck(uint64_t uiConnection, uint16_t uiId)
{
    if (TTxBlock* pTx = Find(uiConnection))
        pTx->uiRGroupAckId = uiId;
}

// Ids and the Reset handshake end with the block: a later Offer on the same connection starts
// again at id 1 with a new Reset.
void CSarLayer::CRetransmitter::Cleanup(uint64_t uiConnection)
{
    m_layer.Trace("[CSarLayer::CRetransmitter::Cleanup %" PRIu64 "]", uiConnection);
    FreeConnectionRows(m_dbsOutStanding, m_layer.m_pages, uiConnection);
    FreeConnectionRows(m_dbsMessageQueue, m_layer.m_pages, uiConnection);
    m_dbsTxBlocks.Delete(uiConnection);
}

void CSarLayer::CRetransmitter::Close(uint64_t uiConnection, bool bTerminate)
{
    TTxBlock* pTx = Find(uiConnection);
    // A terminate still drops what a normal close waits for.
    if (pTx == nullptr || (pTx->bClosing && !bTerminate))
        return;
    pTx->bClosing = true;
    uint64_t uiLowest = 0;
    const bool bPending = LowestOutstanding(uiConnection, uiLowest) || HasQueued(uiConnection);
    // A terminate ends the connection at once, and the reported reason tells whether anything
    // unacknowledged or queued was dropped.
    if (bTerminate) {
        Cleanup(uiConnection);
        m_layer.ReportClosed(uiConnection, bPending ? sarEnforcedClose : sarNormalClose);
    } else if (!bPending) {
        Cleanup(uiConnection);
        m_layer.ReportClosed(uiConnection, sarNormalClose);
    }
}

void CSarLayer::CRetransmitter::RetransmitCycle()
{
    const uint64_t uiNowMs = Platform::GetMonotonicMilliseconds();
    TFragmentKey::TValue key {0, kBeforeEveryId};
    TOutstanding* pFragment = nullptr;
    // Stepping by key survives rows (and whole connections) removed on the way.
    for (int32_t iFound = m_dbsOutStanding.GetCeiling(key, pFragment); iFound != 0;
         iFound = m_dbsOutStanding.GetNext(key, pFragment)) {
        const uint64_t uiConnection = key.first;
        TTxBlock* pTx = Find(uiConnection);
        if (pTx == nullptr)
            continue;
        // A last-sent time ahead of the clock counts as no wait; the plain unsigned subtraction
        // would give a huge one and a resend at once.
        const uint64_t uiWaitedMs = uiNowMs >= pFragment->uiLastSentMs ? uiNowMs - pFragment->uiLastSentMs : 0;
        // Held fragments are not resent, only timed. Fragment 1, the Reset itself, takes the
        // normal path below.
        if (pTx->bResetOutstanding && key.second != 1) {
            if (uiWaitedMs > kResetWaitLimitMs) {
                m_layer.Trace("CSarLayer::CRetransmitter::RetransmitCycle - [%" PRIu64
                              "] - FORCING CLOSE. Time oustanding > 60 seconds.",
                    uiConnection);
                Cleanup(uiConnection);
                m_layer.ReportClosed(uiConnection, sarEnforcedClose);
            }
            continue;
        }
        if (uiWaitedMs < m_layer.m_uiIntervalMs)
            continue;
        // The count goes up before the test, so a limit of 4 allows three resends and the fourth
        // expiry closes the connection.
        if (++pFragment->uiRetransmissions >= m_layer.m_uiMaxRetransmissions) {
            Cleanup(uiConnection);
            m_layer.ReportClosed(uiConnection, sarTooManyRetransmissions);
            continue;
        }
        pFragment->uiLastSentMs = uiNowMs;
        // While the Reset is unanswered only fragment 1 gets here, and its restart id must stay in
        // place.
        if (!pTx->bResetOutstanding)
            WriteGroupAck(pFragment->copy.pData, pTx->uiRGroupAckId);
        m_layer.Transmit(uiConnection, pFragment->copy.pData, pFragment->copy.uiLength);
    }
}

// Drops all connections without reporting them closed. The restart counter is left as it is, so
// new blocks do not repeat the ids just used.
void CSarLayer::CRetransmitter::Reset()
{
    FreeAllRows(m_dbsOutStanding, m_layer.m_pages);
    FreeAllRows(m_dbsMessageQueue, m_layer.m_pages);
    m_dbsTxBlocks.Clear();
}

} // namespace Zeq::Ng
