/*
 * Moves frames from one producer thread to one consumer through fixed slots, with two running
 * counts in place of a lock. Push alone advances m_uiWritten, while Pop and Clear move m_uiRead,
 * so each count is written from one side. The release store of a count pairs with the acquire load
 * on the other side.
 */
#include "ui/dialogs/LoopbackRing.h"

#include <cstring>

namespace Zeq::Ng {

bool CLoopbackRing::Push(const uint8_t* pFrame, uint32_t uiLength)
{
    const uint64_t uiWritten = m_uiWritten.load(std::memory_order_relaxed);
    if (pFrame == nullptr || uiLength == 0 || uiLength > kSlotBytes
        || uiWritten - m_uiRead.load(std::memory_order_acquire) >= kSlots) {
        m_uiDropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    // The count runs on past the number of slots: with 18 frames written, the next goes to slot 18
    // % 16 = 2.
    TSlot& slot = m_slots[uiWritten % kSlots];
    std::memcpy(slot.bytes.data(), pFrame, uiLength);
    slot.uiLength = uiLength;
    // Stored last, since a consumer that saw the new count earlier could read a half-copied frame.
    m_uiWritten.store(uiWritten + 1, std::memory_order_release);
    return true;
}

bool CLoopbackRing::Front(const uint8_t*& pFrame, uint32_t& uiLength) const
{
    const uint64_t uiRead = m_uiRead.load(std::memory_order_relaxed);
    if (uiRead == m_uiWritten.load(std::memory_order_acquire))
        return false;
    const TSlot& slot = m_slots[uiRead % kSlots];
    pFrame = slot.bytes.data();
    uiLength = slot.uiLength;
    return true;
}

void CLoopbackRing::Pop()
{
    const uint64_t uiRead = m_uiRead.load(std::memory_order_relaxed);
    if (uiRead != m_uiWritten.load(std::memory_order_acquire))
        m_uiRead.store(uiRead + 1, std::memory_order_release);
}

void CLoopbackRing::Clear()
{
    m_uiRead.store(m_uiWritten.load(std::memory_order_acquire), std::memory_order_release);
}

} // namespace Zeq::Ng
