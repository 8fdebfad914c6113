/*
 * Keeps a count of unacknowledged messages and a queue of waiting ones for each registered
 * connection, and tells the caller what to transmit instead of transmitting itself. Send fills the
 * buffers or queues a copy; Receive answers data with an acknowledgement and lets an incoming
 * acknowledgement release the oldest queued message. One mutex guards the shared map and is
 * released before the caller acts on the answer.
 */
#include "framework/net/FlowControl.h"

namespace Zeq::Ng::Connections {
namespace {

constexpr uint8_t kDataHeader[2] = {1, 1};
constexpr uint8_t kAckHeader[2] = {1, 2};

} // namespace

CFlowControl& CFlowControl::GetInstance()
{
    static CFlowControl instance;
    return instance;
}

void CFlowControl::Register(uint32_t uiConnection)
{
    std::lock_guard guard(m_mutex);
    // Registering a known connection again replaces its entry: the count restarts at 0 and its
    // queued messages are dropped.
    m_entries[uiConnection] = TEntry {};
}

void CFlowControl::Unregister(uint32_t uiConnection)
{
    std::lock_guard guard(m_mutex);
    m_entries.erase(uiConnection);
}

uint32_t CFlowControl::GetInFlight(uint32_t uiConnection)
{
    std::lock_guard guard(m_mutex);
    auto it = m_entries.find(uiConnection);
    return it == m_entries.end() ? 0 : it->second.uiInFlight;
}

uint32_t CFlowControl::Send(uint32_t uiConnection, const uint8_t* pMessage, uint32_t uiLength,
    uint32_t uiCapacity, TBuffers& buffers, CAsyncTcp64Error* pResult)
{
    if (uiCapacity < 2) {
        if (pResult)
            pResult->Set(CAsyncTcp64Error::eFlowControlArraySizeError, uiCapacity);
        return eRefusedCapacity;
    }
    std::lock_guard guard(m_mutex);
    auto it = m_entries.find(uiConnection);
    if (it == m_entries.end())
        return eSendDirect;
    TEntry& entry = it->second;
    if (entry.uiInFlight < kMaxInFlight) {
        ++entry.uiInFlight;
        buffers.uiCount = 2;
        buffers.apData[0] = kDataHeader;
        buffers.auiSizes[0] = 2;
        // Points at the caller's message, not at a copy, so that memory must stay valid until the
        // frame is sent.
        buffers.apData[1] = pMessage;
        buffers.auiSizes[1] = uiLength;
        return eSendBuffers;
    }
    // Summed in 64 bits so that a huge uiLength cannot wrap round to a small total.
    if (entry.queue.size() >= kMaxQueued || uint64_t(uiLength) + entry.uiQueuedBytes > kMaxQueuedBytes) {
        if (pResult)
            pResult->Set(CAsyncTcp64Error::eFlowControlMaxQueuedMessagesReached, kMaxQueued);
        return eRefusedFull;
    }
    std::vector<uint8_t> message(kDataHeader, kDataHeader + 2);
    message.insert(message.end(), pMessage, pMessage + uiLength);
    entry.queue.push_back(std::move(message));
    // Counts the payload without its two header bytes; Receive subtracts size - 2 to match.
    entry.uiQueuedBytes += uiLength;
    return eQueued;
}

uint32_t CFlowControl::Receive(uint32_t uiConnection, const uint8_t* pMessage, uint32_t uiLength,
    uint32_t uiCapacity, uint32_t& uiSkip, TBuffers& buffers)
{
    // Returns before uiSkip and buffers are reset, so both keep their old values here.
    if (uiCapacity == 0)
        return eDropNoRoom;
    uiSkip = 0;
    buffers.uiCount = 0;
    std::lock_guard guard(m_mutex);
    auto it = m_entries.find(uiConnection);
    if (it == m_entries.end() || uiLength < 2 || pMessage[0] != 1)
        return eDrop;
    TEntry& entry = it->second;
    if (pMessage[1] == 1) {
        buffers.uiCount = 1;
        buffers.apData[0] = kAckHeader;
        buffers.auiSizes[0] = 2;
        uiSkip = 2;
        return eSendAndDeliver;
    }
    if (pMessage[1] != 2)
        return eDrop;
    if (entry.queue.empty()) {
        // Nothing waits, so a place in the window becomes free; the check keeps a surplus
        // acknowledgement from wrapping the count below 0.
        if (entry.uiInFlight > 0)
            --entry.uiInFlight;
        return eDrop;
    }
    // One acknowledged, one sent: in flight stays.
    buffers.owned = std::move(entry.queue.front());
    entry.queue.pop_front();
    entry.uiQueuedBytes -= static_cast<uint32_t>(buffers.owned.size() - 2);
    buffers.uiCount = 1;
    buffers.apData[0] = buffers.owned.data();
    buffers.auiSizes[0] = static_cast<uint32_t>(buffers.owned.size());
    return eSendAndDrop;
}

} // namespace Zeq::Ng::Connections
